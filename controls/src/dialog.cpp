// TDialog: modal and modeless dialogs, command routing, Esc, centring, control registry.
#include "controls/dialog.h"

#include <QFileInfo>
#include <QWidget>
#include <cmath>
#include <cstdio>

#include "kit/dialog.h"
#include "kit/services.h"
#include "rt/vars.h"
#include "rt/error.h"
#include "rt/func.h"
#include "controls_state.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

// Wraps a native dialog window for script code. Init or Define stores position, style, colours and
// resource name, and DefControl collects controls in aControls. ActivateDlg then runs the dialog
// modally through DialogBox/DialogBoxIndirect, or modelessly through CreateDialog. When the window
// exists, WM_INITDIALOG reaches Initiate, which initiates each registered control, restores pixel
// sizes, centres the window and runs bInit. Command routes WM_COMMAND to popups, menus, toolbars
// or controls by id, and End, CloseDlg and the Esc handlers finish the dialog with nResult.
// Process-wide switches and counters live in controlsState(); in this file lRegistered is only
// ever set true, by Init.
bool TDialog::lRegistered = false;

// Counts calls to ActivateDlg still in progress: a modal dialog stays counted for its whole
// DialogBox loop, a modeless one only while it is being created.
int DialogActivations() { return controlsState().activations; }
bool DialogEscOn() { return controlsState().esc; }
// Returns the previous setting and changes it only when exactly one logical argument is given, so
// a call with no arguments just reads it.
bool SetDialogEsc(Args a) {
  bool old = controlsState().esc;
  if (a.size() == 1 && a[0].isLogical()) controlsState().esc = a[0].asBool();
  return old;
}
// Same read-and-maybe-set rule as SetDialogEsc.
bool SetCenterOnParent(Args a) {
  bool old = controlsState().centerOnParent;
  if (a.size() == 1 && a[0].isLogical()) controlsState().centerOnParent = a[0].asBool();
  return old;
}

// A message to the user: the program's MsgAlert when registered.
static void alertText(const std::string& text) { MsgAlert(text); }

// Names the failed dialog by its resource name or, for a dialog built from coordinates, by its
// caption; the text starts on a new line indented by 22 blanks.
void CreateDlgError(TDialog& d) {
  std::string op = "\r\n" + std::string(22, ' ');
  if (!d.cResName.empty()) op += "Resource: " + d.cResName;
  else op += "Title: " + d.cCaption;
  KitError(3, op);
}

// The class table is filled on the first call only; later calls return the same info. Define
// defaults bottom and right to 10 and 40, and Activate defaults lModal to true, when those
// argument positions are absent.
rt::ClassInfo& TDialog::ci() {
  static rt::ClassDef<TDialog> d("TDIALOG", &TWindow::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.prop("lRegistered", [](TDialog&) { return Value(TDialog::lRegistered); })
        .var("cResName", &TDialog::cResName)
        .var("cResData", &TDialog::cResData)
        .var("hResources", &TDialog::hResources)
        .var("lCentered", &TDialog::lCentered)
        .var("lModal", &TDialog::lModal)
        .var("lModify", &TDialog::lModify)
        .var("bStart", &TDialog::bStart)
        .var("lHelpIcon", &TDialog::lHelpIcon)
        .var("lResize16", &TDialog::lResize16)
        .var("lTransparent", &TDialog::lTransparent)
        .var("bNcActivate", &TDialog::bNcActivate)
        .method("New", [](TDialog& s, Args a) { s.Init(a); return selfOf(s); })
        .method("Define", [](TDialog& s, Args a) {
          s.Define(int(a[0].asInt()), int(a[1].asInt()), a.has(2) ? int(a[2].asInt()) : 10, a.has(3) ? int(a[3].asInt()) : 40,
                   a[4].asString(), a[5], a[6].asBool(), a[7], a[8], a[9].as<TBrush>());
          return selfOf(s);
        })
        .method("Activate", [](TDialog& s, Args a) {
          s.ActivateDlg(a[0], a[1], a[2], a[3].asBool(), a[4], a.has(5) ? a[5].asBool() : true, a[6], a[7], a[8], a[9].asBool());
          return Value();
        })
        .method("End", [](TDialog& s, Args a) { return s.End(a[0]); })
        .method("Close", [](TDialog& s, Args a) { return Value(s.CloseDlg(a[0])); })
        .method("Initiate", [](TDialog& s, Args a) { return Value(s.Initiate(a[0].asInt(), a[1].asInt())); })
        .method("DefControl", [](TDialog& s, Args a) { s.DefControl(a[0].as<TWindow>()); return Value(); })
        .method("cToChar", [](TDialog& s, Args a) { return Value(s.cToChar(a[0].asInt())); })
        .method("GetHotPos", [](TDialog& s, Args a) { return Value(s.GetHotPos(int(a[0].asInt()), a[1].asInt())); })
        .method("GetItem", [](TDialog& s, Args a) { return Value(s.GetItem(int(a[0].asInt()))); })
        .method("SetControl", [](TDialog& s, Args a) { s.SetControl(a[0].as<TWindow>()); return Value(); })
        .method("AdjTop", [](TDialog& s, Args) { s.AdjTop(); return Value(); })
        .method("ChangeFocus", [](TDialog& s, Args) { s.ChangeFocus(); return Value(); })
        .method("Help", [](TDialog& s, Args) { return s.Help(); })
        .method("Help95", [](TDialog& s, Args) { s.Help95(); return Value(); })
        .method("QueryEndSession", [](TDialog& s, Args) { return s.QueryEndSession(); });
  }
  return d.info();
}

