// TMetaFile and the page-play functions.
#include "printing/metafile.h"
#include "state.h"

#include <QPainter>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <map>

#include "kit/gdi.h"
#include "kit/services.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"

using rt::Args;
using rt::Value;

namespace rb {

namespace {
// Recorded pages keyed by handle; handles come from g_nextPage, rise from 0x5000 and are not
// reused until resetMetaFileState runs.
std::map<long long, prn::PageRecording> g_pages;
long long g_nextPage = 0x5000;

// An empty name counts as missing; otherwise the host path must be a regular file, so a directory
// of that name is also missing.
bool fileThere(const std::string& f) { return !f.empty() && std::filesystem::is_regular_file(rt::hostPath(f)); }

// The DC's window/viewport mapping as a painter transform.
QTransform mappingOf(kit::HDC dc) {
  // Maps two logical points through the DC and takes the scale from their difference over 100000
  // and the offset from the origin's image; for example (0,0)->(10,20) and
  // (100000,100000)->(50010,20020) give scale 0.5 across, 0.2 down, offset (10,20). No rotation or
  // shear is kept.
  kit::POINT a = kit::LPtoDP(dc, {0, 0}), b = kit::LPtoDP(dc, {100000, 100000});
  return QTransform((b.x - a.x) / 100000.0, 0, 0, (b.y - a.y) / 100000.0, a.x, a.y);
}

void tellMissing() {
  const char* text = "Could not find the Metafile,\r\nplease check your TEMP environment variable";
  // A script-level ALERT function, when one is defined, takes precedence over the native alert.
  if (rt::findFunction("ALERT")) rt::callFunction("ALERT", std::vector<Value>{Value(text)});
  else kit::MsgAlert(text);
}
}  // namespace

// Returns 0 when the page cannot be read, otherwise a fresh handle that owns the page until
// deleteEmf or resetMetaFileState.
long long wmf2emf(const std::string& cFile) {
  prn::PageRecording page;
  if (!prn::readPage(rt::hostPath(cFile), page)) return 0;
  long long h = g_nextPage++;
  g_pages[h] = std::move(page);
  return h;
}
const prn::PageRecording* emfPage(long long h) {
  auto it = g_pages.find(h);
  return it == g_pages.end() ? nullptr : &it->second;
}
bool playEmf(kit::HDC dc, long long h) {
  auto page = emfPage(h);
  QPainter* p = kit::PainterOf(dc);
  // Fails for an unknown handle or for a DC that has no painter behind it.
  if (!page || !p) return false;
  p->save();
  // The DC mapping is combined with the painter's current transform, and save/restore keep it from
  // leaking into later drawing on the same DC.
  p->setTransform(mappingOf(dc), true);
  prn::playPage(*page, p);
  p->restore();
  return true;
}
// True only when the handle was present.
bool deleteEmf(long long h) { return g_pages.erase(h) > 0; }
void resetMetaFileState() {
  g_pages.clear();
  g_nextPage = 0x5000;
  // lRegistered is static, so this clears it for every TMetaFile.
  TMetaFile::lRegistered = false;
}

bool TMetaFile::lRegistered = false;

rt::ClassInfo& TMetaFile::ci() {
  static rt::ClassDef<TMetaFile> d("TMETAFILE", &TControl::ci());
  static bool done = false;
  // The class definition is filled once; later calls return the same info.
  if (!done) {
    done = true;
    d.var("hMeta", &TMetaFile::hMeta)
        .var("oPen", &TMetaFile::oPen)
        .var("nWidth", &TMetaFile::nWidth_)
        .var("nHeight", &TMetaFile::nHeight_)
        .var("nXorig", &TMetaFile::nXorig)
        .var("nYorig", &TMetaFile::nYorig)
        .var("nXZoom", &TMetaFile::nXZoom)
        .var("nYZoom", &TMetaFile::nYZoom)
        .var("nWidthori", &TMetaFile::nWidthori)
        .var("nHeightori", &TMetaFile::nHeightori)
        .var("nLogWidth", &TMetaFile::nLogWidth)
        .var("nLogHeight", &TMetaFile::nLogHeight)
        .var("lZoom", &TMetaFile::lZoom)
        .var("lShadow", &TMetaFile::lShadow)
        .var("lEMF", &TMetaFile::lEMF)
        .var("hDC32", &TMetaFile::hDC32)
        .var("bMouseWheel", &TMetaFile::bMouseWheel)
        .var("nVRatio", &TMetaFile::nVRatio)
        .var("nVNoVisible", &TMetaFile::nVNoVisible)
        .method("New", [](TMetaFile& s, Args a) {
          // nTop, nLeft, nWidth, nHeight, cFile, oWnd, nClrFore, nClrBack, nLogWidth, nLogHeight
          s.Init(int(a[0].asInt()), int(a[1].asInt()), a.has(2) ? int(a[2].asInt()) : 100,
                 a.has(3) ? int(a[3].asInt()) : 100, a[4].isString() ? a[4].asString() : std::string(),
                 a[5].as<kit::TWindow>(), a[6], a[7], a.has(8) ? a[8].asDouble() : 100, a.has(9) ? a[9].asDouble() : 100);
          return Value(s.shared_from_this());
        })
        .method("SetFile", [](TMetaFile& s, Args a) { s.SetFile(a[0].asString()); return Value(); })
        .method("ZoomIn", [](TMetaFile& s, Args) { s.ZoomIn(); return Value(); })
        .method("ZoomOut", [](TMetaFile& s, Args) { s.ZoomOut(); return Value(); })
        .method("SetZoomFactor", [](TMetaFile& s, Args a) { s.SetZoomFactor(a[0].asDouble(), a[1].asDouble()); return Value(); })
        .method("SetOrg", [](TMetaFile& s, Args a) { s.SetOrg(a[0], a[1]); return Value(); })
        .method("Shadow", [](TMetaFile& s, Args) { s.Shadow(); return Value(); });
  }
  return d.info();
}

TMetaFilePtr TMetaFile::New(int nTop, int nLeft, int nWidth, int nHeight, const std::string& cFile,
                            kit::TWindowPtr oWnd, Value fore, Value back, double logW, double logH) {
  auto m = std::make_shared<TMetaFile>();
  m->Init(nTop, nLeft, nWidth, nHeight, cFile, oWnd, fore, back, logW, logH);
  return m;
}

void TMetaFile::Init(int nTop, int nLeft, int nWidth, int nHeight, const std::string& cFile, kit::TWindowPtr oWnd,
                     Value fore, Value back, double logW, double logH) {
  auto m = this;
  // Right and bottom are inclusive: top 10 with height 100 gives bottom 109.
  m->nTop = nTop, m->nLeft = nLeft, m->nBottom = nTop + nHeight - 1, m->nRight = nLeft + nWidth - 1;
  m->cCaption = cFile;
  m->nStyle = kit::WS_CHILD | kit::WS_BORDER | kit::WS_VISIBLE;
  // The logical page size is the window extent, the size zoom restores to and the page size
  // PageEnd uses; it defaults to 100 by 100 from script New.
  m->nWidth_ = m->nLogWidth = m->nWidthori = logW;
  m->nHeight_ = m->nLogHeight = m->nHeightori = logH;
  // Static member, so setting it through this object sets it for all instances.
  m->lRegistered = true;
  m->SetColor(fore.isNil() ? Value(0) : fore, back.isNil() ? Value(0xFFFFFF) : back);
  m->oPen = kit::TPen::New(kit::PS_SOLID, 5, 0);
  m->oWnd = oWnd ? oWnd : kit::GetWndDefault();
  m->CreateOrDefine("");
  m->lEMF = true;
}

// Builds the object for an existing control id instead of creating a window, with a fixed 100 by
// 100 logical size.
TMetaFilePtr TMetaFile::Redefine(long long nId, const std::string& cFile, kit::TWindowPtr oWnd, Value fore, Value back) {
  auto m = std::make_shared<TMetaFile>();
  m->cCaption = cFile;
  m->nWidth_ = m->nLogWidth = m->nWidthori = 100;
  m->nHeight_ = m->nLogHeight = m->nHeightori = 100;
  m->SetColor(fore.isNil() ? Value(0) : fore, back.isNil() ? Value(0xFFFFFF) : back);
  m->oPen = kit::TPen::New(kit::PS_SOLID, 5, 0);
  m->TControl::Redefine(nId, oWnd);
  m->lEMF = true;
  return m;
}

Value TMetaFile::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  // The missing-page alert is shown once per file name; the zero-delay timer lets the paint finish
  // first, and the weak pointer skips the alert if the control is gone by then.
  if (cLastPaint == "MISSING" && !told_) {
    told_ = true;
    std::weak_ptr<TMetaFile> w = self<TMetaFile>();
    QTimer::singleShot(0, [w] {
      if (w.lock()) tellMissing();
    });
  }
  return Value(0);
}

