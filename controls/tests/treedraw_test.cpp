// The tree view's row painter, rendered into an image and checked pixel by pixel.
#include <QImage>
#include <QPainter>

#include "controls/treedraw.h"
#include "fixture.h"

using namespace rbtest;
using namespace kit;
using namespace rb;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;

// One row of 200 x 16 pixels drawn on white (indent 20: level L's column is 20(L-1) .. 20L,
// its centre at 20(L-1) + 10; the row's middle is y = 8).
struct Row {
  QImage img{200, 16, QImage::Format_RGB32};
  DRAWITEMSTRUCT d;
  Row() { img.fill(Qt::white); }
  void draw(const std::string& prompt, int level, int style, std::vector<int> flags, std::pair<int, int> bmp = {0, 0},
            std::vector<HGDI> bitmaps = {}, int itemState = 0, int itemID = 0, int action = ODA_DRAWENTIRE,
            COLORREF bk = 0xFFFFFF) {
    QPainter p(&img);
    HDC dc = CreateDCForPainter(&p);
    SetBkColor(dc, bk);
    d.CtlType = ODT_LISTBOX;
    d.itemID = itemID;
    d.itemAction = action;
    d.itemState = itemState;
    d.hDC = dc;
    d.rcItem = {0, 0, 200, 16};
    EXPECT_TRUE(TreeDrawItem(&d, prompt, level, 20, style, flags, bmp, bitmaps, false));
    DeleteDC(dc);
  }
  bool set(int x, int y) const { return img.pixel(x, y) != kWhite; }
  QColor at(int x, int y) const { return img.pixelColor(x, y); }
  // Column x from y0 to y1 (exclusive): every other pixel set, starting with a set one at even x + y.
  void expectDotted(int x, int y0, int y1) const {
    for (int y = y0; y < y1; ++y) EXPECT_EQ(set(x, y), (x + y) % 2 == 0) << "x " << x << " y " << y;
  }
  void expectBlankColumn(int x, int y0, int y1) const {
    for (int y = y0; y < y1; ++y) EXPECT_FALSE(set(x, y)) << "x " << x << " y " << y;
  }
};

}  // namespace

TEST_F(ControlsFixture, TreeLinesAreDottedAndFollowTheLevels) {
  {
    SCOPED_TRACE("middle child at level 2 under an ancestor that is not last");
    Row r;
    r.draw("", 2, TVS_LINES, {TVS_FIRSTCHILD | TVS_HASCHILDREN | TVS_OPEN, 0});
    r.expectDotted(10, 0, 16);  // the ancestor's line goes on
    r.expectDotted(30, 0, 16);  // its own: top to bottom
    for (int x = 30; x < 40; ++x) EXPECT_EQ(r.set(x, 8), x % 2 == 0) << x;  // middle to the column's right edge
    EXPECT_FALSE(r.set(41, 8));
  }
  {
    SCOPED_TRACE("a level-1 first child that is the only child: from the bottom up to the middle");
    Row r;
    r.draw("", 1, TVS_LINES, {TVS_FIRSTCHILD | TVS_LASTCHILD});
    r.expectBlankColumn(10, 0, 8);
    r.expectDotted(10, 8, 16);
    EXPECT_TRUE(r.set(18, 8));
    EXPECT_FALSE(r.set(19, 8));
  }
  {
    SCOPED_TRACE("a last child: from the top down to the middle; no line under a last-child ancestor");
    Row r;
    r.draw("", 2, TVS_LINES, {TVS_LASTCHILD, TVS_LASTCHILD});
    r.expectBlankColumn(10, 0, 16);
    r.expectDotted(30, 0, 9);
    r.expectBlankColumn(30, 9, 16);
  }
  {
    SCOPED_TRACE("style without lines");
    Row r;
    r.draw("", 2, TVS_BOXES, {0, 0});
    r.expectBlankColumn(10, 0, 16);
    r.expectBlankColumn(30, 0, 16);
  }
}

