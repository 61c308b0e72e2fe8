// TButton and TButtonBmp: click guard, WHEN, default look, keyboard presses, bitmap drawing.
#include "controls/button.h"

#include <QFileInfo>
#include <algorithm>

#include "controls/dialog.h"
#include "rt/func.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

// Returns an upper-cased copy, so the text-position keywords match however the caller spelled
// them; for example "textRight" becomes "TEXTRIGHT".
static std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), ::toupper);
  return s;
}

// Event names this class exposes: the OnClick handler and the Sender argument it is called with.
const std::vector<std::string>& TButton::aEvents() {
  static const std::vector<std::string> v = {"OnClick", "Sender"};
  return v;
}

// The script class TBUTTON is built once and derives from TControl's class info; the static flag
// stops later calls from adding the members again. New and ReDefine run the init on the object
// that already exists and return that object.
rt::ClassInfo& TButton::ci() {
  static rt::ClassDef<TButton> d("TBUTTON", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("bAction", &TButton::bAction)
        .var("lDefault", &TButton::lDefault)
        .var("lProcessing", &TButton::lProcessing)
        .var("OnClick", &TButton::OnClick)
        .method("New", [](TButton& b, Args a) { b.NewInit(a); return selfOf(b); })
        .method("ReDefine", [](TButton& b, Args a) { b.ReDefineInit(a); return selfOf(b); })
        .method("cGenPRG", [](TButton& b, Args) { return Value(b.cGenPRG()); });
  }
  return d.info();
}

std::string TButton::textRightCaption(const std::string& c) {
  // a blank before every line break ("\r\n" counts once) and one at the end
  std::string out;
  for (size_t i = 0; i < c.size(); ++i) {
    char ch = c[i];
    // With "\r\n" the blank goes before '\r' only, because a '\n' that follows '\r' is skipped:
    // "A\r\nB" becomes "A \r\nB " and "A\nB" becomes "A \nB ".
    if (ch == '\r' || (ch == '\n' && (i == 0 || c[i - 1] != '\r'))) out += ' ';
    out += ch;
  }
  return out + " ";
}

TButtonPtr TButton::New(Args a) {
  auto b = std::make_shared<TButton>();
  b->NewInit(a);
  return b;
}

// Argument slots: 0 row, 1 col, 2 caption, 3 parent, 4 action, 5 width, 6 height, 7 help id, 8
// font, 9 default, 10 pixel flag, 11 drag, 12 message, 13 update, 14 WHEN, 15 VALID, 16 cancel, 17
// text position.
void TButton::NewInit(Args a) {
  int row = int(a[0].asInt()), col = int(a[1].asInt());
  cCaption = a.has(2) ? a[2].asString() : std::string("&Button");
  oWnd = a[3].as<TWindow>();
  if (!oWnd) oWnd = GetWndDefault();
  bAction = a[4];
  nHelpId = a[7];
  oFont = a[8].as<TFont>();
  lDefault = a[9].asBool();
  bool pixel = a[10].asBool();
  lDrag = a[11].asBool();
  cMsg = a[12].asString();
  lUpdate = a[13].asBool();
  bWhen = a[14];
  bValid = a[15];
  lCancel = a[16].asBool();
  cPosTextStore = upper(a[17].asString());
  int w = a.has(5) ? int(a[5].asInt()) : std::max(int(6 * cCaption.size()), 30);
  int h = a.has(6) ? int(a[6].asInt()) : 13;
  if (cPosTextStore == "TEXTRIGHT") cCaption = textRightCaption(cCaption);
  // Without the pixel flag, row and col are text cells: row 2, col 5 becomes top 36, left 30.
  // Width and height are added after this scaling, so they are always pixels.
  if (!pixel) {
    row *= 18;
    col *= 6;
  }
  nTop = row;
  nLeft = col;
  nBottom = nTop + h;
  nRight = nLeft + w;
  nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  if (lDefault) nStyle |= BS_DEFPUSHBUTTON;
  if (cPosTextStore == "TEXTTOP") nStyle |= BS_TOP;
  else if (cPosTextStore == "TEXTBOTTOM") nStyle |= BS_BOTTOM;
  else if (cPosTextStore == "TEXTLEFT") nStyle |= BS_LEFT;
  else if (cPosTextStore == "TEXTRIGHT") nStyle |= BS_RIGHT;
  // This runs after the TEXTRIGHT padding. Any CR or LF in the caption turns on multi-line
  // drawing.
  if (cCaption.find_first_of("\r\n") != std::string::npos) nStyle |= BS_MULTILINE;
  if (lDrag) nStyle |= WS_CLIPSIBLINGS;
  // The id must be set before CreateOrDefine builds the BUTTON window.
  nId = GetNewId();
  CreateOrDefine("BUTTON");
  if (lDrag) CheckDots();
}

