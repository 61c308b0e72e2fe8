// Windows, messages, focus and keys of the GUI kit.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "kit/dialog.h"
#include "kit/frame.h"
#include "kit/gdi.h"
#include "kit/modal.h"
#include "kit/services.h"
#include "kit/window.h"
#include "rt/clock.h"
#include "rt/error.h"
#include "rt/runtime.h"
#include "rt/text.h"

using namespace kit;
using rt::Value;

namespace {

// A window that records the messages it gets.
class Recorder : public TWindow {
 public:
  std::vector<std::string> log;
  Value HandleEvent(int msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_USER + 1) { log.push_back("user1:" + std::to_string(wp)); return Value(0); }
    if (msg == WM_USER + 2) { log.push_back("user2:" + std::to_string(wp)); return Value(0); }
    return TWindow::HandleEvent(msg, wp, lp);
  }
  Value GotFocus(HWND h) override { log.push_back("got:" + std::to_string(h)); return TWindow::GotFocus(h); }
  Value LostFocus(HWND h) override { log.push_back("lost:" + std::to_string(h)); return TWindow::LostFocus(h); }
  Value KeyDown(int k, LPARAM) override { log.push_back("keydown:" + std::to_string(k)); return Value(); }
  Value KeyChar(int k, LPARAM) override { log.push_back("char:" + std::to_string(k)); return takeChars ? Value(0) : Value(); }
  Value GetDlgCode(int) override { return Value(DLGC_WANTALLKEYS); }
  Value Command(WPARAM wp, LPARAM lp) override {
    log.push_back("command:" + std::to_string(LOWORD(wp)) + ":" + std::to_string(HIWORD(wp)));
    return TWindow::Command(wp, lp);
  }
  bool takeChars = true;
};

struct KitFixture : ::testing::Test {
  void SetUp() override {
    Init();
    ResetState();  // no settings of another test
    rt::ResetState();
  }
  void TearDown() override {
    for (HWND h : AllWindows())
      if (!GetParent(h)) DestroyWindow(h);
    SysRefresh();
  }
};

HWND makeTop(std::shared_ptr<TWindow> obj = nullptr) {
  HWND h = CreateWindow("TESTWND", "Prueba", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, 0, 0);
  if (obj) {
    obj->hWnd = h;
    obj->Link();
  }
  return h;
}

// Makes a top window the active one; the activation arrives as an event.
void activate(HWND top) {
  QWidget* w = WidgetOf(top);
  w->activateWindow();
  RunLoopUntil([w] { return w->isActiveWindow(); });
}

}  // namespace

TEST_F(KitFixture, HandlesMapBackToObjectsAndDieWithTheirWindow) {
  auto w = std::make_shared<Recorder>();
  HWND h = makeTop(w);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_EQ(OWndFromHWnd(h), w);
  HWND e = CreateWindow("EDIT", "hola", WS_CHILD | WS_VISIBLE, 5, 5, 100, 20, h, 101);
  EXPECT_EQ(GetDlgItem(h, 101), e);
  EXPECT_EQ(GetParent(e), h);
  EXPECT_EQ(GetWindowText(e), "hola");
  EXPECT_EQ(GetClassName(e), "Edit");
  DestroyWindow(h);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(IsWindow(e));
  EXPECT_EQ(OWndFromHWnd(h), nullptr);
  EXPECT_EQ(w->hWnd, 0);
}

TEST_F(KitFixture, PostedMessagesArriveAfterSentOnes) {
  auto w = std::make_shared<Recorder>();
  HWND h = makeTop(w);
  SysRefresh();
  w->log.clear();
  PostMessage(h, WM_USER + 1, 1, 0);
  SendMessage(h, WM_USER + 2, 2, 0);
  PostMessage(h, WM_USER + 1, 3, 0);
  EXPECT_EQ(w->log, (std::vector<std::string>{"user2:2"}));
  SysRefresh();
  EXPECT_EQ(w->log, (std::vector<std::string>{"user2:2", "user1:1", "user1:3"}));
}

TEST_F(KitFixture, KillFocusCarriesTheWindowGettingTheFocus) {
  HWND top = makeTop();
  auto a = std::make_shared<Recorder>();
  auto b = std::make_shared<Recorder>();
  HWND ha = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 20, top, 1);
  HWND hb = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 30, 100, 20, top, 2);
  a->hWnd = ha;
  a->Link();
  b->hWnd = hb;
  b->Link();
  activate(top);
  SetFocus(ha);
  SysRefresh();
  a->log.clear();
  SetFocus(hb);
  SysRefresh();
  ASSERT_FALSE(a->log.empty());
  EXPECT_EQ(a->log.back(), "lost:" + std::to_string(hb));
  ASSERT_FALSE(b->log.empty());
  EXPECT_EQ(b->log.back(), "got:" + std::to_string(ha));
  EXPECT_EQ(GetFocus(), hb);
}

