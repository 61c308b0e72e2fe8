// TRSay and TSSay: see ssay.h.
#include "controls/ssay.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "controls/dialog.h"
#include "controls/textlook.h"
#include "kit/gdi.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "controls_state.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

namespace {
// Calls the script-level SYSREFRESH only when such a function is registered, so labels work
// without it.
void letMessagesThrough() {
  if (rt::findFunction("SYSREFRESH")) rt::callFunction("SYSREFRESH");
}
}  // namespace

// ---------------------------------------------------------------- TRSay
rt::ClassInfo& TRSay::ci() {
  // Built on TSay's class info, so TRSay objects also answer to TSay's script members.
  static rt::ClassDef<TRSay> d("TRSAY", &TSay::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("lRaised", &TRSay::lRaised)
        .var("lShaded", &TRSay::lShaded)
        .method("New", [](TRSay& s, Args a) { s.NewInit(a); return selfOf(s); })
        .method("ReDefine", [](TRSay& s, Args a) { s.ReDefineInit(a); return selfOf(s); })
        .method("Paint", [](TRSay& s, Args) { return s.Paint(); })
        .method("Display", [](TRSay& s, Args) { return s.Display(); });
  }
  return d.info();
}

TRSayPtr TRSay::New(Args a) {
  auto s = std::make_shared<TRSay>();
  s->NewInit(a);
  return s;
}

// Uses TSay's argument layout with two extras: slot 16 is lShaded and slot 18 is lRaised. After
// the resize, any missing argument is nil.
void TRSay::NewInit(Args a) {
  std::vector<Value> v(a.begin(), a.end());
  v.resize(19);
  lShaded = v[16].asBool();
  lRaised = v[18].asBool();
  // TSay takes 1-16 and 18 (its box flag) in its own order.
  std::vector<Value> say(v.begin(), v.begin() + 16);
  // Leaves index 16 empty so that the box flag lands at TSay's index 17.
  say.push_back(Value());
  say.push_back(v[17]);
  // Setting the class before TSay::NewInit makes it create a TRSAY window instead of a STATIC one.
  cSysClass = "TRSAY";
  TSay::NewInit(Args(say));
  // The hollow brush comes after the kit's label has set its colours: the pane stays unpainted.
  oBrush = TBrush::New("NULL");
}

TRSayPtr TRSay::ReDefine(Args a) {
  auto s = std::make_shared<TRSay>();
  s->ReDefineInit(a);
  return s;
}

void TRSay::ReDefineInit(Args a) {
  std::vector<Value> v(a.begin(), a.end());
  // Slots 0 to 7 are TSay's redefine arguments; slots 8 and 9 are the two look flags.
  v.resize(10);
  lShaded = v[8].asBool();
  lRaised = v[9].asBool();
  cSysClass = "TRSAY";
  TSay::ReDefineInit(Args(std::vector<Value>(v.begin(), v.begin() + 8)));
  oBrush = TBrush::New("NULL");
}

void TRSay::Initiate(HWND hDlg) {
  TSay::Initiate(hDlg);
  if (!hWnd) return;
  // On a dialog the stored position is halved.
  int top = nTop, left = nLeft;
  if (std::dynamic_pointer_cast<TDialog>(oWnd)) top /= 2, left /= 2;
  // Keeps the current client size and only moves the window.
  RECT r = GetCliRect();
  Move(top, left, r.right - r.left, r.bottom - r.top, true);
}

void TRSay::Refresh(bool lErase) {
  TSay::Refresh(lErase);
  // Invalidates and erases the whole client area, so Paint draws the new text with its echoes.
  if (hWnd) InvalidateRect(hWnd, nullptr, true);
}

void TRSay::SetText(const std::string& c) {
  TSay::SetText(c);
  if (hWnd) InvalidateRect(hWnd, nullptr, true);
}

// Paint needs the device context opened by BeginPaint; called on its own, with no hDC, it draws
// nothing.
Value TRSay::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}

Value TRSay::Paint() {
  if (!hDC) return Value(0);
  TextEchoes look;
  // Raised text gets a highlight echo one pixel up-left and a shadow one pixel down-right. Shaded
  // text gets one shadow two pixels down-right. Otherwise the text is plain.
  if (lRaised) look = {{-1, -1, GetSysColor(COLOR_BTNHIGHLIGHT)}, {1, 1, GetSysColor(COLOR_BTNSHADOW)}};
  else if (lShaded) look = {{2, 2, GetSysColor(COLOR_BTNSHADOW)}};
  // Black is used when nClrText is not a colour.
  DrawEchoedText(hDC, cCaption, GetCliRect(), DT_NOPREFIX | DT_WORDBREAK, colorOr(nClrText, 0), look,
                 oFont ? oFont->hFont : 0);
  return Value(0);
}

