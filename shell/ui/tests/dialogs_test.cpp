// The program's dialogs on the offscreen display: ALERT's layout cases, the error dialog's
// buttons through the error handler, the open prompt, the progress dialog, the log viewer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QScrollBar>
#include <QWidget>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/modules.h"
#include "browse/xbrowse.h"
#include "controls/button.h"
#include "controls/dialog.h"
#include "controls/register.h"
#include "controls/say.h"
#include "controls/state.h"
#include "controls/vmeter.h"
#include "controls/widgets.h"
#include "dbf/engine.h"
#include "dbf/functions.h"
#include "kit/objects.h"
#include "kit/screenshot.h"
#include "kit/services.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "rt/clock.h"
#include "rt/console.h"
#include "rt/error.h"
#include "rt/ops.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "rt/text.h"
#include "shell_ui/dialogs.h"
#include "shell_state/oem2ansi.h"
#include "shell_state/shell.h"
#include "tables/errorsys.h"
#include "tables/loaders.h"
#include "tables/netuse.h"
#include "tables/tables.h"
#include "tables/varpubli.h"

using namespace kit;
using rt::Args;
using rt::Value;

namespace {

// Fixture for every dialog test. Each test runs with a fresh temporary directory as its working
// directory and the registry file inside it. Kit, runtime and control state are reset. The GUI
// prompts are installed. The program-exit, error-printer and shell hooks are replaced by
// recorders, so a test can check what would have ended the program, been printed or been opened.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array
    // rather than a string literal.
    char tmpl[] = "/tmp/rbdlgXXXXXX";
    dir = mkdtemp(tmpl);
    oldCwd = std::filesystem::current_path();
    // The directory becomes the working directory before kit::Init and the table calls, so files
    // the tests create land in it and are removed in TearDown.
    std::filesystem::current_path(dir);
    kit::Init();
    kit::ResetState();  // no settings of another test
    rt::ResetState();
    rb::ResetControlsState();
    kit::SetRegistryFile(dir + "/registry.ini");
    // The resets above run for every test, but module and program-function registration is
    // process-wide, so a static flag limits it to the first test.
    static bool once = false;
    if (!once) {
      rb::registerModules();
      rt::markProgramFunctions();
      once = true;
    }
    // A day-month-year format with century; the log viewer test checks its date column against
    // this layout.
    rt::settings().dateFormat = "dd-mm-yyyy";
    rt::settings().century = true;
    rb::varPublicas();
    // The GUI prompts stay installed for the whole test and are taken off in TearDown;
    // GuiPromptsComeOffWhole checks what removing them undoes.
    rb::installGuiPrompts();
    rb::setTraceWriter([](const std::string&) {});
    // Records the exit code instead of ending the process; exitCode stays -1 unless the program
    // asked to exit.
    rb::setProgramExit([this](int code) { exitCode = code; });
    // Keeps only each printed report's title, so a test can count prints
    // (MessageNotFoundShowsPrintMoreAndLeaveOnly expects one).
    rb::setErrorPrinter([this](const std::string& title, const std::vector<std::string>&) { printed.push_back(title); });
    // Every shell open is recorded as "verb target" and reported as done, so no outside program
    // starts; the web-window test checks entries such as "OPEN " plus the address.
    kit::SetShellHook([this](const std::string& verb, const std::string& target, const std::vector<std::string>&) {
      opened.push_back(verb + " " + target);
      return true;
    });
  }
  // Reports each waited-for dialog that never appeared, then undoes SetUp. The tables close and
  // the old working directory comes back before the temporary directory is removed, so nothing
  // still uses it.
  void TearDown() override {
    for (auto& w : kittest::DropWaits()) ADD_FAILURE() << rt::cp1252ToUtf8(w) << " never showed";
    rt::dbf::engine().closeAll();
    kit::SetShellHook(nullptr);
    rb::removeGuiPrompts();
    rb::setProgramExit(nullptr);
    kit::SetRegistryFile("");
    std::filesystem::current_path(oldCwd);
    std::filesystem::remove_all(dir);
  }

  std::string dir;
  std::filesystem::path oldCwd;
  // -1 until the program-exit hook is called.
  int exitCode = -1;
  std::vector<std::string> printed, opened;
};

// Runs several rounds of event processing, so events posted while handling earlier ones are
// handled before the caller goes on.
void pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The visible top-level window with this caption, or 0.
HWND findDialog(const std::string& caption) {
  // Only parentless, visible windows count, so controls and hidden dialogs with the same text are
  // skipped.
  for (HWND h : AllWindows())
    if (!GetParent(h) && IsWindowVisible(h) && GetWindowText(h) == caption) return h;
  return 0;
}

// Runs body once a dialog with the caption is up and its modal loop runs; the test fails at its
// end when none showed.
void whenDialog(const std::string& caption, std::function<void(HWND)> body) {
  // The description is what TearDown reports when the dialog never showed. The match needs a real
  // window handle and the exact title. The body runs after a pump, so the dialog's controls and
  // focus have settled.
  kittest::WhenShown(
      "the dialog \"" + caption + "\"", [caption](const kit::ModalEvent& e) { return e.hWnd && e.title == caption; },
      [body](const kit::ModalEvent& e) {
        pump();
        body(e.hWnd);
      });
}

