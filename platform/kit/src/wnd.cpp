// The window system's core: start-up, text conversion, system colours, handle table, window creation.
#include <QApplication>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyleFactory>
#include <QTranslator>
#include <cmath>
#include <unordered_map>

#include "kit/services.h"
#include "rt/console.h"
#include "rt/error.h"
#include "rt/text.h"
#include "wnd.h"

namespace kit {

// ---------------------------------------------------------------- basics
QString Q(const std::string& s) { return QString::fromUtf8(rt::cp1252ToUtf8(s)); }
// Q and S are a pair: the runtime keeps text as Windows-1252 bytes and Qt as Unicode, so each text
// that crosses between them goes through UTF-8 in one direction or the other.
std::string S(const QString& s) { return rt::utf8ToCp1252(s.toUtf8().toStdString()); }
std::string Upper(std::string s) {
  // The cast to unsigned char matters: bytes above 127 are negative in a plain char, and passing a
  // negative value to toupper is undefined.
  for (auto& c : s) c = char(toupper((unsigned char)c));
  return s;
}
QString MnemonicText(const std::string& s) { return Q(s); }

// A fixed table of classic desktop colours, which the palette in Init is built from as well. For
// example, COLOR_BTNFACE gives RGB(212, 208, 200).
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
  // Any index not listed answers 0.
  return 0;
}

// g_init is set before any of the start-up work runs, so a nested call made during start-up
// returns at once.
static bool g_init = false;
// These are static because QApplication keeps references to argc and argv for as long as it lives.
static int g_argc = 1;
static char g_arg0[] = "rodavantis";
static char* g_argv[] = {g_arg0, nullptr};

void Init() {
  if (g_init) return;
  g_init = true;
  // A QApplication that already exists, such as one a test made, is kept as it is.
  if (!QApplication::instance()) new QApplication(g_argc, g_argv);
  if (auto st = QStyleFactory::create("Fusion")) QApplication::setStyle(st);
  // Qt widgets are drawn with the same colours that GetSysColor answers to the program, and
  // disabled text uses the grey text colour.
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
  // Closing the last window must not end the event loop; the main loop ends only when the main
  // window is destroyed (see destroyRec).
  QApplication::setQuitOnLastWindowClosed(false);
  // Qt's own dialogs (file, colour, print choosers) speak the program's language, and describe
  // files in it (a file chooser's type column).
  QLocale::setDefault(QLocale(QLocale::Spanish));
  // The translator is parented to the application so it lives as long as the application does. It
  // is installed only when the Spanish qtbase file loads from Qt's translations path.
  auto qtEs = new QTranslator(QCoreApplication::instance());
  if (qtEs->load(QLocale(QLocale::Spanish), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qtEs);
  // A program waiting for a key (INKEY with a time) waits in the message loop: windows stay
  // alive and a key pressed meanwhile goes to the program's key queue.
  rt::setIdleHook([] {
    // The flag does two things: it keeps a nested call from pumping events again, and while it is
    // set, keys go to the runtime's queue. Each call processes events for at most 20 ms.
    if (g_keyWait) return;
    g_keyWait = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    g_keyWait = false;
  });
  // The runtime's tones (TONE, ZQBELL) sound through the desktop, one request each; the
  // duration comes in ticks of 1/18.2 s.
  rt::setToneHook([](double freq, double ticks) { Tone(int(std::lround(freq)), int(std::lround(ticks * 1000.0 / 18.2))); });
  // The icon becomes the application icon through a QImage and a QPixmap. The GDI handle is then
  // deleted, because QIcon holds its own pixmap.
  if (HGDI icon = LoadIcon("Brunelvs")) {
    if (auto img = ImageOf(icon)) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(*img)));
    DeleteObject(icon);
  }
}
bool IsInit() { return g_init; }

// Exceptions are stopped here so none escapes into Qt's event dispatch. A BREAK ends quietly, and
// any other std::exception is logged. An exception not derived from std::exception still
// propagates.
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
// The map has no order, so this vector keeps the creation order. destroyRec removes handles from
// it, and AllWindows filters by Rec as well.
static std::vector<HWND> g_order;  // creation order
// Handles count upward and are never reused within a run, so 0 always means no window.
static HWND g_nextH = 0x10000;

WndRec* Rec(HWND h) {
  auto it = g_wnds.find(h);
  return it == g_wnds.end() ? nullptr : it->second.get();
}
// The walk goes up the QObject parents, so an inner part of a window's widget, such as a viewport,
// maps to the nearest ancestor that carries kitH. A property whose handle is gone is skipped and
// the walk continues. A null w gives 0.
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
  // The widget pointer can be null once the widget is gone, so callers get null then.
  return r ? r->w.data() : nullptr;
}
bool IsWindow(HWND h) { return Rec(h) != nullptr; }
std::vector<HWND> AllWindows() {
  std::vector<HWND> v;
  for (auto h : g_order)
    if (Rec(h)) v.push_back(h);
  return v;
}

