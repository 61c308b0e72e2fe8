// The keys of a main frame and its MDI children: the keys typed while a child is active are
// that child's, never those of the client dialog behind it; a window's menu bar by Alt+letter,
// F10 and Alt alone; Ctrl+F4 and Ctrl+F6 on the active child.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "kit/dialog.h"
#include "kit/frame.h"
#include "kit/services.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "rt/func.h"

using namespace kit;
using rt::Value;

namespace {

void pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A control of an MDI child that wants every key and, as the program's controls do in MDI
// children, takes every Alt letter it is offered.
class Ctl : public TWindow {
 public:
  std::vector<int> keys;
  std::string sysChars;
  Value KeyDown(int k, LPARAM) override {
    keys.push_back(k);
    return Value(0);
  }
  Value GetDlgCode(int) override { return Value(DLGC_WANTALLKEYS); }
  Value SysChar(int k, LPARAM) override {
    sysChars += char(k);
    return Value(0);
  }
};

// The frame's client dialog: logs the buttons pressed.
class Panel : public TWindow {
 public:
  std::vector<int> clicks;
  Value Command(WPARAM wp, LPARAM lp) override {
    if (HIWORD(wp) == BN_CLICKED) clicks.push_back(LOWORD(wp));
    return TWindow::Command(wp, lp);
  }
};

struct Viewer {
  std::shared_ptr<TMdiChild> wnd;
  std::shared_ptr<Ctl> ctl;
};

// A main frame whose client area holds a borderless client dialog with a menu button (the
// default button), as the program's main window does, and MDI children opened on demand.
struct FrameKeys : ::testing::Test {
  std::shared_ptr<TMdiFrame> frame;
  std::shared_ptr<Panel> panel = std::make_shared<Panel>();
  HWND exitButton = 0;

  void SetUp() override {
    Init();
    static bool added = false;
    if (!added) AddResourceDir(KIT_TEST_DATA);
    added = true;
    frame = TMdiFrame::New(0, 0, 500, 700, "Marco");
    ShowWindow(frame->hWnd, SW_SHOWNORMAL);
    DlgTemplate t;
    t.units = DlgTemplate::Units::Pixels;
    t.style = WS_CHILD;
    t.cx = 680;
    t.cy = 460;
    HWND h = CreateDialogTemplate(t, frame->oWndClient->hWnd, panel);
    ASSERT_TRUE(h);
    panel->hWnd = h;
    exitButton = CreateWindow("BUTTON", "Salir", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 60, 405, 120, 29, h, 306);
    ShowWindow(h, SW_SHOWNA);
    SetFocus(exitButton);
    pump();
  }
  void TearDown() override {
    for (auto& c : frame->MdiChildren()) DestroyWindow(c->hWnd);
    DestroyWindow(frame->hWnd);
    pump();
  }

  Viewer open(const std::string& title, TMenuPtr menu = nullptr) {
    auto w = TMdiChild::New(0, 0, 300, 400, title, 0, menu, frame);
    auto c = std::make_shared<Ctl>();
    c->oWnd = w;
    c->nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    c->nTop = 40, c->nLeft = 10, c->nBottom = 200, c->nRight = 300;
    c->Create();
    w->AddControl(c);
    w->Activate("NORMAL");
    pump();
    return {w, c};
  }
  // A key typed where it goes: the open menu when one is open, else the window with the focus.
  static void type(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget* to = QApplication::activePopupWidget();
    if (!to) to = WidgetOf(GetFocus());
    ASSERT_TRUE(to);
    QTest::keyClick(to, k, m);
    pump();
  }
};

rt::Value logTo(std::vector<std::string>& log, std::string what) {
  return rt::makeBlock([&log, what](rt::Args) {
    log.push_back(what);
    return Value();
  });
}

}  // namespace

