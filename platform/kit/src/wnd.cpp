// The window system: handle table, Qt widgets behind windows, event translation, messages.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFocusEvent>
#include <QCursor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWheelEvent>
#include <cstring>
#include <map>
#include <unordered_map>

#include "internal.h"
#include "kit/services.h"
#include "kit/modal.h"
#include "rt/console.h"
#include "rt/error.h"
#include "rt/text.h"

namespace kit {

// ---------------------------------------------------------------- basics
QString Q(const std::string& s) { return QString::fromUtf8(rt::cp1252ToUtf8(s)); }
std::string S(const QString& s) { return rt::utf8ToCp1252(s.toUtf8().toStdString()); }
std::string Upper(std::string s) {
  for (auto& c : s) c = char(toupper((unsigned char)c));
  return s;
}
QString MnemonicText(const std::string& s) { return Q(s); }

COLORREF GetSysColor(int i) {
  switch (i) {
    case COLOR_SCROLLBAR: return RGB(212, 208, 200);
    case COLOR_BACKGROUND: return RGB(58, 110, 165);
    case COLOR_ACTIVECAPTION: return RGB(10, 36, 106);
    case COLOR_INACTIVECAPTION: return RGB(128, 128, 128);
    case COLOR_MENU: return RGB(212, 208, 200);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_MENUTEXT: case COLOR_WINDOWTEXT: case COLOR_BTNTEXT: case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: case COLOR_HIGHLIGHTTEXT: case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_APPWORKSPACE: return RGB(128, 128, 128);
    case COLOR_HIGHLIGHT: return RGB(10, 36, 106);
    case COLOR_BTNFACE: return RGB(212, 208, 200);
    case COLOR_BTNSHADOW: case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_3DDKSHADOW: return RGB(64, 64, 64);
    case COLOR_3DLIGHT: return RGB(212, 208, 200);
    case COLOR_INFOBK: return RGB(255, 255, 225);
  }
  return 0;
}

static bool g_init = false;
static bool g_keyWait = false;  // the program waits for a key in the runtime's queue
static HWND g_mainWnd = 0;
static bool g_inMain = false;
static int g_argc = 1;
static char g_arg0[] = "rodavantis";
static char* g_argv[] = {g_arg0, nullptr};

void Init() {
  if (g_init) return;
  g_init = true;
  if (!QApplication::instance()) new QApplication(g_argc, g_argv);
  if (auto st = QStyleFactory::create("Fusion")) QApplication::setStyle(st);
  QPalette pal;
  auto c = [](int i) { return QColorOf(GetSysColor(i)); };
  pal.setColor(QPalette::Window, c(COLOR_BTNFACE));
  pal.setColor(QPalette::WindowText, c(COLOR_WINDOWTEXT));
  pal.setColor(QPalette::Base, c(COLOR_WINDOW));
  pal.setColor(QPalette::AlternateBase, c(COLOR_BTNFACE));
  pal.setColor(QPalette::Text, c(COLOR_WINDOWTEXT));
  pal.setColor(QPalette::Button, c(COLOR_BTNFACE));
  pal.setColor(QPalette::ButtonText, c(COLOR_BTNTEXT));
  pal.setColor(QPalette::Highlight, c(COLOR_HIGHLIGHT));
  pal.setColor(QPalette::HighlightedText, c(COLOR_HIGHLIGHTTEXT));
  pal.setColor(QPalette::ToolTipBase, c(COLOR_INFOBK));
  pal.setColor(QPalette::ToolTipText, c(COLOR_INFOTEXT));
  pal.setColor(QPalette::Disabled, QPalette::Text, c(COLOR_GRAYTEXT));
  pal.setColor(QPalette::Disabled, QPalette::WindowText, c(COLOR_GRAYTEXT));
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, c(COLOR_GRAYTEXT));
  QApplication::setPalette(pal);
  QFont f("Liberation Sans");
  f.setPixelSize(11);
  QApplication::setFont(f);
  QApplication::setDoubleClickInterval(500);
  QApplication::setQuitOnLastWindowClosed(false);
  // Qt's own dialogs (file, colour, print choosers) speak the program's language.
  auto qtEs = new QTranslator(QCoreApplication::instance());
  if (qtEs->load(QLocale(QLocale::Spanish), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qtEs);
  // A program waiting for a key (INKEY with a time) waits in the message loop: windows stay
  // alive and a key pressed meanwhile goes to the program's key queue.
  rt::setIdleHook([] {
    if (g_keyWait) return;
    g_keyWait = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    g_keyWait = false;
  });
  if (HGDI icon = LoadIcon("Brunelvs")) {
    if (auto img = ImageOf(icon)) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(*img)));
    DeleteObject(icon);
  }
}
bool IsInit() { return g_init; }

