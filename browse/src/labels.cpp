// TSTSay, TSButton and TSLine: see labels.h.
#include "browse/labels.h"

#include <algorithm>

#include "controls/textlook.h"
#include "kit/services.h"
#include "rt/vars.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

namespace {

// The colour behind a control: its own pane, or the parent's when transparent.
COLORREF backOf(TControl& c) {
  // Fallback order: the own pane colour unless transparent, then the parent's pane colour, then
  // the parent's brush colour, then the system button face.
  if (!c.lTransparent && c.nClrPane.isNumber()) return COLORREF(c.nClrPane.asInt());
  if (c.oWnd && c.oWnd->nClrPane.isNumber()) return COLORREF(c.oWnd->nClrPane.asInt());
  if (c.oWnd && c.oWnd->oBrush) return GetBrushColor(c.oWnd->oBrush->hBrush);
  return GetSysColor(COLOR_BTNFACE);
}
// A brush is created for each fill and deleted after it, so no brush outlives the call.
void fill(HDC dc, const RECT& r, COLORREF c) {
  HGDI b = CreateSolidBrush(c);
  FillRect(dc, r, b);
  DeleteObject(b);
}
// The argument positions differ per class and are passed in; width and height fall back to the
// defaults when absent. Bottom and right are inclusive: top 10 with height 18 gives bottom 27.
void place(TControl& c, Args a, int iTop, int iLeft, int iW, int iH, int defW, int defH) {
  c.nTop = int(a[size_t(iTop)].asInt());
  c.nLeft = int(a[size_t(iLeft)].asInt());
  int w = a.has(size_t(iW)) ? int(a[size_t(iW)].asInt()) : defW;
  int h = a.has(size_t(iH)) ? int(a[size_t(iH)].asInt()) : defH;
  c.nBottom = c.nTop + h - 1;
  c.nRight = c.nLeft + w - 1;
}
}  // namespace

// ---------------------------------------------------------------- TSTSay
rt::ClassInfo& TSTSay::ci() {
  // The definition is a function-local static, and the done flag registers the members only on the
  // first call.
  static rt::ClassDef<TSTSay> d("TSTSAY", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    // The cText property reads cCaption but writes through SetText, so assigning it also repaints.
    d.var("nClrOver", &TSTSay::nClrOver)
        .var("lRaised", &TSTSay::lRaised)
        .var("lWantClick", &TSTSay::lWantClick)
        .var("lOver", &TSTSay::lOver)
        .prop("cText", [](TSTSay& s) { return Value(s.cCaption); }, [](TSTSay& s, const Value& v) { s.SetText(v.asString()); })
        .method("New", [](TSTSay& s, Args a) { s.NewInit(a); return selfOf(s); })
        .method("SetText", [](TSTSay& s, Args a) { s.SetText(a[0].asString()); return Value(); })
        .method("SetHover", [](TSTSay& s, Args a) { s.SetHover(a[0].asBool()); return Value(); })
        .method("Hide", [](TSTSay& s, Args) { s.Hide(); return Value(); })
        .method("Show", [](TSTSay& s, Args) { s.Show(); return Value(); })
        .method("Refresh", [](TSTSay& s, Args) { s.Refresh(); return Value(); });
  }
  return d.info();
}

std::shared_ptr<TSTSay> TSTSay::New(Args a) {
  auto s = std::make_shared<TSTSay>();
  s->NewInit(a);
  return s;
}

void TSTSay::NewInit(Args a) {
  oWnd = a[2].as<TWindow>();
  if (!oWnd) oWnd = GetWndDefault();
  cCaption = a[3].asString();
  oFont = a[6].as<TFont>();
  // Default width is 8 pixels per character plus 8: "Total" gives 48; the default height is 18.
  int defW = 8 * int(cCaption.size()) + 8;
  place(*this, a, 0, 1, 4, 5, defW, 18);
  if (a[7].isNumber()) nClrText = a[7];
  if (a[8].isNumber()) nClrPane = a[8];
  // Kept so the hover colour can be undone later.
  nClrNormal = nClrText;
  lRaised = a[9].asBool();
  // A click action both sets the base class's bLClicked and marks lWantClick.
  if (a[10].isBlock()) bLClicked = a[10], lWantClick = true;
  nClrOver = a[11];
  // Without argument 12 the label is transparent exactly when no pane colour was given.
  lTransparent = a.has(12) ? a[12].asBool() : !a[8].isNumber();
  nStyle = WS_CHILD | WS_VISIBLE;
  CreateOrDefine("TSTSAY");
}

