// A control that shows a bitmap from a resource or a file.
#include "controls/bitmap.h"

#include "widget_parts.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

// Builds the script class once, the static flag keeping later calls from adding the same entries
// again; New and ReDefine answer the object itself, and nWidthBmp and nHeightBmp are read from the
// current bitmap handle on each access.
rt::ClassInfo& TBitmap::ci() {
  static rt::ClassDef<TBitmap> d("TBITMAP", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("cResName", &TBitmap::cResName)
        .var("cBmpFile", &TBitmap::cBmpFile)
        .var("lStretch", &TBitmap::lStretch)
        .var("hBitmap", &TBitmap::hBitmap)
        .method("New", [](TBitmap& b, Args a) { b.NewInit(a); return selfOf(b); })
        .method("ReDefine", [](TBitmap& b, Args a) { b.ReDefineInit(a); return selfOf(b); })
        .method("LoadBitmap", [](TBitmap& b, Args a) { b.LoadBitmap(a[0].asString(), a[1].asString()); return Value(); })
        .prop("nWidthBmp", [](TBitmap& b) { return Value(BitmapWidth(b.hBitmap)); })
        .prop("nHeightBmp", [](TBitmap& b) { return Value(BitmapHeight(b.hBitmap)); });
  }
  return d.info();
}
// The control owns its bitmap handle, so it is deleted with the control.
TBitmap::~TBitmap() {
  if (hBitmap) DeleteObject(hBitmap);
}
std::shared_ptr<TBitmap> TBitmap::New(Args a) {
  auto b = std::make_shared<TBitmap>();
  b->NewInit(a);
  return b;
}
void TBitmap::NewInit(Args a) {
  LoadBitmap(a[4].asString(), a[5].asString());
  bool noBorder = a[6].asBool();
  oWnd = a[7].as<TWindow>();
  bLClicked = a[8];
  bRClicked = a[9];
  lStretch = a[11].asBool();
  if (auto c = a[12].as<TCursor>()) oCursor = c;
  cMsg = a[13].asString();
  lUpdate = a[14].asBool();
  bWhen = a[15];
  // Without a width or height argument the control takes the bitmap's own size, so a 32 x 16
  // bitmap with arguments 2 and 3 left out gives a 32 x 16 control.
  int w = a.has(2) ? int(a[2].asInt()) : BitmapWidth(hBitmap), h = a.has(3) ? int(a[3].asInt()) : BitmapHeight(hBitmap);
  // Argument 16 counts as true when absent.
  place(*this, int(a[0].asInt()), int(a[1].asInt()), w, h, a.has(16) ? a[16].asBool() : true);
  nStyle = WS_CHILD | WS_VISIBLE | (noBorder ? 0LL : L(WS_BORDER));
  CreateOrDefine("TBITMAP");
}
void TBitmap::ReDefineInit(Args a) {
  LoadBitmap(a[1].asString(), a[2].asString());
  bLClicked = a[4];
  bRClicked = a[5];
  lStretch = a[7].asBool();
  Redefine(a[0].asInt(), a[3].as<TWindow>());
}
void TBitmap::LoadBitmap(const std::string& res, const std::string& file) {
  if (hBitmap) DeleteObject(hBitmap);
  cResName = res, cBmpFile = file;
  // The file is tried first; an empty file name or a failed load falls back to the resource name,
  // and the old handle is deleted before being replaced.
  hBitmap = !file.empty() ? LoadImageFile(file) : 0;
  if (!hBitmap) hBitmap = readBmp(res);
  if (hWnd) Refresh();
}
Value TBitmap::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}
Value TBitmap::Paint() {
  // Paint draws only between BeginPaint and EndPaint, when a DC is set; otherwise it does nothing.
  if (!hDC) return Value(0);
  // The parent's brush fills the whole client area first, so any part the bitmap leaves uncovered
  // matches the parent.
  if (oWnd && oWnd->oBrush) FillRect(hDC, GetCliRect(), oWnd->oBrush->hBrush);
  if (hBitmap) {
    // Stretched, the bitmap fills the control's size; otherwise it keeps its own size at the
    // top-left corner.
    if (lStretch) DrawBitmap(hDC, hBitmap, 0, 0, nWidth(), nHeight());
    else DrawBitmap(hDC, hBitmap, 0, 0);
  }
  return Value(0);
}

}  // namespace rb
