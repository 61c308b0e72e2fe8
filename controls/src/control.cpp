// TControl: focus and validation, keys, hot keys, colours, docking, drag and design mode.
#include "controls/control.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "controls/dialog.h"
#include "kit/dialog.h"
#include "kit/services.h"
#include "rt/error.h"
#include "rt/func.h"
#include "controls_state.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

// Seed for GetNewId, which increments before it returns, so the first id handed out is 101. It is
// static and the "nInitID" property can overwrite it, so every control shares one counter.
int TControl::nInitID = 100;
// Current point of a design-mode move or resize, shared by all controls. The row is in the low
// word and the column in the high word; setPoint writes it and pointRow and pointCol read it back.
long long TControl::nPoint = 0;
// Window handles of the eight resize handles, shared by every control. MakeDots fills it, and
// ShowDots rebuilds it whenever the handles sit under a different parent than the focused
// control's.
std::vector<HWND> TControl::aDots;

// Returned as an array by the read-only "aProperties" property; the list is built once on first
// use.
const std::vector<std::string>& TControl::aProperties() {
  static const std::vector<std::string> v = {"cTitle", "cVarName", "l3D",    "nClrText", "nClrPane", "nAlign",
                                             "nTop",   "nLeft",    "nWidth", "nHeight",  "oFont",    "Cargo"};
  return v;
}

// A zero or negative value leaves that axis unchanged. The grid drives snapDown in CheckDots,
// MResize, LButtonDown, MouseMove and LButtonUp.
void SetGridSize(int w, int h) {
  if (w > 0) controlsState().gridW = w;
  if (h > 0) controlsState().gridH = h;
}
std::pair<int, int> GetGridSize() { return {controlsState().gridW, controlsState().gridH}; }

