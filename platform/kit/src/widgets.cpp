// The Qt widgets behind the system's window classes, and the factory that makes them.
#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTimer>

#include "wnd.h"

namespace kit {

// ---------------------------------------------------------------- widgets
// The application's style, except that a combo's list drops as a list box below the box (with a
// scroll bar and its visible-row count), never as a menu laid over the box.
class ListDropStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};
QStyle* listDropStyle() {
  static QPointer<ListDropStyle> style;
  if (!style) {
    style = new ListDropStyle;
    style->setParent(QCoreApplication::instance());
  }
  return style;
}

class KitCombo : public QComboBox {
 public:
  explicit KitCombo(QWidget* parent) : QComboBox(parent) { setStyle(listDropStyle()); }
  void showPopup() override {
    NotifyParent(RecOf(this), CBN_DROPDOWN);
    QComboBox::showPopup();
    if (!view() || !view()->isVisible()) return;  // an empty list does not drop
    dropped = true;
    placeList();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    if (dropped) {
      dropped = false;
      NotifyParent(RecOf(this), CBN_CLOSEUP);
    }
  }
  bool dropped = false;

  // The dropped list lies below the box, or above it when it fits there only, and shows the
  // chosen item. It holds as many whole rows as there are items, at most the visible-row count
  // (CB_SETMINVISIBLE) and at most what fits on the screen; the height the combo was given
  // counts only under CBS_NOINTEGRALHEIGHT.
  void placeList() {
    QWidget* popup = view() ? view()->window() : nullptr;
    auto r = RecOf(this);
    if (!popup || popup == window() || !r) return;
    const bool integral = !(r->style & CBS_NOINTEGRALHEIGHT);
    int row = count() ? view()->sizeHintForRow(0) : 0;
    if (row <= 0) row = fontMetrics().height() + 2;
    const int frame = popup->height() - view()->viewport()->height();  // the list's edges
    int h = integral ? std::clamp(count(), 1, std::max(1, maxVisibleItems())) * row + frame
                     : std::max(r->dropHeight > height() ? r->dropHeight - height() : popup->height(), 8);
    const QPoint at = mapToGlobal(QPoint(0, 0));
    const QRect screenRect = screen() ? screen()->availableGeometry() : QRect();
    int roomBelow = h, roomAbove = 0;
    if (screenRect.isValid()) {
      roomBelow = screenRect.bottom() + 1 - (at.y() + height());
      roomAbove = at.y() - screenRect.top();
    }
    const bool below = h <= roomBelow || roomBelow >= roomAbove;
    const int room = below ? roomBelow : roomAbove;
    if (h > room) h = integral ? std::max(1, (room - frame) / row) * row + frame : std::max(room, 8);
    popup->setGeometry(at.x(), below ? at.y() + height() : at.y() - h, std::max(popup->width(), width()), h);
    // A row cut by a horizontal scroll bar is left out.
    const int shown = view()->viewport()->height();
    if (integral && shown > row && shown % row) {
      int less = shown % row;
      popup->setGeometry(at.x(), below ? at.y() + height() : at.y() - h + less, popup->width(), h - less);
    }
    const QModelIndex chosen = model()->index(currentIndex(), modelColumn(), rootModelIndex());
    if (chosen.isValid()) view()->scrollTo(chosen, QAbstractItemView::EnsureVisible);
  }

 protected:
  // A drop-down list with the focus shows its chosen text highlighted, as the system's does.
  void paintEvent(QPaintEvent* e) override {
    QComboBox::paintEvent(e);
    auto r = RecOf(this);
    if (isEditable() || !hasFocus() || dropped || !r || (r->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) return;
    QStyleOptionComboBox o;
    initStyleOption(&o);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, this).adjusted(1, 2, -1, -2);
    QPainter p(this);
    p.fillRect(field, palette().color(QPalette::Highlight));
    p.setPen(palette().color(QPalette::HighlightedText));
    p.drawText(field.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, currentText());
  }
  void focusInEvent(QFocusEvent* e) override {
    QComboBox::focusInEvent(e);
    update();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QComboBox::focusOutEvent(e);
    update();
  }
};

