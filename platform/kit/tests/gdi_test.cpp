// Device contexts and graphic objects.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>

#include "kit/gdi.h"
#include "kit/objects.h"

using namespace kit;

namespace {
struct Canvas {
  HGDI bmp;
  HDC dc;
  Canvas(int w = 100, int h = 100) {
    Init();
    // A 100x100 white bitmap, selected into a fresh memory DC, which every drawing test paints
    // into.
    bmp = CreateBitmap(w, h, 0xFFFFFF);
    dc = CreateCompatibleDC();
    SelectObject(dc, bmp);
  }
  ~Canvas() {
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  // Reads one pixel by dropping the DC and selecting the bitmap into a new one, so a brush, pen,
  // text colour or brush origin set on the old DC does not carry into the new one; tests set such
  // state again after calling at().
  QColor at(int x, int y) {
    PainterOf(dc);  // keep the bitmap current
    DeleteDC(dc);
    dc = CreateCompatibleDC();
    SelectObject(dc, bmp);
    return ImageOf(bmp)->pixelColor(x, y);
  }
};
}  // namespace

TEST(Gdi, ColoursAreBGR) {
  // COLORREF keeps red in the low byte, so pure red is 0x0000FF and 0xFF0000 is blue.
  EXPECT_EQ(RGB(255, 0, 0), 0x0000FFu);
  EXPECT_EQ(QColorOf(0xFF0000), QColor(0, 0, 255));
  EXPECT_EQ(ColorRefOf(QColor(1, 2, 3)), 0x030201u);
}

TEST(Gdi, RectanglesFillsAndPens) {
  Canvas c;
  HGDI br = CreateSolidBrush(RGB(0, 128, 0));
  HGDI pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  SelectObject(c.dc, br);
  SelectObject(c.dc, pen);
  Rectangle(c.dc, 10, 10, 30, 30);  // outline inside 10..29
  EXPECT_EQ(c.at(10, 10), QColor(255, 0, 0));
  EXPECT_EQ(c.at(29, 29), QColor(255, 0, 0));
  EXPECT_EQ(c.at(20, 20), QColor(0, 128, 0));
  EXPECT_EQ(c.at(30, 30), QColor(255, 255, 255));
  // The right and bottom edges are excluded: {50,50,60,60} fills 50..59, leaving 60 white.
  FillRect(c.dc, {50, 50, 60, 60}, br);
  EXPECT_EQ(c.at(59, 59), QColor(0, 128, 0));
  EXPECT_EQ(c.at(60, 60), QColor(255, 255, 255));
  DeleteObject(br);
  DeleteObject(pen);
}

TEST(Gdi, FocusRectIsXorAndSaveRestoreKeepState) {
  Canvas c;
  // The focus rectangle is XOR-drawn, so drawing it twice leaves the white bitmap unchanged.
  DrawFocusRect(c.dc, {10, 10, 40, 40});
  DrawFocusRect(c.dc, {10, 10, 40, 40});
  for (int x = 10; x < 40; ++x) EXPECT_EQ(c.at(x, 10), QColor(255, 255, 255));
  SetTextColor(c.dc, RGB(1, 2, 3));
  int s = SaveDC(c.dc);
  SetTextColor(c.dc, RGB(9, 9, 9));
  SetMapMode(c.dc, MM_LOMETRIC);
  // Restoring to the saved level undoes the later text colour and map mode, and MM_TEXT comes back
  // as the default.
  RestoreDC(c.dc, s);
  EXPECT_EQ(GetTextColor(c.dc), RGB(1, 2, 3));
  EXPECT_EQ(GetMapMode(c.dc), MM_TEXT);
}

TEST(Gdi, FontsUseWindowsHeights) {
  Init();
  LOGFONT lf;
  lf.face = "Arial";
  // A negative height is the character height, giving a 16-pixel font; a positive one (23 below)
  // is the whole cell, so the font comes out smaller.
  lf.height = -16;
  lf.weight = FW_BOLD;
  HGDI f = CreateFont(lf);
  QFont q = QFontOf(f);
  EXPECT_EQ(q.pixelSize(), 16);
  EXPECT_EQ(q.family(), "Liberation Sans");
  EXPECT_TRUE(q.bold());
  lf.face = "Courier New";
  lf.height = 23;  // cell height
  HGDI g = CreateFont(lf);
  EXPECT_EQ(QFontOf(g).family(), "Liberation Mono");
  EXPECT_LT(QFontOf(g).pixelSize(), 23);
  auto tf = TFont::New("Times New Roman", 0, -12, true);
  EXPECT_EQ(QFontOf(tf->hFont).family(), "Liberation Serif");
  DeleteObject(f);
  DeleteObject(g);
}

TEST(Gdi, TextDrawingAndExtents) {
  Canvas c(200, 60);
  auto f = TFont::New("Arial", 0, -20);
  SelectObject(c.dc, f->hFont);
  POINT ext = GetTextExtent(c.dc, "WWWW");
  EXPECT_GT(ext.x, GetTextExtent(c.dc, "iiii").x);
  EXPECT_GE(ext.y, 20);
  SetTextColor(c.dc, RGB(0, 0, 0));
  SetBkMode(c.dc, TRANSPARENT);
  RECT r{0, 0, 200, 60};
  RECT calc = r;
  // DT_CALCRECT only measures into calc and returns the height, drawing nothing.
  int h = DrawText(c.dc, "Hola", &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_GT(h, 0);
  EXPECT_LT(calc.right, 200);
  DrawText(c.dc, "Hola", &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // something dark in the middle, nothing at the left edge
  bool dark = false;
  for (int x = 80; x < 120; ++x)
    for (int y = 20; y < 40; ++y) dark |= c.at(x, y).lightness() < 100;
  EXPECT_TRUE(dark);
  for (int y = 0; y < 60; ++y) EXPECT_EQ(c.at(2, y), QColor(255, 255, 255));
}

TEST(Gdi, MaskedGreyAndAlphaBitmaps) {
  Canvas c(40, 40);
  // a 10x10 picture: magenta background (top-left pixel) with a blue centre
  HGDI pic = CreateBitmap(10, 10, RGB(255, 0, 255));
  for (int y = 3; y < 7; ++y)
    for (int x = 3; x < 7; ++x) ImageOf(pic)->setPixelColor(x, y, QColor(0, 0, 255));
  // The top-left pixel's magenta is the transparent colour, so the canvas stays white there while
  // the blue centre is copied.
  DrawMasked(c.dc, pic, 0, 0);
  EXPECT_EQ(c.at(0, 0), QColor(255, 255, 255));
  EXPECT_EQ(c.at(5, 5), QColor(0, 0, 255));
  // Canvas (25,25) is picture pixel (5,5), in the blue centre, which comes out grey with equal
  // channels; (20,20) is the magenta corner, which stays transparent.
  DrawGray(c.dc, pic, 20, 20);
  QColor g = c.at(25, 25);
  EXPECT_EQ(g.red(), g.green());
  EXPECT_EQ(g.green(), g.blue());
  EXPECT_EQ(c.at(20, 20), QColor(255, 255, 255));
  // Row 20, column 0, doubled in size: the blue 3..6 lands on columns 6..13 and rows 26..33, so
  // canvas (10,30) is blue.
  DrawBitmap(c.dc, pic, 20, 0, 20, 20);  // stretched
  EXPECT_EQ(c.at(10, 30), QColor(0, 0, 255));
  // Placed at row 0, column 20, with alpha 128: blue half over white leaves red near 127, hence
  // the 100..160 bounds.
  DrawAlpha(c.dc, pic, 0, 20, 0, 0, 128);
  QColor a = c.at(25, 5);
  EXPECT_GT(a.red(), 100);
  EXPECT_LT(a.red(), 160);
  DeleteObject(pic);
}

TEST(Gdi, PatternBrushFollowsItsOrigin) {
  Canvas c(32, 32);
  auto b = TBrush::New("CHECKER", RGB(0, 0, 0));
  FillRect(c.dc, {0, 0, 16, 16}, b->hBrush);
  QColor p00 = c.at(0, 0), p10 = c.at(1, 0);
  // The checker alternates from one pixel to the next.
  EXPECT_NE(p00, p10);
  // The second fill starts at column 16, an even offset that alone would repeat column 0; moving
  // the origin by one makes column 16 take column 1's colour.
  SetBrushOrg(c.dc, 1, 0);
  FillRect(c.dc, {16, 0, 32, 16}, b->hBrush);
  EXPECT_EQ(c.at(16, 0), p10);
}

TEST(Gdi, MappingModes) {
  Canvas c;
  SetMapMode(c.dc, MM_ANISOTROPIC);
  SetWindowExt(c.dc, 1000, 1000);
  SetViewportExt(c.dc, 100, 100);
  // Window 1000 maps to viewport 100, a factor of 10: 500 and 250 become 50 and 25.
  POINT p = LPtoDP(c.dc, {500, 250});
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.y, 25);
  SetViewportOrg(c.dc, 10, 10);
  p = LPtoDP(c.dc, {0, 0});
  EXPECT_EQ(p.x, 10);
  // The viewport origin (10,10) is taken off before scaling back: (60,35) becomes (50,25), and ten
  // times that is (500,250).
  POINT back = DPtoLP(c.dc, {60, 35});
  EXPECT_EQ(back.x, 500);
  EXPECT_EQ(back.y, 250);
  SetMapMode(c.dc, MM_LOMETRIC);  // 0.1 mm, y up
  // 254 tenths of a millimetre is one inch, 96 pixels; y grows upwards, so it is negative, and the
  // viewport origin of 10 still applies.
  POINT q = LPtoDP(c.dc, {254, 254});
  EXPECT_EQ(q.x - 10, 96);
  EXPECT_EQ(q.y - 10, -96);
}

TEST(Gdi, BitmapsFromFileElseResource) {
  Init();
  QImage img(4, 3, QImage::Format_RGB32);
  img.fill(Qt::red);
  std::string path = testing::TempDir() + "kit_pic.png";
  ASSERT_TRUE(img.save(QString::fromStdString(path)));
  HGDI b = ReadBitmap(path);
  EXPECT_EQ(BitmapWidth(b), 4);
  EXPECT_EQ(BitmapHeight(b), 3);
  EXPECT_FALSE(BitmapHasAlpha(b));
  DeleteObject(b);
  std::string jpg = testing::TempDir() + "kit_pic.jpg";
  ASSERT_TRUE(img.save(QString::fromStdString(jpg), "JPG"));
  HGDI j = LoadImageFile(jpg);
  EXPECT_EQ(BitmapWidth(j), 4);
  DeleteObject(j);
  // A name that is neither a readable file nor a resource yields a null handle.
  EXPECT_EQ(ReadBitmap("no_such_bitmap_anywhere"), 0);
}

TEST(Gdi, TheProgramsBitmapsAreBuiltIn) {
  Init();
  // Names that differ only in letter case are each listed and must each load.
  for (const char* name : {"LogoKW1", "Explorer", "Brush0", "Boton1", "Boton2", "Boton3", "BUSCAR2", "NEW2", "Casco1", "Auto1",
                           "Mn_Audit1", "mn_FoldClose", "mn_FoldOpen", "mn_Vehic1", "mn_Trabaj2", "MN_Vehic1", "Automant",
                           "databas7", "WinZip", "Backup1", "BackUp1", "Ok1", "Ok2", "OK1", "OK2", "Exit1", "Exit2", "Buscar1",
                           "Buscar2", "Impr1", "Impr2", "Imprimir"}) {
    HGDI b = LoadBitmap(name);
    EXPECT_GT(BitmapWidth(b), 0) << name;
    DeleteObject(b);
  }
  auto icon = TIcon::New("Brunelvs", "Brunelvs.ico");
  EXPECT_EQ(icon->nWidth, 32);
  // A brush built from the bitmap resource "Brush0" carries that bitmap.
  auto brush = TBrush::New("", 0, "", "Brush0");
  EXPECT_NE(GetBrushBitmap(brush->hBrush), 0);
  auto hand = TCursor::New("HAND");
  EXPECT_NE(hand->hCursor, 0);
}