// With no child open, Enter presses the client dialog's focused button; with a child active the
// keys typed there, where a closing dialog or a click left the focus, go to the child's control
// and the button behind stays unpressed.
TEST_F(FrameKeys, KeysTypedWhileAnMdiChildIsActiveAreThatChilds) {
  type(Qt::Key_Return);
  EXPECT_EQ(panel->clicks, std::vector<int>{306});
  panel->clicks.clear();

  auto v = open("Informes");
  for (Qt::Key k : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape, Qt::Key_Down}) {
    SetFocus(exitButton);
    pump();
    QTest::keyClick(WidgetOf(exitButton), k);
    pump();
    EXPECT_EQ(GetFocus(), v.ctl->hWnd) << k;
  }
  EXPECT_TRUE(panel->clicks.empty());
  EXPECT_EQ(v.ctl->keys, (std::vector<int>{VK_RETURN, VK_SPACE, VK_ESCAPE, VK_DOWN}));
}

// A child opened while a modal dialog is up (a report run from a dialog) has the keys once the
// dialog closes, not the control of the client dialog that had them before the dialog opened.
TEST_F(FrameKeys, AClosingModalDialogLeavesTheKeysInTheChildOpenedMeanwhile) {
  Viewer v;
  {
    kittest::DialogScript script;
    script.expect("DLG_SMALL", [&](const ModalEvent& e) {
      v = open("Informes");
      EndDialog(e.hWnd, 1);
    });
    DialogBox("DLG_SMALL", frame->hWnd, nullptr);
  }
  pump();
  ASSERT_TRUE(v.ctl);
  EXPECT_EQ(GetFocus(), v.ctl->hWnd);
  type(Qt::Key_Return);
  EXPECT_TRUE(panel->clicks.empty());
  EXPECT_EQ(v.ctl->keys, std::vector<int>{VK_RETURN});
}

// The menu bar of an MDI child by keyboard: Alt+letter opens an item's menu or runs an item
// without one; F10 or Alt alone selects the bar, the arrows move round it, Enter opens or runs,
// Esc (or F10 again) leaves it; a letter typed meanwhile is an Alt letter. Every Alt letter still
// reaches the control with the focus first, and a letter a control of the window marks is the
// control's, not the menu's.
TEST_F(FrameKeys, TheMenuBarTakesAltLettersF10AndAltAlone) {
  std::vector<std::string> ran;
  auto menu = TMenu::New();
  auto file = TMenu::New(true);
  file->Add("&Nuevo", logTo(ran, "nuevo"));
  menu->AddSubMenu("&Archivo", file);
  menu->Add("&Salir del Previsualizador", logTo(ran, "salir"));
  menu->Add("&Ver", logTo(ran, "ver"));
  auto v = open("Visualizador de archivo texto", menu);
  CreateWindow("BUTTON", "&Ver", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 220, 80, 24, v.wnd->hWnd, 401);
  auto bar = WidgetOf(v.wnd->hWnd)->findChild<QMenuBar*>();
  ASSERT_TRUE(bar);

  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
  };
  const auto alt = Qt::AltModifier;
  struct Case {
    std::vector<Key> keys;
    std::vector<std::string> ran;
    std::string sysChars;
    const char* why;
  } cases[] = {
      {{{Qt::Key_S, alt}}, {"salir"}, "s", "Alt+letter of an item without a menu runs it"},
      {{{Qt::Key_A, alt}, {Qt::Key_Return}}, {"nuevo"}, "a", "Alt+letter of an item with a menu opens it at its first item"},
      {{{Qt::Key_F10}, {Qt::Key_Return}, {Qt::Key_Return}}, {"nuevo"}, "", "F10 selects the first item, Enter opens it"},
      {{{Qt::Key_F10}, {Qt::Key_Right}, {Qt::Key_Return}}, {"salir"}, "", "Right moves to the next item"},
      {{{Qt::Key_F10}, {Qt::Key_Left}, {Qt::Key_Return}}, {"ver"}, "", "Left from the first goes round to the last"},
      {{{Qt::Key_F10}, {Qt::Key_S}}, {"salir"}, "", "a letter on the selected bar"},
      {{{Qt::Key_F10}, {Qt::Key_Escape}, {Qt::Key_Return}}, {}, "", "Esc leaves the bar: Enter is the control's"},
      {{{Qt::Key_F10}, {Qt::Key_F10}, {Qt::Key_Return}}, {}, "", "F10 again leaves it"},
      {{{Qt::Key_Alt}, {Qt::Key_Right}, {Qt::Key_Return}}, {"salir"}, "", "Alt pressed and released alone selects it"},
      {{{Qt::Key_Alt}, {Qt::Key_Alt}, {Qt::Key_Return}}, {}, "", "and leaves it"},
      {{{Qt::Key_V, alt}}, {}, "v", "a letter a control of the window marks is not the menu's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ran.clear();
    v.ctl->keys.clear();
    v.ctl->sysChars.clear();
    SetFocus(v.ctl->hWnd);
    pump();
    for (const auto& k : c.keys) type(k.key, k.mods);
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(v.ctl->sysChars, c.sysChars);
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_TRUE(IsWindow(v.wnd->hWnd));
    // Whatever was left selected, Enter now is the control's.
    v.ctl->keys.clear();
    type(Qt::Key_Return);
    EXPECT_EQ(v.ctl->keys, std::vector<int>{VK_RETURN});
  }

  // The bar shows the item F10 selected.
  QImage plain = bar->grab().toImage();
  type(Qt::Key_F10);
  EXPECT_NE(bar->grab().toImage(), plain);
  type(Qt::Key_Escape);
  EXPECT_EQ(bar->grab().toImage(), plain);
}