// ---------------------------------------------------------------- creation
// ---- class of a window
static Kind kindOf(const std::string& up) {
  if (up == "EDIT") return Kind::Edit;
  if (up == "BUTTON") return Kind::Button;
  if (up == "STATIC") return Kind::Static;
  if (up == "LISTBOX") return Kind::ListBox;
  if (up == "COMBOBOX") return Kind::ComboBox;
  if (up == "SCROLLBAR") return Kind::ScrollBar;
  if (up == "MSCTLS_UPDOWN32") return Kind::UpDown;
  if (up == "#32770") return Kind::Dialog;
  if (up == "MDICLIENT") return Kind::MdiClient;
  return Kind::Plain;
}

// Flow: the record is registered, the widget is built and linked to the handle, flags, focus
// policy, geometry and visibility follow, and WM_CREATE is sent last.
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
  // WS_CHILD with an unknown parent yields a window of its own. For example, parent 0 with
  // WS_CHILD gives r->parent = 0.
  bool child = (style & WS_CHILD) && pr;
  r->parent = child ? parent : 0;
  r->editText = text;
  QWidget* qp = nullptr;
  bool mdiChild = false;
  if (child) {
    qp = pr->w;
    if (pr->kind == Kind::MdiClient) {
      // In an MDI client, exStyle bit 0x40 makes the window an MDI sub-window, which has no Qt
      // parent until addSubWindow below. Any other child goes on the area's viewport, or gets no
      // Qt parent when the client is not a QMdiArea.
      mdiChild = (exStyle & 0x40) != 0;
      auto area = qobject_cast<QMdiArea*>(pr->w.data());
      qp = mdiChild || !area ? nullptr : area->viewport();
    }
  }
  // The record is registered before MakeWidget, so code that runs while the widget is being built
  // can already find it through Rec.
  g_wnds[r->h] = std::move(rec);
  g_order.push_back(r->h);
  QWidget* widget = MakeWidget(r, up, text, qp);
  r->w = widget;
  // This property is how HandleOf maps a widget, and any of its parts, back to the handle.
  widget->setProperty("kitH", QVariant::fromValue<qlonglong>(r->h));
  if (auto host = hostOf(widget)) host->h = r->h;
  // Closing must not delete the widget: only destroyRec takes a window down.
  widget->setAttribute(Qt::WA_DeleteOnClose, false);
  // Windows reports every pointer move over a window, with or without a button held.
  widget->setMouseTracking(true);
  // A scroll area receives pointer events on its viewport, so tracking has to be switched on there
  // too.
  if (auto sa = qobject_cast<QAbstractScrollArea*>(widget)) sa->viewport()->setMouseTracking(true);
  if (!child) {
    Qt::WindowFlags f = (style & WS_POPUP) ? Qt::Window : Qt::Window;
    // A dialog class or DS_MODALFRAME gives a Qt dialog. A pop-up without a full caption becomes
    // frameless: a dialog for the dialog class, a tool window otherwise.
    if (r->kind == Kind::Dialog || (style & DS_MODALFRAME)) f = Qt::Dialog;
    // WS_CAPTION is compared as a whole, so a style that holds only some of its bits counts as
    // having no caption.
    if ((style & WS_POPUP) && !((style & WS_CAPTION) == WS_CAPTION))
      f = (r->kind == Kind::Dialog ? Qt::Dialog : Qt::Tool) | Qt::FramelessWindowHint;  // pop-up without caption
    // With CustomizeWindowHint, only the hints added after it appear. For example, WS_CAPTION
    // without WS_SYSMENU gives a title bar with no close button.
    f |= Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION) f |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX && !(style & WS_CHILD) && (style & WS_SYSMENU)) f |= Qt::WindowMinimizeButtonHint;
    if (auto ow = WidgetOf(parent)) {
      // An owned window is parented to its owner's top window with the flags f; destroyRec relies
      // on this parentage to find owned windows.
      widget->setParent(ow->window(), f);
    } else {
      widget->setWindowFlags(f);
    }
    widget->setWindowTitle(shownTitle(text));
  }
  // The children list is kept in creation order; destroyRec and WindowDump walk it.
  if (child) pr->children.push_back(r->h);
  if (mdiChild) {
    auto area = qobject_cast<QMdiArea*>(pr->w.data());
    // The geometry is set on the QMdiSubWindow, so x, y, w and hgt describe the sub-window's
    // frame. The title is set on both the sub-window and the widget because GetWindowText reads it
    // from the widget.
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
  // Static and UpDown windows never take the keys; a Plain window takes them only on a click.
  if (r->kind == Kind::Static || r->kind == Kind::UpDown) widget->setFocusPolicy(Qt::NoFocus);
  if (r->kind == Kind::Plain) widget->setFocusPolicy(Qt::ClickFocus);
  // A click on a dialog's background leaves the keys with the control that has them.
  if (r->kind == Kind::Dialog) widget->setFocusPolicy(Qt::NoFocus);
  // A drop-down combo is drawn at the height of its edit box; the height given is that of the
  // box with its dropped list.
  if (r->kind == Kind::ComboBox && (style & 3) != CBS_SIMPLE) {
    // Example: hgt 150 keeps 150 as the height of the dropped list, while the widget gets min(150,
    // kComboBoxHeight). The low two style bits hold the combo type.
    r->dropHeight = hgt;
    hgt = std::min(hgt, kComboBoxHeight);
  }
  if (!mdiChild && !child) {
    w = captionedWidth(r, w, text);
    // A window of its own is placed by its frame, as MoveWindow places it.
    widget->move(x, y);
    widget->resize(std::max(w, 0), std::max(hgt, 0));
  } else if (!mdiChild) {
    widget->setGeometry(x, y, std::max(w, 0), std::max(hgt, 0));
  }
  // SetWindowText reads the kitFixed property, so it can widen a fixed-size window's fixed size
  // along with the window.
  if (!child && !(style & WS_THICKFRAME)) {
    widget->setFixedSize(std::max(w, 0), std::max(hgt, 0));  // no sizing border: the user cannot resize it
    widget->setProperty("kitFixed", true);
  }
  if (style & WS_DISABLED) widget->setEnabled(false);
  if (style & WS_VISIBLE) widget->show();
  else if (child) widget->hide();
  // WM_CREATE is sent after geometry and visibility are final, so its handler sees the real size.
  SendMessage(r->h, WM_CREATE, 0, 0);
  return r->h;
}