Value TMetaFile::Paint() {
  // cLastPaint records the outcome of each paint: EMPTY, MISSING or PAGE.
  if (!hDC) return Value();
  kit::RECT rc = GetCliRect();
  if (oBrush) kit::FillRect(hDC, rc, oBrush->hBrush);
  bool read = false;  // the page read by this paint: a shadow the parent drew before was drawn without it
  // The page is loaded lazily by the first paint after SetFile; while loading fails hMeta stays 0,
  // so each later paint tries again.
  if (!hMeta) {
    if (cCaption.empty()) {
      cLastPaint = "EMPTY";
      return Value();
    }
    if (!fileThere(cCaption) || !(hMeta = wmf2emf(cCaption))) {
      cLastPaint = "MISSING";
      kit::SetBkMode(hDC, kit::TRANSPARENT);
      kit::SetTextColor(hDC, 0x0000C0);
      kit::RECT r = rc;
      kit::DrawText(hDC, rt::W("Página no disponible"), &r, kit::DT_CENTER | kit::DT_VCENTER | kit::DT_SINGLELINE);
      return Value();
    }
    read = true;
  }
  // SaveDC and RestoreDC bracket the mapping so the fills and shadow below are drawn in device
  // pixels.
  int saved = kit::SaveDC(hDC);
  kit::SetWindowOrg(hDC, int(nXorig), int(nYorig));
  kit::SetMapMode(hDC, kit::MM_ANISOTROPIC);
  // nWidth_ by nHeight_ logical units, starting at the origin, cover the client less 6 pixels
  // across and 2 down; a 406-pixel-wide client with nWidth_ 100 gives 4 pixels per unit.
  kit::SetWindowExt(hDC, int(nWidth_), int(nHeight_));
  kit::SetViewportExt(hDC, (rc.right - rc.left) - 6, (rc.bottom - rc.top) - 2);
  kit::SetWaitCursor(true);
  playEmf(hDC, hMeta);
  kit::SetWaitCursor(false);
  kit::RestoreDC(hDC, saved);
  cLastPaint = "PAGE";
  // A page that ends inside the view: the parent's background beyond it, the shadow at its end.
  PageEnds e = PageEnd();
  bool inRight = e.eRight == Edge::Inside, inBottom = e.eBottom == Edge::Inside;
  if (inRight || inBottom) {
    // The parent's brush when it has one, otherwise a temporary system-colour brush deleted just
    // below.
    kit::HGDI ground = oWnd && oWnd->oBrush ? oWnd->oBrush->hBrush : kit::CreateSolidBrush(kit::GetSysColor(kit::COLOR_BTNFACE));
    if (inRight) kit::FillRect(hDC, {e.right, 0, rc.right, rc.bottom}, ground);
    if (inBottom) kit::FillRect(hDC, {0, e.bottom, rc.right, rc.bottom}, ground);
    if (!(oWnd && oWnd->oBrush)) kit::DeleteObject(ground);
    if (lShadow && oPen) {
      // the pen's width beyond the page's last row and column
      int right = inRight ? e.right + 2 : rc.right, bottom = inBottom ? e.bottom + 2 : rc.bottom;
      kit::HGDI old = kit::SelectObject(hDC, oPen->hPen);
      if (inBottom) kit::MoveTo(hDC, e.left + 5, bottom), kit::LineTo(hDC, right, bottom);
      if (inRight) kit::MoveTo(hDC, right, e.top + 5), kit::LineTo(hDC, right, bottom);
      if (old) kit::SelectObject(hDC, old);
    }
  }
  // The shadow along the view, drawn by the parent, follows where the page now ends.
  kit::RECT r = GetRect();
  ParentShadow due = parentShadow(e, r);
  // The parent's strips are invalidated only on a freshly read page or when the shadow's extent
  // changed; due_ remembers the last extent so repeated paints do not keep repainting the parent.
  if (oWnd && oWnd->hWnd && lShadow && (read || !(due == due_))) {
    due_ = due;
    // Two 3-pixel strips in parent coordinates, below and right of the control, where the parent's
    // shadow lies.
    kit::RECT below{r.left, r.bottom, r.right + 3, r.bottom + 3}, beside{r.right, r.top, r.right + 3, r.bottom + 3};
    kit::InvalidateRect(oWnd->hWnd, &below, true);
    kit::InvalidateRect(oWnd->hWnd, &beside, true);
  }
  return Value();
}

