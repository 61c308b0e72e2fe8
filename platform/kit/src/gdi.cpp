// Device contexts and graphic objects over QPainter.
#include <FreeImage.h>

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cmath>
#include <map>
#include <unordered_map>

#include "internal.h"

namespace kit {

// COLORREF keeps red in the low byte, green in the next and blue in the third, so 0x0000FF is pure
// red; any high byte is dropped.
QColor QColorOf(COLORREF c) { return QColor(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255)); }
// The inverse of QColorOf; the colour's alpha is lost.
COLORREF ColorRefOf(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// ---------------------------------------------------------------- objects
struct GdiObj {
  // One of the OBJ_ kinds, 0 never being stored for a live object; LoadIcon rewrites a loaded
  // bitmap's kind to OBJ_ICON.
  int type = 0;
  // Set only by GetStockObject; DeleteObject refuses such objects, because the same handle is
  // shared by every caller of the cache.
  bool stock = false;
  // font
  LOGFONT lf;
  // Built once by makeQFont when the font is created; dcFont starts from it.
  QFont font;
  // The font as device contexts draw it, kept for the last pixel size asked (-1: unscaled),
  // so text after text reuses one resolved font.
  QFont dcFont;
  // -2 matches neither value dcFont computes (-1 or a positive size), so the first use always
  // resolves the font.
  int dcPx = -2;
  // pen / brush
  int style = 0, width = 1;
  COLORREF color = 0;
  // Only answers GetBrushBitmap; the brush draws with the image it took from the bitmap when it
  // was made.
  HGDI patternBmp = 0;
  // bitmap / icon / cursor
  QImage img;
  QCursor cursor;
  HWND owner = 0;
};
// The table owns every object: a handle is its key, and erasing the entry frees the object.
static std::unordered_map<HGDI, std::unique_ptr<GdiObj>> g_objs;
// Handles count up from this base and are never reused, starting apart from the device-context
// handles.
static HGDI g_nextObj = 0x200000;

// Null for an unknown or deleted handle; every accessor below checks for it.
static GdiObj* obj(HGDI h) {
  auto it = g_objs.find(h);
  return it == g_objs.end() ? nullptr : it->second.get();
}
static HGDI addObj(std::unique_ptr<GdiObj> o) {
  HGDI h = g_nextObj++;
  g_objs[h] = std::move(o);
  return h;
}

// Names are compared in upper case, so "arial" maps like "Arial"; an empty name gets the sans
// family and any unlisted face passes through unchanged.
static QString mapFace(const std::string& face) {
  std::string f = Upper(face);
  if (f.empty() || f == "MS SANS SERIF" || f == "ARIAL" || f == "TAHOMA" || f == "VERDANA" || f == "MS SHELL DLG" ||
      f == "SYSTEM" || f == "HELV" || f == "SEGOE UI")
    return "Liberation Sans";
  if (f == "ARIAL NARROW") return "Liberation Sans Narrow";
  if (f == "TIMES NEW ROMAN" || f == "TIMES" || f == "MS SERIF" || f == "TMS RMN") return "Liberation Serif";
  if (f == "COURIER NEW" || f == "COURIER" || f == "LUCIDA CONSOLE" || f == "FIXEDSYS" || f == "TERMINAL") return "Liberation Mono";
  return Q(face);
}

// A negative height is the em size in pixels, a positive one the cell height divided by 1.15, and
// zero gives 11 px; for example 23 becomes lround(20.0) = 20 px.
static QFont makeQFont(const LOGFONT& lf) {
  QFont f(mapFace(lf.face));
  int px = 11;
  if (lf.height < 0) px = -lf.height;
  else if (lf.height > 0) px = std::max(1, int(std::lround(lf.height / 1.15)));  // cell height to em
  // "MS Sans Serif" is a bitmap face: a size below its smallest (8 points) gets the smallest,
  // and its width follows the size.
  bool bitmapFace = Upper(lf.face) == "MS SANS SERIF";
  if (bitmapFace) px = std::max(px, 11);
  f.setPixelSize(std::max(px, 1));
  // A weight of zero or below means FW_NORMAL; the rest is clamped to the 100..900 range QFont
  // takes.
  int w = lf.weight <= 0 ? FW_NORMAL : lf.weight;
  f.setWeight(QFont::Weight(std::clamp(w, 100, 900)));
  f.setItalic(lf.italic);
  f.setUnderline(lf.underline);
  f.setStrikeOut(lf.strikeOut);
  // The stretch is the asked average width as a percentage of the face's natural one: width 3 over
  // a natural 6 gives 50; it is clamped to 1..4000.
  if (lf.width > 0 && !bitmapFace) {
    QFontMetrics fm(f);
    int natural = std::max(1, fm.averageCharWidth());
    f.setStretch(std::clamp(lf.width * 100 / natural, 1, 4000));
  }
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

// The QFont is built here once, so later drawing only rescales a copy of it.
HGDI CreateFont(const LOGFONT& lf) {
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_FONT;
  o->lf = lf;
  o->font = makeQFont(lf);
  return addObj(std::move(o));
}
// A handle that is no font gives a default LOGFONT.
LOGFONT GetFontInfo(HGDI h) {
  auto o = obj(h);
  return o && o->type == OBJ_FONT ? o->lf : LOGFONT{};
}
// A handle that is no font gives the application font.
QFont QFontOf(HGDI h) {
  auto o = obj(h);
  return o && o->type == OBJ_FONT ? o->font : QApplication::font();
}
// Only the values are stored; qpen turns them into a QPen per drawing call, scaled by that DC's
// mapping.
HGDI CreatePen(int style, int width, COLORREF color) {
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_PEN;
  o->style = style;
  o->width = width;
  o->color = color;
  return addObj(std::move(o));
}
HGDI CreateSolidBrush(COLORREF color) {
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_BRUSH;
  o->style = BS_SOLID;
  o->color = color;
  return addObj(std::move(o));
}
// The hatch index goes into width; qbrush clamps it to its six patterns.
HGDI CreateHatchBrush(int hatch, COLORREF color) {
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_BRUSH;
  o->style = BS_HATCHED;
  o->width = hatch;
  o->color = color;
  return addObj(std::move(o));
}
// The pattern image is taken now, so an unknown bitmap handle gives a brush with a null image.
HGDI CreatePatternBrush(HGDI bmp) {
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_BRUSH;
  o->style = BS_PATTERN;
  o->patternBmp = bmp;
  if (auto b = obj(bmp)) o->img = b->img;
  return addObj(std::move(o));
}
// Each kind is created on its first request and the same handle is returned afterwards; any value
// not listed, fonts included, gets its own cached 11-pixel "MS Sans Serif" font.
HGDI GetStockObject(int which) {
  static std::map<int, HGDI> stock;
  auto it = stock.find(which);
  if (it != stock.end()) return it->second;
  HGDI h = 0;
  switch (which) {
    case WHITE_BRUSH: h = CreateSolidBrush(0xFFFFFF); break;
    case LTGRAY_BRUSH: h = CreateSolidBrush(RGB(192, 192, 192)); break;
    case GRAY_BRUSH: h = CreateSolidBrush(RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: h = CreateSolidBrush(RGB(64, 64, 64)); break;
    case BLACK_BRUSH: h = CreateSolidBrush(0); break;
    // A null brush is a solid brush with its style replaced, so qbrush draws nothing with it.
    case NULL_BRUSH: h = CreateSolidBrush(0); obj(h)->style = BS_NULL; break;
    case WHITE_PEN: h = CreatePen(PS_SOLID, 1, 0xFFFFFF); break;
    case BLACK_PEN: h = CreatePen(PS_SOLID, 1, 0); break;
    case NULL_PEN: h = CreatePen(PS_NULL, 1, 0); break;
    default: {
      LOGFONT lf;
      lf.face = "MS Sans Serif";
      lf.height = -11;
      h = CreateFont(lf);
    }
  }
  obj(h)->stock = true;
  stock[which] = h;
  return h;
}
// False for an unknown handle and for any stock object.
bool DeleteObject(HGDI h) {
  auto o = obj(h);
  if (!o || o->stock) return false;
  g_objs.erase(h);
  return true;
}
int GetObjectType(HGDI h) {
  auto o = obj(h);
  return o ? o->type : 0;
}
COLORREF GetBrushColor(HGDI h) {
  auto o = obj(h);
  return o ? o->color : 0;
}
HGDI GetBrushBitmap(HGDI h) {
  auto o = obj(h);
  return o && o->style == BS_PATTERN ? o->patternBmp : 0;
}
// An unknown handle counts as a null brush, so a caller draws no fill for it.
bool IsNullBrush(HGDI h) {
  auto o = obj(h);
  return !o || (o->type == OBJ_BRUSH && o->style == BS_NULL);
}
void DestroyGdiForWindow(HWND) {}

// ---------------------------------------------------------------- bitmaps
HGDI BitmapFromImage(const QImage& img) {
  // Every bitmap is stored in one 32-bit format, which the pixel loops in this file read as QRgb.
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_BITMAP;
  o->img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return addObj(std::move(o));
}
HGDI CreateBitmap(int w, int h, COLORREF fill) {
  // A zero or negative size becomes 1, so the image is never null.
  QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
  img.fill(QColorOf(fill));
  return BitmapFromImage(img);
}
// The pointer is into the object table: edits change the bitmap in place, and it is invalid once
// DeleteObject erases the handle.
QImage* ImageOf(HGDI h) {
  auto o = obj(h);
  return o && (o->type == OBJ_BITMAP || o->type == OBJ_ICON) ? &o->img : nullptr;
}
int BitmapWidth(HGDI h) {
  auto i = ImageOf(h);
  return i ? i->width() : 0;
}
int BitmapHeight(HGDI h) {
  auto i = ImageOf(h);
  return i ? i->height() : 0;
}
// Scans every pixel and returns true at the first that is not fully opaque; a fully opaque bitmap
// costs a full pass.
bool BitmapHasAlpha(HGDI h) {
  auto i = ImageOf(h);
  if (!i) return false;
  for (int y = 0; y < i->height(); ++y) {
    auto line = reinterpret_cast<const QRgb*>(i->constScanLine(y));
    for (int x = 0; x < i->width(); ++x)
      if (qAlpha(line[x]) != 255) return true;
  }
  return false;
}

// FreeImage is initialised on the first call only; the type comes from the file's content, then
// from its name, and an unknown or unreadable type gives a null image.
static QImage decodeWithFreeImage(const std::string& path) {
  static bool init = false;
  if (!init) {
    FreeImage_Initialise(FALSE);
    init = true;
  }
  FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.c_str(), 0);
  if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(path.c_str());
  if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif)) return {};
  FIBITMAP* dib = FreeImage_Load(fif, path.c_str(), 0);
  if (!dib) return {};
  FIBITMAP* b32 = FreeImage_ConvertTo32Bits(dib);
  FreeImage_Unload(dib);
  if (!b32) return {};
  int w = int(FreeImage_GetWidth(b32)), h = int(FreeImage_GetHeight(b32));
  QImage img(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    // FreeImage rows run bottom-up, so row y of the result is source row h-1-y.
    const BYTE* src = FreeImage_GetScanLine(b32, h - 1 - y);  // bottom-up
    std::memcpy(img.scanLine(y), src, size_t(w) * 4);
  }
  FreeImage_Unload(b32);
  return img;
}