// The list box frames its current item with a dotted line in the item's text colour while it has
// the focus, as the system's does (one without a current item, its first row's place); an
// owner-drawn list leaves that to its owner.
class KitList : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QListWidget::paintEvent(e);
    auto r = RecOf(this);
    if (!hasFocus() || !r || (r->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) return;
    QModelIndex cur = currentIndex();
    QRect rc = cur.isValid() ? visualRect(cur) : QRect(0, 0, viewport()->width(), fontMetrics().height() + 2);
    if (rc.isEmpty()) return;
    bool selected = cur.isValid() && selectionModel() && selectionModel()->isSelected(cur);
    PaintFocusMark(viewport(), rc.adjusted(0, 0, -1, -1),
                   palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
  }
};

void PaintFocusMark(QWidget* viewport, const QRect& r, const QColor& c) {
  QPainter p(viewport);
  p.setPen(QPen(c, 0, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
}

// The up-down control: an up arrow over a down arrow, drawn as two small raised buttons. A press
// steps at once and again while the button is held; its parent gets each step as WM_VSCROLL.
class KitUpDown : public QWidget {
 public:
  explicit KitUpDown(QWidget* parent) : QWidget(parent) {
    repeat_.setSingleShot(false);
    QObject::connect(&repeat_, &QTimer::timeout, this, [this] {
      repeat_.setInterval(kRepeatInterval);
      step(pressed_ == 1 ? SB_LINEUP : SB_LINEDOWN);
    });
    if (parent) parent->installEventFilter(this);
  }
  // At the right edge inside the parent (inside an edit's frame), as high as its inside; an
  // edit parent keeps its text clear of the arrows.
  void place() {
    auto r = RecOf(this);
    QWidget* p = parentWidget();
    if (!r || r->w != this || !p || !(r->style & UDS_ALIGNRIGHT)) return;
    int f = 0;
    auto le = qobject_cast<QLineEdit*>(p);
    if (le && le->hasFrame()) f = le->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, le);
    setGeometry(p->width() - width() - f, f, width(), std::max(p->height() - 2 * f, 2));
    if (le) {
      QMargins m = le->textMargins();
      if (m.right() != width()) le->setTextMargins(m.left(), m.top(), width(), m.bottom());
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    int half = height() / 2;
    drawArrow(p, QRect(0, 0, width(), half), true, pressed_ == 1 && over_);
    drawArrow(p, QRect(0, half, width(), height() - half), false, pressed_ == 2 && over_);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return e->ignore();
    pressed_ = e->position().y() < height() / 2 ? 1 : 2;
    over_ = true;
    update();
    repeat_.start(kRepeatDelay);
    step(pressed_ == 1 ? SB_LINEUP : SB_LINEDOWN);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!pressed_) return;
    // Held outside its arrow, the button rises and does not repeat until the pointer is back.
    int half = height() / 2;
    QRect arrow = pressed_ == 1 ? QRect(0, 0, width(), half) : QRect(0, half, width(), height() - half);
    bool in = arrow.contains(e->position().toPoint());
    if (in == over_) return;
    over_ = in;
    if (in) repeat_.start(kRepeatInterval);
    else repeat_.stop();
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && pressed_) release();
  }
  void showEvent(QShowEvent*) override { place(); }
  void hideEvent(QHideEvent*) override {
    if (pressed_) release();
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::EnabledChange) {
      if (!isEnabled() && pressed_) release();
      update();
    }
    QWidget::changeEvent(e);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == parentWidget() && e->type() == QEvent::Resize) place();
    return QWidget::eventFilter(o, e);
  }

 private:
  static constexpr int kRepeatDelay = 400, kRepeatInterval = 80;
  void release() {
    pressed_ = 0;
    over_ = false;
    repeat_.stop();
    update();
    step(SB_ENDSCROLL);
  }
  void step(int code) {
    HWND h = HandleOf(this);
    auto r = Rec(h);
    if (!r || r->w != this || !r->parent) return;
    SendMessage(r->parent, WM_VSCROLL, MAKELONG(code, 0), h);
  }
  void drawArrow(QPainter& p, const QRect& rc, bool up, bool down) const {
    auto c = [](int i) { return QColorOf(GetSysColor(i)); };
    p.fillRect(rc, c(COLOR_BTNFACE));
    QRect o = rc.adjusted(0, 0, -1, -1), i = o.adjusted(1, 1, -1, -1);
    auto frame = [&p](const QRect& f, const QColor& topLeft, const QColor& bottomRight) {
      p.setPen(topLeft);
      p.drawLine(f.topLeft(), f.topRight());
      p.drawLine(f.topLeft(), f.bottomLeft());
      p.setPen(bottomRight);
      p.drawLine(f.bottomLeft(), f.bottomRight());
      p.drawLine(f.topRight(), f.bottomRight());
    };
    if (down) {
      p.setPen(c(COLOR_BTNSHADOW));
      p.drawRect(o);
    } else {
      frame(o, c(COLOR_3DLIGHT), c(COLOR_3DDKSHADOW));
      frame(i, c(COLOR_BTNHIGHLIGHT), c(COLOR_BTNSHADOW));
    }
    // A solid triangle, one pixel row at a time, centred (one pixel lower and righter pressed).
    int k = std::max(1, std::min((rc.width() - 6) / 2, (rc.height() - 4) / 2));
    int cx = rc.left() + (rc.width() - 1) / 2 + (down ? 1 : 0);
    int top = rc.top() + (rc.height() - (k + 1)) / 2 + (down ? 1 : 0);
    auto triangle = [&](int dx, const QColor& col) {
      p.setPen(col);
      for (int row = 0; row <= k; ++row) {
        int half = up ? row : k - row;
        p.drawLine(cx - half + dx, top + row + dx, cx + half + dx, top + row + dx);
      }
    };
    if (isEnabled()) {
      triangle(0, c(COLOR_BTNTEXT));
    } else {
      triangle(1, c(COLOR_BTNHIGHLIGHT));
      triangle(0, c(COLOR_GRAYTEXT));
    }
  }
  QTimer repeat_;
  int pressed_ = 0;  // 1 the up arrow, 2 the down arrow
  bool over_ = false;
};