void TSTSay::SetText(const std::string& c) {
  cCaption = c;
  if (hWnd) InvalidateRect(hWnd, nullptr, true);
}

void TSTSay::SetHover(bool on) {
  // An unchanged state does nothing, so repeated moves inside the label neither capture again nor
  // repaint.
  if (on == lOver) return;
  lOver = on;
  if (on) {
    // The normal colour is taken now if it was never set, before the hover colour overwrites
    // nClrText.
    if (!nClrNormal.isNumber()) nClrNormal = nClrText;
    if (nClrOver.isNumber()) nClrText = nClrOver;
    // Holding the mouse keeps moves arriving after the pointer leaves, which is how the leave is
    // seen; it is released only if this label still holds it.
    Capture();
  } else {
    nClrText = nClrNormal;
    if (GetCapture() == hWnd) TWindow::ReleaseCapture();
  }
  if (hWnd) InvalidateRect(hWnd, nullptr, true);
}

Value TSTSay::Display() {
  // Paint draws only between BeginPaint and EndPaint, since without hDC it returns at once.
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}

Value TSTSay::Paint() {
  if (!hDC) return Value(0);
  RECT r = GetCliRect();
  // The origin is shifted by the label's own position so the parent's pattern lines up, then
  // restored.
  if (lTransparent && oWnd && oWnd->oBrush && GetBrushBitmap(oWnd->oBrush->hBrush)) {
    // The parent's picture brush shows through, lined up with the parent's own painting.
    POINT old = SetBrushOrg(hDC, -nLeft, -nTop);
    FillRect(hDC, r, oWnd->oBrush->hBrush);
    SetBrushOrg(hDC, old.x, old.y);
  } else {
    fill(hDC, r, backOf(*this));
  }
  // lCenter wins over lRight; neither gives left alignment.
  int flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (lCenter ? DT_CENTER : lRight ? DT_RIGHT : DT_LEFT);
  TextEchoes look;
  // Two echoes are given: {1, 1} in white and {-1, -1} in the button shadow colour.
  if (lRaised) look = {{1, 1, RGB(255, 255, 255)}, {-1, -1, GetSysColor(COLOR_BTNSHADOW)}};
  // A disabled label (a menu label while its window works) shows its text greyed.
  COLORREF colour = IsWindowEnabled(hWnd) ? colorOr(nClrText, 0) : GetSysColor(COLOR_GRAYTEXT);
  DrawEchoedText(hDC, cCaption, r, flags, colour, look, oFont ? oFont->hFont : 0);
  return Value(0);
}

Value TSTSay::LButtonUp(int nRow, int nCol, int nFlags) {
  // the base class runs bLClicked
  return TControl::LButtonUp(nRow, nCol, nFlags);
}

Value TSTSay::MouseMove(int nRow, int nCol, int nFlags) {
  // With the program's bMMoved set, the label's own hover is skipped; otherwise hover works only
  // when nClrOver is a number.
  if (bMMoved.isBlock()) {
    // the program's own hover handling (it captures and restores the colour itself)
    bMMoved.asBlock()->call(std::vector<Value>{Value(nRow), Value(nCol), Value(nFlags), selfOf(*this)});
  } else if (nClrOver.isNumber()) {
    RECT r = GetCliRect();
    // While the mouse is held, moves outside the client area arrive too, and they end the hover.
    SetHover(nCol >= 0 && nRow >= 0 && nCol < r.right && nRow < r.bottom);
  }
  if (oCursor) SetCursor(oCursor);
  return Value(0);
}

Value TSTSay::HandleEvent(int nMsg, WPARAM wp, LPARAM lp) {
  // The mouse taken from the label (a modal window opening) ends its hover look.
  if (nMsg == WM_CAPTURECHANGED) {
    SetHover(false);
    return Value(0);
  }
  return TControl::HandleEvent(nMsg, wp, lp);
}