// Splits the list on ';' or ',' and needs an exact, case-sensitive match of one whole entry. For
// "TFOLDER;TPAGES" and "TPAGES", the first pass compares "TFOLDER" with end at 7; the second
// starts at 8, finds no separator, compares "TPAGES" to the end and returns true.
bool InClassList(const std::string& list, const std::string& cls) {
  size_t start = 0;
  // Using <= keeps the last entry in play, including an empty one after a trailing separator. The
  // loop stops once start passes the end.
  while (start <= list.size()) {
    size_t end = list.find_first_of(";,", start);
    if (end == std::string::npos) end = list.size();
    if (list.compare(start, end - start, cls) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The cast gives null when the window object found for the handle is not a TControl.
TControlPtr CtlFromHWnd(HWND h) { return std::dynamic_pointer_cast<TControl>(OWndFromHWnd(h)); }

// Shift state of the key being handled (the system's GetKeyState for Shift).
namespace {
// Sees every key press or shortcut override before the target widget does and stores whether Shift
// was held. It returns false, so the event still reaches its target.
struct ShiftWatch : QObject {
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)
      controlsState().shift = static_cast<QKeyEvent*>(e)->modifiers() & Qt::ShiftModifier;
    return false;
  }
};
ShiftWatch* g_shift = nullptr;  // installed once on the application; its reading is in ControlsState
}  // namespace
// The filter is installed at most once, and only once a QCoreApplication exists. A control built
// before that leaves it uninstalled until a later constructor runs.
static void watchShift() {
  if (g_shift || !QCoreApplication::instance()) return;
  g_shift = new ShiftWatch;
  QCoreApplication::instance()->installEventFilter(g_shift);
}
// Stays false until the filter is installed, so Shift+Tab then acts like Tab in KeyChar and
// ForWhen.
static bool shiftDown() { return g_shift && controlsState().shift; }

// ---------------------------------------------------------------- class table
rt::ClassInfo& TControl::ci() {
  // Built once on first call and chained to TWindow's table, so inherited members stay reachable
  // by name.
  static rt::ClassDef<TControl> d("TCONTROL", &TWindow::ci());
  static bool done = false;
  if (!done) {
    done = true;
    // var entries expose fields directly. prop entries go through getters and setters, so writing
    // nTop or nWidth moves or resizes a live window instead of just storing a number.
    d.var("bSetGet", &TControl::bSetGet)
        .var("bChange", &TControl::bChange)
        .var("bDragBegin", &TControl::bDragBegin)
        .var("lCaptured", &TControl::lCaptured)
        .var("lDrag", &TControl::lDrag)
        .var("lMouseDown", &TControl::lMouseDown)
        .var("lUpdate", &TControl::lUpdate)
        .var("l3DLook", &TControl::l3DLook)
        .var("nLastRow", &TControl::nLastRow)
        .var("nLastCol", &TControl::nLastCol)
        .var("nMResize", &TControl::nMResize)
        .var("nDlgCode", &TControl::nDlgCode)
        .var("oJump", &TControl::oJump)
        .var("l97Look", &TControl::l97Look)
        .var("bSysKeyDown", &TControl::bSysKeyDown)
        .var("nClientBevel", &TControl::nClientBevel)
        .var("lTransparent", &TControl::lTransparent)
        .prop("nTop", [](TControl& c) { return Value(c.GetTop()); }, [](TControl& c, const Value& v) { c.SetTop(int(v.asInt())); })
        .prop("nLeft", [](TControl& c) { return Value(c.GetLeft()); }, [](TControl& c, const Value& v) { c.SetLeft(int(v.asInt())); })
        .prop("nAlign", [](TControl& c) { return Value(c.GetAlign()); }, [](TControl& c, const Value& v) { c.SetAlign(int(v.asInt())); })
        .prop("nWidth", [](TControl& c) { return Value(c.nWidth()); }, [](TControl& c, const Value& v) { c.SetWidth(int(v.asInt())); })
        .prop("nHeight", [](TControl& c) { return Value(c.nHeight()); }, [](TControl& c, const Value& v) { c.SetHeight(int(v.asInt())); })
        .prop("l3D", [](TControl& c) { return Value(c.l3D()); }, [](TControl& c, const Value& v) { c.Set3DLook(v.asBool()); })
        .prop("nInitID", [](TControl&) { return Value(TControl::nInitID); }, [](TControl&, const Value& v) { TControl::nInitID = int(v.asInt()); })
        .prop("aProperties", [](TControl&) {
          // No setter is registered, so scripts can only read this list.
          std::vector<Value> v;
          for (auto& s : TControl::aProperties()) v.push_back(Value(s));
          return Value::array(v);
        })
        .method("AdjBottom", [](TControl& c, Args) { c.AdjBottom(); return Value(); })
        .method("AdjTop", [](TControl& c, Args) { c.AdjTop(); return Value(); })
        .method("AdjLeft", [](TControl& c, Args) { c.AdjLeft(); return Value(); })
        .method("AdjRight", [](TControl& c, Args) { c.AdjRight(); return Value(); })
        .method("AdjClient", [](TControl& c, Args) { c.AdjClient(); return Value(); })
        .method("ChangeFocus", [](TControl& c, Args) { c.ChangeFocus(); return Value(); })
        .method("Click", [](TControl& c, Args) { return c.Click(); })
        .method("Change", [](TControl& c, Args) { return c.Change(); })
        .method("cToChar", [](TControl& c, Args a) { return Value(c.cToChar(a[0].asString())); })
        .method("Initiate", [](TControl& c, Args a) { c.Initiate(a[0].asInt()); return Value(); })
        .method("Default", [](TControl& c, Args) { c.Default(); return Value(); })
        .method("ForWhen", [](TControl& c, Args) { c.ForWhen(); return Value(); })
        .method("FWLostFocus", [](TControl& c, Args a) { return c.FWLostFocus(a[0].asInt()); })
        .method("KillFocus", [](TControl& c, Args a) { return c.KillFocus(a[0].asInt()); })
        .method("GetDlgCode", [](TControl& c, Args a) { return c.GetDlgCode(int(a[0].asInt())); })
        .method("Inspect", [](TControl& c, Args a) { return c.Inspect(a[0].asString()); })
        .method("Set3DLook", [](TControl& c, Args a) { c.Set3DLook(a[0].asBool()); return Value(); })
        .method("CheckDots", [](TControl& c, Args) { c.CheckDots(); return Value(); })
        .method("ShowDots", [](TControl& c, Args) { c.ShowDots(); return Value(); })
        .method("HideDots", [](TControl& c, Args) { c.HideDots(); return Value(); })
        .method("MResize", [](TControl& c, Args a) { c.MResize(int(a[0].asInt()), int(a[1].asInt()), int(a[2].asInt())); return Value(); })
        .method("Colors", [](TControl& c, Args a) { return c.Colors(a[0].asInt()); })
        .method("VarPut", [](TControl& c, Args a) { c.VarPut(a[0]); return Value(); })
        .method("VarGet", [](TControl& c, Args) { return c.VarGet(); })
        .method("Redefine", [](TControl& c, Args a) { c.Redefine(a[0].asInt(), a[1].as<TWindow>()); return Value(rt::ObjectPtr(c.shared_from_this())); })
        .method("GetNewId", [](TControl&, Args) { return Value(TControl::GetNewId()); })
        .method("SysChar", [](TControl& c, Args a) { return c.SysChar(int(a[0].asInt()), a[1].asInt()); })
        .method("SysKeyDown", [](TControl& c, Args a) { return c.SysKeyDown(int(a[0].asInt()), a[1].asInt()); })
        .method("SysCommand", [](TControl& c, Args a) { return c.SysCommand(int(a[0].asInt()), int(a[1].asInt()), int(a[2].asInt())); });
  }
  return d.info();
}

// Every construction tries to install the shift watcher, which covers controls created before the
// application object existed.
TControl::TControl() { watchShift(); }

// ---------------------------------------------------------------- position
int TControl::GetTop() {
  // With a live window the real rectangle wins over the stored coordinate; the stored nTop is only
  // used before the window exists.
  if (hWnd) return GetRect().top;
  return nTop;
}
int TControl::GetLeft() {
  if (hWnd) return GetRect().left;
  return nLeft;
}
void TControl::SetTop(int n) {
  if (hWnd) {
    RECT r = GetRect();
    MoveWindow(hWnd, r.left, n, r.right - r.left, r.bottom - r.top, true);
  }
  // The bottom moves by the same amount so the height is kept. For example, with nTop 10 and
  // nBottom 30, SetTop(25) leaves nBottom at 45.
  nBottom += n - nTop;
  nTop = n;
}
void TControl::SetLeft(int n) {
  if (hWnd) {
    RECT r = GetRect();
    MoveWindow(hWnd, n, r.top, r.right - r.left, r.bottom - r.top, true);
  }
  nRight += n - nLeft;
  nLeft = n;
}

// ---------------------------------------------------------------- docking
void TControl::AdjTop() { SetAlign(2); }
void TControl::AdjLeft() { SetAlign(3); }
void TControl::AdjBottom() { SetAlign(4); }
void TControl::AdjRight() { SetAlign(5); }
void TControl::AdjClient() { SetAlign(6); }

// Returns 0 without a parent, 1 when the control is in none of the parent's docking slots, and
// otherwise the code of the slot that holds it.
int TControl::GetAlign() {
  if (!oWnd) return 0;
  if (oWnd->oTop.get() == this) return 2;
  if (oWnd->oLeft.get() == this) return 3;
  if (oWnd->oBottom.get() == this) return 4;
  if (oWnd->oRight.get() == this) return 5;
  if (oWnd->oClient.get() == this) return 6;
  return 1;
}
void TControl::SetAlign(int n) {
  if (!oWnd) return;
  int cur = GetAlign();
  // Indexed by align code; entries 0 and 1 are null because those codes name no slot.
  TWindowPtr* slot[] = {nullptr, nullptr, &oWnd->oTop, &oWnd->oLeft, &oWnd->oBottom, &oWnd->oRight, &oWnd->oClient};
  // The old slot is cleared only when the code changes. For example, going from 3 to 6 empties
  // oLeft and fills oClient, and any code outside 2..6 simply undocks the control.
  if (cur != n && cur >= 2 && cur <= 6) slot[cur]->reset();
  if (n >= 2 && n <= 6) *slot[n] = selfWnd();
  // The parent lays out its docked children again; in design mode the handles then follow the
  // control's new rectangle.
  oWnd->Resize();
  if (lDrag && lFocused) ShowDots();
}

// Posted instead of called, so the focus moves only after the current message is done; HandleEvent
// turns FM_CHANGEFOCUS into SetFocus.
void TControl::ChangeFocus() { PostMsg(FM_CHANGEFOCUS); }

Value TControl::Click() {
  if (oWnd) oWnd->AEvalWhen();
  return Value();
}

// ---------------------------------------------------------------- templates and binding
std::string TControl::cToChar(const std::string& cClass) {
  DlgTemplate t;
  DlgItemTemplate it;
  it.cls = !cClass.empty() ? cClass : (!cSysClass.empty() ? cSysClass : className());
  it.text = cCaption;
  if (!nId) nId = GetNewId();
  it.id = int(nId);
  it.style = nStyle ? nStyle : (WS_CHILD | WS_VISIBLE | WS_TABSTOP);
  long long units = GetDialogBaseUnits();
  int bx = LOWORD(units), by = HIWORD(units);
  // rows 16 x pixels / vertical base unit, columns 8 x pixels / horizontal base unit; the
  // dialog places controls built this way at their exact pixels once it exists (Initiate)
  it.y = 16 * nTop / by;
  it.x = 8 * nLeft / bx;
  it.cy = 16 * nBottom / by - it.y;
  it.cx = 8 * nRight / bx - it.x;
  t.items.push_back(it);
  std::string text = DialogToText(t);
  // If no CONTROL statement is found, the whole template text comes back. Otherwise the text runs
  // from CONTROL up to, but not including, the next newline.
  size_t p = text.find("CONTROL");
  if (p == std::string::npos) return text;
  size_t e = text.find('\n', p);
  return text.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

std::string IdOperation(long long nId) {
  char buf[32];
  // The id is right-aligned in six places, so 42 gives "No:     42".
  std::snprintf(buf, sizeof buf, "No: %6lld", nId);
  return buf;
}

// Binds this object to the dialog item with its nId once the dialog exists. A missing item is
// reported through KitError and hWnd stays unset, so later calls see no window.
void TControl::Initiate(HWND hDlg) {
  HWND h = GetDlgItem(hDlg, int(nId));
  if (!h) {
    KitError(1, IdOperation(nId));
    return;
  }
  hWnd = h;
  EnableWindow(hWnd, lActive);
  Link();
  if (oFont) TWindow::SetFont(oFont);
  else if (oWnd && oWnd->oFont) oFont = oWnd->oFont;
  // A transparent control shares the parent's brush so its erased background matches the parent.
  if (lTransparent && oWnd) oBrush = oWnd->oBrush;
  if (cSysClass.empty()) cSysClass = GetClassName(hWnd);
  if (oCursor) SetWindowCursor(hWnd, oCursor->hCursor);
  lVisible = IsWindowVisible(hWnd);
}

// Leaves design mode for this control and drops any capture flag.
void TControl::Default() {
  lDrag = false;
  lCaptured = false;
}

Value TControl::EraseBkGnd(HDC dc) {
  // A user block fully replaces the default erase. Otherwise a return of 1 marks the background as
  // erased, and nil leaves erasing to the default handling.
  if (bEraseBkGnd.isBlock()) return bEraseBkGnd.asBlock()->call(std::vector<Value>{Value(dc)});
  if (oBrush && !lTransparent) {
    FillRect(dc, GetCliRect(), oBrush->hBrush);
    return Value(1);
  }
  return Value();
}

// ---------------------------------------------------------------- focus and validation
Value TControl::GetDlgCode(int nKey) {
  // Records a navigation key on the parent unless validation is under way, so ForWhen later knows
  // which way to move the focus.
  if (oWnd && !oWnd->lValidating && (nKey == VK_RETURN || nKey == VK_TAB || nKey == VK_DOWN || nKey == VK_UP))
    oWnd->nLastKey = nKey;
  // Controls whose parent sits inside a folder or pages window ask for all keys, ahead of any
  // nDlgCode.
  if (oWnd && oWnd->oWnd && InClassList("TFOLDER;TPAGES", oWnd->oWnd->className())) return Value(DLGC_WANTALLKEYS);
  return nDlgCode.isNumber() ? nDlgCode : Value();
}

Value TControl::GotFocus(HWND hCtlLost) {
  lFocused = true;
  if (oWnd) {
    // oCtlFocus is what a design-mode handle reads to find the control it resizes.
    oWnd->nResult = selfOf(*this);
    oWnd->oCtlFocus = selfOf(*this);
    oWnd->hCtlFocus = hWnd;
  }
  if (!cMsg.empty()) SetMsg(cMsg);
  if (lDrag) ShowDots();
  if (bGotFocus.isBlock()) return bGotFocus.asBlock()->call(std::vector<Value>{selfOf(*this), Value(hCtlLost)});
  return Value();
}

Value TControl::LostFocus(HWND hWndGetFocus) {
  if (!cMsg.empty()) SetMsg("");
  return TWindow::LostFocus(hWndGetFocus);
}

static bool navKey(int k) { return k == VK_TAB || k == VK_RETURN || k == VK_DOWN || k == VK_UP; }

// Runs while focus leaves this control. It either skips validation for a Cancel button or posts
// FM_LOSTFOCUS so that FWLostFocus validates after the focus change has finished.
Value TControl::KillFocus(HWND hNew) {
  auto oNew = OWndFromHWnd(hNew);
  bool sameParent = hNew && GetParent(hNew) == GetParent(hWnd);
  if (oNew && InClassList("TBUTTON;TBTNBMP;TBUTTONBMP;TSBUTTON", oNew->className()) && sameParent && oNew->lCancel &&
      bValid.isBlock() && oWnd && !navKey(oWnd->nLastKey)) {
    // A Cancel button takes the focus by mouse or hot key: no validation.
    oWnd->lValidating = true;
    oWnd->nLastKey = 0;
    ForWhen();
    oWnd->lValidating = false;
    return LostFocus(hNew);
  }
  // Focus going to a TBTNBMP window forgets the last key.
  if (hNew && GetClassName(hNew) == "TBTNBMP" && oWnd) oWnd->nLastKey = 0;
  // Validation is posted only for a sibling taking the focus inside a visible parent that is not
  // already validating.
  if (hNew && oWnd && !oWnd->lValidating && oWnd->hWnd && IsWindowVisible(oWnd->hWnd) && sameParent)
    PostMsg(FM_LOSTFOCUS, hNew);
  return LostFocus(hNew);
}

// The parent's lValidating flag stops re-entry. When the new focus lies in another window, that
// window is flagged too; if it is already validating, this call backs out so the two windows don't
// pass the focus back and forth.
Value TControl::FWLostFocus(HWND hNew) {
  if (!oWnd || oWnd->lValidating) return Value();
  TWindowPtr parent = oWnd;
  parent->lValidating = true;
  TWindowPtr other;
  HWND hOther = hNew ? GetParent(hNew) : 0;
  if (hOther && hOther != parent->hWnd) {
    other = OWndFromHWnd(hOther);
    if (other) {
      if (other->lValidating) {
        parent->lValidating = false;
        return Value();
      }
      other->lValidating = true;
    }
  }
  // Holds this control alive while lValid and ForWhen run block code that may end it.
  TControlPtr keep = selfCtl();
  if (!lValid()) {
    // Failing validation sends the focus back to this control; folders and pages skip ForWhen even
    // when valid.
    if (hWnd && IsWindow(hWnd)) kit::SetFocus(hWnd);
  } else if (!InClassList("TFOLDER;TPAGES", className())) {
    ForWhen();
  }
  parent->lValidating = false;
  if (other) other->lValidating = false;
  return Value();
}

// Evaluates the parent's when clauses and then moves the focus by the last key. A pending oJump is
// used once and cleared; Up or Shift+Tab goes back; Down, Return or Tab goes forward; any other
// key refocuses this control only when nothing has the focus.
void TControl::ForWhen() {
  if (!oWnd) return;
  TWindowPtr parent = oWnd;
  TControlPtr keep = selfCtl();
  parent->AEvalWhen();
  lCaptured = false;
  int k = parent->nLastKey;
  if (oJump) {
    TWindowPtr j = oJump;
    oJump.reset();
    j->SetFocus();
  } else if (k == VK_UP || (k == VK_TAB && shiftDown())) {
    parent->GoPrevCtrl(hWnd);
  } else if (k == VK_DOWN || k == VK_RETURN || k == VK_TAB) {
    parent->GoNextCtrl(hWnd);
  } else if (!GetFocus()) {
    SetFocus();
  }
  // Cleared so a later validation without a fresh key does not repeat the move.
  parent->nLastKey = 0;
}

// When lWhen() fails, focus skips to the window GetWindow gives for this handle if it shares the
// parent. Otherwise it goes to the parent's first child, and with no children nothing changes.
void TControl::SetFocus() {
  if (!hWnd) return;
  if (lWhen()) {
    kit::SetFocus(hWnd);
    return;
  }
  HWND next = GetWindow(hWnd, true);
  if (next && GetParent(next) == GetParent(hWnd)) kit::SetFocus(next);
  else if (oWnd && oWnd->hWnd) {
    auto kids = GetChildren(oWnd->hWnd);
    if (!kids.empty()) kit::SetFocus(kids.front());
  }
}

Value TControl::HelpTopic() {
  if (nHelpId.isNil()) return Value();
  if (auto d = std::dynamic_pointer_cast<TDialog>(oWnd)) d->lHelpIcon = false;
  // HELPTOPIC is called only when the runtime defines it; the result is 0 either way once a help
  // id is set.
  if (rt::findFunction("HELPTOPIC")) rt::callFunction("HELPTOPIC", std::vector<Value>{nHelpId});
  return Value(0);
}

Value TControl::Inspect(const std::string& cData) {
  std::string u = cData;
  // The name is upper-cased first, so "nAlign" and "NALIGN" both match.
  std::transform(u.begin(), u.end(), u.begin(), ::toupper);
  // Six names: None, then the docking slots in code order 2..6.
  if (u == "NALIGN") return Value::array({Value("None"), Value("Top"), Value("Left"), Value("Bottom"), Value("Right"), Value("Client")});
  return Value();
}

void TControl::Set3DLook(bool l) {
  l3DLook = l;
  // Passing false only clears the flag; an edge style already set stays on the window.
  if (l && hWnd) SetWindowExStyle(hWnd, GetWindowExStyle(hWnd) | 0x200);  // sunken client edge
}

// ---------------------------------------------------------------- mouse, drag, design mode
Value TControl::LDblClick(int nRow, int nCol, int nFlags) {
  // In design mode a double click runs its block and then ends like a button release, closing any
  // open capture.
  if (lDrag) {
    if (bLDblClick.isBlock()) bLDblClick.asBlock()->call(std::vector<Value>{Value(nRow), Value(nCol), Value(nFlags), selfOf(*this)});
    return LButtonUp(nRow, nCol, nFlags);
  }
  return TWindow::LDblClick(nRow, nCol, nFlags);
}

void TControl::Move(int t, int l, int w, int h, bool repaint) {
  TWindow::Move(t, l, w, h, repaint);
  if (lDrag && lFocused) ShowDots();
}
void TControl::SetWidth(int n) {
  SetSize(n, nHeight());
  if (lDrag && lFocused) ShowDots();
}
void TControl::SetHeight(int n) {
  SetSize(nWidth(), n);
  if (lDrag && lFocused) ShowDots();
}

// Truncates toward zero onto a multiple of the step. For example, snapDown(23, 8) is 16 and
// snapDown(-5, 8) is 0; a zero step returns the value unchanged.
static int snapDown(int v, int step) { return step > 0 ? (v / step) * step : v; }
// Sign-extends the low word so points left of or above the control come back negative.
static int pointRow() { return SIGNED16(LOWORD(TControl::nPoint)); }
static int pointCol() { return SIGNED16(HIWORD(TControl::nPoint)); }
static void setPoint(int row, int col) { TControl::nPoint = MAKELONG(row, col); }

// The moving frame: a focus rectangle drawn twice disappears.
static void drawFrame(TControl& c) {
  if (!c.oWnd || !c.oWnd->hWnd) return;
  HDC dc = kit::GetDC(c.oWnd->hWnd);
  RECT r = c.GetRect();
  int dr = pointRow() - controlsState().startRow, dcol = pointCol() - controlsState().startCol;
  RECT f = r;
  // A move shifts all four edges. A resize moves the bottom-right corner and keeps the top-left at
  // the smaller of old and shifted; for example, left 10 with dcol -16 gives left -6 and right 34
  // on a right edge of 50.
  if (c.nMResize == 0) f = {r.left + dcol, r.top + dr, r.right + dcol, r.bottom + dr};
  else f = {std::min(r.left, r.left + dcol), std::min(r.top, r.top + dr), r.right + dcol, r.bottom + dr};
  DrawFocusRect(dc, f);
  kit::ReleaseDC(c.oWnd->hWnd, dc);
}

namespace {
// One of the eight resize handles of the design mode.
struct TDot : TWindow {
  // Handle code 1..8, clockwise from top-left, matching the positions in ShowDots and the cases in
  // LButtonUp.
  int nCode = 0;
  Value LButtonDown(int nRow, int nCol, int) override {
    // Overwritten by MResize, which sets the snapped start point.
    TControl::nPoint = MAKELONG(nRow, nCol);
    HWND parent = GetParent(hWnd);
    auto p = OWndFromHWnd(parent);
    auto ctl = p ? p->oCtlFocus.as<TControl>() : nullptr;
    if (!ctl || !ctl->hWnd) return Value(0);
    ctl->HideDots();
    // the handle's far corner in the control's coordinates
    RECT d = GetRect(), c = ctl->GetRect();
    // The handle's bottom-right corner, taken relative to the control's top-left, becomes the
    // resize start point.
    ctl->MResize(nCode, d.bottom - c.top, d.right - c.left);
    return Value(0);
  }
};
}  // namespace

void TControl::CheckDots() {
  auto [gw, gh] = GetGridSize();
  if (hWnd) {
    RECT r = GetRect();
    // Snaps the position and size to the grid, with each size at least one step. With an 8 grid,
    // left 13 becomes 8 and a width of 5 becomes 8.
    MoveWindow(hWnd, snapDown(r.left, gw), snapDown(r.top, gh), std::max(gw, snapDown(r.right - r.left, gw)),
               std::max(gh, snapDown(r.bottom - r.top, gh)), true);
    CoorsUpdate();
  }
  // Handles are created only when none exist and the parent window is live.
  if (aDots.empty() && oWnd && oWnd->hWnd) MakeDots(oWnd);
}
void TControl::MakeDots(TWindowPtr parent) {
  // Cursor per handle, indexed by code minus one; opposite handles share a cursor.
  static const char* cursors[] = {"SIZENWSE", "SIZENS", "SIZENESW", "SIZEWE", "SIZENWSE", "SIZENS", "SIZENESW", "SIZEWE"};
  for (int i = 0; i < 8; ++i) {
    auto dot = std::make_shared<TDot>();
    dot->nCode = i + 1;
    // No WS_VISIBLE, so each handle starts hidden until ShowDots shows it.
    dot->nStyle = WS_CHILD;
    dot->oWnd = parent;
    dot->nTop = 0, dot->nLeft = 0, dot->nBottom = 1, dot->nRight = 1;
    dot->oBrush = TBrush::Solid(RGB(0, 0, 0));
    HWND d = dot->Create("TDOT");
    SetWindowCursor(d, LoadCursor(cursors[i]));
    aDots.push_back(d);
  }
}

void TControl::ShowDots() {
  if (aDots.empty() || !hWnd || !oWnd) return;
  // the handles move into this control's parent when they live elsewhere
  if (!IsWindow(aDots[0]) || GetParent(aDots[0]) != oWnd->hWnd) {
    for (HWND d : aDots)
      if (IsWindow(d)) DestroyWindow(d);
    aDots.clear();
    MakeDots(oWnd);
  }
  RECT r = GetRect();
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // 2x2 handles around the rectangle. For example, r = (10,20,50,40) gives cx 30, cy 30, the
  // top-left handle at (8,18), the top-middle one at (29,18) and the bottom-right one at (50,40).
  POINT pts[8] = {{r.left - 2, r.top - 2}, {cx - 1, r.top - 2},      {r.right, r.top - 2},  {r.right, cy - 1},
                  {r.right, r.bottom},     {cx - 1, r.bottom},       {r.left - 2, r.bottom}, {r.left - 2, cy - 1}};
  for (int i = 0; i < 8; ++i) {
    HWND d = aDots[i];
    if (!IsWindow(d)) continue;
    MoveWindow(d, pts[i].x, pts[i].y, 2, 2, true);
    ShowWindow(d, SW_SHOW);
  }
}
void TControl::HideDots() {
  for (HWND d : aDots)
    if (IsWindow(d)) ShowWindow(d, SW_HIDE);
}

// Starts a handle resize. The snapped start is also made the current point, so the first drawFrame
// outlines the control unshifted. nMResize keeps the handle code until LButtonUp applies it.
void TControl::MResize(int nCode, int nRow, int nCol) {
  auto [gw, gh] = GetGridSize();
  HideDots();
  controlsState().startRow = snapDown(nRow, gh);
  controlsState().startCol = snapDown(nCol, gw);
  setPoint(controlsState().startRow, controlsState().startCol);
  nMResize = nCode;
  drawFrame(*this);
  Capture();
  lCaptured = true;
}

// Shared state names this control as the source; only that control completes the drop in
// LButtonUp.
void TControl::DragBegin(int nRow, int nCol, int nFlags) {
  Capture();
  controlsState().dragging = true;
  controlsState().dragSource = this;
  if (bDragBegin.isBlock()) bDragBegin.asBlock()->call(std::vector<Value>{Value(nRow), Value(nCol), Value(nFlags), selfOf(*this)});
}

Value TControl::LButtonDown(int nRow, int nCol, int nFlags) {
  if (lDrag) {
    auto [gw, gh] = GetGridSize();
    HideDots();
    SetWindowCursor(hWnd, LoadCursor("CATCH"));
    // A press during an open capture only hides the handles and changes the cursor. Otherwise a
    // move starts at the snapped press point, with nMResize 0 meaning move rather than resize.
    if (!lCaptured) {
      controlsState().startRow = snapDown(nRow, gh);
      controlsState().startCol = snapDown(nCol, gw);
      setPoint(controlsState().startRow, controlsState().startCol);
      nMResize = 0;
      drawFrame(*this);
      Capture();
      lCaptured = true;
    }
    return Value(0);
  }
  // 1002 is none of the navigation keys, so ForWhen moves no focus after a click.
  if (oWnd) oWnd->nLastKey = 1002;
  lMouseDown = true;
  nLastRow = nRow;
  nLastCol = nCol;
  return TWindow::LButtonDown(nRow, nCol, nFlags);
}

Value TControl::MouseMove(int nRow, int nCol, int nFlags) {
  // Keeps only the low 16 bits and sign-extends them, so positions past the top or left edge turn
  // negative.
  nRow = SIGNED16(nRow & 0xFFFF);
  nCol = SIGNED16(nCol & 0xFFFF);
  if (lDrag) {
    if (lCaptured) {
      auto [gw, gh] = GetGridSize();
      // The outline is redrawn only after the pointer moves at least one grid step on either axis.
      // The old frame is erased before the point changes and the new one is drawn after.
      if (std::abs(nRow - pointRow()) >= gh || std::abs(nCol - pointCol()) >= gw) {
        drawFrame(*this);
        setPoint(snapDown(nRow, gh), snapDown(nCol, gw));
        drawFrame(*this);
      }
      return Value(0);
    }
    if (oCursor) SetWindowCursor(hWnd, oCursor->hCursor);
    return TWindow::MouseMove(nRow, nCol, nFlags);
  }
  // A runtime drag needs the button down, a drag cursor, and a move of more than 5 pixels from the
  // press point on either axis.
  if (lMouseDown && oDragCursor && (std::abs(nRow - nLastRow) > 5 || std::abs(nCol - nLastCol) > 5)) {
    auto cur = std::dynamic_pointer_cast<TCursor>(oDragCursor);
    if (!controlsState().dragging) {
      DragBegin(nRow, nCol, nFlags);
    } else {
      if (bMMoved.isBlock()) bMMoved.asBlock()->call(std::vector<Value>{Value(nRow), Value(nCol), Value(nFlags), Value(true)});
      POINT p = ClientToScreen(hWnd, {nCol, nRow});
      HWND under = WindowFromPoint(p);
      auto o = OWndFromHWnd(under);
      // The drop target is valid when the pointer is over this control itself or over a window
      // with a bDropOver block; otherwise the NO cursor shows.
      bool ok = under == hWnd || (o && o->bDropOver.isBlock());
      if (!ok) {
        SetWindowCursor(hWnd, LoadCursor("NO"));
        return Value(0);
      }
    }
    if (cur) SetWindowCursor(hWnd, cur->hCursor);
    return Value(0);
  }
  return TWindow::MouseMove(nRow, nCol, nFlags);
}

Value TControl::LButtonUp(int nRow, int nCol, int nFlags) {
  if (lDrag) {
    if (lCaptured) {
      kit::ReleaseCapture();
      lCaptured = false;
      // Erases the outline before the control moves, so no trace is left behind.
      drawFrame(*this);
      auto [gw, gh] = GetGridSize();
      RECT r = GetRect();
      int top = r.top, left = r.left, width = r.right - r.left, height = r.bottom - r.top;
      if (nMResize == 0) {
        // For a move, the control is offset by the distance from the start to the current point.
        // For example, top 40, start row 16 and point row 32 give a new top of 56.
        Move(top + pointRow() - controlsState().startRow, left + pointCol() - controlsState().startCol, width, height, true);
        Refresh();
      } else {
        // the point in the parent's coordinates
        int row = snapDown(top + pointRow(), gh), col = snapDown(left + pointCol(), gw);
        // Each case moves only the edges that touch its handle. For example, case 5 (bottom-right)
        // with the numbers above calls SetSize(46, 28).
        switch (nMResize) {
          case 1: Move(row, col, width + (left - col), height + (top - row)); break;
          case 2: Move(row, left, width, height + (top - row)); break;
          case 3: Move(row, left, col - left, height + (top - row)); break;
          case 4: SetSize(col - left, height); break;
          case 5: SetSize(col - left, row - top); break;
          case 6: SetSize(width, row - top); break;
          case 7: Move(top, col, width + (left - col), row - top); break;
          case 8: Move(top, col, width + (left - col), height); break;
        }
        if (oWnd) oWnd->Resize();
        ShowDots();
        nMResize = 0;
      }
    }
    if (GetFocus() != hWnd) kit::SetFocus(hWnd);
    return Value(0);
  }
  lMouseDown = false;
  // Shared drag state is cleared before the drop message, so a target that reacts by starting a
  // new drag does not find this one still open.
  if (controlsState().dragging && controlsState().dragSource == this) {
    controlsState().dragging = false;
    controlsState().dragSource = nullptr;
    kit::ReleaseCapture();
    POINT p = ClientToScreen(hWnd, {nCol, nRow});
    HWND under = WindowFromPoint(p);
    // Flags go in wParam and the row and column are packed into lParam.
    if (under) SendMessage(under, FM_DROPOVER, nFlags, MAKELONG(nRow, nCol));
    return Value(0);
  }
  return TWindow::LButtonUp(nRow, nCol, nFlags);
}

// Removes every parent entry with this handle and clears the parent's focus reference if it points
// here. It then destroys the window and zeroes hWnd; keep holds the object alive until the end.
Value TControl::End(Value) {
  TControlPtr keep = selfCtl();
  if (oWnd) {
    auto& v = oWnd->aControls;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const TWindowPtr& c) { return c && c->hWnd == hWnd; }), v.end());
    if (oWnd->oCtlFocus.isObject() && oWnd->oCtlFocus.asObject().get() == this) oWnd->oCtlFocus = Value();
  }
  if (hWnd) DestroyWindow(hWnd);
  hWnd = 0;
  return Value(true);
}

