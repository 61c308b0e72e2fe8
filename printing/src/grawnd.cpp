// The chart window and its data source.
#include "printing/grawnd.h"
#include "state.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include "controls/button.h"
#include "controls/get.h"
#include "controls/say.h"
#include "controls/widgets.h"
#include "kit/dialog.h"
#include "rt/compile.h"

#include "kit/gdi.h"
#include "kit/services.h"
#include "printing/printer.h"
#include "rt/vars.h"
#include "rt/func.h"
#include "rt/text.h"

namespace rb {

using rt::Args;
using rt::Value;

namespace {
// Strings are taken as they are and numbers are truncated through asInt, so 2.5 becomes "2";
// anything else becomes empty. Trailing spaces are trimmed, then the bytes are read as Latin-1 and
// re-encoded as UTF-8 for the chart.
std::string utf8(const Value& v) {
  std::string s = v.isString() ? v.asString() : v.isNumber() ? std::to_string(v.asInt()) : std::string();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return QString::fromLatin1(s.c_str()).toStdString();  // Windows-1252 letters of the program
}
// Points at the window that Activate is showing. It is weak, so it never keeps a closed window
// alive, and openChartWindow returns null once the window is gone.
std::weak_ptr<GraWnd> g_open;
}  // namespace

// Rebuilds the data from scratch. Each array row gives a label from its first cell and numeric
// values from the rest. Non-array rows are skipped, and an empty row adds an empty label with no
// values.
void GraServer::New(Args a) {
  data = chart::Data();
  size_t n = 0;
  if (a[0].isArray())
    for (auto& row : a[0].asArray()->items) {
      if (!row.isArray()) continue;
      auto& cells = row.asArray()->items;
      data.labels.push_back(cells.empty() ? std::string() : utf8(cells[0]));
      std::vector<double> v;
      for (size_t i = 1; i < cells.size(); ++i) v.push_back(cells[i].asDouble());
      // n tracks the widest row, so every column of values gets a series name.
      n = std::max(n, v.size());
      data.values.push_back(v);
    }
  if (a[1].isArray())
    for (auto& s : a[1].asArray()->items) data.series.push_back(utf8(s));
  while (data.series.size() < n) data.series.push_back("Serie " + std::to_string(data.series.size() + 1));
  data.title = utf8(a[2]);
  data.note = utf8(a[3]);
  // Record numbers are 1-based, and the pointer starts at 1 even when there are no rows.
  nRecNo = 1;
}

rt::ClassInfo& GraServer::ci() {
  static rt::ClassDef<GraServer> d("GRASERVER");
  static bool done = false;
  if (!done) {
    done = true;
    // The source offers record-style navigation over the rows of data.values, with positions from
    // 1 to the row count.
    d.method("New", [](GraServer& s, Args a) { s.New(a); return Value(rt::ObjectPtr(s.shared_from_this())); })
        .method("RecNo", [](GraServer& s, Args) { return Value(s.nRecNo); })
        .method("RecCount", [](GraServer& s, Args) { return Value((long long)s.data.values.size()); })
        .method("GoTop", [](GraServer& s, Args) { s.nRecNo = 1; return Value(); })
        .method("GoBottom", [](GraServer& s, Args) { s.nRecNo = std::max(1, int(s.data.values.size())); return Value(); })
        .method("Skip", [](GraServer& s, Args a) {
          int n = a.has(0) ? int(a[0].asInt()) : 1;
          // The target is clamped to between 1 and the row count, or to 1 when there are no rows.
          int to = std::clamp(s.nRecNo + n, 1, std::max(1, int(s.data.values.size())));
          // Returns the distance actually moved. With 5 rows at position 4, Skip(3) stops at 5 and
          // returns 1, and Skip(-10) stops at 1 and returns -3.
          int moved = to - s.nRecNo;
          s.nRecNo = to;
          return Value(moved);
        })
        .method("End", [](GraServer&, Args) { return Value(); });
  }
  return d.info();
}

namespace {
// When this hook is set, PopMenu gives it the menu items instead of showing a QMenu and uses the
// index it returns; a negative index means no choice.
ChartMenuHook g_menuHook;

// The one-line commands: each acts on the chart, then the window refreshes it.
const std::vector<std::pair<const char*, std::function<void(chart::Chart&)>>>& commands() {
  // Command looks names up in this table, and GRAWND's ci() registers each name as a script method
  // too. A new entry therefore becomes both a tool bar command and a script method.
  static const std::vector<std::pair<const char*, std::function<void(chart::Chart&)>>> list = {
      {"Effect3D", [](chart::Chart& c) { c.l3D = !c.l3D; }},
      {"EffectFill", [](chart::Chart& c) { c.lFill = !c.lFill; }},
      {"Rotate", [](chart::Chart& c) { c.lRotate = !c.lRotate; }},
      {"AxisInv", [](chart::Chart& c) { c.lAxisInv = !c.lAxisInv; }},
      {"GTypeBar", [](chart::Chart& c) { c.SetType(chart::GTypeBar); }},
      {"GTypeLine", [](chart::Chart& c) { c.SetType(chart::GTypeLine); }},
      {"GTypePoint", [](chart::Chart& c) { c.SetType(chart::GTypePoint); }},
      {"GTypeAll", [](chart::Chart& c) { c.SetType(chart::GTypeAll); }},
      {"GPieSerie", [](chart::Chart& c) { c.SetType(chart::GPieSerie); }},
      {"GPiePeriod", [](chart::Chart& c) { c.SetType(chart::GPiePeriod); }},
      {"GoTop", [](chart::Chart& c) { c.MoveRows(-c.Rows()); }},
      {"GoBottom", [](chart::Chart& c) { c.MoveRows(c.Rows()); }},
      {"MoveUp", [](chart::Chart& c) { c.MoveRows(-1); }},
      {"MoveDown", [](chart::Chart& c) { c.MoveRows(1); }},
      {"MoveLeft", [](chart::Chart& c) { c.MoveCols(-1); }},
      {"MoveRight", [](chart::Chart& c) { c.MoveCols(1); }},
      {"PageUp", [](chart::Chart& c) { c.MoveRows(-c.nRowView); }},
      {"PageDown", [](chart::Chart& c) { c.MoveRows(c.nRowView); }},
      {"PanHome", [](chart::Chart& c) { c.MoveCols(-c.Cols()); }},
      {"PanEnd", [](chart::Chart& c) { c.MoveCols(c.Cols()); }},
      {"PanLeft", [](chart::Chart& c) { c.MoveCols(-c.nColView); }},
      {"PanRight", [](chart::Chart& c) { c.MoveCols(c.nColView); }},
      {"ZoomInRow", [](chart::Chart& c) { c.ZoomIn(1, 0, 1, 1); }},
      {"ZoomOutRow", [](chart::Chart& c) { c.ZoomOut(1, 0); }},
      {"ZoomInCol", [](chart::Chart& c) { c.ZoomIn(0, 1, 1, 1); }},
      {"ZoomOutCol", [](chart::Chart& c) { c.ZoomOut(0, 1); }},
  };
  return list;
}

// An action given as a block, or as a text in expression syntax compiled now.
Value action(const Value& v) {
  // A string has its trailing spaces trimmed and is compiled. It gives nil when empty or when
  // compilation fails.
  if (v.isString()) {
    std::string t = v.asString();
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (t.empty()) return Value();
    if (auto b = rt::compile(t)) return Value(b);
    return Value();
  }
  // A block is kept as it is; any other value gives nil, which callers treat as "no action".
  return v.isBlock() ? v : Value();
}
}  // namespace

// Swaps in the new hook and returns the old one, so a caller can restore it later. An empty hook
// brings back the QMenu.
ChartMenuHook setChartMenuHook(ChartMenuHook h) {
  std::swap(g_menuHook, h);
  return h;
}

// A linear search over commands(). An unknown name does nothing and does not refresh the window.
void GraWnd::Command(const std::string& name) {
  for (auto& c : commands())
    if (name == c.first) {
      c.second(chart);
      UpdateView();
      return;
    }
}

void GraWnd::New(Args a) {
  // Saves the current resource handle in the script variable NRECURSANTER, which Destroy restores.
  rt::setVar("NRECURSANTER", Value(kit::GetResources()));
  nTop = a.has(0) ? int(a[0].asInt()) : 2;
  nLeft = a.has(1) ? int(a[1].asInt()) : 2;
  nBottom = a.has(2) ? int(a[2].asInt()) : 20;
  nRight = a.has(3) ? int(a[3].asInt()) : 70;
  cCaption = a[4].isString() ? a[4].asString() : rt::W("Gráfica");
  lDialog = a[6].asBool();
  bool pixels = a[7].asBool();
  // Unless argument 7 asks for pixels, the bounds are read as text cells of 16 by 8 pixels: the
  // defaults 20 and 70 for bottom and right become 320 and 560.
  if (!pixels) nTop *= 16, nLeft *= 8, nBottom *= 16, nRight *= 8;
  lAdjust = a.has(8) ? a[8].asBool() : true;
  bToolBar = a.has(9) ? action(a[9]) : Value();
  // Argument 13 is read only when it is an array with at least two items; it gives the text colour
  // and the background colour.
  if (a[13].isArray() && a[13].asArray()->items.size() >= 2)
    nClrText = a[13].asArray()->items[0], nClrBack = a[13].asArray()->items[1];
  oParent = a[14].as<kit::TWindow>();
  // Argument 5 is either a GraServer or a bare array of rows.
  oData = a[5].as<GraServer>();
  if (!oData && a[5].isArray()) {
    oData = std::make_shared<GraServer>();
    // The array becomes the single argument 0 of the new server's New, so it is read as that
    // server's rows.
    std::vector<Value> rows{a[5]};
    oData->New(Args(rows));
  }
  // The rows are copied into the chart. ForWard copies them again later to pick up rows the source
  // gained since.
  if (oData) chart.data = oData->data;
  // Clamping after loading keeps the first row and column in view within the new data.
  chart.Clamp();
  oFont = kit::TFont::New("Ms Sans Serif", 0, -10);
  // Timer: the one given; else with seconds or an action one of seconds x 1000 ms (30 s)
  // running the action (UpdateView); else one without interval or action.
  std::weak_ptr<GraWnd> ws = std::static_pointer_cast<GraWnd>(shared_from_this());
  if (auto t = a[10].as<kit::TTimer>()) {
    oTimer = t;
  } else if (a.has(11) || a.has(12)) {
    // An interval of 0 or below, or a missing one, means 30 seconds. For example, 5 gives a 5000
    // ms timer.
    int secs = a.has(11) && a[11].asInt() > 0 ? int(a[11].asInt()) : 30;
    Value act = action(a[12]);
    oTimer = kit::TTimer::New(secs * 1000, Value(rt::makeBlock([ws, act](Args) {
                                auto w = ws.lock();
                                // A tick after the window has closed, or before its native window
                                // exists, does nothing.
                                if (!w || !w->oWnd || !w->oWnd->hWnd) return Value();
                                if (act.isBlock()) act.asBlock()->call(std::vector<Value>{Value(rt::ObjectPtr(w))});
                                else w->UpdateView();
                                return Value();
                              })));
  } else {
    // Every path of New sets oTimer, so ToggleTimer, ForWard and PopMenu find a timer even when
    // none was asked for.
    oTimer = kit::TTimer::New(0, Value());
  }
}

void GraWnd::UpdateView() {
  // Clamping comes first so the view indices stay valid after the data or the zoom changes. The
  // refresh happens only once the native window exists.
  chart.Clamp();
  if (oWnd && oWnd->hWnd) oWnd->Refresh();
}

void GraWnd::EndTimer() {
  if (oTimer) oTimer->End();
  oTimer = nullptr;
}

// Also empties the data of the GraServer it used, which affects any other holder of that same
// server.
void GraWnd::Destroy() {
  EndTimer();
  oFont = nullptr;
  if (oData) oData->data = chart::Data();
  oData = nullptr;
  // Restores the resource handle saved by New, if the variable still exists.
  if (rt::varExists("NRECURSANTER")) kit::SetResources(rt::getVar("NRECURSANTER").asInt());
}

void GraWnd::KeyDown(int key) {
  // These are the Windows virtual-key codes 36 Home, 33 Page Up, 34 Page Down and 35 End. Other
  // keys are ignored.
  switch (key) {
    case 36: Command("GoTop"); break;
    case 33: Command("PageUp"); break;
    case 34: Command("PageDown"); break;
    case 35: Command("GoBottom"); break;
    default: break;
  }
}

void GraWnd::ToggleTimer() {
  if (!oTimer) return;
  // Flips the timer between active and inactive and tells the user the new state.
  if (oTimer->lActive) {
    oTimer->DeActivate();
    kit::MsgInfo("Timer desactivado");
  } else {
    oTimer->Activate();
    kit::MsgInfo("Timer activado");
  }
}

void GraWnd::ForWard() {
  // Notes whether the timer was running, so it is restarted only if it was active before.
  bool active = oTimer && oTimer->lActive;
  if (oData) chart.data = oData->data;  // rows added to the source since
  chart.Clamp();
  // The source's rows run down the chart, or across it when it is rotated.
  int rows = int(chart.data.values.size());
  int first = chart.lRotate ? chart.nFirstCol : chart.nFirstRow, view = chart.lRotate ? chart.nColView : chart.nRowView;
  // Jumps only when rows lie past the view. With 50 rows, the first visible at 0 and 20 in view, 0
  // + 20 < 50, so the view moves to the end; otherwise it only refreshes.
  if (first + view < rows) {
    // The timer is paused while the view jumps and started again afterwards.
    if (active) oTimer->DeActivate();
    chart.lRotate ? chart.MoveCols(rows) : chart.MoveRows(rows);  // the last rows in view
    UpdateView();
    if (active) oTimer->Activate();
  } else {
    UpdateView();
  }
}

void GraWnd::PopMenu(int row, int col) {
  auto items = chart.MenuItems();
  // The timer is held while the menu is open, so its ticks do not refresh the chart under it.
  bool held = oTimer && oTimer->lActive;
  if (held) oTimer->Hold();
  int pick = -1;
  if (g_menuHook) {
    pick = g_menuHook(items);
  } else {
    QMenu menu;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].separatorBefore) menu.addSeparator();
      QAction* act = menu.addAction(QString::fromStdString(items[i].text));
      act->setCheckable(true);
      act->setChecked(items[i].checked);
      act->setData(int(i));
    }
    QWidget* w = oWnd && oWnd->hWnd ? kit::WidgetOf(oWnd->hWnd) : nullptr;
    // row and col are client coordinates, with col as x and row as y. They are mapped to the
    // screen when the widget is known.
    QPoint at = w ? w->mapToGlobal(QPoint(col, row)) : QPoint(col, row);
    if (QAction* chosen = menu.exec(at)) pick = chosen->data().toInt();
  }
  // Releases only if the timer still exists, because a menu action may have ended it.
  if (held && oTimer) oTimer->Release();
  // A negative pick means no choice was made, so nothing changes.
  if (pick >= 0) {
    chart.MenuPick(pick);
    UpdateView();
  }
}