TEST_F(ControlsFixture, TreeBoxShowsPlusWhenClosedAndMinusWhenOpen) {
  QColor grey = QColorOf(GetSysColor(COLOR_GRAYTEXT)), ink = QColorOf(GetSysColor(COLOR_BTNTEXT)),
         pane = QColorOf(GetSysColor(COLOR_WINDOW));
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    Row r;
    r.draw("", 1, TVS_BOXES | TVS_LINES, {TVS_FIRSTCHILD | TVS_HASCHILDREN | (open ? TVS_OPEN : 0)});
    // 9 x 9 outline from (6, 4) to (14, 12)
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(r.at(6 + i, 4), grey);
      EXPECT_EQ(r.at(6 + i, 12), grey);
      EXPECT_EQ(r.at(6, 4 + i), grey);
      EXPECT_EQ(r.at(14, 4 + i), grey);
    }
    EXPECT_EQ(r.at(5, 8), QColor(Qt::white));
    EXPECT_EQ(r.at(15, 4), QColor(Qt::white));
    EXPECT_EQ(r.at(7, 5), pane);
    // the minus: x 8 .. 12 on the middle row
    for (int x = 8; x <= 12; ++x) EXPECT_EQ(r.at(x, 8), ink) << x;
    EXPECT_EQ(r.at(7, 8), pane);
    EXPECT_EQ(r.at(13, 8), pane);
    // the plus bar: y 6 .. 10 at the middle column, only when closed
    for (int y = 6; y <= 10; ++y) {
      if (y != 8) {
        EXPECT_EQ(r.at(10, y), open ? pane : ink) << y;
      }
    }
    EXPECT_EQ(r.at(10, 5), pane);
  }
  Row leaf;  // no children: no box
  leaf.draw("", 1, TVS_BOXES, {TVS_FIRSTCHILD});
  EXPECT_EQ(leaf.at(6, 4), QColor(Qt::white));
}

