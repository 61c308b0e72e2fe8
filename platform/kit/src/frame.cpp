// Frames, MDI windows, menus, the button bar and the message bar.
#include "kit/frame.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>

#include "internal.h"
#include "kit/modal.h"
#include "kit/services.h"
#include "rt/clock.h"
#include "rt/error.h"
#include "rt/ops.h"

namespace kit {

using rt::Value;

// One process-wide counter hands out menu item ids, incremented on each Add. Ids therefore differ
// across all menus, which GetItem lookups and the ids sent in WM_COMMAND depend on.
static int g_nextMenuId = 40001;

// ---------------------------------------------------------------- menus
rt::ClassInfo& TMenuItem::ci() {
  // The done flag makes the chained var/method registration run only on the first call, while the
  // static ClassDef is constructed once. The method lambdas take their script arguments by
  // position.
  static rt::ClassDef<TMenuItem> d("TMENUITEM", &rt::Object::rootClass());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("cPrompt", &TMenuItem::cPrompt).var("cMsg", &TMenuItem::cMsg).var("bAction", &TMenuItem::bAction)
        .var("bWhen", &TMenuItem::bWhen).var("nId", &TMenuItem::nId).var("lActive", &TMenuItem::lActive)
        .var("lChecked", &TMenuItem::lChecked).var("oSubMenu", &TMenuItem::oSubMenu)
        .method("SetPrompt", [](TMenuItem& i, rt::Args a) { i.SetPrompt(a[0].asString()); return Value(); })
        .method("Enable", [](TMenuItem& i, rt::Args) { i.Enable(true); return Value(); })
        .method("Disable", [](TMenuItem& i, rt::Args) { i.Enable(false); return Value(); })
        .method("SetCheck", [](TMenuItem& i, rt::Args a) { i.SetCheck(a[0].asBool()); return Value(); });
  }
  return d.info();
}
// The field always changes. The Qt action is updated only once build() has created it; until then
// the next build picks up cPrompt.
void TMenuItem::SetPrompt(const std::string& c) {
  cPrompt = c;
  if (action) action->setText(Q(c));
}
void TMenuItem::Enable(bool on) {
  lActive = on;
  if (action) action->setEnabled(on);
}
void TMenuItem::SetCheck(bool on) {
  lChecked = on;
  if (action) {
    // The action is made checkable first, because QAction ignores setChecked on a non-checkable
    // action.
    action->setCheckable(true);
    action->setChecked(on);
  }
}