void Guarded(const std::function<void()>& f) {
  try {
    f();
  } catch (const rt::BreakException&) {
    // abandoned by BREAK: the event ends here
  } catch (const std::exception& e) {
    qWarning("kit: %s", e.what());
  }
}

// ---------------------------------------------------------------- handle table
static std::unordered_map<HWND, std::unique_ptr<WndRec>> g_wnds;
static std::vector<HWND> g_order;  // creation order
static HWND g_nextH = 0x10000;
static HWND g_focusH = 0, g_lastKilled = 0, g_capture = 0;

WndRec* Rec(HWND h) {
  auto it = g_wnds.find(h);
  return it == g_wnds.end() ? nullptr : it->second.get();
}
HWND HandleOf(const QWidget* w) {
  for (const QObject* o = w; o; o = o->parent()) {
    QVariant v = o->property("kitH");
    if (v.isValid()) {
      HWND h = v.toLongLong();
      if (Rec(h)) return h;
    }
  }
  return 0;
}
WndRec* RecOf(const QWidget* w) { return Rec(HandleOf(w)); }
QWidget* WidgetOf(HWND h) {
  auto r = Rec(h);
  return r ? r->w.data() : nullptr;
}
bool IsWindow(HWND h) { return Rec(h) != nullptr; }
std::vector<HWND> AllWindows() {
  std::vector<HWND> v;
  for (auto h : g_order)
    if (Rec(h)) v.push_back(h);
  return v;
}

// ---------------------------------------------------------------- dispatch
static LRESULT toResult(const rt::Value& v) {
  if (v.isNumber()) return v.asInt();
  if (v.isLogical()) return v.asBool() ? 1 : 0;
  return 0;
}
// Runs the object's handler; answers true when it handled the message.
static bool objectHandles(WndRec* r, int msg, WPARAM wp, LPARAM lp, LRESULT& res) {
  if (!r || !r->obj) return false;
  TWindowPtr keep = r->obj;
  // The handler may destroy the window and its record: read what is needed before.
  const bool isDialog = r->isDialog;
  r = nullptr;
  rt::Value v = keep->HandleEvent(msg, wp, lp);
  if (v.isNil()) return false;
  // A dialog's procedure answering false leaves the message to the dialog's default handling.
  if (isDialog && v.isLogical() && !v.asBool() && msg != WM_INITDIALOG) return false;
  res = toResult(v);
  return true;
}

LRESULT SendMessage(HWND h, int msg, WPARAM wp, LPARAM lp) {
  auto r = Rec(h);
  if (!r) return 0;
  LRESULT res = 0;
  if (objectHandles(r, msg, wp, lp, res)) return res;
  return DefWindowProc(h, msg, wp, lp);
}

bool PostMessage(HWND h, int msg, WPARAM wp, LPARAM lp) {
  if (!Rec(h) || !QCoreApplication::instance()) return false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [h, msg, wp, lp] { Guarded([&] { SendMessage(h, msg, wp, lp); }); }, Qt::QueuedConnection);
  return true;
}

// Notification to the parent: WM_COMMAND(MAKELONG(id, code), hwnd).
void NotifyParent(WndRec* r, int code) {
  if (!r || !r->parent) return;
  SendMessage(r->parent, WM_COMMAND, MAKELONG(r->id, code), r->h);
}

// ---------------------------------------------------------------- widgets
struct KitHost {
  HWND h = 0;
  virtual ~KitHost() = default;
  virtual void sysPaint(QPaintEvent* e) = 0;
  virtual bool sysEvent(QEvent* e) = 0;
  virtual bool drawSystem(QPainter* p) = 0;
};

static bool kitEvent(QWidget* w, HWND h, QEvent* e, bool& result);
static void sizeChanged(HWND h);
static void kitPaint(QWidget* w, KitHost* host, QPaintEvent* e);

class KitCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  void showPopup() override {
    NotifyParent(RecOf(this), CBN_DROPDOWN);
    QComboBox::showPopup();
    dropped = true;
    // The list drops below the box, down to the height the combo was given.
    QWidget* popup = view() ? view()->window() : nullptr;
    auto r = RecOf(this);
    if (popup && popup != window() && r) {
      QPoint below = mapToGlobal(QPoint(0, height()));
      int h = r->dropHeight > height() ? r->dropHeight - height() : popup->height();
      popup->setGeometry(below.x(), below.y(), std::max(popup->width(), width()), std::max(h, 8));
    }
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    if (dropped) {
      dropped = false;
      NotifyParent(RecOf(this), CBN_CLOSEUP);
    }
  }
  bool dropped = false;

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
      this->style()->drawControl(QStyle::CE_RadioButton, &o, p, this);
      return true;
    } else if constexpr (std::is_base_of_v<QCheckBox, B>) {
      QStyleOptionButton o;
      this->initStyleOption(&o);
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

static KitHost* hostOf(QWidget* w) { return dynamic_cast<KitHost*>(w); }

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

// ---- class of a window
static Kind kindOf(const std::string& up) {
  if (up == "EDIT") return Kind::Edit;
  if (up == "BUTTON") return Kind::Button;
  if (up == "STATIC") return Kind::Static;
  if (up == "LISTBOX") return Kind::ListBox;
  if (up == "COMBOBOX") return Kind::ComboBox;
  if (up == "SCROLLBAR") return Kind::ScrollBar;
  if (up == "#32770") return Kind::Dialog;
  if (up == "MDICLIENT") return Kind::MdiClient;
  return Kind::Plain;
}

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
        QObject::connect(b, &QAbstractButton::clicked, b, [h](bool) {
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
      auto l = new KitW<QListWidget>(parent);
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

// A window of its own without a title shows a blank title bar, not the program's name the
// window manager would put there; the kit still answers an empty text.
static QString shownTitle(const std::string& text) { return text.empty() ? QStringLiteral(" ") : Q(text); }

HWND CreateWindow(const std::string& cls, const std::string& text, long long style, int x, int y, int w, int hgt,
                  HWND parent, int id, long long exStyle) {
  Init();
  auto rec = std::make_unique<WndRec>();
  WndRec* r = rec.get();
  r->h = g_nextH++;
  r->cls = cls;
  std::string up = Upper(cls);
  r->kind = kindOf(up);
  r->style = style;
  r->exStyle = exStyle;
  r->id = id;
  auto pr = Rec(parent);
  bool child = (style & WS_CHILD) && pr;
  r->parent = child ? parent : 0;
  r->editText = text;
  QWidget* qp = nullptr;
  bool mdiChild = false;
  if (child) {
    qp = pr->w;
    if (pr->kind == Kind::MdiClient) {
      mdiChild = (exStyle & 0x40) != 0;
      auto area = qobject_cast<QMdiArea*>(pr->w.data());
      qp = mdiChild || !area ? nullptr : area->viewport();
    }
  }
  g_wnds[r->h] = std::move(rec);
  g_order.push_back(r->h);
  QWidget* widget = MakeWidget(r, up, text, qp);
  r->w = widget;
  widget->setProperty("kitH", QVariant::fromValue<qlonglong>(r->h));
  if (auto host = hostOf(widget)) host->h = r->h;
  widget->setAttribute(Qt::WA_DeleteOnClose, false);
  // Windows reports every pointer move over a window, with or without a button held.
  widget->setMouseTracking(true);
  if (auto sa = qobject_cast<QAbstractScrollArea*>(widget)) sa->viewport()->setMouseTracking(true);
  if (!child) {
    Qt::WindowFlags f = (style & WS_POPUP) ? Qt::Window : Qt::Window;
    if (r->kind == Kind::Dialog || (style & DS_MODALFRAME)) f = Qt::Dialog;
    if ((style & WS_POPUP) && !((style & WS_CAPTION) == WS_CAPTION))
      f = (r->kind == Kind::Dialog ? Qt::Dialog : Qt::Tool) | Qt::FramelessWindowHint;  // pop-up without caption
    f |= Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION) f |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX && !(style & WS_CHILD) && (style & WS_SYSMENU)) f |= Qt::WindowMinimizeButtonHint;
    if (auto ow = WidgetOf(parent)) {
      widget->setParent(ow->window(), f);
    } else {
      widget->setWindowFlags(f);
    }
    widget->setWindowTitle(shownTitle(text));
  }
  if (child) pr->children.push_back(r->h);
  if (mdiChild) {
    auto area = qobject_cast<QMdiArea*>(pr->w.data());
    QMdiSubWindow* sub = area->addSubWindow(widget);
    sub->setWindowTitle(Q(text));
    widget->setWindowTitle(Q(text));
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->setGeometry(x, y, std::max(w, 0), std::max(hgt, 0));
    if (style & WS_VISIBLE) sub->show();
  }
  if (r->kind == Kind::Button || r->kind == Kind::Edit || r->kind == Kind::ListBox || r->kind == Kind::ComboBox ||
      r->kind == Kind::ScrollBar)
    widget->setFocusPolicy((style & WS_TABSTOP) || true ? Qt::StrongFocus : Qt::ClickFocus);
  if (r->kind == Kind::Static) widget->setFocusPolicy(Qt::NoFocus);
  if (r->kind == Kind::Plain || r->kind == Kind::Dialog) widget->setFocusPolicy(Qt::ClickFocus);
  // A drop-down combo is drawn at the height of its edit box; the height given is that of the
  // box with its dropped list.
  if (r->kind == Kind::ComboBox && (style & 3) != CBS_SIMPLE) {
    r->dropHeight = hgt;
    hgt = std::min(hgt, kComboBoxHeight);
  }
  if (!mdiChild && !child) {
    // A window of its own is placed by its frame, as MoveWindow places it.
    widget->move(x, y);
    widget->resize(std::max(w, 0), std::max(hgt, 0));
  } else if (!mdiChild) {
    widget->setGeometry(x, y, std::max(w, 0), std::max(hgt, 0));
  }
  if (!child && !(style & WS_THICKFRAME)) {
    widget->setFixedSize(std::max(w, 0), std::max(hgt, 0));  // no sizing border: the user cannot resize it
    widget->setProperty("kitFixed", true);
  }
  if (style & WS_DISABLED) widget->setEnabled(false);
  if (style & WS_VISIBLE) widget->show();
  else if (child) widget->hide();
  SendMessage(r->h, WM_CREATE, 0, 0);
  return r->h;
}

static void destroyRec(HWND h) {
  auto r = Rec(h);
  if (!r || r->destroying) return;
  r->destroying = true;
  if (g_capture == h) ReleaseCapture();
  SendMessage(h, WM_DESTROY, 0, 0);
  // Owned top-level windows (dialogs, pop-ups) go before their owner.
  if (QWidget* me = Rec(h) ? Rec(h)->w.data() : nullptr) {
    std::vector<HWND> owned;
    for (auto& [k, o] : g_wnds)
      if (k != h && !o->parent && o->w && o->w->parentWidget() == me) owned.push_back(k);
    for (HWND o : owned) destroyRec(o);
  }
  r = Rec(h);
  if (!r) return;
  for (HWND c : std::vector<HWND>(r->children)) destroyRec(c);
  r = Rec(h);
  if (!r) return;
  SendMessage(h, WM_NCDESTROY, 0, 0);
  if (r->isModal && r->modalToken) EndLoop(r->modalToken, r->dlgResult);
  if (h == g_mainWnd && g_inMain) QCoreApplication::exit(0);
  DeRegDialog(h);
  if (auto p = Rec(r->parent)) {
    auto& v = p->children;
    v.erase(std::remove(v.begin(), v.end(), h), v.end());
  }
  if (r->obj) {
    if (r->obj->hWnd == h) r->obj->hWnd = 0;
    r->obj->lDestroyed = true;
  }
  QWidget* w = r->w;
  if (w) {
    if (auto host = hostOf(w)) host->h = 0;
    w->setProperty("kitH", QVariant());
  }
  if (g_focusH == h) g_focusH = 0;
  if (g_lastKilled == h) g_lastKilled = 0;
  TWindowPtr keep = r->obj;
  g_wnds.erase(h);
  g_order.erase(std::remove(g_order.begin(), g_order.end(), h), g_order.end());
  DestroyGdiForWindow(h);
  if (auto sub = w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr) {
    sub->hide();
    sub->deleteLater();
  } else if (w) {
    w->hide();
    w->deleteLater();
  }
}
bool DestroyWindow(HWND h) {
  if (!Rec(h)) return false;
  destroyRec(h);
  return true;
}

// ---------------------------------------------------------------- text
std::string GetWindowText(HWND h) {
  auto r = Rec(h);
  if (!r || !r->w) return {};
  QWidget* w = r->w;
  switch (r->kind) {
    case Kind::Edit:
      if (auto e = qobject_cast<QLineEdit*>(w)) return S(e->text());
      if (auto e = qobject_cast<QPlainTextEdit*>(w)) return S(e->toPlainText().replace("\n", "\r\n"));
      break;
    case Kind::Button:
      if (auto b = qobject_cast<QAbstractButton*>(w)) return S(b->text());
      if (auto g = qobject_cast<QGroupBox*>(w)) return S(g->title());
      break;
    case Kind::ComboBox:
      if (auto c = qobject_cast<QComboBox*>(w)) return S(c->currentText());
      break;
    case Kind::ListBox: {
      auto l = qobject_cast<QListWidget*>(w);
      if (l && l->currentItem()) return S(l->currentItem()->text());
      return {};
    }
    case Kind::Frame: case Kind::MdiChild: case Kind::Dialog: case Kind::Plain:
      if (w->isWindow() || qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        return w->windowTitle() == QStringLiteral(" ") ? std::string() : S(w->windowTitle());
      return r->editText;
    default: break;
  }
  return r->editText;
}

void SetWindowText(HWND h, const std::string& text) {
  auto r = Rec(h);
  if (!r || !r->w) return;
  QWidget* w = r->w;
  r->editText = text;
  switch (r->kind) {
    case Kind::Edit:
      // As a system edit field: a new text is shown from its first character.
      if (auto e = qobject_cast<QLineEdit*>(w)) {
        e->setText(Q(text));
        e->setCursorPosition(0);
      }
      if (auto e = qobject_cast<QPlainTextEdit*>(w)) e->setPlainText(Q(text).replace("\r\n", "\n"));
      break;
    case Kind::Button:
      if (auto b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(Q(text));
        b->setShortcut(QKeySequence());
      }
      if (auto g = qobject_cast<QGroupBox*>(w)) g->setTitle(Q(text));
      break;
    case Kind::ComboBox:
      if (auto c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable()) c->setEditText(Q(text));
        else {
          int i = c->findText(Q(text), Qt::MatchFixedString);
          c->setCurrentIndex(i);
        }
      }
      break;
    default:
      if (w->isWindow()) w->setWindowTitle(shownTitle(text));
      else if (qobject_cast<QMdiSubWindow*>(w->parentWidget())) w->setWindowTitle(Q(text));
      if (auto sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) sub->setWindowTitle(Q(text));
      w->update();
      break;
  }
}

std::string GetClassName(HWND h) {
  auto r = Rec(h);
  if (!r) return {};
  switch (r->kind) {
    case Kind::Button: return "Button";
    case Kind::Static: return "Static";
    case Kind::Edit: return "Edit";
    case Kind::ListBox: return "ListBox";
    case Kind::ComboBox: return "ComboBox";
    case Kind::ScrollBar: return "ScrollBar";
    case Kind::Dialog: return "#32770";
    case Kind::MdiClient: return "MDIClient";
    default: return r->cls;
  }
}

bool IsSystemControl(HWND h) {
  auto r = Rec(h);
  return r && r->kind != Kind::Plain && r->kind != Kind::Dialog && r->kind != Kind::Frame && r->kind != Kind::MdiChild;
}

std::string GetLBText(HWND h, int i, bool combo) {
  auto r = Rec(h);
  if (!r || !r->w) return {};
  if (combo) {
    auto c = qobject_cast<QComboBox*>(r->w.data());
    return c && i >= 0 && i < c->count() ? S(c->itemText(i)) : std::string();
  }
  auto l = qobject_cast<QListWidget*>(r->w.data());
  return l && i >= 0 && i < l->count() ? S(l->item(i)->text()) : std::string();
}

// ---------------------------------------------------------------- geometry and state
HWND GetParent(HWND h) {
  auto r = Rec(h);
  return r ? r->parent : 0;
}
HWND GetTopWindow(HWND h) {
  while (auto r = Rec(h)) {
    if (!r->parent) return h;
    h = r->parent;
  }
  return 0;
}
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
  long long s = r->style & ~(WS_VISIBLE | WS_DISABLED);
  if (r->w && r->w->isVisible()) s |= WS_VISIBLE;
  if (r->w && !r->w->isEnabled()) s |= WS_DISABLED;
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
  if (r->kind == Kind::ComboBox && (r->style & 3) != CBS_SIMPLE) {
    r->dropHeight = hh;
    hh = std::min(hh, kComboBoxHeight);
  }
  if (auto sub = qobject_cast<QMdiSubWindow*>(r->w->parentWidget())) {
    sub->setGeometry(x, y, std::max(w, 0), std::max(hh, 0));
  } else if (r->w->isWindow()) {
    r->w->move(x, y);
    if (r->w->property("kitFixed").toBool()) r->w->setFixedSize(std::max(w, 0), std::max(hh, 0));
    r->w->resize(std::max(w, 0), std::max(hh, 0));
  } else {
    r->w->setGeometry(x, y, std::max(w, 0), std::max(hh, 0));
  }
  if (!r->w->isVisible()) sizeChanged(h);  // Qt tells hidden widgets only when they show
  if (repaint && Rec(h) && r->w) r->w->update();
  return true;
}
bool ShowWindow(HWND h, int cmd) {
  auto r = Rec(h);
  if (!r || !r->w) return false;
  bool was = r->w->isVisible();
  if (auto sub = qobject_cast<QMdiSubWindow*>(r->w->parentWidget())) {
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
  if (auto c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) w = c->lineEdit();
  if (w->window() && !w->window()->isActiveWindow()) w->window()->activateWindow();
  w->setFocus(Qt::OtherFocusReason);
  // An inactive window gives this control the focus when it is activated again (a modal
  // dialog that has just closed), not the one that had it before.
  if (auto top = Rec(GetTopWindow(h))) top->lastFocusChild = w;
  // Offscreen and inactive windows get no focus events from Qt: deliver them ourselves.
  if (HandleOf(QApplication::focusWidget()) != h && g_focusH != h) {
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
HWND SetCapture(HWND h) {
  HWND old = g_capture;
  if (auto w = WidgetOf(h)) {
    w->grabMouse();
    g_capture = h;
  }
  return old;
}
void ReleaseCapture() {
  if (auto w = WidgetOf(g_capture)) w->releaseMouse();
  g_capture = 0;
}
HWND GetCapture() { return g_capture; }
void InvalidateRect(HWND h, const RECT* rc, bool) {
  auto r = Rec(h);
  if (!r || !r->w) return;
  r->blitOnly = false;
  r->backingValid = false;
  if (!r->redraw) return;
  if (rc) r->w->update(QRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top));
  else r->w->update();
}
void UpdateWindow(HWND h) {
  if (auto w = WidgetOf(h)) w->repaint();
}
void SetRedraw(HWND h, bool on) {
  auto r = Rec(h);
  if (!r || !r->w) return;
  r->redraw = on;
  r->w->setUpdatesEnabled(on);
  if (on) InvalidateRect(h);
}
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, bool previous) {
  // Enabled, visible children with WS_TABSTOP in creation order, wrapping around.
  std::vector<HWND> stops;
  for (HWND c : GetChildren(dlg)) {
    auto r = Rec(c);
    if (r && (r->style & WS_TABSTOP) && r->w && r->w->isVisibleTo(r->w->parentWidget()) && r->w->isEnabled()) stops.push_back(c);
  }
  if (stops.empty()) return 0;
  auto it = std::find(stops.begin(), stops.end(), ctl);
  if (it == stops.end()) return previous ? stops.back() : stops.front();
  if (previous) return it == stops.begin() ? stops.back() : *(it - 1);
  return (it + 1) == stops.end() ? stops.front() : *(it + 1);
}
void BringWindowToTop(HWND h) {
  if (auto w = WidgetOf(h)) {
    w->raise();
    if (w->isWindow()) w->activateWindow();
  }
}
void SetWindowIcon(HWND h, HGDI icon) {
  auto r = Rec(h);
  if (!r || !r->w) return;
  r->icon = icon;
  if (auto img = ImageOf(icon)) r->w->window()->setWindowIcon(QIcon(QPixmap::fromImage(*img)));
}
void SetWindowCursor(HWND h, HGDI cursor);
long long GetWindowFont(HWND h) {
  auto r = Rec(h);
  return r ? r->font : 0;
}

// ---------------------------------------------------------------- loops
struct LoopRec {
  QEventLoop* loop = nullptr;
  long long value = 0;
  bool ended = false;
};
static std::map<int, LoopRec> g_loops;
static int g_nextToken = 1;
void SysRefresh() {
  if (!QCoreApplication::instance()) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}
int RunMessageLoop() {
  Init();
  g_inMain = true;
  ModalScope scope("MAIN", "", "", g_mainWnd, WidgetOf(g_mainWnd));
  int r = QApplication::exec();
  g_inMain = false;
  return r;
}
int RunMainLoop(HWND main) {
  g_mainWnd = main;
  int r = RunMessageLoop();
  g_mainWnd = 0;
  return r;
}
bool MainLoopRunning() { return g_inMain; }
HWND MainWindow() { return g_mainWnd; }
void PostQuitMessage(int code) {
  for (auto& [t, l] : g_loops) {
    l.ended = true;
    if (l.loop) l.loop->exit(0);
  }
  QCoreApplication::exit(code);
}
int NewLoopToken() {
  int t = g_nextToken++;
  g_loops[t] = LoopRec{};
  return t;
}
long long RunNestedLoop(int* token) {
  if (!*token) *token = NewLoopToken();
  int t = *token;
  if (!g_loops[t].ended) {
    QEventLoop loop;
    g_loops[t].loop = &loop;
    loop.exec(QEventLoop::DialogExec);
  }
  long long v = g_loops[t].value;
  g_loops.erase(t);
  return v;
}
void EndLoop(int token, long long value) {
  auto it = g_loops.find(token);
  if (it == g_loops.end()) return;
  it->second.value = value;
  it->second.ended = true;
  if (it->second.loop) it->second.loop->exit(0);
}

std::string WindowDump(HWND h) {
  std::string out;
  std::function<void(HWND, int)> rec = [&](HWND x, int depth) {
    auto r = Rec(x);
    if (!r) return;
    out += std::string(depth * 2, ' ') + GetClassName(x) + " id=" + std::to_string(r->id) + " \"" + GetWindowText(x) + "\"" +
           (r->obj ? " obj=" + r->obj->className() : std::string()) + "\n";
    for (HWND c : r->children) rec(c, depth + 1);
  };
  rec(h, 0);
  return out;
}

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
  }
  (void)nativeVk;
  return k & 0xFFFF;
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

