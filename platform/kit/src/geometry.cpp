// Window geometry and state: family, styles, placement, visibility, focus, capture, redraw.
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>

#include "wnd.h"

namespace kit {

// ---------------------------------------------------------------- geometry and state
static HWND g_capture = 0;

HWND GetParent(HWND h) {
  auto r = Rec(h);
  return r ? r->parent : 0;
}
// Follows parent links up to the record that has no parent and returns that handle; if h or any
// ancestor has no record, the loop ends and the result is 0.
HWND GetTopWindow(HWND h) {
  while (auto r = Rec(h)) {
    if (!r->parent) return h;
    h = r->parent;
  }
  return 0;
}
// Searches only the direct children, in the order of the parent's children list, so when two
// children share an id the first one listed wins.
HWND GetDlgItem(HWND parent, int id) {
  auto p = Rec(parent);
  if (!p) return 0;
  for (HWND c : p->children)
    if (auto r = Rec(c); r && r->id == id) return c;
  return 0;
}
int GetDlgCtrlID(HWND h) {
  auto r = Rec(h);
  return r ? r->id : 0;
}
std::vector<HWND> GetChildren(HWND parent) {
  auto p = Rec(parent);
  return p ? p->children : std::vector<HWND>{};
}
// Returns a sibling from the parent's children list: `next` picks the following entry, otherwise
// the preceding one. It returns 0 at either end of the list and for a window whose parent has no
// record.
HWND GetWindow(HWND h, bool next) {
  auto r = Rec(h);
  if (!r) return 0;
  auto p = Rec(r->parent);
  if (!p) return 0;
  auto& v = p->children;
  auto it = std::find(v.begin(), v.end(), h);
  if (it == v.end()) return 0;
  if (next) return (it + 1) == v.end() ? 0 : *(it + 1);
  return it == v.begin() ? 0 : *(it - 1);
}
long long GetWindowLong(HWND h) {
  auto r = Rec(h);
  if (!r) return 0;
  // The stored visible and disabled bits are dropped and replaced by the widget's live state, so
  // SetWindowLong cannot force them.
  long long s = r->style & ~(WS_VISIBLE | WS_DISABLED);
  if (r->w && r->w->isVisible()) s |= WS_VISIBLE;
  if (r->w && !r->w->isEnabled()) s |= WS_DISABLED;
  // For a push button whose low style nibble is 0 or 1, that nibble is rebuilt from
  // QPushButton::isDefault. For example, a stored nibble of 1 on a button that is no longer the
  // default reads as 0.
  if (r->kind == Kind::Button && (s & 15) <= 1) {
    auto b = qobject_cast<QPushButton*>(r->w.data());
    if (b) s = (s & ~15LL) | (b->isDefault() ? 1 : 0);
  }
  return s;
}
void SetWindowLong(HWND h, long long style) {
  if (auto r = Rec(h)) r->style = style;
}
long long GetWindowExStyle(HWND h) {
  auto r = Rec(h);
  return r ? r->exStyle : 0;
}
void SetWindowExStyle(HWND h, long long ex) {
  if (auto r = Rec(h)) r->exStyle = ex;
}
bool MoveWindow(HWND h, int x, int y, int w, int hh, bool repaint) {
  auto r = Rec(h);
  if (!r || !r->w) return false;
  // A drop-down combo is given the height of its box plus its list. That full height is kept in
  // dropHeight and the widget itself is capped. For example, hh 200 stores 200 and sizes the box
  // to 22. CBS_SIMPLE keeps the whole height.
  if (r->kind == Kind::ComboBox && (r->style & 3) != CBS_SIMPLE) {
    r->dropHeight = hh;
    hh = std::min(hh, kComboBoxHeight);
  }
  // An MDI child is placed by its QMdiSubWindow frame, not by the inner widget.
  if (auto sub = qobject_cast<QMdiSubWindow*>(r->w->parentWidget())) {
    sub->setGeometry(x, y, std::max(w, 0), std::max(hh, 0));
  } else if (r->w->isWindow()) {
    // A top-level window may be widened by captionedWidth. A fixed-size window gets its new fixed
    // size before the resize, because otherwise the old fixed size would clamp the resize.
    w = captionedWidth(r, w, GetWindowText(h));
    r->w->move(x, y);
    if (r->w->property("kitFixed").toBool()) r->w->setFixedSize(std::max(w, 0), std::max(hh, 0));
    r->w->resize(std::max(w, 0), std::max(hh, 0));
  } else {
    r->w->setGeometry(x, y, std::max(w, 0), std::max(hh, 0));
  }
  if (!r->w->isVisible()) sizeChanged(h);  // Qt tells hidden widgets only when they show
  // Rec(h) is checked again because sizeChanged sends WM_SIZE, and its handler may destroy the
  // window.
  if (repaint && Rec(h) && r->w) r->w->update();
  return true;
}
bool ShowWindow(HWND h, int cmd) {
  auto r = Rec(h);
  if (!r || !r->w) return false;
  // The result is whether the window was visible before the call.
  bool was = r->w->isVisible();
  if (auto sub = qobject_cast<QMdiSubWindow*>(r->w->parentWidget())) {
    // For an MDI child the inner widget's visibility is set as well. SW_RESTORE falls to
    // showNormal here; elsewhere the default case only calls show().
    r->w->setVisible(cmd != SW_HIDE);
    switch (cmd) {
      case SW_HIDE: sub->hide(); break;
      case SW_SHOWMINIMIZED: case SW_MINIMIZE: sub->showMinimized(); break;
      case SW_SHOWMAXIMIZED: sub->showMaximized(); break;
      default: sub->showNormal(); break;
    }
    return was;
  }
  switch (cmd) {
    case SW_HIDE: r->w->hide(); break;
    case SW_SHOWMINIMIZED: case SW_MINIMIZE: r->w->showMinimized(); break;
    case SW_SHOWMAXIMIZED: r->w->showMaximized(); break;
    case SW_RESTORE: r->w->showNormal(); break;
    default: r->w->show(); break;
  }
  return was;
}
bool IsWindowVisible(HWND h) {
  auto r = Rec(h);
  return r && r->w && r->w->isVisible();
}
bool EnableWindow(HWND h, bool enable) {
  auto r = Rec(h);
  if (!r || !r->w) return false;
  // Returns whether the window was disabled before. WM_ENABLE is sent after the widget's state has
  // changed.
  bool was = !r->w->isEnabled();
  r->w->setEnabled(enable);
  SendMessage(h, WM_ENABLE, enable ? 1 : 0, 0);
  return was;
}
bool IsWindowEnabled(HWND h) {
  auto r = Rec(h);
  return r && r->w && r->w->isEnabled();
}
bool IsIconic(HWND h) {
  auto r = Rec(h);
  return r && r->w && r->w->isMinimized();
}
bool IsZoomed(HWND h) {
  auto r = Rec(h);
  return r && r->w && r->w->isMaximized();
}
HWND SetFocus(HWND h) {
  HWND old = GetFocus();
  auto r = Rec(h);
  if (!r || !r->w) return old;
  QWidget* w = r->w;
  // For an editable combo the line edit takes the focus, so typed keys reach it.
  if (auto c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) w = c->lineEdit();
  if (w->window() && !w->window()->isActiveWindow()) w->window()->activateWindow();
  w->setFocus(Qt::OtherFocusReason);
  // An inactive window gives this control the focus when it is activated again (a modal
  // dialog that has just closed), not the one that had it before.
  NoteFocus(h, w);
  // Offscreen and inactive windows get no focus events from Qt: deliver them ourselves.
  if (HandleOf(QApplication::focusWidget()) != h && g_focusH != h) {
    // g_focusH is cleared before WM_KILLFOCUS, so that a focus event or GetFocus call made during
    // that handler does not see prev as the holder.
    HWND prev = g_focusH;
    if (prev && Rec(prev)) {
      g_focusH = 0;
      SendMessage(prev, WM_KILLFOCUS, h, 0);
    }
    g_focusH = h;
    if (Rec(h)) SendMessage(h, WM_SETFOCUS, prev, 0);
  }
  return old;
}
// The tracked handle comes first because offscreen and inactive windows have no Qt focus widget.
HWND GetFocus() {
  if (g_focusH && Rec(g_focusH)) return g_focusH;
  return HandleOf(QApplication::focusWidget());
}
HWND GetActiveWindow() { return HandleOf(QApplication::activeWindow()); }
void SetActiveWindow(HWND h) {
  if (auto w = WidgetOf(h)) {
    w->window()->raise();
    w->window()->activateWindow();
  }
}
RECT GetClientRect(HWND h) {
  auto w = WidgetOf(h);
  if (!w) return {};
  return {0, 0, w->width(), w->height()};
}
RECT GetWindowRect(HWND h) {
  auto w = WidgetOf(h);
  if (!w) return {};
  // A top-level window reports its frame, title bar included. QRect's right edge is inclusive,
  // hence the +1: a frame at x 10 with width 300 has right() 309 and yields 310.
  QPoint p = w->isWindow() ? w->pos() : w->mapToGlobal(QPoint(0, 0));
  if (w->isWindow()) {
    QRect f = w->frameGeometry();
    return {f.left(), f.top(), f.right() + 1, f.bottom() + 1};
  }
  return {p.x(), p.y(), p.x() + w->width(), p.y() + w->height()};
}
POINT ClientToScreen(HWND h, POINT p) {
  auto w = WidgetOf(h);
  if (!w) return p;
  QPoint q = w->mapToGlobal(QPoint(p.x, p.y));
  return {q.x(), q.y()};
}
POINT ScreenToClient(HWND h, POINT p) {
  auto w = WidgetOf(h);
  if (!w) return p;
  QPoint q = w->mapFromGlobal(QPoint(p.x, p.y));
  return {q.x(), q.y()};
}
POINT GetCursorPos() {
  QPoint q = QCursor::pos();
  return {q.x(), q.y()};
}
HWND WindowFromPoint(POINT p) { return HandleOf(QApplication::widgetAt(QPoint(p.x, p.y))); }
// The window that loses the mouse hears it (WM_CAPTURECHANGED, the new holder in lParam), once
// the capture has changed: a control showing a hover state puts it away.
HWND SetCapture(HWND h) {
  // With no widget behind h the capture stays unchanged, and the previous holder is still
  // returned.
  HWND old = g_capture;
  if (auto w = WidgetOf(h)) {
    w->grabMouse();
    g_capture = h;
    if (old && old != h && Rec(old)) SendMessage(old, WM_CAPTURECHANGED, 0, h);
  }
  return old;
}
void ReleaseCapture() {
  HWND old = g_capture;
  if (auto w = WidgetOf(old)) w->releaseMouse();
  g_capture = 0;
  if (old && Rec(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
}
HWND GetCapture() { return g_capture; }
void InvalidateRect(HWND h, const RECT* rc, bool) {
  auto r = Rec(h);
  if (!r || !r->w) return;
  // The cached backing is marked stale even while redraw is off, so the repaint that follows when
  // SetRedraw switches it back on draws afresh.
  r->blitOnly = false;
  r->backingValid = false;
  if (!r->redraw) return;
  // RECT right and bottom are exclusive, so width is right minus left.
  if (rc) r->w->update(QRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top));
  else r->w->update();
}
void UpdateWindow(HWND h) {
  QWidget* w = WidgetOf(h);
  if (!w) return;
  // Inside the paint of the window or of one of its parents (a start action run by the paint)
  // Qt cannot paint at once: the paint comes with the next round of messages.
  for (QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
    if (p->testAttribute(Qt::WA_WState_InPaintEvent)) {
      w->update();
      return;
    }
  // repaint paints synchronously, before returning.
  w->repaint();
}
void SetRedraw(HWND h, bool on) {
  auto r = Rec(h);
  if (!r || !r->w) return;
  r->redraw = on;
  r->w->setUpdatesEnabled(on);
  // Invalidations made while redraw was off reached no widget, so the whole window is invalidated.
  if (on) InvalidateRect(h);
}
void BringWindowToTop(HWND h) {
  if (auto w = WidgetOf(h)) {
    w->raise();
    // Only a top-level window is activated; a child is just raised above its siblings.
    if (w->isWindow()) w->activateWindow();
  }
}
void SetWindowIcon(HWND h, HGDI icon) {
  auto r = Rec(h);
  if (!r || !r->w) return;
  r->icon = icon;
  // The handle is stored even when it has no image. The icon is set on the top-level window that
  // contains the widget.
  if (auto img = ImageOf(icon)) r->w->window()->setWindowIcon(QIcon(QPixmap::fromImage(*img)));
}
long long GetWindowFont(HWND h) {
  auto r = Rec(h);
  return r ? r->font : 0;
}

}  // namespace kit