// Ctrl+F4 closes the active child as its close box does, through its close check, and the child
// active before it takes the keys, or with none left the client dialog's control that had them;
// Ctrl+F6 and Ctrl+Shift+F6 go round the children, the keys following.
TEST_F(FrameKeys, CtrlF4ClosesTheActiveChildAndCtrlF6GoesToTheNext) {
  auto a = open("Uno"), b = open("Dos"), c = open("Tres");
  auto area = qobject_cast<QMdiArea*>(WidgetOf(frame->oWndClient->hWnd));
  ASSERT_TRUE(area);
  auto active = [&] { return area->currentSubWindow() ? HandleOf(area->currentSubWindow()->widget()) : HWND(0); };
  SetFocus(c.ctl->hWnd);
  pump();
  ASSERT_EQ(active(), c.wnd->hWnd);
  type(Qt::Key_F6, Qt::ControlModifier);
  EXPECT_EQ(active(), a.wnd->hWnd);
  EXPECT_EQ(GetFocus(), a.ctl->hWnd);
  type(Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(active(), c.wnd->hWnd);
  EXPECT_EQ(GetFocus(), c.ctl->hWnd);
  // Ctrl+Tab and Ctrl+Shift+Tab reach the area, which goes to the child active before or to the
  // next one: here both are the same child.
  type(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(active(), a.wnd->hWnd);
  EXPECT_EQ(GetFocus(), a.ctl->hWnd);
  type(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(active(), c.wnd->hWnd);

  int asked = 0;
  bool allow = false;
  c.wnd->bValid = rt::makeBlock([&](rt::Args) {
    ++asked;
    return Value(allow);
  });
  type(Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(IsWindow(c.wnd->hWnd)) << "its close check refused";
  allow = true;
  type(Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(IsWindow(c.wnd->hWnd));
  EXPECT_TRUE(IsWindow(a.wnd->hWnd));
  EXPECT_TRUE(IsWindow(b.wnd->hWnd));
  // The keys go on to a child left open.
  HWND focus = GetFocus();
  EXPECT_TRUE(focus == a.ctl->hWnd || focus == b.ctl->hWnd) << focus;
  a.ctl->keys.clear();
  b.ctl->keys.clear();
  type(Qt::Key_Return);
  EXPECT_EQ(a.ctl->keys.size() + b.ctl->keys.size(), 1u);
  EXPECT_TRUE(panel->clicks.empty());

  // With the last child closed the keys are back on the client dialog's button that had them.
  type(Qt::Key_F4, Qt::ControlModifier);
  type(Qt::Key_F4, Qt::ControlModifier);
  EXPECT_FALSE(IsWindow(a.wnd->hWnd));
  EXPECT_FALSE(IsWindow(b.wnd->hWnd));
  EXPECT_EQ(GetFocus(), exitButton);
  type(Qt::Key_Return);
  EXPECT_EQ(panel->clicks, std::vector<int>{306});
}
