// TWindow: window objects, the base message dispatch and the window operations.
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>
#include <map>

#include "internal.h"
#include "kit/dialog.h"
#include "kit/frame.h"
#include "rt/error.h"
#include "rt/func.h"

namespace kit {

using rt::Value;

// Holds the default window as a shared pointer, so the window stays alive while it is set. Passing
// a null pointer to SetWndDefault clears it.
static TWindowPtr g_wndDefault;
TWindowPtr GetWndDefault() { return g_wndDefault; }
void SetWndDefault(TWindowPtr w) { g_wndDefault = std::move(w); }

// Returns null when the handle has no record, or when its record has no object linked to it.
TWindowPtr OWndFromHWnd(HWND h) {
  auto r = Rec(h);
  return r ? r->obj : nullptr;
}
// A handle with no record is ignored without any error. Passing a null object leaves the handle
// with no object linked.
void LinkWindow(HWND h, TWindowPtr o) {
  auto r = Rec(h);
  if (!r) return;
  r->obj = std::move(o);
}
// Builds a new list on each call, in the order AllWindows gives. Handles with no linked object are
// skipped.
std::vector<TWindowPtr> WindowObjects() {
  std::vector<TWindowPtr> v;
  for (HWND h : AllWindows())
    if (auto o = OWndFromHWnd(h)) v.push_back(o);
  return v;
}

// Codes 1 to 6 have their own text. Any other code, including 0 or a negative number, gets the
// generic "Kit error".
std::string KitErrorText(int n) {
  switch (n) {
    case 1: return "Non defined Id";
    case 2: return "Duplicated Id";
    case 3: return "Cannot create Dialog Box";
    case 4: return "Cannot register window class";
    case 5: return "Cannot create window";
    case 6: return "Cannot load resource";
  }
  return "Kit error";
}
// Builds the error under the "KIT" subsystem and forces its severity to error before raising it.
// The caller gets whatever rt::raise returns.
Value KitError(int n, const std::string& op) {
  auto e = rt::makeError(0, n, KitErrorText(n), op, "KIT");
  e->severity = rt::ES_ERROR;
  return rt::raise(e);
}

// ---------------------------------------------------------------- hot keys
static std::map<std::pair<int, int>, Value> g_hotKeys;
// Bindings are keyed by the pair of virtual key and modifiers. A nil action removes the pair. Any
// other action replaces an earlier binding for the same pair.
void SetHotKey(int vk, int mods, Value b) {
  if (b.isNil()) g_hotKeys.erase({vk, mods});
  else g_hotKeys[{vk, mods}] = b;
}
void ClearHotKeys() { g_hotKeys.clear(); }
// A hot key's action is not entered again while it runs: the key pressed in the box it
// opened belongs to that box.
static bool g_hotKeyRunning = false;
// Returns false only when the pair has no binding, so the caller can handle the key itself. A
// bound key pressed while an action is already running returns true without doing anything, so the
// key is consumed.
bool RunHotKey(int vk, int mods) {
  auto it = g_hotKeys.find({vk, mods});
  if (it == g_hotKeys.end()) return false;
  if (g_hotKeyRunning) return true;
  // The action is copied out of the map before it runs. It may call SetHotKey or ClearHotKeys,
  // which would erase the entry that it->second refers to.
  Value b = it->second;
  g_hotKeyRunning = true;
  // The guard's destructor clears the flag when the scope ends, including when the action raises
  // an error, so a failed action does not block every later hot key.
  struct Reset { ~Reset() { g_hotKeyRunning = false; } } reset;
  rt::evalIfBlock(b, {});
  return true;
}

// ---------------------------------------------------------------- TWindow
TWindow::TWindow() { Init(); }
TWindow::~TWindow() = default;

// The TWINDOW class as programs see it: its data, properties and methods, bound once.
rt::ClassInfo& TWindow::ci() {
  // The class definition is built once, with the root object class as its parent. The done flag
  // makes the member bindings run only on the first call; later calls just return the same info.
  static rt::ClassDef<TWindow> d("TWINDOW", &rt::Object::rootClass());
  static bool done = false;
  if (!done) {
    done = true;
    // Each var entry binds a field directly, so programs read and write the member itself. Each
    // prop entry goes through the getter and setter lambdas given with it.
    d.var("hWnd", &TWindow::hWnd)
        .var("oWnd", &TWindow::oWnd)
        .prop("aControls",
              [](TWindow& w) {
                // Each read builds a fresh array. Changing that array does not change aControls
                // unless the program assigns it back.
                std::vector<Value> v;
                for (auto& c : w.aControls) v.push_back(Value(rt::ObjectPtr(c)));
                return Value::array(v);
              },
              [](TWindow& w, const Value& v) {
                // Assigning replaces the whole list. A value that is not an array leaves the list
                // empty, and any element that is not a TWindow is dropped.
                w.aControls.clear();
                if (v.isArray())
                  for (auto& x : v.asArray()->items)
                    if (auto c = x.as<TWindow>()) w.aControls.push_back(c);
              })
        .var("nId", &TWindow::nId)
        .var("nStyle", &TWindow::nStyle)
        .var("cCaption", &TWindow::cCaption)
        .var("nTop", &TWindow::nTop)
        .var("nLeft", &TWindow::nLeft)
        .var("nBottom", &TWindow::nBottom)
        .var("nRight", &TWindow::nRight)
        .var("oFont", &TWindow::oFont)
        .var("oBrush", &TWindow::oBrush)
        .var("nClrText", &TWindow::nClrText)
        .var("nClrPane", &TWindow::nClrPane)
        .var("oCursor", &TWindow::oCursor)
        .var("cMsg", &TWindow::cMsg)
        .var("lActive", &TWindow::lActive)
        .var("lVisible", &TWindow::lVisible)
        .var("lFocused", &TWindow::lFocused)
        .var("lCancel", &TWindow::lCancel)
        .var("lValidating", &TWindow::lValidating)
        .var("nLastKey", &TWindow::nLastKey)
        .var("nResult", &TWindow::nResult)
        .var("oCtlFocus", &TWindow::oCtlFocus)
        .var("hCtlFocus", &TWindow::hCtlFocus)
        .var("oTop", &TWindow::oTop)
        .var("oBottom", &TWindow::oBottom)
        .var("oLeft", &TWindow::oLeft)
        .var("oRight", &TWindow::oRight)
        .var("oClient", &TWindow::oClient)
        .var("oBar", &TWindow::oBar)
        .var("oMsgBar", &TWindow::oMsgBar)
        .var("oMenu", &TWindow::oMenu)
        .var("oVScroll", &TWindow::oVScroll)
        .var("oHScroll", &TWindow::oHScroll)
        .var("oDragCursor", &TWindow::oDragCursor)
        .var("oWndClient", &TWindow::oWndClient)
        .var("oIcon", &TWindow::oIcon)
        .var("nHelpId", &TWindow::nHelpId)
        .var("lVbx", &TWindow::lVbx)
        .var("hDC", &TWindow::hDC)
        .prop("Cargo", [](TWindow& w) { return w.cargo; }, [](TWindow& w, const Value& v) { w.cargo = v; })
        .var("bWhen", &TWindow::bWhen)
        .var("bValid", &TWindow::bValid)
        .var("bGotFocus", &TWindow::bGotFocus)
        .var("bLostFocus", &TWindow::bLostFocus)
        .var("bMMoved", &TWindow::bMMoved)
        .var("bLDblClick", &TWindow::bLDblClick)
        .var("bKeyDown", &TWindow::bKeyDown)
        .var("bDropOver", &TWindow::bDropOver)
        .var("bEraseBkGnd", &TWindow::bEraseBkGnd)
        .var("bLClicked", &TWindow::bLClicked)
        .var("bRClicked", &TWindow::bRClicked)
        .var("bMoved", &TWindow::bMoved)
        .var("bPainted", &TWindow::bPainted)
        .var("bResized", &TWindow::bResized)
        .var("bInit", &TWindow::bInit)
        .var("bKeyChar", &TWindow::bKeyChar)
        .var("bMouseWheel", &TWindow::bMouseWheel)
        .prop("nWidth", [](TWindow& w) { return Value(w.nWidth()); }, [](TWindow& w, const Value& v) { w.SetSize(int(v.asInt()), w.nHeight()); })
        .prop("nHeight", [](TWindow& w) { return Value(w.nHeight()); }, [](TWindow& w, const Value& v) { w.SetSize(w.nWidth(), int(v.asInt())); })
        .method("SetColor", [](TWindow& w, rt::Args a) { w.SetColor(a[0], a[1], a[2].as<TBrush>()); return Value(); })
        .method("SetFont", [](TWindow& w, rt::Args a) { w.SetFont(a[0].as<TFont>()); return Value(); })
        .method("SetBrush", [](TWindow& w, rt::Args a) { w.SetBrush(a[0].as<TBrush>()); return Value(); })
        .method("SetText", [](TWindow& w, rt::Args a) { w.SetText(a[0].asString()); return Value(); })
        .method("GetText", [](TWindow& w, rt::Args) { return Value(w.GetText()); })
        .method("SetMsg", [](TWindow& w, rt::Args a) { w.SetMsg(a[0].asString(), a[1].asBool()); return Value(); })
        .method("Move", [](TWindow& w, rt::Args a) {
          // Width and height default to -1, which Move replaces with the current size. Repaint
          // defaults to true.
          w.Move(int(a[0].asInt()), int(a[1].asInt()), a.has(2) ? int(a[2].asInt()) : -1, a.has(3) ? int(a[3].asInt()) : -1,
                 a.has(4) ? a[4].asBool() : true);
          return Value();
        })
        .method("SetSize", [](TWindow& w, rt::Args a) { w.SetSize(int(a[0].asInt()), int(a[1].asInt()), a.has(2) ? a[2].asBool() : true); return Value(); })
        .method("Refresh", [](TWindow& w, rt::Args a) { w.Refresh(a.has(0) ? a[0].asBool() : true); return Value(); })
        .method("Update", [](TWindow& w, rt::Args) { w.Update(); return Value(); })
        .method("Show", [](TWindow& w, rt::Args) { w.Show(); return Value(); })
        .method("Hide", [](TWindow& w, rt::Args) { w.Hide(); return Value(); })
        .method("Enable", [](TWindow& w, rt::Args) { w.Enable(); return Value(); })
        .method("Disable", [](TWindow& w, rt::Args) { w.Disable(); return Value(); })
        .method("SetFocus", [](TWindow& w, rt::Args) { w.SetFocus(); return Value(); })
        .method("SendMsg", [](TWindow& w, rt::Args a) { return Value(w.SendMsg(int(a[0].asInt()), a[1].asInt(), a[2].asInt())); })
        .method("PostMsg", [](TWindow& w, rt::Args a) { return Value(w.PostMsg(int(a[0].asInt()), a[1].asInt(), a[2].asInt())); })
        .method("BeginPaint", [](TWindow& w, rt::Args) { return Value(w.BeginPaint()); })
        .method("EndPaint", [](TWindow& w, rt::Args) { w.EndPaint(); return Value(); })
        .method("GetDC", [](TWindow& w, rt::Args) { return Value(w.GetDC()); })
        .method("ReleaseDC", [](TWindow& w, rt::Args) { w.ReleaseDC(); return Value(); })
        .method("Capture", [](TWindow& w, rt::Args) { w.Capture(); return Value(); })
        .method("AEvalWhen", [](TWindow& w, rt::Args) { w.AEvalWhen(); return Value(); })
        .method("GoNextCtrl", [](TWindow& w, rt::Args a) { w.GoNextCtrl(a[0].asInt()); return Value(); })
        .method("GoPrevCtrl", [](TWindow& w, rt::Args a) { w.GoPrevCtrl(a[0].asInt()); return Value(); })
        .method("AddControl", [](TWindow& w, rt::Args a) { w.AddControl(a[0].as<TWindow>()); return Value(); })
        .method("Resize", [](TWindow& w, rt::Args a) { w.Resize(int(a[0].asInt()), a.has(1) ? int(a[1].asInt()) : -1, a.has(2) ? int(a[2].asInt()) : -1); return Value(); })
        .method("End", [](TWindow& w, rt::Args a) { return w.End(a[0]); })
        .method("Destroy", [](TWindow& w, rt::Args) { return w.Destroy(); })
        .method("lWhen", [](TWindow& w, rt::Args) { return Value(w.lWhen()); })
        .method("lValid", [](TWindow& w, rt::Args) { return Value(w.lValid()); })
        .method("Center", [](TWindow& w, rt::Args a) { w.Center(a[0].as<TWindow>()); return Value(); })
        .method("SetIcon", [](TWindow& w, rt::Args a) { w.SetIcon(a[0].as<TIcon>()); return Value(); })
        .method("IsVisible", [](TWindow& w, rt::Args) { return Value(w.IsVisible()); })
        .method("lMinimized", [](TWindow& w, rt::Args) { return Value(w.IsIconic()); })
        .method("GetCliRect", [](TWindow& w, rt::Args) {
          // The array is ordered top, left, bottom, right, which is not the left-first order of
          // RECT.
          RECT r = w.GetCliRect();
          return Value::array({Value(r.top), Value(r.left), Value(r.bottom), Value(r.right)});
        })
        .method("GetRect", [](TWindow& w, rt::Args) {
          RECT r = w.GetRect();
          return Value::array({Value(r.top), Value(r.left), Value(r.bottom), Value(r.right)});
        })
        .method("Paint", [](TWindow& w, rt::Args) { return w.Paint(); })
        .method("Display", [](TWindow& w, rt::Args) { return w.Display(); })
        .method("KeyDown", [](TWindow& w, rt::Args a) { return w.KeyDown(int(a[0].asInt()), a[1].asInt()); })
        .method("KeyChar", [](TWindow& w, rt::Args a) { return w.KeyChar(int(a[0].asInt()), a[1].asInt()); })
        .method("GotFocus", [](TWindow& w, rt::Args a) { return w.GotFocus(a[0].asInt()); })
        .method("LostFocus", [](TWindow& w, rt::Args a) { return w.LostFocus(a[0].asInt()); })
        .method("Command", [](TWindow& w, rt::Args a) { return w.Command(a[0].asInt(), a[1].asInt()); })
        .method("HandleEvent", [](TWindow& w, rt::Args a) { return w.HandleEvent(int(a[0].asInt()), a[1].asInt(), a[2].asInt()); })
        .method("ClassName", [](TWindow& w, rt::Args) { return Value(w.className()); });
  }
  return d.info();
}

// The coordinates are inclusive. Create runs at once, so the handle exists when New returns; a
// top-level window stays hidden until Activate shows it.
TWindowPtr TWindow::New(int t, int l, int b, int r, const std::string& title, long long style, TWindowPtr parent) {
  auto w = std::make_shared<TWindow>();
  w->nTop = t;
  w->nLeft = l;
  w->nBottom = b;
  w->nRight = r;
  w->cCaption = title;
  // Example: a style of 0 becomes WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN. Any nonzero style is used
  // exactly as given.
  w->nStyle = style ? style : (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  w->oWnd = parent;
  // The colours start from the system window colours, so FM_COLOR and SetColor always have numbers
  // to work with.
  w->nClrText = Value((long long)GetSysColor(COLOR_WINDOWTEXT));
  w->nClrPane = Value((long long)GetSysColor(COLOR_WINDOW));
  w->Create();
  return w;
}

// The base class registers nothing.
void TWindow::Register() {}

HWND TWindow::Create(const std::string& cls) {
  // The class name is chosen in this order: the explicit argument, then cClassName, then
  // className().
  std::string c = cls.empty() ? (cClassName.empty() ? className() : cClassName) : cls;
  // The parent object's handle wins. hWndOwner is used only when there is no parent object.
  HWND parent = oWnd ? oWnd->hWnd : hWndOwner;
  long long style = nStyle;
  // WS_VISIBLE is kept only for a child window that has a parent object. Every other window is
  // created hidden, so Activate can run its init action before the window appears.
  if (!oWnd || !(style & WS_CHILD)) style &= ~WS_VISIBLE;  // shown by Activate
  // Width and height come from the inclusive coordinates. Example: nLeft 10 and nRight 109 give a
  // width of 100.
  hWnd = CreateWindow(c, cCaption, style, nLeft, nTop, nRight - nLeft + 1, nBottom - nTop + 1, parent, int(nId), nExStyle);
  // If creation fails, the method returns 0 with nothing linked, and hWnd stays 0.
  if (!hWnd) return 0;
  // The object is linked before the font, cursor and scroll-bar steps, so the object can already
  // be found from the handle while they run.
  Link();
  // Scroll bars are added only to windows whose record is of Kind::Plain.
  if ((nStyle & (WS_VSCROLL | WS_HSCROLL)) && Rec(hWnd) && Rec(hWnd)->kind == Kind::Plain)
    CreateScrollBars(hWnd, nStyle & WS_VSCROLL, nStyle & WS_HSCROLL);
  // The window's own font wins. Without one, a child window inherits its parent's font.
  if (oFont) SendMessage(hWnd, WM_SETFONT, oFont->hFont, 0);
  else if (oWnd && oWnd->oFont && (nStyle & WS_CHILD)) SendMessage(hWnd, WM_SETFONT, oWnd->oFont->hFont, 0);
  if (oCursor) SetWindowCursor(hWnd, oCursor->hCursor);
  // lVisible is read back from the real window state rather than taken from the style bits.
  lVisible = IsWindowVisible(hWnd);
  return hWnd;
}

void TWindow::Link() { LinkWindow(hWnd, selfWnd()); }
void TWindow::UnLink() {
  // The link is cleared only when the record still points at this object, so a handle that has
  // been relinked to another object keeps that link.
  if (auto r = Rec(hWnd); r && r->obj.get() == this) r->obj.reset();
}

LRESULT TWindow::SendMsg(int m, WPARAM wp, LPARAM lp) { return SendMessage(hWnd, m, wp, lp); }
bool TWindow::PostMsg(int m, WPARAM wp, LPARAM lp) { return PostMessage(hWnd, m, wp, lp); }
LRESULT TWindow::DefProc(int m, WPARAM wp, LPARAM lp) { return DefWindowProc(hWnd, m, wp, lp); }

// The base dispatch: the method named after the message.
Value TWindow::HandleEvent(int nMsg, WPARAM wp, LPARAM lp) {
  // For the mouse messages, the row comes from the high word of lp and the column from the low
  // word.
  int row = SIGNED16(HIWORD(lp)), col = SIGNED16(LOWORD(lp));
  // Each message goes to its handler method. Any message not listed here falls through to a nil
  // result.
  switch (nMsg) {
    case WM_PAINT: return Display();
    case WM_ERASEBKGND: return EraseBkGnd(wp);
    case WM_KEYDOWN: return KeyDown(int(wp), lp);
    case WM_KEYUP: return KeyUp(int(wp), lp);
    case WM_CHAR: return KeyChar(int(wp), lp);
    case WM_SYSKEYDOWN: return SysKeyDown(int(wp), lp);
    case WM_SYSCHAR: return SysChar(int(wp), lp);
    // The low and high words of lp are passed as separate arguments.
    case WM_SYSCOMMAND: return SysCommand(int(wp), LOWORD(lp), HIWORD(lp));
    case WM_SETFOCUS: return GotFocus(wp);
    case WM_KILLFOCUS: return LostFocus(wp);
    case WM_LBUTTONDOWN: return LButtonDown(row, col, int(wp));
    case WM_LBUTTONUP: return LButtonUp(row, col, int(wp));
    case WM_LBUTTONDBLCLK: return LDblClick(row, col, int(wp));
    case WM_RBUTTONDOWN: return RButtonDown(row, col, int(wp));
    case WM_RBUTTONUP: return RButtonUp(row, col, int(wp));
    case WM_CONTEXTMENU: {
      // From the keyboard: the right click at the current item, by the messages a click sends.
      if (lp != -1 || !hWnd) return Value();
      // The handle is copied, and its record is checked before the button-up message. If the
      // button-down handler destroyed the window, no button-up is sent to a dead handle.
      HWND h = hWnd;
      POINT p = ContextPoint();
      LPARAM at = MAKELONG(p.x, p.y);
      SendMessage(h, WM_RBUTTONDOWN, MK_RBUTTON, at);
      if (Rec(h)) SendMessage(h, WM_RBUTTONUP, 0, at);
      return Value(0);
    }
    case WM_MOUSEMOVE: return MouseMove(row, col, int(wp));
    // The wheel's key flags and delta come from wp, and the screen x and y from lp. This order is
    // x then y, unlike the row-then-column order of the click handlers.
    case WM_MOUSEWHEEL: return MouseWheel(LOWORD(wp), SIGNED16(HIWORD(wp)), SIGNED16(LOWORD(lp)), SIGNED16(HIWORD(lp)));
    case WM_NCMOUSEMOVE: return NcMouseMove(int(wp), row, col);
    case WM_COMMAND: return Command(wp, lp);
    // The arguments are swapped: CtlColor takes the child handle from lp and the context from wp.
    case WM_CTLCOLOR: return CtlColor(lp, wp);
    case WM_DRAWITEM: {
      auto d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      // An owner-drawn child that has its own object and is a direct child of this window draws
      // itself through FM_DRAW. Any other item falls back to this window's DrawItem.
      if (d && d->hwndItem && OWndFromHWnd(d->hwndItem) && GetParent(d->hwndItem) == hWnd)
        return Value(SendMessage(d->hwndItem, FM_DRAW, wp, lp));
      return DrawItem(int(wp), d);
    }
    case WM_MEASUREITEM: return MeasureItem(int(wp), reinterpret_cast<MEASUREITEMSTRUCT*>(lp));
    case FM_DRAW: return DrawItem(int(wp), reinterpret_cast<DRAWITEMSTRUCT*>(lp));
    case WM_TIMER: return Timer(int(wp), lp);
    case WM_DESTROY: return Destroy();
    case WM_GETDLGCODE: return GetDlgCode(int(wp));
    case WM_VSCROLL: return VScroll(wp, lp);
    case WM_HSCROLL: return HScroll(wp, lp);
    case WM_SIZE: return ReSize(int(wp), LOWORD(lp), HIWORD(lp));
    // Moved receives the top from the high word and the left from the low word.
    case WM_MOVE: return Moved(SIGNED16(HIWORD(lp)), SIGNED16(LOWORD(lp)));
    // DropOver receives the row from the low word and the column from the high word, which is the
    // reverse of the mouse messages.
    case FM_DROPOVER: return DropOver(SIGNED16(LOWORD(lp)), SIGNED16(HIWORD(lp)), int(wp));
    case WM_NCACTIVATE: return NCActivate(wp != 0);
    case WM_QUERYENDSESSION: return QueryEndSession();
    case WM_PRINTCLIENT: return PrintClient(wp);
    case WM_HELP: return HelpTopic();
    case WM_CLOSE: return Close();
    case WM_INITDIALOG: return InitDialog(wp, lp);
    case FM_COLOR: {
      // The colour request: the window's colours on the context, its brush as the answer.
      if (!nClrText.isNumber() && !nClrPane.isNumber() && !oBrush) return Value();
      if (nClrText.isNumber()) SetTextColor(wp, COLORREF(nClrText.asInt()));
      if (nClrPane.isNumber()) SetBkColor(wp, COLORREF(nClrPane.asInt()));
      // A missing brush is made from the pane colour and kept in oBrush, so later colour requests
      // reuse it instead of creating a new one.
      if (!oBrush && nClrPane.isNumber()) oBrush = TBrush::Solid(COLORREF(nClrPane.asInt()));
      return oBrush ? Value(oBrush->hBrush) : Value();
    }
  }
  return Value();
}

Value TWindow::Paint() {
  // The paint action receives the current context, a nil, and the window object.
  if (bPainted.isBlock()) return bPainted.asBlock()->call(std::vector<Value>{Value(hDC), Value(), Value(rt::ObjectPtr(shared_from_this()))});
  return Value();
}
Value TWindow::Display() {
  // A system control paints itself unless the class paints (a bPainted action or its own Display).
  if (IsSystemControl(hWnd) && !bPainted.isBlock()) return Value();
  // BeginPaint and EndPaint are counted, so a paint action that opens another paint reuses the
  // same context.
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}
// Returns 0 when an action ran, marking the key as handled, and nil otherwise. The action's own
// result is not used.
Value TWindow::KeyDown(int nKey, LPARAM nFlags) {
  if (bKeyDown.isBlock()) {
    bKeyDown.asBlock()->call(std::vector<Value>{Value(nKey), Value(nFlags), Value(rt::ObjectPtr(shared_from_this()))});
    return Value(0);
  }
  return Value();
}
Value TWindow::KeyUp(int, LPARAM) { return Value(); }
Value TWindow::KeyChar(int nKey, LPARAM nFlags) {
  if (bKeyChar.isBlock()) {
    bKeyChar.asBlock()->call(std::vector<Value>{Value(nKey), Value(nFlags), Value(rt::ObjectPtr(shared_from_this()))});
    return Value(0);
  }
  return Value();
}
Value TWindow::SysKeyDown(int, LPARAM) { return Value(); }
Value TWindow::SysChar(int, LPARAM) { return Value(); }
Value TWindow::SysCommand(int, int, int) { return Value(); }
Value TWindow::GotFocus(HWND hCtlLost) {
  // lFocused is updated before the action runs, so the action already sees the new state.
  lFocused = true;
  if (bGotFocus.isBlock()) return bGotFocus.asBlock()->call(std::vector<Value>{Value(rt::ObjectPtr(shared_from_this())), Value(hCtlLost)});
  return Value();
}
Value TWindow::LostFocus(HWND hWndGetFocus) {
  lFocused = false;
  if (bLostFocus.isBlock()) return bLostFocus.asBlock()->call(std::vector<Value>{Value(rt::ObjectPtr(shared_from_this())), Value(hWndGetFocus)});
  return Value();
}
Value TWindow::KillFocus(HWND h) { return LostFocus(h); }
Value TWindow::LButtonDown(int nRow, int nCol, int nFlags) {
  // Returns nil even when the click action ran.
  if (bLClicked.isBlock()) bLClicked.asBlock()->call(std::vector<Value>{Value(nRow), Value(nCol), Value(nFlags), Value(rt::ObjectPtr(shared_from_this()))});
  return Value();
}
Value TWindow::LButtonUp(int, int, int) { return Value(); }
Value TWindow::LDblClick(int nRow, int nCol, int nFlags) {
  if (bLDblClick.isBlock()) bLDblClick.asBlock()->call(std::vector<Value>{Value(nRow), Value(nCol), Value(nFlags), Value(rt::ObjectPtr(shared_from_this()))});
  return Value();
}
Value TWindow::RButtonDown(int nRow, int nCol, int nFlags) {
  if (bRClicked.isBlock()) bRClicked.asBlock()->call(std::vector<Value>{Value(nRow), Value(nCol), Value(nFlags), Value(rt::ObjectPtr(shared_from_this()))});
  return Value();
}
Value TWindow::RButtonUp(int, int, int) { return Value(); }
// Returns the centre of the client area. Example: a client rectangle of 0,0,200,100 gives the
// point (100, 50).
POINT TWindow::ContextPoint() {
  RECT r = GetCliRect();
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
Value TWindow::MouseMove(int nRow, int nCol, int nFlags) {
  // The cursor is set again and the message shown again on every mouse move.
  if (oCursor) SetWindowCursor(hWnd, oCursor->hCursor);
  if (!cMsg.empty()) ShowMsg(cMsg);
  // Unlike the click actions, this action does not receive the window object.
  if (bMMoved.isBlock()) return bMMoved.asBlock()->call(std::vector<Value>{Value(nRow), Value(nCol), Value(nFlags)});
  return Value();
}
Value TWindow::MouseWheel(int nKeys, int nDelta, int nX, int nY) {
  if (bMouseWheel.isBlock()) return bMouseWheel.asBlock()->call(std::vector<Value>{Value(nKeys), Value(nDelta), Value(nX), Value(nY)});
  return Value();
}
Value TWindow::NcMouseMove(int, int, int) { return Value(); }
Value TWindow::Command(WPARAM wp, LPARAM lp) {
  // The notification code is in the high word of wp, and the control handle is in lp.
  int code = HIWORD(wp);
  HWND hCtl = lp;
  if (hCtl && OWndFromHWnd(hCtl)) {
    // Codes 0, 1 and 8 are turned into FM_CLICK, FM_CHANGE and FM_CLOSEUP for controls that have
    // an object. Any other code ends with nil, because hCtl is set.
    switch (code) {
      case 0: return Value(SendMessage(hCtl, FM_CLICK, 0, 0));
      case 1: return Value(SendMessage(hCtl, FM_CHANGE, 0, 0));
      case 8: return Value(SendMessage(hCtl, FM_CLOSEUP, 0, 0));
    }
  }
  // A menu command carries no control handle. The popup menu is offered it first; if the popup
  // does not return true, the menu bar gets code-0 commands.
  if (!hCtl && oPopup && oPopup->call("Command", Value(LOWORD(wp))).asBool()) return Value(0);
  if (!hCtl && oMenu && code == 0) return oMenu->call("Command", Value(LOWORD(wp)));
  return Value();
}
Value TWindow::CtlColor(HWND hWndChild, HDC hDCChild) {
  auto c = OWndFromHWnd(hWndChild);
  // Only direct children of this window are coloured here.
  if (GetParent(hWndChild) != hWnd) return Value();
  // A child with an object and an id other than 65535 is asked through FM_COLOR. A zero answer
  // falls through to the next step.
  if (c && GetDlgCtrlID(hWndChild) != 65535) {
    LRESULT b = SendMessage(hWndChild, FM_COLOR, hDCChild, 0);
    if (b) return Value(b);
  }
  // A label or button of the resource with no control of its own takes this window's solid
  // colours, so it does not stand out on a coloured dialog.
  std::string cls = Upper(GetClassName(hWndChild));
  // The class name is uppercased, so the check does not depend on case. A brush with a bitmap
  // behind it does not take this path.
  if (!c && oBrush && oBrush->hBrush && !GetBrushBitmap(oBrush->hBrush) && (cls == "STATIC" || cls == "BUTTON")) {
    if (nClrText.isNumber()) SetTextColor(hDCChild, COLORREF(nClrText.asInt()));
    if (nClrPane.isNumber()) SetBkColor(hDCChild, COLORREF(nClrPane.asInt()));
    return Value((long long)oBrush->hBrush);
  }
  return Value();
}
Value TWindow::DrawItem(int, DRAWITEMSTRUCT*) { return Value(); }
Value TWindow::MeasureItem(int, MEASUREITEMSTRUCT* m) {
  // The first control in aControls whose id matches measures the item. Without a match, or with a
  // null struct, the result is nil.
  if (m) {
    for (auto& c : aControls)
      if (c && c->nId == m->CtlID) return c->FillMeasure(m);
  }
  return Value();
}
Value TWindow::FillMeasure(MEASUREITEMSTRUCT*) { return Value(); }
Value TWindow::Timer(int nTimerId, LPARAM) {
  // The timer id is looked up in the TTimer registry. An unknown id returns nil.
  if (auto t = TTimer::ById(nTimerId)) {
    t->Run();
    return Value(0);
  }
  return Value();
}
Value TWindow::Destroy() {
  // lVisible is cleared, and this window is removed from any docking slot of its parent, so the
  // parent's Resize stops placing it.
  lVisible = false;
  if (oWnd) {
    // leave the parent's docking slots
    for (auto* s : {&oWnd->oTop, &oWnd->oBottom, &oWnd->oLeft, &oWnd->oRight, &oWnd->oClient})
      if (s->get() == this) s->reset();
  }
  return Value();
}
Value TWindow::EraseBkGnd(HDC dc) {
  // A background action takes precedence over everything else. Otherwise a brush that is not the
  // null brush fills the client area, and the method returns 1.
  if (bEraseBkGnd.isBlock()) return bEraseBkGnd.asBlock()->call(std::vector<Value>{Value(dc)});
  if (oBrush && !IsNullBrush(oBrush->hBrush)) {
    RECT r = GetCliRect();
    FillRect(dc, r, oBrush->hBrush);
    return Value(1);
  }
  return Value();
}
Value TWindow::GetDlgCode(int) { return Value(); }
Value TWindow::VScroll(WPARAM wp, LPARAM lp) {
  // An lp of 0 means the window's own scroll bar, which goes to the oVScroll object. A scroll
  // control that has its own object gets FM_VSCROLL instead.
  if (oVScroll && !lp) return oVScroll->call("HandleEvent", Value(WM_VSCROLL), Value(wp), Value(lp));
  if (lp && OWndFromHWnd(lp)) return Value(SendMessage(lp, FM_VSCROLL, wp, lp));
  return Value();
}
Value TWindow::HScroll(WPARAM wp, LPARAM lp) {
  // The horizontal bar is routed the same way, through oHScroll or FM_HSCROLL.
  if (oHScroll && !lp) return oHScroll->call("HandleEvent", Value(WM_HSCROLL), Value(wp), Value(lp));
  if (lp && OWndFromHWnd(lp)) return Value(SendMessage(lp, FM_HSCROLL, wp, lp));
  return Value();
}
Value TWindow::ReSize(int nSizeType, int nWidth, int nHeight) {
  // The stored coordinates are refreshed and the docked children placed before the action runs, so
  // the action sees the finished layout.
  CoorsUpdate();
  Resize(nSizeType, nWidth, nHeight);
  if (bResized.isBlock()) bResized.asBlock()->call(std::vector<Value>{Value(nSizeType), Value(nWidth), Value(nHeight)});
  return Value();
}
Value TWindow::Moved(int nTop, int nLeft) {
  // The coordinates are refreshed before the move action runs, so the action reads the new
  // position.
  CoorsUpdate();
  if (bMoved.isBlock()) bMoved.asBlock()->call(std::vector<Value>{Value(nTop), Value(nLeft)});
  return Value();
}
Value TWindow::DropOver(int nRow, int nCol, int nFlags) {
  if (bDropOver.isBlock()) return bDropOver.asBlock()->call(std::vector<Value>{Value(nRow), Value(nCol), Value(nFlags)});
  return Value();
}
Value TWindow::NCActivate(bool) { return Value(); }
Value TWindow::QueryEndSession() { return Value(); }
Value TWindow::PrintClient(HDC) { return Value(); }
Value TWindow::HelpTopic() { return Value(); }
Value TWindow::Close() {
  // The close box: End() decides through bValid.
  End();
  return Value(0);
}
Value TWindow::InitDialog(HWND, HWND) { return Value(); }

// ---------------------------------------------------------------- operations
void TWindow::SetColor(Value fore, Value back, TBrushPtr b) {
  // A colour argument that is not a number leaves the stored colour as it is.
  if (fore.isNumber()) nClrText = fore;
  if (back.isNumber()) nClrPane = back;
  // A given brush wins. Otherwise a numeric background makes a new solid brush, and with neither
  // the old brush is kept.
  if (b) oBrush = b;
  else if (back.isNumber()) oBrush = TBrush::Solid(COLORREF(back.asInt()));
  Refresh();
}
void TWindow::SetFont(TFontPtr f) {
  oFont = f;
  // The last argument asks the window to redraw with the new font. A null font sends 0.
  if (hWnd) SendMessage(hWnd, WM_SETFONT, f ? f->hFont : 0, 1);
}
void TWindow::SetBrush(TBrushPtr b) {
  oBrush = b;
  Refresh();
}
void TWindow::SetText(const std::string& t) {
  cCaption = t;
  if (hWnd) SetWindowText(hWnd, t);
}
// With a live window, the text is read from the window, so it reflects user edits that cCaption
// does not hold.
std::string TWindow::GetText() { return hWnd ? GetWindowText(hWnd) : cCaption; }
void TWindow::SetMsg(const std::string& t, bool) { ShowMsg(t); }
void TWindow::ShowMsg(const std::string& t) {
  // The message goes to the bar of this window's top window first, then to this window's own bar,
  // and last to the main window's bar.
  HWND top = hWnd ? GetTopWindow(hWnd) : 0;
  auto o = OWndFromHWnd(top);
  if (o && o->oMsgBar) o->oMsgBar->call("SetMsg", Value(t));
  else if (oMsgBar) oMsgBar->call("SetMsg", Value(t));
  else if (auto m = OWndFromHWnd(MainWindow()); m && m->oMsgBar) m->oMsgBar->call("SetMsg", Value(t));  // dialogs: the main window's bar
}
// Negative sizes keep the current width or height. The stored coordinates are inclusive: t=10 and
// h=20 give nBottom 29.
void TWindow::Move(int t, int l, int w, int h, bool repaint) {
  if (w < 0) w = nWidth();
  if (h < 0) h = nHeight();
  nTop = t;
  nLeft = l;
  nBottom = t + h - 1;
  nRight = l + w - 1;
  if (hWnd) MoveWindow(hWnd, l, t, w, h, repaint);
}
void TWindow::SetSize(int w, int h, bool repaint) {
  if (hWnd) {
    // The window keeps its current position, and only the size changes. nTop and nLeft are not
    // updated.
    RECT r = GetRect();
    MoveWindow(hWnd, r.left, r.top, w, h, repaint);
  }
  nBottom = nTop + h - 1;
  nRight = nLeft + w - 1;
}
void TWindow::SetCoors(const RECT& r) {
  nTop = r.top;
  nLeft = r.left;
  nBottom = r.bottom;
  nRight = r.right;
  // The rectangle is treated as inclusive, so right 109 and left 10 make a width of 100.
  if (hWnd) MoveWindow(hWnd, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, true);
}
void TWindow::CoorsUpdate() {
  if (!hWnd) return;
  // GetRect gives an exclusive right and bottom, which are turned back into inclusive values: a
  // right of 110 stores nRight 109.
  RECT r = GetRect();
  nTop = r.top;
  nLeft = r.left;
  nBottom = r.bottom - 1;
  nRight = r.right - 1;
}
void TWindow::Refresh(bool erase) {
  if (hWnd) InvalidateRect(hWnd, nullptr, erase);
}
void TWindow::Update() {
  for (auto& c : aControls) {
    if (!c) continue;
    bool has = false;
    // Each control's class chain is searched for an LUPDATE getter before lUpdate is read.
    // Controls with no such member are never asked.
    for (auto ci = &c->classInfo(); ci && !has; ci = ci->parent()) has = ci->findGetter("LUPDATE") != nullptr;
    if (has && c->get("lUpdate").asBool()) c->Refresh();
  }
}
void TWindow::Show(int cmd) {
  // SW_SHOWNA is shown as SW_SHOW. lVisible is set even when no handle exists yet.
  if (hWnd) ShowWindow(hWnd, cmd == SW_SHOWNA ? SW_SHOW : cmd);
  lVisible = true;
}
void TWindow::Hide() {
  if (hWnd) ShowWindow(hWnd, SW_HIDE);
  lVisible = false;
}
void TWindow::Enable() {
  lActive = true;
  if (hWnd) EnableWindow(hWnd, true);
}
void TWindow::Disable() {
  lActive = false;
  if (hWnd) EnableWindow(hWnd, false);
}
void TWindow::SetFocus() {
  if (hWnd) kit::SetFocus(hWnd);
}
HDC TWindow::BeginPaint() {
  // Only the outermost call takes the context; nested calls return the same hDC. Example: Display
  // calls BeginPaint, the action calls it again, the count goes to 2, and the context is released
  // only when EndPaint brings the count back to 0.
  if (nPaintCount++ == 0) hDC = kit::BeginPaint(hWnd, &cPS);
  return hDC;
}
void TWindow::EndPaint() {
  // Unbalanced EndPaint calls at a count of 0 do nothing.
  if (nPaintCount > 0 && --nPaintCount == 0) {
    kit::EndPaint(hWnd, &cPS);
    hDC = 0;
  }
}
HDC TWindow::GetDC() {
  // Only the first call fetches a context, and only when none is held. Inside a paint it returns
  // the paint context.
  if (nDCCount++ == 0 && !hDC) hDC = kit::GetDC(hWnd);
  return hDC;
}
void TWindow::ReleaseDC() {
  // The context is released only when both counts are 0. A ReleaseDC made during a paint leaves
  // the paint context alone.
  if (nDCCount > 0 && --nDCCount == 0 && nPaintCount == 0 && hDC) {
    kit::ReleaseDC(hWnd, hDC);
    hDC = 0;
  }
}
void TWindow::Capture() { SetCapture(hWnd); }
void TWindow::ReleaseCapture() { kit::ReleaseCapture(); }
bool TWindow::lWhen() {
  // With no action the answer is true, and a result that is not logical also counts as true.
  if (!bWhen.isBlock()) return true;
  Value v = bWhen.asBlock()->call({});
  return !v.isLogical() || v.asBool();
}
bool TWindow::lValid() {
  if (!bValid.isBlock()) return true;
  // Follows the same rules as lWhen, but passes the window object to the action.
  Value v = bValid.asBlock()->call(std::vector<Value>{Value(rt::ObjectPtr(shared_from_this()))});
  return !v.isLogical() || v.asBool();
}
void TWindow::AEvalWhen() {
  for (auto& c : aControls) {
    if (!c || !c->bWhen.isBlock()) continue;
    Value v = c->bWhen.asBlock()->call({});
    // A result that is not logical leaves the control enabled or disabled as it was.
    if (!v.isLogical()) continue;
    if (v.asBool()) c->Enable();
    else c->Disable();
  }
}
void TWindow::GoNextCtrl(HWND h) {
  // Focus moves only when the search finds a different item, so a window with a single tab stop
  // keeps its focus.
  HWND next = GetNextDlgTabItem(hWnd, h, false);
  if (next && next != h) kit::SetFocus(next);
}
void TWindow::GoPrevCtrl(HWND h) {
  HWND prev = GetNextDlgTabItem(hWnd, h, true);
  if (prev && prev != h) kit::SetFocus(prev);
}
void TWindow::AddControl(TWindowPtr c) {
  // Null controls are ignored, and a control already in the list is not added twice.
  if (!c) return;
  for (auto& x : aControls)
    if (x == c) return;
  aControls.push_back(c);
}
void TWindow::DelControl(TWindowPtr c) {
  aControls.erase(std::remove(aControls.begin(), aControls.end(), c), aControls.end());
}
// The layout order is menu bar, button bar, message bar at the bottom, oTop, oBottom, scroll bars,
// oLeft, oRight, then the client filling the rest. Example: w 400, h 300, a 20-high menu, a
// 30-high bar and a 20-high message bar give the client top 50 and height 230.
void TWindow::Resize(int, int w, int h) {
  if (!hWnd) return;
  RECT rc = GetCliRect();
  // A negative size falls back to the current client size.
  if (w < 0) w = rc.right;
  if (h < 0) h = rc.bottom;
  int top = 0, bottom = h, left = 0, right = w;
  if (auto ww = WidgetOf(hWnd)) {
    if (auto mb = ww->findChild<QMenuBar*>("kitMenuBar", Qt::FindDirectChildrenOnly); mb && mb->isVisible()) {
      int mh = mb->sizeHint().height();
      mb->setGeometry(0, 0, w, mh);
      top += mh;
    }
  }
  // Bar objects that are not TWindow objects are skipped.
  auto place = [](rt::ObjectPtr o) { return std::dynamic_pointer_cast<TWindow>(o); };
  if (auto b = place(oBar); b && b->hWnd) {
    int bh = b->nHeight();
    MoveWindow(b->hWnd, 0, top, w, bh, true);
    top += bh;
  }
  if (auto m = place(oMsgBar); m && m->hWnd) {
    int mh = m->nHeight();
    MoveWindow(m->hWnd, 0, h - mh, w, mh, true);
    bottom -= mh;
  }
  if (oTop && oTop->hWnd) {
    int th = oTop->nHeight();
    MoveWindow(oTop->hWnd, 0, top, w, th, true);
    top += th;
  }
  if (oBottom && oBottom->hWnd) {
    int bh = oBottom->nHeight();
    MoveWindow(oBottom->hWnd, 0, bottom - bh, w, bh, true);
    bottom -= bh;
  }
  // The window's own scroll bars: below the bars docked at the top, above those at the bottom.
  PlaceScrollBars(hWnd, w, top, bottom);
  if (oLeft && oLeft->hWnd) {
    int lw = oLeft->nWidth();
    MoveWindow(oLeft->hWnd, 0, top, lw, bottom - top, true);
    left += lw;
  }
  if (oRight && oRight->hWnd) {
    int rw = oRight->nWidth();
    MoveWindow(oRight->hWnd, right - rw, top, rw, bottom - top, true);
    right -= rw;
  }
  // oClient is preferred, and oWndClient is used only when oClient is not set.
  TWindowPtr client = oClient ? oClient : oWndClient;
  if (client && client->hWnd) MoveWindow(client->hWnd, left, top, right - left, bottom - top, true);
}
Value TWindow::End(Value) {
  // Returns false and keeps the window when bValid refuses. It returns true otherwise, even when
  // there is no handle to destroy.
  if (!lValid()) return Value(false);
  if (hWnd) DestroyWindow(hWnd);
  return Value(true);
}
void TWindow::Center(TWindowPtr o) {
  if (!hWnd) return;
  QWidget* w = WidgetOf(hWnd);
  if (!w) return;
  QRect area;
  // The window is centred over the given window's area, or else over the primary screen's
  // available area.
  if (o && WidgetOf(o->hWnd)) {
    QWidget* p = WidgetOf(o->hWnd);
    area = QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
  } else if (auto s = QGuiApplication::primaryScreen()) {
    area = s->availableGeometry();
  }
  // A top-level window uses its frame size, so the title bar is included in the centring.
  QSize sz = w->isWindow() ? w->frameGeometry().size() : w->size();
  QPoint tl(area.x() + (area.width() - sz.width()) / 2, area.y() + (area.height() - sz.height()) / 2);
  // A child widget's position is converted into its parent's coordinates before it moves.
  if (!w->isWindow()) tl = w->parentWidget()->mapFromGlobal(tl);
  w->move(tl);
  // The stored coordinates are refreshed to match the new position.
  CoorsUpdate();
}
void TWindow::SetIcon(TIconPtr i) {
  oIcon = i;
  // A null icon is stored, but it is not sent to the window.
  if (hWnd && i) SetWindowIcon(hWnd, i->hIcon);
}
void TWindow::SetCursor(TCursorPtr c) {
  oCursor = c;
  if (hWnd) SetWindowCursor(hWnd, c ? c->hCursor : 0);
}
void TWindow::Activate(const std::string& cShow, Value lc, Value rc, Value mv, Value rs, Value pt, Value kd, Value init, Value valid) {
  // Any nil argument keeps the action already set.
  if (!lc.isNil()) bLClicked = lc;
  if (!rc.isNil()) bRClicked = rc;
  if (!mv.isNil()) bMoved = mv;
  if (!rs.isNil()) bResized = rs;
  if (!pt.isNil()) bPainted = pt;
  if (!kd.isNil()) bKeyDown = kd;
  if (!valid.isNil()) bValid = valid;
  if (!hWnd) Create();
  std::string s = Upper(cShow);
  // The show mode is compared in uppercase. Example: "iconized" or "Minimized" give
  // SW_SHOWMINIMIZED, and any other text gives SW_SHOWNORMAL.
  int cmd = s == "MAXIMIZED" ? SW_SHOWMAXIMIZED : s == "ICONIZED" || s == "MINIMIZED" ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
  // The init action runs before the window is shown, so it can change the window while it is still
  // hidden.
  if (init.isBlock()) init.asBlock()->call(std::vector<Value>{Value(rt::ObjectPtr(shared_from_this()))});
  ShowWindow(hWnd, cmd);
  lVisible = true;
  Resize();
  // The first top-level window activated outside any loop runs the main loop until it closes.
  if (!oWnd && !(nStyle & WS_CHILD) && !MainLoopRunning() && ModalDepth() == 0) RunMainLoop(hWnd);
}
// Without a handle, the rectangle starts at 0,0, with the width and height as its right and
// bottom.
RECT TWindow::GetCliRect() { return hWnd ? GetClientRect(hWnd) : RECT{0, 0, nRight - nLeft + 1, nBottom - nTop + 1}; }
RECT TWindow::GetRect() {
  auto w = WidgetOf(hWnd);
  // The right and bottom edges are exclusive. Without a widget, the inclusive stored coordinates
  // get +1 to match.
  if (!w) return {nLeft, nTop, nRight + 1, nBottom + 1};
  QRect g = w->geometry();
  // QRect's right() is left+width-1, so adding 1 makes it exclusive. Example: x 10 and width 100
  // give right 110.
  return {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
}
bool TWindow::IsIconic() { return kit::IsIconic(hWnd); }
bool TWindow::IsVisible() { return IsWindowVisible(hWnd); }
int TWindow::nWidth() {
  auto w = WidgetOf(hWnd);
  // A live widget gives its real width. Without one, the width comes from the inclusive
  // coordinates.
  return w ? w->width() : nRight - nLeft + 1;
}
int TWindow::nHeight() {
  auto w = WidgetOf(hWnd);
  // The height follows the same rule as nWidth.
  return w ? w->height() : nBottom - nTop + 1;
}

}  // namespace kit
