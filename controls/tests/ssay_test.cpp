// TSSay and TRSay on a live dialog: hover passing between labels, the parent's own mouse-move
// action kept, disabled labels, lines, alignment origins; TRSay's look; the shared echoed text.
#include <QImage>

#include "fixture.h"
#include "controls/ssay.h"
#include "controls/textlook.h"
#include "kit/screenshot.h"

using namespace rbtest;
using namespace kit;
using namespace rb;

namespace {
TDialogPtr dialog() {
  return TDialog::New(0, 0, 0, 0, "Labels", "", Value(), false, Value(), Value(), Value(), nullptr, nullptr, true,
                      Value(), nullptr, Value(), 400, 300);
}
// A TSSay in pixels: text, top, left, width, height, and flags by name.
TSSayPtr ssay(const TDialogPtr& d, const std::string& text, int top, int left, int w, int h,
              std::function<void(std::vector<Value>&)> more = {}) {
  std::vector<Value> a(26);
  a[0] = Value(top), a[1] = Value(left), a[2] = Value(text), a[3] = obj(d), a[12] = Value(true);
  a[13] = Value(0), a[14] = Value(16777215), a[15] = Value(255), a[16] = Value(w), a[17] = Value(h);
  if (more) more(a);
  return TSSay::New(Args(a));
}
}  // namespace

TEST_F(ControlsFixture, SSayHoverPassesBetweenLabelsAndTheParentsActionStillRuns) {
  auto d = dialog();
  int parentMoves = 0;
  d->bMMoved = block([&](Args) {
    ++parentMoves;
    return Value();
  });
  std::vector<std::string> events;
  auto a = ssay(d, "Uno", 10, 10, 80, 20, [&](std::vector<Value>& v) {
    v[24] = block([&](Args) { events.push_back("a+"); return Value(); });
  });
  auto b = ssay(d, "Dos", 10, 100, 80, 20, [&](std::vector<Value>& v) {
    v[24] = block([&](Args) { events.push_back("b+"); return Value(); });
  });
  a->bNonMOver = block([&](Args) { events.push_back("a-"); return Value(); });
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dd) {
    a->MouseMove(5, 5, 0);
    EXPECT_TRUE(a->lOver);
    EXPECT_EQ(TSSay::Hovered(), a);
    b->MouseMove(5, 5, 0);  // straight onto the neighbour
    EXPECT_FALSE(a->lOver);
    EXPECT_TRUE(b->lOver);
    EXPECT_EQ(events, (std::vector<std::string>{"a+", "a-", "b+"}));
    // Over the parent, outside any label: the hovered label leaves, the parent's action runs.
    ASSERT_TRUE(d->bMMoved.isBlock());
    d->MouseMove(150, 150, 0);
    EXPECT_FALSE(b->lOver);
    EXPECT_FALSE(TSSay::Hovered());
    EXPECT_EQ(parentMoves, 1);
    dd.End();
  }));
}

TEST_F(ControlsFixture, SSayParentActionIsSavedPerParent) {
  auto d1 = dialog(), d2 = dialog();
  int first = 0, second = 0;
  d1->bMMoved = block([&](Args) { ++first; return Value(); });
  d2->bMMoved = block([&](Args) { ++second; return Value(); });
  auto l1 = ssay(d1, "Uno", 10, 10, 80, 20);
  auto l2 = ssay(d2, "Dos", 10, 10, 80, 20);
  d1->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dd) {
    auto l3 = ssay(d1, "Tres", 40, 10, 80, 20);  // a second label does not save our own action
    d1->MouseMove(100, 100, 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    dd.End();
  }));
  d2->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dd) {
    d2->MouseMove(100, 100, 0);  // runs its own action, not the first window's
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    dd.End();
  }));
}