TEST_F(KitFixture, NavigationKeysReachTheProgramBeforeQt) {
  HWND top = makeTop();
  auto a = std::make_shared<Recorder>();
  HWND ha = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 20, top, 1);
  HWND hb = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 30, 100, 20, top, 2);
  a->hWnd = ha;
  a->Link();
  activate(top);
  SetFocus(ha);
  for (auto k : {Qt::Key_Tab, Qt::Key_Return, Qt::Key_Escape}) QTest::keyClick(WidgetOf(ha), k);
  QTest::keyClick(WidgetOf(ha), Qt::Key_Tab, Qt::ShiftModifier);
  // The program took every key: Qt moved no focus.
  EXPECT_EQ(GetFocus(), ha);
  std::vector<std::string> want = {"keydown:9", "char:9", "keydown:13", "char:13", "keydown:27", "char:27", "keydown:9", "char:9"};
  std::vector<std::string> got;
  for (auto& s : a->log)
    if ((s.rfind("key", 0) == 0 || s.rfind("char", 0) == 0) && s != "keydown:16") got.push_back(s);
  EXPECT_EQ(got, want);
  // Keys the program leaves alone go to the dialog manager, never to Qt's focus chain.
  a->takeChars = false;
  QTest::keyClick(WidgetOf(ha), Qt::Key_Tab);
  EXPECT_EQ(GetFocus(), hb);
  // Ordinary characters the program leaves alone are typed by the edit.
  QTest::keyClicks(WidgetOf(ha), "ab");
  EXPECT_EQ(GetWindowText(ha), "ab");
}

TEST_F(KitFixture, ControlsNotifyTheirParentAndAnswerNumberedMessages) {
  auto p = std::make_shared<Recorder>();
  HWND top = makeTop(p);
  HWND btn = CreateWindow("BUTTON", "&Grabar", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 80, 24, top, 7);
  QTest::mouseClick(WidgetOf(btn), Qt::LeftButton);
  ASSERT_FALSE(p->log.empty());
  EXPECT_EQ(p->log.back(), "command:7:0");

  HWND cb = CreateWindow("COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 5, 40, 120, 22, top, 8);
  for (const char* s : {"Bogotá", "Cali", "Medellín"}) SendMessage(cb, CB_ADDSTRING, 0, (LPARAM) "x"), (void)s;
  SendMessage(cb, CB_RESETCONTENT);
  std::string items[] = {rt::W("Bogotá"), "Cali", rt::W("Medellín")};
  for (auto& s : items) SendMessage(cb, CB_ADDSTRING, 0, (LPARAM)s.c_str());
  EXPECT_EQ(SendMessage(cb, CB_GETCOUNT), 3);
  EXPECT_EQ(SendMessage(cb, CB_FINDSTRING, -1, (LPARAM) "me"), 2);
  EXPECT_EQ(SendMessage(cb, CB_FINDSTRING, -1, (LPARAM) "zz"), -1);
  SendMessage(cb, CB_SETCURSEL, 2);
  EXPECT_EQ(GetWindowText(cb), rt::W("Medellín"));
  SendMessage(cb, CB_DELETESTRING, 0);
  EXPECT_EQ(SendMessage(cb, CB_GETCOUNT), 2);
  EXPECT_EQ(SendMessage(cb, CB_SETMINVISIBLE, 5), 1);
  EXPECT_EQ(SendMessage(cb, CB_GETMINVISIBLE), 5);

  HWND lb = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 5, 70, 120, 80, top, 9);
  for (auto s : {"uno", "dos", "tres"}) SendMessage(lb, LB_INSERTSTRING, -1, (LPARAM)s);
  EXPECT_EQ(SendMessage(lb, LB_GETCOUNT), 3);
  SendMessage(lb, LB_SETCURSEL, 1);
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL), 1);
  EXPECT_EQ(GetLBText(lb, 1, false), "dos");
  RECT rc{};
  EXPECT_EQ(SendMessage(lb, LB_GETITEMRECT, 0, (LPARAM)&rc), 1);
  EXPECT_GT(rc.bottom, rc.top);
  SendMessage(lb, LB_DELETESTRING, 0);
  EXPECT_EQ(GetLBText(lb, 0, false), "dos");
  SendMessage(lb, LB_RESETCONTENT);
  EXPECT_EQ(SendMessage(lb, LB_GETCOUNT), 0);

  // A press and release posted by the program clicks the button.
  p->log.clear();
  PostMessage(btn, WM_LBUTTONDOWN, 1, 1);
  PostMessage(btn, WM_LBUTTONUP, 1, 1);
  SysRefresh();
  ASSERT_FALSE(p->log.empty());
  EXPECT_EQ(p->log.back(), "command:7:0");
  SendMessage(btn, BM_SETSTATE, 1);
  EXPECT_TRUE(SendMessage(btn, BM_GETSTATE) & BST_PUSHED);
}