// Qt's loaders are tried first; a path starting with ':' is a Qt resource, which FreeImage cannot
// open, so a failed load ends there.
static QImage loadAnyImage(const std::string& path) {
  QImage img;
  if (img.load(QString::fromLocal8Bit(path.c_str()))) return img;
  if (!path.empty() && path[0] == ':') return {};
  return decodeWithFreeImage(path);
}

// 0 when the file cannot be decoded at all.
HGDI LoadImageFile(const std::string& path) {
  QImage img = loadAnyImage(path);
  return img.isNull() ? 0 : BitmapFromImage(img);
}
HGDI LoadBitmap(const std::string& name) {
  std::string p = FindResourcePath("bitmaps", name);
  return p.empty() ? 0 : LoadImageFile(p);
}
// An existing file is loaded first; a name that is no file, or a file that fails to decode, is
// then looked up among the bitmap resources.
HGDI ReadBitmap(const std::string& name) {
  if (name.empty()) return 0;
  if (QFileInfo(QString::fromLocal8Bit(name.c_str())).isFile()) {
    if (HGDI h = LoadImageFile(name)) return h;
  }
  return LoadBitmap(name);
}
// Tries the name as a file, then with .ico and .png, then the icon and bitmap resources; the
// result is marked OBJ_ICON, which ImageOf still accepts but SelectObject does not select.
HGDI LoadIcon(const std::string& name) {
  HGDI h = 0;
  for (std::string f : {name, name + ".ico", name + ".png"})
    if (QFileInfo(QString::fromLocal8Bit(f.c_str())).isFile() && (h = LoadImageFile(f))) break;
  if (!h) {
    std::string p = FindResourcePath("icons", name);
    if (p.empty()) p = FindResourcePath("bitmaps", name);
    if (!p.empty()) h = LoadImageFile(p);
  }
  if (h) obj(h)->type = OBJ_ICON;
  return h;
}
// The name picks a built-in shape case-insensitively (an arrow when unknown); an image in the
// cursor resources replaces it, with its hot spot at the top left. Each call makes a new object.
HGDI LoadCursor(const std::string& name) {
  std::string n = Upper(name);
  Qt::CursorShape s = Qt::ArrowCursor;
  if (n == "HAND") s = Qt::PointingHandCursor;
  else if (n == "WAIT") s = Qt::WaitCursor;
  else if (n == "IBEAM") s = Qt::IBeamCursor;
  else if (n == "SIZENS") s = Qt::SizeVerCursor;
  else if (n == "SIZEWE") s = Qt::SizeHorCursor;
  else if (n == "SIZENWSE") s = Qt::SizeFDiagCursor;
  else if (n == "SIZENESW") s = Qt::SizeBDiagCursor;
  else if (n == "SIZEALL" || n == "CATCH") s = Qt::SizeAllCursor;
  else if (n == "NO") s = Qt::ForbiddenCursor;
  else if (n == "CROSS") s = Qt::CrossCursor;
  else if (n == "DRAG") s = Qt::DragMoveCursor;
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_CURSOR;
  o->cursor = QCursor(s);
  std::string p = FindResourcePath("cursors", name);
  if (!p.empty()) {
    QImage img = loadAnyImage(p);
    if (!img.isNull()) o->cursor = QCursor(QPixmap::fromImage(img), 0, 0);
  }
  return addObj(std::move(o));
}
// A handle that is no cursor makes the window use its parent's cursor again.
void SetWindowCursor(HWND h, HGDI cursor) {
  auto w = WidgetOf(h);
  auto o = obj(cursor);
  if (!w) return;
  if (o && o->type == OBJ_CURSOR) w->setCursor(o->cursor);
  else w->unsetCursor();
}
// Only fully opaque pixels whose RGB equals from are replaced; in premultiplied pixels only opaque
// ones hold the plain colour, so translucent pixels are left alone.
void RecolorBitmap(HGDI bmp, COLORREF from, COLORREF to) {
  auto i = ImageOf(bmp);
  if (!i) return;
  QRgb f = QColorOf(from).rgb(), t = QColorOf(to).rgb();
  for (int y = 0; y < i->height(); ++y) {
    auto line = reinterpret_cast<QRgb*>(i->scanLine(y));
    for (int x = 0; x < i->width(); ++x)
      if ((line[x] | 0xFF000000) == (f | 0xFF000000) && qAlpha(line[x]) == 255) line[x] = t;
  }
}