// ---------------------------------------------------------------- dispatch and keys
Value TControl::HandleEvent(int nMsg, WPARAM wp, LPARAM lp) {
  // The row comes from the high word and the column from the low word, both sign-extended.
  int row = SIGNED16(HIWORD(lp)), col = SIGNED16(LOWORD(lp));
  // The parent is repainted around transparent radios and checkboxes so its background shows
  // through after clicks and UI state changes.
  auto radioOrCheck = [&] { return lTransparent && InClassList("TRADIO;TCHECKBOX", className()); };
  switch (nMsg) {
    case WM_HELP: return HelpTopic();
    case FM_CLICK: return Click();
    case WM_CTLCOLOR: return CtlColor(lp, wp);
    case WM_KEYUP: return KeyUp(int(wp), lp);
    case WM_KILLFOCUS: return KillFocus(wp);
    case WM_PAINT: return Display();
    case FM_CHANGE: return Change();
    case FM_COLOR: return Colors(wp);
    case FM_LOSTFOCUS: return FWLostFocus(wp);
    case FM_CHANGEFOCUS: SetFocus(); return Value(0);
    case WM_SYSCOMMAND: return SysCommand(int(wp), LOWORD(lp), HIWORD(lp));
    case WM_SYSCHAR: return SysChar(int(wp), lp);
    case WM_SYSKEYDOWN: return SysKeyDown(int(wp), lp);
    case WM_LBUTTONDOWN:
      if (radioOrCheck() && oWnd) InvalidateRect(oWnd->hWnd, nullptr, false);
      return LButtonDown(row, col, int(wp));
    case WM_LBUTTONUP:
      if (radioOrCheck() && oWnd) InvalidateRect(oWnd->hWnd, nullptr, false);
      return LButtonUp(row, col, int(wp));
    case WM_UPDATEUISTATE: {
      LRESULT r = DefProc(nMsg, wp, lp);
      if (radioOrCheck() && oWnd) InvalidateRect(oWnd->hWnd, nullptr, false);
      return Value(r);
    }
  }
  return TWindow::HandleEvent(nMsg, wp, lp);
}

