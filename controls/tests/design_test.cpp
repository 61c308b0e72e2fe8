// Design mode on the grid, docking, templates of controls, colour answers, Tab onto a Cancel button.
#include "fixture.h"
#include "controls/widgets.h"

using namespace rbtest;
using namespace kit;
using namespace rb;

namespace {
std::shared_ptr<TGet> getAt(std::shared_ptr<TDialog> d, int row, Value& var, Value valid = {}) {
  // Column 16, width 80 and height 24 are fixed; the optional valid block goes in slot 7, and the
  // vector is padded to 29 slots.
  std::vector<Value> a = {Value(row), Value(16), Value(bind(var)), obj(d), Value(80), Value(24), Value(), valid};
  a.resize(29);
  a[13] = Value(true);
  return TGet::New(Args(a));
}
}  // namespace

TEST_F(ControlsFixture, DesignModeMovesAndResizesOnTheGrid) {
  auto d = TDialog::New(0, 0, 20, 60, "Diseño");
  Value t("x");
  auto g = getAt(d, 16, t);
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    // Turning on lDrag puts the control in design mode, so mouse messages move it instead of
    // editing.
    g->lDrag = true;
    g->CheckDots();
    RECT r0 = g->GetRect();
    // The control starts aligned to the 8-pixel grid.
    EXPECT_EQ(r0.left % 8, 0);
    // from (3,3) to (22,16): the points snap to the grid, (0,0) to (16,16)
    SendMessage(g->hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(3, 3));
    SendMessage(g->hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(3 + 13, 3 + 19));
    SendMessage(g->hWnd, WM_LBUTTONUP, 0, MAKELONG(3 + 13, 3 + 19));
    RECT r1 = g->GetRect();
    // Moves of 19 down and 13 across both round to the nearest multiple of 8, which is 16.
    EXPECT_EQ(r1.top - r0.top, 16);
    EXPECT_EQ(r1.left - r0.left, 16);
    EXPECT_EQ(GetFocus(), g->hWnd);
    // handle 5 (bottom-right): the size follows the pointer, snapped
    int w = r1.right - r1.left, h = r1.bottom - r1.top;
    g->ShowDots();
    // aDots is shared by all controls; index 4 is the bottom-right handle, reported as nMResize 5.
    ASSERT_EQ(TControl::aDots.size(), 8u);
    EXPECT_TRUE(IsWindowVisible(TControl::aDots[4]));
    SendMessage(TControl::aDots[4], WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(1, 1));  // the bottom-right handle
    EXPECT_EQ(g->nMResize, 5);
    // The handle hides while its resize is in progress.
    EXPECT_FALSE(IsWindowVisible(TControl::aDots[4]));
    SendMessage(g->hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(w + 17, h + 9));
    SendMessage(g->hWnd, WM_LBUTTONUP, 0, MAKELONG(w + 17, h + 9));
    RECT r2 = g->GetRect();
    // The extra 17 and 9 pixels round to 16 and 8 on the 8-pixel grid.
    EXPECT_EQ(r2.right - r2.left, w + 16);
    EXPECT_EQ(r2.bottom - r2.top, h + 8);
    EXPECT_EQ(g->nMResize, 0);
    auto grid = rt::callFunction("GETGRIDSIZE");
    EXPECT_EQ(grid.asArray()->items[0].asInt(), 8);
    dl.End();
  }));
  // The shared handles are destroyed and cleared so later tests start without them.
  for (HWND dot : TControl::aDots) DestroyWindow(dot);
  TControl::aDots.clear();
}

