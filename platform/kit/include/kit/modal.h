// Modal loops tell when they run: every modal dialog, message box, chooser and popup menu the
// kit runs announces through one hook that its window is up and its loop starts, and again when
// the loop has ended. Tests drive dialogs through it; the program sets no hook.
#pragma once

#include <functional>
#include <string>

#include "kit/winapi.h"

class QDialog;
class QWidget;

namespace kit {

struct ModalEvent {
  enum class Phase { Shown, Ended };
  Phase phase = Phase::Shown;
  // "DIALOG" (a dialog of the kit), "INFO", "STOP", "ALERT", "YESNO" (message boxes), "FILE",
  // "SAVE", "DIR", "COLOR" (choosers), "PRINTER", "SETUP" (print dialogs), "MENU" (a popup menu),
  // "MAIN" (the program's main loop, not modal, announced the same way).
  std::string kind;
  std::string name;   // the dialog's resource name; empty for the others
  std::string title;  // CP1252
  HWND hWnd = 0;      // a dialog of the kit; 0 for the others
  QWidget* widget = nullptr;
  int serial = 0;     // one number per loop, the same in both phases
};
using ModalHook = std::function<void(const ModalEvent&)>;
// Answers the hook it replaces.
ModalHook SetModalHook(ModalHook h);

// Announces a loop for its lifetime: Shown when made (the window is up or is shown before the
// loop handles any posted event), Ended when destroyed.
class ModalScope {
 public:
  ModalScope(std::string kind, std::string name, std::string title, HWND h, QWidget* widget);
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  ModalEvent e_;
};

// Runs a Qt dialog modally inside a ModalScope; answers QDialog::exec's result.
int ExecModal(QDialog& d, const std::string& kind);

// Lets messages through until done() holds: the loop sleeps until the next event, with no time
// limit. For work that signals its completion while messages go through.
void RunLoopUntil(const std::function<bool()>& done);

}  // namespace kit
