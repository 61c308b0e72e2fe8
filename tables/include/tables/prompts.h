// Everything the table layer asks of the user, behind one interface. The GUI layer
// implements it with real dialogs (ALERT, message boxes, the MSGMETER progress dialog,
// the error dialog and log viewer); the default implementation answers from a
// scripted queue and records what was asked, for tests and for runs without windows.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "rt/value.h"

namespace rb {

// The progress meter of a running job (TVMeter inside MSGMETER, or the meter of the
// maintenance page) and the text label beside it.
class Meter {
 public:
  virtual ~Meter() = default;
  virtual void setTotal(double total) = 0;
  virtual void set(double value) = 0;
  virtual void setText(const std::string& text) = 0;
  virtual void show(bool visible) { (void)visible; }
  // The objects a script's action is given for this meter: {meter, text, dialog}, or NIL
  // when the meter has no window of its own.
  virtual rt::Value scriptObjects() const { return rt::Value(); }
};

// What the error dialog shows and can do.
struct ErrorDialogRequest {
  std::string messageLine;              // ANSI, "Error BASE/1004  ..."
  std::vector<std::string> stackLines;  // the "Llamado por" lines, ANSI
  std::string printText;                // OEM, printed by "&Imprimir"
  bool canRetry = false;                // "&Reintentar" shown
  bool canDefault = false;              // "&Omitir" shown
  std::function<void()> print;          // "&Imprimir"
  std::function<void()> showLog;        // "&Mas..."
};
enum class ErrorChoice { Quit = 0, Retry = 1, Omit = 2 };  // Quit: "&Salir", Esc or close box

class Prompts {
 public:
  virtual ~Prompts() = default;

  // ALERT: the number of the button pressed (1-based), 0 when closed without an answer.
  virtual int alert(const std::string& text, const std::vector<std::string>& buttons, const std::string& title,
                    int defaultButton = 1) = 0;
  // Modal message boxes (MsgStop, MsgInfo).
  virtual void msgStop(const std::string& text, const std::string& title) = 0;
  virtual void msgInfo(const std::string& text, const std::string& title) = 0;
  // MSGMETER's dialog: runs action with a meter while the dialog shows, answers its result.
  virtual rt::Value runMeter(const std::function<rt::Value(Meter&)>& action, const std::string& text,
                             const std::string& title) = 0;
  // The error dialog of the error handler.
  virtual ErrorChoice errorDialog(const ErrorDialogRequest& req) = 0;
  // The error-log viewer (_SHOWERROR).
  virtual void showErrorLog() = 0;
  // Lets pending window messages through during long loops.
  virtual void letMessagesThrough() {}
  // Sounds a tone (ZQBELL); frequency in Hz, duration in 1/18.2 s ticks.
  virtual void tone(double freq, double ticks);

  // The program's fixed prompts, each one ALERT or message box. A GUI may override
  // them; the defaults go through alert/msgStop.
  // Open retry prompt of ACCIONRED: answer 1 retry, 2 cancel, 0 closed.
  virtual int openRetry(const std::string& text, bool always);
  // Stop box of PROTEGER while a lock is refused.
  virtual void inUseBox(const std::string& text);
  // DECIS: true for "Si".
  virtual bool yesNo(const std::string& question);
};

// The prompts in force; setPrompts answers the previous one (nullptr restores the default).
Prompts& prompts();
Prompts* setPrompts(Prompts* p);

// Default: answers from a queue and records every prompt.
class ScriptedPrompts : public Prompts {
 public:
  struct Asked {
    std::string kind;  // "alert", "stop", "info", "meter", "error", "log"
    std::string text, title;
    std::vector<std::string> buttons;
  };
  class RecordingMeter : public Meter {
   public:
    void setTotal(double t) override { total = t; }
    void set(double v) override { values.push_back(v); }
    void setText(const std::string& t) override { texts.push_back(t); }
    void show(bool v) override { visible = v; }
    double total = 0;
    std::vector<double> values;
    std::vector<std::string> texts;
    bool visible = true;
  };

  // Answers for alert (button number, 0 for Esc) and errorDialog (ErrorChoice value).
  std::deque<int> answers;
  // Answer when the queue is empty; after `limit` unanswered prompts the process aborts
  // (a test that loops on a prompt must not hang).
  int fallback = 0;
  int limit = 10000;
  std::vector<Asked> asked;
  std::vector<std::string> tones;
  RecordingMeter meter;
  // Called before each prompt answers (tests use it to change the world between tries).
  std::function<void(const Asked&)> onAsk;

  int alert(const std::string& text, const std::vector<std::string>& buttons, const std::string& title,
            int defaultButton = 1) override;
  void msgStop(const std::string& text, const std::string& title) override;
  void msgInfo(const std::string& text, const std::string& title) override;
  rt::Value runMeter(const std::function<rt::Value(Meter&)>& action, const std::string& text,
                     const std::string& title) override;
  ErrorChoice errorDialog(const ErrorDialogRequest& req) override;
  void showErrorLog() override;
  void tone(double freq, double ticks) override;

  size_t count(const std::string& kind) const;
  void clear() { asked.clear(); tones.clear(); }

 private:
  int next();
  int unanswered_ = 0;
};

}  // namespace rb