rt::ClassInfo& TMenu::ci() {
  static rt::ClassDef<TMenu> d("TMENU", &rt::Object::rootClass());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("lPopup", &TMenu::lPopup)
        .prop("aItems", [](TMenu& m) {
          std::vector<Value> v;
          for (auto& i : m.aItems) v.push_back(Value(rt::ObjectPtr(i)));
          return Value::array(v);
        })
        .method("Add", [](TMenu& m, rt::Args a) { return Value(rt::ObjectPtr(m.Add(a[0].asString(), a[1], a[2].asString(), a[3].asString()))); })
        .method("Command", [](TMenu& m, rt::Args a) { return Value(m.Command(int(a[0].asInt()))); })
        .method("Activate", [](TMenu& m, rt::Args a) { m.Activate(int(a[0].asInt()), int(a[1].asInt()), a[2].as<TWindow>()); return Value(); })
        .method("GetItem", [](TMenu& m, rt::Args a) { auto i = m.GetItem(int(a[0].asInt())); return i ? Value(rt::ObjectPtr(i)) : Value(); });
  }
  return d.info();
}
TMenuPtr TMenu::New(bool popup) {
  Init();
  auto m = std::make_shared<TMenu>();
  m->lPopup = popup;
  return m;
}
// A menu bar that has a parent widget is left for that parent to delete under Qt ownership; only
// an unparented bar is deleted here.
TMenu::~TMenu() {
  delete menu.data();
  if (menuBar && !menuBar->parent()) delete menuBar.data();
}
// Each item gets the next global id and a back-pointer to this menu through shared_from_this, so
// the menu must already be owned by a shared_ptr, as New arranges. Adding does not change any Qt
// menu already built; Attach or Activate builds anew.
TMenuItemPtr TMenu::Add(const std::string& p, Value action, const std::string& bmp, const std::string& msg) {
  auto i = std::make_shared<TMenuItem>();
  i->cPrompt = p;
  i->bAction = action;
  i->cBitmap = bmp;
  i->cMsg = msg;
  i->nId = g_nextMenuId++;
  i->oMenu = std::static_pointer_cast<TMenu>(shared_from_this());
  aItems.push_back(i);
  return i;
}
TMenuItemPtr TMenu::AddSubMenu(const std::string& p, TMenuPtr sub) {
  auto i = Add(p);
  i->oSubMenu = sub;
  return i;
}
// A separator is an empty item flagged lSeparator, and it still uses up an id.
void TMenu::Separator() {
  auto i = Add("");
  i->lSeparator = true;
}
// Searches depth-first, descending into each submenu before the next item, and returns the first
// match.
TMenuItemPtr TMenu::GetItem(int id) {
  for (auto& i : aItems) {
    if (i->nId == id) return i;
    if (i->oSubMenu)
      if (auto s = i->oSubMenu->GetItem(id)) return s;
  }
  return nullptr;
}
// Returns false for an unknown or inactive id, so the caller can treat the command as unhandled.
// It returns true for an active item even when that item has no block.
bool TMenu::Command(int id) {
  auto i = GetItem(id);
  if (!i || !i->lActive) return false;
  if (i->bAction.isBlock()) i->bAction.asBlock()->call(std::vector<Value>{Value(rt::ObjectPtr(i))});
  return true;
}
// Loads the named bitmap and, if its top-left pixel is opaque, uses that colour as a transparency
// key. Every pixel equal to the key becomes fully transparent, so a bitmap drawn on a solid corner
// colour loses that background. The bitmap handle is released after copying, and an empty name
// gives a null icon.
static QIcon iconOf(const std::string& name) {
  if (name.empty()) return {};
  HGDI b = ReadBitmap(name);
  QImage* img = ImageOf(b);
  QIcon icon;
  if (img && !img->isNull()) {
    QImage m = img->convertToFormat(QImage::Format_ARGB32);
    QRgb key = m.pixel(0, 0);
    if (qAlpha(key) == 255)
      for (int y = 0; y < m.height(); ++y) {
        auto l = reinterpret_cast<QRgb*>(m.scanLine(y));
        for (int x = 0; x < m.width(); ++x)
          if (l[x] == key) l[x] = 0;
      }
    icon = QIcon(QPixmap::fromImage(m));
  }
  DeleteObject(b);
  return icon;
}
// Creates Qt actions for every item, either inside into or, when into is null, directly on
// menuBar. Submenus are built recursively and share this menu's owner window. Each action captures
// only weak pointers, so triggering it after the item or menu is gone does nothing.
void TMenu::build(QMenu* into, bool bar) {
  auto self = std::static_pointer_cast<TMenu>(shared_from_this());
  for (auto& i : aItems) {
    if (i->lSeparator) {
      if (into) into->addSeparator();
      else if (menuBar) menuBar->addSeparator();
      continue;
    }
    if (i->oSubMenu) {
      QMenu* sub = new QMenu(Q(i->cPrompt), into ? static_cast<QWidget*>(into) : static_cast<QWidget*>(menuBar.data()));
      i->oSubMenu->hWndOwner = hWndOwner;
      i->oSubMenu->build(sub, false);
      i->action = into ? into->addMenu(sub) : menuBar.data()->addMenu(sub);
      continue;
    }
    QAction* a = into ? into->addAction(Q(i->cPrompt)) : menuBar.data()->addAction(Q(i->cPrompt));
    a->setIcon(iconOf(i->cBitmap));
    a->setEnabled(i->lActive);
    if (i->lChecked) a->setCheckable(true), a->setChecked(true);
    i->action = a;
    std::weak_ptr<TMenuItem> wi = i;
    std::weak_ptr<TMenu> wm = self;
    QObject::connect(a, &QAction::triggered, [wi, wm, bar] {
      auto item = wi.lock();
      auto m = wm.lock();
      if (!item || !m) return;
      // Bar items reach the window as WM_COMMAND (the window hands them to its menu).
      Guarded([&] {
        // A bar menu whose owner window still exists sends WM_COMMAND with the item id in the low
        // word; the window passes it on to its menu. A popup menu, or one without a live owner,
        // runs the item's block directly with the item as its argument.
        if (m->hWndOwner && IsWindow(m->hWndOwner) && !m->lPopup) SendMessage(m->hWndOwner, WM_COMMAND, MAKELONG(item->nId, 0), 0);
        else if (item->bAction.isBlock()) item->bAction.asBlock()->call(std::vector<Value>{Value(rt::ObjectPtr(item))});
      });
    });
    (void)bar;
  }
}
// Requires a created window. Any previous bar is replaced, and the bar is hidden when there are no
// items. The menu is recorded on the window, and Resize lets the client area make room for the
// bar.
void TMenu::Attach(TWindowPtr w) {
  if (!w || !w->hWnd) return;
  hWndOwner = w->hWnd;
  QWidget* ww = WidgetOf(w->hWnd);
  if (!ww) return;
  delete menuBar.data();
  menuBar = NewMenuBar(ww);
  menuBar->setObjectName("kitMenuBar");
  build(nullptr, true);
  menuBar->setVisible(!aItems.empty());
  w->oMenu = shared_from_this();
  w->Resize();
}
// A fresh QMenu is built on every call, so item changes made since the last show appear. row and
// col are client coordinates of w, mapped to the screen; without a window the popup opens at the
// cursor. exec blocks until the menu closes, and oPopup holds the menu on the window for exactly
// that span.
void TMenu::Activate(int row, int col, TWindowPtr w) {
  Init();
  delete menu.data();
  menu = new QMenu();
  hWndOwner = w ? w->hWnd : 0;
  lPopup = true;
  build(menu, false);
  QPoint at = QCursor::pos();
  if (w && WidgetOf(w->hWnd)) at = WidgetOf(w->hWnd)->mapToGlobal(QPoint(col, row));
  if (w) w->oPopup = shared_from_this();
  {
    ModalScope scope("MENU", "", "", hWndOwner, menu);
    menu->exec(at);
  }
  if (w) w->oPopup.reset();
}

