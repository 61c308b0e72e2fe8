// Device contexts and graphic objects over QPainter, in the manner of the classic GDI.
#pragma once

#include <string>

#include "kit/winapi.h"

class QPainter;
class QPaintDevice;
class QImage;
class QFont;
class QFontMetrics;
class QColor;
class QPixmap;

namespace kit {

// ---- graphic objects (handles in one table) ----
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5, PS_INSIDEFRAME = 6 };
enum : int { BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2, BS_PATTERN = 3 };
enum : int { FW_NORMAL = 400, FW_BOLD = 700 };
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { R2_XORPEN = 7, R2_NOT = 6, R2_COPYPEN = 13 };
enum : int { MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5, MM_TWIPS = 6,
             MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8 };
enum : int {
  DT_TOP = 0, DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8, DT_WORDBREAK = 16,
  DT_SINGLELINE = 32, DT_EXPANDTABS = 64, DT_NOCLIP = 256, DT_CALCRECT = 1024, DT_NOPREFIX = 2048,
  DT_END_ELLIPSIS = 0x8000,
};
enum : long long { SRCCOPY = 0xCC0020, SRCPAINT = 0xEE0086, SRCAND = 0x8800C6, SRCINVERT = 0x660046, PATCOPY = 0xF00021,
                   DSTINVERT = 0x550009 };
enum : int { OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_FONT = 6, OBJ_BITMAP = 7, OBJ_ICON = 20, OBJ_CURSOR = 21 };
enum : int { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, OEM_CHARSET = 255 };

struct LOGFONT {
  int height = 0;  // negative: character height; positive: cell height; 0: default
  int width = 0;   // average character width, 0 = natural
  int escapement = 0, orientation = 0;  // tenths of a degree
  int weight = FW_NORMAL;
  bool italic = false, underline = false, strikeOut = false;
  int charSet = ANSI_CHARSET;
  std::string face;
};

HGDI CreateFont(const LOGFONT& lf);
HGDI CreatePen(int style, int width, COLORREF color);
HGDI CreateSolidBrush(COLORREF color);
HGDI CreateHatchBrush(int hatch, COLORREF color);
HGDI CreatePatternBrush(HGDI bitmap);
HGDI GetStockObject(int which);  // NULL_BRUSH 5, WHITE_BRUSH 0, BLACK_BRUSH 4, NULL_PEN 8, BLACK_PEN 7, WHITE_PEN 6
enum : int { WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4, NULL_BRUSH = 5,
             WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, ANSI_VAR_FONT = 12, DEFAULT_GUI_FONT = 17 };
bool DeleteObject(HGDI h);
int GetObjectType(HGDI h);
LOGFONT GetFontInfo(HGDI font);
QFont QFontOf(HGDI font);  // the Qt font behind a font handle (application font for 0)
COLORREF GetBrushColor(HGDI brush);
HGDI GetBrushBitmap(HGDI brush);  // 0 when not a pattern brush
bool IsNullBrush(HGDI brush);
QColor QColorOf(COLORREF c);
COLORREF ColorRefOf(const QColor& c);

// Bitmaps and icons. Names are looked up "from a file when one of that name exists, else from
// the resources" (LoadBitmap / ReadBitmap); pictures in other formats decode through FreeImage.
HGDI LoadBitmap(const std::string& name);            // resource only
HGDI ReadBitmap(const std::string& fileOrResource);  // file first, then resource
HGDI LoadImageFile(const std::string& path);         // any picture format (JPEG, GIF, TIFF...)
HGDI CreateBitmap(int width, int height, COLORREF fill = 0xFFFFFF);
HGDI BitmapFromImage(const QImage& img);
QImage* ImageOf(HGDI bmp);                           // nullptr when not a bitmap
int BitmapWidth(HGDI bmp);
int BitmapHeight(HGDI bmp);
bool BitmapHasAlpha(HGDI bmp);
HGDI LoadIcon(const std::string& name);              // file "<name>.ico"/png, else resource
HGDI LoadCursor(const std::string& name);            // "ARROW", "HAND", "WAIT", "IBEAM", "SIZENS", "SIZEWE", "SIZENWSE", "SIZENESW", "NO", "CROSS", "SIZEALL", "CATCH"
// Recolours: every pixel of colour `from` becomes `to` (SETMASKED-style helper).
void RecolorBitmap(HGDI bmp, COLORREF from, COLORREF to);

// ---- device contexts ----
// A device context paints onto a window (at any time: a paint event or not), onto a bitmap,
// or onto a caller's painter (printing, image export).
HDC GetDC(HWND h);
int ReleaseDC(HWND h, HDC dc);
HDC CreateCompatibleDC(HDC ref = 0);  // a memory DC; select a bitmap into it
HDC CreateDCForDevice(QPaintDevice* dev);  // e.g. a printer; the caller keeps the device alive
HDC CreateDCForPainter(QPainter* p);       // borrows an active painter
bool DeleteDC(HDC dc);
QPainter* PainterOf(HDC dc);  // the active painter (after mapping) or nullptr
HWND WindowFromDC(HDC dc);