TDialog::TDialog() = default;

// Packs the typed parameters into the same 20-slot argument list the script-level New passes, so
// both routes share Init; a null brush, parent or font becomes nil.
TDialogPtr TDialog::New(int t, int l, int b, int r, const std::string& caption, const std::string& resName, Value hRes,
                        bool vbx, Value style, Value clrText, Value clrPane, TBrushPtr brush, TWindowPtr parent, bool pixels,
                        Value icon, TFontPtr font, Value helpId, int width, int height, bool transparent) {
  auto d = std::make_shared<TDialog>();
  std::vector<Value> a = {Value(t), Value(l), Value(b), Value(r), Value(caption), Value(resName), hRes, Value(vbx), style,
                          clrText, clrPane, brush ? Value(rt::ObjectPtr(brush)) : Value(),
                          parent ? Value(rt::ObjectPtr(parent)) : Value(), Value(pixels), icon,
                          font ? Value(rt::ObjectPtr(font)) : Value(), helpId, Value(width), Value(height), Value(transparent)};
  d->Init(Args(a));
  return d;
}

// Coordinates are read both as integers for pixel placement and as doubles for row and column
// scaling, so a fractional row such as 1.5 is not truncated before scaling.
void TDialog::Init(Args a) {
  int t = a.has(0) ? int(a[0].asInt()) : 0, l = a.has(1) ? int(a[1].asInt()) : 0;
  int b = a.has(2) ? int(a[2].asInt()) : 10, r = a.has(3) ? int(a[3].asInt()) : 40;
  double td = a.has(0) ? a[0].asDouble() : 0, ld = a.has(1) ? a[1].asDouble() : 0;
  double bd = a.has(2) ? a[2].asDouble() : 10, rd = a.has(3) ? a[3].asDouble() : 40;
  cCaption = a[4].asString();
  // A numeric resource id is kept as its decimal text, so 101 becomes "101"; an empty name later
  // means the dialog is built from coordinates by cToChar.
  cResName = a[5].isNumber() ? std::to_string(a[5].asInt()) : a[5].asString();
  hResources = a.has(6) ? a[6].asInt() : GetResources();
  lVbx = a[7].asBool();
  nStyle = a.has(8) ? a[8].asInt() : (WS_POPUP | DS_MODALFRAME | WS_CAPTION | WS_SYSMENU);
  Value clrText = a.has(9) ? a[9] : Value((long long)GetSysColor(COLOR_BTNTEXT));
  Value clrPane = a.has(10) ? a[10] : Value((long long)GetSysColor(COLOR_BTNFACE));
  auto brush = a[11].as<TBrush>();
  oWnd = a[12].as<TWindow>();
  bool pixels = a[13].asBool();
  Value icon = a[14];
  oFont = a[15].as<TFont>();
  nHelpId = a[16];
  int width = a.has(17) ? int(a[17].asInt()) : 0, height = a.has(18) ? int(a[18].asInt()) : 0;
  lTransparent = a[19].asBool();
  // A width or height overrides bottom and right and forces pixel mode: bottom becomes the height
  // and right the width, so with top and left at 0 the window is exactly width by height pixels.
  if (width || height) {
    pixels = true;
    b = height;
    r = width;
    bd = height;
    rd = width;
  }
  // Clears what an earlier use of the same object left: controls, result and last key.
  aControls.clear();
  lModify = true;
  lVisible = false;
  nResult = Value(0);
  nLastKey = 0;
  lResize16 = false;
  // An icon string naming an existing file is loaded from that file, any other non-empty string as
  // a resource name; an icon object is used as is.
  if (icon.isString() && !icon.asString().empty()) {
    const std::string& n = icon.asString();
    oIcon = QFileInfo::exists(QString::fromStdString(n)) ? TIcon::New("", n) : TIcon::New(n);
  } else if (auto ic = icon.as<TIcon>()) {
    oIcon = ic;
  }
  SetColor(clrText, clrPane, brush);
  if (pixels) {
    nTop = t, nLeft = l, nBottom = b, nRight = r;
  } else {
    // rows 15.1 pixels, columns 7.9 pixels (integer part)
    nTop = int(std::floor(td * 15.1 + 1e-9));
    nLeft = int(std::floor(ld * 7.9 + 1e-9));
    // E.g. bottom 10 and right 40 give 151 and 316 pixels; the 1e-9 keeps a product that comes out
    // a hair below a whole number from flooring one pixel short.
    nBottom = int(std::floor(bd * 15.1 + 1e-9));
    nRight = int(std::floor(rd * 7.9 + 1e-9));
  }
  if (lVbx) {
    // When the script function VBXINIT is absent the call is skipped, ok stays nil and the alert
    // below is shown.
    Value ok = rt::findFunction("VBXINIT") ? rt::callFunction("VBXINIT", std::vector<Value>{Value(0), Value(cCaption)}) : Value();
    if (!ok.asBool()) alertText("VBX support not available");
  }
  lRegistered = true;
  // Makes this dialog the default parent, so controls created afterwards without a window of their
  // own attach to it (TGet::NewInit falls back to GetWndDefault).
  SetWndDefault(selfWnd());
}