// A dropped list shows its chosen item and a whole row per item, whatever height the combo was
// given: at most the visible-row count (CB_SETMINVISIBLE, 30 at first) and what fits between the
// box and the screen's edge; below the box, or above it when it fits only there. Alt+Down and
// F4 drop it as the message does.
TEST_F(KitFixture, ADroppedListShowsTheChosenItemAndARowPerItem) {
  HWND top = makeTop();
  const QRect screen = WidgetOf(top)->screen()->availableGeometry();
  struct Case {
    const char* what;
    int items, chosen, givenHeight, minVisible;
    int boxTop;        // within the screen
    int rows;          // 0: as many as fit below the box
    bool above;
    int drop;          // 0 message, 1 Alt+Down, 2 F4
  };
  const Case cases[] = {
      {"months in a box given a little more than its own height", 12, 7, 24, 0, 60, 12, false, 1},
      {"four items in a box given two and a half rows", 4, 0, 22 + 2 * 13 + 6, 0, 60, 4, false, 0},
      {"a shorter visible-row count", 12, 10, 22, 5, 60, 5, false, 2},
      {"more items than the visible-row count", 60, 45, 22, 0, 40, 30, false, 0},
      {"more rows than fit on either side", 90, 80, 22, 90, screen.height() / 3, 0, false, 0},
      {"a box near the screen's foot", 12, 11, 22, 0, screen.height() - 40, 12, true, 0},
  };
  int id = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MoveWindow(top, screen.left(), screen.top(), 300, screen.height(), false);
    HWND cb = CreateWindow("COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 10, 0, 120,
                           c.givenHeight, top, id++);
    auto* box = static_cast<QComboBox*>(WidgetOf(cb));
    MoveWindow(cb, 10, c.boxTop - box->parentWidget()->mapToGlobal(QPoint(0, 0)).y() + screen.top(), 120, c.givenHeight, false);
    for (int i = 1; i <= c.items; ++i) SendMessage(cb, CB_ADDSTRING, 0, (LPARAM)("item " + std::to_string(i)).c_str());
    SendMessage(cb, CB_SETCURSEL, c.chosen);
    if (c.minVisible) SendMessage(cb, CB_SETMINVISIBLE, c.minVisible);
    SetFocus(cb);
    if (c.drop == 1) QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    else if (c.drop == 2) QTest::keyClick(box, Qt::Key_F4);
    else SendMessage(cb, CB_SHOWDROPDOWN, 1);
    ASSERT_EQ(SendMessage(cb, CB_GETDROPPEDSTATE), 1);
    QWidget* list = box->view()->window();
    const QRect boxRect(box->mapToGlobal(QPoint(0, 0)), box->size());
    const QRect listRect = list->frameGeometry();
    int row = box->view()->sizeHintForRow(0);
    if (row <= 0) row = box->fontMetrics().height() + 2;
    const int shown = box->view()->viewport()->height();
    EXPECT_EQ(shown % row, 0) << shown << " for rows of " << row;
    if (c.rows) EXPECT_EQ(shown / row, c.rows);
    else EXPECT_GE(boxRect.bottom() + 1 + list->height() + row, screen.bottom() + 1) << "as many rows as fit below";
    EXPECT_TRUE(screen.contains(listRect)) << "on the screen";
    if (c.above) EXPECT_EQ(listRect.bottom() + 1, boxRect.top());
    else EXPECT_EQ(listRect.top(), boxRect.bottom() + 1);
    if (c.chosen >= 0) {
      QRect item = box->view()->visualRect(box->model()->index(c.chosen, 0));
      EXPECT_TRUE(item.top() >= 0 && item.bottom() < shown) << "the chosen item shows";
    }
    SendMessage(cb, CB_SHOWDROPDOWN, 0);
    DestroyWindow(cb);
  }
}

// An up-down control at the right edge of an edit: a press on an arrow is a line step up or
// down to the edit, its release ends the steps; it follows the edit's size and keeps the text
// clear of itself; a disabled edit's arrows do nothing.
TEST_F(KitFixture, UpDownArrowsStepTheirParentAndKeepToItsRightEdge) {
  struct Edit : TWindow {
    std::vector<std::pair<int, HWND>> steps;
    Value VScroll(WPARAM wp, LPARAM lp) override {
      steps.push_back({LOWORD(wp), lp});
      return Value(0);
    }
  };
  HWND top = makeTop();
  auto e = std::make_shared<Edit>();
  e->hWnd = CreateWindow("EDIT", "2024", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_RIGHT, 10, 10, 60, 20, top, 5);
  e->Link();
  HWND ud = CreateWindow("msctls_updown32", "", WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT, 0, 0, 14, 20, e->hWnd, 0);
  QWidget* arrows = WidgetOf(ud);
  auto edit = qobject_cast<QLineEdit*>(WidgetOf(e->hWnd));
  ASSERT_TRUE(arrows && edit);
  auto inside = [&](int width, int height) {
    QRect g = arrows->geometry();
    EXPECT_EQ(g.width(), 14);
    EXPECT_TRUE(g.right() < width && g.right() >= width - 4) << g.right();
    EXPECT_TRUE(g.top() >= 0 && g.top() <= 2 && g.bottom() < height && g.bottom() >= height - 4);
    EXPECT_EQ(edit->textMargins().right(), 14);
  };
  inside(60, 20);
  auto click = [&](bool up) { QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(7, up ? 2 : arrows->height() - 3)); };
  click(true);
  click(false);
  using Steps = std::vector<std::pair<int, HWND>>;
  EXPECT_EQ(e->steps, (Steps{{SB_LINEUP, ud}, {SB_ENDSCROLL, ud}, {SB_LINEDOWN, ud}, {SB_ENDSCROLL, ud}}));
  MoveWindow(e->hWnd, 10, 10, 100, 30, true);
  inside(100, 30);
  e->steps.clear();
  EnableWindow(e->hWnd, false);
  click(true);
  EXPECT_TRUE(e->steps.empty());
}

