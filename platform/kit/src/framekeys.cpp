// The keys a window takes before its controls: the menu bar by keyboard (Alt+letter, F10, Alt
// pressed and released alone), the MDI keys (Ctrl+F4 closes the active child, Ctrl+F6 and
// Ctrl+Shift+F6 go round the children), and where keys go while an MDI child is active: into
// that child, never to a window of the client area behind it (the frame's client dialog).
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include "wnd.h"

namespace kit {

namespace {

// A window's menu bar. Besides what QMenuBar draws, it shows the item the keyboard selected
// while the bar is selected (menu mode).
class KitMenuBar : public QMenuBar {
 public:
  using QMenuBar::QMenuBar;
  QPointer<QAction> selected;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QMenuBar::paintEvent(e);
    if (!selected || activeAction() || !actions().contains(selected.data())) return;
    QStyleOptionMenuItem o;
    initStyleOption(&o, selected);
    o.rect = actionGeometry(selected);
    o.state |= QStyle::State_Selected | QStyle::State_Sunken;
    QPainter p(this);
    style()->drawControl(QStyle::CE_MenuBarItem, &o, &p, this);
  }
  void mousePressEvent(QMouseEvent* e) override;
};

// Menu mode: the bar the keyboard selected (none outside the mode).
QPointer<KitMenuBar> g_modeBar;
// Alt is down and no other key was pressed since: its release selects the bar.
bool g_altAlone = false;

void selectItem(KitMenuBar* bar, QAction* a) {
  bar->selected = a;
  bar->update();
}

// The items of a bar the keyboard can reach, left to right.
std::vector<QAction*> items(QMenuBar* bar) {
  std::vector<QAction*> v;
  for (QAction* a : bar->actions())
    if (a->isVisible() && !a->isSeparator()) v.push_back(a);
  return v;
}

void leaveMode() {
  if (g_modeBar) selectItem(g_modeBar, nullptr);
  g_modeBar = nullptr;
}

void KitMenuBar::mousePressEvent(QMouseEvent* e) {
  leaveMode();
  QMenuBar::mousePressEvent(e);
}

// The bar window h shows, when it has items to offer.
KitMenuBar* ownBar(HWND h) {
  auto r = Rec(h);
  if (!r || !r->w || !r->w->isVisible()) return nullptr;
  auto bar = dynamic_cast<KitMenuBar*>(r->w->findChild<QMenuBar*>("kitMenuBar", Qt::FindDirectChildrenOnly));
  if (!bar || !bar->isVisibleTo(r->w) || items(bar).empty()) return nullptr;
  return bar;
}

// The bar the keys typed in h are for: that of the nearest window holding h that has one (an
// MDI child's own, else its frame's).
KitMenuBar* keyBar(HWND h) {
  for (HWND x = h; x; x = GetParent(x))
    if (auto bar = ownBar(x)) return bar;
  return nullptr;
}

// Opens the item's menu at its first item, or runs the item (its command arrives once the key
// is done with, as after the system's menu loop). A disabled item does nothing.
void choose(KitMenuBar* bar, QAction* a) {
  leaveMode();
  if (!a->isEnabled()) return;
  if (QMenu* m = a->menu()) {
    bar->setActiveAction(a);
    for (QAction* x : m->actions())
      if (x->isVisible() && !x->isSeparator() && x->isEnabled()) {
        m->setActiveAction(x);
        break;
      }
    return;
  }
  QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
}

bool chooseLetter(KitMenuBar* bar, int ch) {
  if (!bar || !ch) return false;
  for (QAction* a : items(bar))
    if (MarkedLetter(S(a->text())) == ch) {
      choose(bar, a);
      return true;
    }
  return false;
}

void enterMode(KitMenuBar* bar) {
  leaveMode();
  g_modeBar = bar;
  selectItem(bar, items(bar).front());
}

// A key pressed while the bar is selected: the arrows move, Enter, Up and Down open or run, Esc
// and F10 leave, a letter chooses; any other key is dropped.
void modeKey(QKeyEvent* ke) {
  KitMenuBar* bar = g_modeBar;
  auto v = items(bar);
  auto at = std::find(v.begin(), v.end(), bar->selected.data());
  if (at == v.end()) at = v.begin();
  switch (ke->key()) {
    case Qt::Key_Left: case Qt::Key_Right: {
      long n = long(v.size()), i = long(at - v.begin()) + (ke->key() == Qt::Key_Right ? 1 : -1);
      selectItem(bar, v[size_t((i % n + n) % n)]);
      return;
    }
    case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Up: case Qt::Key_Down:
      choose(bar, *at);
      return;
    case Qt::Key_Escape: case Qt::Key_F10:
      leaveMode();
      return;
    default: break;
  }
  QString t = ke->text();
  if (t.size() == 1 && t[0].isLetterOrNumber())
    if (std::string b = S(t); b.size() == 1) chooseLetter(bar, LowerLetter((unsigned char)b[0]));
}

// ---- MDI
// The MDI client area that holds h (h itself when it is one), 0 when none.
HWND clientOf(HWND h) {
  for (HWND x = h; x; x = GetParent(x))
    if (auto r = Rec(x); r && r->kind == Kind::MdiClient) return x;
  return 0;
}

QMdiArea* areaOf(HWND client) { return qobject_cast<QMdiArea*>(WidgetOf(client)); }

// The active child of a client area: its current one, also while a window outside the frame (a
// modal dialog) is the active window.
HWND activeChild(HWND client) {
  auto area = areaOf(client);
  QMdiSubWindow* sub = area ? area->currentSubWindow() : nullptr;
  if (!sub || sub->isHidden() || !sub->widget()) return 0;
  return HandleOf(sub->widget());
}

// Where the keys go in an MDI child: the control that last had the focus there, else its first
// tab stop, else the child itself.
HWND focusIn(HWND child) {
  auto r = Rec(child);
  if (!r || !r->w) return child;
  if (QWidget* f = r->w->focusWidget(); f && f != r->w && r->w->isAncestorOf(f) && f->isVisible() && f->isEnabled())
    if (HWND h = HandleOf(f); h && h != child) return h;
  if (HWND t = GetNextDlgTabItem(child, 0, false)) return t;
  return child;
}

}  // namespace