// Re-targets an existing object without touching icon, font, resources or parent; a non-numeric
// style or colour falls back to the same defaults as Init.
void TDialog::Define(int t, int l, int b, int r, const std::string& caption, Value style, bool vbx, Value clrText,
                     Value clrPane, TBrushPtr brush) {
  nTop = t, nLeft = l, nBottom = b, nRight = r;
  cCaption = caption;
  nStyle = style.isNumber() ? style.asInt() : (WS_POPUP | DS_MODALFRAME | WS_CAPTION | WS_SYSMENU);
  lVbx = vbx;
  aControls.clear();
  lModify = true;
  lVisible = false;
  nResult = Value(0);
  nLastKey = 0;
  SetColor(clrText.isNumber() ? clrText : Value((long long)GetSysColor(COLOR_BTNTEXT)),
           clrPane.isNumber() ? clrPane : Value((long long)GetSysColor(COLOR_BTNFACE)), brush);
}

// ---------------------------------------------------------------- Activate
void TDialog::ActivateDlg(Value bLClicked_, Value bMoved_, Value bPainted_, bool lCentered_, Value bValid_, bool lModal_,
                          Value bInit_, Value bRClicked_, Value bWhen_, bool lResize16_) {
  // A strong reference keeps the object alive for the whole call, since script blocks run while
  // the dialog is open.
  TDialogPtr keep = self<TDialog>();
  nLastKey = 0;
  ++controlsState().activations;
  // The owner is the parent's window when it has one, otherwise the active window.
  HWND owner = oWnd && oWnd->hWnd ? oWnd->hWnd : GetActiveWindow();
  lCentered = lCentered_;
  lModal = lModal_;
  bLClicked = bLClicked_;
  bRClicked = bRClicked_;
  bWhen = bWhen_;
  bValid = bValid_;
  bInit = bInit_;
  bPainted = bPainted_;
  bMoved = bMoved_;
  // nResult starts nil; Command reads it as a control while the dialog runs, and the final result
  // replaces it.
  nResult = Value();
  lValidating = false;
  lVisible = true;
  lResize16 = lResize16_;
  // bWhen answering .F. cancels before any window exists: result 2, not visible, and the
  // activation count undone.
  if (bWhen.isBlock()) {
    Value w = bWhen.asBlock()->call({});
    if (w.isLogical() && !w.asBool()) {
      nResult = Value(2);
      lVisible = false;
      --controlsState().activations;
      return;
    }
  }
  // the size asked for: the window's size messages rewrite the fields once it exists
  rcAsked = {nLeft, nTop, nRight, nBottom};
  // The dialog's resource module is current only for the create call and is restored on every path
  // right after it.
  long long prevRes = SetResources(hResources);
  if (lModal) {
    long long res;
    if (!cResName.empty()) res = DialogBox(cResName, owner, selfWnd());
    else res = DialogBoxIndirect(!cResData.empty() ? cResData : cToChar(owner), owner, selfWnd());
    SetResources(prevRes);
    // 65535 from the dialog call is taken as failure to create: the result becomes 2 and the error
    // is reported.
    if (res == 65535) {
      nResult = Value(2);
      CreateDlgError(*this);
    } else {
      nResult = Value(res);
    }
    // The modal loop has returned and the window is gone, so the handle is dropped.
    hWnd = 0;
  } else {
    // Only a modeless dialog with controls takes a registration slot; lOnSlot records it so
    // Destroy gives the slot back.
    bool hasControls = !aControls.empty();
    if (hasControls && !CanRegDialog()) {
      SetResources(prevRes);
      alertText("Not possible to create more non-modal Dialogs");
    } else {
      HWND h = !cResName.empty() ? CreateDialog(cResName, owner, selfWnd()) : CreateDialogIndirect(cToChar(owner), owner, selfWnd());
      SetResources(prevRes);
      if (!h) {
        CreateDlgError(*this);
      } else if (hasControls && !RegDialog(h)) {
        SendMessage(h, WM_CLOSE);
        alertText("Not possible to create more non-modal Dialogs");
      } else {
        lOnSlot = hasControls;
        ShowWindow(h, SW_SHOW);
      }
    }
  }
  // A modeless dialog reaches this as soon as it is shown, so only modal dialogs that are still
  // open stay in the count.
  --controlsState().activations;
  if (lModal) lVisible = false;
}