// Class names are upper-cased before comparing, so cls must be given in upper case; "Edit" and
// "EDIT" then both match "EDIT".
std::vector<HWND> childrenOf(HWND h, const std::string& cls) {
  std::vector<HWND> out;
  for (HWND c : GetChildren(h))
    if (QString::fromStdString(GetClassName(c)).toUpper().toStdString() == cls) out.push_back(c);
  return out;
}
// The low four bits of a button's style hold its kind; group boxes share the BUTTON class and are
// left out, so only clickable buttons are listed, in child order.
std::vector<std::string> buttonCaptions(HWND h) {
  std::vector<std::string> out;
  for (HWND b : childrenOf(h, "BUTTON"))
    if ((GetWindowLong(b) & 15) != BS_GROUPBOX) out.push_back(GetWindowText(b));
  return out;
}
// Matches the caption exactly, ampersand and padding spaces included; returns 0 when no button has
// it.
HWND buttonNamed(HWND h, const std::string& caption) {
  for (HWND b : childrenOf(h, "BUTTON"))
    if (GetWindowText(b) == caption) return b;
  return 0;
}
// Sends the key to the window's widget and pumps, so the dialog's reaction has happened when this
// returns.
void keyOn(HWND h, Qt::Key k) {
  QTest::keyClick(WidgetOf(h), k);
  pump();
}
// The control's own coordinates (its window is one pixel wider and higher, as every control's).
RECT ctlRect(HWND child) {
  // No window object for the handle gives an all-zero rectangle.
  auto w = OWndFromHWnd(child);
  return w ? RECT{w->nLeft, w->nTop, w->nRight, w->nBottom} : RECT{};
}
// The widget's geometry in its parent's coordinates; right and bottom are x+width and y+height.
RECT rectIn(HWND child) {
  QRect g = WidgetOf(child)->geometry();
  return {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}
// Builds a script array of strings, the form ALERT takes for its button captions.
Value texts(std::initializer_list<std::string> l) {
  std::vector<Value> v;
  for (const auto& s : l) v.push_back(Value(s));
  return Value::array(v);
}
// Calls the script function ALERT and returns its answer; the tests read it as the pressed
// button's number, with 0 for Esc.
int callAlert(std::vector<Value> a) { return int(rt::callFunction("ALERT", Args(a)).asInt()); }

// Saves a picture of the window only when the build defines RB_SHOT_DIR; otherwise it does
// nothing.
void shot(HWND h, const std::string& name) {
#ifdef RB_SHOT_DIR
  std::filesystem::create_directories(RB_SHOT_DIR);
  SaveWindowPng(h, std::string(RB_SHOT_DIR) + "/" + name);
#else
  (void)h, (void)name;
#endif
}

}  // namespace

// ---------------------------------------------------------------- ALERT
TEST_F(DialogsTest, GuiPromptsComeOffWhole) {
  // installed by the fixture: prompts, the lock keys, the message loop and the window finder
  rb::Prompts* gui = &rb::prompts();
  // Only the addresses are kept, to check after removal that new objects answer; they are never
  // dereferenced.
  rb::LockKeyHook* keys = &rb::lockKeyHook();
  kit::SetKeyToggle(VK_INSERT, true);
  EXPECT_TRUE(rb::lockKeyHook().isToggled(VK_INSERT));
  // A linked top-level window, so BUSCAOBJ has an object to find while the prompts are installed.
  auto top = std::make_shared<TWindow>();
  top->hWnd = CreateWindow("TESTWND", "Activa", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, 0, 0);
  top->Link();
  EXPECT_TRUE(rb::buscaObj().isObject());
  // After removal, prompts() and lockKeyHook() answer other objects, BUSCAOBJ gives nil and no
  // message loop runs.
  rb::removeGuiPrompts();
  EXPECT_NE(&rb::prompts(), gui);
  EXPECT_NE(&rb::lockKeyHook(), keys);
  EXPECT_TRUE(rb::buscaObj().isNil());
  EXPECT_FALSE(rb::messageLoopRunning());
  DestroyWindow(top->hWnd);
  // Puts Insert back off so later tests start from the same key state.
  kit::SetKeyToggle(VK_INSERT, false);
}

// A semicolon in the text splits it into lines of one label. The only button, "&Aceptar", has the
// focus. Enter answers 1 and Esc answers 0.
TEST_F(DialogsTest, AlertTwoLinesOneButtonEnterAndEsc) {
  std::string title = rt::W("Atención...");
  whenDialog(title, [](HWND h) {
    auto labels = childrenOf(h, "STATIC");
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(GetWindowText(labels[0]), "Uno\nDos");
    EXPECT_EQ(buttonCaptions(h), std::vector<std::string>{"&Aceptar"});
    EXPECT_EQ(GetFocus(), buttonNamed(h, "&Aceptar"));
    keyOn(GetFocus(), Qt::Key_Return);
  });
  EXPECT_EQ(callAlert({Value("Uno;Dos")}), 1);

  // Esc goes to the focused control, or to the dialog itself when nothing has the focus.
  whenDialog(title, [](HWND h) { keyOn(GetFocus() ? GetFocus() : h, Qt::Key_Escape); });
  EXPECT_EQ(callAlert({Value("Uno;Dos")}), 0);
}

