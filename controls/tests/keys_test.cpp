// Hot keys, modeless dialogs, bitmap buttons taking Enter, spin fields.
#include <QImage>
#include <QLineEdit>

#include "fixture.h"
#include "controls/widgets.h"
#include "kit/gdi.h"
#include "kit/screenshot.h"

using namespace rbtest;
using namespace kit;
using namespace rb;

namespace {
std::shared_ptr<TDialog> coordDialog() { return TDialog::New(2, 2, 12, 40, "Teclas"); }
std::shared_ptr<TGet> getAt(std::shared_ptr<TDialog> d, int row, Value& var, Value valid = {}, const char* pict = "") {
  std::vector<Value> a = {Value(row), Value(10), Value(bind(var)), obj(d), Value(80), Value(22), Value(pict), valid};
  a.resize(29);
  a[13] = Value(true);
  return TGet::New(Args(a));
}
std::shared_ptr<TButton> buttonAt(std::shared_ptr<TDialog> d, int col, const char* caption, Value action, bool cancel = false) {
  std::vector<Value> a(18);
  a[0] = Value(60), a[1] = Value(col), a[2] = Value(caption), a[3] = obj(d), a[4] = action;
  a[5] = Value(60), a[6] = Value(24), a[10] = Value(true), a[16] = Value(cancel);
  return TButton::New(Args(a));
}
}  // namespace

TEST_F(ControlsFixture, AltLetterPressesTheButtonOnlyWhenTheFieldIsValid) {
  auto d = coordDialog();
  Value text("   ");
  auto g = getAt(d, 10, text, block([&](Args) { return Value(text.asString() != "   "); }));
  int saves = 0, exits = 0;
  auto save = buttonAt(d, 10, "&Grabar", block([&](Args) { return Value(++saves); }));
  buttonAt(d, 100, "&Salir", block([&](Args) { return Value(++exits); }), true);
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    key(g->hWnd, Qt::Key_G, Qt::AltModifier);
    pump();
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(GetFocus(), g->hWnd);
    key(g->hWnd, Qt::Key_S, Qt::AltModifier);  // the Cancel button is exempt
    pump();
    EXPECT_EQ(exits, 1);
    g->SetFocus();
    pump();
    type(g->hWnd, "abc");
    key(g->hWnd, Qt::Key_G, Qt::AltModifier);
    pump();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(GetFocus(), save->hWnd);
    key(save->hWnd, Qt::Key_G, Qt::AltModifier);  // the focused button's own hot key
    pump();
    EXPECT_EQ(saves, 2);
    dl.End();
  }));
}

// Outside a modal dialog the control's keyboard-menu command finds the hot control: the text of a
// field marks no letter, "&&" stands for the sign, and the button named is pressed.
TEST_F(ControlsFixture, AltLetterInAModelessDialogSkipsFieldTextAndDoubledSigns) {
  auto d = coordDialog();
  Value text("&Gastos");
  auto g = getAt(d, 10, text);
  int saves = 0, prints = 0;
  auto save = buttonAt(d, 10, "&Grabar", block([&](Args) { return Value(++saves); }));
  auto print = buttonAt(d, 100, "Ver && &Imprimir", block([&](Args) { return Value(++prints); }));
  d->ActivateDlg({}, {}, {}, false, {}, false);
  ASSERT_NE(d->hWnd, 0);
  g->SetFocus();
  pump();
  key(g->hWnd, Qt::Key_G, Qt::AltModifier);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(GetFocus(), save->hWnd);
  key(save->hWnd, Qt::Key_I, Qt::AltModifier);
  EXPECT_EQ(prints, 1);
  EXPECT_EQ(GetFocus(), print->hWnd);
  EXPECT_TRUE(d->CloseDlg(Value(2)));
}

TEST_F(ControlsFixture, ModelessDialogClosesThroughItsValid) {
  auto d = coordDialog();
  Value text("x");
  getAt(d, 10, text);
  bool allow = false;
  d->ActivateDlg({}, {}, {}, false, block([&](Args) { return Value(allow); }), false);
  ASSERT_NE(d->hWnd, 0);
  HWND h = d->hWnd;
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_TRUE(d->End().asBool());  // posts the close
  pump();
  EXPECT_TRUE(IsWindow(h));  // refused by VALID
  EXPECT_FALSE(d->CloseDlg(Value(5)));
  allow = true;
  EXPECT_TRUE(d->CloseDlg(Value(5)));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(d->nResult.asInt(), 5);
  EXPECT_TRUE(CanRegDialog());
  // Close on a modal dialog does nothing
  auto m = coordDialog();
  EXPECT_FALSE(m->CloseDlg(Value(1)));
}