TEST_F(ControlsFixture, SSayDisabledIgnoresClicksAndHoverAndDrawsEngraved) {
  auto d = dialog();
  int clicks = 0;
  auto l = ssay(d, "Inactivo", 10, 10, 120, 20, [&](std::vector<Value>& v) {
    v[7] = block([&](Args) { ++clicks; return Value(); });
  });
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dd) {
    l->LButtonUp(5, 5, 0);
    EXPECT_EQ(clicks, 1);
    l->Disable();
    l->LButtonUp(5, 5, 0);
    l->MouseMove(5, 5, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(l->lOver);
    pump();
    QImage img = GrabWindow(l->hWnd);
    bool shadow = false;
    COLORREF s = GetSysColor(COLOR_BTNSHADOW);
    QColor sh = QColor(int(s & 255), int((s >> 8) & 255), int((s >> 16) & 255));
    for (int y = 0; y < img.height() && !shadow; ++y)
      for (int x = 0; x < img.width() && !shadow; ++x) {
        QColor c = img.pixelColor(x, y);
        shadow = std::abs(c.red() - sh.red()) < 24 && std::abs(c.green() - sh.green()) < 24 &&
                 std::abs(c.blue() - sh.blue()) < 24;
      }
    EXPECT_TRUE(shadow);
    dd.End();
  }));
}

TEST_F(ControlsFixture, SSayLinesAndAlignmentOrigins) {
  auto d = dialog();
  auto lines = ssay(d, "uno\r\ndos\r\ntres\r\ncuatro", 10, 10, 150, 80);
  // Expected origins and rectangles for a client area of w x h: "H"/"W" stand for h and w,
  // "W/2" for half the width; the numbers are offsets.
  struct Case {
    const char* name;
    int centred, right, bottom, shaded, box, raised;
    int topFromH, top;               // nSTop = (topFromH ? h : 0) + top
    int leftFromW, left;             // nSLeft = (0: 0, 1: w, 2: w / 2) + left
    int inset;                       // aRect inset on every side
  };
  std::vector<Case> cases = {
      {"plain", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"right", 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0},
      {"centre bottom", 1, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0},
      {"shaded", 0, 0, 0, 1, 0, 0, 0, 3, 0, 4, 1},
      {"shaded right", 0, 1, 0, 1, 0, 0, 0, 3, 1, -4, 1},
      {"shaded bottom centre", 1, 0, 1, 1, 0, 0, 1, 0, 2, -4, 1},
      {"box", 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2},
      {"raised", 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
  };
  std::vector<TSSayPtr> labels;
  for (auto& c : cases)
    labels.push_back(ssay(d, "x", 100, 10, 150, 40, [&](std::vector<Value>& v) {
      v[8] = Value(bool(c.centred)), v[9] = Value(bool(c.right)), v[10] = Value(bool(c.bottom));
      v[20] = Value(bool(c.shaded)), v[21] = Value(bool(c.box)), v[22] = Value(bool(c.raised));
    }));
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dd) {
    ASSERT_EQ(lines->aCaption.size(), 4u);
    EXPECT_EQ(lines->aCaption[3], "cuatro");
    EXPECT_GT(lines->nTxtHeight, 0);
    for (size_t i = 0; i < cases.size(); ++i) {
      auto& l = labels[i];
      auto& c = cases[i];
      RECT cr = l->GetCliRect();
      int w = cr.right - cr.left, h = cr.bottom - cr.top;
      EXPECT_EQ(l->nSTop, (c.topFromH ? h : 0) + c.top) << c.name;
      EXPECT_EQ(l->nSLeft, (c.leftFromW == 1 ? w : c.leftFromW == 2 ? w / 2 : 0) + c.left) << c.name;
      EXPECT_EQ(l->aRect.left, c.inset) << c.name;
      EXPECT_EQ(l->aRect.top, c.inset) << c.name;
      EXPECT_EQ(l->aRect.right, w - c.inset) << c.name;
      EXPECT_EQ(l->aRect.bottom, h - c.inset) << c.name;
    }
    EXPECT_EQ(labels[2]->nAlign, 14);
    // A long line wraps at 252 characters.
    lines->SetText(std::string(300, 'a'));
    ASSERT_EQ(lines->aCaption.size(), 2u);
    EXPECT_EQ(lines->aCaption[0].size(), 252u);
    dd.End();
  }));
}