TEST_F(KitFixture, ParentTurnsCommandNotificationsIntoRequests) {
  struct Child : TWindow {
    std::vector<int> got;
    Value HandleEvent(int m, WPARAM wp, LPARAM lp) override {
      if (m == FM_CLICK || m == FM_CHANGE || m == FM_CLOSEUP) { got.push_back(m); return Value(0); }
      return TWindow::HandleEvent(m, wp, lp);
    }
  };
  auto p = std::make_shared<TWindow>();
  HWND top = makeTop(p);
  auto c = std::make_shared<Child>();
  c->hWnd = CreateWindow("BUTTON", "x", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, top, 5);
  c->Link();
  for (int code : {0, 1, 8, 5}) SendMessage(top, WM_COMMAND, MAKELONG(5, code), c->hWnd);
  EXPECT_EQ(c->got, (std::vector<int>{FM_CLICK, FM_CHANGE, FM_CLOSEUP}));
}

TEST_F(KitFixture, TimersFireThroughTheirWindowsInTheOrderTheyFallDue) {
  rt::ManualClock clock;
  rt::ClockScope scope(clock);
  auto w = std::make_shared<TWindow>();
  makeTop(w);
  std::vector<std::string> fired;
  auto every = [&](int ms, std::string name, std::shared_ptr<TWindow> owner) {
    return TTimer::New(ms, rt::makeBlock([&fired, name](rt::Args) { fired.push_back(name); return Value(); }), owner);
  };
  auto fast = every(20, "fast", w);
  auto slow = every(50, "slow", nullptr);
  fast->Activate();
  slow->Activate();
  // Ticks run when messages are let through, as Qt's own timers do.
  auto pass = [&](int ms) {
    clock.advance(std::chrono::milliseconds(ms));
    QCoreApplication::processEvents();
  };
  pass(19);
  EXPECT_TRUE(fired.empty());
  pass(81);  // to 100 ms
  EXPECT_EQ(fired, (std::vector<std::string>{"fast", "fast", "slow", "fast", "fast", "fast", "slow"}));
  // Held, a timer skips its ticks; stopped, it fires no more.
  fired.clear();
  slow->Hold();
  pass(50);
  EXPECT_EQ(fired, (std::vector<std::string>{"fast", "fast"}));
  fired.clear();
  fast->DeActivate();
  slow->Release();
  slow->SetTime(10);
  pass(30);
  EXPECT_EQ(fired, (std::vector<std::string>{"slow", "slow", "slow"}));
  // A timer ends with its window.
  fired.clear();
  slow->DeActivate();
  fast->Activate();
  DestroyWindow(w->hWnd);
  pass(100);
  EXPECT_TRUE(fired.empty());
  EXPECT_FALSE(fast->lActive);
}

TEST_F(KitFixture, ResetStateStopsTimersAndPutsTheKitsSettingsBack) {
  const std::string userRegistry = RegistryFile();
  auto t = TTimer::New(10, Value());
  t->Activate();
  SetKeyToggle(VK_SCROLL, true);  // Scroll Lock is the kit's own toggle on every display
  SetResources(LoadLibrary("Prev32.dll"));
  ASSERT_NE(GetResources(), 0);
  SetWndDefault(std::make_shared<Recorder>());
  SetRegistryFile("/nowhere/registry.ini");
  ResetState();
  EXPECT_FALSE(t->lActive);
  EXPECT_FALSE(GetKeyToggle(VK_SCROLL));
  EXPECT_EQ(GetResources(), 0);
  EXPECT_FALSE(GetWndDefault()) << "no parent left for the next controls";
  EXPECT_EQ(RegistryFile(), userRegistry);
}