// Escape goes to the parent, and Tab moves to the next control, or the previous one with Shift.
// Return first tries the parent's default button, then the control with id 1. That control is
// clicked only when it is a TBTNBMP, but the key is consumed either way.
Value TControl::KeyChar(int nKey, LPARAM nFlags) {
  if (!oWnd) return TWindow::KeyChar(nKey, nFlags);
  TWindowPtr parent = oWnd;
  TControlPtr keep = selfCtl();
  if (nKey == VK_ESCAPE) {
    parent->KeyChar(nKey, nFlags);
    return Value(0);
  }
  if (nKey == VK_TAB) {
    if (shiftDown()) parent->GoPrevCtrl(hWnd);
    else parent->GoNextCtrl(hWnd);
    return Value(0);
  }
  if (nKey == VK_RETURN) {
    SysRefresh();
    int def = parent->hWnd ? LOWORD(parent->SendMsg(DM_GETDEFID)) : 0;
    HWND hDef = def ? GetDlgItem(parent->hWnd, def) : 0;
    // The default button gets the key only when it is not this control and the low style bit is
    // set on its window.
    if (def && hDef && hDef != hWnd && (GetWindowLong(hDef) & 1)) {
      SendMessage(hDef, WM_KEYDOWN, VK_RETURN, 0);
      return Value(0);
    }
    for (auto& c : parent->aControls) {
      if (c && c->nId == 1) {
        if (c->className() == "TBTNBMP") c->call("Click");
        return Value(0);
      }
    }
  }
  return TWindow::KeyChar(nKey, nFlags);
}

