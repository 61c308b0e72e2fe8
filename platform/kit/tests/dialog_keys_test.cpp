// The dialog manager's keys in a modal dialog: letters marked with "&", radio groups as one tab
// stop chosen by the arrows, the focus given back when a dialog above closes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "kit/dialog.h"
#include "kit/services.h"
#include "kit/testing.h"
#include "kit/window.h"

using namespace kit;
using rt::Value;

namespace {
struct DialogKeys : ::testing::Test {
  void SetUp() override {
    Init();
    static bool added = false;
    if (!added) AddResourceDir(KIT_TEST_DATA);
    added = true;
  }
};

// The dialog object: logs the buttons clicked, ends on ids 1 and 2.
struct Dlg : TWindow {
  std::vector<int> clicks;
  Value Command(WPARAM wp, LPARAM lp) override {
    int id = LOWORD(wp);
    if (HIWORD(wp) == BN_CLICKED) clicks.push_back(id);
    if (id == 1 || id == 2) {
      EndDialog(hWnd, id);
      return Value(0);
    }
    return TWindow::Command(wp, lp);
  }
};

void pump() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}
// A key typed where the focus is.
void press(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QTest::keyClick(WidgetOf(GetFocus()), k, m);
  pump();
}
bool checked(HWND dlg, int id) { return SendMessage(GetDlgItem(dlg, id), BM_GETCHECK) == 1; }
// A button of the program's own class: a window that answers the dialog code of a button and
// counts the click requests it gets.
struct ProgramButton : TWindow {
  int clicks = 0;
  Value GetDlgCode(int) override { return Value(DLGC_BUTTON | DLGC_WANTALLKEYS); }
  Value HandleEvent(int m, WPARAM wp, LPARAM lp) override {
    if (m != FM_CLICK) return TWindow::HandleEvent(m, wp, lp);
    ++clicks;
    return Value(0);
  }
};
std::shared_ptr<ProgramButton> programButton(HWND parent, const char* caption, int top) {
  auto b = std::make_shared<ProgramButton>();
  b->hWnd = CreateWindow("TBOTON", caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 150, top, 60, 20, parent, 0);
  b->Link();
  return b;
}
// Runs body inside the modal loop of DLG_KEYS; answers the dialog's result.
long long withKeysDialog(std::shared_ptr<Dlg> d, std::function<void(HWND)> body) {
  kittest::DialogScript script;
  script.expect("DLG_KEYS", [body](const kit::ModalEvent& e) { body(e.hWnd); });
  return DialogBox("DLG_KEYS", 0, d);
}
}  // namespace