// ---------------------------------------------------------------- TSButton
rt::ClassInfo& TSButton::ci() {
  static rt::ClassDef<TSButton> d("TSBUTTON", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("bAction", &TSButton::bAction)
        .var("cStyle", &TSButton::cStyle)
        .var("cToolTip", &TSButton::cToolTip)
        .var("nClrTextOver", &TSButton::nClrTextOver)
        .var("aGradient", &TSButton::aGradient)
        .var("nGradStyle", &TSButton::nGradStyle)
        .var("lBorder", &TSButton::lBorder)
        .var("lOver", &TSButton::lOver)
        .method("New", [](TSButton& b, Args a) { b.NewInit(a); return selfOf(b); })
        .method("Click", [](TSButton& b, Args) { b.Click(); return Value(); })
        .method("SetText", [](TSButton& b, Args a) { b.SetText(a[0].asString()); b.Refresh(); return Value(); });
  }
  return d.info();
}

std::shared_ptr<TSButton> TSButton::New(Args a) {
  auto b = std::make_shared<TSButton>();
  b->NewInit(a);
  return b;
}

// Frees only the bitmaps that NewInit loaded.
TSButton::~TSButton() {
  if (hBmp1) DeleteObject(hBmp1);
  if (hBmp2) DeleteObject(hBmp2);
}

void TSButton::NewInit(Args a) {
  oWnd = a[4].as<TWindow>();
  if (!oWnd) oWnd = GetWndDefault();
  // Default size is 80 by 24 pixels.
  place(*this, a, 0, 1, 2, 3, 80, 24);
  cCaption = a[5].asString();
  bAction = a[6];
  cBmp1 = a[7].asString(), cBmp2 = a[8].asString();
  if (!cBmp1.empty()) hBmp1 = ReadBitmap(cBmp1);
  if (!cBmp2.empty()) hBmp2 = ReadBitmap(cBmp2);
  // Upper-cased first, so "noborder" is flat as well.
  cStyle = rt::upper(a[9].asString());
  lBorder = cStyle != "NOBORDER";
  if (a[10].isNumber()) nClrText = a[10];
  nClrTextOver = a[11];
  aGradient = a[12];
  nGradStyle = int(a[13].asInt());
  cToolTip = a[14].asString();
  oFont = a[15].as<TFont>();
  // WS_TABSTOP lets the button take focus by Tab, which the keyboard handling below relies on.
  nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  CreateOrDefine("TSBUTTON");
  if (hWnd && !cToolTip.empty()) SetToolTip(hWnd, cToolTip);
}

Value TSButton::Click() {
  if (bAction.isBlock()) bAction.asBlock()->call(std::vector<Value>{selfOf(*this)});
  return Value();
}

Value TSButton::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}