Value TRSay::Destroy() {
  // Drops the hollow brush before the base class destroys the window.
  oBrush.reset();
  return TSay::Destroy();
}

// ---------------------------------------------------------------- TSSay
bool TSSay::lRegistered = false;


// Derives from TControl, not TSay, so it keeps its own cPicture and bGet. aCaption and aRect give
// scripts read-only arrays built fresh on each access, aRect in top, left, bottom, right order.
rt::ClassInfo& TSSay::ci() {
  static rt::ClassDef<TSSay> d("TSSAY", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("l3D", &TSSay::l3D)
        .var("cPicture", &TSSay::cPicture)
        .var("bGet", &TSSay::bGet)
        .var("lLight", &TSSay::lLight)
        .var("lShaded", &TSSay::lShaded)
        .var("lBox", &TSSay::lBox)
        .var("lRaised", &TSSay::lRaised)
        .var("lOver", &TSSay::lOver)
        .var("nClrOver", &TSSay::nClrOver)
        .var("bAction", &TSSay::bAction)
        .var("bMOver", &TSSay::bMOver)
        .var("bNonMOver", &TSSay::bNonMOver)
        .var("lDrawBox", &TSSay::lDrawBox)
        .var("nSTop", &TSSay::nSTop)
        .var("nSLeft", &TSSay::nSLeft)
        .var("nTxtWidth", &TSSay::nTxtWidth)
        .var("nTxtHeight", &TSSay::nTxtHeight)
        .var("nAlign", &TSSay::nAlign)
        .var("nClrLight", &TSSay::nClrLight)
        .prop("aCaption", [](TSSay& s) {
          auto a = Value::array({});
          for (auto& l : s.aCaption) a.asArray()->items.push_back(Value(l));
          return a;
        })
        .prop("aRect", [](TSSay& s) {
          return Value::array({Value(s.aRect.top), Value(s.aRect.left), Value(s.aRect.bottom), Value(s.aRect.right)});
        })
        .method("New", [](TSSay& s, Args a) { s.NewInit(a); return selfOf(s); })
        .method("ReDefine", [](TSSay& s, Args a) { s.ReDefineInit(a); return selfOf(s); })
        .method("Default", [](TSSay& s, Args) { s.Default(); return Value(); })
        .method("SetText", [](TSSay& s, Args a) { s.SetValue(a[0]); return Value(); })
        .method("Refresh", [](TSSay& s, Args) { s.Refresh(); return Value(); })
        .method("VarPut", [](TSSay& s, Args a) { s.VarPut(a[0]); return Value(); })
        .method("DrawBox", [](TSSay& s, Args a) { s.DrawBox(a[0].asBool()); return Value(); })
        .method("Paint", [](TSSay& s, Args) { return s.Paint(); })
        .method("Display", [](TSSay& s, Args) { return s.Display(); });
  }
  return d.info();
}

// A picture always wins. A string without one is used as it is, and any other value goes through
// the transform with an empty picture.
std::string TSSay::captionOf(const Value& v) const {
  if (!cPicture.empty()) return rt::transform(v, cPicture);
  if (v.isString()) return v.asString();
  return rt::transform(v, "");
}

TSSayPtr TSSay::New(Args a) {
  auto s = std::make_shared<TSSay>();
  s->NewInit(a);
  return s;
}