// Without a page or with a non-positive extent, the ends are the client size and the edges keep
// their defaults.
TMetaFile::PageEnds TMetaFile::PageEnd() {
  PageEnds e;
  kit::RECT rc = GetCliRect();
  int cw = rc.right - rc.left, ch = rc.bottom - rc.top;
  e.right = cw, e.bottom = ch;
  if (!hMeta || nWidth_ <= 0 || nHeight_ <= 0) return e;  // no page: the view stands for it
  // the mapping of Paint: the logical window over the client less 6 pixels across and 2 down
  double sx = (cw - 6) / nWidth_, sy = (ch - 2) / nHeight_;
  e.left = int(std::lround(-nXorig * sx));
  e.top = int(std::lround(-nYorig * sy));
  e.right = int(std::lround((nLogWidth - nXorig) * sx));
  e.bottom = int(std::lround((nLogHeight - nYorig) * sy));
  // within the mapping's margin (and a pixel of rounding) the page ends at the view's edge
  auto edge = [](int end, int extent, int margin) {
    // Past beyond extent plus 2, Inside below extent less margin less 2, else AtView; for 406
    // wide, 400 is AtView, while zooming nWidth_ to 50 gives 800, Past.
    return end > extent + 2 ? Edge::Past : end < extent - margin - 2 ? Edge::Inside : Edge::AtView;
  };
  e.eRight = edge(e.right, cw, 6);
  e.eBottom = edge(e.bottom, ch, 2);
  return e;
}