// Example: w = 100 on a captioned window of its own whose title needs 180 gives 180. A child, an
// MDI sub-window or a window without a full caption keeps 100.
int captionedWidth(const WndRec* r, int w, const std::string& title) {
  if (!r || r->parent || (r->style & WS_CAPTION) != WS_CAPTION) return w;
  if (r->w && qobject_cast<QMdiSubWindow*>(r->w->parentWidget())) return w;
  return std::max(w, CaptionWidth(title));
}

static void destroyRec(HWND h) {
  auto r = Rec(h);
  if (!r || r->destroying) return;
  // The destroying flag stops a handler that calls DestroyWindow on h from starting the teardown a
  // second time.
  r->destroying = true;
  if (GetCapture() == h) ReleaseCapture();
  if (r->w && qobject_cast<QMdiSubWindow*>(r->w->parentWidget())) {
    MdiChildClosing(h);
    // Program handlers can run during these calls, so the record is looked up again afterwards
    // instead of keeping r.
    if (!(r = Rec(h))) return;
  }
  // WM_DESTROY comes before the owned windows and children are taken down; WM_NCDESTROY comes
  // after them.
  SendMessage(h, WM_DESTROY, 0, 0);
  // Owned top-level windows (dialogs, pop-ups) go before their owner.
  if (QWidget* me = Rec(h) ? Rec(h)->w.data() : nullptr) {
    // Handles are collected first because each destroyRec erases from g_wnds, which would break
    // the iteration.
    std::vector<HWND> owned;
    for (auto& [k, o] : g_wnds)
      if (k != h && !o->parent && o->w && o->w->parentWidget() == me) owned.push_back(k);
    for (HWND o : owned) destroyRec(o);
  }
  r = Rec(h);
  if (!r) return;
  // The loop runs over a copy because each child's teardown removes it from r->children.
  for (HWND c : std::vector<HWND>(r->children)) destroyRec(c);
  r = Rec(h);
  if (!r) return;
  SendMessage(h, WM_NCDESTROY, 0, 0);
  // A modal dialog still in its loop ends that loop with the result already set.
  if (r->isModal && r->modalToken) EndLoop(r->modalToken, r->dlgResult);
  if (h == MainWindow() && MainLoopRunning()) QCoreApplication::exit(0);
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
    // The links are cut now, so events still queued for the widget no longer map to h before
    // deleteLater runs.
    if (auto host = hostOf(w)) host->h = 0;
    w->setProperty("kitH", QVariant());
  }
  if (g_focusH == h) g_focusH = 0;
  if (g_lastKilled == h) g_lastKilled = 0;
  TWindowPtr keep = r->obj;
  g_wnds.erase(h);
  g_order.erase(std::remove(g_order.begin(), g_order.end(), h), g_order.end());
  DestroyGdiForWindow(h);
  // Deletion is deferred because the call may come from inside this widget's own event handling.
  // Deleting the MDI sub-window also deletes the widget, which is its child.
  if (auto sub = w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr) {
    sub->hide();
    sub->deleteLater();
  } else if (w) {
    w->hide();
    w->deleteLater();
  }
}
// Answers false for an unknown or already destroyed handle.
bool DestroyWindow(HWND h) {
  if (!Rec(h)) return false;
  destroyRec(h);
  return true;
}

}  // namespace kit