Value TControl::KeyDown(int nKey, LPARAM nFlags) {
  if (nKey == VK_ESCAPE && oWnd) {
    TWindowPtr parent = oWnd;
    parent->KeyDown(nKey, nFlags);
    return Value(0);
  }
  // In design mode every key is swallowed. Delete ends the control after confirmation, and the
  // handles are hidden once the parent has no controls left.
  if (lDrag) {
    if (nKey == VK_DELETE) {
      if (MsgYesNo("Delete this control ?")) {
        TWindowPtr parent = oWnd;
        End();
        if (parent && parent->aControls.empty()) HideDots();
      }
    }
    return Value(0);
  }
  return TWindow::KeyDown(nKey, nFlags);
}

Value TControl::SysChar(int nKey, LPARAM) {
  // Acts only under a TMDICHILD parent. The first control whose hot letter matches gets the focus
  // and a Click; a key with no letter matches nothing.
  if (!oWnd || oWnd->className() != "TMDICHILD") return Value();
  const int ch = LowerLetter(nKey);
  for (auto& c : oWnd->aControls) {
    if (ch && c && c->hWnd && HotLetter(c->hWnd) == ch) {
      c->SetFocus();
      c->call("Click");
      break;
    }
  }
  return Value(0);
}


Value TControl::SysKeyDown(int nKey, LPARAM nFlags) {
  if (bSysKeyDown.isBlock()) bSysKeyDown.asBlock()->call(std::vector<Value>{Value(nKey), Value(nFlags), selfOf(*this)});
  if (!oWnd || oWnd->oMenu) return Value();
  // The key is a virtual key: only those of the letters and digits name a letter (F4 is no "s").
  const bool letter = (nKey >= 'A' && nKey <= 'Z') || (nKey >= '0' && nKey <= '9');
  const int ch = letter ? LowerLetter(nKey) : 0;
  // Only enabled TBTNBMP or TRBTN controls with a window and a matching hot letter count; the
  // first match is focused and clicked.
  auto offer = [&](const std::vector<TWindowPtr>& list) -> bool {
    for (auto& c : list) {
      if (!ch || !c || !c->hWnd || !InClassList("TBTNBMP;TRBTN", c->className())) continue;
      if (HotLetter(c->hWnd) == ch && IsWindowEnabled(c->hWnd)) {
        c->SetFocus();
        c->call("Click");
        return true;
      }
    }
    return false;
  };
  // Buttons on the parent's bar get the key before the parent's own controls.
  if (auto bar = std::dynamic_pointer_cast<TWindow>(oWnd->oBar)) {
    if (offer(bar->aControls)) {
      // Marks the key as taken, so the SC_KEYMENU command that follows is swallowed once by
      // SysCommand.
      controlsState().hotTaken = true;
      return Value(0);
    }
  }
  if (offer(oWnd->aControls)) {
    controlsState().hotTaken = true;
    return Value(0);
  }
  return Value();
}