namespace {
// Holds the print dialog while it is open; openPrintCoorsDialog exposes it.
TDialogPtr g_prtDlg;
// Pads or cuts an argument list to exactly n positional values, filling with nil, which is the
// argument count the control constructors are given.
std::vector<Value> argv(std::vector<Value> v, size_t n) {
  v.resize(n);
  return v;
}
}  // namespace

TDialogPtr openPrintCoorsDialog() { return g_prtDlg; }

void GraWnd::GetPrtCoors() {
  // Centimetres: margins 2.5, a letter page in landscape less both margins.
  double vals[4] = {2.5, 2.5, 28 - 2 * 2.5, 21.6 - 2 * 2.5};  // top, left, width, height
  bool landscape = true, fit = false;
  bool held = oTimer && oTimer->lActive;
  if (held) oTimer->Hold();
  auto font = kit::TFont::New("MS Sans Serif", 0, -10);
  // Rows 12 to 25.5 and columns 20 to 55.5 in text units of the font.
  auto dlg = TDialog::New(12 * 16, 20 * 8, int(25.5 * 16), int(55.5 * 8), "Imprimir ...", "", Value(), false, Value(),
                          Value(), Value(), nullptr, oWnd, true, Value(), font);
  Value w{rt::ObjectPtr(dlg)};
  // Getter/setter blocks over locals of this function: a call with an argument stores it, and
  // every call returns the current value. They hold raw pointers to the locals, so they are valid
  // only while this call runs. ActivateDlg with true as its sixth argument runs until the dialog
  // ends.
  auto num = [](double* v) {
    return Value(rt::makeBlock([v](Args a) {
      if (a.has(0)) *v = a[0].asDouble();
      return Value(*v);
    }));
  };
  auto flag = [](bool* b) {
    return Value(rt::makeBlock([b](Args a) {
      if (a.has(0)) *b = a[0].asBool();
      return Value(*b);
    }));
  };
  // The positions and sizes, in pixels of a small dialog font, doubled: the controls fill
  // the dialog and their texts fit.
  constexpr int k = 2;
  const char* labels[] = {"Arriba", "(cms)", "Izquierda", "Ancho", "Alto"};
  int lpos[][2] = {{7, 5}, {7, 72}, {22, 5}, {37, 5}, {52, 5}};
  for (int i = 0; i < 5; ++i) {
    std::string t = labels[i];
    // Labels are placed at row×k+3 and column×k. For example, "Ancho" goes to row 77, column 10,
    // in a box 50 wide and 20 high. The argument list is padded to 14 values.
    TSay::New(Args(argv({Value(lpos[i][0] * k + 3), Value(lpos[i][1] * k), Value(rt::makeBlock([t](Args) { return Value(t); })),
                         w, Value(), Value(rt::ObjectPtr(font)), Value(false), Value(false), Value(false), Value(true),
                         Value(), Value(), Value(25 * k), Value(10 * k)},
                        14)));
  }
  // The edits accept input only while "fit" is off. lo and hi bound each value to between 0 and
  // 28.
  Value when(rt::makeBlock([&fit](Args) { return Value(!fit); }));
  Value lo(rt::makeBlock([](Args) { return Value(0); })), hi(rt::makeBlock([](Args) { return Value(28); }));
  int epos[4] = {6, 21, 36, 51};
  std::vector<TGetPtr> edits;
  for (int i = 0; i < 4; ++i) {
    // Each edit is bound to one entry of vals, at row epos×k and column 60, 60 wide and 23 high,
    // with the picture "99.99". The argument list is padded to 29 values.
    auto g = TGet::New(Args(argv({Value(epos[i] * k), Value(30 * k), num(&vals[i]), w, Value(30 * k), Value(23), Value("99.99"), Value(),
                                  Value(), Value(), Value(rt::ObjectPtr(font)), Value(false), Value(), Value(true),
                                  Value(), Value(false), when, Value(), Value(), Value(), Value(false), Value(false),
                                  Value(false), Value(), Value(true), Value(), Value(), lo, hi},
                                 29)));
    edits.push_back(g);
  }
  // Only Aceptar sets print. Both buttons end the dialog through a weak pointer, so their blocks
  // do not keep it alive.
  bool print = false;
  std::weak_ptr<TDialog> wd = dlg;
  TButton::New(Args(argv({Value(30 * k), Value(90 * k), Value("&Aceptar"), w, Value(rt::makeBlock([&print, wd](Args) {
                            print = true;
                            if (auto d = wd.lock()) d->End();
                            return Value();
                          })),
                          Value(40 * k), Value(12 * k), Value(), Value(rt::ObjectPtr(font)), Value(false), Value(true)},
                         11)));
  TButton::New(Args(argv({Value(45 * k), Value(90 * k), Value("&Cancelar"), w, Value(rt::makeBlock([wd](Args) {
                            if (auto d = wd.lock()) d->End();
                            return Value();
                          })),
                          Value(40 * k), Value(12 * k), Value(), Value(rt::ObjectPtr(font)), Value(false), Value(true)},
                         11)));
  // The edits follow "fit": disabled while it is on.
  Value change(rt::makeBlock([edits, &fit](Args) {
    // Both checkboxes fire this block, but only "fit" decides whether the edits are enabled.
    for (auto& g : edits) fit ? g->Disable() : g->Enable();
    return Value();
  }));
  TCheckBox::New(Args(argv({Value(67 * k), Value(10 * k), Value(rt::W("Orientación Horizontal")), flag(&landscape), w,
                            Value(120 * k), Value(10 * k), Value(), change, Value(rt::ObjectPtr(font)), Value(), Value(), Value(), Value(false),
                            Value(true)},
                           15)));
  TCheckBox::New(Args(argv({Value(82 * k), Value(10 * k), Value(rt::W("Ajustar a tamaño de pagina")), flag(&fit), w,
                            Value(120 * k), Value(10 * k), Value(), change, Value(rt::ObjectPtr(font)), Value(), Value(), Value(), Value(false),
                            Value(true)},
                           15)));
  // Runs when the dialog opens, after the edits have native windows, so their height can be set.
  Value init(rt::makeBlock([edits](Args) {
    for (auto& g : edits)
      if (g->hWnd) g->SetSize(30 * k, 23);  // the edits 22.8 pixels high
    return Value();
  }));
  // The previous dialog is saved and restored, so a nested call leaves g_prtDlg as it found it.
  auto prev = g_prtDlg;
  g_prtDlg = dlg;
  dlg->ActivateDlg({}, {}, {}, false, {}, true, init);
  g_prtDlg = prev;
  if (print) {
    // Slot 0 stays nil because printChart reads its values from positions 1 to 6, the layout PRINT
    // uses with the window in slot 0.
    std::vector<Value> pa{Value(), Value(vals[0]), Value(vals[1]), Value(vals[2]), Value(vals[3]), Value(landscape),
                          Value(fit)};
    printChart(chart, Args(pa));
  }
  font = nullptr;
  // Releases the timer only if this call held it and the timer still exists.
  if (held && oTimer) oTimer->Release();
}