TEST_F(KitFixture, SubclassedButtonPaintsOverTheSystemPaint) {
  // The program lets the system button paint first, then draws a red bar over it.
  struct RedButton : TWindow {
    Value Display() override {
      BeginPaint();
      DefProc(WM_PAINT, hDC, 0);
      HGDI br = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(hDC, {0, 0, 10, nHeight()}, br);
      DeleteObject(br);
      EndPaint();
      return Value(0);
    }
  };
  HWND top = makeTop();
  auto b = std::make_shared<RedButton>();
  b->hWnd = CreateWindow("BUTTON", "Botón", WS_CHILD | WS_VISIBLE, 10, 10, 100, 30, top, 3);
  b->Link();
  QWidget* w = WidgetOf(b->hWnd);
  QImage img = w->grab().toImage();
  EXPECT_EQ(img.pixelColor(3, 15), QColor(255, 0, 0));
  // The system look is still there beside the bar (not the transparent or red background).
  QColor mid = img.pixelColor(60, 3);
  EXPECT_NE(mid, QColor(255, 0, 0));
  EXPECT_EQ(mid.alpha(), 255);
}

TEST_F(KitFixture, DrawingOutsidePaintShowsOnTheWindow) {
  auto w = std::make_shared<TWindow>();
  HWND h = makeTop(w);
  WidgetOf(h)->grab();  // first paint
  HDC dc = w->GetDC();
  HGDI br = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, {20, 20, 40, 40}, br);
  DeleteObject(br);
  w->ReleaseDC();
  QImage img = WidgetOf(h)->grab().toImage();
  EXPECT_EQ(img.pixelColor(30, 30), QColor(0, 0, 255));
}

TEST_F(KitFixture, HotKeysRunBeforeAnyWindow) {
  auto a = std::make_shared<Recorder>();
  HWND top = makeTop();
  HWND ha = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 20, top, 1);
  a->hWnd = ha;
  a->Link();
  int hits = 0;
  SetHotKey(VK_F5, 0, rt::makeBlock([&](rt::Args) { ++hits; return Value(); }));
  QTest::keyClick(WidgetOf(ha), Qt::Key_F5);
  EXPECT_EQ(hits, 1);
  for (auto& s : a->log) EXPECT_NE(s, "keydown:116");
  ClearHotKeys();
}

// The MDI client watches the whole application; a window that is not the kit's (a message
// box, a file chooser) keeps its keys, and the frame's hot keys do not see them.
TEST_F(KitFixture, KeysOfOtherWindowsPassTheMdiClient) {
  HWND top = makeTop();
  HWND client = CreateWindow("MDICLIENT", "", WS_CHILD | WS_VISIBLE, 0, 0, 280, 180, top, 0);
  ASSERT_TRUE(client);
  int hits = 0;
  SetHotKey(VK_F5, 0, rt::makeBlock([&](rt::Args) { ++hits; return Value(); }));
  QWidget box;
  auto edit = new QLineEdit(&box);
  box.show();
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_F5);
  QTest::keyClicks(edit, "abc");
  EXPECT_EQ(hits, 0);
  EXPECT_EQ(edit->text(), "abc");
  ClearHotKeys();
}

// A hot key pressed while its own action runs (in the box that action opened) is taken and
// not run again.
TEST_F(KitFixture, HotKeyIsNotEnteredAgainWhileItRuns) {
  HWND top = makeTop();
  HWND ha = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 20, top, 1);
  int hits = 0;
  SetHotKey(VK_F5, 0, rt::makeBlock([&](rt::Args) {
              ++hits;
              QTest::keyClick(WidgetOf(ha), Qt::Key_F5);
              return Value();
            }));
  QTest::keyClick(WidgetOf(ha), Qt::Key_F5);
  EXPECT_EQ(hits, 1);
  QTest::keyClick(WidgetOf(ha), Qt::Key_F5);
  EXPECT_EQ(hits, 2);
  ClearHotKeys();
}

// Qt's own dialogs are in Spanish.
TEST_F(KitFixture, QtDialogsSpeakSpanish) {
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), "Ver en:");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Cancelar");
}

TEST_F(KitFixture, ScriptsReadAndAssignWindowFieldsByName) {
  auto w = std::make_shared<TWindow>();
  w->set("cMsg", Value("Hola"));
  w->set("nClrText", Value(255));
  EXPECT_EQ(w->cMsg, "Hola");
  EXPECT_EQ(w->get("nClrText").asInt(), 255);
  EXPECT_EQ(w->get("nLastKey").asInt(), 0);
  EXPECT_TRUE(w->classInfo().isKindOf("TWINDOW"));
}