// ---------------------------------------------------------------- Initiate
bool TDialog::Initiate(HWND, HWND hDlg) {
  TDialogPtr keep = self<TDialog>();
  // The second argument is the dialog's handle from WM_INITDIALOG; a zero keeps hWnd as it is.
  if (hDlg) hWnd = hDlg;
  if (!lModal) Link();
  if (lVbx && rt::findFunction("VBXINITDIALOG")) {
    if (!rt::callFunction("VBXINITDIALOG", std::vector<Value>{Value(hWnd), Value(hResources), Value(cResName)}).asBool())
      alertText("Error on VBX's initialization");
  }
  // Without a font of its own the dialog adopts the window's current font as a TFont; with one,
  // that font is applied.
  if (!oFont) {
    if (HGDI f = GetWindowFont(hWnd)) {
      LOGFONT lf = GetFontInfo(f);
      oFont = TFont::New(lf.face, lf.width, lf.height, lf.weight >= FW_BOLD, lf.italic);
    }
  } else {
    SetFont(oFont);
  }
  // A transparent dialog makes native STATIC children transparent and sets lTransparent on each
  // registered control except the listed edit, combo, list, browse and bitmap-button classes and
  // any TXBROWSE kind.
  if (lTransparent) {
    for (HWND c : GetChildren(hWnd))
      if (GetClassName(c) == "STATIC") SetWindowExStyle(c, GetWindowExStyle(c) | WS_EX_TRANSPARENT);
    for (auto& c : aControls) {
      auto ctl = std::dynamic_pointer_cast<TControl>(c);
      if (!ctl) continue;
      if (InClassList("TGET;TMULTIGET;TBTNBMP;TCOMBOBOX;TWBROWSE;TCBROWSE;TXBROWSE;TLISTBOX;TDBCOMBO", ctl->className()) ||
          ctl->classInfo().isKindOf("TXBROWSE"))
        continue;
      ctl->lTransparent = true;
    }
  }
  // Iterates a copy, so changes to aControls made during a control's Initiate do not disturb the
  // loop.
  std::vector<TWindowPtr> list = aControls;
  // True when there is neither a resource name nor prebuilt template text, so the template came
  // from cToChar's pixel coordinates.
  bool fromTemplate = cResName.empty() && cResData.empty();
  for (auto& c : list) {
    auto ctl = std::dynamic_pointer_cast<TControl>(c);
    if (!ctl) continue;
    ctl->Initiate(hWnd);
    // controls placed at coordinates keep their exact pixels
    if (fromTemplate && ctl->hWnd)
      MoveWindow(ctl->hWnd, ctl->nLeft, ctl->nTop, ctl->nRight - ctl->nLeft, ctl->nBottom - ctl->nTop, true);
  }
  // With a resource, lResize16 widens the dialog and each child horizontally by 1.16668 while
  // keeping heights and vertical positions; a 300-pixel-wide dialog becomes 350.
  if (lResize16 && !cResName.empty()) {
    RECT r = GetRect();
    MoveWindow(hWnd, r.left, r.top, int((r.right - r.left) * 1.16668), r.bottom - r.top, true);
    for (HWND c : GetChildren(hWnd)) {
      auto w = WidgetOf(c);
      if (!w) continue;
      MoveWindow(c, int(w->x() * 1.16668), w->y(), int(w->width() * 1.16668), w->height(), true);
    }
  }
  if (fromTemplate) {
    // the template's rounding to dialog units is undone here
    if (auto w = WidgetOf(hWnd))
      MoveWindow(hWnd, w->x(), w->y(), rcAsked.right - rcAsked.left, rcAsked.bottom - rcAsked.top, true);
  }
  // With SETCENTERONPARENT on, centring uses the parent or else the active window when it is not
  // this dialog; otherwise Center gets null. Without centring, a generated dialog is moved to its
  // asked pixel position.
  if (lCentered) {
    if (controlsState().centerOnParent) {
      TWindowPtr p = oWnd;
      if (!p && GetActiveWindow() && GetActiveWindow() != hWnd) p = OWndFromHWnd(GetActiveWindow());
      Center(p);
    } else {
      Center(nullptr);
    }
  } else if (fromTemplate) {
    MoveWindow(hWnd, rcAsked.left, rcAsked.top, rcAsked.right - rcAsked.left, rcAsked.bottom - rcAsked.top, true);
  }
  if (!cCaption.empty()) SetWindowText(hWnd, cCaption);
  // A resource dialog's real style is read back so the scroll-bar checks below see the resource's
  // own WS_VSCROLL and WS_HSCROLL.
  if (!cResName.empty()) nStyle = GetWindowLong(hWnd);
  // Scroll bars are created only when the script class TSCROLLBAR exists.
  if ((nStyle & WS_VSCROLL) && rt::findFunction("TSCROLLBAR"))
    oVScroll = rt::callFunction("TSCROLLBAR").asObject(), oVScroll->call("WinNew", Value(0), Value(100), Value(10), Value(true), selfOf(*this));
  if ((nStyle & WS_HSCROLL) && rt::findFunction("TSCROLLBAR"))
    oHScroll = rt::callFunction("TSCROLLBAR").asObject(), oHScroll->call("WinNew", Value(0), Value(100), Value(10), Value(false), selfOf(*this));
  if (oIcon) SendMessage(hWnd, WM_SETICON, 0, oIcon->hIcon);
  // Initiate's result is the WM_INITDIALOG answer: bInit returning .F. makes it false, so the
  // dialog manager does not place the focus.
  bool placeFocus = true;
  if (bInit.isBlock()) {
    Value v = bInit.asBlock()->call(std::vector<Value>{selfOf(*this)});
    if (v.isLogical() && !v.asBool()) placeFocus = false;
  }
  // If the window no longer exists after bInit, Help95 and AEvalWhen are skipped.
  if (!hWnd || !IsWindow(hWnd)) return placeFocus;
  Help95();
  AEvalWhen();
  return placeFocus;
}