// The arguments are padded to 26 slots, so absent ones are nil. A nil binding becomes a block
// returning an empty string, so bGet is never nil afterwards.
void TSSay::NewInit(Args a) {
  std::vector<Value> v(a.begin(), a.end());
  v.resize(26);
  bGet = v[2].isNil() ? Value(rt::makeBlock([](Args) { return Value(""); })) : v[2];
  oWnd = v[3].as<TWindow>();
  if (!oWnd) oWnd = GetWndDefault();
  cPicture = v[4].asString();
  oFont = v[5].as<TFont>();
  oCursor = v[6].as<TCursor>();
  bAction = v[7];
  bool centred = v[8].asBool(), right = v[9].asBool(), bottom = v[10].asBool(), border = v[11].asBool(),
       pixels = v[12].asBool();
  // An unset text colour is taken from the parent. A transparent label leaves nClrPane as it was.
  nClrText = v[13].isNumber() ? v[13] : (oWnd ? oWnd->nClrText : Value());
  bool transparent = v[23].asBool();
  if (!transparent) nClrPane = v[14].isNumber() ? v[14] : (oWnd ? oWnd->nClrPane : Value());
  // The hover colour defaults to the system active-caption colour.
  nClrOver = v[15].isNumber() ? v[15] : Value((long long)GetSysColor(COLOR_ACTIVECAPTION));
  lDrag = v[18].asBool();
  lUpdate = v[19].asBool();
  lShaded = v[20].asBool(), lBox = v[21].asBool(), lRaised = v[22].asBool();
  lTransparent = transparent;
  bMOver = v[24];
  lLight = v[25].asBool();
  l3D = lShaded || lBox || lRaised;
  // nAlign bits: 8 is bottom, 6 is centred and 2 is right. Because centred also sets bit 2, the
  // readers test (nAlign & 6) == 6 for centred before they test right.
  nAlign = (bottom ? 8 : 0) | (centred ? 6 : right ? 2 : 0);
  cCaption = captionOf(rt::evalIfBlock(bGet));
  int fontH = oFont ? std::abs(oFont->nHeight) : 0, fontW = oFont ? std::abs(oFont->nWidth) : 0;
  int h = v[17].isNumber() ? int(v[17].asInt()) : (fontH ? fontH : 15);
  // The default width is the character width times the caption length, minus 4; with no font, a
  // 10-character caption gives 56.
  int w = v[16].isNumber() ? int(v[16].asInt()) : (fontW ? fontW : 6) * int(cCaption.size()) - 4;
  int row = int(v[0].asInt()), col = int(v[1].asInt());
  if (!pixels) {
    // Cell rows use the font height (15 without a font) plus a 2-pixel offset, so row 2 with no
    // font becomes 32.
    row = row * (fontH ? fontH : 15) + 2;
    col = col * (fontW ? fontW : 6);
  }
  // Bottom and right are inclusive, hence the minus 1.
  nTop = row, nLeft = col, nBottom = row + h - 1, nRight = col + w - 1;
  nStyle = WS_CHILD | WS_VISIBLE | (border ? (long long)WS_BORDER : 0LL) |
           (lDrag ? (long long)(WS_CLIPSIBLINGS | WS_TABSTOP) : 0LL);
  lRegistered = true;
  CreateOrDefine("TSSAY");
  // Lays out the caption as soon as the window exists; for a resource-based label, Initiate does
  // this instead.
  if (hWnd) Default();
}

TSSayPtr TSSay::ReDefine(Args a) {
  auto s = std::make_shared<TSSay>();
  s->ReDefineInit(a);
  return s;
}

void TSSay::ReDefineInit(Args a) {
  std::vector<Value> v(a.begin(), a.end());
  v.resize(20);
  bGet = v[1].isNil() ? Value(rt::makeBlock([](Args) { return Value(""); })) : v[1];
  auto parent = v[2].as<TWindow>();
  cPicture = v[3].asString();
  bAction = v[4];
  // Slots 7, 5 and 6 are the bottom, centred and right flags, packed the same way as in NewInit.
  nAlign = (v[7].asBool() ? 8 : 0) | (v[5].asBool() ? 6 : v[6].asBool() ? 2 : 0);
  lTransparent = v[17].asBool();
  nClrText = v[8].isNumber() ? v[8] : (parent ? parent->nClrText : Value());
  if (!lTransparent) nClrPane = v[9].isNumber() ? v[9] : (parent ? parent->nClrPane : Value());
  nClrOver = v[10].isNumber() ? v[10] : Value((long long)GetSysColor(COLOR_ACTIVECAPTION));
  lUpdate = v[11].asBool();
  oFont = v[12].as<TFont>();
  oCursor = v[13].as<TCursor>();
  lShaded = v[14].asBool(), lBox = v[15].asBool(), lRaised = v[16].asBool();
  bMOver = v[18];
  lLight = v[19].asBool();
  l3D = lShaded || lBox || lRaised;
  cCaption = captionOf(rt::evalIfBlock(bGet));
  cSysClass = "TSSAY";
  Redefine(v[0].asInt(), parent);
}

void TSSay::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  if (hWnd) Default();
}