TEST_F(ControlsFixture, EnterRunsTheBitmapButtonWithIdOne) {
  auto d = coordDialog();
  Value a("uno"), b("dos");
  auto g = getAt(d, 10, a);
  getAt(d, 40, b);
  int runs = 0;
  std::vector<Value> args(19);
  args[0] = Value(70), args[1] = Value(10), args[2] = Value(80), args[3] = Value(30), args[4] = Value("Ok1");
  args[6] = block([&](Args) { return Value(++runs); });
  args[7] = obj(d), args[10] = Value("&Aceptar");
  auto ok = TBtnBmp::New(Args(args));
  ok->nId = 1;
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    key(g->hWnd, Qt::Key_Return);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(GetFocus(), g->hWnd);  // the action ran; the focus did not move
    dl.End();
  }));
  EXPECT_EQ(runs, 1);
}

// A bitmap button shows where the keys are, flat or raised: the focus mark comes with the focus and
// goes with it.
TEST_F(ControlsFixture, BitmapButtonsShowTheFocusFlatOrRaised) {
  auto d = coordDialog();
  Value text("x");
  auto g = getAt(d, 10, text);
  auto make = [&](int col, bool border) {
    std::vector<Value> a(19);
    a[0] = Value(60), a[1] = Value(col), a[2] = Value(24), a[3] = Value(24), a[4] = Value("Ok1");
    a[7] = obj(d), a[14] = Value(border);
    return TBtnBmp::New(Args(a));
  };
  auto flat = make(10, false), raised = make(50, true);
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    for (auto& b : {flat, raised}) {
      g->SetFocus();
      pump();
      const QImage before = GrabWindow(b->hWnd);
      b->SetFocus();
      pump();
      ASSERT_EQ(GetFocus(), b->hWnd);
      EXPECT_NE(GrabWindow(b->hWnd), before) << "border " << b->lBorder;
      g->SetFocus();
      pump();
      EXPECT_EQ(GrabWindow(b->hWnd), before) << "border " << b->lBorder;
    }
    dl.End();
  }));
}