Value TControl::SysCommand(int nCmd, int nLow, int) {
  // Handles only the keyboard menu command. A key already taken by SysKeyDown is consumed once and
  // the flag reset.
  if (nCmd != SC_KEYMENU) return Value();
  if (controlsState().hotTaken) {
    controlsState().hotTaken = false;
    return Value(0);
  }
  // The hot character is in the low byte.
  int ch = nLow & 255;
  TWindowPtr parent = oWnd;
  if (!parent) return Value();
  TWindowPtr grand = parent->oWnd;
  // A folder grandparent may map the letter to a page number; a result above zero switches to that
  // page.
  if (grand && InClassList("TFOLDER;TFOLDEREX", grand->className())) {
    Value r = grand->call("HotOption", Value(ch));
    if (r.isNumber() && r.asInt() > 0) {
      grand->call("SetOption", r);
      return Value(0);
    }
  }
  auto tryIn = [&](TWindowPtr dlgWnd, bool cancelExempt) -> bool {
    auto d = std::dynamic_pointer_cast<TDialog>(dlgWnd);
    if (!d || !d->hWnd) return false;
    HWND h = d->GetHotPos(ch, 0);
    if (!h) return false;
    auto o = OWndFromHWnd(h);
    // Cancel buttons in the direct parent are clicked without taking the focus, so leaving this
    // control triggers no validation.
    bool isCancel = cancelExempt && o && o->lCancel;
    if (!isCancel) kit::SetFocus(h);
    SysRefresh();
    // The hot control is clicked once the focus has left this control, or at once when it is
    // this control itself (a focused button's own hot key).
    if (isCancel || h == hWnd || GetFocus() != hWnd) PostMessage(h, FM_CLICK, 0, 0);
    return true;
  };
  if (tryIn(parent, true)) return Value(0);
  // Falls back to the great-grandparent when it is a dialog.
  if (grand && grand->oWnd && tryIn(grand->oWnd, false)) return Value(0);
  return Value();
}