TEST_F(ControlsFixture, DockingTakesAndReleasesTheParentSlots) {
  auto d = TDialog::New(0, 0, 20, 60, "Acoplar");
  Value t("x");
  auto g = getAt(d, 16, t);
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    EXPECT_EQ(g->GetAlign(), 1);
    // Docking at the top records the control as the dialog's oTop and stretches it across the full
    // client width at y 0.
    g->AdjTop();
    EXPECT_EQ(g->GetAlign(), 2);
    EXPECT_EQ(dl.oTop, g);
    EXPECT_EQ(g->GetRect().top, 0);
    EXPECT_EQ(g->GetRect().right, GetClientRect(dl.hWnd).right);
    // Switching to alignment 6 frees oTop, takes oClient and fills the client height.
    g->SetAlign(6);
    EXPECT_FALSE(dl.oTop);
    EXPECT_EQ(dl.oClient, g);
    EXPECT_EQ(g->nHeight(), GetClientRect(dl.hWnd).bottom);
    dl.End();
  }));
  // A control with no parent reports alignment 0.
  EXPECT_EQ(std::make_shared<TGet>()->GetAlign(), 0);
}

TEST_F(ControlsFixture, TemplateItemsAndColourAnswers) {
  auto d = TDialog::New(0, 0, 10, 40, "Plantilla");
  Value t("x");
  auto g = getAt(d, 26, t);
  g->nId = 150;
  // control items: 16 x 26 px / 13 = 32 down, 8 x 16 px / 6 = 21 across
  EXPECT_NE(g->cToChar().find("\"EDIT\""), std::string::npos) << g->cToChar();
  auto parsed = ParseDialogs(d->cToChar(0));
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->front().items.size(), 1u);
  EXPECT_EQ(parsed->front().items[0].id, 150);
  EXPECT_EQ(parsed->front().items[0].y, 32);
  EXPECT_EQ(parsed->front().items[0].x, 21);
  EXPECT_EQ(parsed->front().cy, 92);  // 151 px
  // colours: missing ones come from the context, the brush answers
  HGDI bmp = CreateBitmap(4, 4);
  HDC dc = CreateCompatibleDC();
  SelectObject(dc, bmp);
  SetTextColor(dc, RGB(1, 2, 3));
  g->nClrPane = Value((long long)RGB(200, 0, 0));
  // The pane colour is set, but the text colour is missing, so it is taken from the DC's text
  // colour.
  Value brush = g->Colors(dc);
  EXPECT_EQ(g->nClrText.asInt(), (long long)RGB(1, 2, 3));
  EXPECT_EQ(GetBrushColor(brush.asInt()), RGB(200, 0, 0));
  EXPECT_EQ(GetBkColor(dc), RGB(200, 0, 0));
  // Transparency makes Colors switch the DC to transparent background mode.
  g->lTransparent = true;
  g->Colors(dc);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  DeleteDC(dc);
  DeleteObject(bmp);
}

TEST_F(ControlsFixture, TabOntoACancelButtonValidatesFirst) {
  auto d = TDialog::New(0, 0, 20, 60, "Cancelar");
  Value t("   ");
  int checks = 0;
  auto g = getAt(d, 16, t, block([&](Args) {
                   ++checks;
                   // The check fails while the text is only blanks.
                   return Value(t.asString() != "   ");
                 }));
  std::vector<Value> a(18);
  a[0] = Value(80), a[1] = Value(16), a[2] = Value("&Salir"), a[3] = obj(d), a[5] = Value(60), a[6] = Value(24);
  a[10] = Value(true), a[16] = Value(true);
  auto cancel = TButton::New(Args(a));
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    // Tab toward the cancel button still runs the check once; it fails, so the focus stays in the
    // edit.
    key(g->hWnd, Qt::Key_Tab);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(GetFocus(), g->hWnd);
    // taken with the mouse: no check
    SendMessage(cancel->hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(2, 2));
    pump();
    EXPECT_EQ(checks, 1);
    // The mouse moves the focus to the cancel button without running the check.
    EXPECT_EQ(GetFocus(), cancel->hWnd);
    SendMessage(cancel->hWnd, WM_LBUTTONUP, 0, MAKELONG(2, 2));
    dl.End();
  }));
}