// A spin field steps its value with Up and Down and with its arrows, never past its limits; Up
// and Down still move between the other fields. A "@K" field is cleared by the first key typed.
TEST_F(ControlsFixture, SpinFieldKeepsItsLimitsAndKClearsOnFirstKey) {
  auto d = coordDialog();
  Value before("abc"), year(2199), pages(2);
  auto first = getAt(d, 10, before);
  std::vector<Value> a = {Value(40), Value(10), Value(bind(year)), obj(d), Value(80), Value(22), Value("@ 9999")};
  a.resize(29);
  a[13] = Value(true), a[24] = Value(true), a[27] = Value(1990), a[28] = Value(2200);
  auto spin = TGet::New(Args(a));
  auto k = getAt(d, 70, pages, {}, "@K 99999");
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    ASSERT_NE(spin->hSpin, 0);
    QWidget* arrows = WidgetOf(spin->hSpin);
    ASSERT_NE(arrows, nullptr);
    EXPECT_TRUE(arrows->isVisible());
    // inside the field at its right edge, the text kept clear of them
    auto field = qobject_cast<QLineEdit*>(WidgetOf(spin->hWnd));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(kit::GetParent(spin->hSpin), spin->hWnd);
    EXPECT_GE(arrows->geometry().right(), field->width() - 4);
    EXPECT_GE(arrows->height(), field->height() - 6);
    EXPECT_EQ(field->textMargins().right(), arrows->width());
    auto click = [&](bool up) {
      QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(arrows->width() / 2, up ? 2 : arrows->height() - 3));
      pump();
    };
    struct Step {
      const char* what;
      long long from;
      std::function<void()> act;
      long long to;
    };
    const Step steps[] = {
        {"Up", 2198, [&] { key(spin->hWnd, Qt::Key_Up); }, 2199},
        {"Up at the top", 2200, [&] { key(spin->hWnd, Qt::Key_Up); }, 2200},
        {"Down", 2200, [&] { key(spin->hWnd, Qt::Key_Down); }, 2199},
        {"Down at the bottom", 1990, [&] { key(spin->hWnd, Qt::Key_Down); }, 1990},
        {"Up from below the range", 1900, [&] { key(spin->hWnd, Qt::Key_Up); }, 1990},
        {"up arrow", 2024, [&] { click(true); }, 2025},
        {"up arrow at the top", 2200, [&] { click(true); }, 2200},
        {"down arrow", 1991, [&] { click(false); }, 1990},
        {"down arrow at the bottom", 1990, [&] { click(false); }, 1990},
        {"typed, then Up", 2024, [&] { type(spin->hWnd, "2030"), key(spin->hWnd, Qt::Key_Up); }, 2031},
        {"Up, then typed", 2024, [&] { key(spin->hWnd, Qt::Key_Up), type(spin->hWnd, "2010"); }, 2010},
    };
    for (const auto& s : steps) {
      year = Value(s.from);
      spin->SetFocus();
      pump();
      spin->Refresh();
      s.act();
      EXPECT_EQ(year.asInt(), s.to) << s.what;
      EXPECT_EQ(GetWindowText(spin->hWnd), std::to_string(s.to)) << s.what;
      EXPECT_EQ(GetFocus(), spin->hWnd) << s.what;  // the arrows and the keys leave the focus where it is
    }
    // The other fields: Up and Down move the focus.
    key(spin->hWnd, Qt::Key_Tab);
    EXPECT_EQ(GetFocus(), k->hWnd);
    key(k->hWnd, Qt::Key_Up);
    EXPECT_EQ(GetFocus(), spin->hWnd);
    first->SetFocus();
    pump();
    key(first->hWnd, Qt::Key_Down);
    EXPECT_EQ(GetFocus(), spin->hWnd);
    // "@K": the first key clears the field, the next ones add to it.
    k->SetFocus();
    pump();
    type(k->hWnd, "1");
    EXPECT_EQ(pages.asInt(), 1);
    EXPECT_EQ(GetWindowText(k->hWnd), "1");
    type(k->hWnd, "2");
    EXPECT_EQ(pages.asInt(), 12);
    dl.End();
  }));
}

TEST_F(ControlsFixture, MemoUpperCaseNewLinesAndReadOnly) {
  auto d = coordDialog();
  Value memo(""), ro("fijo");
  std::vector<Value> a(21);
  a[0] = Value(10), a[1] = Value(10), a[2] = Value(bind(memo)), a[3] = obj(d), a[4] = Value(200), a[5] = Value(60);
  a[11] = Value(true), a[20] = Value(true);
  auto m = TMultiGet::New(Args(a));
  std::vector<Value> b = a;
  b[0] = Value(80), b[2] = Value(bind(ro)), b[17] = Value(true), b[20] = Value();
  auto r = TMultiGet::New(Args(b));
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    EXPECT_EQ(GetFocus(), m->hWnd);
    type(m->hWnd, "ab");
    key(m->hWnd, Qt::Key_Return);
    type(m->hWnd, "c");
    EXPECT_EQ(GetFocus(), m->hWnd);  // Enter made a new line
    key(m->hWnd, Qt::Key_Tab);
    EXPECT_EQ(GetFocus(), r->hWnd);
    type(r->hWnd, "zz");
    key(r->hWnd, Qt::Key_Tab);
    dl.End();
  }));
  std::string text = memo.asString();
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  EXPECT_EQ(text, "AB\nC");
  EXPECT_EQ(ro.asString(), "fijo");
}

TEST_F(ControlsFixture, FocusSkipsAControlWhoseWhenRefusesAndEndLeavesTheList) {
  auto d = coordDialog();
  Value a("a"), b("b"), c("c");
  auto g1 = getAt(d, 10, a);
  auto g2 = getAt(d, 40, b);
  auto g3 = getAt(d, 70, c);
  g2->bWhen = block([](Args) { return Value(false); });
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    EXPECT_FALSE(IsWindowEnabled(g2->hWnd));  // WHEN evaluated when the dialog starts
    g2->SetFocus();
    EXPECT_EQ(GetFocus(), g3->hWnd);
    key(g1->hWnd, Qt::Key_Tab);
    g3->End();
    EXPECT_EQ(dl.aControls.size(), 2u);
    EXPECT_FALSE(IsWindow(g3->hWnd));
    dl.End();
  }));
}

