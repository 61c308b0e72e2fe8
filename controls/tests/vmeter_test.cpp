// TVMeter on a live dialog: clamping, repaint only on a new whole percentage, the filled part
// in the bar colours over the empty look, the vertical kind, the text; PINTA's gradient.
#include <QColor>
#include <QImage>

#include "fixture.h"
#include "controls/meter_calc.h"
#include "controls/vmeter.h"
#include "kit/screenshot.h"

using namespace rbtest;
using namespace kit;
using namespace rb;

namespace {
bool bluish(QColor c) { return c.blue() > c.red() + 40; }
bool greyish(QColor c) { return std::abs(c.red() - c.blue()) < 20 && std::abs(c.red() - c.green()) < 20; }
}  // namespace

TEST_F(ControlsFixture, VMeterSetsClampsAndPaintsTheFilledPart) {
  auto dlg = TDialog::New(0, 0, 0, 0, "Meter", "", Value(), false, Value(), Value(), Value(), nullptr, nullptr, true,
                          Value(), nullptr, Value(), 300, 160);
  Value progress = Value(0);
  auto m = TVMeter::New(Args(args({Value(10), Value(10), Value(bind(progress)), Value(100), obj(dlg), Value(200), Value(20),
                                   Value(), Value(true)},
                                  18)));
  auto v = TVMeter::New(Args(args({Value(40), Value(10), Value(), Value(10), obj(dlg), Value(20), Value(100), Value(),
                                   Value(true), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(3),
                                   Value(true)},
                                  18)));
  dlg->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& d) {
    ASSERT_TRUE(m->hWnd);
    int fullW = m->aArra.right;
    // below zero: 0 %, full size in the empty look with "0%"
    m->Set(Value(-5));
    EXPECT_EQ(m->nShown, 0);
    EXPECT_FALSE(m->lFilledLook);
    EXPECT_EQ(m->MeterText(m->nShown), "0%");  // a caption of blanks counts as none
    pump();
    QImage img = GrabWindow(m->hWnd);
    EXPECT_TRUE(greyish(img.pixelColor(5, 10)));
    // half: the left half in the bar colours, the rest keeps the empty look
    m->Set(Value(50));
    EXPECT_TRUE(m->lFilledLook);
    EXPECT_EQ(m->nFilled, fullW / 2);
    pump();
    img = GrabWindow(m->hWnd);
    EXPECT_TRUE(bluish(img.pixelColor(5, 10)));
    EXPECT_TRUE(greyish(img.pixelColor(fullW - 5, 10)));
    // a repaint only when the whole percentage changes
    int draws = m->nDraws;
    m->Set(Value::num(45.2, 1));
    m->Set(Value::num(45.9, 1));
    EXPECT_EQ(m->nDraws, draws + 1);
    // above the total: 100 %
    m->Set(Value(150));
    EXPECT_EQ(m->nShown, 100);
    EXPECT_GE(m->nFilled, fullW - 1);
    EXPECT_EQ(progress.asInt(), 0);  // the bound value is only read
    // a vertical meter at 100 % stays full size in the bar colours
    v->Set(Value(10));
    EXPECT_FALSE(v->lFilledLook);
    pump();
    img = GrabWindow(v->hWnd);
    EXPECT_TRUE(bluish(img.pixelColor(10, 5)));
    EXPECT_TRUE(bluish(img.pixelColor(10, 95)));
    // half way: the top half shows the empty look
    v->Set(Value(5));
    pump();
    img = GrabWindow(v->hWnd);
    EXPECT_TRUE(greyish(img.pixelColor(10, 5)));
    EXPECT_TRUE(bluish(img.pixelColor(10, 95)));
    d.End(Value(1));
  }));
  // a total of 0 shows the value divided by 1
  m->nTotal = 0;
  EXPECT_EQ(m->MeterText(3), "300%");
}

TEST_F(ControlsFixture, PintaMirroredGradient) {
  HWND h = CreateWindow("PLAIN", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40);
  pump();
  long long c1 = RGB(0, 0, 200), c2 = RGB(0, 200, 0);
  EXPECT_EQ(Pinta(h, c1, c2, 2, false), "");
  QImage img = GrabWindow(h);
  QColor top = img.pixelColor(20, 0), bottom = img.pixelColor(20, 39), middle = img.pixelColor(20, 20);
  EXPECT_EQ(top.blue(), 200);
  EXPECT_EQ(top.green(), 0);
  EXPECT_GT(bottom.blue(), 180);  // mirrored: colour 1 at both edges
  EXPECT_GT(middle.green(), 180);  // colour 2 in the middle
  EXPECT_LT(middle.blue(), 20);
  DestroyWindow(h);
}

TEST(VMeter, MeterArithmetic) {
  EXPECT_EQ(rb::meterText(" ", true, 5, 10), "50%");
  EXPECT_EQ(rb::meterText("Copia", true, 1, 3), "Copia 33%");
  EXPECT_EQ(rb::meterText("", true, 3, 0), "300%");
  auto over = rb::meterStep(12, 10, 200, 8, false, 0);
  EXPECT_EQ(over.value, 10);
  EXPECT_EQ(over.filled, 200);
  auto neg = rb::meterStep(-1, 10, 200, 8, false, 50);
  EXPECT_EQ(neg.whole, 0);
  EXPECT_FALSE(neg.shrink);  // 0 %: stays full size in the empty look
  auto a = rb::meterStep(45.2, 100, 200, 8, false, 0);
  auto b = rb::meterStep(45.9, 100, 200, 8, false, a.percent);
  EXPECT_TRUE(a.repaint);
  EXPECT_FALSE(b.repaint);
  auto full = rb::meterStep(10, 10, 8, 100, true, 0);
  EXPECT_TRUE(full.repaint);
  EXPECT_FALSE(full.shrink);  // vertical at 100 %: full size, all filled
  auto lines = rb::gradientLines(0x000000, 0x0000FF, 10, 1);
  EXPECT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines.front().r, 0);
  EXPECT_GT(lines.back().r, 200);
  auto mirrored = rb::gradientLines(0, 0xFF, 10, 2);
  EXPECT_EQ(mirrored.size(), 6u);
  EXPECT_EQ(mirrored[0].mirror, 10);
}