Value TSButton::Paint() {
  if (!hDC) return Value(0);
  RECT r = GetCliRect();
  // The gradient needs at least two entries; hovering swaps them, and nGradStyle 4 passes true for
  // the top-down fill.
  if (aGradient.isArray() && aGradient.asArray()->items.size() >= 2) {
    COLORREF c1 = COLORREF(aGradient.asArray()->items[0].asInt()), c2 = COLORREF(aGradient.asArray()->items[1].asInt());
    if (lOver) std::swap(c1, c2);
    GradientFill(hDC, r, c1, c2, nGradStyle == 4);
  } else {
    fill(hDC, r, nClrPane.isNumber() ? COLORREF(nClrPane.asInt()) : GetSysColor(COLOR_BTNFACE));
  }
  // The second bitmap is used on hover or press only when one was loaded.
  HGDI bmp = (lOver || lPressed) && hBmp2 ? hBmp2 : hBmp1;
  int textLeft = r.left;
  if (bmp) {
    int bw = BitmapWidth(bmp), bh = BitmapHeight(bmp);
    // With no caption the bitmap is centred; with one it sits at x 4 and the text starts 2 pixels
    // after it, e.g. a 16-pixel bitmap puts the text at 22. Pressing shifts it one pixel.
    int col = cCaption.empty() ? (r.right - bw) / 2 : 4;
    DrawMasked(hDC, bmp, (r.bottom - bh) / 2 + (lPressed ? 1 : 0), col + (lPressed ? 1 : 0));
    if (!cCaption.empty()) textLeft = col + bw + 2;
  }
  if (!cCaption.empty()) {
    SetBkMode(hDC, TRANSPARENT);
    SetTextColor(hDC, lOver && nClrTextOver.isNumber() ? COLORREF(nClrTextOver.asInt()) : colorOr(nClrText, 0));
    HGDI of = oFont ? SelectObject(hDC, oFont->hFont) : 0;
    RECT tr{textLeft, r.top + (lPressed ? 1 : 0), r.right, r.bottom};
    // A caption wider than its room starts at the room's left, so its first letters (and the
    // underlined one) stay in sight; one that fits is centred.
    std::string shown = cCaption;
    // Only the first '&' is dropped for the measure, e.g. "&Save" is measured as "Save".
    if (auto amp = shown.find('&'); amp != std::string::npos) shown.erase(amp, 1);
    bool fits = GetTextWidth(hDC, shown) <= tr.right - tr.left;
    DrawText(hDC, cCaption, &tr, DT_SINGLELINE | DT_VCENTER | (fits ? DT_CENTER : DT_LEFT));
    if (of) SelectObject(hDC, of);
  }
  // A framed button always gets its 3D box; a flat one only while hovered. Pressed draws it
  // sunken.
  if (lBorder) {
    Box3D(hDC, {0, 0, r.right - 1, r.bottom - 1}, !lPressed, RGB(255, 255, 255), GetSysColor(COLOR_BTNSHADOW));
  } else if (lOver) {
    Box3D(hDC, {0, 0, r.right - 1, r.bottom - 1}, !lPressed, RGB(255, 255, 255), GetSysColor(COLOR_BTNSHADOW));
  }
  // the focus mark, flat or not: a keyboard user sees where the keys go
  if (lFocused) DrawFocusRect(hDC, {3, 3, r.right - 3, r.bottom - 3});
  return Value(0);
}

Value TSButton::GotFocus(HWND hCtlLost) {
  Value r = TControl::GotFocus(hCtlLost);
  // Repainting on focus changes shows or removes the focus rectangle.
  if (hWnd) InvalidateRect(hWnd, nullptr, false);
  return r;
}

Value TSButton::LostFocus(HWND hWndGetFocus) {
  Value r = TControl::LostFocus(hWndGetFocus);
  if (hWnd) InvalidateRect(hWnd, nullptr, false);
  return r;
}

Value TSButton::HandleEvent(int nMsg, WPARAM wp, LPARAM lp) {
  // The mouse taken from the button (a modal window opening) ends its hover and pressed look.
  if (nMsg == WM_CAPTURECHANGED) {
    // Repaints only when a hover or pressed look was actually on.
    if (lOver || lPressed) {
      lOver = lPressed = false;
      if (hWnd) InvalidateRect(hWnd, nullptr, false);
    }
    return Value(0);
  }
  return TControl::HandleEvent(nMsg, wp, lp);
}

Value TSButton::LButtonDown(int nRow, int nCol, int nFlags) {
  lPressed = true;
  // The mouse is held so the release arrives even outside the button, where it then does not
  // click.
  Capture();
  if (hWnd) InvalidateRect(hWnd, nullptr, false);
  return TControl::LButtonDown(nRow, nCol, nFlags);
}

Value TSButton::LButtonUp(int nRow, int nCol, int nFlags) {
  // A click needs both a press that started here and a release inside.
  bool was = lPressed;
  lPressed = false;
  if (GetCapture() == hWnd) TWindow::ReleaseCapture();
  TControl::LButtonUp(nRow, nCol, nFlags);
  RECT r = GetCliRect();
  bool inside = nRow >= 0 && nCol >= 0 && nRow < r.bottom && nCol < r.right;
  lOver = inside;
  if (hWnd) InvalidateRect(hWnd, nullptr, false);
  if (was && inside) {
    // The extra reference keeps the button alive while the action runs, even if the action closes
    // its window.
    auto keep = shared_from_this();
    Click();
    // The action may have held the mouse (a pop-up menu, a dialog): a button the pointer left
    // meanwhile is no longer hovered, one it is still over takes the mouse again to see it go.
    if (hWnd && IsWindow(hWnd) && lOver) {
      POINT p = ScreenToClient(hWnd, GetCursorPos());
      RECT now = GetCliRect();
      if (p.x < 0 || p.y < 0 || p.x >= now.right || p.y >= now.bottom) {
        lOver = false;
        InvalidateRect(hWnd, nullptr, false);
      } else if (GetCapture() != hWnd) {
        Capture();
      }
    }
  }
  return Value(0);
}