// Rebuilds the layout from cCaption. It pushes the text to the window, or reads it back when
// cCaption is empty, and measures the lines with the label's font or else the parent's. It then
// sets the text anchor and the frame rectangle, takes over the parent's mouse-move hook and
// repaints.
void TSSay::Default() {
  if (!hWnd) return;
  const bool centred = (nAlign & 6) == 6, right = (nAlign & 2) != 0, bottom = (nAlign & 8) != 0;
  lDrawBox = false;
  auto font = oFont ? oFont : (oWnd ? oWnd->oFont : nullptr);
  HDC dc = kit::GetDC(hWnd);
  HGDI of = font ? SelectObject(dc, font->hFont) : 0;
  nTxtWidth = 0;
  nTxtHeight = GetTextHeight(dc);
  if (!cCaption.empty()) SetWindowText(hWnd, cCaption);
  else cCaption = GetWindowText(hWnd);
  // Lines at the breaks, wrapped at 252 characters, trimmed on the right.
  aCaption.clear();
  std::string text = cCaption;
  size_t at = 0;
  // Using <= lets a trailing newline produce a final empty line: for "a\n", the second pass starts
  // at 2 and yields an empty line.
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A 600-character line yields pieces of 252, 252 and 96. An empty line still yields one empty
    // piece, so blank lines keep their height.
    do {
      std::string piece = line.substr(0, 252);
      line = line.size() > 252 ? line.substr(252) : std::string();
      while (!piece.empty() && piece.back() == ' ') piece.pop_back();
      aCaption.push_back(piece);
    } while (!line.empty());
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  for (auto& l : aCaption) nTxtWidth = std::max(nTxtWidth, GetTextWidth(dc, l));
  if (of) SelectObject(dc, of);
  kit::ReleaseDC(hWnd, dc);
  RECT c = GetCliRect();
  int h = c.bottom - c.top, w = c.right - c.left;
  aRect = {0, 0, w, h};
  // The anchor is the reference point that Paint offsets each line from: x at the left edge, the
  // middle or the right edge, and y at the top or the client height.
  nSTop = bottom ? h : 0;
  nSLeft = centred ? w / 2 : right ? w : 0;
  // Shaded text moves 3 pixels down unless bottom-aligned. It also moves 4 pixels right when
  // left-aligned, and 4 pixels left otherwise.
  if (lShaded) {
    if (!bottom) nSTop += 3;
    nSLeft += (centred || right) ? -4 : 4;
  }
  // The frame rectangle shrinks by 2 on each side for a box, and by 1 for shaded or raised text.
  // This keeps DrawBox and invalidation inside the 3D edges.
  if (lBox) aRect = {2, 2, w - 2, h - 2};
  else if (lShaded || lRaised) aRect = {1, 1, w - 1, h - 1};
  if (lTransparent) nExStyle |= WS_EX_TRANSPARENT;
  takeOverParent();
  redraw();
}

// Keeps one entry per parent in takenParents, keyed by the parent's raw pointer. An entry whose
// parent is gone is dropped and rebuilt, since the address can be reused. Later labels on the same
// parent reuse the entry, so the saved original handler is kept. The installed block holds the
// parent weakly, so it doesn't keep the parent alive.
void TSSay::takeOverParent() {
  if (!oWnd) return;
  auto& m = controlsState().takenParents;
  auto it = m.find(oWnd.get());
  if (it != m.end() && it->second.parent.expired()) {
    m.erase(it);
    it = m.end();
  }
  if (it == m.end()) {
    TakenParent t;
    t.parent = oWnd;
    // The parent's own action, never one we installed.
    t.own = oWnd->bMMoved;
    std::weak_ptr<TWindow> wp = oWnd;
    t.ours = Value(rt::makeBlock([wp](Args a) {
      if (auto p = wp.lock()) OverParent(p, int(a[0].asInt()), int(a[1].asInt()), int(a[2].asInt()));
      return Value();
    }));
    it = m.emplace(oWnd.get(), t).first;
  }
  // lastParent is the parent that NCSSAYOVER forwards to.
  controlsState().lastParent = oWnd;
  oWnd->bMMoved = it->second.ours;
}

