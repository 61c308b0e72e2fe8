// The table layer's prompts shown with the program's dialogs, the MSGMETER progress dialog
// and the web windows; the registration of the dialogs' script functions.
#include <QTimer>

#include "controls/button.h"
#include "controls/get.h"
#include "controls/say.h"
#include "controls/vmeter.h"
#include "controls/widgets.h"
#include "kit/gdi.h"
#include "kit/objects.h"
#include "kit/services.h"
#include "rt/error.h"
#include "rt/func.h"
#include "rt/text.h"
#include "shell_ui/dialogs.h"

#include "call_args.h"
#include "shell_state/oem2ansi.h"
#include "tables/errorsys.h"
#include "tables/loaders.h"
#include "tables/varpubli.h"

namespace rb {

void registerAlertFunctions();

using namespace kit;
using rt::Args;
using rt::Value;

namespace {

using dialogargs::obj;
using dialogargs::padded;

// Connects the table layer's Meter interface to this dialog's TVMeter and label. set and setText
// call SysRefresh so the dialog repaints while the action runs on the same thread.
class VMeterLink : public Meter {
 public:
  VMeterLink(TVMeterPtr m, TSayPtr l, Value dlg) : m_(std::move(m)), l_(std::move(l)), dlg_(std::move(dlg)) {}
  // The dialog slot is NIL when the dialog had already gone when the link was made.
  Value scriptObjects() const override { return Value::array({obj(m_), obj(l_), dlg_}); }
  void setTotal(double t) override { m_->SetTotal(t); }
  // Values go to the meter as numbers with two decimals.
  void set(double v) override {
    m_->Set(Value::num(v, 2));
    SysRefresh();
  }
  void setText(const std::string& t) override {
    l_->SetText(t);
    SysRefresh();
  }
  void show(bool v) override {
    if (v) m_->Show();
    else m_->Hide();
  }