template <class B>
class KitW : public B, public KitHost {
 public:
  template <class... A> explicit KitW(A&&... a) : B(std::forward<A>(a)...) {}
  void sysPaint(QPaintEvent* e) override { B::paintEvent(e); }
  bool sysEvent(QEvent* e) override { return B::event(e); }
  bool drawSystem(QPainter* p) override {
    if constexpr (std::is_base_of_v<QRadioButton, B>) {
      QStyleOptionButton o;
      this->initStyleOption(&o);
      focusMark(o);
      this->style()->drawControl(QStyle::CE_RadioButton, &o, p, this);
      return true;
    } else if constexpr (std::is_base_of_v<QCheckBox, B>) {
      QStyleOptionButton o;
      this->initStyleOption(&o);
      focusMark(o);
      this->style()->drawControl(QStyle::CE_CheckBox, &o, p, this);
      return true;
    } else if constexpr (std::is_base_of_v<QPushButton, B>) {
      QStyleOptionButton o;
      this->initStyleOption(&o);
      this->style()->drawControl(QStyle::CE_PushButton, &o, p, this);
      return true;
    } else if constexpr (std::is_base_of_v<QGroupBox, B>) {
      // An etched frame from half the text height down, the title on its top line over
      // the face colour, as the system's group box is drawn.
      QFontMetrics fm(this->font());
      int top = fm.height() / 2, w = this->width(), h = this->height();
      p->setPen(QColorOf(GetSysColor(COLOR_BTNSHADOW)));
      p->setBrush(Qt::NoBrush);
      p->drawRect(0, top, w - 2, h - top - 2);
      p->setPen(QColorOf(GetSysColor(COLOR_BTNHIGHLIGHT)));
      p->drawLine(1, top + 1, w - 3, top + 1);
      p->drawLine(1, top + 1, 1, h - 3);
      p->drawLine(0, h - 1, w - 1, h - 1);
      p->drawLine(w - 1, top, w - 1, h - 1);
      QString title = this->title();
      if (!title.isEmpty()) {
        int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine;
        QRect tr = fm.boundingRect(QRect(0, 0, w, h), flags, title);
        tr.moveTo(8, 0);
        tr.adjust(-2, 0, 2, 0);
        p->fillRect(tr, this->palette().color(QPalette::Window));
        p->setPen(this->palette().color(this->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p->drawText(tr, flags | Qt::AlignHCenter, title);
      }
      return true;
    } else {
      return false;
    }
  }
  // A radio button or check box with the focus shows its focus mark, however the focus came.
  void focusMark(QStyleOptionButton& o) const {
    if (this->hasFocus()) o.state |= QStyle::State_KeyboardFocusChange;
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    bool out = false;
    Guarded([&] { out = filter(o, e); });
    return out;
  }
  // A part lies between this window and its own descendants that are windows: the buttons of
  // a dialog on the MDI area are the dialog's, not the area's.
  bool ownPart(QWidget* part) const {
    for (QWidget* p = part; p && p != this; p = p->parentWidget())
      if (p->property("kitH").isValid()) return false;
    return true;
  }
  bool filter(QObject* o, QEvent* e) {
    // Only the widget's own parts (viewport, line edit) are filtered here. Some Qt widgets
    // (the MDI area) also install themselves on the whole application: what is meant for
    // other windows, a dialog above all, passes untouched.
    auto part = o->isWidgetType() ? static_cast<QWidget*>(o) : nullptr;
    if (h && part && part != this && this->isAncestorOf(part) && ownPart(part)) {
      switch (e->type()) {
        case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: case QEvent::Wheel: case QEvent::FocusIn: case QEvent::FocusOut: {
          bool res = false;
          if (kitEvent(this, h, e, res)) return true;
          break;
        }
        default: break;
      }
    }
    return B::eventFilter(o, e);
  }

 protected:
  bool event(QEvent* e) override {
    bool out = false;
    Guarded([&] {
      if (h) {
        bool res = false;
        if (kitEvent(this, h, e, res)) {
          out = res;
          return;
        }
      }
      out = B::event(e);
    });
    return out;
  }
  void paintEvent(QPaintEvent* e) override {
    Guarded([&] { kitPaint(this, this, e); });
  }
};


// ---- owner-draw items
class OwnerDrawDelegate : public QStyledItemDelegate {
 public:
  OwnerDrawDelegate(HWND h, int type, bool variable, QObject* parent)
      : QStyledItemDelegate(parent), h_(h), type_(type), variable_(variable) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override {
    auto r = Rec(h_);
    if (!r || !r->parent) return QStyledItemDelegate::paint(p, opt, idx);
    DRAWITEMSTRUCT d;
    d.CtlType = type_;
    d.CtlID = r->id;
    d.itemID = idx.row();
    d.itemAction = ODA_DRAWENTIRE;
    d.itemState = (opt.state & QStyle::State_Selected ? ODS_SELECTED : 0) | (opt.state & QStyle::State_HasFocus ? ODS_FOCUS : 0) |
                  (opt.state & QStyle::State_Enabled ? 0 : ODS_DISABLED);
    d.hwndItem = h_;
    // A list scrolled across keeps its item origin at x = 0: the painter carries the scroll.
    d.rcItem = {0, opt.rect.top(), opt.rect.width(), opt.rect.bottom() + 1};
    d.itemData = idx.row() < int(r->itemData.size()) ? r->itemData[idx.row()] : 0;
    p->save();
    p->translate(opt.rect.left(), 0);
    d.hDC = MakeDC(p, h_, false);
    SendMessage(r->parent, WM_DRAWITEM, r->id, (LPARAM)&d);
    DeleteDC(d.hDC);
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& idx) const override {
    QSize s = QStyledItemDelegate::sizeHint(opt, idx);
    auto r = Rec(h_);
    if (!r || !r->parent) return s;
    MEASUREITEMSTRUCT m;
    m.CtlType = type_;
    m.CtlID = r->id;
    m.itemID = variable_ ? idx.row() : 0;
    m.itemHeight = s.height();
    m.itemWidth = s.width();
    SendMessage(r->parent, WM_MEASUREITEM, r->id, (LPARAM)&m);
    return QSize(s.width(), m.itemHeight > 0 ? m.itemHeight : s.height());
  }
  HWND h_;
  int type_;
  bool variable_;
};

static void checkRadioGroup(WndRec* r) {
  // Auto radio buttons: uncheck the other radios of the group (WS_GROUP starts a group).
  auto p = Rec(r->parent);
  if (!p) return;
  auto& ch = p->children;
  auto it = std::find(ch.begin(), ch.end(), r->h);
  if (it == ch.end()) return;
  auto isRadio = [](WndRec* x) { return x && x->kind == Kind::Button && ((x->style & 15) == 4 || (x->style & 15) == 9); };
  auto start = it;
  while (start != ch.begin() && !(Rec(*start)->style & WS_GROUP) && isRadio(Rec(*(start - 1)))) --start;
  for (auto j = start; j != ch.end(); ++j) {
    auto x = Rec(*j);
    if (j != start && x && (x->style & WS_GROUP)) break;
    if (!isRadio(x)) break;
    if (x != r)
      if (auto rb = qobject_cast<QRadioButton*>(x->w.data())) rb->setChecked(false);
  }
}

// The Qt widget for the window's class and style; its signals notify the parent window.
QWidget* MakeWidget(WndRec* r, const std::string& up, const std::string& text, QWidget* parent) {
  long long st = r->style;
  QWidget* w = nullptr;
  HWND h = r->h;
  switch (r->kind) {
    case Kind::Edit: {
      if (st & ES_MULTILINE) {
        auto e = new KitW<QPlainTextEdit>(parent);
        e->setPlainText(Q(text));
        e->setReadOnly(st & ES_READONLY);
        if (!(st & WS_VSCROLL)) e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (!(st & WS_HSCROLL)) e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        e->viewport()->installEventFilter(e);
        QObject::connect(e, &QPlainTextEdit::textChanged, e, [h] { NotifyParent(Rec(h), EN_CHANGE); });
        w = e;
      } else {
        auto e = new KitW<QLineEdit>(parent);
        e->setText(Q(text));
        e->setReadOnly(st & ES_READONLY);
        e->setFrame(st & WS_BORDER);
        if (st & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
        if (st & ES_RIGHT) e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        else if (st & ES_CENTER) e->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        QObject::connect(e, &QLineEdit::textChanged, e, [h] { NotifyParent(Rec(h), EN_CHANGE); });
        w = e;
      }
      break;
    }
    case Kind::Button: {
      int type = int(st & 15);
      QAbstractButton* b = nullptr;
      if (type == BS_GROUPBOX) {
        auto g = new KitW<QGroupBox>(parent);
        g->setTitle(Q(text));
        // A group box only frames its neighbours: clicks go through it to the controls it
        // covers, whatever their order in the dialog.
        g->setAttribute(Qt::WA_TransparentForMouseEvents);
        w = g;
        break;
      }
      bool autoType = false;
      if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
        auto c = new KitW<QCheckBox>(parent);
        c->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
        autoType = type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE;
        b = c;
      } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        auto c = new KitW<QRadioButton>(parent);
        c->setAutoExclusive(false);
        autoType = type == BS_AUTORADIOBUTTON;
        b = c;
      } else {
        auto c = new KitW<QPushButton>(parent);
        c->setAutoDefault(false);
        c->setDefault(type == BS_DEFPUSHBUTTON);
        b = c;
      }
      b->setText(Q(text));
      b->setShortcut(QKeySequence());
      if (!autoType && b->isCheckable()) {
        // The program toggles plain check boxes and radio buttons itself.
        QObject::connect(b, &QAbstractButton::clicked, b, [b](bool) {
          QSignalBlocker bl(b);
          b->setChecked(!b->isChecked());
        });
      }
      if (type == BS_AUTORADIOBUTTON)
        QObject::connect(b, &QAbstractButton::clicked, b, [b, h](bool) {
          // A click on the chosen button leaves it chosen.
          if (!b->isChecked()) {
            QSignalBlocker bl(b);
            b->setChecked(true);
          }
          if (auto rr = Rec(h)) checkRadioGroup(rr);
        });
      QObject::connect(b, &QAbstractButton::clicked, b, [h](bool) { NotifyParent(Rec(h), BN_CLICKED); });
      w = b;
      break;
    }
    case Kind::Static: {
      auto s = new KitW<QFrame>(parent);
      if (st & SS_SUNKEN) s->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      w = s;
      break;
    }
    case Kind::ListBox: {
      auto l = new KitW<KitList>(parent);
      l->setSelectionMode((st & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
      l->setSortingEnabled(st & LBS_SORT);
      l->setUniformItemSizes(!(st & LBS_OWNERDRAWVARIABLE));
      if (st & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))
        l->setItemDelegate(new OwnerDrawDelegate(h, ODT_LISTBOX, st & LBS_OWNERDRAWVARIABLE, l));
      if (!(st & WS_HSCROLL)) l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      l->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);  // positions in pixels
      l->viewport()->installEventFilter(l);
      QObject::connect(l, &QListWidget::currentRowChanged, l, [h](int) {
        auto rr = Rec(h);
        if (rr && (rr->style & LBS_NOTIFY)) NotifyParent(rr, LBN_SELCHANGE);
      });
      QObject::connect(l, &QListWidget::itemDoubleClicked, l, [h](QListWidgetItem*) {
        auto rr = Rec(h);
        if (rr && (rr->style & LBS_NOTIFY)) NotifyParent(rr, LBN_DBLCLK);
      });
      w = l;
      break;
    }
    case Kind::ComboBox: {
      auto c = new KitW<KitCombo>(parent);
      int type = int(st & 3);
      c->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
      c->setInsertPolicy(QComboBox::NoInsert);
      c->setMaxVisibleItems(r->minVisible);
      if (st & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))
        c->setItemDelegate(new OwnerDrawDelegate(h, ODT_COMBOBOX, st & CBS_OWNERDRAWVARIABLE, c));
      if (c->lineEdit()) {
        c->lineEdit()->installEventFilter(c);
        QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [h](const QString&) { NotifyParent(Rec(h), CBN_EDITCHANGE); });
      }
      QObject::connect(c, QOverload<int>::of(&QComboBox::activated), c, [h](int) { NotifyParent(Rec(h), CBN_SELCHANGE); });
      w = c;
      break;
    }
    case Kind::ScrollBar: {
      auto s = new KitW<QScrollBar>((st & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
      // A scroll bar set by range and position has no page: its thumb is a small box.
      s->setPageStep(0);
      QObject::connect(s, &QAbstractSlider::actionTriggered, s, [h, s](int action) {
        auto rr = Rec(h);
        if (!rr) return;
        int code = SB_ENDSCROLL;
        switch (action) {
          case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
          case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
          case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
          case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
          case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
          case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
          case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
        }
        int msg = (rr->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        if (rr->parent) SendMessage(rr->parent, msg, MAKELONG(code, s->sliderPosition()), rr->id >= 0xFFF0 ? 0 : h);
      });
      w = s;
      break;
    }
    case Kind::UpDown: {
      auto u = new KitW<KitUpDown>(parent);
      w = u;
      break;
    }
    case Kind::MdiClient: {
      auto m = new KitW<QMdiArea>(parent);
      m->setBackground(QColorOf(GetSysColor(COLOR_APPWORKSPACE)));
      w = m;
      break;
    }
    default: {
      auto p = new KitW<QWidget>(parent);
      w = p;
      break;
    }
  }
  (void)up;
  return w;
}

void ApplyFont(WndRec* r, HGDI font) {
  r->font = font;
  if (r->w) r->w->setFont(font ? QFontOf(font) : QApplication::font());
}

}  // namespace kit
