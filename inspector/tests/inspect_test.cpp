// The object inspector driven headless: pages of an object and an array, the caller's stack,
// messages, edits in place and Esc back through the history.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <functional>

#include "browse/xbrowse.h"
#include "controls/register.h"
#include "controls/state.h"
#include "inspector/inspect.h"
#include "kit/dialog.h"
#include "kit/screenshot.h"
#include "kit/services.h"
#include "kit/testing.h"
#include "kit/winapi.h"
#include "rt/error.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "rt/vars.h"
#include "shell_state/tpublic.h"

using rb::TInspect;
using rt::Args;
using rt::Value;

namespace {

struct TEngineT : rt::Object {
  int nPower = 90;
  static rt::ClassInfo& ci() {
    static rt::ClassDef<TEngineT> d("TENGINE", &rt::Object::rootClass());
    static bool once = false;
    if (!once) {
      once = true;
      d.var("nPower", &TEngineT::nPower);
    }
    return d.info();
  }
  const rt::ClassInfo& classInfo() const override { return ci(); }
};

struct TCarT : rt::Object {
  int nWheels = 4;
  std::string cName = "Ford";
  Value aParts = Value::array({Value("rueda"), Value(2)});
  std::shared_ptr<TEngineT> oEngine = std::make_shared<TEngineT>();
  static rt::ClassInfo& ci() {
    static rt::ClassDef<TCarT> d("TCAR", &rt::Object::rootClass());
    static bool once = false;
    if (!once) {
      once = true;
      d.var("nWheels", &TCarT::nWheels)
          .var("cName", &TCarT::cName)
          .var("aParts", &TCarT::aParts)
          .var("oEngine", &TCarT::oEngine)
          .prop("nSpeed", [](TCarT&) { return Value(120); })  // read-only: a method to the inspector
          .prop("cBroken",
                [](TCarT&) {
                  return rt::raise(rt::makeError(rt::EG_NOVAR, 9001, "Engine stalled", "TCAR:CBROKEN", "Objects"));
                },
                [](TCarT&, const Value&) {})
          .prop("cOdd", [](TCarT&) { return rt::raise(rt::makeError(rt::EG_ARG, 1, "Argument error", "X")); },
                [](TCarT&, const Value&) {})
          .method("Honk", [](TCarT&, Args) { return Value("Tuut"); });
    }
    return d.info();
  }
  const rt::ClassInfo& classInfo() const override { return ci(); }
};

struct TBareT : rt::Object {};

void pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

struct InspectorTest : ::testing::Test {
  std::vector<std::string> boxes;  // "KIND|text"
  std::vector<bool> answers;       // for the yes/no questions, in order
  kit::MsgHook oldHook;

  void SetUp() override {
    kit::Init();
    kit::ResetState();
    rt::ResetState();
    rb::ResetControlsState();
    static bool once = false;
    if (!once) {
      rt::registerStdlib();
      rb::registerControlsFunctions();
      rb::registerBrowseFunctions();
      rb::registerInspectorFunctions();
      rt::markProgramFunctions();
      once = true;
    }
    rt::settings().dateFormat = "dd-mm-yyyy";
    rt::settings().century = true;
    oldHook = kit::SetMsgHook([this](const std::string& kind, const std::string& text, const std::string&) {
      boxes.push_back(kind + "|" + text);
      if (kind != "YESNO" || answers.empty()) return false;
      bool a = answers.front();
      answers.erase(answers.begin());
      return a;
    });
  }
  void TearDown() override {
    auto& s = TInspect::shared();
    if (s.oWnd && s.oWnd->hWnd) kit::DestroyWindow(s.oWnd->hWnd);
    TInspect::Forget();
    kit::SetMsgHook(oldHook);
  }

  // Opens the inspector on x and runs body once its window shows; the window closes after.
  void inspect(const Value& x, const std::string& name, std::function<void()> body) {
    open([&] { rb::Inspector(x, name); }, body);
  }
  void open(std::function<void()> opener, std::function<void()> body) {
    bool ran = false;
    auto run = [&] {
      body();
      ran = true;
      auto w = TInspect::shared().oWnd;
      if (w && w->hWnd) kit::DestroyWindow(w->hWnd);
    };
    // Outside the program's loop the window runs it until it closes; inside one, it returns.
    kittest::DialogScript script;
    script.expect("MAIN", [&](const kit::ModalEvent&) { run(); });
    opener();
    script.forget();
    if (!ran) run();
  }