// ---------------------------------------------------------------- commands and closing
TControlPtr TDialog::ControlById(long long id) {
  for (auto& c : aControls)
    if (c && c->nId == id) return std::dynamic_pointer_cast<TControl>(c);
  return nullptr;
}

// Order matters: an open popup takes every command, then a menu takes commands from no control
// (code 0, not Cancel), then toolbars handle their own. Codes 1 and 8 are forwarded to the sender
// as FM_CHANGE and FM_CLOSEUP, and other non-zero codes are ignored.
Value TDialog::Command(WPARAM wp, LPARAM lp) {
  TDialogPtr keep = self<TDialog>();
  int code = HIWORD(wp), id = LOWORD(wp);
  HWND hCtl = lp;
  if (oPopup) return oPopup->call("Command", Value(id));
  if (!hCtl && oMenu && code == 0 && id != IDCANCEL) return oMenu->call("Command", Value(id));
  if (hCtl && GetClassName(hCtl) == "ToolbarWindow32") {
    if (auto o = OWndFromHWnd(hCtl)) return o->Command(wp, lp);
  }
  if (id == 0) return Value();
  if (code == 1) return Value(SendMessage(hCtl, FM_CHANGE));
  if (code == 8) return Value(SendMessage(hCtl, FM_CLOSEUP));
  if (code != 0) return Value();
  // A click from a control other than Cancel first validates the control held in nResult, unless
  // it is the sender itself or the sender has lCancel; a refused validation swallows the click.
  if (hCtl && id != IDCANCEL) {
    auto last = nResult.as<TWindow>();
    auto sender = OWndFromHWnd(hCtl);
    bool exempt = sender && sender->lCancel;
    if (last && last->nId != id && !exempt && !last->lValid()) return Value(0);
    if (auto c = ControlById(id)) {
      SendMessage(c->hWnd ? c->hWnd : hCtl, FM_CLICK);
      return Value(0);
    }
    // An OK button that is not registered ends the dialog with 1; any other unregistered button
    // does nothing.
    if (id == IDOK) End(Value(1));
    return Value(0);
  }
  // OK with no control behind it (Enter) moves the focus to the next control instead of closing.
  if (id == IDOK && !hCtl) {
    GoNextCtrl(GetFocus());
    return Value(0);
  }
  // Here a control's command can only be Cancel; a registered Cancel control receives it as a
  // click.
  if (hCtl) {
    if (auto c = ControlById(id)) {
      SendMessage(c->hWnd ? c->hWnd : hCtl, FM_CLICK);
      return Value(0);
    }
  }
  // a page (a child dialog) hands the Cancel command to the dialog that holds it
  if (HWND host = HostDialog()) return Value(SendMessage(host, WM_COMMAND, wp, lp));
  // Everything left, chiefly Cancel, ends the dialog with 2.
  End(Value(2));
  return Value(0);
}