// In aControls, index 0 is the text area and 1 and 2 are the buttons, so focused doubles as the
// index. A default of 3, past the two buttons, falls back to the first button; 0 puts the focus on
// the text area.
TEST_F(DialogsTest, AlertFocusFollowsTheDefaultButton) {
  struct Case {
    int defaultButton;
    int focused;  // 0 the text area, else the button number
  } cases[] = {{1, 1}, {2, 2}, {3, 1}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaultButton);
    whenDialog("Pregunta", [c](HWND h) {
      auto dlg = std::dynamic_pointer_cast<rb::TDialog>(OWndFromHWnd(h));
      ASSERT_TRUE(dlg);
      ASSERT_EQ(dlg->aControls.size(), 3u);  // text area, two buttons; the icon is no control
      EXPECT_EQ(GetFocus(), dlg->aControls[size_t(c.focused)]->hWnd);
      keyOn(h, Qt::Key_Escape);
    });
    // Arguments: text, button captions, title, default button.
    callAlert({Value("Seguro?"), texts({"   &Si   ", "   &No   "}), Value("Pregunta"), Value(c.defaultButton)});
  }
}

// Forty lines are too many for a label, so the text goes into a read-only, borderless edit box 400
// high at (70,25) that scrolls vertically but not sideways.
TEST_F(DialogsTest, AlertLongTextsScroll) {
  std::string forty;
  // Semicolons join the lines; the last has none, so the text holds exactly forty lines.
  for (int i = 1; i <= 40; ++i) forty += "Linea " + std::to_string(i) + (i < 40 ? ";" : "");
  whenDialog("Cuarenta", [](HWND h) {
    auto edits = childrenOf(h, "EDIT");
    ASSERT_EQ(edits.size(), 1u);
    RECT r = ctlRect(edits[0]);
    EXPECT_EQ(r.bottom - r.top, 400);
    EXPECT_EQ(r.top, 25);
    EXPECT_EQ(r.left, 70);
    long long st = GetWindowLong(edits[0]);
    EXPECT_TRUE(st & WS_VSCROLL);
    EXPECT_FALSE(st & WS_HSCROLL);
    EXPECT_TRUE(st & ES_READONLY);
    EXPECT_FALSE(st & WS_BORDER);
    // the buttons sit below the box
    EXPECT_GE(rectIn(buttonNamed(h, "&Aceptar")).top, 25 + 400);
    keyOn(h, Qt::Key_Escape);
  });
  // A nil second argument leaves ALERT its own default button.
  callAlert({Value(forty), Value(), Value("Cuarenta")});

  // One 200-character line: the box is 500 wide and scrolls both ways, and its height is raised to
  // 100 although one line would need less.
  std::string wide(200, 'W');
  whenDialog("Ancho", [](HWND h) {
    auto edits = childrenOf(h, "EDIT");
    ASSERT_EQ(edits.size(), 1u);
    RECT r = ctlRect(edits[0]);
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 100);  // one line, raised to the least height of a scrolling box
    long long st = GetWindowLong(edits[0]);
    EXPECT_TRUE(st & WS_VSCROLL);
    EXPECT_TRUE(st & WS_HSCROLL);
    // the text is not selected when the box gains the focus
    SetFocus(edits[0]);
    pump();
    long long sel = SendMessage(edits[0], EM_GETSEL);
    // Equal start and end of the selection mean nothing is selected.
    EXPECT_EQ(LOWORD(sel), HIWORD(sel));
    keyOn(h, Qt::Key_Escape);
  });
  callAlert({Value(wide), Value(), Value("Ancho"), Value(0)});
}

// A short alert gives the base width. Three long button captions must widen the dialog, keep every
// button inside it and leave them side by side. A long title must add more than 150 pixels.
TEST_F(DialogsTest, AlertWidensForCaptionsAndTitle) {
  int shortWidth = 0;
  whenDialog("T", [&](HWND h) {
    // The client rectangle's left is 0, so its right is the width.
    shortWidth = GetClientRect(h).right;
    keyOn(h, Qt::Key_Escape);
  });
  callAlert({Value("Hola"), Value(), Value("T")});
  ASSERT_GT(shortWidth, 0);

  std::string cap = rt::W("  Una opción bastante larga número ");
  whenDialog("Opciones", [&](HWND h) {
    int w = GetClientRect(h).right;
    EXPECT_GT(w, shortWidth);
    auto bs = childrenOf(h, "BUTTON");
    ASSERT_EQ(bs.size(), 3u);
    for (size_t i = 0; i < bs.size(); ++i) {
      RECT r = rectIn(bs[i]);
      EXPECT_GE(r.left, 0);
      EXPECT_LE(r.right, w);
      if (i) {
        EXPECT_GE(r.left, rectIn(bs[i - 1]).right);  // side by side, no overlap
      }
    }
    shot(h, "alert_three_buttons.png");
    keyOn(h, Qt::Key_Escape);
  });
  callAlert({Value("Hola"), texts({cap + "1", cap + "2", cap + "3"}), Value("Opciones")});

  std::string title = rt::W("Un título mucho más ancho que el mensaje de la pregunta");
  whenDialog(title, [&](HWND h) {
    EXPECT_GT(GetClientRect(h).right, shortWidth + 150);
    keyOn(h, Qt::Key_Escape);
  });
  callAlert({Value("Hola"), Value(), Value(title)});
}

// Clicking the third of three buttons answers 3, so ALERT counts buttons from 1.
TEST_F(DialogsTest, AlertButtonActionsAndScriptFunctions) {
  whenDialog("Tres", [](HWND h) {
    SendMessage(buttonNamed(h, "&Tres"), BM_CLICK);
    pump();
  });
  EXPECT_EQ(callAlert({Value("Elija"), texts({"&Uno", "&Dos", "&Tres"}), Value("Tres")}), 3);
  // ALERT reaches the table layer's questions too: DECIS answers "S" for the first button.
  whenDialog(rt::W("Seleccione su opción"), [](HWND h) { keyOn(GetFocus() ? GetFocus() : h, Qt::Key_Return); });
  EXPECT_EQ(rt::callFunction("DECIS", Args(std::vector<Value>{Value("Seguimos?")})).asString(), "S");
}