std::shared_ptr<kit::TBar> GraWnd::ToolBar() {
  if (!oWnd) return nullptr;
  // Switches to the DLL's resources so the button bitmaps load from it, and restores the old
  // handle before returning.
  long long old = kit::SetResources(kit::LoadLibrary("Graficaa.Dll"));
  oBar = kit::TBar::New(oWnd, 27, 27, true);
  // A right click on the bar runs a block that does nothing.
  oBar->bRClicked = Value(rt::makeBlock([](Args) { return Value(); }));
  std::weak_ptr<GraWnd> ws = std::static_pointer_cast<GraWnd>(shared_from_this());
  // Wraps a GraWnd call in a block that holds the window weakly, so the bar does not keep it
  // alive.
  auto act = [ws](std::function<void(GraWnd&)> f) {
    return Value(rt::makeBlock([ws, f](Args) {
      if (auto w = ws.lock()) f(*w);
      return Value();
    }));
  };
  // Captures a string literal, so the name stays valid for as long as the block lives.
  auto cmd = [&](const char* name) { return act([name](GraWnd& w) { w.Command(name); }); };
  struct Btn {
    const char* bmp;
    const char* tip;
    Value action;
    bool group;
  };
  std::vector<Btn> btns = {
      {"Exit", "Salir", act([](GraWnd& w) { if (w.oWnd) w.oWnd->End(); }), true},
      {"PRINTER", "Imprimir", act([](GraWnd& w) { w.GetPrtCoors(); }), true},
      {"MENU", "Menu", act([](GraWnd& w) { w.PopMenu(100, 100); }), true},
      {"ROT_SKIP", "Rotar Filas-Columnas", cmd("Rotate"), true},
      {"ZOOM_OUT", "Menos Filas", cmd("ZoomInRow"), false},
      {"ZOOM_IN", "Mas Filas", cmd("ZoomOutRow"), false},
      {"ZOOM_OUT", "Menos Columnas", cmd("ZoomInCol"), false},
      {"ZOOM_IN", "Mas Columnas", cmd("ZoomOutCol"), false},
      {"Sa_Left", "Primer Fila", cmd("GoTop"), false},
      {"Da_Left", "Fila anterior", cmd("MoveUp"), false},
      {"Da_Right", "Fila siguiente", cmd("MoveDown"), false},
      {"Sa_Right", "Ultima Fila", cmd("GoBottom"), false},
      {"ALINE_L", "Primer Columna", cmd("PanHome"), false},
      {"AR_LEFT", "Columna anterior", cmd("MoveLeft"), false},
      {"AR_RIGHT", "Columna siguiente", cmd("MoveRight"), false},
      {"ALINE_R", "Ultima Columna", cmd("PanEnd"), false},
      {"UNDO", "Invertir Ejes X/Y", cmd("AxisInv"), true},
      {"TIMER", "Activar/Suspender Timer", act([](GraWnd& w) { w.ToggleTimer(); }), true},
  };
  // A true group flag starts a new group of buttons on the bar.
  for (auto& b : btns) oBar->AddButton(b.bmp, "", b.action, b.tip, "", b.group);
  kit::SetResources(old);
  return oBar;
}