Value TSButton::MouseMove(int nRow, int nCol, int nFlags) {
  RECT r = GetCliRect();
  bool inside = nRow >= 0 && nCol >= 0 && nRow < r.bottom && nCol < r.right;
  if (inside != lOver) {
    lOver = inside;
    // The mouse is held on entering so the leave is seen, and let go on leaving unless a press is
    // under way, whose release lets it go.
    if (inside && !lPressed) Capture();
    else if (!inside && !lPressed && GetCapture() == hWnd) TWindow::ReleaseCapture();
    if (hWnd) InvalidateRect(hWnd, nullptr, false);
  }
  // bMMoved runs on every move, after the button's own hover handling.
  if (bMMoved.isBlock()) bMMoved.asBlock()->call(std::vector<Value>{Value(nRow), Value(nCol), Value(nFlags), selfOf(*this)});
  return Value(0);
}

Value TSButton::KeyDown(int nKey, LPARAM nFlags) {
  // Enter and Space click at once, with no pressed look drawn.
  if (nKey == VK_RETURN || nKey == VK_SPACE) {
    Click();
    return Value(0);
  }
  return TControl::KeyDown(nKey, nFlags);
}

// ---------------------------------------------------------------- TSLine
rt::ClassInfo& TSLine::ci() {
  static rt::ClassDef<TSLine> d("TSLINE", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("cStyle", &TSLine::cStyle).method("New", [](TSLine& l, Args a) { l.NewInit(a); return selfOf(l); });
  }
  return d.info();
}

std::shared_ptr<TSLine> TSLine::New(Args a) {
  auto l = std::make_shared<TSLine>();
  l->NewInit(a);
  return l;
}

void TSLine::NewInit(Args a) {
  oWnd = a[4].as<TWindow>();
  if (!oWnd) oWnd = GetWndDefault();
  // TSLine takes its four edges directly, not a width and height.
  nTop = int(a[0].asInt()), nLeft = int(a[1].asInt()), nBottom = int(a[2].asInt()), nRight = int(a[3].asInt());
  if (a.has(5)) cStyle = rt::upper(a[5].asString());
  // Always transparent, so backOf takes the parent's colour; the window is created disabled.
  lTransparent = true;
  nStyle = WS_CHILD | WS_VISIBLE | WS_DISABLED;
  CreateOrDefine("TSLINE");
}

Value TSLine::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}

Value TSLine::Paint() {
  if (!hDC) return Value(0);
  RECT r = GetCliRect();
  fill(hDC, r, backOf(*this));
  // Styles are matched by substring: any style without "GRAY" draws both lines white, and any
  // without "BOX" draws a single line.
  bool gray = cStyle.find("GRAY") != std::string::npos;
  bool box = cStyle.find("BOX") != std::string::npos;
  COLORREF dark = gray ? RGB(128, 128, 128) : RGB(255, 255, 255), light = RGB(255, 255, 255);
  HGDI p1 = CreatePen(PS_SOLID, 1, dark), p2 = CreatePen(PS_SOLID, 1, light);
  HGDI old = SelectObject(hDC, p1);
  int w = r.right - 1, h = r.bottom - 1;
  if (box) {
    // an etched frame: the dark line with a light line inside it
    Polyline(hDC, {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {0, 0}});
    SelectObject(hDC, p2);
    Polyline(hDC, {{1, 1}, {w, 1}, {w, h}, {1, h}, {1, 1}});
  } else if (r.right >= r.bottom) {
    MoveTo(hDC, 0, 0), LineTo(hDC, w + 1, 0);
    SelectObject(hDC, p2);
    MoveTo(hDC, 0, 1), LineTo(hDC, w + 1, 1);
  } else {
    MoveTo(hDC, 0, 0), LineTo(hDC, 0, h + 1);
    SelectObject(hDC, p2);
    MoveTo(hDC, 1, 0), LineTo(hDC, 1, h + 1);
  }
  // The old pen is put back before both pens are deleted, so neither is deleted while selected.
  SelectObject(hDC, old);
  DeleteObject(p1);
  DeleteObject(p2);
  return Value(0);
}

}  // namespace rb