// ---------------------------------------------------------------- the open prompt
TEST_F(DialogsTest, OpenPromptAnswers) {
  // A wait of 0 seconds, so ACCIONRED asks at once instead of waiting first.
  rb::waitRed(Value(0));
  int tries = 0;
  // Always fails, counting its tries; the prompt must have come after at least one.
  auto never = [&] {
    ++tries;
    return false;
  };
  // Cancel gives up.
  whenDialog(rt::W("Atención..."), [](HWND h) {
    auto labels = childrenOf(h, "STATIC");
    ASSERT_EQ(labels.size(), 1u);
    // rfind from position 0 returns 0 only when the label starts with the message.
    EXPECT_EQ(GetWindowText(labels[0]).rfind("No puede Obtener un Registro en este Momento.", 0), 0u);
    EXPECT_EQ(buttonCaptions(h), (std::vector<std::string>{" Reintentar ", " Cancelar "}));
    SendMessage(buttonNamed(h, " Cancelar "), BM_CLICK);
    pump();
  });
  EXPECT_FALSE(rb::accionRed(never, "Registro", false));
  EXPECT_GE(tries, 1);

  // Reintentar tries again; the second round succeeds.
  bool retried = false;
  whenDialog(rt::W("Atención..."), [&](HWND h) {
    retried = true;
    SendMessage(buttonNamed(h, " Reintentar "), BM_CLICK);
    pump();
  });
  // The action fails until the Retry button is clicked and succeeds on the round after it, so
  // ACCIONRED answers true.
  EXPECT_TRUE(rb::accionRed([&] { return retried; }, "Registro", false));
  EXPECT_TRUE(retried);

  // With always the prompt has one button, and Esc starts a new round.
  int prompts = 0;
  // With its last argument true, the prompt offers only Retry, and Esc starts another round
  // instead of giving up.
  std::function<void(HWND)> answer = [&](HWND h) {
    EXPECT_EQ(buttonCaptions(h), std::vector<std::string>{" Reintentar "});
    ++prompts;
    keyOn(GetFocus() ? GetFocus() : h, Qt::Key_Escape);
  };
  whenDialog(rt::W("Atención..."), answer);
  int calls = 0;
  EXPECT_TRUE(rb::accionRed(
      [&] {
        ++calls;
        // Trace: call 1 fails with no prompt yet, the prompt shows (prompts 1), Esc starts round
        // two, and call 2 succeeds, so exactly one prompt appears.
        if (prompts == 1 && calls > 1) return true;
        return false;
      },
      "Archivo Abierto", true));
  EXPECT_EQ(prompts, 1);
}

// A key pressed in a window while ACCIONRED waits brings the prompt before the wait is over;
// the windows go on answering meanwhile.
TEST_F(DialogsTest, KeyInAWindowBringsTheOpenPromptAtOnce) {
  // The manual clock, made current by the scope, makes the times read below exact, so the typed-at
  // offset can be compared for equality.
  rt::ManualClock clock;
  rt::ClockScope scope(clock);
  // A wait of 3 seconds; the old value is kept and put back at the end.
  double old = rb::waitRed(Value(3));
  HWND top = CreateWindow("TESTWND", "Prueba", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, 0, 0);
  HWND edit = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 20, top, 1);
  // The key is typed 200 ms into the wait, by a timer of the kit on the test's clock.
  auto start = clock.steady();
  std::optional<rt::Clock::Steady> typedAt, askedAt;
  auto typist = TTimer::New(200, rt::makeBlock([&](rt::Args) {
    // The timer may fire again, but the key is typed only once.
    if (!typedAt) {
      typedAt = clock.steady();
      QTest::keyClick(WidgetOf(edit), Qt::Key_A);
    }
    return Value();
  }));
  typist->Activate();
  whenDialog(rt::W("Atención..."), [&](HWND h) {
    askedAt = clock.steady();
    SendMessage(buttonNamed(h, " Cancelar "), BM_CLICK);
  });
  // Cancel on the prompt makes ACCIONRED give up and answer false.
  EXPECT_FALSE(rb::accionRed([] { return false; }, "Registro", false));
  typist->End();
  ASSERT_TRUE(typedAt && askedAt);
  EXPECT_EQ(*typedAt - start, std::chrono::milliseconds(200));
  EXPECT_LT(*askedAt - start, std::chrono::seconds(1));  // not the three seconds of the wait
  EXPECT_EQ(GetWindowText(edit), "");  // the key went to the program's queue, not to the field
  DestroyWindow(top);
  // Drops the typed key from the program's queue, so later code does not read it.
  rt::clearKeys();
  rb::waitRed(Value(old));
}

// BUSCAOBJ finds the active window through the object of one of its controls.
TEST_F(DialogsTest, BuscaObjAnswersTheActiveWindowsObject) {
  // The field's object points to the top window through oWnd, and both are linked; BUSCAOBJ must
  // answer the top window's object, not the field's.
  auto top = std::make_shared<TWindow>();
  top->hWnd = CreateWindow("TESTWND", "Activa", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, 0, 0);
  top->Link();
  auto field = std::make_shared<TWindow>();
  field->hWnd = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 20, top->hWnd, 1);
  field->oWnd = top;
  field->Link();
  // The pump lets the activation take effect before GetActiveWindow is checked.
  SetActiveWindow(top->hWnd);
  pump();
  ASSERT_EQ(GetActiveWindow(), top->hWnd);
  Value v = rt::callFunction("BUSCAOBJ", {});
  ASSERT_TRUE(v.isObject());
  EXPECT_EQ(v.as<TWindow>(), top);
  DestroyWindow(top->hWnd);
}