// Only a child-styled dialog has a host: the nearest ancestor that is a dialog with a window, else
// 0.
HWND TDialog::HostDialog() {
  if (!hWnd || !(GetWindowLong(hWnd) & WS_CHILD)) return 0;
  for (TWindowPtr w = oWnd; w; w = w->oWnd)
    if (w->classInfo().isKindOf("TDIALOG") && w->hWnd) return w->hWnd;
  return 0;
}

// A nil result means 2. A modeless dialog is closed by posting WM_CLOSE carrying the result, which
// HandleEvent turns into CloseDlg (running bValid there), so End(0) closes it with 2. A modal
// dialog runs bValid here, and a .F. keeps it open.
Value TDialog::End(Value result) {
  TDialogPtr keep = self<TDialog>();
  Value r = result.isNil() ? Value(2) : result;
  if (!lModal) {
    if (hWnd) PostMsg(WM_CLOSE, r.asInt());
    SysRefresh();
    return Value(true);
  }
  if (bValid.isBlock()) {
    Value v = bValid.asBlock()->call(std::vector<Value>{selfOf(*this)});
    if (v.isLogical() && !v.asBool()) return Value(false);
  }
  nResult = r;
  if (hWnd) EndDialog(hWnd, r.asInt());
  SysRefresh();
  return Value(true);
}

// Only for modeless dialogs: returns false for a modal one or when bValid answers .F.
bool TDialog::CloseDlg(Value result) {
  if (lModal) return false;
  TDialogPtr keep = self<TDialog>();
  if (bValid.isBlock()) {
    Value v = bValid.asBlock()->call(std::vector<Value>{selfOf(*this)});
    if (v.isLogical() && !v.asBool()) return false;
  }
  nResult = result.isNil() ? Value(2) : result;
  lVisible = false;
  if (hWnd) DestroyWindow(hWnd);
  return true;
}

Value TDialog::Close() {
  if (lModal) return Value();  // the system turns the close into the Cancel command
  CloseDlg(Value(2));
  return Value(0);
}

// Esc: ends dialogs whose parent is a dialog, an MDI child or the MDI frame (when the
// setting is on); with another parent the system's handling (the Cancel command).
static bool escParent(const TWindowPtr& p) {
  return p && (p->className() == "TMDICHILD" || p->classInfo().isKindOf("TDIALOG") || p->className() == "TMDIFRAME");
}

// Esc key-down sets escDownTaken so KeyChar does not act on the Esc character that follows. With a
// dialog, MDI child or MDI frame parent, or no parent, it ends the dialog with 2 when the Esc
// setting is on; with any other parent it sends Cancel to the host dialog or to itself, where
// Command ends it.
Value TDialog::KeyDown(int nKey, LPARAM nFlags) {
  if (nKey == VK_ESCAPE) {
    TDialogPtr keep = self<TDialog>();
    controlsState().escDownTaken = true;
    if (escParent(oWnd)) {
      if (controlsState().esc) End();
      return Value(0);
    }
    if (!oWnd) {
      if (controlsState().esc) End();
      return Value(0);
    }
    HWND host = HostDialog();
    SendMessage(host ? host : hWnd, WM_COMMAND, MAKELONG(IDCANCEL, 0), 0);
    return Value(0);
  }
  // Any other key clears the flag, so only the character right after an Esc key-down is skipped.
  controlsState().escDownTaken = false;
  return TWindow::KeyDown(nKey, nFlags);
}

// Acts on Esc only when no key-down did; a dialog without a parent ignores a stray Esc character,
// and other parents get the base handling.
Value TDialog::KeyChar(int nKey, LPARAM nFlags) {
  if (nKey == VK_ESCAPE) {
    TDialogPtr keep = self<TDialog>();
    if (controlsState().escDownTaken) {
      controlsState().escDownTaken = false;
      return Value(0);
    }
    if (escParent(oWnd)) {
      if (controlsState().esc) End();
      return Value(0);
    }
    if (!oWnd) return Value(0);
    return TWindow::KeyChar(nKey, nFlags);
  }
  return TWindow::KeyChar(nKey, nFlags);
}