 private:
  TVMeterPtr m_;
  TSayPtr l_;
  Value dlg_;
};

}  // namespace

// MSGMETER's dialog: a label and a TVMeter in a raised box; the action runs once the dialog
// shows and the dialog refuses to close before it has ended.
static Value meterDialog(const std::function<Value(Meter&)>& run, const std::string& text, const std::string& title) {
  // The order of the run: the init block queues the action, the valid block keeps the dialog open
  // until the action has returned, and then the action's own timer callback ends the dialog with
  // 1. The result is NIL when the action raised an error.
  kit::Init();
  // The label and the meter stand at twice the figures the dialog is given in: those count
  // in units of two pixels, as the raised box painted around the meter (13 to 343) shows.
  auto font = TFont::New("Ms Sans Serif", 4, -1, false);
  auto dlg = TDialog::New(436, 218, 523, 574, title, "", Value(), false,
                          Value((long long)(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME)), Value(), Value(),
                          nullptr, nullptr, true, Value(), font);
  Value d = obj(dlg);
  // The group box that frames the label and the meter, built before them.
  TGroup::New(Args(padded({Value(2), Value(4), Value(84), Value(352), Value(""), d, Value(), Value(), Value(true)}, 11)));
  auto label = TSay::New(Args(padded({Value(10), Value(12), Value(text), d, Value(), Value(), Value(), Value(), Value(),
                                      Value(true), Value(), Value(), Value(330), Value(16)},
                                     19)));
  // The meter's value block: any argument is stored, and the stored value is returned.
  auto value = std::make_shared<Value>(Value(0));
  Value bind(rt::makeBlock([value](Args a) {
    if (a.size() > 0) *value = a[0];
    return *value;
  }));
  // The meter's value block is bind; the 0-to-255 pair and the other colour and size figures are
  // passed to TVMeter as they stand.
  auto meter = TVMeter::New(Args(padded({Value(35), Value(16), bind, Value(10), d, Value(322), Value(16), Value(),
                                         Value(true), Value(), Value(" "), Value(), Value(128), Value(128),
                                         Value::array({Value(0), Value(255)}), Value(), Value(3)},
                                        18)));
  // Both are shared with the queued callback, which may run after this function's locals would
  // have gone; done is what valid reports.
  auto done = std::make_shared<bool>(false);
  auto result = std::make_shared<Value>();
  std::weak_ptr<TDialog> weak = dlg;
  // The init block is run when the dialog activates; it only queues the action and returns
  // straight away.
  Value init(rt::makeBlock([weak, meter, label, run, done, result](Args) {
    // A zero-delay single shot runs on the next pass of the event loop, so the action starts once
    // the modal dialog is up.
    QTimer::singleShot(0, [weak, meter, label, run, done, result] {
      auto x = weak.lock();
      VMeterLink link(meter, label, x ? obj(x) : Value());
      x.reset();
      // Errors raised by the action are caught and dropped, leaving result NIL; done is set in
      // every case, so the dialog can always close.
      rt::protect([&] { *result = run(link); }, [](const Value&) {});
      *done = true;
      // Locked again because the dialog may have gone while the action ran; in that case there is
      // nothing to end.
      if (auto x = weak.lock()) x->End(Value(1));
    });
    return Value();
  }));
  // The dialog refuses to close until done is true.
  Value valid(rt::makeBlock([done](Args) { return Value(*done); }));
  // Paints the raised box and the inset groove around the meter, in pixels, when a device context
  // is given.
  Value paint(rt::makeBlock([](Args a) {
    HDC h = a[0].asInt();
    if (h) {
      WndRaised(h, 31, 13, 54, 343);
      WndInset(h, 33, 15, 52, 341);
    }
    return Value();
  }));
  // This call returns once the dialog has ended, and by then result holds what the action
  // returned.
  dlg->ActivateDlg(Value(), Value(), paint, false, valid, true, init);
  return *result;
}

namespace {
// Sends the table layer's prompt requests to this program's dialogs; each method only repacks its
// arguments.
class GuiPrompts : public Prompts {
 public:
  int alert(const std::string& text, const std::vector<std::string>& buttons, const std::string& title,
            int defaultButton) override {
    std::vector<Value> bs;
    for (const auto& b : buttons) bs.push_back(Value(b));
    // The button texts become a script array, and rb::alert's return value comes back as the
    // number of the button chosen.
    return rb::alert(Args(std::vector<Value>{Value(text), Value::array(bs), Value(title), Value(defaultButton)}));
  }
  void msgStop(const std::string& text, const std::string& title) override { kit::MsgStop(text, title); }
  void msgInfo(const std::string& text, const std::string& title) override { kit::MsgInfo(text, title); }
  Value runMeter(const std::function<Value(Meter&)>& action, const std::string& text, const std::string& title) override {
    return meterDialog(action, text, title);
  }
  ErrorChoice errorDialog(const ErrorDialogRequest& req) override { return errorDialogWindow(req); }
  void showErrorLog() override { showErrorLogWindow(); }
  // Lets pending window messages be handled during long table work.
  void letMessagesThrough() override { SysRefresh(); }
};

// A window of the program that shows an address and opens it in the desktop's browser.
TDialogPtr webWindow(const std::string& title, const std::string& url, const std::string& verbName,
                     std::function<void(const std::string&, const std::string&)> logEvent) {
  // Shows a small window with the address in a field and two buttons. The address is opened once
  // the ActivateDlg call returns, and again on each click of Abrir.
  kit::Init();
  auto dlg = TDialog::New(0, 0, 0, 0, title, "", Value(), false, Value(), Value(), Value(), nullptr, nullptr, true,
                          Value(), nullptr, Value(), 460, 130);
  dlg->oIcon = TIcon::New("Brunelvs");
  Value d = obj(dlg);
  TSay::New(Args(padded({Value(16), Value(16), Value(rt::W("Dirección:")), d, Value(), Value(), Value(), Value(), Value(),
                         Value(true), Value(), Value(), Value(80), Value(18)},
                        19)));
  // The field's block ignores any value written back to it, so the field always reads the address
  // it was given.
  auto shown = std::make_shared<Value>(Value(url));
  Value bind(rt::makeBlock([shown](Args) { return *shown; }));
  TGet::New(Args(padded({Value(14), Value(100), bind, d, Value(340), Value(22), Value(), Value(), Value(), Value(), Value(),
                         Value(), Value(), Value(true), Value(), Value(), Value(), Value(), Value(), Value(), Value(true)},
                        29)));
  // Logs the verb before the attempt and the result after it, and shows a message when the desktop
  // could not open the address; every log step is skipped when no logger is given.
  auto open = [url, verbName, logEvent] {
    if (logEvent) logEvent(verbName, url);
    bool ok = ShellExecute("open", url);
    if (logEvent) logEvent(ok ? "NavigateComplete2" : "NavigateError", url);
    if (!ok) kit::MsgStop("No se pudo abrir " + url + " en el navegador.", rt::W("Atención"));
  };
  // Abrir calls the same open action that runs when the window first shows.
  TButton::New(Args(padded({Value(60), Value(250), Value("&Abrir"), d, Value(rt::makeBlock([open](Args) {
                              open();
                              return Value();
                            })),
                            Value(90), Value(26), Value(), Value(), Value(true), Value(true)},
                           18)));
  // Weak, so Salir's block does not keep its own dialog alive.
  std::weak_ptr<TDialog> weak = dlg;
  TButton::New(Args(padded({Value(60), Value(350), Value("&Salir"), d, Value(rt::makeBlock([weak](Args) {
                              if (auto x = weak.lock()) x->End(Value(2));
                              return Value();
                            })),
                            Value(90), Value(26), Value(), Value(), Value(), Value(true)},
                           18)));
  // The window is activated before the first open, so it is on screen while the browser starts.
  dlg->ActivateDlg(Value(), Value(), Value(), true, Value(), false);
  // The dialog is returned so a caller can add a bValid action to it, as webBrunelvast does.
  open();
  return dlg;
}
}  // namespace

// No logger is given, so nothing is recorded for this window.
void internetActivx() { webWindow("Navegador Brunelvast", shellSettings().makerUrl, "Navigate", nullptr); }

// The logger and the close action share one string, built up one event at a time by eventInfo.
void webBrunelvast() {
  auto log = std::make_shared<std::string>();  // this window's events
  auto dlg = webWindow("ActiveX Support", shellSettings().kitMakerUrl, "Navigate2", [log](const std::string& ev, const std::string& url) {
    *log += eventInfo(Value(ev), Value::array({Value(url)}));
  });
  // Closing the window shows the events' log; the close goes ahead.
  dlg->bValid = Value(rt::makeBlock([log](Args) {
    // The log is shown, and returning true lets the close go ahead.
    kit::MsgInfo(*log, "EventInfo");
    return Value(true);
  }));
}

// KEYTOGGLE on the kit's lock keys: the keyboard's Num and Caps Lock, the edit fields' Ins; the
// message bar follows.
class KitLockKeys : public LockKeyHook {
 public:
  // Reads the kit's own toggle state for the key.
  bool isToggled(int vk) override { return kit::GetKeyToggle(vk); }
  // Only the release flips the toggle, so one press and release changes it once; the third
  // argument is ignored.
  void keyEvent(int vk, bool release, bool) override {
    if (release) kit::SetKeyToggle(vk, !kit::GetKeyToggle(vk));
  }
};

// The prompt and key objects are static, so the pointers handed over stay valid after the function
// returns, until removeGuiPrompts clears them.
void installGuiPrompts() {
  static GuiPrompts p;
  setPrompts(&p);
  static KitLockKeys keys;
  setLockKeyHook(&keys);
  // The table layer asks through this whether the kit's main loop is running.
  setMessageLoopQuery([] { return kit::MainLoopRunning(); });
  // BUSCAOBJ: the first window object whose owner is the active window gives that owner;
  // otherwise the last object looked at.
  setWindowFinder([] {
    // Example: with windows A, B and C, where B's owner is active, B's owner is returned; when
    // none has the active owner, C, the last window with an object, is returned; when none has
    // one, NIL.
    HWND active = kit::GetActiveWindow();
    kit::TWindowPtr last;
    for (HWND h : kit::AllWindows()) {
      auto w = kit::OWndFromHWnd(h);
      if (!w) continue;
      last = w;
      // Returns the owner's object, not the window that was found.
      if (active && w->oWnd && w->oWnd->hWnd == active) return Value(rt::ObjectPtr(w->oWnd));
    }
    return last ? Value(rt::ObjectPtr(last)) : Value();
  });
}

// Clears all four hooks that installGuiPrompts set.
void removeGuiPrompts() {
  setPrompts(nullptr);
  setLockKeyHook(nullptr);
  setMessageLoopQuery(nullptr);
  setWindowFinder(nullptr);
}

// Also registers the alert and meter functions, so one call makes every dialog function available
// to scripts.
void registerDialogFunctions() {
  registerAlertFunctions();
  registerVMeterFunctions();
  rt::registerFunction("INTERNETACTIVX", [](Args) { internetActivx(); return Value(); });
  rt::registerFunction("WEBBRUNELVAST", [](Args) { webBrunelvast(); return Value(); });
}

}  // namespace rb
