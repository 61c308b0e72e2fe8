// The Utilities window "Utilitarios": menu labels on the left, four pages on the right.
#include <QEvent>
#include <QFontMetrics>
#include <QWidget>
#include <filesystem>

#include "browse/labels.h"
#include "catalogues/catalogues.h"
#include "common.h"
#include "controls/button.h"
#include "controls/say.h"
#include "controls/vmeter.h"
#include "controls/widgets.h"
#include "kit/gdi.h"
#include "kit/richtext.h"
#include "kit/winapi.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "shell_ui/look.h"
#include "shell_ui/startup.h"
#include "tables/maintenance.h"
#include "tables/prompts.h"

namespace rb {

using rt::Value;
using rt::W;

namespace {

// A menu label: TSTSay with the colour list the menu-label hover changes.
class MenuLabel : public TSTSay {
 public:
  // Registers the script class TSTSAYMENU as a child of TSTSay's class info. The static flag adds
  // the aColors property only on the first call. On its first read, aColors builds a two-item
  // array of the current text and pane colours. Later reads return that same array, so changes
  // made through it persist, and it does not follow later changes to nClrText or nClrPane.
  static rt::ClassInfo& ci() {
    static rt::ClassDef<MenuLabel> d("TSTSAYMENU", &TSTSay::ci());
    static bool done = false;
    if (!done) {
      done = true;
      d.prop("aColors", [](MenuLabel& s) {
        if (!s.colours) s.colours = std::make_shared<rt::Array>(std::vector<Value>{s.nClrText, s.nClrPane});
        return Value(s.colours);
      });
    }
    return d.info();
  }
  // Makes script-side class lookups of these labels see TSTSAYMENU rather than TSTSay.
  const rt::ClassInfo& classInfo() const override { return ci(); }
  rt::ArrayPtr colours;
};

// State of the one open window. It lives on mantenimiento's stack, and g_util points at it only
// while the dialog runs, so every helper checks g_util for null before using it.
struct Utilities {
  TDialogPtr dlg;
  std::shared_ptr<TPages> pages;
  std::vector<std::shared_ptr<TSTSay>> labels;
  bool exitFlag = false;
  bool busy = false;
  // Bitmap handles loaded in mantenimiento and deleted there after the dialog ends. 0 means no
  // bitmap.
  kit::HGDI menuBmp = 0, marco = 0;
  std::shared_ptr<TSay> msgLabel;
  TVMeterPtr meter;
  std::shared_ptr<TSay> hint;
  std::shared_ptr<kit::TRichText> calendar;
  // The catalogue buttons of the auxiliary-databases page, in table order.
  std::vector<std::shared_ptr<TControl>> buttons;
  // The last maintenance text. The message label's text block reads it on every paint.
  std::string cmsg;
  bool ready = false;  // the start action has built every page
};
Utilities* g_util = nullptr;

// Dialog units to pixels, truncated by integer division: py(7) is 91/8 = 11, and px(75) is 225/2 =
// 112.
int py(int du) { return du * 13 / 8; }
int px(int du) { return du * 3 / 2; }
// py(7) + 4 gives 11 + 4 = 15 pixels.
const int kMessageHeight = py(7) + 4;  // the maintenance message: one line of its font

kit::HGDI readSetBitmap(const std::string& entry) {
  // Returns 0 when the path is empty or the file is missing, and every drawing caller skips a 0
  // handle.
  std::string p = rt::hostPath(bitmapSetPath(entry));
  return !p.empty() && std::filesystem::exists(p) ? kit::ReadBitmap(p) : 0;
}

// Wraps a plain callback as a script block that ignores its arguments and returns nil.
Value blockOf(std::function<void()> f) {
  return Value(rt::makeBlock([f](rt::Args) { f(); return Value(); }));
}

// A label at pixel coordinates (TSTSay:New order).
std::shared_ptr<TSTSay> say(const kit::TWindowPtr& parent, int top, int left, const std::string& text, int width,
                            int height, const kit::TFontPtr& font, long long colour, bool raised, Value action,
                            bool menu) {
  // TSTSay takes 13 positional arguments. Slots 8 and 11 are left as default Values.
  Value v[13];
  v[0] = Value(top), v[1] = Value(left), v[2] = Value(parent), v[3] = Value(text), v[4] = Value(width);
  v[5] = Value(height), v[6] = Value(font), v[7] = Value(colour), v[9] = Value(raised), v[10] = action;
  v[12] = Value(true);
  std::shared_ptr<TSTSay> s;
  // Menu labels are built as MenuLabel through NewInit so that they carry the aColors property.
  // The others come from TSTSay::New.
  if (menu) {
    auto m = std::make_shared<MenuLabel>();
    m->NewInit(rt::Args(v, 13));
    s = m;
  } else {
    s = TSTSay::New(rt::Args(v, 13));
  }
  return s;
}

// Every page: back colour, frame bitmap at 0, 0, title label.
TDialogPtr newPage(const std::shared_ptr<TPages>& pages, const std::string& title) {
  auto page = pages->AddPage();
  page->nClrPane = Value(15790320);
  page->oBrush = kit::TBrush::Solid(15790320);
  // The frame handle is read when the page is made, so a page built while g_util is null draws no
  // frame.
  kit::HGDI marco = g_util ? g_util->marco : 0;
  page->bPainted = Value(rt::makeBlock([marco](rt::Args a) {
    // The paint block draws only when its first argument is a number, which it takes as the device
    // context.
    if (marco && a[0].isNumber()) kit::DrawBitmap(kit::HDC(a[0].asInt()), marco, 0, 0);
    return Value();
  }));
  auto font = kit::TFont::New("Arial", 0, -16, true);
  say(page, py(5), px(10), title, 400, 22, font, 0, true, {}, false);
  return page;
}

// The bitmap buttons of a page show their text right of the bitmap, right-aligned.
void rightAlignButtons(const TDialogPtr& page) {
  // Only bitmap buttons whose text sits on the right and whose widget already exists get the style
  // sheet. The left padding leaves room for the bitmap.
  for (auto& c : page->aControls)
    if (auto b = std::dynamic_pointer_cast<TButtonBmp>(c); b && b->cPosText == "TEXTRIGHT")
      if (QWidget* w = kit::WidgetOf(b->hWnd))
        w->setStyleSheet("QPushButton { text-align: right; padding-right: 6px; padding-left: 34px; }");
}

void hover(const Value& label, int row, int col) {
  labelHover(label, row, col, kLabelHighlight, kLabelNormal);
}

// A label of wrapped text takes the height of all its lines (and the room of the accents of
// capitals above the first), measured in the font it paints with on this display: the window
// system's hinting decides the line breaks. It is never made lower than `least`.
void fitTextHeight(TSay& label, const std::string& text, int least) {
  // No widget means the control is not created yet, so there is nothing to measure.
  QWidget* w = kit::WidgetOf(label.hWnd);
  if (!w) return;
  QFontMetrics fm = w->fontMetrics();
  // Measures inside the label's current width and a 10000-pixel-tall box, so only the wrapping
  // width limits it. The text is converted from cp1252 to UTF-8 so that accented bytes measure as
  // the glyphs painted.
  QRect need = fm.boundingRect(QRect(0, 0, w->width(), 10000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                               QString::fromUtf8(rt::cp1252ToUtf8(text)));
  // For example, with least 15, a measured 28 and accent room 3, the label becomes 31 pixels tall.
  int h = std::max(least, need.height() + kit::AccentRoom(fm));
  // Keeps the width and resizes only when the height changes.
  if (h != w->height()) w->resize(w->width(), h);
}

// The meter and message label of page 1 as the maintenance sees them.
class PageMeter : public Meter {
 public:
  // Each call does nothing once the window has closed or before page 1 has built its meter.
  void setTotal(double t) override {
    if (g_util && g_util->meter) g_util->meter->SetTotal(t);
  }
  void set(double v) override {
    if (g_util && g_util->meter) g_util->meter->Set(Value(v));
  }
  void setText(const std::string& t) override {
    if (!g_util) return;
    g_util->cmsg = t;
    // CMSG is written only while the variable exists, which is while mantenimiento's privates are
    // declared.
    if (rt::varExists("CMSG")) rt::setVar("CMSG", Value(t));
    if (g_util->msgLabel) {
      g_util->msgLabel->SetText(t);
      // The closing text after a table that could not be mended is longer than the label's line.
      fitTextHeight(*g_util->msgLabel, t, kMessageHeight);
    }
  }
  void show(bool visible) override {
    if (!g_util) return;
    // Controls whose window is not created yet are skipped.
    for (kit::TWindowPtr w : {kit::TWindowPtr(g_util->meter), kit::TWindowPtr(g_util->msgLabel)})
      if (w && w->hWnd) visible ? w->Show() : w->Hide();
  }
};

void runMaintenance() {
  // The busy flag stops a second run from starting when the button is clicked during a running
  // one.
  if (!g_util || g_util->busy) return;
  setUtilitiesBusy(true);
  PageMeter m;
  // The maintenance runs to its end inside this call and reports through the PageMeter.
  autoMantenNew(m);
  // The last text stays readable; the meter and label hide when the window reopens.
  if (g_util) {
    if (g_util->msgLabel && g_util->msgLabel->hWnd) g_util->msgLabel->Show();
    setUtilitiesBusy(false);
  }
}

}  // namespace

TDialogPtr paginaAutom(const std::shared_ptr<TPages>& pages) {
  auto page = newPage(pages, "Automantenimiento de Archivos");
  Value v[19];
  v[0] = Value(py(35)), v[1] = Value(px(75)), v[2] = Value(std::string("Automantenimiento")), v[3] = Value(page);
  v[4] = blockOf([] { runMaintenance(); });
  v[5] = Value(px(100)), v[6] = Value(py(20)), v[10] = Value(true), v[17] = Value("TEXTRIGHT"), v[18] = Value("Automant");
  auto b = TButtonBmp::New(rt::Args(v, 19));
  b->cToolTip = "Automantenimiento de Bases de Datos";
  b->cPosText = "TEXTRIGHT";
  b->nStyle |= kit::BS_RIGHT;
  b->oCursor = kit::TCursor::New("HAND");
  {
    Value s[14];
    s[0] = Value(py(68)), s[1] = Value(px(36));
    // The label's text is a block that reads cmsg each time, so a repaint shows the latest text.
    // It shows an empty string once the window has closed.
    s[2] = Value(rt::makeBlock([](rt::Args) { return Value(g_util ? g_util->cmsg : std::string()); }));
    s[3] = Value(page), s[5] = Value(kit::TFont::New("Arial", 0, -12)), s[9] = Value(true), s[10] = Value(8388608);
    s[12] = Value(px(170)), s[13] = Value(kMessageHeight);
    auto lbl = TSay::New(rt::Args(s, 14));
    if (g_util) g_util->msgLabel = lbl;
    // Published as OTEXT so that script code can reach the message label.
    rt::setVar("OTEXT", Value(lbl));
  }
  {
    Value m[18];
    m[0] = Value(py(80)), m[1] = Value(px(35)), m[3] = Value(10), m[4] = Value(page), m[5] = Value(px(161)), m[6] = Value(py(8));
    m[8] = Value(true), m[14] = Value::array({Value(65535), Value(0)});
    auto meter = TVMeter::New(rt::Args(m, 18));
    // The meter shows a percentage rather than a raw value.
    meter->lPercentage = true;
    if (g_util) g_util->meter = meter;
  }
  // When the page starts, the message label and the meter are hidden.
  std::weak_ptr<TDialog> wpage = page;
  page->bStart = blockOf([wpage] {
    if (auto p = wpage.lock()) rightAlignButtons(p);
    if (!g_util) return;
    if (g_util->meter && g_util->meter->hWnd) g_util->meter->Hide();
    if (g_util->msgLabel && g_util->msgLabel->hWnd) g_util->msgLabel->Hide();
  });
  return page;
}

namespace {
// The current height is passed as the lower bound, so a hint only ever grows the label. An empty
// text leaves the height as it is.
void showHint(const std::shared_ptr<TSay>& label, const std::string& text) {
  label->SetText(text);
  if (QWidget* w = kit::WidgetOf(label->hWnd); w && !text.empty()) fitTextHeight(*label, text, w->height());
}
}  // namespace

void myFuncMovedBtn1(const Value& button, const std::shared_ptr<TSay>& hintLabel, const std::string& hint, int row,
                     int col) {
  // A value that is not a window, or a missing hint label, makes this do nothing.
  auto b = button.as<kit::TWindow>();
  if (!b || !hintLabel) return;
  // cargo serves as the hover flag. A false or non-logical value means the pointer has not yet
  // entered.
  bool flag = b->cargo.isLogical() && b->cargo.asBool();
  // The first move after entering shows the hint and sets the flag. Later moves only test whether
  // the pointer has left.
  if (!flag) {
    b->cargo = Value(true);
    showHint(hintLabel, hint);
  } else {
    kit::RECT r = kit::GetClientRect(b->hWnd);
    // Outside the client rectangle the flag clears and the hint empties. The (-1, -1) sent by the
    // leave filter always lands here, and so does, for example, row 30 on a button 30 pixels high.
    if (row < 0 || col < 0 || row >= r.bottom || col >= r.right) {
      b->cargo = Value(false);
      hintLabel->SetText("");
    }
  }
  b->Refresh();
}

namespace {
// Qt tells when the pointer leaves a window; the hint empties then, without a mouse capture.
class LeaveFilter : public QObject {
 public:
  // Parented to the widget, so Qt deletes the filter together with the widget.
  explicit LeaveFilter(std::function<void()> f, QObject* parent) : QObject(parent), f_(std::move(f)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    // Returns the base result, so the Leave event is still delivered normally.
    if (e->type() == QEvent::Leave) f_();
    return QObject::eventFilter(o, e);
  }
 private:
  std::function<void()> f_;
};

class CatalogueButton : public TButtonBmp {
 public:
  std::string hint;
  std::shared_ptr<TSay> hintLabel;
  bool filtered = false;
  // The leave filter is installed once, on the first mouse move after the widget exists. Its
  // callback uses this only after the weak pointer has locked.
  Value MouseMove(int row, int col, int flags) override {
    if (!filtered) {
      if (QWidget* w = kit::WidgetOf(hWnd)) {
        std::weak_ptr<kit::TWindow> me = selfWnd();
        w->installEventFilter(new LeaveFilter(
            [me, this] {
              if (auto b = me.lock()) myFuncMovedBtn1(Value(b), hintLabel, hint, -1, -1);
            },
            w));
        filtered = true;
      }
    }
    myFuncMovedBtn1(Value(selfWnd()), hintLabel, hint, row, col);
    return TButtonBmp::MouseMove(row, col, flags);
  }
};
}  // namespace

TDialogPtr paginaBasAdic(const std::shared_ptr<TPages>& pages) {
  auto page = newPage(pages, "Bases de Datos auxiliares");
  Value hv[14];
  // The hint label starts with a block that yields an empty text, and buttons fill it on hover
  // through SetText.
  hv[0] = Value(py(150)), hv[1] = Value(px(38)), hv[2] = Value(rt::makeBlock([](rt::Args) { return Value(""); }));
  hv[3] = Value(page), hv[9] = Value(true), hv[10] = Value(16384000), hv[11] = Value(15790320), hv[12] = Value(px(150)), hv[13] = Value(py(35));
  auto hint = TSay::New(rt::Args(hv, 14));
  if (g_util) g_util->hint = hint;
  // Each entry gives a button's row in dialog units, its caption, the editor it opens on click and
  // its hover hint.
  struct Btn {
    int row;
    const char* text;
    void (*action)();
    const char* hint;
  };
  const Btn btns[] = {
      {35, "Marca/L\xEDnea Veh\xED" "culos", marcaLineaVh, "Edici\xF3n de Base de Datos de Marcas y L\xEDneas de Veh\xED" "culos"},
      {55, "Clasificaci\xF3n Veh\xED" "culos", clasificVh,
       "Edici\xF3n de Base de Datos de Clasificaci\xF3n de Veh\xED" "culos:\r\n- Clase\r\n- Tipo Servicio\r\n- Tipo Carrocer\xED" "a"},
      {75, "Aseguradoras", aseguradoras,
       "Edici\xF3n de Base de Datos de Aseguradoras:\r\n- SOAT\r\n- P\xF3liza General de Veh\xED" "culos"},
      {95, "Tipo Ingresos", tipoIngreso, "Edici\xF3n de Base de Datos de Tipo de Ingresos"},
      {115, "Tipo Egresos", tipoEgreso, "Edici\xF3n de Base de Datos de Tipo de Egresos"},
  };
  for (const auto& d : btns) {
    auto b = std::make_shared<CatalogueButton>();
    std::weak_ptr<CatalogueButton> wb = b;
    auto action = d.action;
    Value v[19];
    v[0] = Value(py(d.row)), v[1] = Value(px(68)), v[2] = Value(std::string(d.text)), v[3] = Value(page);
    // The editor runs inside the click. Clearing cargo afterwards makes the next hover show the
    // hint again.
    v[4] = blockOf([wb, action] {
      action();
      // The editor has returned: the hover flag starts again.
      if (auto bb = wb.lock()) bb->cargo = Value(false);
    });
    v[5] = Value(px(110)), v[6] = Value(py(16)), v[10] = Value(true), v[17] = Value("TEXTRIGHT"), v[18] = Value("databas7");
    b->NewInit(rt::Args(v, 18));
    // The bitmap is loaded explicitly after NewInit.
    b->LoadBitmap("databas7");
    b->cPosText = "TEXTRIGHT";
    b->nStyle |= kit::BS_RIGHT;
    b->cargo = Value(false);
    b->hint = d.hint;
    b->hintLabel = hint;
    b->oCursor = kit::TCursor::New("HAND");
    // Kept so that utilitiesParts can hand the buttons out.
    if (g_util) g_util->buttons.push_back(b);
  }
  std::weak_ptr<TDialog> wpage = page;
  page->bStart = blockOf([wpage] {
    if (auto p = wpage.lock()) rightAlignButtons(p);
  });
  return page;
}

namespace {
void showCalendar(const std::string& file, const Value& label) {
  // Does nothing until the page's start block has made the box.
  if (!g_util || !g_util->calendar) return;
  g_util->calendar->LoadFile(rt::hostPath(file));
  g_util->calendar->Refresh();
  // Scrolls back to the top after each load, so a newly chosen calendar is shown from its start.
  g_util->calendar->GoTop();
  // A click leaves the label highlighted, so its normal colour is restored. The start block passes
  // no label.
  if (label.isObject()) labelRestore(label, kLabelNormal);
}
}  // namespace

TDialogPtr paginaCalend(const std::shared_ptr<TPages>& pages) {
  auto page = newPage(pages, "Calendarios");
  Value g[11];
  g[0] = Value(py(24)), g[1] = Value(px(3)), g[2] = Value(py(196)), g[3] = Value(px(232)), g[5] = Value(page), g[8] = Value(true);
  TGroup::New(rt::Args(g, 11));
  say(page, py(27), px(10), "Seleccione Calendario", 220, 20, kit::TFont::New("Arial", 0, -16, true, false, 0, 0, 0, true),
      25700, true, {}, false);
  auto font = kit::TFont::New("Arial", 0, -12, true);
  struct Cal {
    int row;
    const char* text;
    const char* file;
  };
  for (const Cal& c : {Cal{39, "- Calendario Impuestos", "Calend1.rtf"}, Cal{49, "- Pico y Placa", "Calend2.rtf"}}) {
    std::string file = c.file;
    // The click block has to exist before the label does, so it reads the label through this
    // shared weak pointer, which is filled once say returns. The weak pointer also avoids a
    // label–block–label cycle.
    auto holder = std::make_shared<std::weak_ptr<TSTSay>>();
    auto l = say(page, py(c.row), px(10), c.text, 200, 18, font, kLabelNormal, false,
                 blockOf([file, holder] {
                   auto lbl = holder->lock();
                   showCalendar(file, lbl ? Value(lbl) : Value());
                 }),
                 true);
    *holder = l;
    l->oCursor = kit::TCursor::New("HAND");
    l->bMMoved = Value(rt::makeBlock([holder](rt::Args a) {
      if (auto lbl = holder->lock()) hover(Value(lbl), int(a[0].asInt()), int(a[1].asInt()));
      return Value();
    }));
  }
  // The box is made when the page first shows, and shows the first calendar.
  std::weak_ptr<TDialog> wp = page;
  page->bStart = blockOf([wp] {
    auto p = wp.lock();
    if (!p || !g_util) return;
    // The box exists only from the first showing of the page. Before that, showCalendar returns
    // without doing anything.
    g_util->calendar = kit::TRichText::New(py(64), px(6), px(222), py(128), p, Value(14809850));
    // A tab stop: the keyboard reaches the calendar and scrolls it; the labels stay the mouse's.
    g_util->calendar->nStyle |= kit::WS_TABSTOP;
    // Applies the changed style to the window that already exists.
    kit::SetWindowLong(g_util->calendar->hWnd, g_util->calendar->nStyle);
    showCalendar("Calend1.rtf", Value());
    // The page shown first held the keys itself, having no tab stop yet: they go to the box.
    if (kit::GetFocus() == p->hWnd) kit::SetFocus(g_util->calendar->hWnd);
  });
  return page;
}

void createPagesUti(const TDialogPtr& dlg, const std::vector<std::shared_ptr<TSTSay>>& labels) {
  rt::setVar("ODLGCACA", Value(dlg));
  Value v[6] = {Value(1), Value(150), Value(400), Value(620), Value(dlg), Value(true)};
  auto pages = TPages::New(rt::Args(v, 6));
  pages->FitParentClient();
  rt::setVar("OPAGES", Value(pages));
  if (g_util) g_util->pages = pages;
  paginaAutom(pages);
  Value ls = Value::array({});
  for (auto& l : labels) ls.asArray()->items.push_back(Value(l));
  // The backup page is built through the script function PAGINABACKU between the pages, so the
  // order matches the labels: 1 maintenance, 2 backup, 3 auxiliary databases, 4 calendars.
  rt::callFunction("PAGINABACKU", std::vector<Value>{Value(pages), ls});
  paginaBasAdic(pages);
  paginaCalend(pages);
  // Labels 1 to 4 select the page with their number, and the fifth calls MAKEZQFTE. The sixth
  // label, Salir, keeps its own action.
  for (int i = 0; i < 5 && i < int(labels.size()); ++i) {
    std::weak_ptr<TSTSay> wl = labels[size_t(i)];
    int n = i + 1;
    labels[size_t(i)]->bLClicked = blockOf([n, wl] {
      if (n <= 4) {
        if (g_util && g_util->pages) g_util->pages->SetOption(n);
      } else {
        rt::callFunction("MAKEZQFTE");
      }
      if (auto l = wl.lock()) labelRestore(Value(l), kLabelNormal);
    });
  }
  pages->SetOption(1);
  // Set last, so utilitiesParts hands out nothing until every page exists.
  if (g_util) g_util->ready = true;
}

TDialogPtr utilitiesWindow() { return g_util ? g_util->dlg : nullptr; }
UtilitiesParts utilitiesParts() {
  UtilitiesParts p;
  // Returns empty parts while the window is closed or still building.
  if (!g_util || !g_util->ready) return p;
  p.pages = g_util->pages;
  p.labels = g_util->labels;
  p.meter = g_util->meter;
  p.message = g_util->msgLabel;
  p.hint = g_util->hint;
  p.catalogueButtons = g_util->buttons;
  p.calendar = g_util->calendar;
  return p;
}
bool utilitiesBusy() { return g_util && g_util->busy; }
void setUtilitiesBusy(bool busy) {
  if (!g_util) return;
  g_util->busy = busy;
  // The other menu labels wait while the work runs.
  for (size_t i = 0; i + 1 < g_util->labels.size(); ++i)
    if (g_util->labels[i]->hWnd) busy ? g_util->labels[i]->Disable() : g_util->labels[i]->Enable();
}

void mantenimiento() {
  // Only one window at a time: a second call returns at once while one is open.
  if (g_util) return;  // already open
  RT_FRAME("MANTENIMIENTO");
  // The backup state, for the backup page.
  std::string cur = std::filesystem::current_path().string();
  if (!cur.empty() && cur.front() == '/') cur.erase(0, 1);
  rt::declarePrivate("CFILEBACK", Value("\\" + cur + "\\BACKUP.LST"));
  rt::declarePrivate("CEMPRERES", Value("KWZRODAL"));
  rt::declarePrivate("CNOMBEMP", Value("Brunelvast Mantenimiento Vehicular"));
  rt::declarePrivate("CTITULO", Value("Backup Brunelvast Zandorium"));
  rt::declarePrivate("CDESTINO", Value("A:"));
  rt::declarePrivate("CORIGEN", Value("A:\\KWZRODAL.PK1"));
  rt::declarePrivate("CZIPNAME", Value("A:\\KWZRODAL.PK1"));
  rt::declarePrivate("CPATH", Value(""));
  rt::declarePrivate("ANAMES", Value::array());
  rt::declarePrivate("NTOTLEN", Value(0));
  rt::declarePrivate("CNFILES", Value(""));
  rt::declarePrivate("CTOTLEN", Value(""));
  rt::declarePrivate("NBYTES", Value(0));
  rt::declarePrivate("AFILES", Value::array());
  rt::declarePrivate("LCONTROL", Value(false));
  rt::declarePrivate("OPAGES", Value());
  rt::declarePrivate("ODLGCACA", Value());
  rt::declarePrivate("OTEXT", Value());
  rt::declarePrivate("CMSG", Value(""));
  // u lives on this stack frame. g_util points at it until ActivateDlg returns.
  Utilities u;
  g_util = &u;
  u.marco = readSetBitmap("Marco9a");
  rt::declarePrivate("HMARCO1", Value((long long)u.marco));
  u.menuBmp = readSetBitmap("FdoMenu400");
  auto fontMenu = kit::TFont::New("Arial", 0, -12, true, false, 0, 0, 0, true);
  auto fontSalir = kit::TFont::New("Arial", 0, -14, true, false, 0, 0, 0, true);
  auto fontTitle = kit::TFont::New("Arial", 0, -16, true, true, 0, 0, 0, true);
  auto brush = kit::TBrush::Bitmap("Brush0");
  long long style = kit::DS_MODALFRAME | kit::WS_VISIBLE | kit::WS_CAPTION | kit::WS_THICKFRAME | kit::WS_POPUP;
  u.dlg = TDialog::New(0, 0, 400, 620, "Utilitarios", "", {}, false, Value(style), {}, {}, brush, nullptr, true);
  auto& dlg = u.dlg;
  kit::HGDI menuBmp = u.menuBmp;
  // The menu background bitmap is drawn at 290, 25 on every paint once the handle loaded.
  dlg->bPainted = Value(rt::makeBlock([menuBmp](rt::Args a) {
    if (menuBmp && a[0].isNumber()) kit::DrawBitmap(kit::HDC(a[0].asInt()), menuBmp, 290, 25);
    return Value();
  }));
  say(dlg, py(28), px(5), W("Menú Utilitarios"), 140, 22, fontTitle, 345605, true, {}, false);
  const char* texts[] = {"Automantenimiento", "Respaldo de datos", "Bases adicionales", "Calendarios", "Manejador Informes"};
  const int rows[] = {42, 53, 64, 75, 86};
  for (int i = 0; i < 5; ++i) {
    // Empty action blocks for now. createPagesUti assigns the real clicks through bLClicked.
    auto l = say(dlg, py(rows[i]), px(8), texts[i], 140, 18, fontMenu, kLabelNormal, false, blockOf([] {}), true);
    u.labels.push_back(l);
  }
  std::weak_ptr<TDialog> wd = dlg;
  // Salir is refused while work runs. Otherwise it sets exitFlag, which the valid block needs,
  // closes all databases through the script and ends the dialog.
  auto salir = say(dlg, py(108), px(8), "Salir", 60, 20, fontSalir, kLabelNormal, false, blockOf([wd] {
                     if (utilitiesBusy()) {
                       prompts().msgStop("Espere a que termine el proceso en curso.", cat::kAtencion);
                       return;
                     }
                     g_util->exitFlag = true;
                     rt::callFunction("DBCLOSEALL");
                     if (auto d = wd.lock()) d->End();
                   }),
                   true);
  u.labels.push_back(salir);
  // Gives all six labels a hand cursor, clicks, a cleared flag and the hover colours.
  for (auto& l : u.labels) {
    l->oCursor = kit::TCursor::New("HAND");
    l->lWantClick = true;
    l->cargo = Value(false);
    std::weak_ptr<TSTSay> wl = l;
    l->bMMoved = Value(rt::makeBlock([wl](rt::Args a) {
      if (auto lbl = wl.lock()) hover(Value(lbl), int(a[0].asInt()), int(a[1].asInt()));
      return Value();
    }));
  }
  auto labels = u.labels;
  // The pages are built by the init block, after the dialog window exists, from a copy of the
  // label list.
  Value init = Value(rt::makeBlock([wd, labels](rt::Args) {
    if (auto d = wd.lock()) createPagesUti(d, labels);
    return Value();
  }));
  // The dialog may close only after Salir has set exitFlag and no work is running, so any other
  // attempt to close it is refused.
  Value valid = Value(rt::makeBlock([](rt::Args) { return Value(g_util && g_util->exitFlag && !g_util->busy); }));
  dlg->ActivateDlg({}, {}, dlg->bPainted, true, valid, true, init);
  // Reached when the dialog has ended. Only then are the bitmaps freed and g_util cleared.
  if (u.menuBmp) kit::DeleteObject(u.menuBmp);
  if (u.marco) kit::DeleteObject(u.marco);
  g_util = nullptr;
  std::error_code ec;
  // The error code swallows a failure, such as the file being absent.
  std::filesystem::remove(rt::hostPath("FWBACKUP.TMP"), ec);
}

}  // namespace rb