// ---------------------------------------------------------------- the progress dialog
TEST_F(DialogsTest, ProgressDialogRunsTheActionWithItsMeter) {
  std::vector<std::string> seen;
  // runMeter shows the dialog, runs the action with its meter and returns the action's value; the
  // dialog is gone once it returns.
  Value r = rb::prompts().runMeter(
      [&](rb::Meter& m) {
        HWND h = findDialog("Por favor espere");
        EXPECT_NE(h, 0);
        auto meters = childrenOf(h, "TVMETER");
        EXPECT_EQ(meters.size(), 1u);
        // Total 4, then positions 1 to 4, each with its label text, so the label ends on "Tabla
        // 4".
        m.setTotal(4);
        for (int i = 1; i <= 4; ++i) {
          m.setText("Tabla " + std::to_string(i));
          m.set(i);
        }
        // Guards the handle calls, since the EXPECT_NE above does not stop the action when no
        // dialog was found.
        if (h) {
          auto labels = childrenOf(h, "STATIC");
          for (HWND l : labels) seen.push_back(GetWindowText(l));
          EXPECT_EQ(rt::upper(GetFontInfo(HGDI(GetWindowFont(h))).face), "MS SANS SERIF");
          shot(h, "progress_dialog.png");
          // the dialog refuses to close while the action runs
          SendMessage(h, WM_CLOSE);
          pump();
          EXPECT_TRUE(IsWindowVisible(h));
        }
        return Value(7);
      },
      "Procesando...", "Por favor espere");
  EXPECT_EQ(r.asInt(), 7);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "Tabla 4"), seen.end());
  EXPECT_EQ(findDialog("Por favor espere"), 0);
}

// A script's action, called by name, gets the dialog's meter, label and window.
TEST_F(DialogsTest, ProgressDialogByNameGivesTheActionItsMeterLabelAndDialog) {
  // The code block returns its four parameters as an array, so the test can inspect what MSGMETER
  // passed: meter, label, dialog and a logical end flag.
  Value r = rt::evalText(
      "MSGMETER({|oMeter, oText, oDlg, lEnd| oMeter:SetTotal(2), oMeter:Set(1), oText:SetText('Tabla 1'), "
      "{oMeter, oText, oDlg, lEnd}}, 'Procesando...', 'Un momento')");
  ASSERT_TRUE(r.isArray());
  const auto& o = r.asArray()->items;
  ASSERT_EQ(o.size(), 4u);
  EXPECT_TRUE(o[0].as<rb::TVMeter>());
  auto label = o[1].as<rb::TSay>();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->cCaption, "Tabla 1");
  auto dlg = o[2].as<rb::TDialog>();
  ASSERT_TRUE(dlg);
  EXPECT_EQ(dlg->cCaption, "Un momento");
  EXPECT_TRUE(o[3].isLogical());
  EXPECT_EQ(findDialog("Un momento"), 0) << "closed when the action ended";
}

// The message bar's items switch the keyboard state the fields read, not a table of their own.
TEST_F(DialogsTest, KeyToggleSwitchesTheKeyboardStateOfTheKit) {
  // Each call flips the toggle, so two calls leave it as it was for later tests.
  for (int vk : {45, 20}) {
    bool before = GetKeyToggle(vk);
    rt::callFunction("KEYTOGGLE", std::vector<Value>{Value(vk)});
    EXPECT_EQ(GetKeyToggle(vk), !before) << vk;
    rt::callFunction("KEYTOGGLE", std::vector<Value>{Value(vk)});
    EXPECT_EQ(GetKeyToggle(vk), before) << vk;
  }
}

// ---------------------------------------------------------------- the error dialog
// The small boxes show their whole title: the exit question (its buttons still in the middle)
// and the error dialog.
TEST_F(DialogsTest, SmallBoxesAreAsWideAsTheirTitles) {
  const std::string question = rt::W("Seleccione su opción");
  whenDialog(question, [&](HWND h) {
    int w = GetClientRect(h).right;
    EXPECT_GE(w, CaptionWidth(question));
    auto bs = childrenOf(h, "BUTTON");
    ASSERT_EQ(bs.size(), 2u);
    // The two buttons are centred: the first one's left margin is within 12 pixels of the second
    // one's right margin.
    EXPECT_NEAR(rectIn(bs[0]).left, w - rectIn(bs[1]).right, 12);
    keyOn(h, Qt::Key_Escape);
  });
  callAlert({Value(rt::W("Desea terminar su sesión ?")), texts({"   &Si   ", "   &No   "}), Value(question)});

  const std::string errors = "LISTA DE ERRORES PRODUCIDOS POR EL PROGAMA";
  // Only the message line is filled in, enough for the dialog to show.
  rb::ErrorDialogRequest req;
  req.messageLine = "Error BASE/1004  Message not found: TPUBLIC:CONTR8";
  whenDialog(errors, [&](HWND h) {
    EXPECT_GE(GetClientRect(h).right, CaptionWidth(errors));
    keyOn(h, Qt::Key_Escape);
  });
  rb::prompts().errorDialog(req);
}