TEST_F(KitFixture, OwnerDrawListAndComboAskTheParent) {
  struct Parent : TWindow {
    std::vector<std::string> seen;
    Value DrawItem(int, DRAWITEMSTRUCT* d) override {
      seen.push_back(std::to_string(d->CtlType) + ":" + std::to_string(d->itemID) + ((d->itemState & ODS_COMBOBOXEDIT) ? "e" : ""));
      HGDI b = CreateSolidBrush(RGB(0, 200, 0));
      FillRect(d->hDC, d->rcItem, b);
      DeleteObject(b);
      return Value(1);
    }
    Value MeasureItem(int, MEASUREITEMSTRUCT* m) override {
      m->itemHeight = 20 + m->itemID;
      return Value(1);
    }
  };
  auto p = std::make_shared<Parent>();
  HWND top = makeTop(p);
  HWND cb = CreateWindow("COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 5, 5, 120, 24, top, 8);
  WidgetOf(cb)->grab();
  ASSERT_FALSE(p->seen.empty());
  EXPECT_EQ(p->seen.back(), "3:-1e");  // empty list: item -1
  SendMessage(cb, CB_ADDSTRING, 0, (LPARAM) "uno");
  SendMessage(cb, CB_SETCURSEL, 0);
  QImage img = WidgetOf(cb)->grab().toImage();
  EXPECT_EQ(p->seen.back(), "3:0e");
  EXPECT_EQ(img.pixelColor(10, 12), QColor(0, 200, 0));

  HWND lb = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWVARIABLE, 5, 40, 120, 100, top, 9);
  for (auto s : {"a", "b"}) SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)s);
  p->seen.clear();
  WidgetOf(lb)->grab();
  EXPECT_NE(std::find(p->seen.begin(), p->seen.end(), "2:1"), p->seen.end());
  RECT r0{}, r1{};
  SendMessage(lb, LB_GETITEMRECT, 0, (LPARAM)&r0);
  SendMessage(lb, LB_GETITEMRECT, 1, (LPARAM)&r1);
  EXPECT_EQ(r0.bottom - r0.top, 20);
  EXPECT_EQ(r1.bottom - r1.top, 21);
}

TEST_F(KitFixture, SpaceClicksAFocusedButton) {
  auto p = std::make_shared<Recorder>();
  HWND top = makeTop(p);
  HWND btn = CreateWindow("BUTTON", "&Si", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 80, 24, top, 6);
  QTest::keyClick(WidgetOf(btn), Qt::Key_Space);
  ASSERT_FALSE(p->log.empty());
  EXPECT_EQ(p->log.back(), "command:6:0");
}

// Shift+F10 and the context key ask the focused window for what its right click does, at its
// middle (a window with a current item names its place), once the key itself has reached it;
// F10 alone asks nothing.
TEST_F(KitFixture, ContextKeysRunTheFocusedWindowsRightClick) {
  HWND top = makeTop();
  auto a = std::make_shared<Recorder>();
  HWND ha = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 20, top, 1);
  a->hWnd = ha;
  a->Link();
  std::vector<std::string> at;
  a->bRClicked = Value(rt::makeBlock([&](rt::Args x) {
    at.push_back(std::to_string(x[0].asInt()) + "," + std::to_string(x[1].asInt()) + " after " + a->log.back());
    return Value();
  }));
  activate(top);
  SetFocus(ha);
  QTest::keyClick(WidgetOf(ha), Qt::Key_F10, Qt::ShiftModifier);
  QTest::keyClick(WidgetOf(ha), Qt::Key_Menu);
  QTest::keyClick(WidgetOf(ha), Qt::Key_F10);
  SysRefresh();
  RECT r = GetClientRect(ha);
  const std::string mid = std::to_string(r.bottom / 2) + "," + std::to_string(r.right / 2);
  EXPECT_EQ(at, (std::vector<std::string>{mid + " after keydown:121", mid + " after keydown:93"}));
  EXPECT_EQ(GetFocus(), ha);
}

TEST_F(KitFixture, BreakInsideAnEventEndsThatEventOnly) {
  struct Breaker : TWindow {
    Value KeyDown(int, LPARAM) override { rt::doBreak(Value(1)); }
  };
  HWND top = makeTop();
  auto b = std::make_shared<Breaker>();
  b->hWnd = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE, 5, 5, 100, 20, top, 1);
  b->Link();
  QTest::keyClick(WidgetOf(b->hWnd), Qt::Key_A);  // no exception escapes through Qt
  EXPECT_TRUE(IsWindow(b->hWnd));
  // Text the program types into a window arrives as characters.
  PostString(b->hWnd, "xyz");
  SysRefresh();
  EXPECT_EQ(GetWindowText(b->hWnd), "xyz");
}

TEST_F(KitFixture, ListBoxScrollsAcrossToItsHorizontalExtent) {
  HWND top = makeTop();
  HWND lb = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 5, 5, 100, 80, top, 9);
  for (auto s : {"uno", "dos"}) SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)s);
  SendMessage(lb, LB_SETHORIZONTALEXTENT, 400);
  EXPECT_EQ(SendMessage(lb, LB_GETHORIZONTALEXTENT), 400);
  auto l = qobject_cast<QAbstractScrollArea*>(WidgetOf(lb));
  ASSERT_TRUE(l);
  WidgetOf(top)->show();
  SysRefresh();
  EXPECT_GT(l->horizontalScrollBar()->maximum(), 0);
  SendMessage(lb, WM_HSCROLL, SB_BOTTOM);
  EXPECT_EQ(l->horizontalScrollBar()->value(), l->horizontalScrollBar()->maximum());
  SendMessage(lb, WM_HSCROLL, SB_TOP);
  EXPECT_EQ(l->horizontalScrollBar()->value(), 0);
}