QMenuBar* NewMenuBar(QWidget* parent) { return new KitMenuBar(parent); }

void EndMenuMode() {
  leaveMode();
  g_altAlone = false;
}

bool MenuBarLetter(HWND h, int ch) { return chooseLetter(ownBar(h), LowerLetter(ch)); }

HWND MdiKeyWindow(HWND h) {
  HWND client = clientOf(h);
  HWND child = client ? activeChild(client) : 0;
  if (!child) return h;
  for (HWND x = h; x; x = GetParent(x))
    if (x == child) return h;
  return focusIn(child);
}

bool MdiNextChild(HWND h, bool previous) {
  HWND client = clientOf(h);
  auto area = areaOf(client);
  if (!area || !activeChild(client)) return false;
  if (previous) area->activatePreviousSubWindow();
  else area->activateNextSubWindow();
  if (HWND child = activeChild(client)) SetFocus(focusIn(child));
  return true;
}

void NoteFocus(HWND h, QWidget* w) {
  if (auto top = Rec(GetTopWindow(h))) top->lastFocusChild = w;
  HWND client = clientOf(h);
  if (!client || client == h) return;
  HWND holder = h;
  while (GetParent(holder) != client) holder = GetParent(holder);
  auto hr = Rec(holder);
  if (hr && hr->w && !qobject_cast<QMdiSubWindow*>(hr->w->parentWidget())) Rec(client)->lastFocusChild = w;
}

void MdiChildClosing(HWND child) {
  auto r = Rec(child);
  auto sub = r && r->w ? qobject_cast<QMdiSubWindow*>(r->w->parentWidget()) : nullptr;
  QMdiArea* area = sub ? sub->mdiArea() : nullptr;
  if (!area || area->currentSubWindow() != sub) return;
  // The keys move only when they were the child's (not while a dialog above the frame has them).
  bool hasKeys = false;
  for (HWND f = GetFocus(); f && !hasKeys; f = GetParent(f)) hasKeys = f == child;
  // The child active before it, as the system does.
  QMdiSubWindow* next = nullptr;
  for (QMdiSubWindow* s : area->subWindowList(QMdiArea::ActivationHistoryOrder))
    if (s != sub && !s->isHidden() && HandleOf(s->widget())) next = s;
  if (next) {
    area->setActiveSubWindow(next);
    if (hasKeys) SetFocus(focusIn(HandleOf(next->widget())));
    return;
  }
  if (!hasKeys) return;
  HWND client = GetParent(child);
  QWidget* last = Rec(client) ? Rec(client)->lastFocusChild.data() : nullptr;
  HWND back = last && last->isVisible() && last->isEnabled() ? HandleOf(last) : 0;
  SetFocus(back ? back : GetTopWindow(child));
}

bool FrameKeyPress(HWND h, QKeyEvent* ke) {
  const int key = ke->key();
  const auto mods = ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  g_altAlone = key == Qt::Key_Alt;
  if (g_modeBar && (!g_modeBar->isVisible() || items(g_modeBar).empty())) leaveMode();
  if (g_modeBar) {
    if (key != Qt::Key_Alt && key != Qt::Key_Shift && key != Qt::Key_Control) modeKey(ke);
    return true;
  }
  if (g_keyWait) return false;  // the keys are the program's, which waits for one
  // The active MDI child's keys: Ctrl+F4 is its close box, Ctrl+F6 goes to the next child.
  if (mods & Qt::ControlModifier && !(mods & Qt::AltModifier) && (key == Qt::Key_F4 || key == Qt::Key_F6)) {
    HWND client = clientOf(h);
    HWND child = client ? activeChild(client) : 0;
    if (!child) return false;
    if (key == Qt::Key_F4) SendMessage(child, WM_SYSCOMMAND, SC_CLOSE, 0);
    else SendMessage(child, WM_SYSCOMMAND, (mods & Qt::ShiftModifier) ? SC_PREVWINDOW : SC_NEXTWINDOW, 0);
    return true;
  }
  if (key == Qt::Key_F10 && !mods) {
    if (auto bar = keyBar(h)) {
      enterMode(bar);
      return true;
    }
  }
  return false;
}

bool FrameKeyRelease(HWND h, QKeyEvent* ke) {
  if (ke->key() != Qt::Key_Alt || !g_altAlone) return false;
  g_altAlone = false;
  if (g_keyWait) return false;
  if (g_modeBar) {
    leaveMode();
    return true;
  }
  if (auto bar = keyBar(h)) {
    enterMode(bar);
    return true;
  }
  return false;
}

}  // namespace kit
