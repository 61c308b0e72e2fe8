// Input translation: Qt's key, mouse, focus and window events as the window messages.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cstring>

#include "kit/frame.h"
#include "kit/services.h"
#include "rt/console.h"
#include "wnd.h"

namespace kit {

// ---------------------------------------------------------------- input translation
int QueueCode(int k, const QString& text) {
  switch (k) {
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Up: return 5;
    case Qt::Key_Down: return 24;
    case Qt::Key_Left: return 19;
    case Qt::Key_Right: return 4;
    case Qt::Key_Home: return 1;
    case Qt::Key_End: return 6;
    case Qt::Key_PageUp: return 18;
    case Qt::Key_PageDown: return 3;
    case Qt::Key_Delete: return 7;
    case Qt::Key_Insert: return 22;
    case Qt::Key_F1: return 28;
    default: break;
  }
  if (k >= Qt::Key_F2 && k <= Qt::Key_F10) return -(k - Qt::Key_F1);
  if (text.size() == 1 && text[0].unicode() >= 32) {
    std::string b = S(text);
    if (b.size() == 1) return (unsigned char)b[0];
  }
  return 0;
}

int VkOf(int k, int nativeVk, Qt::KeyboardModifiers mods) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return k;  // 'A'..'Z'
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return (mods & Qt::KeypadModifier) ? VK_NUMPAD0 + (k - Qt::Key_0) : k;
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Asterisk: return (mods & Qt::KeypadModifier) ? VK_MULTIPLY : 0xBB;
    case Qt::Key_Plus: return (mods & Qt::KeypadModifier) ? VK_ADD : 0xBB;
    case Qt::Key_Minus: return (mods & Qt::KeypadModifier) ? VK_SUBTRACT : 0xBD;
    case Qt::Key_Slash: return (mods & Qt::KeypadModifier) ? VK_DIVIDE : 0xBF;
    case Qt::Key_Period: return (mods & Qt::KeypadModifier) ? VK_DECIMAL : 190;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Menu: return VK_APPS;
  }
  (void)nativeVk;
  // Any other character key: the key it sits on in the US layout (shifted digits on their digit,
  // punctuation on its OEM key), anything else on VK_OEM_8. Never its character code, which for
  // "&", "(", "%", "'", "$", "#", "!" and '"' is an arrow, Home, End or a page key, and for "{"
  // and "|" a function key.
  if (k >= 0x20 && k <= 0x7E) {
    static const char shiftedDigits[] = ")!@#$%^&*(";
    if (const char* d = std::strchr(shiftedDigits, k)) return '0' + int(d - shiftedDigits);
    static const struct { const char* chars; int vk; } oem[] = {
        {";:", 0xBA}, {"=+", 0xBB}, {",<", 0xBC}, {"-_", 0xBD}, {".>", 0xBE}, {"/?", 0xBF},
        {"`~", 0xC0}, {"[{", 0xDB}, {"\\|", 0xDC}, {"]}", 0xDD}, {"'\"", 0xDE}};
    for (auto& o : oem)
      if (std::strchr(o.chars, k)) return o.vk;
  }
  return k == 0 || k > 0xFFFF ? 0 : 0xDF;
}