// ---------------------------------------------------------------- device contexts
struct DCState {
  // The selected objects; 0 means none selected, which qpen and prep turn into a black pen and a
  // white brush.
  HGDI font = 0, brush = 0, pen = 0, bitmap = 0;
  COLORREF text = 0, bk = 0xFFFFFF;
  int bkMode = OPAQUE, rop = R2_COPYPEN;
  // pos is the current point in logical units for LineTo; brushOrg shifts pattern brushes.
  POINT pos, brushOrg;
  int mapMode = MM_TEXT;
  // The origins and extents mapPt uses; the extents only matter outside MM_TEXT.
  POINT wOrg, vOrg;
  POINT wExt{1, 1}, vExt{1, 1};
};
struct DCRec {
  // A memory DC has no painter until it first draws into a selected bitmap.
  QPainter* p = nullptr;
  // When true, DeleteDC ends and deletes the painter; a window DC shares its window's painter and
  // leaves this false.
  bool ownsPainter = false;
  // The device that gives the DPI and the font metrics.
  QPaintDevice* dev = nullptr;
  HWND wnd = 0;
  // Marks a DC whose painter must be given back through ReleaseDC.
  bool windowDC = false;
  bool memory = false;
  DCState st;
  // SaveDC pushes copies of st here; RestoreDC pops back to one.
  std::vector<DCState> saved;
};
static std::unordered_map<HDC, std::unique_ptr<DCRec>> g_dcs;
static HDC g_nextDC = 0x300000;
// All window DCs open on one window share one painter; the count tracks how many are still open.
static std::unordered_map<HWND, std::pair<QPainter*, int>> g_wndPainters;  // painter on a window's backing, users

static DCRec* dcr(HDC h) {
  auto it = g_dcs.find(h);
  return it == g_dcs.end() ? nullptr : it->second.get();
}

// Without a device the painter's own is used; a DC for a window starts with that window's font and
// its palette's text and background colours.
HDC MakeDC(QPainter* p, HWND wnd, bool owns, QPaintDevice* dev) {
  auto d = std::make_unique<DCRec>();
  d->p = p;
  d->ownsPainter = owns;
  d->wnd = wnd;
  d->dev = dev ? dev : (p ? p->device() : nullptr);
  if (auto w = WidgetOf(wnd)) {
    d->st.font = GetWindowFont(wnd);
    d->st.text = ColorRefOf(w->palette().color(QPalette::WindowText));
    d->st.bk = ColorRefOf(w->palette().color(QPalette::Window));
  }
  HDC h = g_nextDC++;
  g_dcs[h] = std::move(d);
  return h;
}
// The caller keeps the painter; DeleteDC does not end it.
HDC CreateDCForPainter(QPainter* p) { return MakeDC(p, 0, false); }
// The DC owns this painter, so DeleteDC ends it.
HDC CreateDCForDevice(QPaintDevice* dev) {
  auto p = new QPainter(dev);
  return MakeDC(p, 0, true, dev);
}
// The argument is not read; the DC draws into whichever bitmap is selected next.
HDC CreateCompatibleDC(HDC) {
  HDC h = MakeDC(nullptr, 0, false);
  dcr(h)->memory = true;
  return h;
}
// Only an owned painter is ended here; a window DC must go through ReleaseDC to give back the
// shared painter.
bool DeleteDC(HDC h) {
  auto d = dcr(h);
  if (!d) return false;
  if (d->ownsPainter && d->p) {
    d->p->end();
    delete d->p;
  }
  g_dcs.erase(h);
  return true;
}
HWND WindowFromDC(HDC h) {
  auto d = dcr(h);
  return d ? d->wnd : 0;
}

// A window DC paints into the window's backing pixmap; the window shows it at once.
static QPainter* windowPainter(HWND h) {
  auto r = Rec(h);
  if (!r || !r->w) return nullptr;
  auto& wp = g_wndPainters[h];
  if (wp.first) {
    ++wp.second;
    return wp.first;
  }
  qreal dpr = r->w->devicePixelRatioF();
  QSize need = r->w->size() * dpr;
  if (r->backing.size() != need || r->backing.isNull()) {
    QPixmap n(need.isEmpty() ? QSize(1, 1) : need);
    n.setDevicePixelRatio(dpr);
    n.fill(Qt::transparent);
    r->backing = n;
  }
  wp = {new QPainter(&r->backing), 1};
  return wp.first;
}
// When the last user goes, the painter is ended and the window asked to repaint (unless a paint is
// already running), repainting only from the backing when it is marked valid.
static void releaseWindowPainter(HWND h, bool blit) {
  auto it = g_wndPainters.find(h);
  if (it == g_wndPainters.end()) return;
  if (--it->second.second > 0) return;
  it->second.first->end();
  delete it->second.first;
  g_wndPainters.erase(it);
  if (auto r = Rec(h); r && blit && !r->inPaint) {
    r->blitOnly = r->backingValid;
    if (r->w) r->w->update();
  }
}