// A message too long for its four lines of room: no part of a line reaches "Stack List".
TEST_F(DialogsTest, ErrorDialogKeepsALongMessageAboveTheStackList) {
  rb::ErrorDialogRequest req;
  req.messageLine = "Error DBFCDX/1012  Corruption detected: /home/usuario/Rodavantis/DATA1/EGRESOS.CDX: "
                    "the index does not match its table and must be built again";
  int inkBelow = -1;
  whenDialog("LISTA DE ERRORES PRODUCIDOS POR EL PROGAMA", [&](HWND h) {
    HWND message = 0, stack = 0;
    for (HWND l : childrenOf(h, "STATIC")) {
      if (GetWindowText(l).find("Nombre del error") != std::string::npos) message = l;
      if (GetWindowText(l) == "&Stack List") stack = l;
    }
    ASSERT_TRUE(message && stack);
    QImage img = WidgetOf(message)->grab().toImage();
    // The Stack List label's top in the message label's own coordinates. Dark pixels from that row
    // down mean some text reaches the label; max(0, from) keeps the scan inside the image.
    int from = rectIn(stack).top - rectIn(message).top;
    inkBelow = 0;
    for (int y = std::max(0, from); y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 120) ++inkBelow;
    keyOn(h, Qt::Key_Escape);
  });
  rb::prompts().errorDialog(req);
  EXPECT_EQ(inkBelow, 0);
}

// A call line that carries its script line is wider than the list: it is drawn whole (not cut
// short before the line number) and the list scrolls across to its end.
TEST_F(DialogsTest, ErrorDialogStackListShowsWholeScriptLines) {
  rb::ErrorDialogRequest req;
  req.messageLine = "Error BASE/1003  Variable does not exist: NTOTALX";
  req.stackLines = {"   Llamado por EVALUAR(88)",
                    "   Llamado por EJECUTAR(412)  : nTotal := nTotalX + DatEgre1->VALOR * 1.19 - Lin.:         17",
                    "   Llamado por MAIN(3)"};
  whenDialog("LISTA DE ERRORES PRODUCIDOS POR EL PROGAMA", [&](HWND h) {
    auto lists = childrenOf(h, "LISTBOX");
    ASSERT_EQ(lists.size(), 1u);
    auto l = qobject_cast<QListWidget*>(WidgetOf(lists[0]));
    ASSERT_TRUE(l);
    pump();
    QFontMetrics fm(l->font());
    for (int i = 0; i < l->count(); ++i) {
      // 3 pixels of text margin on each side of an item
      EXPECT_GE(l->visualItemRect(l->item(i)).width(), fm.horizontalAdvance(l->item(i)->text()) + 6) << i;
    }
    // A maximum above 0 means the content is wider than the list's view.
    EXPECT_GT(l->horizontalScrollBar()->maximum(), 0);
    keyOn(h, Qt::Key_Escape);
  });
  rb::prompts().errorDialog(req);
}

// The stack list shows where the keys are: with the focus, its current line is framed by a
// dotted line, which goes when the focus leaves.
TEST_F(DialogsTest, ErrorDialogStackListShowsItsFocus) {
  rb::ErrorDialogRequest req;
  req.messageLine = "Error BASE/1003  Variable does not exist: NTOTALX";
  req.stackLines = {"   Llamado por EVALUAR(88)", "   Llamado por MAIN(3)"};
  whenDialog("LISTA DE ERRORES PRODUCIDOS POR EL PROGAMA", [&](HWND h) {
    auto lists = childrenOf(h, "LISTBOX");
    ASSERT_EQ(lists.size(), 1u);
    auto l = qobject_cast<QListWidget*>(WidgetOf(lists[0]));
    ASSERT_TRUE(l);
    HWND print = buttonNamed(h, "&Imprimir");
    // Grabs only the list's viewport, so the focus mark is compared pixel by pixel.
    auto grab = [&] { return l->viewport()->grab().toImage(); };
    SetFocus(print);
    pump();
    // Baseline: the list drawn while the print button has the focus.
    const QImage unfocused = grab();
    SetFocus(lists[0]);
    pump();
    ASSERT_EQ(GetFocus(), lists[0]);
    // The mark: pixels along the current line's edge that stand out from what was there.
    const QImage focused = grab();
    const QRect line = l->visualItemRect(l->currentItem()).intersected(focused.rect());
    ASSERT_FALSE(line.isEmpty());
    int marked = 0;
    // Only the top and bottom rows of the current item are checked. A pixel counts when its grey
    // differs from the baseline by more than 80. More than half the row width must count.
    for (int x = line.left(); x <= line.right(); ++x)
      for (int y : {line.top(), line.bottom()})
        marked += std::abs(qGray(focused.pixel(x, y)) - qGray(unfocused.pixel(x, y))) > 80;
    EXPECT_GT(marked, line.width() / 2);
    SetFocus(print);
    pump();
    // With the focus gone, the picture must match the baseline exactly.
    EXPECT_EQ(grab(), unfocused);
    keyOn(h, Qt::Key_Escape);
  });
  rb::prompts().errorDialog(req);
}