Value TControl::Colors(HDC dc) {
  // Missing colours are read once from the DC and stored, so later calls reuse them.
  if (!nClrText.isNumber()) nClrText = Value((long long)GetTextColor(dc));
  if (!nClrPane.isNumber()) nClrPane = Value((long long)GetBkColor(dc));
  // A brush is built from the pane colour only when none exists; later colour changes don't
  // replace it.
  if (!oBrush) oBrush = TBrush::Solid(COLORREF(nClrPane.asInt()));
  SetTextColor(dc, COLORREF(nClrText.asInt()));
  SetBkColor(dc, COLORREF(nClrPane.asInt()));
  // A transparent control draws text without a background and hands back the stock null brush.
  if (lTransparent) {
    SetBkMode(dc, TRANSPARENT);
    return Value(GetStockObject(NULL_BRUSH));
  }
  return Value(oBrush->hBrush);
}

void TControl::VarPut(const Value& x) {
  // One argument writes through bSetGet and no arguments reads; without a block, writes do nothing
  // and reads give nil.
  if (bSetGet.isBlock()) bSetGet.asBlock()->call(std::vector<Value>{x});
}
Value TControl::VarGet() { return bSetGet.isBlock() ? bSetGet.asBlock()->call({}) : Value(); }

// Binds to an item of a dialog template. Dialogs record it with DefControl for Initiate to bind
// later, while other windows add it as a child at once.
void TControl::Redefine(long long id, TWindowPtr parent) {
  nId = id;
  oWnd = parent ? parent : GetWndDefault();
  lValidating = false;
  Register();
  if (auto d = std::dynamic_pointer_cast<TDialog>(oWnd)) d->DefControl(selfWnd());
  else if (oWnd) oWnd->AddControl(selfWnd());
}

int TControl::GetNewId() {
  // Cycles through 101..30000; after 30000 the next id is 100.
  if (nInitID < 30000) ++nInitID;
  else nInitID = 100;
  return nInitID;
}

// Creates the window at once when the parent already has one, inheriting the parent's font if the
// control has none. Otherwise, under a dialog not yet created, it defers creation through
// DefControl.
void TControl::CreateOrDefine(const std::string& sysClass) {
  cSysClass = sysClass;
  if (!oWnd) oWnd = GetWndDefault();
  if (!nId) nId = GetNewId();
  if (oWnd && oWnd->hWnd) {
    Create(sysClass);
    oWnd->AddControl(selfWnd());
    if (!oFont && oWnd->oFont) TWindow::SetFont(oWnd->oFont);
  } else if (auto d = std::dynamic_pointer_cast<TDialog>(oWnd)) {
    d->DefControl(selfWnd());
  }
}

}  // namespace rb