// 0 when the window is unknown or has no widget.
HDC GetDC(HWND h) {
  QPainter* p = windowPainter(h);
  if (!p) return 0;
  HDC dc = MakeDC(p, h, false);
  dcr(dc)->windowDC = true;
  return dc;
}
// The DC's own window wins over h, so the painter goes back to the window it came from.
int ReleaseDC(HWND h, HDC dc) {
  auto d = dcr(dc);
  if (!d) return 0;
  bool win = d->windowDC;
  HWND wnd = d->wnd ? d->wnd : h;
  g_dcs.erase(dc);
  if (win) releaseWindowPainter(wnd, true);
  return 1;
}
// The whole client rect is reported as the area to paint and fErase is always true; the background
// is erased only while a paint event is running.
HDC BeginPaint(HWND h, PAINTSTRUCT* ps) {
  auto r = Rec(h);
  if (!r) return 0;
  HDC dc = GetDC(h);
  if (ps) {
    ps->hdc = dc;
    ps->fErase = true;
    ps->rcPaint = GetClientRect(h);
  }
  r->validated = true;
  // Erase first, as the system does.
  if (r->inPaint) SendMessage(h, WM_ERASEBKGND, dc, 0);
  return dc;
}
void EndPaint(HWND h, PAINTSTRUCT* ps) {
  if (ps && ps->hdc) {
    ReleaseDC(h, ps->hdc);
    ps->hdc = 0;
  }
}

// MM_TEXT only shifts by the origins; other modes also scale by viewport over window extent (a
// zero window extent counts as 1). In MM_LOMETRIC at 96 DPI, x = 254 becomes 96 px and y = 254
// becomes -96, so y grows upward.
static QPointF mapPt(DCRec* d, double x, double y) {
  auto& s = d->st;
  if (s.mapMode == MM_TEXT) return {x - s.wOrg.x + s.vOrg.x, y - s.wOrg.y + s.vOrg.y};
  double sx = double(s.vExt.x) / (s.wExt.x ? s.wExt.x : 1), sy = double(s.vExt.y) / (s.wExt.y ? s.wExt.y : 1);
  return {(x - s.wOrg.x) * sx + s.vOrg.x, (y - s.wOrg.y) * sy + s.vOrg.y};
}
// The absolute horizontal scale, used for pen widths, corner radii and image sizes.
static double scaleX(DCRec* d) {
  auto& s = d->st;
  return s.mapMode == MM_TEXT ? 1.0 : std::fabs(double(s.vExt.x) / (s.wExt.x ? s.wExt.x : 1));
}

// Memory DCs draw into their selected bitmap.
static QPainter* painter(DCRec* d) {
  // The painter is opened on the selected bitmap when first needed; with no bitmap there is
  // nothing to draw on and null is returned.
  if (d->memory) {
    if (d->p) return d->p;
    auto img = ImageOf(d->st.bitmap);
    if (!img) return nullptr;
    d->p = new QPainter(img);
    d->ownsPainter = true;
    return d->p;
  }
  return d->p;
}
QPainter* PainterOf(HDC h) {
  auto d = dcr(h);
  return d ? painter(d) : nullptr;
}

// No pen selected gives a black cosmetic one-pixel pen; widths of 1 or less stay cosmetic, wider
// ones scale, so width 10 in MM_LOMETRIC at 96 DPI draws about 3.78 px.
static QPen qpen(DCRec* d) {
  auto o = obj(d->st.pen);
  if (!o) return QPen(Qt::black, 0);
  if (o->style == PS_NULL) return QPen(Qt::NoPen);
  QPen p(QColorOf(o->color));
  double w = o->width <= 1 ? 0 : o->width * scaleX(d);
  p.setWidthF(w);
  switch (o->style) {
    case PS_DASH: p.setStyle(Qt::DashLine); break;
    case PS_DOT: p.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: p.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: p.setStyle(Qt::DashDotDotLine); break;
    default: p.setStyle(Qt::SolidLine);
  }
  p.setCapStyle(Qt::FlatCap);
  p.setJoinStyle(Qt::MiterJoin);
  return p;
}
// An unknown handle paints white; a pattern tiles from the DC's brush origin and a hatch index
// outside 0..5 is clamped into the table.
static QBrush qbrush(DCRec* d, HGDI h) {
  auto o = obj(h);
  if (!o) return QBrush(Qt::white);
  switch (o->style) {
    case BS_NULL: return QBrush(Qt::NoBrush);
    case BS_PATTERN: {
      QBrush b(o->img);
      b.setTransform(QTransform::fromTranslate(d->st.brushOrg.x, d->st.brushOrg.y));
      return b;
    }
    case BS_HATCHED: {
      static const Qt::BrushStyle hs[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern, Qt::BDiagPattern,
                                          Qt::CrossPattern, Qt::DiagCrossPattern};
      return QBrush(QColorOf(o->color), hs[std::clamp(o->width, 0, 5)]);
    }
    default: return QBrush(QColorOf(o->color));
  }
}
// Every drawing call goes through here: it rejects a DC whose painter is missing or inactive, then
// sets pen, brush (white when none is selected) and XOR composition for R2_XORPEN and R2_NOT, so a
// call's changes to the painter do not carry into the next.
static QPainter* prep(HDC h, DCRec*& d) {
  d = dcr(h);
  if (!d) return nullptr;
  QPainter* p = painter(d);
  if (!p || !p->isActive()) return nullptr;
  p->setPen(qpen(d));
  p->setBrush(d->st.brush ? qbrush(d, d->st.brush) : QBrush(Qt::white));
  p->setCompositionMode(d->st.rop == R2_XORPEN || d->st.rop == R2_NOT ? QPainter::RasterOp_SourceXorDestination
                                                                       : QPainter::CompositionMode_SourceOver);
  return p;
}
// Outside MM_TEXT the pixel size is scaled by the vertical extents, so a 40 px font in MM_LOMETRIC
// at 96 DPI draws at lround(15.1) = 15 px; the result is cached per size, so a font switching
// between DCs of different scales resolves again on each switch.
static QFont dcFont(DCRec* d) {
  GdiObj* o = obj(d->st.font);
  if (o && o->type != OBJ_FONT) o = nullptr;
  QFont f = o ? o->font : QApplication::font();
  int px = -1;
  if (d->st.mapMode != MM_TEXT) {
    double s = std::fabs(double(d->st.vExt.y) / (d->st.wExt.y ? d->st.wExt.y : 1));
    px = std::max(1, int(std::lround(f.pixelSize() * s)));
  }
  if (o && o->dcPx == px) return o->dcFont;
  if (px > 0) f.setPixelSize(px);
  // Device-context text is drawn as GDI draws it, glyph after glyph without kerning: plain
  // text skips shaping, which costs more than drawing it (a report writes tens of thousands
  // of short texts, and pages replay with the same setting).
  f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
  if (o) o->dcFont = f, o->dcPx = px;
  return f;
}