// Gives a control without an id a fresh one, then refuses, with KitError naming the id, a control
// whose id another registered window already holds; the handle is cleared before registering.
void TDialog::DefControl(TWindowPtr c) {
  if (!c) return;
  if (!c->nId) c->nId = TControl::GetNewId();
  for (auto& x : aControls) {
    if (x && x != c && x->nId == c->nId) {
      KitError(2, IdOperation(c->nId));
      return;
    }
  }
  c->hWnd = 0;
  AddControl(c);
}

// Builds template text from pixel coordinates relative to the owner's window, using integer
// division by the dialog base units. E.g. with base units 8 by 16, a left of 100 gives x = 4*100/8
// = 50 and a height of 160 gives cy = 8*160/16 = 80.
std::string TDialog::cToChar(HWND owner) {
  DlgTemplate t;
  long long units = GetDialogBaseUnits();
  int bx = LOWORD(units), by = HIWORD(units);
  int ox = 0, oy = 0;
  if (owner) {
    RECT wr = GetWindowRect(owner);
    ox = wr.left, oy = wr.top;
  }
  t.y = 8 * (nTop - oy) / by;
  t.x = 4 * (nLeft - ox) / bx;
  t.cy = 8 * (nBottom - nTop) / by;
  t.cx = 4 * (nRight - nLeft) / bx;
  t.caption = cCaption;
  t.style = nStyle;
  for (auto& c : aControls) {
    auto ctl = std::dynamic_pointer_cast<TControl>(c);
    if (!ctl) continue;
    // Each control's own template line is parsed inside a throwaway one-item dialog so only its
    // item is kept; a line that does not parse adds nothing.
    auto parsed = ParseDialogs("X DIALOG 0, 0, 10, 10\nBEGIN\n" + ctl->cToChar() + "\nEND\n");
    if (parsed && !parsed->empty() && !parsed->front().items.empty()) t.items.push_back(parsed->front().items.front());
  }
  return DialogToText(t);
}

// Class names are compared upper-cased.
static bool isLabel(HWND h) { return rt::upper(GetClassName(h)) == "STATIC"; }

// A control with the letter of its own wins over a label that names the same letter (a label
// such as "&Mas..." visualiza ... tells of a button's key, it does not take it).
HWND TDialog::GetHotPos(int nChar, HWND hSkip) {
  // Children are walked in order: the first enabled non-label with the hot letter wins at once.
  // For the first matching label, the first non-label after it is remembered and returned only if
  // no control owns the letter, so label "&Name" then an edit sends Alt+N to the edit, unless a
  // button "&New" exists.
  auto kids = GetChildren(hWnd);
  int ch = LowerLetter(nChar);
  HWND afterLabel = 0;
  bool labelSeen = false;
  for (size_t i = 0; i < kids.size(); ++i) {
    HWND k = kids[i];
    if (k == hSkip || !IsWindowEnabled(k) || HotLetter(k) != ch) continue;
    if (!isLabel(k)) return k;
    if (labelSeen) continue;
    labelSeen = true;
    for (size_t j = i + 1; j < kids.size() && !afterLabel; ++j)
      if (!isLabel(kids[j])) afterLabel = kids[j];
  }
  return afterLabel;
}

HWND TDialog::GetItem(int id) { return GetDlgItem(hWnd, id); }

// Stores the client control and resizes at once.
void TDialog::SetControl(TWindowPtr c) {
  oClient = c;
  Resize();
}

// Registers this dialog as the parent's oTop and resizes the parent so it takes the change.
void TDialog::AdjTop() {
  if (!oWnd) return;
  oWnd->oTop = selfWnd();
  oWnd->Resize();
}

// Posted, so the focus change runs after the current message has been handled.
void TDialog::ChangeFocus() { PostMsg(FM_CHANGEFOCUS); }

Value TDialog::GotFocus(HWND hCtlLost) {
  lFocused = true;
  if (bGotFocus.isBlock()) return bGotFocus.asBlock()->call(std::vector<Value>{selfOf(*this), Value(hCtlLost)});
  return Value();
}
Value TDialog::LostFocus(HWND h) {
  lFocused = false;
  if (bLostFocus.isBlock()) return bLostFocus.asBlock()->call(std::vector<Value>{selfOf(*this), Value(h)});
  return Value();
}

// bStart runs once: it is cleared before the call, so a repaint during or after it does not run it
// again.
Value TDialog::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  if (bStart.isBlock()) {
    Value b = bStart;
    bStart = Value();
    b.asBlock()->call({});
  }
  return Value(false);
}

Value TDialog::Paint() {
  // bPainted receives the paint DC, nil and the dialog.
  if (bPainted.isBlock()) return bPainted.asBlock()->call(std::vector<Value>{Value(hDC), Value(), selfOf(*this)});
  return Value();
}

