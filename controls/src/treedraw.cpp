// The tree view's row painter and its small bitmap and point helpers.
#include "controls/treedraw.h"

#include <QImage>
#include <QPainter>

#include "rt/func.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

namespace {

// The 8 x 8 checkerboard (rows 0xAA and 0x55) in the DC's text colour: every other pixel set.
HGDI dottedBrush(HDC dc) {
  QImage img(8, 8, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QRgb ink = QColorOf(GetTextColor(dc)).rgb();
  for (int y = 0; y < 8; ++y) {
    int bits = (y % 2) ? 0x55 : 0xAA;
    for (int x = 0; x < 8; ++x)
      if (bits & (0x80 >> x)) img.setPixel(x, y, ink);
  }
  HGDI bmp = BitmapFromImage(img);
  HGDI brush = CreatePatternBrush(bmp);
  DeleteObject(bmp);
  return brush;
}

// Each line is drawn as the frame of a rectangle one pixel wide or high; empty or inverted
// rectangles draw nothing.
void line(HDC dc, HGDI brush, int l, int t, int r, int b) {
  if (r > l && b > t) FrameRect(dc, RECT{l, t, r, b}, brush);
}

void solid(HDC dc, COLORREF c, const RECT& r) {
  HGDI b = CreateSolidBrush(c);
  FillRect(dc, r, b);
  DeleteObject(b);
}

}  // namespace

bool TreeDrawItem(DRAWITEMSTRUCT* d, const std::string& cPrompt, int nLevel, int nIndent, int nTreeStyle,
                  const std::vector<int>& aStyle, std::pair<int, int> aBmp, const std::vector<HGDI>& aBitmaps,
                  bool lDrawFocusRect) {
  // A null struct counts as handled.
  if (!d) return true;
  HDC dc = d->hDC;
  RECT rc = d->rcItem;
  int top = rc.top, bottom = rc.bottom, yc = top + (bottom - top) / 2;
  // aStyle holds one flag set per level, with index 0 for level 1; levels outside it read as no
  // flags.
  auto flagsAt = [&](int level) { return level >= 1 && level <= int(aStyle.size()) ? aStyle[size_t(level - 1)] : 0; };
  int own = flagsAt(nLevel);

  // Connector lines and the expand box are drawn only for a real row at level 1 or deeper.
  if (d->itemID >= 0 && nLevel >= 1) {
    if (nTreeStyle & TVS_LINES) {
      HGDI dots = dottedBrush(dc);
      // The walk goes from the row's own level up to level 1. Each level owns a column nIndent
      // wide, and lines run through its centre; with nIndent 20, level 2 spans 20..40 and xc is
      // 30.
      for (int level = nLevel; level >= 1; --level) {
        int fl = flagsAt(level);
        int left = (level - 1) * nIndent, right = level * nIndent, xc = left + (right - left) / 2;
        // At the row's own level, a first child at level 1 starts its vertical line at the middle,
        // a last child stops at the middle, and any other row runs top to bottom; a horizontal
        // stub then reaches the column's right edge.
        if (level == nLevel) {
          if ((fl & TVS_FIRSTCHILD) && level == 1) line(dc, dots, xc, yc, xc + 1, bottom);
          else if (fl & TVS_LASTCHILD) line(dc, dots, xc, top, xc + 1, yc + 1);
          else line(dc, dots, xc, top, xc + 1, bottom);
          line(dc, dots, xc, yc, right, yc + 1);
        } else if (!(fl & TVS_LASTCHILD)) {
          line(dc, dots, xc, top, xc + 1, bottom);
        }
      }
      DeleteObject(dots);
    }
    if ((nTreeStyle & TVS_BOXES) && (own & TVS_HASCHILDREN)) {
      int left = (nLevel - 1) * nIndent, right = nLevel * nIndent, xc = left + (right - left) / 2;
      // A 9 x 9 box centred on the connector, framed in grey and filled with the window colour; it
      // gets a minus bar, plus a vertical bar while closed.
      RECT box{xc - 4, yc - 4, xc + 5, yc + 5};
      HGDI frame = CreateSolidBrush(GetSysColor(COLOR_GRAYTEXT));
      FrameRect(dc, box, frame);
      DeleteObject(frame);
      solid(dc, GetSysColor(COLOR_WINDOW), RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1});
      COLORREF ink = GetSysColor(COLOR_BTNTEXT);
      solid(dc, ink, RECT{box.left + 2, yc, box.right - 2, yc + 1});
      if (!(own & TVS_OPEN)) solid(dc, ink, RECT{xc, box.top + 2, xc + 1, box.bottom - 2});
    }
  }

