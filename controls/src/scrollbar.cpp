// A scroll bar: a child control or a window's own bar.
#include "controls/scrollbar.h"

#include <algorithm>

#include "widget_parts.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

// Registered once. The range and the callback fields are script-visible, so scripts can replace
// the hooks after creation.
rt::ClassInfo& TScrollBar::ci() {
  static rt::ClassDef<TScrollBar> d("TSCROLLBAR", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("nMin", &TScrollBar::nMin)
        .var("nMax", &TScrollBar::nMax)
        .var("nPgStep", &TScrollBar::nPgStep)
        .var("lVertical", &TScrollBar::lVertical)
        .var("bGoUp", &TScrollBar::bGoUp)
        .var("bGoDown", &TScrollBar::bGoDown)
        .var("bPageUp", &TScrollBar::bPageUp)
        .var("bPageDown", &TScrollBar::bPageDown)
        .var("bPos", &TScrollBar::bPos)
        .var("bTrack", &TScrollBar::bTrack)
        .method("New", [](TScrollBar& s, Args a) { s.NewInit(a); return selfOf(s); })
        .method("WinNew", [](TScrollBar& s, Args a) { s.WinNewInit(a); return selfOf(s); })
        .method("ReDefine", [](TScrollBar& s, Args a) { s.ReDefineInit(a); return selfOf(s); })
        .method("SetRange", [](TScrollBar& s, Args a) { s.SetRange(int(a[0].asInt()), int(a[1].asInt())); return Value(); })
        .method("SetPos", [](TScrollBar& s, Args a) { s.SetPos(int(a[0].asInt())); return Value(); })
        .method("GetPos", [](TScrollBar& s, Args) { return Value(s.GetPos()); })
        .method("GoUp", [](TScrollBar& s, Args) { s.GoUp(); return Value(); })
        .method("GoDown", [](TScrollBar& s, Args) { s.GoDown(); return Value(); })
        .method("PageUp", [](TScrollBar& s, Args) { s.PageUp(); return Value(); })
        .method("PageDown", [](TScrollBar& s, Args) { s.PageDown(); return Value(); })
        .method("HandleEvent", [](TScrollBar& s, Args a) { return s.HandleEvent(int(a[0].asInt()), a[1].asInt(), a[2].asInt()); });
  }
  return d.info();
}
std::shared_ptr<TScrollBar> TScrollBar::New(Args a) {
  auto s = std::make_shared<TScrollBar>();
  s->NewInit(a);
  return s;
}
// Argument slots: 0/1 are the position, 2/3 the range, 4 the page step (default 1), 5 vertical
// (default true), 6 the parent, 7/8 the size, 9 to 13 the hooks, and 14 the pixel flag passed to
// place.
void TScrollBar::NewInit(Args a) {
  nMin = int(a[2].asInt()), nMax = int(a[3].asInt());
  nPgStep = a.has(4) ? int(a[4].asInt()) : 1;
  lVertical = a.has(5) ? a[5].asBool() : true;
  oWnd = a[6].as<TWindow>();
  bGoUp = a[9], bGoDown = a[10], bPageUp = a[11], bPageDown = a[12], bPos = a[13];
  // The default size depends on orientation: 16 by 100 when vertical, 100 by 16 when horizontal.
  int w = a.has(7) ? int(a[7].asInt()) : (lVertical ? 16 : 100), h = a.has(8) ? int(a[8].asInt()) : (lVertical ? 100 : 16);
  place(*this, int(a[0].asInt()), int(a[1].asInt()), w, h, a[14].asBool());
  nStyle = WS_CHILD | WS_VISIBLE | (lVertical ? L(SBS_VERT) : L(SBS_HORZ));
  CreateOrDefine("SCROLLBAR");
  // The range is sent only once the window exists; SetRange also clamps the current position into
  // it.
  if (hWnd) SetRange(nMin, nMax);
}
// Describes a window's own scroll bar: no control is created, and with lIsChild false, range and
// position live only in the fields.
void TScrollBar::WinNewInit(Args a) {
  nMin = int(a[0].asInt()), nMax = int(a[1].asInt());
  nPgStep = a.has(2) ? int(a[2].asInt()) : 1;
  lVertical = a.has(3) ? a[3].asBool() : true;
  oWnd = a[4].as<TWindow>();
  bGoUp = a[5], bGoDown = a[6], bPageUp = a[7], bPageDown = a[8], bPos = a[9];
  // Every method that sends a message checks lIsChild, so none of them sends messages for this
  // kind of bar.
  lIsChild = false;
}
void TScrollBar::ReDefineInit(Args a) {
  nMin = int(a[1].asInt()), nMax = int(a[2].asInt());
  nPgStep = a.has(3) ? int(a[3].asInt()) : 1;
  bGoUp = a[5], bGoDown = a[6], bPageUp = a[7], bPageDown = a[8], bPos = a[9];
  cSysClass = "SCROLLBAR";
  Redefine(a[0].asInt(), a[4].as<TWindow>());
}
void TScrollBar::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  if (hWnd) SetRange(nMin, nMax);
}
// When mx is below mn, the range collapses to mn for clamping; SetRange(10, 5) forces the position
// to 10.
void TScrollBar::SetRange(int mn, int mx) {
  nMin = mn, nMax = mx;
  if (hWnd && lIsChild) SendMsg(SBM_SETRANGE, mn, mx);
  // Re-clamps the stored position, because a narrower range can leave it outside.
  SetPos(std::clamp(nPos, nMin, std::max(nMin, nMax)));
}
void TScrollBar::SetPos(int n) {
  // The position is always kept within nMin to max(nMin, nMax), even for a window's own bar.
  nPos = std::clamp(n, nMin, std::max(nMin, nMax));
  if (hWnd && lIsChild) SendMsg(SBM_SETPOS, nPos);
}
// A child bar reads the position from the control itself; otherwise the stored nPos is returned.
int TScrollBar::GetPos() { return hWnd && lIsChild ? int(SendMsg(SBM_GETPOS)) : nPos; }
// Moves first and then calls the hook, so the hook sees the clamped position. At nMin the hook
// still runs, even though nothing moved.
void TScrollBar::GoUp() {
  SetPos(GetPos() - 1);
  if (bGoUp.isBlock()) bGoUp.asBlock()->call({});
}
void TScrollBar::GoDown() {
  SetPos(GetPos() + 1);
  if (bGoDown.isBlock()) bGoDown.asBlock()->call({});
}
void TScrollBar::PageUp() {
  SetPos(GetPos() - nPgStep);
  if (bPageUp.isBlock()) bPageUp.asBlock()->call({});
}
void TScrollBar::PageDown() {
  SetPos(GetPos() + nPgStep);
  if (bPageDown.isBlock()) bPageDown.asBlock()->call({});
}
// The low word of wp is the scroll code. For thumb codes the high word carries the position,
// sign-extended, so values above 32767 become negative before clamping. Unlisted codes are
// ignored, and 0 is always returned.
Value TScrollBar::Scroll(WPARAM wp) {
  switch (LOWORD(wp)) {
    case SB_LINEUP: GoUp(); break;
    case SB_LINEDOWN: GoDown(); break;
    case SB_PAGEUP: PageUp(); break;
    case SB_PAGEDOWN: PageDown(); break;
    case SB_THUMBTRACK:
      SetPos(SIGNED16(HIWORD(wp)));
      // While dragging, bTrack is preferred and bPos serves as the fallback. On release only bPos
      // runs, with the final position.
      if (bTrack.isBlock()) bTrack.asBlock()->call(std::vector<Value>{Value(nPos)});
      else if (bPos.isBlock()) bPos.asBlock()->call(std::vector<Value>{Value(nPos)});
      break;
    case SB_THUMBPOSITION:
      SetPos(SIGNED16(HIWORD(wp)));
      if (bPos.isBlock()) bPos.asBlock()->call(std::vector<Value>{Value(nPos)});
      break;
  }
  return Value(0);
}
Value TScrollBar::HandleEvent(int nMsg, WPARAM wp, LPARAM lp) {
  // Accepts both the plain scroll messages and the same messages offset by 0x2000; everything else
  // goes to TControl.
  if (nMsg == WM_VSCROLL || nMsg == WM_HSCROLL || nMsg == WM_VSCROLL + 0x2000 || nMsg == WM_HSCROLL + 0x2000) return Scroll(wp);
  return TControl::HandleEvent(nMsg, wp, lp);
}

}  // namespace rb