// A bEraseBkGnd block decides alone; otherwise the brush fills the client area and 1 reports the
// background erased, and without a brush nil is returned.
Value TDialog::EraseBkGnd(HDC dc) {
  if (bEraseBkGnd.isBlock()) return bEraseBkGnd.asBlock()->call(std::vector<Value>{Value(dc)});
  if (oBrush) {
    FillRect(dc, GetCliRect(), oBrush->hBrush);
    return Value(1);
  }
  return Value();
}

// Buttons and statics on a folder or pages parent are first asked for their own brush with
// FM_COLOR; a zero answer falls back to the window's colours.
Value TDialog::CtlColor(HWND hChild, HDC dc) {
  if (oWnd && InClassList("TFOLDER;TPAGES", oWnd->className())) {
    std::string cls = GetClassName(hChild);
    if (cls == "BUTTON" || cls == "STATIC") {
      LRESULT b = SendMessage(hChild, FM_COLOR, dc, 0);
      if (b) return Value(b);
    }
  }
  return TWindow::CtlColor(hChild, dc);
}

void TDialog::SetFont(TFontPtr f) {
  TFontPtr old = oFont;
  oFont = f;
  if (!hWnd) return;
  if (old)
    for (HWND c : GetChildren(hWnd)) SendMessage(c, WM_SETFONT, old->hFont, 1);
}

// Outside help mode each move sets the dialog's cursor, or the arrow; cMsg is shown, and bMMoved
// gives the answer, .F. without it.
Value TDialog::MouseMove(int nRow, int nCol, int nFlags) {
  if (!lHelpIcon) SetWindowCursor(hWnd, oCursor ? oCursor->hCursor : LoadCursor("ARROW"));
  if (!cMsg.empty()) ShowMsg(cMsg);
  if (bMMoved.isBlock()) return bMMoved.asBlock()->call(std::vector<Value>{Value(nRow), Value(nCol), Value(nFlags)});
  return Value(false);
}

// Close on a modal dialog only releases a mouse capture; the context-help button sets lHelpIcon so
// the next left click asks for help through HandleEvent.
Value TDialog::SysCommand(int nCmd, int nLow, int nHigh) {
  if (nCmd == SC_CLOSE && lModal) {
    if (GetCapture()) kit::ReleaseCapture();
    return Value();
  }
  if (nCmd == SC_CONTEXTHELP) {
    lHelpIcon = true;
    return Value();
  }
  return TWindow::SysCommand(nCmd, nLow, nHigh);
}

// inHelp blocks a second request while a topic is shown. The focused control is asked instead of
// the dialog when it belongs to this dialog and has a help id.
Value TDialog::Help() {
  lHelpIcon = false;
  if (controlsState().inHelp) return Value(1);
  controlsState().inHelp = true;
  TWindowPtr target = selfWnd();
  if (HWND f = GetFocus()) {
    if (auto c = OWndFromHWnd(f); c && c->oWnd.get() == this && !c->nHelpId.isNil()) target = c;
  }
  target->HelpTopic();
  controlsState().inHelp = false;
  return Value(1);
}

// Adds the title-bar help button when lHelpIcon is set before Initiate calls this.
void TDialog::Help95() {
  if (lHelpIcon && hWnd) SetWindowExStyle(hWnd, GetWindowExStyle(hWnd) | WS_EX_CONTEXTHELP);
}

// WM_CLOSE on a modeless dialog closes it with wp as the result, 0 becoming 2; a modal one gets
// nil.
Value TDialog::HandleEvent(int nMsg, WPARAM wp, LPARAM lp) {
  switch (nMsg) {
    case WM_INITDIALOG: return Value(Initiate(wp, lp));
    case WM_PAINT: return Display();
    case WM_PRINTCLIENT: PrintClient(wp); return Value(1);
    case WM_LBUTTONDOWN:
      if (lHelpIcon) return Help();
      break;
    case WM_CLOSE:
      if (!lModal) {
        CloseDlg(Value(wp ? wp : 2));
        return Value(0);
      }
      return Value();
  }
  return TWindow::HandleEvent(nMsg, wp, lp);
}

// Returns the registration slot taken in ActivateDlg before the base destruction.
Value TDialog::Destroy() {
  if (lOnSlot) {
    DeRegDialog(hWnd);
    lOnSlot = false;
  }
  TWindow::Destroy();
  if (!lModal) return Value(true);
  return Value();
}

Value TDialog::NCActivate(bool l) {
  if (bNcActivate.isBlock()) return bNcActivate.asBlock()->call(std::vector<Value>{Value(l), selfOf(*this)});
  return Value();
}

// Tries End with result 2 and returns the opposite of its answer.
Value TDialog::QueryEndSession() { return Value(!End().asBool()); }

}  // namespace rb