// Handles a mouse move over the parent. It first sends a leave to the hovered label, if any, then
// forwards the move to the parent's saved original handler. A null parent only does the leave.
void TSSay::OverParent(const std::shared_ptr<TWindow>& parent, int nRow, int nCol, int nFlags) {
  if (auto over = controlsState().over.lock()) over->NcMouseMove(0, nRow, nCol);
  if (!parent) return;
  auto it = controlsState().takenParents.find(parent.get());
  if (it != controlsState().takenParents.end() && it->second.own.isBlock())
    it->second.own.asBlock()->call(std::vector<Value>{Value(nRow), Value(nCol), Value(nFlags)});
}

TSSayPtr TSSay::Hovered() { return controlsState().over.lock(); }

// An opaque label invalidates and erases its own frame rectangle. A transparent one invalidates
// the same area on the parent, shifted by the label's position and without erasing, so the parent
// repaints the background underneath.
void TSSay::redraw() {
  if (!hWnd) return;
  if (!lTransparent) {
    RECT r{aRect.left, aRect.top, aRect.right, aRect.bottom};
    InvalidateRect(hWnd, &r, true);
  } else if (oWnd && oWnd->hWnd) {
    RECT r{nLeft + aRect.left, nTop + aRect.top, nLeft + aRect.right, nTop + aRect.bottom};
    InvalidateRect(oWnd->hWnd, &r, false);
    letMessagesThrough();
  }
}

// Hover and click effects apply only to a label that is enabled and not in drag mode.
bool TSSay::usable() const { return hWnd && IsWindowEnabled(hWnd) && !lDrag; }

Value TSSay::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}

Value TSSay::Paint() {
  if (!hDC) return Value(0);
  RECT c = GetCliRect();
  int h = c.bottom - c.top, w = c.right - c.left;
  // Opaque labels fill with the pane colour; transparent ones refill with the parent's brush.
  if (!lTransparent && nClrPane.isNumber()) {
    HGDI b = CreateSolidBrush(COLORREF(nClrPane.asInt()));
    FillRect(hDC, c, b);
    DeleteObject(b);
  } else if (lTransparent && oWnd && oWnd->oBrush) {
    POINT old = SetBrushOrg(hDC, -nLeft, -nTop);  // lined up with the parent's painting
    FillRect(hDC, c, oWnd->oBrush->hBrush);
    SetBrushOrg(hDC, old.x, old.y);
  }
  int oldMode = SetBkMode(hDC, TRANSPARENT);
  HGDI of = oFont ? SelectObject(hDC, oFont->hFont) : (oWnd && oWnd->oFont ? SelectObject(hDC, oWnd->oFont->hFont) : 0);
  const bool centred = (nAlign & 6) == 6, right = (nAlign & 2) != 0, bottom = (nAlign & 8) != 0;
  // Enabled: the hover or text colour, lit from below-right when lLight; disabled: engraved.
  bool enabled = IsWindowEnabled(hWnd);
  COLORREF colour = !enabled ? GetSysColor(COLOR_BTNSHADOW) : lOver ? colorOr(nClrOver, 0) : colorOr(nClrText, 0);
  TextEchoes look;
  if (!enabled) look = {{1, 1, GetSysColor(COLOR_BTNHIGHLIGHT)}};
  else if (lLight) look = {{1, 1, colorOr(nClrLight, GetSysColor(COLOR_BTNHIGHLIGHT))}};
  for (size_t n = 0; n < aCaption.size(); ++n) {
    // Each line sits nTxtHeight below the previous one. For example, centred in a 100-pixel label,
    // a 40-pixel line starts at x 30 (nSLeft 50 minus 20).
    int x = nSLeft, y = nSTop + int(n) * nTxtHeight;
    int lw = GetTextWidth(hDC, aCaption[n]);
    if (centred) x -= lw / 2;
    else if (right) x -= lw;
    // With bottom alignment, the first line's top is one line height above nSTop, which Default
    // sets to the client height.
    if (bottom) y -= nTxtHeight;
    DrawEchoedText(hDC, aCaption[n], x, y, colour, look);
  }
  if (enabled && lDrawBox) DrawBox(lOver);
  // The 3D edges are drawn last, over the text; a box combines an inset outer edge with a raised
  // inner one.
  if (lShaded) WndInset(hDC, 0, 0, h - 1, w - 1);
  if (lRaised) WndRaised(hDC, 0, 0, h - 1, w - 1);
  if (lBox) {
    WndInset(hDC, 0, 0, h, w);
    WndRaised(hDC, 1, 1, h - 1, w - 1);
  }
  if (of) SelectObject(hDC, of);
  SetBkMode(hDC, oldMode);
  if (lTransparent) letMessagesThrough();
  return Value(0);
}