void TMetaFile::SetFile(const std::string& cFile) {
  // A page removed under the view keeps its name: the paint then says it is missing.
  if (cFile != cCaption) told_ = false;
  cCaption = cFile;
  // The loaded page is released; the next Paint reads the file again.
  if (hMeta) deleteEmf(hMeta);
  hMeta = 0;
}

void TMetaFile::Shadow() {
  // Draws on the parent's DC, so it needs both the parent's window and this control's window.
  if (!lShadow || !oWnd || !oWnd->hWnd || !hWnd) return;
  kit::HDC dc = kit::GetDC(oWnd->hWnd);
  if (!dc) return;
  Shadow(dc);
  kit::ReleaseDC(oWnd->hWnd, dc);
}
// Along the view's bottom and right where the page ends there; a page that goes on past the
// view has no shadow on that side, and one that ends inside the view has it drawn by Paint.
void TMetaFile::Shadow(kit::HDC dc) {
  if (!lShadow || !hWnd || !dc || !IsVisible()) return;
  // Lines run in parent coordinates along the control's bottom and right edges.
  kit::RECT r = GetRect();
  ParentShadow s = parentShadow(PageEnd(), r);
  kit::HGDI old = kit::SelectObject(dc, oPen->hPen);
  if (s.under >= 0) kit::MoveTo(dc, r.left + 5, r.bottom), kit::LineTo(dc, s.under, r.bottom);
  if (s.beside >= 0) kit::MoveTo(dc, r.right, r.top + 5), kit::LineTo(dc, r.right, s.beside);
  if (old) kit::SelectObject(dc, old);
}

TMetaFile::ParentShadow TMetaFile::parentShadow(const PageEnds& e, const kit::RECT& r) const {
  ParentShadow s;
  // The bottom line is drawn only when the page's bottom meets the view's edge; it stops at the
  // page's right end when that end lies inside the view, else runs the full width. The right line
  // follows the same rule.
  if (e.eBottom == Edge::AtView) s.under = e.eRight == Edge::Inside ? r.left + e.right : r.right;
  if (e.eRight == Edge::AtView) s.beside = e.eBottom == Edge::Inside ? r.top + e.bottom : r.bottom;
  return s;
}