struct PAINTSTRUCT {
  HDC hdc = 0;
  bool fErase = true;
  RECT rcPaint;
};
HDC BeginPaint(HWND h, PAINTSTRUCT* ps);
void EndPaint(HWND h, PAINTSTRUCT* ps);

HGDI SelectObject(HDC dc, HGDI obj);  // answers the previous object of that type
HGDI GetCurrentObject(HDC dc, int type);
COLORREF SetTextColor(HDC dc, COLORREF c);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF c);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int rop);
POINT SetBrushOrg(HDC dc, int x, int y);
int SaveDC(HDC dc);
bool RestoreDC(HDC dc, int saved);  // -1: the last saved

// Mapping modes.
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
void SetWindowExt(HDC dc, int cx, int cy);
void SetWindowOrg(HDC dc, int x, int y);
void SetViewportExt(HDC dc, int cx, int cy);
void SetViewportOrg(HDC dc, int x, int y);
POINT LPtoDP(HDC dc, POINT p);
POINT DPtoLP(HDC dc, POINT p);
int GetDeviceCaps(HDC dc, int index);  // HORZRES 8, VERTRES 10, LOGPIXELSX 88, LOGPIXELSY 90, HORZSIZE 4, VERTSIZE 6
enum : int { HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90 };

// Text.
bool TextOut(HDC dc, int x, int y, const std::string& text);  // CP1252 text
int DrawText(HDC dc, const std::string& text, RECT* r, int flags);  // answers the text height
POINT GetTextExtent(HDC dc, const std::string& text);  // x = width, y = height
int GetTextHeight(HDC dc);
// How far the accents of capitals (Á, Ñ) reach above the font's ascent: a line of text set at
// the top of a box needs that much more room above it to show them whole.
int AccentRoom(const QFontMetrics& fm);
// The height of a vertically centred line of text with nothing cut: the font's ascent and
// descent, and the accents' room on both sides.
int GetTextLineHeight(HDC dc);
int GetTextWidth(HDC dc, const std::string& text);

// Lines and shapes (pen for outlines, brush for fills).
POINT MoveTo(HDC dc, int x, int y);
bool LineTo(HDC dc, int x, int y);
bool Rectangle(HDC dc, int l, int t, int r, int b);
bool RoundRect(HDC dc, int l, int t, int r, int b, int w, int h);
bool Ellipse(HDC dc, int l, int t, int r, int b);
bool Polygon(HDC dc, const std::vector<POINT>& pts);
bool Polyline(HDC dc, const std::vector<POINT>& pts);
bool Pie(HDC dc, int l, int t, int r, int b, int x1, int y1, int x2, int y2);
int FillRect(HDC dc, const RECT& r, HGDI brush);
int FrameRect(HDC dc, const RECT& r, HGDI brush);
bool InvertRect(HDC dc, const RECT& r);
void DrawFocusRect(HDC dc, const RECT& r);  // XOR dotted rectangle: drawing twice removes it
COLORREF SetPixel(HDC dc, int x, int y, COLORREF c);
COLORREF GetPixel(HDC dc, int x, int y);
// 3D boxes: raised (light top-left), inset (dark top-left), and a plain box with a colour.
void WndRaised(HDC dc, int top, int left, int bottom, int right);
void WndInset(HDC dc, int top, int left, int bottom, int right);
void WndBox(HDC dc, int top, int left, int bottom, int right);
void Box3D(HDC dc, const RECT& r, bool raised, COLORREF light, COLORREF dark);
void GradientFill(HDC dc, const RECT& r, COLORREF from, COLORREF to, bool vertical);

// Bitmaps (row = y, col = x like the program's drawing calls).
void DrawBitmap(HDC dc, HGDI bmp, int row, int col, int width = 0, int height = 0, long long rop = SRCCOPY);
void DrawMasked(HDC dc, HGDI bmp, int row, int col);  // colour key = top-left pixel
void DrawGray(HDC dc, HGDI bmp, int row, int col);    // disabled look
void DrawAlpha(HDC dc, HGDI bmp, int row, int col, int width = 0, int height = 0, int alpha = 255);
void DrawTransparent(HDC dc, HGDI bmp, int row, int col, COLORREF key);
void DrawIcon(HDC dc, int row, int col, HGDI icon);
bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, long long rop = SRCCOPY);
bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, long long rop = SRCCOPY);

// Dialog base units (6 x 13 px: 1 unit = 1.5 px across, 1.625 px down).
long long GetDialogBaseUnits();  // MAKELONG(6, 13)
RECT MapDialogRect(const RECT& dlgUnits);

}  // namespace kit