  // The label starts after all the level columns; a bitmap adds 18 pixels more.
  rc.left += nLevel * nIndent;
  // Bitmap numbers are 1-based into aBitmaps, and 0 or less means none; a number past the list
  // still reserves the 18 pixels but draws nothing.
  int bmp = (own & TVS_OPEN) ? aBmp.first : aBmp.second;
  if (d->itemID >= 0 && bmp > 0) {
    if (bmp <= int(aBitmaps.size()) && aBitmaps[size_t(bmp - 1)]) DrawBitmap(dc, aBitmaps[size_t(bmp - 1)], rc.top, rc.left);
    rc.left += 18;
  }
  // The label rectangle is only the text width plus 4, so the highlight and focus cover the label,
  // not the whole row.
  rc.right = rc.left + GetTextWidth(dc, cPrompt) + 4;

  if (d->itemID == -1) {
    DrawFocusRect(dc, rc);
    return true;
  }
  if (d->itemAction == ODA_DRAWENTIRE || d->itemAction == ODA_SELECT) {
    bool focus = d->itemState & ODS_FOCUS, selected = d->itemState & ODS_SELECTED;
    if (focus) DrawFocusRect(dc, rc);
    // The caller's text colour, background colour and mode are saved here and restored at the end.
    COLORREF oldText = GetTextColor(dc), oldBk = GetBkColor(dc);
    int oldMode = SetBkMode(dc, OPAQUE);
    if (selected) {
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    }
    // Opaque and clipped to the rectangle.
    solid(dc, GetBkColor(dc), rc);
    int saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    // When the DC is backed by a QPainter, the text is clipped to the label rectangle; otherwise
    // it is drawn without clipping.
    if (QPainter* p = PainterOf(dc)) {
      p->save();
      p->setClipRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, Qt::IntersectClip);
      TextOut(dc, rc.left + 2, rc.top + 1, cPrompt);
      p->restore();
    } else {
      TextOut(dc, rc.left + 2, rc.top + 1, cPrompt);
    }
    RestoreDC(dc, saved);
    if (focus) DrawFocusRect(dc, rc);
    if (selected && lDrawFocusRect) DrawFocusRect(dc, rc);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBk);
    SetBkMode(dc, oldMode);
  } else if (d->itemAction == ODA_FOCUS) {
    // A focus-only redraw draws the focus rectangle for combo boxes, or when the parent's class
    // name is shorter than 6 characters or its sixth character isn't '0'.
    std::string parentClass = GetClassName(GetParent(d->hwndItem));
    if (d->CtlType == ODT_COMBOBOX || parentClass.size() < 6 || parentClass[5] != '0') DrawFocusRect(dc, rc);
  }
  return true;
}

bool TreeMeasure(MEASUREITEMSTRUCT* m, int nHeight) {
  // Every item gets the same height.
  if (m) m->itemHeight = nHeight;
  return true;
}

int LbxGetId(const DRAWITEMSTRUCT* d) { return d ? d->itemID : -1; }

RECT LbGetRect(HWND h, int nRow) {
  RECT r{};
  // The rectangle stays all zero if the list doesn't fill it.
  SendMessage(h, LB_GETITEMRECT, nRow, reinterpret_cast<LPARAM>(&r));
  return r;
}

bool LPtoDPPoint(HDC dc, POINT& pt) {
  // A null DC leaves the point untouched and answers false.
  if (!dc) return false;
  pt = LPtoDP(dc, pt);
  return true;
}

bool DPtoLPPoint(HDC dc, POINT& pt) {
  if (!dc) return false;
  pt = DPtoLP(dc, pt);
  return true;
}

void ReplaceBmpColor(HGDI bmp, COLORREF from, COLORREF to) {
  QImage* img = ImageOf(bmp);
  if (!img || img->isNull()) return;
  // Only fully opaque pixels with a matching RGB change; the new pixel is always opaque, because
  // QColor::rgb() gives full alpha.
  QRgb f = QColorOf(from).rgb(), t = QColorOf(to).rgb();
  // Other formats are first converted to 32-bit, so each scanline can be read as QRgb values.
  if (img->format() != QImage::Format_ARGB32 && img->format() != QImage::Format_RGB32)
    *img = img->convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img->height(); ++y) {
    auto px = reinterpret_cast<QRgb*>(img->scanLine(y));
    for (int x = 0; x < img->width(); ++x)
      if (qAlpha(px[x]) == 255 && (px[x] & 0xFFFFFF) == (f & 0xFFFFFF)) px[x] = t;
  }
}