// Returns the handle that was selected before, or 0 for an unknown DC or object and for kinds not
// listed (icons, cursors), which change nothing.
HGDI SelectObject(HDC h, HGDI o) {
  auto d = dcr(h);
  auto g = obj(o);
  if (!d || !g) return 0;
  HGDI old = 0;
  switch (g->type) {
    case OBJ_FONT: old = d->st.font; d->st.font = o; break;
    case OBJ_BRUSH: old = d->st.brush; d->st.brush = o; break;
    case OBJ_PEN: old = d->st.pen; d->st.pen = o; break;
    case OBJ_BITMAP:
      old = d->st.bitmap;
      // The painter on the old bitmap is ended so that the next drawing opens one on the new
      // bitmap.
      if (d->memory && d->p) {
        d->p->end();
        delete d->p;
        d->p = nullptr;
      }
      d->st.bitmap = o;
      break;
  }
  return old;
}
HGDI GetCurrentObject(HDC h, int type) {
  auto d = dcr(h);
  if (!d) return 0;
  switch (type) {
    case OBJ_FONT: return d->st.font;
    case OBJ_BRUSH: return d->st.brush;
    case OBJ_PEN: return d->st.pen;
    case OBJ_BITMAP: return d->st.bitmap;
  }
  return 0;
}
// Each setter returns the old value, and 0 for an unknown DC.
COLORREF SetTextColor(HDC h, COLORREF c) {
  auto d = dcr(h);
  if (!d) return 0;
  return std::exchange(d->st.text, c);
}
COLORREF GetTextColor(HDC h) {
  auto d = dcr(h);
  return d ? d->st.text : 0;
}
COLORREF SetBkColor(HDC h, COLORREF c) {
  auto d = dcr(h);
  if (!d) return 0;
  return std::exchange(d->st.bk, c);
}
COLORREF GetBkColor(HDC h) {
  auto d = dcr(h);
  return d ? d->st.bk : 0;
}
int SetBkMode(HDC h, int m) {
  auto d = dcr(h);
  if (!d) return 0;
  return std::exchange(d->st.bkMode, m);
}
int GetBkMode(HDC h) {
  auto d = dcr(h);
  return d ? d->st.bkMode : 0;
}
int SetROP2(HDC h, int r) {
  auto d = dcr(h);
  if (!d) return 0;
  return std::exchange(d->st.rop, r);
}
POINT SetBrushOrg(HDC h, int x, int y) {
  auto d = dcr(h);
  if (!d) return {};
  return std::exchange(d->st.brushOrg, POINT{x, y});
}
// Returns the new depth, 1 for the first save.
int SaveDC(HDC h) {
  auto d = dcr(h);
  if (!d) return 0;
  d->saved.push_back(d->st);
  return int(d->saved.size());
}
// A positive n restores the n-th save and drops it and all later ones; a negative n counts from
// the top, so with three saves -1 restores the third and leaves two. n = 0 wraps to a huge index
// and fails.
bool RestoreDC(HDC h, int n) {
  auto d = dcr(h);
  if (!d || d->saved.empty()) return false;
  size_t idx = n < 0 ? d->saved.size() + n : size_t(n - 1);
  if (idx >= d->saved.size()) return false;
  d->st = d->saved[idx];
  d->saved.resize(idx);
  return true;
}

// 96 when the DC has no device, as a memory DC does.
static int deviceDpi(DCRec* d) {
  if (d->dev) return d->dev->logicalDpiX();
  return 96;
}
// The metric and English modes set the window extent to their units per inch and the viewport to
// the DPI with y negated (MM_TWIPS: 1440 units to one inch, y upward); MM_ISOTROPIC and
// MM_ANISOTROPIC keep the extents they had.
int SetMapMode(HDC h, int mode) {
  auto d = dcr(h);
  if (!d) return 0;
  int old = d->st.mapMode;
  d->st.mapMode = mode;
  int dpi = deviceDpi(d);
  int per = 0;
  switch (mode) {
    case MM_LOMETRIC: per = 254; break;
    case MM_HIMETRIC: per = 2540; break;
    case MM_LOENGLISH: per = 100; break;
    case MM_HIENGLISH: per = 1000; break;
    case MM_TWIPS: per = 1440; break;
  }
  if (per) {
    d->st.wExt = {per, per};
    d->st.vExt = {dpi, -dpi};
  } else if (mode == MM_TEXT) {
    d->st.wExt = {1, 1};
    d->st.vExt = {1, 1};
  }
  return old;
}
int GetMapMode(HDC h) {
  auto d = dcr(h);
  return d ? d->st.mapMode : 0;
}
void SetWindowExt(HDC h, int cx, int cy) {
  // Extents change only in modes whose value is at least MM_ISOTROPIC; in any other mode the call
  // is ignored.
  if (auto d = dcr(h); d && d->st.mapMode >= MM_ISOTROPIC) d->st.wExt = {cx, cy};
}
void SetWindowOrg(HDC h, int x, int y) {
  if (auto d = dcr(h)) d->st.wOrg = {x, y};
}
void SetViewportExt(HDC h, int cx, int cy) {
  if (auto d = dcr(h); d && d->st.mapMode >= MM_ISOTROPIC) d->st.vExt = {cx, cy};
}
void SetViewportOrg(HDC h, int x, int y) {
  if (auto d = dcr(h)) d->st.vOrg = {x, y};
}
// An unknown DC returns the point unchanged; the mapped point is rounded to the nearest pixel.
POINT LPtoDP(HDC h, POINT p) {
  auto d = dcr(h);
  if (!d) return p;
  QPointF q = mapPt(d, p.x, p.y);
  return {int(std::lround(q.x())), int(std::lround(q.y()))};
}
// The inverse of mapPt, rounded to the nearest logical unit.
POINT DPtoLP(HDC h, POINT p) {
  auto d = dcr(h);
  if (!d) return p;
  auto& s = d->st;
  double sx = s.mapMode == MM_TEXT ? 1 : double(s.vExt.x) / (s.wExt.x ? s.wExt.x : 1);
  double sy = s.mapMode == MM_TEXT ? 1 : double(s.vExt.y) / (s.wExt.y ? s.wExt.y : 1);
  return {int(std::lround((p.x - s.vOrg.x) / sx + s.wOrg.x)), int(std::lround((p.y - s.vOrg.y) / sy + s.wOrg.y))};
}
// A window DC reports the screen's size rather than its window's; without a device the screen size
// is used, or 1024x768 without a screen, with 96 DPI. Sizes in millimetres follow from pixels and
// DPI: 1920 px at 96 DPI gives 508.
int GetDeviceCaps(HDC h, int index) {
  auto d = dcr(h);
  QPaintDevice* dev = d ? (d->dev ? d->dev : (d->p ? d->p->device() : nullptr)) : nullptr;
  QScreen* scr = QGuiApplication::primaryScreen();
  int w = dev ? dev->width() : (scr ? scr->geometry().width() : 1024);
  int hh = dev ? dev->height() : (scr ? scr->geometry().height() : 768);
  int dpx = dev ? dev->logicalDpiX() : 96, dpy = dev ? dev->logicalDpiY() : 96;
  if (d && d->wnd && scr) {
    w = scr->geometry().width();
    hh = scr->geometry().height();
  }
  switch (index) {
    case HORZRES: return w;
    case VERTRES: return hh;
    case LOGPIXELSX: return dpx;
    case LOGPIXELSY: return dpy;
    case HORZSIZE: return int(w * 25.4 / dpx);
    case VERTSIZE: return int(hh * 25.4 / dpy);
  }
  return 0;
}