// What an owner-drawn list box scrolled across tells its owner: rows and points in its item
// area, the row rectangle from 0 across the visible width, the scroll position in pixels, and
// the focus of item -1 while it is empty.
TEST_F(KitFixture, ListBoxClientAreaScrollAndEmptyFocus) {
  struct Owner : TWindow {
    std::vector<std::string> seen;
    std::vector<RECT> rects;
    Value DrawItem(int, DRAWITEMSTRUCT* d) override {
      seen.push_back(std::to_string(d->itemID) + ":" + std::to_string(d->itemAction));
      rects.push_back(d->rcItem);
      return Value(1);
    }
    Value MeasureItem(int, MEASUREITEMSTRUCT* m) override {
      m->itemHeight = 16;
      return Value(1);
    }
  };
  struct Clicks : TWindow {
    int row = -1, col = -1;
    Value LButtonDown(int r, int c, int) override {
      row = r, col = c;
      return Value(0);
    }
  };
  auto owner = std::make_shared<Owner>();
  HWND top = makeTop(owner);
  HWND lb = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | WS_VSCROLL | LBS_OWNERDRAWVARIABLE,
                         5, 5, 150, 120, top, 9);
  // empty and focused: the owner draws the focus of item -1
  SetFocus(lb);
  SysRefresh();
  owner->seen.clear();
  WidgetOf(lb)->grab();
  ASSERT_FALSE(owner->seen.empty());
  EXPECT_EQ(owner->seen.back(), "-1:" + std::to_string(ODA_FOCUS));

  for (auto s : {"uno", "dos", "tres"}) SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)s);
  SendMessage(lb, LB_SETHORIZONTALEXTENT, 600);
  SysRefresh();
  SendMessage(lb, WM_HSCROLL, SB_BOTTOM, 0);
  int pos = GetScrollPos(lb, false);
  EXPECT_GT(pos, 400);
  RECT r1{};
  SendMessage(lb, LB_GETITEMRECT, 1, (LPARAM)&r1);
  auto area = qobject_cast<QAbstractScrollArea*>(WidgetOf(lb))->viewport();
  EXPECT_EQ(r1.left, 0);
  EXPECT_EQ(r1.right, area->width());
  EXPECT_EQ(r1.top, 16);
  EXPECT_EQ(r1.bottom, 32);
  // Items are drawn with their origin at 0 whatever the scroll.
  owner->rects.clear();
  WidgetOf(lb)->grab();
  ASSERT_FALSE(owner->rects.empty());
  EXPECT_EQ(owner->rects.back().left, 0);
  SendMessage(lb, WM_HSCROLL, SB_TOP, 0);
  EXPECT_EQ(GetScrollPos(lb, false), 0);

  // Clicks in the item area reach the object in its coordinates.
  auto clicks = std::make_shared<Clicks>();
  clicks->hWnd = lb;
  clicks->Link();
  QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(clicks->row, 1);
  EXPECT_EQ(clicks->col, 1);
  QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(12, 20));
  EXPECT_EQ(clicks->row, 20);
  EXPECT_EQ(clicks->col, 12);
}

// A group box: its frame starts half a text line down and its title sits on the frame's
// top line, hiding it there.
TEST_F(KitFixture, GroupBoxTitleSitsOnTheFrameLine) {
  auto p = std::make_shared<Recorder>();
  HWND top = makeTop(p);
  HWND g = CreateWindow("BUTTON", "Tipo", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 5, 5, 200, 80, top, 11);
  QImage img = WidgetOf(g)->grab().toImage();
  int line = QFontMetrics(WidgetOf(g)->font()).height() / 2;
  QColor shadow = QColorOf(GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(img.pixelColor(3, line), shadow);                 // the line left of the title
  EXPECT_EQ(img.pixelColor(190, line), shadow);               // and right of it
  EXPECT_EQ(img.pixelColor(0, line + 20), shadow);            // the left side
  bool titleOnLine = false;
  for (int x = 10; x < 30; ++x) titleOnLine |= img.pixelColor(x, line) != shadow;
  EXPECT_TRUE(titleOnLine);
  for (int x = 40; x < 190; ++x) ASSERT_NE(img.pixelColor(x, 0), shadow) << x;  // nothing above the line
}

// The rows of an image that hold any pixel other than the background.
static int inkRows(const QImage& img, QColor back) {
  int rows = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) != back) {
        ++rows;
        break;
      }
  return rows;
}