void SetMasked(HGDI bmp, COLORREF color) {
  QImage* img = ImageOf(bmp);
  if (!img || img->isNull()) return;
  if (img->format() != QImage::Format_ARGB32 && img->format() != QImage::Format_RGB32)
    *img = img->convertToFormat(QImage::Format_ARGB32);
  // The top-left pixel's exact colour (a see-through one included) becomes the opaque colour.
  QRgb key = img->pixel(0, 0), to = QColorOf(color).rgb();
  // When the key pixel is fully transparent, every fully transparent pixel matches, whatever its
  // RGB.
  for (int y = 0; y < img->height(); ++y) {
    auto px = reinterpret_cast<QRgb*>(img->scanLine(y));
    for (int x = 0; x < img->width(); ++x)
      if (px[x] == key || (qAlpha(key) == 0 && qAlpha(px[x]) == 0)) px[x] = to;
  }
}

void Bmp3DColors(HGDI bmp) {
  QImage* img = ImageOf(bmp);
  if (!img || img->isNull()) return;
  // The top-left pixel is taken as the face colour. Each later pass works on the result of the one
  // before, so if the button face were black, pixels just turned to face would turn to shadow
  // next.
  COLORREF face = ColorRefOf(QColor::fromRgb(img->pixel(0, 0)));
  ReplaceBmpColor(bmp, face, GetSysColor(COLOR_BTNFACE));
  ReplaceBmpColor(bmp, RGB(0, 0, 0), GetSysColor(COLOR_BTNSHADOW));
  ReplaceBmpColor(bmp, RGB(255, 0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
}

namespace {

// A non-array value gives an empty list.
std::vector<int> intList(const Value& v) {
  std::vector<int> out;
  if (v.isArray())
    for (auto& x : v.asArray()->items) out.push_back(int(x.asInt()));
  return out;
}

std::vector<HGDI> handleList(const Value& v) {
  std::vector<HGDI> out;
  if (v.isArray())
    for (auto& x : v.asArray()->items) out.push_back(HGDI(x.asInt()));
  return out;
}

}  // namespace

void registerTreeDrawFunctions() {
  rt::registerFunction("TREEDRAWITEM", [](Args a) {
    // The draw struct arrives as an address packed in an integer.
    auto d = reinterpret_cast<DRAWITEMSTRUCT*>(a[0].asInt());
    // A missing open or closed bitmap number becomes 0, which means no bitmap.
    std::vector<int> bmp = intList(a[6]);
    return Value(TreeDrawItem(d, a[1].asString(), int(a[2].asInt()), int(a[3].asInt()), int(a[4].asInt()), intList(a[5]),
                              {bmp.size() > 0 ? bmp[0] : 0, bmp.size() > 1 ? bmp[1] : 0}, handleList(a[7]), a[8].asBool()));
  });
  rt::registerFunction("TREEMEASURE", [](Args a) {
    return Value(TreeMeasure(reinterpret_cast<MEASUREITEMSTRUCT*>(a[0].asInt()), int(a[1].asInt())));
  });
  rt::registerFunction("LBXGETID", [](Args a) { return Value(LbxGetId(reinterpret_cast<DRAWITEMSTRUCT*>(a[0].asInt()))); });
  rt::registerFunction("LBGETRECT", [](Args a) {
    RECT r = LbGetRect(HWND(a[0].asInt()), int(a[1].asInt()));
    // The rectangle is answered as top, left, bottom, right.
    return Value::array({Value(r.top), Value(r.left), Value(r.bottom), Value(r.right)});
  });
  rt::registerFunction("LPTODP", [](Args a) {
    // aPoint {x, y} converted in place.
    if (!a[1].isArray() || a[1].asArray()->items.size() < 2) return Value(false);
    auto& it = a[1].asArray()->items;
    POINT p{int(it[0].asInt()), int(it[1].asInt())};
    if (!LPtoDPPoint(HDC(a[0].asInt()), p)) return Value(false);
    it[0] = Value(p.x);
    it[1] = Value(p.y);
    return Value(true);
  });
  rt::registerFunction("SETMASKED", [](Args a) {
    SetMasked(HGDI(a[0].asInt()), COLORREF(a[1].asInt()));
    return Value();
  });
}

}  // namespace rb