TButtonPtr TButton::ReDefine(Args a) {
  auto b = std::make_shared<TButton>();
  b->ReDefineInit(a);
  return b;
}

// ReDefine slots: 0 resource id, 1 action, 2 parent, 3 help id, 4 message, 5 update, 6 WHEN, 7
// VALID, 8 caption, 9 cancel, 10 text position.
void TButton::ReDefineInit(Args a) {
  long long id = a[0].asInt();
  bAction = a[1];
  nHelpId = a[3];
  cMsg = a[4].asString();
  lUpdate = a[5].asBool();
  bWhen = a[6];
  bValid = a[7];
  cCaption = a[8].asString();
  lCancel = a[9].asBool();
  cPosTextStore = upper(a[10].asString());
  // An empty caption is not padded. Initiate then leaves the dialog's own text in place.
  if (cPosTextStore == "TEXTRIGHT" && !cCaption.empty()) cCaption = textRightCaption(cCaption);
  // Multi-line is always on here, unlike in NewInit, because the caption may come only from the
  // dialog.
  nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_MULTILINE;
  if (cPosTextStore == "TEXTTOP") nStyle |= BS_TOP;
  else if (cPosTextStore == "TEXTBOTTOM") nStyle |= BS_BOTTOM;
  else if (cPosTextStore == "TEXTLEFT") nStyle |= BS_LEFT;
  else if (cPosTextStore == "TEXTRIGHT") nStyle |= BS_RIGHT;
  cSysClass = "BUTTON";
  Redefine(id, a[2].as<TWindow>());
  SysRefresh();
}

void TButton::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  if (!hWnd) return;
  // lDefault is read back from the real window style, so a button marked default in the dialog
  // resource counts as default even if the script never said so.
  lDefault = (GetWindowLong(hWnd) & BS_DEFPUSHBUTTON) != 0;
  lProcessing = false;
  if (!cCaption.empty()) SetWindowText(hWnd, cCaption);
}