TEST_F(DialogsTest, MessageNotFoundShowsPrintMoreAndLeaveOnly) {
  std::vector<std::string> captions;
  std::string nameLine;
  size_t stackLines = 0;
  whenDialog("LISTA DE ERRORES PRODUCIDOS POR EL PROGAMA", [&](HWND h) {
    captions = buttonCaptions(h);
    for (HWND l : childrenOf(h, "STATIC")) {
      std::string text = GetWindowText(l);
      if (text.find("Nombre del error") != std::string::npos) {
        nameLine = text;
        continue;
      }
      // the one-line labels show their whole text
      QWidget* w = WidgetOf(l);
      ASSERT_TRUE(w);
      // The window text is CP1252, so it is converted before measuring; the ampersand marks a
      // mnemonic and is not drawn, so it is removed.
      QString shown = QString::fromStdString(rt::cp1252ToUtf8(text)).remove('&');
      EXPECT_LE(QFontMetrics(w->font()).horizontalAdvance(shown), w->width()) << text;
    }
    auto lists = childrenOf(h, "LISTBOX");
    // Without exactly one list, stackLines stays 0 and the check after the error fails.
    if (lists.size() == 1) {
      stackLines = size_t(SendMessage(lists[0], LB_GETCOUNT));
      EXPECT_EQ(SendMessage(lists[0], LB_GETCURSEL), 0);
    }
    // Print is the default button; clicking it prints once (printed grows to 1), and Exit then
    // sets the exit code to 1 through the fixture's hook.
    EXPECT_TRUE(GetWindowLong(buttonNamed(h, "&Imprimir")) & BS_DEFPUSHBUTTON);
    SendMessage(buttonNamed(h, "&Imprimir"), BM_CLICK);
    pump();
    shot(h, "error_dialog.png");
    SendMessage(buttonNamed(h, "&Salir"), BM_CLICK);
    pump();
  });
  // Installs the program's error handler, so the message send below opens the error dialog instead
  // of failing silently.
  rb::errorSys();
  {
    RT_FRAME("PRUEBA");
    rt::evalText("OINFVEH:Contr8");
  }
  // Removes the handler so later code does not go through the dialog.
  rt::setErrorHandler(nullptr);
  EXPECT_EQ(captions, (std::vector<std::string>{"&Imprimir", "&Mas...", "&Salir"}));
  EXPECT_EQ(nameLine, "   Nombre del error: Error BASE/1004  Message not found: TPUBLIC:CONTR8");
  EXPECT_GT(stackLines, 0u);
  EXPECT_EQ(printed.size(), 1u);  // "&Imprimir" printed the report
  EXPECT_EQ(exitCode, 1);          // "&Salir" ends the program
}

TEST_F(DialogsTest, ErrorDialogRetryAndOmitButtons) {
  struct Case {
    bool retry, omit;
    std::vector<std::string> captions;
    // Positions come from the pixel offsets in this table. Both buttons: Retry at 26, left of
    // Print. Retry alone: Retry at 164, right of it.
    int retryLeft;  // pixels from the left of "&Imprimir" (at 60); -1 when absent
    std::string press;
    rb::ErrorChoice expected;
  } cases[] = {
      {true, true, {"&Imprimir", "&Mas...", "&Salir", "&Reintentar", "&Omitir"}, 26, "&Omitir", rb::ErrorChoice::Omit},
      {true, false, {"&Imprimir", "&Mas...", "&Salir", "&Reintentar"}, 164, "&Reintentar", rb::ErrorChoice::Retry},
      {false, true, {"&Imprimir", "&Mas...", "&Salir", "&Omitir"}, -1, "", rb::ErrorChoice::Quit},
  };
  // Each case asks with its own Retry and Omit options. It clicks More..., which must call showLog
  // once, then either presses a button or sends Esc, which answers Quit.
  for (const Case& c : cases) {
    rb::ErrorDialogRequest req;
    req.messageLine = "Error DBFCDX/1001  Open error: X.DBF";
    req.stackLines = {"   Llamado por UNO(1)", "   Llamado por DOS(2)"};
    req.canRetry = c.retry;
    req.canDefault = c.omit;
    int logs = 0;
    req.showLog = [&] { ++logs; };
    whenDialog("LISTA DE ERRORES PRODUCIDOS POR EL PROGAMA", [&](HWND h) {
      EXPECT_EQ(buttonCaptions(h), c.captions);
      // the 300 pixels of contents stand in the middle of a box widened for its title
      EXPECT_NEAR(rectIn(buttonNamed(h, "&Imprimir")).left - 60, (GetClientRect(h).right - 300) / 2, 2);
      if (c.retryLeft >= 0) {
        // The gap between Retry and Print is checked rather than absolute positions: 26 - 60 = -34
        // with both buttons, 164 - 60 = 104 with Retry alone.
        EXPECT_EQ(rectIn(buttonNamed(h, "&Reintentar")).left - rectIn(buttonNamed(h, "&Imprimir")).left, c.retryLeft - 60);
      }
      SendMessage(buttonNamed(h, "&Mas..."), BM_CLICK);
      pump();
      if (c.press.empty()) keyOn(h, Qt::Key_Escape);
      else SendMessage(buttonNamed(h, c.press), BM_CLICK);
      pump();
    });
    EXPECT_EQ(rb::prompts().errorDialog(req), c.expected);
    EXPECT_EQ(logs, 1);
  }
}