void GraWnd::Activate() {
  auto self = std::static_pointer_cast<GraWnd>(shared_from_this());
  // The icon is loaded from the DLL's resources, then the previous resource handle is restored.
  long long old = kit::SetResources(kit::LoadLibrary("Graficaa.Dll"));
  auto icon = kit::TIcon::New("Brunelvs");
  kit::SetResources(old);
  // With a parent: a child window of it without scroll bars (a dialog is owned by it).
  Value style = oParent && !lDialog ? Value((long long)(kit::WS_CHILD | kit::WS_VISIBLE | kit::WS_CLIPCHILDREN)) : Value();
  // The window is at least 200 by 150. With the default bounds it is 560 − 16 = 544 by 320 − 32 =
  // 288.
  oWnd = TDialog::New(0, 0, 0, 0, cCaption, "", Value(), false, style, nClrText, nClrBack, nullptr, oParent, true,
                      Value(rt::ObjectPtr(icon)), nullptr, Value(), std::max(200, nRight - nLeft),
                      std::max(150, nBottom - nTop));
  std::weak_ptr<GraWnd> ws = self;
  // The same block handles key-down and key-char events, so both go through KeyDown.
  auto keys = Value(rt::makeBlock([ws](Args a) {
    if (auto w = ws.lock()) w->KeyDown(int(a[0].asInt()));
    return Value();
  }));
  oWnd->bKeyDown = keys;
  oWnd->bKeyChar = keys;
  Value painted = Value(rt::makeBlock([ws](Args a) {
    auto w = ws.lock();
    QPainter* p = kit::PainterOf(a[0].asInt());
    if (!w || !p || !w->oWnd) return Value();
    kit::RECT r = w->oWnd->GetCliRect();
    // With lAdjust the chart fills the client area less 10 on the left, 30 on top, 20 on the right
    // and 40 at the bottom, so a 400 by 300 client gives (10, 30, 370, 230). Otherwise the size
    // comes from the stored bounds less 20 and 60.
    QRectF area = w->lAdjust ? QRectF(10, 30, r.right - r.left - 30, r.bottom - r.top - 70)
                             : QRectF(10, 30, (w->nRight - 10) - (w->nLeft + 10), (w->nBottom - 30) - (w->nTop + 30));
    // An area of 20 pixels or less in either direction is not drawn.
    if (area.width() > 20 && area.height() > 20) w->chart.Render(*p, area);
    return Value();
  }));
  // The tool bar when the window opens, the timer ended when it closes.
  Value init = Value(rt::makeBlock([ws](Args) {
    auto w = ws.lock();
    if (!w || !w->oWnd) return Value();
    // A custom tool bar block receives the dialog and the chart window. Without one, the built-in
    // bar is created.
    if (w->bToolBar.isBlock())
      w->bToolBar.asBlock()->call(std::vector<Value>{Value(rt::ObjectPtr(w->oWnd)), Value(rt::ObjectPtr(w))});
    else
      w->ToolBar();
    // In dialog mode the timer starts here, once the window is open.
    if (w->lDialog && w->oTimer) w->oTimer->Activate();
    return Value();
  }));
  // Ends the timer when the window closes and returns true, so the close goes ahead.
  Value valid = Value(rt::makeBlock([ws](Args) {
    if (auto w = ws.lock()) w->EndTimer();
    return Value(true);
  }));
  auto prev = g_open;
  // Marks this window as the open one. In dialog mode the previous value is restored when the
  // dialog ends; otherwise it stays pointing here.
  g_open = self;
  if (lDialog) {
    // In dialog mode ActivateDlg runs until the window closes. After that, the timer, the window
    // and the bar are dropped.
    oWnd->ActivateDlg({}, {}, painted, false, valid, true, init);
    EndTimer();
    g_open = prev;
    oWnd = nullptr;
    oBar = nullptr;
  } else {
    oWnd->ActivateDlg({}, {}, painted, false, valid, false, init);
    // Returns at once: the timer ends here; the tool bar's timer button can start it again.
    if (oTimer) {
      oTimer->Activate();
      oTimer->DeActivate();
    }
  }
}

