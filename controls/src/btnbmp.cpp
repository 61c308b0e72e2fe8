// A bitmap button: painted by the program; one or two bitmaps, caption, tooltip, flat or
// rounded look, hover text colour, hand cursor.
#include "controls/btnbmp.h"

#include <QWidget>
#include <algorithm>

#include "rt/text.h"
#include "widget_parts.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

// Builds the script class once; New and ReDefine answer the object itself so a script's :New or
// :ReDefine chain goes on with it.
rt::ClassInfo& TBtnBmp::ci() {
  static rt::ClassDef<TBtnBmp> d("TBTNBMP", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("bAction", &TBtnBmp::bAction)
        .var("cToolTip", &TBtnBmp::cToolTip)
        .var("cLayout", &TBtnBmp::cLayout)
        .var("lPressed", &TBtnBmp::lPressed)
        .var("lBorder", &TBtnBmp::lBorder)
        .var("lRound", &TBtnBmp::lRound)
        .var("nClrOver", &TBtnBmp::nClrOver)
        .var("lGroup", &TBtnBmp::lGroup)
        .method("New", [](TBtnBmp& b, Args a) { b.NewInit(a); return selfOf(b); })
        .method("ReDefine", [](TBtnBmp& b, Args a) { b.ReDefineInit(a); return selfOf(b); })
        .method("LoadBitmaps", [](TBtnBmp& b, Args a) { b.LoadBitmaps(a[0].asString(), a[1].asString()); return Value(); })
        .method("SetToolTip", [](TBtnBmp& b, Args a) { b.SetToolTip(a[0].asString()); return Value(); });
  }
  return d.info();
}
// The button owns both bitmap handles and deletes them with itself.
TBtnBmp::~TBtnBmp() {
  if (hBitmap1) DeleteObject(hBitmap1);
  if (hBitmap2) DeleteObject(hBitmap2);
}
std::shared_ptr<TBtnBmp> TBtnBmp::New(Args a) {
  auto b = std::make_shared<TBtnBmp>();
  b->NewInit(a);
  return b;
}
void TBtnBmp::NewInit(Args a) {
  LoadBitmaps(a[4].asString(), a[5].asString());
  bAction = a[6];
  oWnd = a[7].as<TWindow>();
  cMsg = a[8].asString();
  bWhen = a[9];
  cCaption = a[10].asString();
  oFont = a[11].as<TFont>();
  if (a.has(12)) cLayout = a[12].asString();
  // The layout is upper-cased so Paint's comparisons with "RIGHT", "LEFT" and "BOTTOM" match
  // whatever case the script used.
  std::transform(cLayout.begin(), cLayout.end(), cLayout.begin(), ::toupper);
  cToolTip = a[13].asString();
  lBorder = a.has(14) ? a[14].asBool() : true;
  lRound = a[15].asBool();
  // The text colour is taken only from a number; anything else keeps the colour already set.
  if (a[16].isNumber()) nClrText = a[16];
  nClrOver = a[17];
  lGroup = a[18].asBool();
  // Without size arguments the button is 28 x 28.
  int w = a.has(2) ? int(a[2].asInt()) : 28, h = a.has(3) ? int(a[3].asInt()) : 28;
  nTop = int(a[0].asInt()), nLeft = int(a[1].asInt()), nBottom = nTop + h, nRight = nLeft + w;
  nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  oCursor = TCursor::New("HAND");
  CreateOrDefine("TBTNBMP");
  // The tooltip reaches a widget only once hWnd exists, so it is set again after creation and once
  // more in Initiate for dialog controls.
  SetToolTip(cToolTip);
}
void TBtnBmp::ReDefineInit(Args a) {
  LoadBitmaps(a[1].asString(), a[2].asString());
  bAction = a[3];
  cMsg = a[5].asString();
  bWhen = a[6];
  cCaption = a[7].asString();
  cToolTip = a[8].asString();
  if (a.has(9)) cLayout = a[9].asString();
  std::transform(cLayout.begin(), cLayout.end(), cLayout.begin(), ::toupper);
  oCursor = TCursor::New("HAND");
  cSysClass = "TBTNBMP";
  Redefine(a[0].asInt(), a[4].as<TWindow>());
}
void TBtnBmp::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  if (!hWnd) return;
  // A caption given in code replaces the dialog's text; without one, the caption is read back from
  // the dialog's window.
  if (!cCaption.empty()) SetWindowText(hWnd, cCaption);
  else cCaption = GetWindowText(hWnd);
  SetToolTip(cToolTip);
}
void TBtnBmp::LoadBitmaps(const std::string& c1, const std::string& c2) {
  if (hBitmap1) DeleteObject(hBitmap1);
  if (hBitmap2) DeleteObject(hBitmap2);
  cBmp1 = c1, cBmp2 = c2;
  hBitmap1 = readBmp(c1);
  hBitmap2 = readBmp(c2);
  if (hWnd) Refresh();
}
void TBtnBmp::SetToolTip(const std::string& c) {
  cToolTip = c;
  if (auto w = WidgetOf(hWnd)) w->setToolTip(QString::fromStdString(rt::cp1252ToUtf8(c)));
}
Value TBtnBmp::Click() {
  // lProcessing blocks a second Click while the action runs, and keep holds the control alive
  // until the action returns; the parent's when-conditions are rechecked only if its window still
  // exists.
  if (lProcessing) return Value();
  if (!lWhen()) return Value();
  lProcessing = true;
  auto keep = selfCtl();
  if (bAction.isBlock()) bAction.asBlock()->call(std::vector<Value>{selfOf(*this)});
  lProcessing = false;
  if (oWnd && oWnd->hWnd && IsWindow(oWnd->hWnd)) oWnd->AEvalWhen();
  return Value();
}
Value TBtnBmp::LButtonDown(int r, int c, int f) {
  TControl::LButtonDown(r, c, f);
  // While being dragged in design mode the button is not pressed; the capture makes the release
  // reach LButtonUp even outside the button.
  if (!lDrag && IsWindowEnabled(hWnd)) {
    lPressed = true;
    Capture();
    Refresh();
  }
  return Value(0);
}
Value TBtnBmp::LButtonUp(int r, int c, int f) {
  if (lDrag) return TControl::LButtonUp(r, c, f);
  bool was = lPressed;
  lPressed = false;
  lMouseDown = false;
  kit::ReleaseCapture();
  Refresh();
  // A click needs a press on this button and a release inside it: on a 28 x 28 button a release at
  // row 5, column 30 fails c < nWidth() and runs no action.
  if (was && r >= 0 && c >= 0 && r < nHeight() && c < nWidth()) {
    // Focus is taken when the button lacks it and its style includes WS_TABSTOP.
    if (hWnd && GetFocus() != hWnd && !(GetWindowLong(hWnd) & WS_TABSTOP) == false) kit::SetFocus(hWnd);
    Click();
  }
  return Value(0);
}
Value TBtnBmp::MouseMove(int r, int c, int f) {
  // The button is repainted only when the hover state changes, not on every mouse move.
  bool over = r >= 0 && c >= 0 && r < nHeight() && c < nWidth();
  if (over != lOver) {
    lOver = over;
    Refresh();
  }
  if (oCursor) SetWindowCursor(hWnd, oCursor->hCursor);
  return TControl::MouseMove(r, c, f);
}
Value TBtnBmp::KeyChar(int nKey, LPARAM nFlags) {
  // Enter and Space press the button like a click.
  if (nKey == VK_RETURN || nKey == VK_SPACE) {
    Click();
    return Value(0);
  }
  return TControl::KeyChar(nKey, nFlags);
}
Value TBtnBmp::HandleEvent(int nMsg, WPARAM wp, LPARAM lp) {
  if (nMsg == WM_GETDLGCODE) {
    // The base answer is discarded; asking for all keys lets Enter and Space reach KeyChar.
    TControl::GetDlgCode(int(wp));
    return Value(DLGC_WANTALLKEYS | DLGC_BUTTON);  // a button: its own Alt letter presses it
  }
  return TControl::HandleEvent(nMsg, wp, lp);
}
// The look depends on the enabled state, so the button is repainted after each change.
void TBtnBmp::Enable() {
  TControl::Enable();
  Refresh();
}
void TBtnBmp::Disable() {
  TControl::Disable();
  Refresh();
}
// The caption is drawn by Paint, so new text needs a repaint.
void TBtnBmp::SetText(const std::string& c) {
  TControl::SetText(c);
  Refresh();
}
Value TBtnBmp::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}
Value TBtnBmp::Paint() {
  if (!hDC) return Value(0);
  int w = nWidth(), h = nHeight();
  RECT rc{0, 0, w, h};
  // The face is the pane colour when it is a number, else the system button face.
  COLORREF face = nClrPane.isNumber() ? COLORREF(nClrPane.asInt()) : GetSysColor(COLOR_BTNFACE);
  HGDI br = CreateSolidBrush(face);
  // The rounded look draws with 10-pixel corners; the old brush and pen are put back before the
  // pen is deleted.
  if (lRound) {
    HGDI old = SelectObject(hDC, br);
    HGDI pen = CreatePen(PS_SOLID, 1, lPressed ? GetSysColor(COLOR_BTNSHADOW) : RGB(128, 128, 128));
    HGDI op = SelectObject(hDC, pen);
    RoundRect(hDC, 0, 0, w, h, 10, 10);
    SelectObject(hDC, op);
    SelectObject(hDC, old);
    DeleteObject(pen);
  } else {
    FillRect(hDC, rc, br);
    // The 3D frame is raised when released and sunken while pressed.
    if (lBorder) Box3D(hDC, {0, 0, w - 1, h - 1}, !lPressed, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
  }
  DeleteObject(br);
  // The second bitmap, when loaded, shows while pressed or hovered.
  HGDI bmp = (lPressed || lOver) && hBitmap2 ? hBitmap2 : hBitmap1;
  // Pressed, the bitmap and text move one pixel down and right.
  int off = lPressed ? 1 : 0;
  std::string text = GetText();
  int bw = bmp ? BitmapWidth(bmp) : 0, bh = bmp ? BitmapHeight(bmp) : 0;
  RECT tr = rc;
  if (bmp) {
    // The bitmap is centred unless there is text; then the layout moves it and narrows the text
    // rectangle: "RIGHT" with w = 80 and bw = 16 puts the bitmap at left 4 and the text from 24 to
    // 80; the default, h = 28 and bh = 16, puts the bitmap at top 9 with the text above it.
    int top = (h - bh) / 2, left = (w - bw) / 2;
    if (!text.empty()) {
      if (cLayout == "RIGHT") left = 4, tr.left = 4 + bw + 4;
      else if (cLayout == "LEFT") left = w - bw - 4, tr.right = left - 4;
      else if (cLayout == "BOTTOM") top = 3, tr.top = 3 + bh;
      else top = h - bh - 3, tr.bottom = top;  // text on top
    }
    if (IsWindowEnabled(hWnd)) DrawMasked(hDC, bmp, top + off, left + off);
    else DrawGray(hDC, bmp, top + off, left + off);
  }
  if (!text.empty()) {
    SetBkMode(hDC, TRANSPARENT);
    // Text colour order: grey when disabled, the hover colour when hovered and numeric, the
    // button's own colour, else the system button text.
    COLORREF tc = !IsWindowEnabled(hWnd) ? GetSysColor(COLOR_GRAYTEXT)
                  : lOver && nClrOver.isNumber() ? COLORREF(nClrOver.asInt())
                  : nClrText.isNumber() ? COLORREF(nClrText.asInt()) : GetSysColor(COLOR_BTNTEXT);
    SetTextColor(hDC, tc);
    HGDI of = oFont ? SelectObject(hDC, oFont->hFont) : 0;
    tr.left += off, tr.top += off, tr.right += off, tr.bottom += off;
    DrawText(hDC, text, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (of) SelectObject(hDC, of);
  }
  // The focus mark, flat or not: inside the 3D frame, or along a flat button's edge.
  if (lFocused) DrawFocusRect(hDC, lBorder ? RECT{3, 3, w - 3, h - 3} : RECT{1, 1, w - 1, h - 1});
  return Value(0);
}

}  // namespace rb