// ---------------------------------------------------------------- frames and MDI
rt::ClassInfo& TMdiFrame::ci() {
  static rt::ClassDef<TMdiFrame> d("TMDIFRAME", &TWindow::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("lFixedSize", &TMdiFrame::lFixedSize)
        .method("Tile", [](TMdiFrame& f, rt::Args a) { f.Tile(a[0].asBool()); return Value(); })
        .method("Cascade", [](TMdiFrame& f, rt::Args) { f.Cascade(); return Value(); });
  }
  return d.info();
}
std::shared_ptr<TMdiFrame> TMdiFrame::New(int t, int l, int b, int r, const std::string& title, long long style, TMenuPtr menu,
                                          TBrushPtr brush, TIconPtr icon) {
  auto f = std::make_shared<TMdiFrame>();
  f->nTop = t;
  f->nLeft = l;
  f->nBottom = b;
  f->nRight = r;
  f->cCaption = title;
  // A style of 0 selects the default overlapped window with clipped children.
  f->nStyle = style ? style : (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  f->oBrush = brush;
  f->oIcon = icon;
  f->Create();
  // The menu is attached after Create because Attach needs the window handle.
  if (menu) menu->Attach(f);
  return f;
}
// After the frame is created, its title-bar buttons are adjusted to match WS_MAXIMIZEBOX and
// WS_MINIMIZEBOX. A child window of class MDICLIENT spanning the frame becomes oWndClient. When
// that child is a QMdiArea, the brush's bitmap, or else its colour, becomes the area's background.
HWND TMdiFrame::Create(const std::string&) {
  TWindow::Create("TMDIFRAME");
  if (!hWnd) return 0;
  if (auto w = WidgetOf(hWnd)) {
    Qt::WindowFlags fl = w->windowFlags();
    if (!(nStyle & WS_MAXIMIZEBOX)) fl &= ~Qt::WindowMaximizeButtonHint;
    if (nStyle & WS_MINIMIZEBOX) fl |= Qt::WindowMinimizeButtonHint;
    w->setWindowFlags(fl);
  }
  auto client = std::make_shared<TWindow>();
  client->oWnd = selfWnd();
  client->nStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
  client->nTop = 0;
  client->nLeft = 0;
  client->nRight = nRight - nLeft;
  client->nBottom = nBottom - nTop;
  client->Create("MDICLIENT");
  oWndClient = client;
  if (auto area = qobject_cast<QMdiArea*>(WidgetOf(client->hWnd))) {
    if (oBrush) {
      if (auto img = ImageOf(GetBrushBitmap(oBrush->hBrush))) area->setBackground(QBrush(*img));
      else area->setBackground(QColorOf(GetBrushColor(oBrush->hBrush)));
    }
  }
  if (oIcon) SetIcon(oIcon);
  Resize();
  return hWnd;
}
void TMdiFrame::FixSize(int w, int h) {
  lFixedSize = true;
  nFixedWidth = w;
  nFixedHeight = h;
  if (auto ww = WidgetOf(hWnd)) ww->setFixedSize(w, h);
}
// Example: fixed at 640 by 480, a maximise request has its maximised state removed, is resized to
// 640 by 480, and is moved back to the last recorded normal position. Returning 0 skips the base
// handler.
Value TMdiFrame::ReSize(int type, int w, int h) {
  if (lFixedSize && nFixedWidth > 0) {
    if (auto ww = WidgetOf(hWnd)) {
      // Fixed-size hints: the window manager offers neither sizing nor maximising.
      if (ww->minimumSize() != QSize(nFixedWidth, nFixedHeight) || ww->maximumSize() != QSize(nFixedWidth, nFixedHeight))
        ww->setFixedSize(nFixedWidth, nFixedHeight);
      // Maximised all the same: back to the normal state, where it stood.
      if (type == SIZE_MAXIMIZED) {
        ww->setWindowState(ww->windowState() & ~Qt::WindowMaximized);
        ww->resize(nFixedWidth, nFixedHeight);
        if (placed_) ww->move(placedX_, placedY_);
        return Value(0);
      }
    }
  }
  // A restore at any other size is resized back to the fixed size, again without calling the base
  // handler.
  if (lFixedSize && type == SIZE_RESTORED && nFixedWidth > 0 && (w != nFixedWidth || h != nFixedHeight)) {
    // snap back to the fixed size
    if (auto ww = WidgetOf(hWnd)) ww->resize(nFixedWidth, nFixedHeight);
    return Value(0);
  }
  return TWindow::ReSize(type, w, h);
}
// The position is recorded only at the fixed size and while not maximised, so that ReSize can undo
// a maximise by returning the window there.
Value TMdiFrame::HandleEvent(int nMsg, WPARAM wp, LPARAM lp) {
  // A move at the fixed size is a move of the normal window (a maximised one has another size).
  if (nMsg == WM_MOVE && lFixedSize && nFixedWidth > 0)
    if (auto ww = WidgetOf(hWnd); ww && !ww->isMaximized() && ww->size() == QSize(nFixedWidth, nFixedHeight)) {
      placed_ = true;
      placedX_ = ww->x();
      placedY_ = ww->y();
    }
  return TWindow::HandleEvent(nMsg, wp, lp);
}
Value TMdiFrame::Close() {
  End();
  return Value(0);
}
void TMdiFrame::Tile(bool) {
  if (oWndClient)
    if (auto a = qobject_cast<QMdiArea*>(WidgetOf(oWndClient->hWnd))) a->tileSubWindows();
}
void TMdiFrame::Cascade() {
  if (oWndClient)
    if (auto a = qobject_cast<QMdiArea*>(WidgetOf(oWndClient->hWnd))) a->cascadeSubWindows();
}
// Only child windows of the client that map back to an object are returned.
std::vector<TWindowPtr> TMdiFrame::MdiChildren() {
  std::vector<TWindowPtr> v;
  if (!oWndClient) return v;
  for (HWND c : GetChildren(oWndClient->hWnd))
    if (auto o = OWndFromHWnd(c)) v.push_back(o);
  return v;
}

rt::ClassInfo& TMdiChild::ci() {
  static rt::ClassDef<TMdiChild> d("TMDICHILD", &TWindow::ci());
  return d.info();
}
std::shared_ptr<TMdiChild> TMdiChild::New(int t, int l, int b, int r, const std::string& title, long long style, TMenuPtr menu,
                                          std::shared_ptr<TMdiFrame> frame, TIconPtr icon) {
  auto c = std::make_shared<TMdiChild>();
  c->nTop = t;
  c->nLeft = l;
  c->nBottom = b;
  c->nRight = r;
  c->cCaption = title;
  // WS_CHILD is always added, whether the style was given or defaulted.
  c->nStyle = (style ? style : WS_OVERLAPPEDWINDOW) | WS_CHILD;
  c->oWnd = frame;
  c->oIcon = icon;
  c->Create();
  if (menu) menu->Attach(c);
  return c;
}
HWND TMdiChild::Create(const std::string&) {
  auto frame = std::dynamic_pointer_cast<TMdiFrame>(oWnd);
  HWND client = frame && frame->oWndClient ? frame->oWndClient->hWnd : 0;
  // The window is created hidden under the frame's client window, or with parent 0 when there is
  // no frame or client. Width and height count both edges: left 0, right 299 gives 300.
  hWnd = CreateWindow("TMDICHILD", cCaption, (nStyle | WS_CHILD) & ~WS_VISIBLE, nLeft, nTop, nRight - nLeft + 1,
                      nBottom - nTop + 1, client, 0, 0x40);
  if (!hWnd) return 0;
  Link();
  if (oIcon) SetIcon(oIcon);
  if (oFont) SendMessage(hWnd, WM_SETFONT, oFont->hFont, 0);
  return hWnd;
}
Value TMdiChild::Destroy() { return TWindow::Destroy(); }

// ---------------------------------------------------------------- window scroll bars
static constexpr int kVScrollId = 0xFFF0, kHScrollId = 0xFFF1;
// Creates 16-pixel bars along the right and bottom edges of the client area. When both are
// present, each is shortened by 16 so they do not overlap in the corner. Fixed ids let the other
// functions find the bars with GetDlgItem. Returns the last bar made, which is the horizontal one
// when both exist, or 0 when neither is.
HWND CreateScrollBars(HWND h, bool v, bool hz) {
  RECT rc = GetClientRect(h);
  HWND last = 0;
  if (v) last = CreateWindow("SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, rc.right - 16, 0, 16, rc.bottom - (hz ? 16 : 0), h, kVScrollId);
  if (hz) last = CreateWindow("SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, rc.bottom - 16, rc.right - (v ? 16 : 0), 16, h, kHScrollId);
  return last;
}
// Lays the bars out again after a resize; std::max keeps sizes non-negative on tiny windows.
// Example: width 200, top 30, bottom 130 with both bars gives the vertical bar x 184 and height
// 84, and the horizontal bar y 114 and width 184.
void PlaceScrollBars(HWND h, int width, int top, int bottom) {
  HWND vs = GetDlgItem(h, kVScrollId), hs = GetDlgItem(h, kHScrollId);
  if (vs) MoveWindow(vs, width - 16, top, 16, std::max(0, bottom - top - (hs ? 16 : 0)), true);
  if (hs) MoveWindow(hs, 0, bottom - 16, std::max(0, width - (vs ? 16 : 0)), 16, true);
}
void SetScrollRange(HWND h, bool v, int mn, int mx) { SendMessage(GetDlgItem(h, v ? kVScrollId : kHScrollId), SBM_SETRANGE, mn, mx); }
void SetScrollPos(HWND h, bool v, int pos) { SendMessage(GetDlgItem(h, v ? kVScrollId : kHScrollId), SBM_SETPOS, pos, 1); }
// A list box's own scroll bars are read straight from its Qt widget. Otherwise the position comes
// from the bar that CreateScrollBars made.
int GetScrollPos(HWND h, bool v) {
  // A list box reports its own bars (pixels across, rows down).
  if (auto r = Rec(h); r && r->kind == Kind::ListBox)
    if (auto sa = qobject_cast<QAbstractScrollArea*>(r->w.data())) return (v ? sa->verticalScrollBar() : sa->horizontalScrollBar())->value();
  return int(SendMessage(GetDlgItem(h, v ? kVScrollId : kHScrollId), SBM_GETPOS));
}
// Returns the slider's position, which can differ from its value while it is being dragged. Falls
// back to GetScrollPos when there is no such bar.
int GetScrollTrackPos(HWND h, bool v) {
  auto r = Rec(GetDlgItem(h, v ? kVScrollId : kHScrollId));
  auto s = r ? qobject_cast<QScrollBar*>(r->w.data()) : nullptr;
  return s ? s->sliderPosition() : GetScrollPos(h, v);
}

// ---------------------------------------------------------------- button bar
rt::ClassInfo& TBarBtn::ci() {
  static rt::ClassDef<TBarBtn> d("TBTNBMP", &TWindow::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("bAction", &TBarBtn::bAction).var("cToolTip", &TBarBtn::cToolTip).var("lGroup", &TBarBtn::lGroup)
        .method("Click", [](TBarBtn& b, rt::Args) { b.Click(); return Value(); })
        .method("LoadBitmaps", [](TBarBtn& b, rt::Args a) { b.LoadBitmaps(a[0].asString(), a[1].asString()); return Value(); });
  }
  return d.info();
}
Value TBarBtn::HandleEvent(int m, WPARAM wp, LPARAM lp) {
  if (m == FM_CLICK) {
    Click();
    return Value(0);
  }
  return TWindow::HandleEvent(m, wp, lp);
}
// lProcessing blocks re-entry while the action runs, and a false when-condition blocks the click
// entirely. keep holds a reference so the button outlives its own action even if the block
// releases it. Afterwards the parent re-evaluates the when-conditions of its buttons.
void TBarBtn::Click() {
  if (lProcessing || !lWhen()) return;
  lProcessing = true;
  auto keep = shared_from_this();
  if (bAction.isBlock()) bAction.asBlock()->call(std::vector<Value>{Value(keep)});
  lProcessing = false;
  if (oWnd) oWnd->AEvalWhen();
}
// The second bitmap supplies disabled-state pixmaps at each available size. The icon size is set
// to the first available size, so the bitmap shows at its own size.
void TBarBtn::LoadBitmaps(const std::string& r1, const std::string& r2) {
  cResName1 = r1;
  cResName2 = r2;
  if (auto b = qobject_cast<QPushButton*>(WidgetOf(hWnd))) {
    QIcon icon = iconOf(r1);
    if (!r2.empty()) {
      QIcon dis = iconOf(r2);
      for (auto sz : dis.availableSizes()) icon.addPixmap(dis.pixmap(sz), QIcon::Disabled);
    }
    b->setIcon(icon);
    auto sizes = icon.availableSizes();
    if (!sizes.isEmpty()) b->setIconSize(sizes.first());
  }
}

rt::ClassInfo& TBar::ci() {
  static rt::ClassDef<TBar> d("TBAR", &TWindow::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("nBtnWidth", &TBar::nBtnWidth).var("nBtnHeight", &TBar::nBtnHeight)
        .method("AddButton", [](TBar& b, rt::Args a) {
          return Value(rt::ObjectPtr(b.AddButton(a[0].asString(), a[1].asString(), a[2], a[3].asString(), a[4].asString(),
                                                 a[5].asBool(), a[6], a[7].asString())));
        });
  }
  return d.info();
}
std::shared_ptr<TBar> TBar::New(TWindowPtr parent, int bw, int bh, bool) {
  auto b = std::make_shared<TBar>();
  b->oWnd = parent;
  b->nBtnWidth = bw;
  b->nBtnHeight = bh;
  b->nStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
  b->nTop = 0;
  b->nLeft = 0;
  // The bar is bh + 5 tall and, with a parent, spans the parent's width. Registering it as oBar
  // and calling Resize lets the parent lay out the rest of the window around it.
  b->nBottom = bh + 5;
  b->nRight = parent ? parent->nWidth() - 1 : 400;
  b->oBrush = TBrush::Solid(GetSysColor(COLOR_BTNFACE));
  b->Create("TBAR");
  if (parent) {
    parent->oBar = b;
    parent->Resize();
  }
  return b;
}
// Returns the right edge of the rightmost control, and at least 3.
int TBar::nextLeft() {
  int left = 3;
  for (auto& c : aControls) {
    RECT r = c->GetRect();
    left = std::max(left, r.right);
  }
  return left;
}
std::shared_ptr<TBarBtn> TBar::AddButton(const std::string& b1, const std::string& b2, Value action, const std::string& tip,
                                        const std::string& msg, bool group, Value when, const std::string& caption) {
  auto btn = std::make_shared<TBarBtn>();
  btn->oWnd = selfWnd();
  btn->bAction = action;
  btn->cToolTip = tip;
  btn->cMsg = msg;
  btn->lGroup = group;
  btn->bWhen = when;
  btn->cCaption = caption;
  btn->nTop = 3;
  // Buttons sit left to right. A group button adds a 6-pixel gap, except when it is the first
  // button. The rectangle is inclusive: nRight = nLeft + nBtnWidth - 1.
  btn->nLeft = nextLeft() + (group && !aButtons.empty() ? 6 : 0);
  btn->nBottom = btn->nTop + nBtnHeight - 1;
  btn->nRight = btn->nLeft + nBtnWidth - 1;
  btn->nStyle = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
  btn->Create("BUTTON");
  if (auto pb = qobject_cast<QPushButton*>(WidgetOf(btn->hWnd))) {
    pb->setFlat(true);
    pb->setFocusPolicy(Qt::NoFocus);
  }
  btn->LoadBitmaps(b1, b2);
  if (!tip.empty()) SetToolTip(btn->hWnd, tip);
  aButtons.push_back(btn);
  TWindow::AddControl(btn);
  return btn;
}
void TBar::AddControl(TWindowPtr c) {
  if (!c) return;
  TWindow::AddControl(c);
}
// Only buttons that have a when block are enabled or disabled here; the others keep their state.
void TBar::AEvalWhen() {
  for (auto& b : aButtons) {
    if (!b->bWhen.isBlock()) continue;
    if (b->lWhen()) b->Enable();
    else b->Disable();
  }
}

// ---------------------------------------------------------------- message bar
rt::ClassInfo& TMsgItem::ci() {
  static rt::ClassDef<TMsgItem> d("TMSGITEM", &rt::Object::rootClass());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("cMsg", &TMsgItem::cMsg).var("nWidth", &TMsgItem::nWidth).var("oFont", &TMsgItem::oFont)
        .var("nClrText", &TMsgItem::nClrText).var("nClrBack", &TMsgItem::nClrBack).var("bAction", &TMsgItem::bAction)
        .var("cToolTip", &TMsgItem::cToolTip)
        .method("SetText", [](TMsgItem& i, rt::Args a) { i.SetText(a[0].asString()); return Value(); });
  }
  return d.info();
}
void TMsgItem::SetText(const std::string& c) {
  cMsg = c;
  // The bar is held weakly, so text set after the bar is gone only updates the field.
  if (auto b = oMsgBar.lock()) b->Refresh();
}

rt::ClassInfo& TMsgBar::ci() {
  static rt::ClassDef<TMsgBar> d("TMSGBAR", &TWindow::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("cMsgDef", &TMsgBar::cMsgDef).var("lCentered", &TMsgBar::lCentered)
        .prop("nHeight", [](TMsgBar& b) { return Value(b.nHeightBar); }, [](TMsgBar& b, const Value& v) { b.SetHeight(int(v.asInt())); })
        .method("SetMsg", [](TMsgBar& b, rt::Args a) { b.SetMsg(a[0].asString()); return Value(); })
        .method("KeybOn", [](TMsgBar& b, rt::Args) { b.KeybOn(); return Value(); })
        .method("DateOn", [](TMsgBar& b, rt::Args) { b.DateOn(); return Value(); })
        .method("ClockOn", [](TMsgBar& b, rt::Args) { b.ClockOn(); return Value(); })
        .method("AddItem", [](TMsgBar& b, rt::Args a) {
          return Value(rt::ObjectPtr(b.AddItem(a[0].asString(), int(a[1].asInt()), a[2].as<TFont>(), a[3], a[4], a[5],
                                               a[6].asString(), a[7].asString())));
        });
  }
  return d.info();
}
std::shared_ptr<TMsgBar> TMsgBar::New(TWindowPtr parent, const std::string& prompt, bool centered, bool clock, bool date, bool kbd) {
  auto b = std::make_shared<TMsgBar>();
  b->oWnd = parent;
  b->cMsgDef = prompt;
  b->lCentered = centered;
  b->nStyle = WS_CHILD | WS_VISIBLE;
  b->nLeft = 0;
  int h = parent ? parent->nHeight() : 300;
  // The bar sits along the parent's bottom edge. Items are added in the order keyboard, date,
  // clock; Paint lays them out from the right in reverse, so the clock ends up rightmost.
  b->nTop = h - b->nHeightBar;
  b->nBottom = h - 1;
  b->nRight = parent ? parent->nWidth() - 1 : 400;
  b->Create("TMSGBAR");
  // Moves without a button pressed reach the bar: its items' tool tips and hand cursor. A
  // click on an item leaves the focus where the keys were going.
  if (auto w = WidgetOf(b->hWnd)) {
    w->setMouseTracking(true);
    w->setFocusPolicy(Qt::NoFocus);
  }
  if (parent) {
    parent->oMsgBar = b;
    parent->Resize();
  }
  if (kbd) b->KeybOn();
  if (date) b->DateOn();
  if (clock) b->ClockOn();
  return b;
}
TMsgItemPtr TMsgBar::AddItem(const std::string& msg, int w, TFontPtr font, Value clrText, Value clrBack, Value action,
                             const std::string& bmp, const std::string& tip) {
  auto i = std::make_shared<TMsgItem>();
  i->cMsg = msg;
  i->nWidth = w;
  i->oFont = font;
  i->nClrText = clrText;
  i->nClrBack = clrBack;
  i->bAction = action;
  i->cBitmap = bmp;
  i->cToolTip = tip;
  // The bitmap is read once here and freed in Destroy.
  if (!bmp.empty()) i->hBitmap = ReadBitmap(bmp);
  i->oMsgBar = std::static_pointer_cast<TMsgBar>(shared_from_this());
  aItem.push_back(i);
  Refresh();
  return i;
}
// The message bars that show the lock keys: they repaint when a toggle changes.
static std::vector<std::weak_ptr<TMsgBar>>& keyboardBars() {
  static std::vector<std::weak_ptr<TMsgBar>> bars;
  return bars;
}
void RepaintKeyboardItems() {
  auto& bars = keyboardBars();
  std::erase_if(bars, [](const std::weak_ptr<TMsgBar>& w) { return w.expired(); });
  // Expired entries are dropped first, then a copy is iterated so that changes to the list during
  // the repaints cannot disturb the loop.
  for (auto& w : std::vector<std::weak_ptr<TMsgBar>>(bars))
    if (auto b = w.lock(); b && b->hWnd) b->Refresh(false);
}
// Three 40-pixel items. Their kind tag lets Paint grey them out when the toggle is off and lets
// LButtonDown flip the toggle.
void TMsgBar::KeybOn() {
  for (auto k : {"NUM", "CAPS", "INS"}) {
    auto i = AddItem(k == std::string("NUM") ? "Num" : k == std::string("CAPS") ? "Caps" : "Ins", 40);
    i->kind = k;
  }
  keyboardBars().push_back(std::static_pointer_cast<TMsgBar>(shared_from_this()));
}
void TMsgBar::DateOn() {
  auto i = AddItem("", 80);
  i->kind = "DATE";
}
void TMsgBar::ClockOn() {
  auto i = AddItem("", 70);
  i->kind = "CLOCK";
  // One timer per bar refreshes it every second. The block holds the bar weakly, so the timer does
  // not keep the bar alive.
  if (!oTimer) {
    std::weak_ptr<TMsgBar> wb = std::static_pointer_cast<TMsgBar>(shared_from_this());
    oTimer = TTimer::New(1000, rt::makeBlock([wb](rt::Args) {
                           if (auto b = wb.lock()) b->Refresh(false);
                           return Value();
                         }),
                         selfWnd());
    oTimer->Activate();
  }
}
void TMsgBar::SetMsg(const std::string& c, bool) {
  // A nonempty cMsgNow overrides the default prompt; setting it to empty shows cMsgDef again.
  cMsgNow = c;
  Refresh();
}
void TMsgBar::SetHeight(int n) {
  nHeightBar = n;
  if (hWnd) {
    RECT r = GetRect();
    MoveWindow(hWnd, r.left, r.top, r.right - r.left, n, true);
  }
  if (oWnd) oWnd->Resize();
}
// DATE and CLOCK items compute their text at paint time; their cMsg is ignored.
std::string TMsgBar::ItemText(const TMsgItem& it) const {
  if (it.kind == "DATE") return rt::dtoc(rt::today());  // in the SET DATE format
  if (it.kind == "CLOCK") return rt::timeOfDay();
  return it.cMsg;
}
// Items are laid out from the right edge with 3 pixels between them, and the message area takes
// what is left. Example: client width 400 with items added as 40, 40, 40, 80 and 70 gives the last
// one 326 to 396 and the one before it 243 to 323. The keyboard items end at 114 to 154, leaving
// the message 3 to 111. The message area keeps a right edge of at least 10.
Value TMsgBar::Paint() {
  HDC dc = hDC;
  RECT rc = GetCliRect();
  HGDI face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, rc, face);
  DeleteObject(face);
  // items from the right edge
  int right = rc.right - 4;
  for (auto it = aItem.rbegin(); it != aItem.rend(); ++it) {
    auto& i = **it;
    int left = right - i.nWidth;
    i.rc = {left, 3, right, rc.bottom - 3};
    WndInset(dc, i.rc.top, i.rc.left, i.rc.bottom - 1, i.rc.right - 1);
    if (i.nClrBack.isNumber()) {
      HGDI b = CreateSolidBrush(COLORREF(i.nClrBack.asInt()));
      FillRect(dc, {left + 1, 4, right - 1, rc.bottom - 4}, b);
      DeleteObject(b);
    }
    int textLeft = left + 2;
    if (i.hBitmap) {
      DrawMasked(dc, i.hBitmap, (rc.bottom - BitmapHeight(i.hBitmap)) / 2, left + 3);
      textLeft += BitmapWidth(i.hBitmap) + 3;
    }
    SaveDC(dc);
    if (i.oFont) SelectObject(dc, i.oFont->hFont);
    else if (oFont) SelectObject(dc, oFont->hFont);
    // Keyboard items draw in grey text while their toggle is off; every other item counts as on.
    bool on = i.kind == "NUM" ? GetKeyToggle(VK_NUMLOCK) : i.kind == "CAPS" ? GetKeyToggle(VK_CAPITAL)
              : i.kind == "INS" ? GetKeyToggle(VK_INSERT) : true;
    SetTextColor(dc, !on ? GetSysColor(COLOR_GRAYTEXT) : i.nClrText.isNumber() ? COLORREF(i.nClrText.asInt()) : 0);
    SetBkMode(dc, TRANSPARENT);
    RECT tr{textLeft, 3, right - 2, rc.bottom - 3};
    DrawText(dc, ItemText(i), &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    RestoreDC(dc, -1);
    right = left - 3;
  }
  RECT mr{3, 3, std::max(right, 10), rc.bottom - 3};
  WndInset(dc, mr.top, mr.left, mr.bottom - 1, mr.right - 1);
  SaveDC(dc);
  if (oFont) SelectObject(dc, oFont->hFont);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, nClrText.isNumber() ? COLORREF(nClrText.asInt()) : 0);
  RECT tr{mr.left + 4, mr.top, mr.right - 4, mr.bottom};
  DrawText(dc, cMsgNow.empty() ? cMsgDef : cMsgNow, &tr, (lCentered ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  RestoreDC(dc, -1);
  return Value(0);
}
// Uses the rectangles stored by the last Paint, with half-open bounds: the right and bottom edges
// lie outside the item.
TMsgItemPtr TMsgBar::ItemAt(int row, int col) {
  for (auto& i : aItem)
    if (col >= i->rc.left && col < i->rc.right && row >= i->rc.top && row < i->rc.bottom) return i;
  return nullptr;
}
Value TMsgBar::LButtonDown(int row, int col, int) {
  auto i = ItemAt(row, col);
  if (!i) return Value(0);
  // A keyboard item flips its lock-key toggle and repaints; any other item runs its action with
  // the item as argument.
  if (i->kind == "NUM" || i->kind == "CAPS" || i->kind == "INS") {
    int vk = i->kind == "NUM" ? VK_NUMLOCK : i->kind == "CAPS" ? VK_CAPITAL : VK_INSERT;
    SetKeyToggle(vk, !GetKeyToggle(vk));
    Refresh();
  } else if (i->bAction.isBlock()) {
    i->bAction.asBlock()->call(std::vector<Value>{Value(rt::ObjectPtr(i))});
  }
  return Value(0);
}
Value TMsgBar::MouseMove(int row, int col, int) {
  auto i = ItemAt(row, col);
  QWidget* w = WidgetOf(hWnd);
  if (w) {
    // The hand cursor marks items with an action. Tool tip text has CR LF changed to LF for Qt.
    w->setCursor(i && i->bAction.isBlock() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (i && !i->cToolTip.empty()) QToolTip::showText(w->mapToGlobal(QPoint(col, row)), Q(i->cToolTip).replace("\r\n", "\n"), w);
    else QToolTip::hideText();
  }
  return Value(0);
}
Value TMsgBar::Destroy() {
  // The timer is ended before the window goes, so no clock refresh reaches a destroyed bar.
  if (oTimer) oTimer->End();
  oTimer.reset();
  for (auto& i : aItem)
    if (i->hBitmap) DeleteObject(i->hBitmap), i->hBitmap = 0;
  return TWindow::Destroy();
}

// Looks only at windows with no parent, compares titles exactly, and returns the first match or 0.
HWND FindWindow(const std::string& title) {
  for (HWND h : AllWindows())
    if (!GetParent(h) && GetWindowText(h) == title) return h;
  return 0;
}

}  // namespace kit