// Returns null when no window is open or when it has already been destroyed.
std::shared_ptr<GraWnd> openChartWindow() { return g_open.lock(); }
void resetChartWindowState() {
  g_open.reset();
  g_menuHook = nullptr;
  g_prtDlg.reset();
}

void renderChartOnPage(chart::Chart& c, QPainter& p, const QRectF& area, double dpi) {
  // The chart is laid out in screen pixels (its depth, swatches, lines and fonts are sized
  // for the screen), then scaled to the page: it prints as the window shows it.
  double k = std::max(1.0, dpi / kScreenDpi);
  // save and restore keep the scale from reaching later drawing on the same painter.
  p.save();
  p.scale(k, k);
  c.Render(p, QRectF(area.left() / k, area.top() / k, area.width() / k, area.height() / k));
  p.restore();
}

bool printChart(chart::Chart& c, rt::Args a) {
  // The configured printer of text reports; missing or empty: the current printer.
  Value model;
  // Any outer spaces of the name are trimmed. A missing, non-string or blank name leaves the model
  // nil.
  if (rt::varExists("lParmImpNr")) {
    Value v = rt::getVar("lParmImpNr");
    std::string t = v.isString() ? v.asString() : std::string();
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    if (!t.empty()) model = Value(t);
  }
  // Landscape defaults to true. The margins default to 2.5, and fit is false unless given.
  bool landscape = a.has(5) ? a[5].asBool() : true, fit = a[6].asBool();
  double top = a.has(1) ? a[1].asDouble() : 2.5, left = a.has(2) ? a[2].asDouble() : 2.5;
  TPrinterPtr prn = printBegin(rt::W("Impresión de Gráfico"), false, false, model, false);
  if (!prn) return false;
  landscape ? prn->SetLandscape() : prn->SetPortrait();
  auto size = prn->GetPhySize();
  // The physical size is divided by 10 to match the centimetre arguments. A 297 by 210 size gives
  // W = 29.7 and H = 21.
  double W = size.first / 10, H = size.second / 10;
  if (fit) top = left = 2.5;
  // Margins stay below half the page.
  top = std::clamp(top, 0.0, H / 2 - 0.5);
  left = std::clamp(left, 0.0, W / 2 - 0.5);
  // With fit, or without a size, the area fills the page inside the margins: 21 − 5 = 16 high and
  // 29.7 − 5 = 24.7 wide. A given size is also capped to that.
  double height = a.has(4) && !fit ? a[4].asDouble() : H - 2 * top;
  double width = a.has(3) && !fit ? a[3].asDouble() : W - 2 * left;
  height = std::min(height, H - 2 * top);
  width = std::min(width, W - 2 * left);
  if (height < 1 || width < 1) {
    // The job is ended before the message, so it is not left open.
    printEnd();
    kit::MsgStop(rt::W("El área de impresión es menor de 1 cm. Revise los márgenes y el tamaño."), rt::W("Atención....."));
    return false;
  }
  // Cmtr2Pix takes its pairs as (vertical, horizontal), so first is the top or height and second
  // is the left or width. The rectangle below is built with left as x and top as y.
  auto tl = prn->Cmtr2Pix(top, left), wh = prn->Cmtr2Pix(height, width);
  pageBegin();
  // Draws on hDCOut when it is set, otherwise on hDC. Even when there is no painter the page is
  // still ended and true is returned.
  if (QPainter* p = kit::PainterOf(prn->hDCOut ? prn->hDCOut : prn->hDC))
    renderChartOnPage(c, *p, QRectF(tl.second, tl.first, wh.second, wh.first), prn->nLogPixelX());
  pageEnd();
  printEnd();
  return true;
}