TEST_F(ControlsFixture, RealMouseClicksFollowTheCancelRule) {
  auto d = coordDialog();
  Value text("   ");
  int checks = 0;
  auto g = getAt(d, 10, text, block([&](Args) {
                   ++checks;
                   return Value(text.asString() != "   ");
                 }));
  int saves = 0, exits = 0;
  auto save = buttonAt(d, 10, "&Grabar", block([&](Args) { return Value(++saves); }));
  auto salir = buttonAt(d, 100, "&Salir", block([&](Args) { return Value(++exits); }), true);
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    QTest::mousePress(WidgetOf(save->hWnd), Qt::LeftButton);
    pump();
    QTest::mouseRelease(WidgetOf(save->hWnd), Qt::LeftButton);
    pump();
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(GetFocus(), g->hWnd);
    int before = checks;
    QTest::mouseClick(WidgetOf(salir->hWnd), Qt::LeftButton);
    pump();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(checks, before);
    dl.End();
  }));
}

// An edit field left to its default colours is drawn like a Windows edit: white, not the
// dialog's grey, so that it does not look disabled.
TEST_F(ControlsFixture, AnEditFieldWithoutColoursIsWhite) {
  auto d = coordDialog();
  Value text("abc");
  auto g = getAt(d, 10, text);
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    WidgetOf(g->hWnd)->repaint();
    pump();
    ASSERT_TRUE(g->nClrPane.isNumber());
    EXPECT_EQ(g->nClrPane.asInt(), 0xFFFFFF);
    dl.End();
  }));
}

// A field disabled when its dialog opens shows the dialog's face under grey text; enabled, it
// is as white as the others, and disabled again it looks disabled again.
TEST_F(ControlsFixture, AFieldDisabledAtFirstIsWhiteOnceEnabled) {
  auto d = coordDialog();
  Value text("12");
  auto g = getAt(d, 10, text);
  g->Disable();
  auto background = [&] {
    QImage img = WidgetOf(g->hWnd)->grab().toImage();
    return img.pixelColor(img.width() - 6, img.height() / 2);
  };
  const QColor face = QColorOf(GetSysColor(COLOR_BTNFACE)), white(255, 255, 255);
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    EXPECT_FALSE(IsWindowEnabled(g->hWnd));
    EXPECT_EQ(background(), face);
    g->Enable();
    EXPECT_EQ(background(), white);
    g->SetFocus();
    pump();
    type(g->hWnd, "9");
    EXPECT_EQ(background(), white);
    g->Disable();
    EXPECT_EQ(background(), face);
    dl.End();
  }));
}

// A page shown (as a label of the window shows it) takes the focus on its first field, so the
// keys go on there and not to a field of the page now hidden; a page without fields takes the
// focus itself.
TEST_F(ControlsFixture, APageShownTakesTheFocusOnItsFirstField) {
  auto d = TDialog::New(0, 0, 20, 50, "Paginas");
  auto pages = TPages::New(Args(args({Value(0), Value(0), Value(250), Value(380), obj(d), Value(true)}, 6)));
  Value a("a"), b("b"), c("c");
  auto page1 = pages->AddPage();
  auto g1 = getAt(page1, 10, a);
  auto page2 = pages->AddPage();
  getAt(page2, 10, b);
  auto g2 = getAt(page2, 40, c);
  auto page3 = pages->AddPage();
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    g1->SetFocus();
    pump();
    pages->SetOption(2);
    pump();
    HWND first = GetNextDlgTabItem(page2->hWnd, 0, false);
    EXPECT_NE(first, 0);
    EXPECT_EQ(GetFocus(), first);
    g2->SetFocus();
    pump();
    pages->SetOption(3);
    pump();
    EXPECT_EQ(GetFocus(), page3->hWnd);
    pages->SetOption(1);
    pump();
    EXPECT_EQ(GetFocus(), g1->hWnd);
    dl.End();
  }));
}