// A label's text keeps the accents of its capitals, which reach above the font's ascent in some
// sizes: the label shows as many rows of ink as the same text painted with room around it.
TEST_F(KitFixture, LabelTextKeepsTheAccentsOfCapitals) {
  HWND top = makeTop();
  for (int px : {11, 12, 16}) {
    LOGFONT lf;
    lf.height = -px;
    lf.weight = FW_BOLD;
    lf.face = "Arial";
    HGDI font = CreateFont(lf);
    const std::string text = "\xD1\xCD\xC1";  // ���
    HWND s = CreateWindow("STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFT, 5, 5, 80, px * 2, top, 20 + px);
    SendMessage(s, WM_SETFONT, font, 0);
    QWidget* w = WidgetOf(s);
    w->setAutoFillBackground(true);
    QImage shown = w->grab().toImage();
    QImage room(80, px * 4, QImage::Format_ARGB32);
    QColor back = shown.pixelColor(shown.width() - 1, shown.height() - 1);
    room.fill(back);
    {
      QPainter p(&room);
      p.setFont(w->font());
      p.setPen(w->palette().color(QPalette::WindowText));
      p.drawText(QPoint(0, px * 2), QString::fromUtf8(rt::cp1252ToUtf8(text)));
    }
    EXPECT_EQ(inkRows(shown, back), inkRows(room, back)) << px << " pixels";
    DestroyWindow(s);
    DeleteObject(font);
  }
}

// A text longer than its label (a long error message) shows the lines that fit whole and none
// half cut: the label looks as it does with those lines alone.
TEST_F(KitFixture, LabelShowsTheLinesThatFitWhole) {
  HWND top = makeTop();
  QFontMetrics fm(WidgetOf(top)->font());
  const int h = fm.height() * 2 + fm.lineSpacing() / 2 + 2;  // two lines and a half
  auto label = [&](const std::string& text) {
    HWND s = CreateWindow("STATIC", text, WS_CHILD | WS_VISIBLE | SS_CENTER, 5, 5, 200, h, top, 30);
    QImage img = WidgetOf(s)->grab().toImage();
    DestroyWindow(s);
    return img;
  };
  EXPECT_EQ(label("Linea uno\nLinea dos\nLinea tres\nLinea cuatro"), label("Linea uno\nLinea dos"));
  EXPECT_NE(label("Linea uno\nLinea dos"), label("Linea uno"));
}

// A window of its own without a title: the window manager gets a blank title (not the program's
// name), the program still reads an empty text.
TEST_F(KitFixture, UntitledWindowShowsABlankTitle) {
  HWND h = CreateWindow("#32770", "", WS_POPUP | WS_CAPTION, 10, 10, 200, 100, 0, 0);
  ASSERT_TRUE(h);
  EXPECT_EQ(GetWindowText(h), "");
  EXPECT_FALSE(WidgetOf(h)->windowTitle().isEmpty());
  SetWindowText(h, "Detalle");
  EXPECT_EQ(GetWindowText(h), "Detalle");
  SetWindowText(h, "");
  EXPECT_EQ(GetWindowText(h), "");
  DestroyWindow(h);
}

// A second click in time at the same place that Qt makes a double click: a window that did not
// get the first click (that click closed the window below the pointer, this one opened there)
// takes it as a click of its own; a true double click on one window stays one.
TEST_F(KitFixture, DoubleClickOnAnotherWindowIsAClick) {
  struct Clicks : TWindow {
    std::vector<std::string> log;
    Value LButtonDown(int, int, int) override { log.push_back("down"); return Value(0); }
    Value LDblClick(int, int, int) override { log.push_back("dbl"); return Value(0); }
    Value RButtonDown(int, int, int) override { log.push_back("rdown"); return Value(0); }
  };
  auto label = [](HWND top) {
    auto c = std::make_shared<Clicks>();
    c->hWnd = CreateWindow("STATIC", "Salir", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 20, 20, 80, 20, top, 5);
    c->Link();
    return c;
  };
  // The second click as Qt's widgets get it: the double click in place of the button-down.
  const QPoint at(10, 10);
  auto secondClick = [&](HWND h, Qt::MouseButton button) {
    QWidget* w = WidgetOf(h);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &dbl);
    QTest::mouseRelease(w, button, {}, at);
  };
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
    SCOPED_TRACE(button == Qt::LeftButton ? "left" : "right");
    HWND first = makeTop();
    auto closing = label(first);
    QTest::mouseClick(WidgetOf(closing->hWnd), button, {}, at);
    DestroyWindow(first);
    auto opened = label(makeTop());
    secondClick(opened->hWnd, button);
    EXPECT_EQ(opened->log, std::vector<std::string>{button == Qt::LeftButton ? "down" : "rdown"});
  }
  auto same = label(makeTop());
  QTest::mouseClick(WidgetOf(same->hWnd), Qt::LeftButton, {}, at);
  secondClick(same->hWnd, Qt::LeftButton);
  EXPECT_EQ(same->log, (std::vector<std::string>{"down", "dbl"}));
}