// lProcessing rejects a click that arrives while an earlier one is still running, for example a
// second click during a modal window opened by the action.
Value TButton::Click() {
  if (lProcessing) return Value();
  // This strong reference keeps the button alive even if the action destroys it or its dialog.
  TButtonPtr keep = self<TButton>();
  lProcessing = true;
  if (bWhen.isBlock()) {
    Value w = bWhen.asBlock()->call({});
    // Only a logical false from WHEN cancels the click. Nil or any other result lets it go ahead.
    // The guard is cleared before the early return.
    if (w.isLogical() && !w.asBool()) {
      lProcessing = false;
      return Value();
    }
  }
  TWindowPtr parent = oWnd;
  // The button takes focus before its action runs. The parent's lValidating flag is raised around
  // SetFocus and then put back to its earlier value.
  if (hWnd && GetFocus() != hWnd) {
    bool was = parent ? parent->lValidating : false;
    if (parent) parent->lValidating = true;
    kit::SetFocus(hWnd);
    if (parent) parent->lValidating = was;
  }
  if (bAction.isBlock()) bAction.asBlock()->call(std::vector<Value>{selfOf(*this)});
  // Unless this is a cancel button, the parent's WHEN conditions are evaluated again. This happens
  // only while the parent window still exists, since the action may have closed it.
  if (!lCancel && parent && parent->hWnd && IsWindow(parent->hWnd)) parent->AEvalWhen();
  if (hWnd && IsWindow(hWnd)) {
    // The action may have destroyed the window, hence the IsWindow check. A focused button keeps
    // the default look; an unfocused one drops it unless it is the dialog's default.
    if (GetFocus() == hWnd) SendMessage(hWnd, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
    else if (!lDefault) SendMessage(hWnd, BM_SETSTYLE, BS_PUSHBUTTON, 1);
  }
  lProcessing = false;
  return Value();
}

// The key is stored on the parent. A bKeyDown block, when set, replaces the built-in arrow and
// Enter handling below.
Value TButton::KeyDown(int nKey, LPARAM nFlags) {
  if (oWnd) oWnd->nLastKey = nKey;
  auto viaBlock = [&]() -> bool {
    if (!bKeyDown.isBlock()) return false;
    bKeyDown.asBlock()->call(std::vector<Value>{Value(nKey), Value(nFlags)});
    return true;
  };
  switch (nKey) {
    case VK_UP:
    case VK_LEFT:
      if (!viaBlock() && oWnd) oWnd->GoPrevCtrl(hWnd);
      // Returning 0 marks the key as handled.
      return Value(0);
    case VK_DOWN:
    case VK_RIGHT:
      if (!viaBlock() && oWnd) oWnd->GoNextCtrl(hWnd);
      return Value(0);
    case VK_RETURN:
      if (!viaBlock()) {
        // Enter becomes a posted press and release at (1,1), so it follows the normal mouse click
        // path once the current key message has finished.
        PostMsg(WM_LBUTTONDOWN, 1, MAKELONG(1, 1));
        PostMsg(WM_LBUTTONUP, 1, MAKELONG(1, 1));
      }
      return Value(0);
  }
  return TControl::KeyDown(nKey, nFlags);
}

// A focused button takes the default push look.
Value TButton::GotFocus(HWND h) {
  if (hWnd) SendMessage(hWnd, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
  return TControl::GotFocus(h);
}
Value TButton::LostFocus(HWND h) {
  // On losing focus the button goes back to the plain look, unless it is the dialog's default
  // button.
  if (hWnd && !lDefault) SendMessage(hWnd, BM_SETSTYLE, BS_PUSHBUTTON, 1);
  return TControl::LostFocus(h);
}

Value TButton::LButtonUp(int nRow, int nCol, int nFlags) {
  // OnClick runs on every release, before the drag check. Draggable buttons let the base class
  // finish the drag; others only clear lMouseDown.
  if (OnClick.isBlock()) OnClick.asBlock()->call(std::vector<Value>{selfOf(*this)});
  if (lDrag) return TControl::LButtonUp(nRow, nCol, nFlags);
  lMouseDown = false;
  return Value();
}

Value TButton::MouseMove(int nRow, int nCol, int nFlags) {
  TControl::MouseMove(nRow, nCol, nFlags);
  return Value();
}

// Builds a source line that recreates the button at its current pixel rectangle with a placeholder
// action. For example, rect top 10, left 20, bottom 40, right 100 gives "@ 10, 20 ... SIZE 80, 30
// PIXEL".
std::string TButton::cGenPRG() {
  RECT r = GetRect();
  return "   @ " + std::to_string(r.top) + ", " + std::to_string(r.left) + " BUTTON \"" + GetText() + "\" SIZE " +
         std::to_string(r.right - r.left) + ", " + std::to_string(r.bottom - r.top) +
         " PIXEL OF oWnd ;\n      ACTION MsgInfo( \"Not defined yet!\" )\n";
}

// ---------------------------------------------------------------- TButtonBmp
rt::ClassInfo& TButtonBmp::ci() {
  static rt::ClassDef<TButtonBmp> d("TBUTTONBMP", &TButton::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("hBitmap", &TButtonBmp::hBitmap)
        .var("cBitmap", &TButtonBmp::cBitmap)
        .var("cPosText", &TButtonBmp::cPosText)
        .var("lHasAlpha", &TButtonBmp::lHasAlpha)
        .var("bAlphaLevel", &TButtonBmp::bAlphaLevel)
        .var("hAlphaLevel", &TButtonBmp::hAlphaLevel)
        .var("cToolTip", &TButtonBmp::cToolTip)
        .prop("nAlphaLevel", [](TButtonBmp& b) { return Value(b.nAlphaLevel()); }, [](TButtonBmp& b, const Value& v) { b.nAlphaLevel(v); })
        .method("New", [](TButtonBmp& b, Args a) {
          // The arguments are copied and padded to 19 slots, so slots 17 (text position) and 18
          // (bitmap name) can be read even from short calls. The padding also lets nil slots be
          // filled before NewInit runs.
          std::vector<Value> v(a.begin(), a.end());
          v.resize(19);
          b.cBitmap = v[18].asString();
          // The bitmap must be loaded before the size defaults, which are the bitmap size plus 9:
          // a 16x16 bitmap gives a 25x25 button.
          b.LoadBitmap(b.cBitmap);
          b.cPosText = upper(v[17].asString());
          if (v[5].isNil()) v[5] = Value(BitmapWidth(b.hBitmap) + 9);
          if (v[6].isNil()) v[6] = Value(BitmapHeight(b.hBitmap) + 9);
          // An empty caption is supplied so the button shows only its bitmap instead of NewInit's
          // "&Button".
          if (v[2].isNil()) v[2] = Value("");
          b.NewInit(Args(v));
          return selfOf(b);
        })
        .method("ReDefine", [](TButtonBmp& b, Args a) {
          // Extra ReDefine slots: 10 text position, 11 bitmap, 12 tooltip. These are read before
          // ReDefineInit runs.
          b.LoadBitmap(a[11].asString());
          b.cPosText = upper(a[10].asString());
          b.cToolTip = a[12].asString();
          b.ReDefineInit(a);
          return selfOf(b);
        })
        .method("LoadBitmap", [](TButtonBmp& b, Args a) { b.LoadBitmap(a[0].asString()); return Value(); })
        .method("HasAlpha", [](TButtonBmp& b, Args) { return Value(b.HasAlpha()); });
  }
  return d.info();
}

TButtonBmp::~TButtonBmp() {
  if (hBitmap) DeleteObject(hBitmap);
}

// Goes through the script "New" method, so C++ and script callers get the same slot padding and
// bitmap sizing.
TButtonBmpPtr TButtonBmp::New(Args a) {
  auto b = std::make_shared<TButtonBmp>();
  b->send("New", a);
  return b;
}
TButtonBmpPtr TButtonBmp::ReDefine(Args a) {
  auto b = std::make_shared<TButtonBmp>();
  b->send("ReDefine", a);
  return b;
}

// Any old bitmap is freed first. A name that is an existing file is read from disk; otherwise it
// is loaded with kit::LoadBitmap, and if that yields nothing it is read as a file after all. An
// empty name leaves no bitmap. The alpha flag is then recomputed and the button redrawn if it has
// a window.
void TButtonBmp::LoadBitmap(const std::string& name) {
  if (hBitmap) DeleteObject(hBitmap);
  hBitmap = 0;
  cBitmap = name;
  if (!name.empty()) hBitmap = QFileInfo::exists(QString::fromStdString(name)) ? ReadBitmap(name) : kit::LoadBitmap(name);
  if (!hBitmap && !name.empty()) hBitmap = ReadBitmap(name);
  HasAlpha();
  if (hWnd) Refresh();
}

bool TButtonBmp::HasAlpha() {
  // The cached lHasAlpha decides in Paint between alpha and masked drawing.
  lHasAlpha = hBitmap && BitmapHasAlpha(hBitmap);
  return lHasAlpha;
}

// A number sets the level. Otherwise the bAlphaLevel block, if any, is asked with the button. If
// neither applies, the stored level is returned. Paint calls this without a number on every paint,
// so a block is evaluated each time.
int TButtonBmp::nAlphaLevel(Value n) {
  if (n.isNumber()) hAlphaLevel = int(n.asInt());
  else if (bAlphaLevel.isBlock()) hAlphaLevel = int(bAlphaLevel.asBlock()->call(std::vector<Value>{selfOf(*this)}).asInt());
  return hAlphaLevel;
}

Value TButtonBmp::KeyDown(int k, LPARAM f) {
  // This handler and the ones below run the inherited code and then repaint, so the bitmap follows
  // the pressed, enabled and text state.
  Value r = TButton::KeyDown(k, f);
  Refresh();
  return r;
}
Value TButtonBmp::LButtonDown(int r, int c, int f) {
  Value v = TButton::LButtonDown(r, c, f);
  Refresh();
  return v;
}
Value TButtonBmp::LDblClick(int r, int c, int f) {
  Value v = TButton::LDblClick(r, c, f);
  Refresh();
  return v;
}
void TButtonBmp::Enable() {
  TButton::Enable();
  Refresh();
}
void TButtonBmp::Disable() {
  TButton::Disable();
  Refresh();
}
void TButtonBmp::SetText(const std::string& c) {
  TButton::SetText(c);
  Refresh();
}
Value TButtonBmp::MouseMove(int r, int c, int f) {
  TButton::MouseMove(r, c, f);
  // Shows cMsg in the parent's message area, then repaints with false passed to Refresh.
  if (!cMsg.empty() && oWnd) oWnd->SetMsg(cMsg);
  Refresh(false);
  return Value();
}
// Paint needs hDC, which it gets only from the BeginPaint/EndPaint pair around it.
Value TButtonBmp::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}

std::pair<int, int> TButtonBmp::BitmapPlace(const std::string& pos, int width, int height, int bw, int bh) {
  // The bitmap sits 7 pixels from the edge away from the text, or 6 pixels plus its size from the
  // far edge, or centered. A 25x25 button with a centered 16x16 bitmap gives (4,4). TEXTTOP with
  // height 40 and bh 16 gives top 18.
  int top = pos == "TEXTBOTTOM" ? 7 : pos == "TEXTTOP" ? height - 6 - bh : height / 2 - bh / 2;
  int left = pos == "TEXTRIGHT" ? 7 : pos == "TEXTLEFT" ? width - 6 - bw : width / 2 - bw / 2;
  return {top, left};
}

Value TButtonBmp::Paint() {
  if (!hDC) return Value(1);
  // the system button first
  DefProc(WM_PAINT, hDC, 0);
  // A pressed button's bitmap shifts one pixel down and right, so it looks pushed in.
  bool pressed = (SendMsg(BM_GETSTATE) & BST_PUSHED) != 0;
  if (hBitmap) {
    auto [top, left] = BitmapPlace(cPosText, nWidth(), nHeight(), BitmapWidth(hBitmap), BitmapHeight(hBitmap));
    if (pressed) ++top, ++left;
    if (IsWindowEnabled(hWnd)) {
      if (lHasAlpha) DrawAlpha(hDC, hBitmap, top, left, 0, 0, nAlphaLevel());
      else DrawMasked(hDC, hBitmap, top, left);
    } else {
      // A disabled button draws its bitmap grayed whatever its alpha.
      DrawGray(hDC, hBitmap, top, left);
    }
  }
  return Value(1);
}

Value TButtonBmp::Destroy() {
  // The handle is zeroed so the destructor does not delete it a second time.
  if (hBitmap) DeleteObject(hBitmap);
  hBitmap = 0;
  return TButton::Destroy();
}

Value TButtonBmp::HandleEvent(int nMsg, WPARAM wp, LPARAM lp) {
  if (nMsg == WM_UPDATEUISTATE) {
    // The base handling can repaint the system button, so the bitmap is drawn again afterwards.
    Value v = TButton::HandleEvent(nMsg, wp, lp);
    Refresh();
    return v;
  }
  return TButton::HandleEvent(nMsg, wp, lp);
}

}  // namespace rb