static bool isDialogRec(WndRec* r) { return r && (r->kind == Kind::Dialog || r->isDialog); }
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
  auto host = hostOf(w);
  if (!press) {
    bool left = false;
    dispatchInput(h, alt ? WM_SYSKEYUP : WM_KEYUP, vk, flags, left);
    if (left && host && Rec(h) && vk != VK_TAB && vk != VK_RETURN && vk != VK_ESCAPE && !alt) host->sysEvent(ke);
    return true;
  }
  if (g_keyWait) {
    if (int code = QueueCode(ke->key(), ke->text())) {
      rt::pushKey(code);
      return true;
    }
  }
  int mods = (shift ? MK_SHIFT : 0) | (ctrl ? MK_CONTROL : 0) | (alt ? 0x100 : 0);
  if (RunHotKey(vk, mods)) return true;
  if (alt) {
    bool l1 = false, l2 = true;
    dispatchInput(h, WM_SYSKEYDOWN, vk, flags, l1);
    QString t = ke->text();
    int ch = 0;
    if (vk >= 'A' && vk <= 'Z') ch = shift ? vk : (vk + 32);
    else if (vk >= '0' && vk <= '9') ch = vk;
    if (ch) {
      dispatchInput(h, WM_SYSCHAR, ch, flags, l2);
      if (l2) DefWindowProc(h, WM_SYSCHAR, ch, flags);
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
static void sizeChanged(HWND h) {
  auto r = Rec(h);
  if (!r || !r->w) return;
  QWidget* w = r->w;
  r->backingValid = false;
  HWND vs = GetDlgItem(h, 0xFFF0), hs = GetDlgItem(h, 0xFFF1);
  if (vs) MoveWindow(vs, w->width() - 16, 0, 16, w->height() - (hs ? 16 : 0), true);
  if (hs) MoveWindow(hs, 0, w->height() - 16, w->width() - (vs ? 16 : 0), 16, true);
  int type = w->isMinimized() ? SIZE_MINIMIZED : w->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
  SendMessage(h, WM_SIZE, type, MAKELONG(w->width(), w->height()));
}

static bool kitEvent(QWidget* w, HWND h, QEvent* e, bool& result) {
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
      if (msg == WM_LBUTTONDOWN) g_mouseDownH = h;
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
    case QEvent::Wheel: {
      auto we = static_cast<QWheelEvent*>(e);
      int delta = we->angleDelta().y();
      QPoint gp = we->globalPosition().toPoint();
      bool left = false;
      dispatchInput(h, WM_MOUSEWHEEL, MAKELONG(mouseFlags(we->buttons(), we->modifiers()), delta), MAKELONG(gp.x(), gp.y()), left);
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
        if (auto ro = Rec(old)) {
          if (ro->kind == Kind::Edit) NotifyParent(ro, EN_KILLFOCUS);
          if (ro->kind == Kind::ComboBox) NotifyParent(ro, CBN_KILLFOCUS);
        }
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
        if (auto top = Rec(GetTopWindow(h))) top->lastFocusChild = w;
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
      if (auto rr = Rec(h)) {
        if (rr->kind == Kind::Edit) NotifyParent(rr, EN_KILLFOCUS);
        if (rr->kind == Kind::ComboBox) NotifyParent(rr, CBN_KILLFOCUS);
      }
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
      bool left = false;
      dispatchInput(h, WM_NCACTIVATE, act ? 1 : 0, 0, left);
      r = Rec(h);  // the handler may have destroyed the window
      if (act && r && r->lastFocusChild && !QApplication::focusWidget()) r->lastFocusChild->setFocus();
      return false;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------- painting
static void paintBackground(WndRec* r, QPainter& p, const QRect& rc) {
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
      p->drawText(rc, fl, Q(r->editText));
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
  // An enabled, writable edit and the lists are asked on the window colour, the rest on
  // the face colour.
  bool field = r->kind == Kind::ListBox || r->kind == Kind::ComboBox ||
               (r->kind == Kind::Edit && r->w->isEnabled() && !(r->style & ES_READONLY));
  COLORREF t0 = ColorRefOf(pal.color(field ? QPalette::Text : QPalette::WindowText));
  COLORREF b0 = ColorRefOf(pal.color(field ? QPalette::Base : QPalette::Window));
  // The rest start from the colours the parent window was given, as its controls take them.
  if (!field && p->obj->nClrPane.isNumber() && p->obj->oBrush && !GetBrushBitmap(p->obj->oBrush->hBrush)) {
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

static void kitPaint(QWidget* w, KitHost* host, QPaintEvent* e) {
  HWND h = host->h;
  auto r = Rec(h);
  if (!r || r->kind == Kind::ListBox || r->kind == Kind::ComboBox || r->kind == Kind::ScrollBar || r->kind == Kind::MdiClient ||
      (r->kind == Kind::Edit)) {
    if (r && r->kind != Kind::MdiClient) applyCtlColor(r);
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

// ---------------------------------------------------------------- default handling
LRESULT DefWindowProc(HWND h, int msg, WPARAM wp, LPARAM lp) {
  auto r = Rec(h);
  if (!r) return 0;
  bool handled = false;
  LRESULT res = ClassProc(r, msg, wp, lp, handled);
  if (handled) return res;
  r = Rec(h);
  if (!r) return 0;
  switch (msg) {
    case WM_SETTEXT:
      SetWindowText(h, lp ? std::string(reinterpret_cast<const char*>(lp)) : std::string());
      return 1;
    case WM_GETTEXT: {
      std::string t = GetWindowText(h);
      if (!lp || wp <= 0) return 0;
      size_t n = std::min<size_t>(t.size(), size_t(wp - 1));
      std::memcpy(reinterpret_cast<char*>(lp), t.data(), n);
      reinterpret_cast<char*>(lp)[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(GetWindowText(h).size());
    case WM_SETFONT:
      ApplyFont(r, wp);
      if (lp && r->w) r->w->update();
      return 0;
    case WM_GETFONT: return r->font;
    case WM_SETREDRAW: SetRedraw(h, wp != 0); return 0;
    case WM_SETICON: SetWindowIcon(h, lp); return 0;
    case WM_CLOSE:
      if (isDialogRec(r)) {
        SendMessage(h, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), 0);
        return 0;
      }
      DestroyWindow(h);
      return 0;
    case WM_PAINT: {
      // The system paint: into the given device context, else the paint in progress.
      if (wp) {
        if (auto p = PainterOf(wp)) SysDraw(r, p);
        return 0;
      }
      if (r->inPaint) {
        QPainter p(&r->backing);
        SysDraw(r, &p);
        r->validated = true;
      } else if (r->w) {
        r->w->update();
      }
      return 0;
    }
    case WM_PRINTCLIENT:
      if (auto p = PainterOf(wp)) SysDraw(r, p);
      return 0;
    case WM_ERASEBKGND: {
      if (r->kind != Kind::Plain && r->kind != Kind::Dialog) return 0;
      if (auto p = PainterOf(wp)) {
        QRect rc = r->w ? r->w->rect() : QRect();
        if (r->obj && r->obj->oBrush) {
          RECT rr{0, 0, rc.width(), rc.height()};
          FillRect(wp, rr, r->obj->oBrush->hBrush);
        } else if (r->obj && r->obj->nClrPane.isNumber()) {
          p->fillRect(rc, QColorOf(COLORREF(r->obj->nClrPane.asInt())));
        } else {
          paintBackground(r, *p, rc);
        }
      }
      return 1;
    }
    case WM_GETDLGCODE: return 0;
    case WM_SYSCHAR: {
      // Alt+letter the window did not take: the keyboard-menu command.
      return SendMessage(h, WM_SYSCOMMAND, SC_KEYMENU, wp);
    }
    case WM_SYSCOMMAND: {
      if (wp == SC_KEYMENU) {
        if (r->parent) return SendMessage(r->parent, WM_SYSCOMMAND, wp, lp);
        int ch = tolower(int(lp & 255));
        // Top level: the menu bar's menu with that letter, else a dialog mnemonic.
        if (r->w)
          if (auto mb = r->w->findChild<QMenuBar*>("kitMenuBar", Qt::FindDirectChildrenOnly)) {
            for (QAction* a : mb->actions()) {
              QString t = a->text();
              int pos = t.indexOf('&');
              if (pos >= 0 && pos + 1 < t.size() && t[pos + 1].toLower().unicode() == ch) {
                mb->setActiveAction(a);
                return 0;
              }
            }
          }
        std::function<HWND(HWND)> find = [&](HWND p) -> HWND {
          auto kids = GetChildren(p);
          for (size_t i = 0; i < kids.size(); ++i) {
            std::string t = GetWindowText(kids[i]);
            auto pos = t.find('&');
            if (pos != std::string::npos && pos + 1 < t.size() && tolower((unsigned char)t[pos + 1]) == ch && IsWindowEnabled(kids[i])) {
              if (Rec(kids[i])->kind == Kind::Static) {
                for (size_t j = i + 1; j < kids.size(); ++j)
                  if (Rec(kids[j])->kind != Kind::Static) return kids[j];
                return 0;
              }
              return kids[i];
            }
            if (HWND x = find(kids[i])) return x;
          }
          return 0;
        };
        if (HWND c = find(h)) {
          SetFocus(c);
          auto cr = Rec(c);
          if (cr && cr->kind == Kind::Button && (cr->style & 15) != BS_GROUPBOX)
            if (auto b = qobject_cast<QAbstractButton*>(cr->w.data())) b->click();
        }
        return 0;
      }
      if (wp == SC_CLOSE) return SendMessage(h, WM_CLOSE, 0, 0);
      return 0;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_KEYDOWN: case WM_CHAR: case WM_KEYUP:
      return 0;
    case WM_QUERYENDSESSION: return 1;
    case DM_GETDEFID: {
      if (!isDialogRec(r)) return 0;
      if (r->defId) return MAKELONG(r->defId, 0x534B);
      for (HWND c : r->children) {
        auto cr = Rec(c);
        if (cr && cr->kind == Kind::Button && (GetWindowLong(c) & 15) == BS_DEFPUSHBUTTON) return MAKELONG(cr->id, 0x534B);
      }
      return 0;
    }
    case DM_SETDEFID: r->defId = int(wp); return 1;
  }
  return 0;
}

}  // namespace kit