// ---------------------------------------------------------------- the error-log viewer
TEST_F(DialogsTest, LogViewerListsNewestFirstAndShowsTheText) {
  // The manual clock fixes the date, so DATE() stamps all three records with it and the first
  // row's date column can be checked.
  rt::ManualClock clock(2024, 12, 31, 23, 59, 59);
  rt::ClockScope scope(clock);
  // Opens the error log as the current work area; three records are appended, two with the same
  // time, then written and area 0 closed.
  ASSERT_TRUE(rb::abreError());
  auto* a = rt::dbf::currentArea();
  ASSERT_NE(a, nullptr);
  struct Rec {
    const char* hora;
    const char* error;
    const char* texto;
  } recs[] = {{"10:00:00", "Error BASE/1004  Primero", "Texto del primero"},
              {"10:00:05", "Error BASE/1005  Segundo", "Texto del segundo\r\nlinea dos"},
              {"10:00:05", "Error BASE/1006  Tercero", "Texto del tercero"}};
  for (const Rec& r : recs) {
    ASSERT_TRUE(a->append());
    a->fieldPut(a->fieldPos("FECHA"), Value(rt::callFunction("DATE").asDate()));
    a->fieldPut(a->fieldPos("HORA"), Value(r.hora));
    a->fieldPut(a->fieldPos("ERROR"), Value(r.error));
    a->fieldPut(a->fieldPos("TEXTO"), Value(r.texto));
  }
  a->commit();
  rt::dbf::engine().close(0);

  std::vector<std::string> rows, headers;
  std::string memoFirst, memoAfter;
  // The viewer's caption differs by screen width, so the expected caption is chosen the same way.
  std::string caption = GetSysMetrics(SM_CXSCREEN) < 800 ? "Registro de Errores del Programa" : "Registro de Errores del programa";
  whenDialog(caption, [&](HWND h) {
    auto brws = childrenOf(h, "TXBROWSE");
    ASSERT_EQ(brws.size(), 1u);
    auto brw = std::dynamic_pointer_cast<rb::TXBrowse>(OWndFromHWnd(brws[0]));
    ASSERT_TRUE(brw);
    for (auto& c : brw->aCols) headers.push_back(c->cHeader);
    // CellText takes row and column from 1; each row joins the first three columns.
    for (int i = 1; i <= 3; ++i) rows.push_back(brw->CellText(i, 1) + " " + brw->CellText(i, 2) + " " + brw->CellText(i, 3));
    auto edits = childrenOf(h, "EDIT");
    ASSERT_EQ(edits.size(), 1u);
    memoFirst = GetWindowText(edits[0]);
    // Moving to the last row, the oldest entry, must update the text box with that entry's text.
    brw->GoBottom();
    pump();
    memoAfter = GetWindowText(edits[0]);
    shot(h, "error_log_viewer.png");
    SendMessage(buttonNamed(h, "&Salir"), BM_CLICK);
    pump();
  });
  rb::showError();
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0], "Fecha");
  EXPECT_EQ(headers[1], "Hora");
  // equal keys: both kept; later dates and times first
  EXPECT_NE(rows[0].find("10:00:05"), std::string::npos);
  EXPECT_NE(rows[1].find("10:00:05"), std::string::npos);
  EXPECT_NE(rows[2].find("Primero"), std::string::npos);
  EXPECT_EQ(rows[0].rfind("31-12-2024", 0), 0u);
  // today's newest entry
  EXPECT_EQ(memoFirst, rows[0].find("Segundo") != std::string::npos ? "Texto del segundo\r\nlinea dos" : "Texto del tercero");
  EXPECT_EQ(memoAfter, "Texto del primero");
  EXPECT_EQ(rt::dbf::engine().areaOf("ERROR"), 0);  // the log closes with the viewer
}

// ---------------------------------------------------------------- web windows
TEST_F(DialogsTest, WebWindowsShowTheAddressAndOpenIt) {
  // Opens the browser window; the fixture's shell hook must have recorded exactly one open of the
  // maker's address, which the window also shows.
  rb::internetActivx();
  HWND h = findDialog("Navegador Brunelvast");
  ASSERT_NE(h, 0);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "OPEN " + rb::shellSettings().makerUrl);
  auto edits = childrenOf(h, "EDIT");
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(GetWindowText(edits[0]), rb::shellSettings().makerUrl);
  SendMessage(buttonNamed(h, "&Salir"), BM_CLICK);
  pump();
  EXPECT_EQ(findDialog("Navegador Brunelvast"), 0);

  std::vector<std::string> boxes;
  // Records each message box's text and reports it as shown, so closing the window does not block
  // on a real box.
  kit::SetMsgHook([&](const std::string&, const std::string& text, const std::string&) {
    boxes.push_back(text);
    return true;
  });
  // Opens the second web window; its shell open goes to the kit maker's address.
  rb::webBrunelvast();
  HWND w = findDialog("ActiveX Support");
  ASSERT_NE(w, 0);
  EXPECT_EQ(opened.back(), "OPEN " + rb::shellSettings().kitMakerUrl);
  SendMessage(buttonNamed(w, "&Salir"), BM_CLICK);
  pump();
  // The hook is removed before the checks, so a failing check leaves no capture behind.
  kit::SetMsgHook(nullptr);
  EXPECT_EQ(findDialog("ActiveX Support"), 0);
  ASSERT_EQ(boxes.size(), 1u);  // the events' log, shown on closing
  EXPECT_NE(boxes[0].find("Event: Navigate2"), std::string::npos);
}

// KEYTOGGLE(45), as the message bar's Ins item calls it, switches the edit fields' insert mode.
TEST_F(DialogsTest, KeyToggleOfInsertSwitchesTheEditFieldsInsertMode) {
  // Starting from off makes the direction of each flip known: the first call turns insert mode and
  // the kit's Insert toggle on, the second turns insert mode off.
  rt::settings().insert = false;
  rt::callFunction("KEYTOGGLE", std::vector<Value>{Value(45)});
  EXPECT_TRUE(rt::settings().insert);
  EXPECT_TRUE(kit::GetKeyToggle(kit::VK_INSERT));
  rt::callFunction("KEYTOGGLE", std::vector<Value>{Value(45)});
  EXPECT_FALSE(rt::settings().insert);
}