rt::ClassInfo& GraWnd::ci() {
  static rt::ClassDef<GraWnd> d("GRAWND");
  static bool done = false;
  if (!done) {
    done = true;
    d.method("New", [](GraWnd& w, Args a) { w.New(a); return Value(rt::ObjectPtr(w.shared_from_this())); })
        .method("Activate", [](GraWnd& w, Args) { w.Activate(); return Value(); })
        .method("UpdateView", [](GraWnd& w, Args) { w.UpdateView(); return Value(); })
        .method("Destroy", [](GraWnd& w, Args) { w.Destroy(); return Value(); })
        .method("End", [](GraWnd& w, Args) {
          // Closes the window first, then releases the timer, the font and the data.
          if (w.oWnd) w.oWnd->End();
          w.Destroy();
          return Value();
        })
        .method("Print", [](GraWnd& w, Args) { return Value(printChart(w.chart, Args())); })
        .method("ToolBar", [](GraWnd& w, Args) { return w.ToolBar() ? Value(rt::ObjectPtr(w.oBar)) : Value(); })
        .method("ForWard", [](GraWnd& w, Args) { w.ForWard(); return Value(); })
        .method("GetPrtCoors", [](GraWnd& w, Args) { w.GetPrtCoors(); return Value(); })
        .method("KeyDown", [](GraWnd& w, Args a) { w.KeyDown(int(a[0].asInt())); return Value(); });
    // Every command name also becomes a method that runs it through Command, so scripts can call
    // them directly.
    for (auto& c : commands()) {
      std::string name = c.first;
      d.method(c.first, [name](GraWnd& w, Args) {
        w.Command(name);
        return Value();
      });
    }
  }
  return d.info();
}

void registerChartWindowFunctions() {
  // PRINT(chart window, top, left, width, height, landscape, fit), sizes in centimetres.
  rt::registerFunction("PRINT", [](Args a) {
    // Argument 0 must be a GRAWND object; anything else makes PRINT return false without printing.
    auto w = a[0].as<GraWnd>();
    return w ? Value(printChart(w->chart, a)) : Value(false);
  });
  // GRASERVER and GRAWND only create the objects. A script still has to call New on them.
  rt::registerFunction("GRASERVER", [](Args) { return Value(rt::ObjectPtr(std::make_shared<GraServer>())); });
  rt::registerFunction("GRAWND", [](Args) { return Value(rt::ObjectPtr(std::make_shared<GraWnd>())); });
}

}  // namespace rb
