// Painting: the program's paint into each window's backing pixmap, the system look of controls.
#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QStyleOptionComboBox>

#include "wnd.h"

namespace kit {

// ---------------------------------------------------------------- painting
void paintBackground(WndRec* r, QPainter& p, const QRect& rc) {
  int idx = r->kind == Kind::Plain ? COLOR_WINDOW : COLOR_BTNFACE;
  p.fillRect(rc, QColorOf(GetSysColor(idx)));
}

bool SysDraw(WndRec* r, QPainter* p) {
  if (!r || !r->w) return false;
  if (r->kind == Kind::Plain || r->kind == Kind::Dialog) {
    LRESULT done = 0;
    HDC dc = MakeDC(p, r->h, false);
    done = SendMessage(r->h, WM_ERASEBKGND, dc, 0);
    DeleteDC(dc);
    (void)done;
    return true;
  }
  if (r->kind == Kind::Static) {
    QWidget* w = r->w;
    QRect rc = w->rect();
    long long t = r->style & 31;
    if (t == SS_BLACKRECT) p->fillRect(rc, Qt::black);
    else if (t == SS_GRAYRECT) p->fillRect(rc, QColor(128, 128, 128));
    else if (t == SS_WHITERECT) p->fillRect(rc, Qt::white);
    else if (t == SS_BLACKFRAME) { p->setPen(Qt::black); p->setBrush(Qt::NoBrush); p->drawRect(rc.adjusted(0, 0, -1, -1)); }
    else if (t == SS_ETCHEDHORZ) { p->setPen(QColor(128, 128, 128)); p->drawLine(0, 0, rc.width(), 0); p->setPen(Qt::white); p->drawLine(0, 1, rc.width(), 1); }
    else if (t == SS_ICON || t == SS_BITMAP) {
      HGDI img = t == SS_ICON ? LoadIcon(r->editText) : ReadBitmap(r->editText);
      if (auto im = ImageOf(img)) p->drawImage(0, 0, *im);
      DeleteObject(img);
    } else {
      if (w->autoFillBackground()) p->fillRect(rc, w->palette().color(QPalette::Window));
      int align = (t == SS_CENTER ? Qt::AlignHCenter : t == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
      int fl = align | ((r->style & SS_NOPREFIX) ? 0 : Qt::TextShowMnemonic) | (t == SS_SIMPLE ? 0 : Qt::TextWordWrap);
      p->setFont(w->font());
      p->setPen(w->palette().color(w->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
      // The first line starts low enough for the accents of capitals, as far as the label has room.
      QFontMetrics fm(w->font());
      int room = std::min(AccentRoom(fm), std::max(0, rc.height() - fm.height()));
      // A text longer than the label shows the lines that fit whole: no half line runs into
      // the control below it.
      int shown = rc.height();
      if (fl & Qt::TextWordWrap) {
        int lines = 1 + std::max(0, rc.height() - room - fm.height()) / std::max(1, fm.lineSpacing());
        shown = std::min(shown, room + (lines - 1) * fm.lineSpacing() + fm.height());
      }
      p->save();
      p->setClipRect(QRect(rc.left(), rc.top(), rc.width(), shown));
      p->drawText(rc.adjusted(0, room, 0, 0), fl, Q(r->editText));
      p->restore();
    }
    return true;
  }
  if (r->kind == Kind::Button && (r->style & 15) == BS_OWNERDRAW && r->parent) {
    auto b = qobject_cast<QAbstractButton*>(r->w.data());
    DRAWITEMSTRUCT d;
    d.CtlType = ODT_BUTTON;
    d.CtlID = r->id;
    d.itemID = 0;
    d.itemState = (b && b->isDown() ? ODS_SELECTED : 0) | (r->w->hasFocus() ? ODS_FOCUS : 0) | (r->w->isEnabled() ? 0 : ODS_DISABLED);
    d.hwndItem = r->h;
    d.rcItem = {0, 0, r->w->width(), r->w->height()};
    p->save();
    d.hDC = MakeDC(p, r->h, false);
    SendMessage(r->parent, WM_DRAWITEM, r->id, (LPARAM)&d);
    DeleteDC(d.hDC);
    p->restore();
    return true;
  }
  auto host = hostOf(r->w);
  if (host && host->drawSystem(p)) return true;
  r->wantQtPaint = true;
  return false;
}

// An owner-draw combo box draws its selection field through the parent too.
static void drawComboField(WndRec* r, QComboBox* c) {
  if (!r->parent) return;
  QStyleOptionComboBox opt;
  opt.initFrom(c);
  opt.editable = c->isEditable();
  QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
  QPainter p(c);
  p.fillRect(field, c->palette().color(QPalette::Base));
  DRAWITEMSTRUCT d;
  d.CtlType = ODT_COMBOBOX;
  d.CtlID = r->id;
  d.itemID = c->count() == 0 ? -1 : c->currentIndex();
  d.itemAction = ODA_DRAWENTIRE;
  d.itemState = ODS_COMBOBOXEDIT | (c->hasFocus() ? ODS_FOCUS | ODS_SELECTED : 0) | (c->isEnabled() ? 0 : ODS_DISABLED);
  d.hwndItem = r->h;
  d.rcItem = {field.left(), field.top(), field.right() + 1, field.bottom() + 1};
  d.itemData = d.itemID >= 0 && d.itemID < int(r->itemData.size()) ? r->itemData[d.itemID] : 0;
  p.setClipRect(field);
  d.hDC = MakeDC(&p, r->h, false);
  SendMessage(r->parent, WM_DRAWITEM, r->id, (LPARAM)&d);
  DeleteDC(d.hDC);
}

// Colours of a system control from its parent (the colour query).
static void applyCtlColor(WndRec* r) {
  auto p = Rec(r->parent);
  if (!p || !p->obj || !r->w) return;
  QPixmap dummy(1, 1);
  QPainter painter(&dummy);
  HDC dc = MakeDC(&painter, r->h, false);
  QPalette pal = r->w->palette();
  // A writable edit and the lists are asked on the window colour, the rest on the face colour.
  // A disabled edit is asked on the window colour too: a control keeps the colours of its first
  // answer, and an edit disabled at first takes input later.
  bool field = r->kind == Kind::ListBox || r->kind == Kind::ComboBox || (r->kind == Kind::Edit && !(r->style & ES_READONLY));
  COLORREF t0 = ColorRefOf(pal.color(QPalette::Active, field ? QPalette::Text : QPalette::WindowText));
  COLORREF b0 = ColorRefOf(pal.color(QPalette::Active, field ? QPalette::Base : QPalette::Window));
  // The rest start from the colours the parent window was given, as its controls take them.
  bool parentSolid = p->obj->nClrPane.isNumber() && p->obj->oBrush && !GetBrushBitmap(p->obj->oBrush->hBrush);
  if (!field && parentSolid) {
    b0 = COLORREF(p->obj->nClrPane.asInt());
    if (p->obj->nClrText.isNumber()) t0 = COLORREF(p->obj->nClrText.asInt());
  }
  SetTextColor(dc, t0);
  SetBkColor(dc, b0);
  LRESULT brush = SendMessage(r->parent, WM_CTLCOLOR, dc, r->h);
  if (brush) {
    QColor tc = QColorOf(GetTextColor(dc));
    QColor bg = QColorOf(GetBrushColor(brush));
    QPalette np = pal;
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) np.setColor(QPalette::Active, role, tc), np.setColor(QPalette::Inactive, role, tc);
    if (!IsNullBrush(brush)) {
      for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) np.setColor(role, bg);
      // A disabled edit shows the face colour of its window under its grey text.
      if (r->kind == Kind::Edit && field)
        np.setColor(QPalette::Disabled, QPalette::Base,
                    QColorOf(parentSolid ? COLORREF(p->obj->nClrPane.asInt()) : GetSysColor(COLOR_BTNFACE)));
      if (r->kind == Kind::Static) r->w->setAutoFillBackground(GetBkMode(dc) != TRANSPARENT);
    } else if (r->kind == Kind::Static) {
      r->w->setAutoFillBackground(false);
    }
    if (np != pal) r->w->setPalette(np);
  }
  DeleteDC(dc);
}

// An owner-drawn list without items that has the focus: its owner draws the focus of
// item -1 over the first row's place.
static void drawEmptyListFocus(WndRec* r, QWidget* w) {
  auto l = qobject_cast<QListWidget*>(w);
  if (!l || l->count() || !l->hasFocus() || !r->parent) return;
  QPainter p(l->viewport());
  DRAWITEMSTRUCT d;
  d.CtlType = ODT_LISTBOX;
  d.CtlID = r->id;
  d.itemID = -1;
  d.itemAction = ODA_FOCUS;
  d.itemState = ODS_FOCUS;
  d.hwndItem = r->h;
  d.rcItem = {0, 0, l->viewport()->width(), l->fontMetrics().height() + 2};
  d.hDC = MakeDC(&p, r->h, false);
  SendMessage(r->parent, WM_DRAWITEM, r->id, (LPARAM)&d);
  DeleteDC(d.hDC);
}

void kitPaint(QWidget* w, KitHost* host, QPaintEvent* e) {
  HWND h = host->h;
  auto r = Rec(h);
  if (!r || r->kind == Kind::ListBox || r->kind == Kind::ComboBox || r->kind == Kind::ScrollBar || r->kind == Kind::MdiClient ||
      r->kind == Kind::Edit || r->kind == Kind::UpDown) {
    if (r && r->kind != Kind::MdiClient && r->kind != Kind::UpDown) applyCtlColor(r);
    if (r && r->kind == Kind::ComboBox && (r->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) {
      auto c = qobject_cast<QComboBox*>(w);
      host->sysPaint(e);
      drawComboField(r, c);
      return;
    }
    host->sysPaint(e);
    if (r && r->kind == Kind::ListBox && (r->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) drawEmptyListFocus(r, w);
    return;
  }
  if (r->kind != Kind::Plain && r->kind != Kind::Dialog) applyCtlColor(r);
  qreal dpr = w->devicePixelRatioF();
  QSize need = w->size() * dpr;
  if (r->backing.size() != need) {
    r->backing = QPixmap(need);
    r->backing.setDevicePixelRatio(dpr);
    r->backingValid = false;
  }
  if (!r->blitOnly || !r->backingValid) {
    r->backing.fill(Qt::transparent);
    r->wantQtPaint = false;
    r->inPaint = true;
    r->validated = false;
    TWindowPtr keep = r->obj;
    LRESULT res = 0;
    bool handled = objectHandles(r, WM_PAINT, 0, 0, res);
    r = Rec(h);
    if (!r) return;
    if (!handled && !r->validated) {
      QPainter p(&r->backing);
      SysDraw(r, &p);
    }
    r->inPaint = false;
    r->backingValid = true;
  }
  r->blitOnly = false;
  if (r->wantQtPaint) host->sysPaint(e);
  QPainter p(w);
  p.drawPixmap(0, 0, r->backing);
}

}  // namespace kit