Value TMetaFile::End(Value r) {
  // The page and pen are released before the base class ends the control.
  if (hMeta) deleteEmf(hMeta), hMeta = 0;
  if (oPen) oPen->End(), oPen.reset();
  return TControl::End(r);
}

void TMetaFile::ZoomIn() {
  if (lZoom) return;
  // Landscape: the current size is saved for ZoomOut and the width is derived from the logical
  // height; with nLogHeight 80 and nXZoom 2 it becomes 80*600/800/2*1.70 = 51. The portrait branch
  // divides both sides by the zoom and does not save the size.
  if (nWidth_ > nHeight_) {
    nWidthori = nWidth_, nHeightori = nHeight_;
    nHeight_ = nHeight_ / (nYZoom * 0.61);
    nWidth_ = (nLogHeight * 600 / 800) / nXZoom * 1.70;
  } else {
    nWidth_ = nWidth_ / (nXZoom * 1.0019);
    nHeight_ = nHeight_ / (nYZoom * 1.0019);
  }
  lZoom = true;
  Refresh();
}

void TMetaFile::ZoomOut() {
  if (!lZoom) return;
  // Restores the saved size and also drops any pan set by SetOrg.
  nWidth_ = nWidthori, nHeight_ = nHeightori;
  lZoom = false;
  nXorig = nYorig = 0;
  Refresh();
}

void TMetaFile::SetZoomFactor(double x, double y) {
  // While zoomed, the old factor is multiplied back out before the new one divides in: width 50 at
  // factor 2 becomes 100, then 25 at factor 4.
  if (lZoom) nWidth_ *= nXZoom, nHeight_ *= nYZoom;
  nXZoom = x, nYZoom = y;
  if (lZoom) {
    nWidth_ /= nXZoom, nHeight_ /= nYZoom;
    Refresh();
  }
}

void TMetaFile::SetOrg(Value x, Value y) {
  // A non-number argument leaves that coordinate unchanged; nothing is repainted here.
  if (x.isNumber()) nXorig = x.asDouble();
  if (y.isNumber()) nYorig = y.asDouble();
}

Value TMetaFile::MouseWheel(int keys, int delta, int x, int y) {
  // Forwards the wheel to the script block when one is set; the result is always 0.
  if (bMouseWheel.isBlock()) bMouseWheel.asBlock()->call(std::vector<Value>{Value(keys), Value(delta), Value(x), Value(y)});
  return Value(0);
}

void TMetaFile::SetCoors(const kit::RECT& r) {
  // The height-to-width ratio is taken only once, from the first rectangle with a nonzero width:
  // 200 tall by 100 wide gives 2.
  if (nVRatio == 0 && r.right != r.left) nVRatio = double(r.bottom - r.top) / double(r.right - r.left);
  TWindow::SetCoors(r);
}

void registerMetaFileFunctions() {
  // Returns an object with no window yet; script New initialises it.
  rt::registerFunction("TMETAFILE", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TMetaFile>())); });
  rt::registerFunction("WMF2EMF", [](Args a) { return Value(wmf2emf(a[0].asString())); });
  rt::registerFunction("PLAYEMF", [](Args a) {
    // An unknown handle returns false, otherwise 1 or 0 from playing.
    if (!emfPage(a[1].asInt())) return Value(false);
    return Value(playEmf(a[0].asInt(), a[1].asInt()) ? 1 : 0);
  });
  rt::registerFunction("DELETEEMF", [](Args a) { return Value(deleteEmf(a[0].asInt())); });
  // These wrappers take the DC handle as their first argument and pass it straight to the kit
  // calls.
  rt::registerFunction("SETWORG32", [](Args a) {
    kit::SetWindowOrg(a[0].asInt(), int(a[1].asInt()), int(a[2].asInt()));
    return Value(true);
  });
  rt::registerFunction("SETMMODE32", [](Args a) { return Value(kit::SetMapMode(a[0].asInt(), int(a[1].asInt()))); });
  rt::registerFunction("SETWEXT32", [](Args a) {
    kit::SetWindowExt(a[0].asInt(), int(a[1].asInt()), int(a[2].asInt()));
    return Value(true);
  });
  rt::registerFunction("SETVEXT32", [](Args a) {
    kit::SetViewportExt(a[0].asInt(), int(a[1].asInt()), int(a[2].asInt()));
    return Value(true);
  });
}

}  // namespace rb