// A letter several controls mark moves the focus to the next of them, round the dialog, and
// presses none; a label's letter goes to the control after the label, also when a button marks
// the same letter. A letter one control marks alone presses it.
TEST_F(DialogKeys, AltLettersSharedMoveTheFocusAndUniqueOnesPress) {
  auto d = std::make_shared<Dlg>();
  long long result = withKeysDialog(d, [&](HWND dlg) {
    auto at = [&](int id) { return GetDlgItem(dlg, id); };
    struct Step {
      int from;            // focus before the key
      Qt::Key key;
      int focusAfter;      // id, or 0 for no check
      const char* why;
    } steps[] = {
        {101, Qt::Key_E, 103, "\"&Extraer\" and \"&Ejecutar\": the first after the focus"},
        {103, Qt::Key_E, 104, "then the next"},
        {104, Qt::Key_E, 103, "round the dialog"},
        {106, Qt::Key_N, 101, "a label's letter: the field after it"},
        {101, Qt::Key_M, 106, "a label and a button share the letter: the label's field"},
        {106, Qt::Key_M, 201, "then the button, not pressed"},
        {201, Qt::Key_M, 106, "and round again"},
    };
    for (const auto& s : steps) {
      SetFocus(at(s.from));
      pump();
      press(s.key, Qt::AltModifier);
      EXPECT_EQ(GetFocus(), at(s.focusAfter)) << s.why;
    }
    for (int id : {102, 103, 104, 105}) EXPECT_FALSE(checked(dlg, id)) << id;
    EXPECT_TRUE(d->clicks.empty());
    // One radio button alone marks "L": it takes the focus and is chosen.
    SetFocus(at(101));
    pump();
    press(Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(GetFocus(), at(105));
    EXPECT_TRUE(checked(dlg, 105));
    EXPECT_EQ(d->clicks, std::vector<int>{105});
    // And "&Aceptar" alone marks "A": pressed, it ends the dialog.
    press(Qt::Key_A, Qt::AltModifier);
  });
  EXPECT_EQ(result, 1);
}

// The program's own buttons (a window that says it is a button) are pressed by a letter they mark
// alone, as the system's are; the focus goes to them first. "&&" marks no letter.
TEST_F(DialogKeys, AltLetterPressesTheProgramsOwnButtons) {
  auto d = std::make_shared<Dlg>();
  withKeysDialog(d, [&](HWND dlg) {
    auto grabar = programButton(dlg, "&Grabar", 20), ver = programButton(dlg, "Ver && &Texto", 50);
    SetFocus(GetDlgItem(dlg, 101));
    pump();
    press(Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(GetFocus(), grabar->hWnd);
    EXPECT_EQ(grabar->clicks, 1);
    press(Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(GetFocus(), ver->hWnd);
    EXPECT_EQ(ver->clicks, 1);
    EXPECT_EQ(grabar->clicks, 1);
    EndDialog(dlg, 2);
  });
}

// In a window that is no dialog, the letters follow the same rules: an edit field's text marks
// none, "&&" marks none, and a button the letter names, the program's own too, is pressed.
TEST_F(DialogKeys, AltLettersOfAWindowThatIsNoDialog) {
  HWND w = CreateWindow("TESTWND", "Ventana", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0, 0);
  HWND note = CreateWindow("EDIT", "&Nota", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 100, 20, w, 101);
  auto nuevo = programButton(w, "&Nuevo", 10);
  HWND print = CreateWindow("BUTTON", "Ver && &Imprimir", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 40, 100, 20, w, 102);
  int printed = 0;
  QObject::connect(qobject_cast<QAbstractButton*>(WidgetOf(print)), &QAbstractButton::clicked, [&] { ++printed; });
  SetFocus(note);
  pump();
  press(Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(GetFocus(), nuevo->hWnd);
  EXPECT_EQ(nuevo->clicks, 1);
  press(Qt::Key_I, Qt::AltModifier);
  EXPECT_EQ(GetFocus(), print);
  EXPECT_EQ(printed, 1);
  DestroyWindow(w);
}

// A group of radio buttons is one tab stop, entered at its chosen button (the first when none
// is chosen) from either side; the arrows move round the group and choose the button they reach;
// Space on the chosen one leaves it chosen.
TEST_F(DialogKeys, ARadioGroupIsOneTabStopChosenByTheArrows) {
  auto d = std::make_shared<Dlg>();
  withKeysDialog(d, [&](HWND dlg) {
    auto at = [&](int id) { return GetDlgItem(dlg, id); };
    SetFocus(at(101));
    pump();
    press(Qt::Key_Tab);
    EXPECT_EQ(GetFocus(), at(102)) << "none chosen: the group's tab stop";
    SendMessage(at(104), BM_SETCHECK, 1);
    SetFocus(at(101));
    pump();
    press(Qt::Key_Tab);
    EXPECT_EQ(GetFocus(), at(104)) << "the chosen button";
    press(Qt::Key_Tab);
    EXPECT_EQ(GetFocus(), at(106)) << "Tab leaves the group";
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(GetFocus(), at(104)) << "Shift+Tab enters it at the chosen button";
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(GetFocus(), at(101)) << "Shift+Tab leaves it";
    SetFocus(at(104));
    pump();
    struct Step {
      Qt::Key key;
      int to;
    } steps[] = {{Qt::Key_Down, 105}, {Qt::Key_Right, 102}, {Qt::Key_Up, 105}, {Qt::Key_Left, 104}};
    for (const auto& s : steps) {
      press(s.key);
      EXPECT_EQ(GetFocus(), at(s.to)) << s.to;
      for (int id : {102, 103, 104, 105}) EXPECT_EQ(checked(dlg, id), id == s.to) << s.to << " " << id;
    }
    EXPECT_EQ(d->clicks, (std::vector<int>{105, 102, 105, 104}));
    press(Qt::Key_Space);
    EXPECT_TRUE(checked(dlg, 104)) << "Space on the chosen button leaves it chosen";
    EndDialog(dlg, 2);
  });
}

// When a modal dialog closes, the control that had the focus in the window below has it again;
// a control gone meanwhile is not looked for.
TEST_F(DialogKeys, TheFocusComesBackWhenADialogAboveCloses) {
  auto d = std::make_shared<Dlg>();
  withKeysDialog(d, [&](HWND dlg) {
    for (int id : {106, 104}) {
      HWND before = GetDlgItem(dlg, id);
      SetFocus(before);
      pump();
      kittest::DialogScript inner;
      inner.expect("DLG_SMALL", [](const kit::ModalEvent& e) {
        SetFocus(GetDlgItem(e.hWnd, 201));
        EndDialog(e.hWnd, 1);
      });
      DialogBox("DLG_SMALL", dlg, std::make_shared<Dlg>());
      pump();
      EXPECT_EQ(GetFocus(), before) << id;
      EXPECT_EQ(QApplication::focusWidget(), WidgetOf(before)) << id;
    }
    HWND gone = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 20, 10, dlg, 300);
    SetFocus(gone);
    kittest::DialogScript inner;
    inner.expect("DLG_SMALL", [gone](const kit::ModalEvent& e) {
      DestroyWindow(gone);
      EndDialog(e.hWnd, 1);
    });
    DialogBox("DLG_SMALL", dlg, std::make_shared<Dlg>());
    pump();
    EXPECT_FALSE(IsWindow(gone));
    EndDialog(dlg, 2);
  });
}

// A click on a dialog's background, where no control lies, leaves the keys where they were.
TEST_F(DialogKeys, AClickOnTheBackgroundKeepsTheFocus) {
  auto d = std::make_shared<Dlg>();
  withKeysDialog(d, [&](HWND dlg) {
    HWND edit = GetDlgItem(dlg, 106);
    SetFocus(edit);
    pump();
    QWidget* w = WidgetOf(dlg);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() - 4, w->height() - 4));
    pump();
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(edit));
    EndDialog(dlg, 2);
  });
}