TEST_F(ControlsFixture, RSayRaisedOnADialogHalvesItsPosition) {
  auto d = dialog();
  std::vector<Value> a(19);
  a[0] = Value(40), a[1] = Value(60), a[2] = Value("Sistema de Seguridad"), a[3] = obj(d), a[9] = Value(true);
  a[10] = Value(0), a[11] = Value(255), a[12] = Value(200), a[13] = Value(24), a[18] = Value(true);
  auto r = TRSay::New(Args(a));
  EXPECT_TRUE(r->lRaised);
  EXPECT_FALSE(r->lShaded);
  EXPECT_TRUE(r->oBrush);
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dd) {
    ASSERT_TRUE(r->hWnd);
    RECT w = GetWindowRect(r->hWnd);
    // The stored 40, 60 become 20, 30 inside the dialog's client area.
    POINT origin = ClientToScreen(dd.hWnd, POINT{0, 0});
    EXPECT_EQ(w.top - origin.y, 20);
    EXPECT_EQ(w.left - origin.x, 30);
    pump();
    QImage img = GrabWindow(r->hWnd);
    bool black = false;
    for (int y = 0; y < img.height() && !black; ++y)
      for (int x = 0; x < img.width() && !black; ++x) black = img.pixelColor(x, y).lightness() < 60;
    EXPECT_TRUE(black);  // the text itself
    // The hollow brush leaves the pane colour (red here) unpainted.
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) red += img.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_EQ(red, 0);
    dd.End();
  }));
}

// The shared 3D caption look: copies first in order, the text last over them; the DC given back.
TEST_F(ControlsFixture, EchoedTextDrawsTheCopiesUnderTheTextAndRestoresTheDC) {
  auto draw = [&](const TextEchoes& look, bool atPoint) {
    HGDI bmp = CreateBitmap(80, 30, 0xFFFFFF);
    HDC dc = CreateCompatibleDC();
    SelectObject(dc, bmp);
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkMode(dc, OPAQUE);
    if (atPoint) DrawEchoedText(dc, "MMMM", 5, 5, RGB(0, 0, 0), look);
    else DrawEchoedText(dc, "MMMM", RECT{5, 5, 75, 25}, DT_SINGLELINE | DT_NOPREFIX, RGB(0, 0, 0), look);
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    DeleteDC(dc);
    QImage img = *ImageOf(bmp);
    DeleteObject(bmp);
    return img;
  };
  auto count = [](const QImage& img, std::function<bool(QColor)> is) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += is(img.pixelColor(x, y));
    return n;
  };
  auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
  auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; };
  for (bool atPoint : {false, true}) {
    QImage plain = draw({}, atPoint);
    EXPECT_GT(count(plain, [](QColor c) { return c.lightness() < 10; }), 0) << atPoint;
    EXPECT_EQ(count(plain, red), 0) << atPoint;
    QImage lit = draw({{2, 0, RGB(255, 0, 0)}, {0, 2, RGB(0, 0, 255)}}, atPoint);
    EXPECT_GT(count(lit, red), 0) << atPoint;
    EXPECT_GT(count(lit, blue), 0) << atPoint;
    // The text is drawn last: wherever it is solid alone it is solid over the copies.
    int hidden = 0;
    for (int y = 0; y < plain.height(); ++y)
      for (int x = 0; x < plain.width(); ++x)
        hidden += plain.pixelColor(x, y).lightness() < 10 && lit.pixelColor(x, y).lightness() >= 10;
    EXPECT_EQ(hidden, 0) << atPoint;
    EXPECT_EQ(count(draw({{0, 0, RGB(255, 0, 0)}}, atPoint), red), 0) << atPoint;  // a copy in place is covered
  }
}