// Outlines aRect with a 1-pixel pen. It uses the parent's text colour when hovered, otherwise the
// parent's pane colour, falling back to the button-face colour. Without an open hDC nothing is
// drawn.
void TSSay::DrawBox(bool over) {
  if (!hDC) return;
  COLORREF c = over ? colorOr(oWnd ? oWnd->nClrText : Value(), 0)
                    : colorOr(oWnd ? oWnd->nClrPane : Value(), GetSysColor(COLOR_BTNFACE));
  HGDI pen = CreatePen(0, 1, c);
  HGDI old = SelectObject(hDC, pen);
  MoveTo(hDC, aRect.left, aRect.top);
  LineTo(hDC, aRect.right, aRect.top);
  LineTo(hDC, aRect.right, aRect.bottom);
  LineTo(hDC, aRect.left, aRect.bottom);
  LineTo(hDC, aRect.left, aRect.top);
  SelectObject(hDC, old);
  DeleteObject(pen);
}

// Default both pushes the text to the window and lays it out again.
void TSSay::SetText(const std::string& c) {
  cCaption = c;
  Default();
}

void TSSay::SetValue(const Value& v) { SetText(captionOf(v)); }

// bGet is non-nil after New or ReDefine, so this evaluates the binding and redraws.
void TSSay::Refresh(bool) {
  if (!bGet.isNil()) SetValue(rt::evalIfBlock(bGet));
}

// Only rebinds; the new text appears on the next Refresh, not at once.
void TSSay::VarPut(const Value& v) {
  std::string text = captionOf(v);
  bGet = Value(rt::makeBlock([text](Args) { return Value(text); }));
}

// On first entry it sends a leave to any other hovered label and records this one as hovered. It
// then repaints in the hover colour and runs bMOver. Every move sets the cursor, the hand cursor
// by default.
Value TSSay::MouseMove(int nRow, int nCol, int nFlags) {
  if (!cMsg.empty()) ShowMsg(cMsg);
  if (!usable()) return TControl::MouseMove(nRow, nCol, nFlags);
  if (!lOver) {
    auto me = std::static_pointer_cast<TSSay>(selfWnd());
    // OverParent with a null parent only sends the leave to the old label.
    if (auto other = controlsState().over.lock(); other && other != me) OverParent(nullptr, nRow, nCol, nFlags);
    lOver = true;
    controlsState().over = me;
    redraw();
    if (bMOver.isBlock()) bMOver.asBlock()->call({});
  }
  SetWindowCursor(hWnd, oCursor ? oCursor->hCursor : TCursor::New("HAND")->hCursor);
  letMessagesThrough();
  return Value(0);
}

Value TSSay::NcMouseMove(int nHitTest, int nRow, int nCol) {
  if (!usable()) return TControl::NcMouseMove(nHitTest, nRow, nCol);
  if (lOver) {
    lOver = false;
    // Resets the shared hover record only while it still names this label.
    if (controlsState().over.lock().get() == this) controlsState().over.reset();
    redraw();
    if (bNonMOver.isBlock()) bNonMOver.asBlock()->call({});
  }
  letMessagesThrough();
  return Value(0);
}

Value TSSay::LButtonUp(int nRow, int nCol, int nFlags) {
  // The action needs a usable label and receives the label itself; the base handler runs either
  // way.
  if (usable() && bAction.isBlock()) bAction.asBlock()->call(std::vector<Value>{Value(selfWnd())});
  return TControl::LButtonUp(nRow, nCol, nFlags);
}

Value TSSay::ReSize(int nSizeType, int nWidth, int nHeight) {
  // Measures again after a size change, since the anchor and the frame depend on the client size.
  Default();
  return TControl::ReSize(nSizeType, nWidth, nHeight);
}

void registerLabelFunctions() {
  rt::registerFunction("TRSAY", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TRSay>())); });
  rt::registerFunction("TSSAY", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TSSay>())); });
  // Lets script code forward a parent mouse move to the last parent that a TSSay took over; with
  // no live parent, it only clears the hover.
  rt::registerFunction("NCSSAYOVER", [](Args a) {
    TSSay::OverParent(controlsState().lastParent.lock(), int(a[0].asInt()), int(a[1].asInt()), int(a[2].asInt()));
    return Value();
  });
}

}  // namespace rb