TEST_F(ControlsFixture, TreeBitmapAtTheIndentAndTextAfterTheSlot) {
  QImage red(16, 16, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  QImage blue(16, 16, QImage::Format_RGB32);
  blue.fill(QColor(0, 0, 255));
  HGDI bRed = BitmapFromImage(red), bBlue = BitmapFromImage(blue);
  QColor bk(0, 255, 0);
  {
    SCOPED_TRACE("closed node: the second number");
    Row r;
    r.draw("Placa", 1, 0, {TVS_HASCHILDREN}, {1, 2}, {bRed, bBlue}, 0, 0, ODA_DRAWENTIRE, RGB(0, 255, 0));
    EXPECT_EQ(r.at(20, 0), QColor(0, 0, 255));
    EXPECT_EQ(r.at(35, 15), QColor(0, 0, 255));
    EXPECT_EQ(r.at(19, 0), QColor(Qt::white));
    EXPECT_EQ(r.at(36, 8), QColor(Qt::white));  // the rest of the 18-pixel slot
    EXPECT_EQ(r.at(37, 8), QColor(Qt::white));
    EXPECT_EQ(r.at(38, 8), bk);  // the text's opaque rectangle
    int firstInk = -1;
    for (int x = 38; x < 200 && firstInk < 0; ++x)
      for (int y = 0; y < 16; ++y)
        if (r.at(x, y) != bk && r.at(x, y) != QColor(Qt::white)) {
          firstInk = x;
          break;
        }
    EXPECT_GE(firstInk, 40);  // written at the slot + 2
    EXPECT_LE(firstInk, 42);
  }
  {
    SCOPED_TRACE("open node: the first number");
    Row r;
    r.draw("Placa", 1, 0, {TVS_HASCHILDREN | TVS_OPEN}, {1, 2}, {bRed, bBlue});
    EXPECT_EQ(r.at(20, 0), QColor(255, 0, 0));
  }
  {
    SCOPED_TRACE("no bitmap: the text right at the indent; selected in the highlight colours");
    Row r;
    r.draw("Placa", 2, 0, {0, 0}, {0, 0}, {}, ODS_SELECTED);
    EXPECT_EQ(r.at(39, 8), QColor(Qt::white));
    EXPECT_EQ(r.at(40, 0), QColorOf(GetSysColor(COLOR_HIGHLIGHT)));
  }
  DeleteObject(bRed);
  DeleteObject(bBlue);
}

TEST_F(ControlsFixture, TreeFocusOnlyForAnEmptyList) {
  Row r;
  r.draw("Placa", 1, TVS_LINES | TVS_BOXES, {TVS_FIRSTCHILD}, {0, 0}, {}, ODS_FOCUS, -1);
  // only the focus rectangle (XOR) over the text's rectangle: no lines
  r.expectBlankColumn(10, 0, 16);
  bool framed = false;
  for (int x = 20; x < 60; ++x) framed = framed || r.set(x, 0);
  EXPECT_TRUE(framed);
  // The focus action toggles the rectangle for a combo box.
  Row combo;
  combo.d.CtlType = ODT_COMBOBOX;
  QPainter p(&combo.img);
  HDC dc = CreateDCForPainter(&p);
  combo.d.itemID = 0;
  combo.d.itemAction = ODA_FOCUS;
  combo.d.hDC = dc;
  combo.d.rcItem = {0, 0, 200, 16};
  TreeDrawItem(&combo.d, "x", 1, 20, 3, {0}, {0, 0}, {}, false);
  DeleteDC(dc);
  p.end();
  bool any = false;
  for (int x = 20; x < 40; ++x) any = any || combo.set(x, 0);
  EXPECT_TRUE(any);
}

TEST_F(ControlsFixture, SetMaskedReplacesTheTopLeftColourEverywhere) {
  QImage img(4, 3, QImage::Format_RGB32);
  img.fill(QColor(10, 20, 30));
  QRgb key = qRgb(255, 0, 255);
  img.setPixel(0, 0, key);
  img.setPixel(3, 2, key);
  img.setPixel(1, 1, key);
  HGDI bmp = BitmapFromImage(img);
  SetMasked(bmp, RGB(1, 2, 3));
  QImage* out = ImageOf(bmp);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->pixelColor(0, 0), QColor(1, 2, 3));
  EXPECT_EQ(out->pixelColor(3, 2), QColor(1, 2, 3));
  EXPECT_EQ(out->pixelColor(1, 1), QColor(1, 2, 3));
  EXPECT_EQ(out->pixelColor(2, 1), QColor(10, 20, 30));
  // The 3D recolouring: face, black and pure red.
  img.setPixel(2, 0, qRgb(0, 0, 0));
  img.setPixel(2, 2, qRgb(255, 0, 0));
  HGDI b3 = BitmapFromImage(img);
  Bmp3DColors(b3);
  EXPECT_EQ(ImageOf(b3)->pixelColor(0, 0), QColorOf(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(ImageOf(b3)->pixelColor(2, 0), QColorOf(GetSysColor(COLOR_BTNSHADOW)));
  EXPECT_EQ(ImageOf(b3)->pixelColor(2, 2), QColorOf(GetSysColor(COLOR_BTNHIGHLIGHT)));
  DeleteObject(bmp);
  DeleteObject(b3);
  // Point conversions and the measure record.
  MEASUREITEMSTRUCT m;
  EXPECT_TRUE(TreeMeasure(&m, 16));
  EXPECT_EQ(m.itemHeight, 16);
  DRAWITEMSTRUCT d;
  d.itemID = 7;
  EXPECT_EQ(LbxGetId(&d), 7);
  POINT pt{3, 4};
  EXPECT_FALSE(LPtoDPPoint(0, pt));
}