static int mouseFlags(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  int f = 0;
  if (b & Qt::LeftButton) f |= MK_LBUTTON;
  if (b & Qt::RightButton) f |= MK_RBUTTON;
  if (b & Qt::MiddleButton) f |= MK_MBUTTON;
  if (m & Qt::ShiftModifier) f |= MK_SHIFT;
  if (m & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

static HWND dialogOf(HWND h) {
  for (auto r = Rec(h); r; r = Rec(r->parent))
    if (isDialogRec(r) && r->h != h) return r->h;
  return 0;
}

// Dialog manager: what a dialog does with Tab, Enter and Esc its control did not take.
static bool dialogKey(HWND h, int vk, bool shift) {
  HWND dlg = isDialogRec(Rec(h)) ? h : dialogOf(h);
  HWND container = dlg ? dlg : GetTopWindow(h);
  if (!container) return false;
  if (vk == VK_TAB) {
    HWND ctlParent = GetParent(h) ? GetParent(h) : container;
    HWND next = GetNextDlgTabItem(h == container ? container : ctlParent, h, shift);
    if (next) SetFocus(next);
    return true;
  }
  if (!dlg) return vk == VK_ESCAPE || vk == VK_RETURN;
  if (vk == VK_ESCAPE) {
    SendMessage(dlg, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), GetDlgItem(dlg, IDCANCEL));
    return true;
  }
  if (vk == VK_RETURN) {
    auto r = Rec(h);
    int id = 0;
    HWND btn = 0;
    if (r && r->kind == Kind::Button && (r->style & 15) <= 1 && r->parent) {
      id = r->id;
      btn = h;
    } else {
      LRESULT def = SendMessage(dlg, DM_GETDEFID, 0, 0);
      id = HIWORD(def) == 0x534B ? LOWORD(def) : IDOK;
      btn = GetDlgItem(dlg, id);
    }
    if (btn && !IsWindowEnabled(btn)) return true;
    SendMessage(dlg, WM_COMMAND, MAKELONG(id, BN_CLICKED), btn);
    return true;
  }
  return false;
}

// Dispatch of a message that came from Qt input: the object first; with no answer the
// Qt widget does its own handling (leftToSystem).
static LRESULT dispatchInput(HWND h, int msg, WPARAM wp, LPARAM lp, bool& leftToSystem) {
  auto r = Rec(h);
  LRESULT res = 0;
  leftToSystem = false;
  if (objectHandles(r, msg, wp, lp, res)) return res;
  leftToSystem = true;
  return 0;
}

static bool handleKey(QWidget* w, HWND h, QKeyEvent* ke, bool press) {
  int vk = VkOf(ke->key(), int(ke->nativeVirtualKey()), ke->modifiers());
  bool alt = ke->modifiers() & Qt::AltModifier;
  bool shift = ke->modifiers() & Qt::ShiftModifier;
  bool ctrl = ke->modifiers() & Qt::ControlModifier;
  LPARAM flags = (ke->isAutoRepeat() ? (1LL << 30) : 0) | (alt ? (1LL << 29) : 0) | 1;
  // While an MDI child is active the keys are its own, wherever the focus was left behind it.
  if (HWND to = MdiKeyWindow(h); to != h) {
    SetFocus(to);
    QWidget* tw = WidgetOf(to);
    return tw ? handleKey(tw, to, ke, press) : true;
  }
  auto host = hostOf(w);
  if (!press) {
    bool left = false;
    dispatchInput(h, alt ? WM_SYSKEYUP : WM_KEYUP, vk, flags, left);
    if (left && host && Rec(h) && vk != VK_TAB && vk != VK_RETURN && vk != VK_ESCAPE && !alt) host->sysEvent(ke);
    FrameKeyRelease(h, ke);
    return true;
  }
  if (FrameKeyPress(h, ke)) return true;
  if (g_keyWait) {
    if (int code = QueueCode(ke->key(), ke->text())) {
      rt::pushKey(code);
      return true;
    }
  }
  int mods = (shift ? MK_SHIFT : 0) | (ctrl ? MK_CONTROL : 0) | (alt ? 0x100 : 0);
  if (RunHotKey(vk, mods)) return true;
  if (alt) {
    int ch = 0;
    if (vk >= 'A' && vk <= 'Z') ch = shift ? vk : (vk + 32);
    else if (vk >= '0' && vk <= '9') ch = vk;
    // A letter several controls of a modal dialog mark is the dialog's before any control's.
    if (ch && dialogMnemonic(h, ch, true)) return true;
    bool l1 = false, l2 = true;
    dispatchInput(h, WM_SYSKEYDOWN, vk, flags, l1);
    if (!Rec(h)) return true;
    if (l1) DefWindowProc(h, WM_SYSKEYDOWN, vk, flags);
    if (!Rec(h)) return true;
    if (ch) {
      if (l1 && dialogMnemonic(h, ch, false)) return true;
      // The menu bar has the letters no control marks, also when the window took the letter
      // without a control for it (an MDI child's controls take every one they are offered).
      bool marked = WindowMarksLetter(h, ch);
      dispatchInput(h, WM_SYSCHAR, ch, flags, l2);
      if (!Rec(h)) return true;
      if (l2) DefWindowProc(h, WM_SYSCHAR, ch, flags);
      else if (!marked)
        for (HWND x = h; x; x = GetParent(x))
          if (MenuBarLetter(x, ch)) break;
    }
    return true;
  }
  // Insert alone switches between inserting and overwriting for every edit field.
  if (vk == VK_INSERT && !shift && !ctrl) SetKeyToggle(VK_INSERT, !GetKeyToggle(VK_INSERT));
  bool nav = vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE;
  auto r = Rec(h);
  if (nav && r) {
    // The dialog manager acts before the control unless the control wants the key.
    LRESULT code = SendMessage(h, WM_GETDLGCODE, vk, 0);
    r = Rec(h);  // the answer may have come from a handler that destroyed the window
    if (!r) return true;
    bool wants = (code & DLGC_WANTALLKEYS) || (vk == VK_TAB && (code & DLGC_WANTTAB)) ||
                 (vk == VK_RETURN && r->kind == Kind::Edit && (r->style & ES_WANTRETURN));
    if (!wants && (r->kind != Kind::Plain || dialogOf(h) || isDialogRec(r))) {
      if (dialogKey(h, vk, shift)) return true;
    }
  }
  bool leftDown = false, leftChar = true;
  dispatchInput(h, WM_KEYDOWN, vk, flags, leftDown);
  if (!Rec(h)) return true;
  if (vk == VK_F1 && leftDown) {
    SendMessage(h, WM_HELP, 0, 0);
    return true;
  }
  // The context key and Shift+F10 ask the focused window for its right-click action.
  if (vk == VK_APPS || (vk == VK_F1 + 9 && shift && !ctrl)) {
    SendMessage(h, WM_CONTEXTMENU, h, -1);
    return true;
  }
  if (leftDown && radioArrow(h, vk)) return true;
  // As the dialog manager does: the arrows move among a dialog's push buttons.
  if (leftDown && r && r->kind == Kind::Button && (r->style & 15) <= 1 && dialogOf(h) &&
      (vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN)) {
    if (HWND next = GetNextDlgTabItem(GetParent(h), h, vk == VK_LEFT || vk == VK_UP)) SetFocus(next);
    return true;
  }
  int ch = 0;
  QString text = ke->text();
  if (vk == VK_TAB) ch = 9;
  else if (vk == VK_RETURN) ch = 13;
  else if (vk == VK_ESCAPE) ch = 27;
  else if (vk == VK_BACK) ch = 8;
  else if (!text.isEmpty() && text[0].unicode() >= 32 && text[0].unicode() != 127 && !ctrl) {  // Delete's text is DEL
    std::string cp = S(text.left(1));
    ch = cp.empty() ? 0 : (unsigned char)cp[0];
  } else if (ctrl && vk >= 'A' && vk <= 'Z') {
    ch = vk - 'A' + 1;
  }
  if (ch) {
    dispatchInput(h, WM_CHAR, ch, flags, leftChar);
    if (!Rec(h)) return true;
  }
  if (nav) {
    if (leftDown && leftChar) {
      // Never Qt's own focus chain: fall back to the dialog manager.
      if (r && r->kind == Kind::Edit && (r->style & ES_MULTILINE) && vk == VK_RETURN && host) return host->sysEvent(ke);
      dialogKey(h, vk, shift);
    }
    return true;
  }
  bool letQt = ch ? leftChar : leftDown;
  if (vk == VK_BACK) letQt = leftDown && leftChar;
  if (letQt && host) {
    host->sysEvent(ke);
    return true;
  }
  return true;
}

static HWND g_mouseDownH = 0;

// After a size change: window scroll bars follow, the window gets WM_SIZE.
void sizeChanged(HWND h) {
  auto r = Rec(h);
  if (!r || !r->w) return;
  QWidget* w = r->w;
  r->backingValid = false;
  PlaceScrollBars(h, w->width(), 0, w->height());
  int type = w->isMinimized() ? SIZE_MINIMIZED : w->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
  SendMessage(h, WM_SIZE, type, MAKELONG(w->width(), w->height()));
}

// An edit field or combo box that has lost the focus tells its parent, while it still exists.
static void notifyLostFocus(HWND h) {
  if (auto r = Rec(h)) {
    if (r->kind == Kind::Edit) NotifyParent(r, EN_KILLFOCUS);
    if (r->kind == Kind::ComboBox) NotifyParent(r, CBN_KILLFOCUS);
  }
}

// Keys, mouse, wheel, focus, size, move, close and activation of a window's widget as its
// messages; false leaves the event to Qt.
bool kitEvent(QWidget* w, HWND h, QEvent* e, bool& result) {
  auto r = Rec(h);
  if (!r) return false;
  auto host = hostOf(w);
  switch (e->type()) {
    case QEvent::ShortcutOverride: {
      auto ke = static_cast<QKeyEvent*>(e);
      int k = ke->key();
      if (ke->modifiers() & Qt::AltModifier || k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Return ||
          k == Qt::Key_Enter || k == Qt::Key_Escape || (k >= Qt::Key_F1 && k <= Qt::Key_F24)) {
        e->accept();
        result = true;
        return true;
      }
      return false;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      handleKey(w, h, static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress);
      e->accept();
      result = true;
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      auto me = static_cast<QMouseEvent*>(e);
      // A list box's client area is its item area (inside the frame).
      QWidget* client = w;
      if (r->kind == Kind::ListBox)
        if (auto sa = qobject_cast<QAbstractScrollArea*>(w)) client = sa->viewport();
      QPoint p = client->mapFromGlobal(me->globalPosition().toPoint());
      LPARAM lp = MAKELONG(p.x(), p.y());
      int flags = mouseFlags(me->buttons(), me->modifiers());
      int msg = WM_MOUSEMOVE;
      bool right = me->button() == Qt::RightButton;
      if (e->type() == QEvent::MouseButtonPress) msg = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
      else if (e->type() == QEvent::MouseButtonRelease) msg = right ? WM_RBUTTONUP : WM_LBUTTONUP;
      else if (e->type() == QEvent::MouseButtonDblClick) msg = right ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK;
      if (me->button() == Qt::MiddleButton) return false;
      if (msg != WM_MOUSEMOVE) EndMenuMode();
      // A double click is two clicks on one window. Qt makes one of any second click in time
      // at the same place, even when the window under the pointer changed in between (the
      // first click closed a window, another opened under the pointer): that window gets only
      // the double click, and without its button-down the click would be lost.
      if (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK)
        if (g_mouseDownH != h) msg = msg == WM_LBUTTONDBLCLK ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
      if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) g_mouseDownH = h;
      bool left = false;
      dispatchInput(h, msg, msg == WM_MOUSEMOVE ? flags : flags, lp, left);
      if (!left || !Rec(h)) {
        result = true;
        return true;
      }
      if (r->kind == Kind::Static || r->kind == Kind::Plain || r->kind == Kind::Dialog) {
        DefWindowProc(h, msg, flags, lp);  // label clicks notify the parent (SS_NOTIFY)
        result = true;
        return true;
      }
      return false;  // Qt handles it (pressing buttons, editing text ...)
    }
    case QEvent::ContextMenu: {
      // Qt's own keyboard request takes the way of the context key; a click's is Qt's.
      if (static_cast<QContextMenuEvent*>(e)->reason() != QContextMenuEvent::Keyboard) return false;
      SendMessage(h, WM_CONTEXTMENU, h, -1);
      result = true;
      return true;
    }
    case QEvent::Wheel: {
      auto we = static_cast<QWheelEvent*>(e);
      int delta = we->angleDelta().y();
      QPoint gp = we->globalPosition().toPoint();
      bool left = false;
      // A window's own scroll bar is part of the window: the window has the wheel turned over it.
      HWND to = r->kind == Kind::ScrollBar && r->id >= 0xFFF0 && r->parent ? r->parent : h;
      dispatchInput(to, WM_MOUSEWHEEL, MAKELONG(mouseFlags(we->buttons(), we->modifiers()), delta), MAKELONG(gp.x(), gp.y()), left);
      if (!left) {
        result = true;
        return true;
      }
      return false;
    }
    case QEvent::FocusIn: {
      if (g_focusH == h) return false;
      HWND prev = g_focusH ? g_focusH : g_lastKilled;
      if (prev == h) prev = 0;
      if (g_focusH && g_focusH != h && Rec(g_focusH)) {
        // Qt moved its focus without a focus-out for the window that held ours (an inactive
        // or offscreen window): that window loses the focus first, as it would on the system.
        HWND old = g_focusH;
        g_focusH = 0;
        SendMessage(old, WM_KILLFOCUS, h, 0);
        notifyLostFocus(old);
        if (!Rec(h)) {
          result = true;
          return true;
        }
      }
      g_focusH = h;
      g_lastKilled = 0;
      if (host) host->sysEvent(e);
      SendMessage(h, WM_SETFOCUS, prev, 0);
      if (auto rr = Rec(h)) {
        if (rr->kind == Kind::Edit) NotifyParent(rr, EN_SETFOCUS);
        if (rr->kind == Kind::ComboBox) NotifyParent(rr, CBN_SETFOCUS);
        NoteFocus(h, w);
      }
      result = true;
      return true;
    }
    case QEvent::FocusOut: {
      HWND now = HandleOf(QApplication::focusWidget());
      if (now == h) return false;
      if (g_focusH != h) return false;
      g_focusH = 0;
      g_lastKilled = h;
      if (host) host->sysEvent(e);
      SendMessage(h, WM_KILLFOCUS, now, 0);
      notifyLostFocus(h);
      result = true;
      return true;
    }
    case QEvent::Resize: {
      if (host) host->sysEvent(e);
      sizeChanged(h);
      result = true;
      return true;
    }
    case QEvent::Move: {
      if (host) host->sysEvent(e);
      SendMessage(h, WM_MOVE, 0, MAKELONG(w->x(), w->y()));
      result = true;
      return true;
    }
    case QEvent::Close: {
      e->ignore();
      SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);  // the close box
      result = true;
      return true;
    }
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
      if (!w->isWindow()) return false;
      bool act = e->type() == QEvent::WindowActivate;
      if (!act) EndMenuMode();
      bool left = false;
      dispatchInput(h, WM_NCACTIVATE, act ? 1 : 0, 0, left);
      r = Rec(h);  // the handler may have destroyed the window
      if (act && r && r->lastFocusChild && !QApplication::focusWidget()) {
        // Back to where the keys went, unless an MDI child became active meanwhile.
        HWND last = HandleOf(r->lastFocusChild);
        if (HWND to = MdiKeyWindow(last); to != last) SetFocus(to);
        else r->lastFocusChild->setFocus();
      } else if (act && r && !r->lastFocusChild && !r->parent && r->kind == Kind::Plain && !isDialogRec(r) &&
                 r->obj && r->obj->bGotFocus.isBlock() && !w->focusWidget()) {
        // A window with an action for the focus (one that hands it to its list), activated for
        // the first time, takes the focus itself, as on the system: the action decides where
        // the keys go. Left with it, it gives it up and Qt's choice of a child follows.
        w->setFocus(Qt::ActiveWindowFocusReason);
        if (Rec(h) && QApplication::focusWidget() == w) w->clearFocus();
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace kit