// ---------------------------------------------------------------- text
bool TextOut(HDC h, int x, int y, const std::string& text) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return false;
  QFont f = dcFont(d);
  p->setFont(f);
  QFontMetrics fm(f, p->device());
  QString s = Q(text);
  QPointF at = mapPt(d, x, y);
  // Measured only for the opaque background: shaping the text costs as much as drawing it.
  if (d->st.bkMode == OPAQUE) p->fillRect(QRectF(at.x(), at.y(), fm.horizontalAdvance(s), fm.height()), QColorOf(d->st.bk));
  p->setPen(QColorOf(d->st.text));
  auto lf = GetFontInfo(d->st.font);
  if (lf.escapement) {
    p->save();
    p->translate(at);
    p->rotate(-lf.escapement / 10.0);
    p->drawText(QPointF(0, fm.ascent()), s);
    p->restore();
  } else {
    p->drawText(QPointF(at.x(), at.y() + fm.ascent()), s);
  }
  return true;
}

// DT_CALCRECT only measures, with unlimited width unless words break, and sets right and bottom;
// it works even without a painter. Otherwise the text is drawn clipped to the rectangle unless
// DT_NOCLIP, "&" marks a mnemonic unless DT_NOPREFIX, and the text height is returned.
int DrawText(HDC h, const std::string& text, RECT* r, int flags) {
  DCRec* d;
  QPainter* p = prep(h, d);
  QFont f = d ? dcFont(d) : QApplication::font();
  if (!r) return 0;
  QPointF tl = d ? mapPt(d, r->left, r->top) : QPointF(r->left, r->top);
  QPointF br = d ? mapPt(d, r->right, r->bottom) : QPointF(r->right, r->bottom);
  QRectF rc = QRectF(tl, br).normalized();
  int qf = 0;
  qf |= (flags & DT_CENTER) ? Qt::AlignHCenter : (flags & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  if (flags & DT_SINGLELINE) {
    qf |= Qt::TextSingleLine;
    qf |= (flags & DT_VCENTER) ? Qt::AlignVCenter : (flags & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  } else {
    qf |= Qt::AlignTop;
  }
  if (flags & DT_WORDBREAK) qf |= Qt::TextWordWrap;
  if (flags & DT_EXPANDTABS) qf |= Qt::TextExpandTabs;
  qf |= (flags & DT_NOPREFIX) ? 0 : Qt::TextShowMnemonic;
  // CRLF becomes a single line break so Qt does not count an extra line.
  QString s = Q(text).replace("\r\n", "\n");
  QFontMetricsF fm(f);
  if (flags & DT_CALCRECT) {
    QRectF b = fm.boundingRect(QRectF(rc.left(), rc.top(), (flags & DT_WORDBREAK) ? rc.width() : 1e6, 1e6), qf, s);
    r->right = r->left + int(std::ceil(b.width()));
    r->bottom = r->top + int(std::ceil(b.height()));
    return int(std::ceil(b.height()));
  }
  if (!p) return 0;
  p->setFont(f);
  QRectF used = fm.boundingRect(rc, qf, s);
  // Only the area the text covers, cut to the rectangle, gets the background colour.
  if (d->st.bkMode == OPAQUE) p->fillRect(used.intersected(rc), QColorOf(d->st.bk));
  p->setPen(QColorOf(d->st.text));
  if (!(flags & DT_NOCLIP)) p->save(), p->setClipRect(rc, Qt::IntersectClip);
  // The text is cut to the rectangle's width with a trailing ellipsis.
  if (flags & DT_END_ELLIPSIS) s = fm.elidedText(s, Qt::ElideRight, rc.width());
  p->drawText(rc, qf, s);
  if (!(flags & DT_NOCLIP)) p->restore();
  return int(std::ceil(used.height()));
}

POINT GetTextExtent(HDC h, const std::string& text) {
  auto d = dcr(h);
  QFont f = d ? dcFont(d) : QApplication::font();
  // Measured with the device's metrics (a printer page measures as it prints).
  QPaintDevice* dev = d ? (d->dev ? d->dev : (d->p ? d->p->device() : nullptr)) : nullptr;
  QFontMetrics fm = dev ? QFontMetrics(f, dev) : QFontMetrics(f);
  return {fm.horizontalAdvance(Q(text)), fm.height()};
}
// The sample text only decides the width; the returned height is the font's line height.
int GetTextHeight(HDC h) { return GetTextExtent(h, "Ay").y; }
// How far accented capitals rise above the font's ascent, 0 when they do not.
int AccentRoom(const QFontMetrics& fm) {
  static const QString capitals = QString::fromUtf8("\u00C1\u00C9\u00CD\u00D3\u00DA\u00D1");
  return std::max(0, -fm.tightBoundingRect(capitals).top() - fm.ascent());
}
// The font's height plus room for accents both above and below.
int GetTextLineHeight(HDC h) {
  auto d = dcr(h);
  QFont f = d ? dcFont(d) : QApplication::font();
  QPaintDevice* dev = d ? (d->dev ? d->dev : (d->p ? d->p->device() : nullptr)) : nullptr;
  QFontMetrics fm = dev ? QFontMetrics(f, dev) : QFontMetrics(f);
  return fm.height() + 2 * AccentRoom(fm);
}
int GetTextWidth(HDC h, const std::string& text) { return GetTextExtent(h, text).x; }

// ---------------------------------------------------------------- shapes
POINT MoveTo(HDC h, int x, int y) {
  auto d = dcr(h);
  if (!d) return {};
  // Returns the previous current point; nothing is drawn.
  return std::exchange(d->st.pos, POINT{x, y});
}
bool LineTo(HDC h, int x, int y) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return false;
  p->drawLine(mapPt(d, d->st.pos.x, d->st.pos.y), mapPt(d, x, y));
  // The current point is kept in logical units, so a later mapping change moves where the next
  // line starts.
  d->st.pos = {x, y};
  return true;
}
// For outlines in MM_TEXT the rectangle loses one pixel on the right and bottom, so (0,0,10,10) is
// outlined on columns 0 and 9 and rows 0 and 9, keeping the right and bottom edges exclusive.
static QRectF rectOf(DCRec* d, int l, int t, int r, int b, bool outline) {
  QRectF rc = QRectF(mapPt(d, l, t), mapPt(d, r, b)).normalized();
  if (outline && d->st.mapMode == MM_TEXT) rc.adjust(0, 0, -1, -1);
  return rc;
}
bool Rectangle(HDC h, int l, int t, int r, int b) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return false;
  QRectF rc = rectOf(d, l, t, r, b, true);
  // With no pen the fill grows back to the full rectangle.
  if (p->pen().style() == Qt::NoPen) rc.adjust(0, 0, 1, 1);
  p->drawRect(rc);
  return true;
}
bool RoundRect(HDC h, int l, int t, int r, int b, int w, int hh) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return false;
  p->setRenderHint(QPainter::Antialiasing, true);
  // The corner width and height are diameters; both radii use the horizontal scale.
  p->drawRoundedRect(rectOf(d, l, t, r, b, true), w / 2.0 * scaleX(d), hh / 2.0 * scaleX(d));
  p->setRenderHint(QPainter::Antialiasing, false);
  return true;
}
bool Ellipse(HDC h, int l, int t, int r, int b) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return false;
  p->setRenderHint(QPainter::Antialiasing, true);
  p->drawEllipse(rectOf(d, l, t, r, b, true));
  p->setRenderHint(QPainter::Antialiasing, false);
  return true;
}
bool Polygon(HDC h, const std::vector<POINT>& pts) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return false;
  QPolygonF poly;
  for (auto& pt : pts) poly << mapPt(d, pt.x, pt.y);
  p->drawPolygon(poly);
  return true;
}
bool Polyline(HDC h, const std::vector<POINT>& pts) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return false;
  QPolygonF poly;
  for (auto& pt : pts) poly << mapPt(d, pt.x, pt.y);
  p->drawPolyline(poly);
  return true;
}
// Angles run from the centre to the two points, with y negated because device y grows downward; a
// zero or negative span gains 360, so equal points draw a full circle. From a point on the right
// (0°) to one on top (90°) the span is 90, passed as 1440 sixteenths.
bool Pie(HDC h, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return false;
  QRectF rc = rectOf(d, l, t, r, b, true);
  QPointF c = rc.center(), a = mapPt(d, x1, y1), e = mapPt(d, x2, y2);
  double a1 = std::atan2(-(a.y() - c.y()), a.x() - c.x()) * 180 / M_PI;
  double a2 = std::atan2(-(e.y() - c.y()), e.x() - c.x()) * 180 / M_PI;
  double span = a2 - a1;
  if (span <= 0) span += 360;
  p->setRenderHint(QPainter::Antialiasing, true);
  p->drawPie(rc, int(a1 * 16), int(span * 16));
  p->setRenderHint(QPainter::Antialiasing, false);
  return true;
}
// Fills with the brush passed in, not the selected one, and covers the full rectangle.
int FillRect(HDC h, const RECT& r, HGDI brush) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return 0;
  p->fillRect(rectOf(d, r.left, r.top, r.right, r.bottom, false), qbrush(d, brush));
  return 1;
}
// Draws four one-pixel strips just inside the rectangle with the given brush.
int FrameRect(HDC h, const RECT& r, HGDI brush) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return 0;
  QRectF rc = rectOf(d, r.left, r.top, r.right, r.bottom, false);
  QBrush b = qbrush(d, brush);
  p->fillRect(QRectF(rc.left(), rc.top(), rc.width(), 1), b);
  p->fillRect(QRectF(rc.left(), rc.bottom() - 1, rc.width(), 1), b);
  p->fillRect(QRectF(rc.left(), rc.top(), 1, rc.height()), b);
  p->fillRect(QRectF(rc.right() - 1, rc.top(), 1, rc.height()), b);
  return 1;
}
bool InvertRect(HDC h, const RECT& r) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return false;
  // XOR with white inverts each pixel, and a second call restores it.
  p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p->fillRect(rectOf(d, r.left, r.top, r.right, r.bottom, false), Qt::white);
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  return true;
}
void DrawFocusRect(HDC h, const RECT& r) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return;
  QRectF rc = rectOf(d, r.left, r.top, r.right, r.bottom, true);
  // Drawn with XOR, so drawing the same rectangle again erases it.
  p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  QPen pen(Qt::white, 0, Qt::DotLine);
  p->setPen(pen);
  p->setBrush(Qt::NoBrush);
  p->drawRect(rc);
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}
COLORREF SetPixel(HDC h, int x, int y, COLORREF c) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return 0;
  // Returns the colour asked for.
  p->fillRect(QRectF(mapPt(d, x, y), QSizeF(1, 1)), QColorOf(c));
  return c;
}
// A memory DC reads its selected bitmap; a window DC converts the whole backing to an image on
// each call. A point outside the image gives 0.
COLORREF GetPixel(HDC h, int x, int y) {
  auto d = dcr(h);
  if (!d) return 0;
  QPointF pt = mapPt(d, x, y);
  if (d->memory) {
    auto img = ImageOf(d->st.bitmap);
    if (img && img->valid(int(pt.x()), int(pt.y()))) return ColorRefOf(img->pixelColor(int(pt.x()), int(pt.y())));
    return 0;
  }
  if (auto r = Rec(d->wnd)) {
    QImage img = r->backing.toImage();
    if (img.valid(int(pt.x()), int(pt.y()))) return ColorRefOf(img.pixelColor(int(pt.x()), int(pt.y())));
  }
  return 0;
}
// Raised puts the light colour on the top and left edges and the dark one on the bottom and right;
// sunken swaps them.
void Box3D(HDC h, const RECT& r, bool raised, COLORREF light, COLORREF dark) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return;
  QRectF rc = rectOf(d, r.left, r.top, r.right, r.bottom, true);
  QColor tl = QColorOf(raised ? light : dark), brc = QColorOf(raised ? dark : light);
  p->setPen(QPen(tl, 0));
  p->drawLine(rc.topLeft(), rc.topRight());
  p->drawLine(rc.topLeft(), rc.bottomLeft());
  p->setPen(QPen(brc, 0));
  p->drawLine(rc.bottomLeft(), rc.bottomRight());
  p->drawLine(rc.topRight(), rc.bottomRight());
}
void WndRaised(HDC h, int top, int left, int bottom, int right) {
  // The corners are inclusive, so one is added to right and bottom before rectOf takes a pixel off
  // again.
  Box3D(h, {left, top, right + 1, bottom + 1}, true, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}
void WndInset(HDC h, int top, int left, int bottom, int right) {
  Box3D(h, {left, top, right + 1, bottom + 1}, false, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}
// Black on every edge.
void WndBox(HDC h, int top, int left, int bottom, int right) {
  Box3D(h, {left, top, right + 1, bottom + 1}, true, 0, 0);
}
void GradientFill(HDC h, const RECT& r, COLORREF from, COLORREF to, bool vertical) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return;
  QRectF rc = rectOf(d, r.left, r.top, r.right, r.bottom, false);
  // A vertical gradient runs from the top edge to the bottom one, otherwise from left to right.
  QLinearGradient g(rc.topLeft(), vertical ? rc.bottomLeft() : rc.topRight());
  g.setColorAt(0, QColorOf(from));
  g.setColorAt(1, QColorOf(to));
  p->fillRect(rc, g);
}

// ---------------------------------------------------------------- bitmaps on a DC
static void drawImg(HDC h, const QImage& img, int row, int col, int w, int hh, double opacity = 1.0) {
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p || img.isNull()) return;
  QPointF at = mapPt(d, col, row);
  QRectF target(at, w > 0 && hh > 0 ? QSizeF(w * scaleX(d), hh * scaleX(d)) : QSizeF(img.size()));
  p->setOpacity(opacity);
  p->setRenderHint(QPainter::SmoothPixmapTransform, true);
  p->drawImage(target, img);
  p->setOpacity(1.0);
}
// SRCCOPY goes through drawImg and its scaling; SRCAND, SRCPAINT and SRCINVERT map to the matching
// raster ops, and any other code draws as plain source-over.
void DrawBitmap(HDC h, HGDI bmp, int row, int col, int w, int hh, long long rop) {
  auto img = ImageOf(bmp);
  if (!img) return;
  if (rop == SRCCOPY) {
    drawImg(h, *img, row, col, w, hh);
    return;
  }
  DCRec* d;
  QPainter* p = prep(h, d);
  if (!p) return;
  if (rop == SRCAND) p->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  else if (rop == SRCPAINT) p->setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  else if (rop == SRCINVERT) p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  QPointF at = mapPt(d, col, row);
  p->drawImage(QRectF(at, w > 0 && hh > 0 ? QSizeF(w, hh) : QSizeF(img->size())), *img);
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}
// Pixels whose RGB equals the key become fully transparent; a key that is not fully opaque leaves
// the picture as it is.
static QImage masked(const QImage& src, QRgb key) {
  QImage img = src.convertToFormat(QImage::Format_ARGB32);
  if (qAlpha(key) < 255) return img;  // the picture carries its own transparency
  for (int y = 0; y < img.height(); ++y) {
    auto line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
  }
  return img;
}
void DrawMasked(HDC h, HGDI bmp, int row, int col) {
  auto img = ImageOf(bmp);
  if (!img || img->isNull()) return;
  // The key is the top-left pixel, so a picture whose top-left pixel is translucent is drawn
  // unchanged.
  drawImg(h, masked(*img, img->pixel(0, 0)), row, col, 0, 0);
}
void DrawTransparent(HDC h, HGDI bmp, int row, int col, COLORREF key) {
  auto img = ImageOf(bmp);
  if (!img) return;
  drawImg(h, masked(*img, QColorOf(key).rgb()), row, col, 0, 0);
}
void DrawGray(HDC h, HGDI bmp, int row, int col) {
  auto img = ImageOf(bmp);
  if (!img || img->isNull()) return;
  QImage m = masked(*img, img->pixel(0, 0));
  for (int y = 0; y < m.height(); ++y) {
    auto line = reinterpret_cast<QRgb*>(m.scanLine(y));
    for (int x = 0; x < m.width(); ++x) {
      int a = qAlpha(line[x]);
      if (!a) continue;
      int g = qGray(line[x]);
      // Maps grey levels 0..255 onto 128..255: black becomes 128 and white stays 255.
      g = 128 + g / 2;  // light grey, like a disabled picture
      line[x] = qRgba(g, g, g, a);
    }
  }
  drawImg(h, m, row, col, 0, 0);
}
void DrawAlpha(HDC h, HGDI bmp, int row, int col, int w, int hh, int alpha) {
  auto img = ImageOf(bmp);
  if (!img) return;
  // The alpha is clamped to 0..255 and used as opacity, so 128 draws at about half.
  drawImg(h, *img, row, col, w, hh, std::clamp(alpha, 0, 255) / 255.0);
}
void DrawIcon(HDC h, int row, int col, HGDI icon) {
  auto img = ImageOf(icon);
  if (img) drawImg(h, *img, row, col, 0, 0);
}
bool BitBlt(HDC dst, int x, int y, int w, int hh, HDC src, int sx, int sy, long long rop) {
  // A copy at the same size as the source area.
  return StretchBlt(dst, x, y, w, hh, src, sx, sy, w, hh, rop);
}
bool StretchBlt(HDC dst, int x, int y, int w, int hh, HDC src, int sx, int sy, int sw, int sh, long long rop) {
  auto s = dcr(src);
  if (!s) return false;
  QImage srcImg;
  if (s->memory) {
    // Ending the painter first makes sure everything drawn into the source bitmap is there before
    // it is copied.
    if (s->p && s->p->isActive()) s->p->end(), delete s->p, s->p = nullptr, s->ownsPainter = false;
    auto img = ImageOf(s->st.bitmap);
    if (!img) return false;
    srcImg = img->copy(sx, sy, sw, sh);
  } else if (auto r = Rec(s->wnd)) {
    // A window source is copied from its backing pixmap.
    srcImg = r->backing.toImage().copy(sx, sy, sw, sh);
  }
  if (srcImg.isNull()) return false;
  DCRec* d;
  QPainter* p = prep(dst, d);
  if (!p) return false;
  if (rop == SRCAND) p->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  else if (rop == SRCPAINT) p->setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  else if (rop == SRCINVERT) p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  // The copied area is stretched to w by hh at the mapped point.
  p->drawImage(QRectF(mapPt(d, x, y), QSizeF(w, hh)), srcImg);
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  return true;
}

// Base units of 6 wide and 13 high, with 6 in the low word.
long long GetDialogBaseUnits() { return MAKELONG(6, 13); }
// Dialog units become pixels with those base units, 6/4 across and 13/8 down: 100 becomes 150
// across, and 80 becomes 130 down.
RECT MapDialogRect(const RECT& r) {
  auto cx = [](int v) { return int(std::lround(v * 1.5)); };
  auto cy = [](int v) { return int(std::lround(v * 1.625)); };
  return {cx(r.left), cy(r.top), cx(r.right), cy(r.bottom)};
}

}  // namespace kit