  static TInspect& cur() {
    auto& s = TInspect::shared();
    return *s.aClient[size_t(s.nAt - 1)];
  }
  static rb::TXBrowse& list() { return *TInspect::shared().oList; }
  // Every row of the page shown, as "type|name|value".
  static std::vector<std::string> rows() {
    std::vector<std::string> v;
    for (auto& r : list().aArrayData->items) {
      auto& i = r.asArray()->items;
      v.push_back(i[0].asString() + "|" + i[1].asString() + "|" + i[2].asString());
    }
    return v;
  }
  static std::vector<std::string> headers() {
    std::vector<std::string> v;
    for (auto& c : list().aCols) v.push_back(c->cHeader);
    return v;
  }
  static void goRow(int n) {
    list().GoTop();
    for (int i = 1; i < n; ++i) list().GoDown();
  }
  static void key(int vk) {
    kit::SendMessage(list().hWnd, kit::WM_KEYDOWN, vk, 0);
    pump();
  }
  // Types text into the open in-place edit and confirms it.
  static void typeEdit(const std::string& text) {
    ASSERT_TRUE(list().oEdit);
    kit::SetWindowText(list().oEdit->hWnd, text);
    kit::SendMessage(list().oEdit->hWnd, kit::WM_KEYDOWN, kit::VK_RETURN, 0);
    pump();
  }
  void shot(const std::string& name) {
    const char* dir = std::getenv("RB_SCREENSHOT_DIR");
    auto w = TInspect::shared().oWnd;
    QImage img = kit::GrabWindow(w->hWnd);
    EXPECT_FALSE(img.isNull());
    if (dir) kit::SaveWindowPng(w->hWnd, std::string(dir) + "/" + name + ".png");
  }
};

TEST_F(InspectorTest, ObjectPagesVariablesMethodsAndFailingReads) {
  auto car = std::make_shared<TCarT>();
  inspect(Value(rt::ObjectPtr(car)), "", [&] {
    auto& s = TInspect::shared();
    EXPECT_EQ(kit::GetWindowText(s.oWnd->hWnd), "Inspector");
    EXPECT_EQ(s.aNames, std::vector<std::string>{"TCAR"});
    EXPECT_EQ(s.oCombo->aItems, std::vector<std::string>{"TCAR"});
    EXPECT_EQ(s.oCombo->VarGetText(), "TCAR");
    EXPECT_TRUE(s.IsVar);
    EXPECT_TRUE(s.IsObj);
    EXPECT_EQ(headers(), (std::vector<std::string>{"&", "Data", "Value"}));
    // variables sorted by name; an "Objects" error shows its description, another error .F.
    EXPECT_EQ(rows(), (std::vector<std::string>{"A|APARTS|{ ... }", "C|CBROKEN|\"Engine stalled\"", "C|CNAME|\"Ford\"",
                                                "L|CODD|.F.", "N|NWHEELS|4", "O|OENGINE|Object"}));
    // the read-only member and the method are messages
    s.oTabs->HotKey('m');
    EXPECT_EQ(s.oTabs->nOption, 2);
    EXPECT_FALSE(s.IsVar);
    EXPECT_EQ(headers(), (std::vector<std::string>{"", "Message", ""}));
    EXPECT_EQ(rows(), (std::vector<std::string>{" |HONK|", " |NSPEED|"}));
    shot("inspector_methods");
    answers = {true, false};
    goRow(1);
    key(kit::VK_RETURN);
    goRow(2);
    key(kit::VK_RETURN);
    EXPECT_EQ(boxes, (std::vector<std::string>{"YESNO|Send Message HONK ?", "INFO|Method returned:\r\n\"Tuut\"",
                                               "YESNO|Send Message NSPEED ?", "INFO|Cancelled"}));
    s.oTabs->Select(1);
    EXPECT_EQ(s.oTabs->nOption, 1);
    EXPECT_EQ(rows().size(), 6u);
    shot("inspector_vars");
    boxes.clear();
    cur().classtree();
    EXPECT_EQ(boxes, std::vector<std::string>{"INFO|Tree: \r\nOBJECT\r\nTCAR"});
  });
  EXPECT_TRUE(TInspect::shared().aClient.empty());  // closing forgot the inspection
}

TEST_F(InspectorTest, EmptyListsAndTheCallersStack) {
  auto bare = std::make_shared<TBareT>();
  auto car = std::make_shared<TCarT>();
  std::vector<Value> params{Value(7), Value("x")};
  rt::FrameGuard frame("CALLER", 0, params);
  frame.setSelf(Value(rt::ObjectPtr(car)));
  rt::declarePrivate("INSP_LA", Value::date(2024, 3, 5));
  rt::declarePrivate("INSP_LB", Value(rt::ObjectPtr(bare)));
  inspect(Value(rt::ObjectPtr(bare)), "oBare", [&] {
    auto& s = TInspect::shared();
    EXPECT_EQ(rows(), std::vector<std::string>{" |No insVars|"});
    key(kit::VK_RETURN);  // nothing to open or edit
    EXPECT_FALSE(list().oEdit);
    s.oTabs->Select(2);
    EXPECT_EQ(rows(), std::vector<std::string>{" |No Methods|"});
    key(kit::VK_RETURN);
    EXPECT_TRUE(boxes.empty());
    s.oTabs->HotKey('L');
    EXPECT_EQ(s.oTabs->nOption, 3);
    EXPECT_EQ(headers(), (std::vector<std::string>{"&", "Stack: CALLER", "Value"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"N|Param1|7", "C|Param2|\"x\"", "O|self|Object",
                                                "D|Local1|05-03-2024", "O|Local2|Object"}));
    shot("inspector_locals");
    // a stack object opens; the date is not edited on the stack page
    goRow(4);
    key(kit::VK_RETURN);
    EXPECT_FALSE(list().oEdit);
    goRow(3);
    key(kit::VK_RETURN);
    EXPECT_EQ(s.aNames, (std::vector<std::string>{"oBare", "TCAR"}));
    EXPECT_EQ(s.nAt, 2);
    EXPECT_EQ(s.oTabs->nOption, 1);
    EXPECT_EQ(rows()[0], "A|APARTS|{ ... }");
  });
}

TEST_F(InspectorTest, ArrayItemsAndEscBackThroughTheHistory) {
  auto inner = Value::array({Value(3)});
  auto a = Value::array({Value(1.5), Value("dos"), inner, Value::date(2024, 1, 31), Value(true), Value(),
                         Value(rt::makeBlock([](Args) { return Value(); }))});
  a.asArray()->items.push_back(a);  // the array itself
  auto car = std::make_shared<TCarT>();
  a.asArray()->items.push_back(Value(rt::ObjectPtr(car)));
  inspect(a, "aList", [&] {
    auto& s = TInspect::shared();
    EXPECT_FALSE(s.IsObj);
    EXPECT_EQ(s.aNames, std::vector<std::string>{" aList[1..9] "});
    EXPECT_EQ(headers(), (std::vector<std::string>{"&", "Index", "Value"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"N|aList[1]|1.50", "C|aList[2]|\"dos\"", "A|aList[3]|{ ... }",
                                                "D|aList[4]|31-01-2024", "L|aList[5]|.T.", "U|aList[6]|NIL",
                                                "B|aList[7]|{ || ... }", "A|aList[8]|{ ... }", "O|aList[9]|Object"}));
    shot("inspector_items");
    goRow(8);  // itself: no new level, no edit
    key(kit::VK_RETURN);
    EXPECT_EQ(s.aClient.size(), 1u);
    EXPECT_FALSE(list().oEdit);
    goRow(7);  // an action is not edited
    key(kit::VK_RETURN);
    EXPECT_FALSE(list().oEdit);
    goRow(3);
    key(kit::VK_RETURN);
    EXPECT_EQ(s.aNames, (std::vector<std::string>{" aList[1..9] ", " aList[3][1..1] "}));
    EXPECT_EQ(s.oCombo->aItems, s.aNames);
    EXPECT_EQ(rows(), std::vector<std::string>{"N|aList[3][1]|3"});
    // the combo box's choice gives the focus to that inspection
    s.oCombo->SendMsg(kit::CB_SETCURSEL, 0);
    s.oCombo->Change();
    EXPECT_EQ(s.nAt, 1);
    EXPECT_EQ(rows().size(), 9u);
    // from the car, a third level: its engine
    goRow(9);
    key(kit::VK_RETURN);
    EXPECT_EQ(s.nAt, 3);  // the car went on top of the history
    goRow(6);
    key(kit::VK_RETURN);
    EXPECT_EQ(s.aNames.back(), "TENGINE");
    EXPECT_EQ(s.nAt, 4);
    key(kit::VK_ESCAPE);
    EXPECT_EQ(s.nAt, 3);
    EXPECT_EQ(s.aNames.size(), 3u);
    EXPECT_EQ(s.oCombo->aItems.size(), 3u);
    EXPECT_EQ(cur().cClient, "TCAR");
    key(kit::VK_ESCAPE);
    key(kit::VK_ESCAPE);
    EXPECT_EQ(s.nAt, 1);
    EXPECT_EQ(rows().size(), 9u);
    key(kit::VK_ESCAPE);  // the first level closes the window
    EXPECT_FALSE(s.oWnd);
    EXPECT_TRUE(s.aClient.empty());
  });
}

TEST_F(InspectorTest, EditsAssignMembersAndArrayItems) {
  auto car = std::make_shared<TCarT>();
  auto parts = car->aParts;
  parts.asArray()->items.resize(3);  // a NIL third part
  inspect(Value(rt::ObjectPtr(car)), "", [&] {
    auto& s = TInspect::shared();
    goRow(5);  // NWHEELS
    key(kit::VK_RETURN);
    ASSERT_TRUE(list().oEdit);
    EXPECT_EQ(kit::GetWindowText(list().oEdit->hWnd), "4");
    typeEdit("6");
    EXPECT_EQ(car->nWheels, 6);
    EXPECT_EQ(rows()[4], "N|NWHEELS|6");
    goRow(3);  // CNAME, padded to 50 and trimmed back
    key(kit::VK_RETURN);
    ASSERT_TRUE(list().oEdit);
    EXPECT_EQ(kit::GetWindowText(list().oEdit->hWnd), "Ford" + std::string(46, ' '));
    typeEdit("  Opel   ");
    EXPECT_EQ(car->cName, "Opel");
    EXPECT_EQ(rows()[2], "C|CNAME|\"Opel\"");
    goRow(3);  // Esc leaves it as it was
    key(kit::VK_RETURN);
    kit::SendMessage(list().oEdit->hWnd, kit::WM_KEYDOWN, kit::VK_ESCAPE, 0);
    pump();
    EXPECT_EQ(car->cName, "Opel");
    EXPECT_EQ(s.nAt, 1);
    // an array item is assigned in its array
    goRow(1);
    key(kit::VK_RETURN);
    EXPECT_EQ(s.nAt, 2);
    goRow(1);
    key(kit::VK_RETURN);
    typeEdit("llanta");
    EXPECT_EQ(parts.asArray()->items[0].asString(), "llanta");
    EXPECT_EQ(rows()[0], "C|APARTS[1]|\"llanta\"");
    goRow(2);
    key(kit::VK_RETURN);
    typeEdit("12.25");
    EXPECT_DOUBLE_EQ(parts.asArray()->items[1].asDouble(), 12.25);
    goRow(3);  // NIL: 50 blanks
    key(kit::VK_RETURN);
    ASSERT_TRUE(list().oEdit);
    EXPECT_EQ(kit::GetWindowText(list().oEdit->hWnd), std::string(50, ' '));
    typeEdit("nuevo");
    EXPECT_EQ(parts.asArray()->items[2].asString(), "nuevo");
    EXPECT_EQ(rows()[2], "C|APARTS[3]|\"nuevo\"");
  });
}

// A shared parameter object as the program makes it (OAPEJEC): its named values are the pairs
// of its member AVARS, opened in turn; an edit confirmed with Enter reaches the object and the
// row shows the value the object keeps. Its own members take what they can keep.
TEST_F(InspectorTest, EditsReachASharedParameterObject) {
  auto ap = rb::TPublic::create();
  ap->add("nLinEjec", Value(0));
  ap->add("cFuente", Value("VEHIC"));
  // read without touching the remembered entry
  auto kept = [&](size_t i) { return ap->entries().at(i).second; };
  inspect(Value(rt::ObjectPtr(ap)), "OAPEJEC", [&] {
    auto& s = TInspect::shared();
    EXPECT_EQ(rows(), (std::vector<std::string>{"A|AVARS|{ ... }", "C|CNAME|\"CFUENTE\"", "L|LAUTOMATIC|.T.", "N|NPOS|2"}));
    goRow(1);  // AVARS, then its first pair
    key(kit::VK_RETURN);
    goRow(1);
    key(kit::VK_RETURN);
    ASSERT_EQ(s.nAt, 3);
    EXPECT_EQ(rows(), (std::vector<std::string>{"C|AVARS[1][1]|\"NLINEJEC\"", "N|AVARS[1][2]|0"}));
    goRow(2);
    key(kit::VK_RETURN);
    typeEdit("7");
    EXPECT_EQ(kept(0).asInt(), 7);
    EXPECT_EQ(rows()[1], "N|AVARS[1][2]|7");
    // back at the object and in again: the value it keeps
    key(kit::VK_ESCAPE);
    key(kit::VK_ESCAPE);
    ASSERT_EQ(s.nAt, 1);
    goRow(1);
    key(kit::VK_RETURN);
    goRow(2);
    key(kit::VK_RETURN);
    EXPECT_EQ(rows()[1], "C|AVARS[2][2]|\"VEHIC\"");
    goRow(2);
    key(kit::VK_RETURN);
    typeEdit("  PROPI ");
    EXPECT_EQ(kept(1).asString(), "PROPI");
    EXPECT_EQ(kept(0).asInt(), 7);
    key(kit::VK_ESCAPE);
    key(kit::VK_ESCAPE);
    ASSERT_EQ(s.nAt, 1);
    // its own members: the remembered entry, by position or by name, and the flag; a position
    // of no entry cannot be kept (the remembered entry is always one of its entries)
    struct Case {
      int row;
      std::string typed, shown;
      int pos;
    } cases[] = {{4, "1", "N|NPOS|1", 1},
                 {4, "5", "N|NPOS|1", 1},
                 {2, "cfuente", "C|CNAME|\"CFUENTE\"", 2},
                 {2, "otro", "C|CNAME|\"CFUENTE\"", 2},
                 {4, "0", "N|NPOS|0", 0},
                 {3, ".F.", "L|LAUTOMATIC|.F.", 0}};
    for (const auto& c : cases) {
      goRow(c.row);
      key(kit::VK_RETURN);
      typeEdit(c.typed);
      EXPECT_EQ(rows()[size_t(c.row - 1)], c.shown) << c.typed;
      EXPECT_EQ(ap->rememberedPos(), c.pos) << c.typed;
    }
    EXPECT_FALSE(ap->lAutomatic);
  });
}

// As a user meets it: the keys go to the list from the start; Enter acts on the row and the
// tabs' Alt letters switch the pages.
TEST_F(InspectorTest, TheListHasTheKeysAtOpenAndTheTabsTheirAltLetters) {
  auto car = std::make_shared<TCarT>();
  inspect(Value(rt::ObjectPtr(car)), "", [&] {
    auto& s = TInspect::shared();
    pump();  // the window's activation
    QWidget* f = QApplication::focusWidget();
    ASSERT_TRUE(f);
    ASSERT_EQ(kit::HandleOf(f), list().hWnd);
    struct Case {
      Qt::Key key;
      int page;
    } cases[] = {{Qt::Key_M, 2}, {Qt::Key_L, 3}, {Qt::Key_V, 1}};
    for (auto c : cases) {
      QTest::keyClick(f, c.key, Qt::AltModifier);
      pump();
      EXPECT_EQ(s.oTabs->nOption, c.page) << char(c.key);
    }
    QTest::keyClick(f, Qt::Key_Return);  // the first variable, an array: a new level
    pump();
    EXPECT_EQ(s.nAt, 2);
    EXPECT_EQ(s.aNames.back(), " APARTS[1..2] ");
  });
}

// While a value is edited in place, the tabs switch the pages, by their Alt letters typed in the
// edit or by a choice of the tab: the value is taken first, as a click on another row takes
// it, and its row then shows it as text (a text in its quotes), not the edit over it.
TEST_F(InspectorTest, SwitchingThePageWhileEditingTakesTheValue) {
  struct Case {
    std::string name;
    Qt::Key alt;  // Qt::Key_unknown: the tab is chosen
    int page;
  } cases[] = {{"Opel", Qt::Key_M, 2}, {"Fiat", Qt::Key_L, 3}, {"Seat", Qt::Key_unknown, 2}};
  auto car = std::make_shared<TCarT>();
  inspect(Value(rt::ObjectPtr(car)), "", [&] {
    auto& s = TInspect::shared();
    pump();
    for (const auto& c : cases) {
      goRow(3);  // CNAME
      key(kit::VK_RETURN);
      ASSERT_TRUE(list().oEdit);
      QWidget* edit = kit::WidgetOf(list().oEdit->hWnd);
      ASSERT_TRUE(edit);
      kit::SetWindowText(list().oEdit->hWnd, c.name);
      if (c.alt != Qt::Key_unknown) QTest::keyClick(edit, c.alt, Qt::AltModifier);
      else s.oTabs->Select(c.page);
      pump();
      EXPECT_EQ(s.oTabs->nOption, c.page) << c.name;
      EXPECT_FALSE(list().oEdit) << c.name;
      EXPECT_EQ(car->cName, c.name);
      s.oTabs->Select(1);
      pump();
      EXPECT_EQ(list().CellText(3, 3), "\"" + c.name + "\"");
    }
  });
}

TEST_F(InspectorTest, ValuesAsText) {
  struct Case {
    Value v;
    std::string text;
  } cases[] = {
      {Value(), "NIL"},
      {Value::array(), "{ ... }"},
      {Value("a b"), "\"a b\""},
      {Value::date(2024, 12, 1), "01-12-2024"},
      {Value(false), ".F."},
      {Value(42), "42"},
      {Value::num(-3.5, 2), "-3.50"},
      {Value(rt::ObjectPtr(std::make_shared<TBareT>())), "Object"},
      {Value(rt::makeBlock([](Args) { return Value(); })), "{ || ... }"},
  };
  for (auto& c : cases) EXPECT_EQ(TInspect::Val2Char(c.v), c.text);
  auto objErr = rt::makeError(1, 2, "Bad member", "", "Objects");
  EXPECT_EQ(TInspect::Error(objErr).asString(), "Bad member");
  EXPECT_TRUE(TInspect::Error(rt::makeError(1, 2, "Bad", "")).isLogical());
}

TEST_F(InspectorTest, ByNameFromAnExpression) {
  auto t = rt::callFunction("TINSPECT");
  ASSERT_TRUE(t.isObject());
  Value insp = t.asObject()->call("New", Value::array({Value(1)}), Value("aUno"));
  EXPECT_EQ(insp.asObject()->get("cClient").asString(), " aUno[1..1] ");
  TInspect::Forget();
  inspect(Value(), "", [&] {
    EXPECT_EQ(rows(), std::vector<std::string>{" |No insVars|"});
  });
  // from an expression of a routine with a private
  rt::FrameGuard frame("INFORME");
  rt::declarePrivate("INSP_TOTAL", Value(12));
  Value answered;
  open([&] { answered = rt::evalText("INSPECTOR({'a', 'b'}, 'aDos')"); }, [&] {
    EXPECT_EQ(TInspect::shared().aNames, std::vector<std::string>{" aDos[1..2] "});
    TInspect::shared().oTabs->Select(3);
    EXPECT_EQ(rows(), std::vector<std::string>{"N|Local1|12"});
  });
  ASSERT_TRUE(answered.isArray());  // INSPECTOR answers the value inspected
  EXPECT_EQ(answered.asArray()->items.size(), 2u);
}

}  // namespace

namespace {
TEST_F(InspectorTest, OpenedWhileAModalDialogRunsItBelongsToThatDialog) {
  kit::HWND dlgSeen = 0;
  kit::HWND ownerSeen = 0;
  struct Dlg : kit::TWindow {};
  auto d = std::make_shared<Dlg>();
  kittest::DialogScript script;
  script.expect("M", [&](const kit::ModalEvent&) {
    dlgSeen = d->hWnd;
    rb::Inspector(Value(1), "nUno");
    auto w = TInspect::shared().oWnd;
    if (w && w->hWnd) {
      QWidget* q = kit::WidgetOf(w->hWnd);
      ownerSeen = q && q->parentWidget() ? kit::HandleOf(q->parentWidget()->window()) : 0;
      kit::DestroyWindow(w->hWnd);
    }
    kit::EndDialog(d->hWnd, 1);
  });
  kit::DialogBoxIndirect("M DIALOG 0, 0, 200, 100\nSTYLE WS_POPUP | WS_CAPTION\nUNITS PIXELS\nBEGIN\nEND\n", 0, d);
  ASSERT_NE(dlgSeen, 0);
  EXPECT_EQ(ownerSeen, dlgSeen) << "above the dialog and reachable while it waits";
}
}  // namespace
