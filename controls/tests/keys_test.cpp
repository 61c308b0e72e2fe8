// Hot keys, modeless dialogs, bitmap buttons taking Enter, spin fields.
#include <QImage>

#include "fixture.h"
#include "controls/widgets.h"
#include "kit/gdi.h"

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

TEST_F(ControlsFixture, SpinFieldKeepsItsLimitsAndKClearsOnFirstKey) {
  auto d = coordDialog();
  Value year(2199), pages(7);
  auto spin = getAt(d, 10, year, {}, "@ 9999");
  spin->lSpinner = true;
  spin->bMin = Value(1990);
  spin->bMax = Value(2200);
  auto k = getAt(d, 40, pages, {}, "@K 99999");
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    spin->Inc();
    spin->Inc();
    EXPECT_EQ(year.asInt(), 2200);
    year = Value(1991);
    spin->Dec();
    spin->Dec();
    EXPECT_EQ(year.asInt(), 1990);
    k->SetFocus();
    pump();
    type(k->hWnd, "12");
    EXPECT_EQ(pages.asInt(), 12);
    EXPECT_EQ(GetWindowText(k->hWnd), "12");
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
