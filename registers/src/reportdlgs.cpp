// Report pages and report dialogs of the registers.
#include "registers/reportdlgs.h"

#include <memory>

#include "browse/labels.h"
#include "controls/button.h"
#include "controls/combobox.h"
#include "controls/get.h"
#include "controls/say.h"
#include "dbf/engine.h"
#include "kit/gdi.h"
#include "registers/sums.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "shell_state/tpublic.h"
#include "shell_ui/report_links.h"
#include "tables/netuse.h"

namespace rb {

using rt::Args;
using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

// Background value passed to SetColor by every report page, report dialog and chart dialog here,
// so all of them share one back colour.
constexpr long long kPageBack = 15790320;

// Wraps an object pointer as a runtime value. A null pointer gives an empty Value rather than a
// null object, so a missing control or dialog can be passed on without a check.
Value obj(const std::shared_ptr<rt::Object>& o) { return o ? Value(rt::ObjectPtr(o)) : Value(); }
// Turns a C++ callable into a runtime code block; every control callback below is built this way.
Value block(std::function<Value(Args)> f) { return Value(rt::makeBlock(std::move(f))); }
// Reads a runtime variable by name, checking first that it exists, so an unknown name yields an
// empty Value.
Value var(const char* name) { return rt::varExists(name) ? rt::getVar(name) : Value(); }
// Gives the string held by a named variable, such as a table or index name. The result is empty
// when the variable is missing or does not hold a string.
std::string text(const char* name) {
  Value v = var(name);
  return v.isString() ? v.asString() : std::string();
}

// Opens a table of the table set under a fresh "Tmx1" alias: its area, 0 when refused.
int openTmx(const char* tableVar, const char* indexVar) {
  // A fresh alias on each call lets the temporary copy open beside the same table, which may
  // already be open in another area under its usual alias.
  std::string alias = getNewAlias("Tmx1");
  // The dbUse arguments are the file, the alias and the index, in that order; the file and index
  // names are read from the named variables.
  std::vector<Value> a = {Value(text(tableVar)), Value(alias), Value(text(indexVar))};
  dbUse(Args(a));
  // areaOf gives 0 when dbUse did not open the alias, and every caller tests for 0 before using
  // the area.
  return engine().areaOf(alias);
}
// A field missing from the table has position 0 and yields an empty Value, which the callers then
// read through asString or asBool.
Value field(WorkArea* w, const char* name) {
  int p = w->fieldPos(name);
  return p > 0 ? w->fieldGet(p) : Value();
}

// OINFEGR is the shared object through which the report scripts reach this dialog's controls. This
// gives null when the variable is missing or does not hold a TPublic.
std::shared_ptr<TPublic> oinfegr() { return var("OINFEGR").as<TPublic>(); }

// A value the dialog's controls are bound to.
struct Slot {
  // Held through a shared_ptr captured by bindSlot's block, so the bound value lives as long as
  // any control that uses it, after the builder function has returned.
  Value v;
};
using SlotPtr = std::shared_ptr<Slot>;
// The get/set block for a control. A call with a non-nil argument stores it, and every call
// returns the current value, so a call with no argument or with nil is a plain read and nil can
// never be stored.
Value bindSlot(const SlotPtr& s) {
  return block([s](Args a) {
    if (a.size() > 0 && !a[0].isNil()) s->v = a[0];
    return s->v;
  });
}

// Today's year, taken through the runtime's DATE and YEAR functions; it is the starting value of
// the year fields.
int currentYear() {
  Value d = rt::callFunction("DATE");
  return int(rt::callFunction("YEAR", std::vector<Value>{d}).asInt());
}

// One open report dialog: its window and the controls handed to OINFEGR.
struct ReportDialog {
  TDialogPtr dlg;
  // Each control published to OINFEGR, paired with the value it must answer once the dialog is
  // gone.
  std::vector<std::pair<std::shared_ptr<TControl>, Value>> handed;  // control, its empty value
  // Set by the close button just before End.
  bool closing = false;
};
// A stack of the running modal dialogs. run pushes before activation and pops after, so back() is
// the innermost open report dialog.
std::vector<ReportDialog*> g_open;

// Publishes the control as the named OINFEGR member, when that object exists, and records it for
// retire.
void hand(ReportDialog& rd, const char* member, const std::shared_ptr<TControl>& c, Value empty) {
  if (auto o = oinfegr()) o->add(member, obj(c));
  rd.handed.push_back({c, empty});
}

// After the dialog has closed, the controls it handed out answer empty values.
void retire(ReportDialog& rd) {
  // Each handed control gets a get/set block that returns its empty value. Scripts that still hold
  // the control through OINFEGR then read 0, "" or a blank date instead of the last entry, and
  // combo boxes also lose their items and selection.
  for (auto& [c, empty] : rd.handed) {
    Value e = empty;
    c->bSetGet = block([e](Args) { return e; });
    if (auto cb = std::dynamic_pointer_cast<TComboBox>(c)) {
      cb->aItems.clear();
      cb->nAt = 0;
    }
  }
}

// The bound value starts at the first item, which is kSeleccione for the lists built below; an
// empty list starts at "". The courier flag sets a fixed-pitch font.
TComboBoxPtr combo(ReportDialog& rd, int id, const std::vector<std::string>& items, bool courier) {
  auto s = std::make_shared<Slot>();
  s->v = Value(items.empty() ? std::string() : items.front());
  std::vector<Value> list;
  for (auto& i : items) list.push_back(Value(i));
  std::vector<Value> a = {Value(id), bindSlot(s), Value::array(list), obj(rd.dlg)};
  auto c = TComboBox::ReDefine(Args(a));
  if (courier) c->SetFont(kit::TFont::New("Courier New", 0, -11));
  return c;
}

// Arguments are positional in a 20-slot list: slot 0 is the id, 1 the get/set block, 2 the dialog
// and 4 the picture. With yearSpin, slot 15 is true and slots 18 and 19 hold 1990 and 2200.
TGetPtr edit(ReportDialog& rd, int id, const Value& initial, const char* picture, bool yearSpin) {
  auto s = std::make_shared<Slot>();
  s->v = initial;
  std::vector<Value> a(20);
  a[0] = Value(id), a[1] = bindSlot(s), a[2] = obj(rd.dlg), a[4] = Value(picture);
  if (yearSpin) a[15] = Value(true), a[18] = Value(1990), a[19] = Value(2200);
  return TGet::ReDefine(Args(a));
}

// Redefines the static text resource with the given id, showing the given text.
std::shared_ptr<TSay> label(ReportDialog& rd, int id, const std::string& t) {
  std::vector<Value> a = {Value(id), Value(t), obj(rd.dlg)};
  return TSay::ReDefine(Args(a));
}

// Button 200 asks script() for the report name at click time, so the name follows the options
// current then. It passes that name to EJECUTAR only when that function is registered. Button 201
// closes the dialog.
void buttons(ReportDialog& rd, std::function<std::string()> script) {
  // The raw pointer is sound for the blocks because rd lives on the caller's stack until run
  // returns, and run returns only after the modal dialog has ended.
  ReportDialog* self = &rd;
  std::vector<Value> a(12);
  a[0] = Value(200), a[2] = obj(rd.dlg);
  a[1] = block([script](Args) {
    std::string name = script();
    if (rt::findFunction("EJECUTAR")) rt::callFunction("EJECUTAR", std::vector<Value>{Value(name)});
    return Value();
  });
  TButtonBmp::ReDefine(Args(a));
  a[0] = Value(201);
  a[1] = block([self](Args) {
    self->closing = true;
    self->dlg->End(Value());
    return Value();
  });
  TButtonBmp::ReDefine(Args(a));
}

// Runs the dialog modally; the remembered work area is selected again afterwards.
void run(ReportDialog& rd, const char* frame, int prevArea, Value init = {}) {
  // The frame variable's name is copied into the paint block, and its bitmap handle is read at
  // each paint. A zero device context or a zero handle draws nothing.
  std::string f = frame;
  Value painted = block([f](Args a) {
    kit::HDC dc = a[0].asInt();
    Value h = var(f.c_str());
    if (dc && h.asInt()) kit::DrawBitmap(dc, h.asInt(), 0, 0, 417, 60);
    return Value();
  });
  // Pushing and popping around the modal call makes openReportDialog see this dialog only while
  // ActivateDlg is running.
  g_open.push_back(&rd);
  rd.dlg->ActivateDlg({}, {}, painted, false, {}, true, init);
  g_open.pop_back();
  // retire runs once the dialog has ended. The previous area is then reselected only if it still
  // exists, since a report run from the dialog may have closed it.
  retire(rd);
  if (engine().area(prevArea)) engine().select(prevArea);
}

// Every report dialog is built the same way: from its resource, with the shared page background.
TDialogPtr newDialog(const std::string& title, const char* resource) {
  auto d = TDialog::New(0, 0, 10, 40, title, resource);
  d->SetColor(Value(0), Value(kPageBack));
  return d;
}

// Clears the named OINFEGR members before a new dialog, so scripts see no control of an earlier
// dialog until hand sets each member again.
void setMembersEmpty(std::initializer_list<const char*> names) {
  auto o = oinfegr();
  if (!o) return;
  for (auto n : names) o->add(n, Value());
}

}  // namespace

// ---------------------------------------------------------------- item lists
std::vector<std::string> reportVehicleItems() {
  // kSeleccione comes first, then one line per vehicle: plate, two spaces, trimmed make, one
  // space, line. For example PLACA "ABC123", MARCA " FORD " and LINEA "F150" give "ABC123  FORD
  // F150".
  std::vector<std::string> out = {kSeleccione};
  // openTmx selects its new area, so the caller's area is remembered here and restored at the end.
  int prev = engine().current();
  int n = openTmx("DATVEHIC", "DATVEHIX");
  if (WorkArea* w = n ? engine().area(n) : nullptr) {
    for (w->goTop(); !w->eof(); w->skip(1))
      out.push_back(field(w, "PLACA").asString() + "  " + rt::trimSpaces(field(w, "MARCA").asString()) + " " +
                    field(w, "LINEA").asString());
    // The temporary table is closed after reading. When openTmx was refused, the list holds only
    // kSeleccione.
    engine().close(n);
  }
  if (engine().area(prev)) engine().select(prev);
  return out;
}

// For expenses, only records whose LGRUPO is true add their GRUPO; for income, every record adds
// its GRUPO. In both cases kSeleccione comes first.
std::vector<std::string> reportTypeItems(bool expense) {
  std::vector<std::string> out = {kSeleccione};
  int prev = engine().current();
  int n = expense ? openTmx("TIPOEGRE", "TIPOEGRX") : openTmx("TIPOINGR", "TIPOINGX");
  if (WorkArea* w = n ? engine().area(n) : nullptr) {
    for (w->goTop(); !w->eof(); w->skip(1))
      if (!expense || field(w, "LGRUPO").asBool()) out.push_back(field(w, "GRUPO").asString());
    engine().close(n);
  }
  if (engine().area(prev)) engine().select(prev);
  return out;
}

// The six orders offered by option 1. The list is static, so SetItems always receives the same
// stable list.
const std::vector<std::string>& longOrderItems() {
  static const std::vector<std::string> v = {"Fecha", "Fecha y Tipo", "Tipo y Fecha", rt::W("Vehículo y Fecha"),
                                             rt::W("Fecha y Vehículo"), rt::W("Vehículo, Tipo y Fecha")};
  return v;
}
// The three orders offered by options 2 and 3.
const std::vector<std::string>& shortOrderItems() {
  static const std::vector<std::string> v = {"Fecha", "Fecha y Tipo", "Tipo y Fecha"};
  return v;
}

// The innermost running report dialog, or null when none is open.
TDialogPtr openReportDialog() { return g_open.empty() ? nullptr : g_open.back()->dlg; }

// ---------------------------------------------------------------- INFORMEGR1 / INFORMING1
void informEgr1(bool expense) {
  RT_FRAME(expense ? "INFORMEGR1" : "INFORMING1");
  int prev = engine().current();
  if (expense)
    setMembersEmpty({"Contr1", "Contr2", "Contr3", "Contr4", "Contr5", "Contr6", "Contr7"});
  else
    setMembersEmpty({"Contr1", "Contr2", "Contr3", "Contr4", "Contr5", "Contr6"});
  // Both lists are read before the dialog is built; the caller's area is selected again
  // afterwards.
  std::vector<std::string> types = reportTypeItems(expense), vehicles = reportVehicleItems();
  if (engine().area(prev)) engine().select(prev);

  ReportDialog rd;
  rd.dlg = newDialog(expense ? "Informe Egresos" : "Informe Ingresos", expense ? "DLG_INF_EGR" : "DLG_INF_ING");
  auto form = std::make_shared<Slot>();
  form->v = Value(1);
  // A radio menu over resources 105 to 107, starting at option 1. Option 3 is the only one that
  // switches to the year field.
  std::vector<Value> ra = {bindSlot(form), obj(rd.dlg), Value(), Value::array({Value(105), Value(106), Value(107)})};
  auto radio = TRadMenu::ReDefine(Args(ra));
  auto yearLabel = label(rd, 182, "A\xF1o");
  // The year field starts at the current year and takes the 1990 and 2200 year settings.
  auto year = edit(rd, 120, Value(currentYear()), "@ 9999", true);
  auto order = combo(rd, 108, longOrderItems(), true);
  auto type = combo(rd, 101, types, true);
  auto vehicle = combo(rd, 102, vehicles, true);
  auto from = edit(rd, 103, Value(rt::Date{}), "@ 99-99-9999", false);
  auto to = edit(rd, 104, Value(rt::Date{}), "@ 99-99-9999", false);
  // The controls go to Contr1 to Contr7 in this order. Their empty values are 0 for the radio and
  // the year, "" for the combos and a blank date for the dates.
  hand(rd, "Contr1", radio, Value(0));
  hand(rd, "Contr2", order, Value(""));
  hand(rd, "Contr3", type, Value(""));
  hand(rd, "Contr4", vehicle, Value(""));
  hand(rd, "Contr5", from, Value(rt::Date{}));
  hand(rd, "Contr6", to, Value(rt::Date{}));
  hand(rd, "Contr7", year, Value(0));

  // Option 1 gets the six orders and options 2 and 3 the three short ones; the order is then reset
  // to "Fecha", item 1. Option 3 shows the year and disables the order and the dates, and any
  // other option reverses that.
  auto apply = [=](int option) {
    bool monthly = option == 3;
    order->SetItems(option == 1 ? longOrderItems() : shortOrderItems());
    order->VarPut(Value("Fecha"));
    order->Select(1);
    if (monthly) {
      yearLabel->Show();
      year->Show();
      order->Disable();
      from->Disable();
      to->Disable();
    } else {
      yearLabel->Hide();
      year->Hide();
      order->Enable();
      from->Enable();
      to->Enable();
    }
    order->Refresh();
  };
  // Each change of the radio applies the rule for the newly chosen option.
  radio->bChange = block([apply, radio](Args) {
    apply(radio->nOption());
    return Value();
  });
  std::string fam = expense ? "InfEgr" : "InfIng";
  // Option 1 gives InfEgr1 or InfIng1, option 2 gives InfEgr2 or InfIng2, and option 3 gives
  // InfEgrM1 or InfIngM1.
  buttons(rd, [radio, fam] {
    int o = radio->nOption();
    return o == 3 ? fam + "M1" : fam + (o == 2 ? "2" : "1");
  });
  // At start, apply is not called, so the order combo keeps the long list; only the year and its
  // label are hidden, matching option 1.
  Value init = block([yearLabel, year](Args) {
    yearLabel->Hide();
    year->Hide();
    return Value();
  });
  run(rd, expense ? "HMARCO202A" : "HMARCO202B", prev, init);
}

// ---------------------------------------------------------------- INFORMEGR2
void informEgr2() {
  RT_FRAME("INFORMEGR2");
  int prev = engine().current();
  // Contr5 and Contr6 are set to blank dates and are never handed here. Only Contr2 to Contr4
  // receive controls.
  setMembersEmpty({"Contr1", "Contr2", "Contr3", "Contr4"});
  if (auto o = oinfegr()) {
    o->add("Contr5", Value(rt::Date{}));
    o->add("Contr6", Value(rt::Date{}));
  }
  std::vector<std::string> vehicles = reportVehicleItems();
  ReportDialog rd;
  rd.dlg = newDialog("Informe Consumo Combustible", "DLG_INF_EGR2");
  auto vehicle = combo(rd, 103, vehicles, false);
  auto from = edit(rd, 104, Value(rt::Date{}), "@ 99-99-9999", false);
  auto to = edit(rd, 105, Value(rt::Date{}), "@ 99-99-9999", false);
  hand(rd, "Contr2", vehicle, Value(""));
  hand(rd, "Contr3", from, Value(rt::Date{}));
  hand(rd, "Contr4", to, Value(rt::Date{}));
  // This dialog always runs the same script, InfEgr3.
  buttons(rd, [] { return std::string("InfEgr3"); });
  run(rd, "HMARCO203A", prev);
}

// ---------------------------------------------------------------- INFORMING2
void informIng2() {
  RT_FRAME("INFORMING2");
  int prev = engine().current();
  // Contr1 and Contr2 are cleared, then receive the year field and the vehicle combo.
  setMembersEmpty({"Contr1", "Contr2"});
  std::vector<std::string> vehicles = reportVehicleItems();
  ReportDialog rd;
  rd.dlg = newDialog("Informe Utilidades [Ingresos - Egresos]", "DLG_INF_RESUL");
  auto year = edit(rd, 101, Value(currentYear()), "@ 9999", true);
  auto vehicle = combo(rd, 102, vehicles, true);
  hand(rd, "Contr1", year, Value(0));
  hand(rd, "Contr2", vehicle, Value(""));
  buttons(rd, [] { return std::string("InfMBr1"); });
  run(rd, "HMARCO203B", prev);
}

// ---------------------------------------------------------------- report page
TDialogPtr paginaInf(TPages& pages, bool expense) {
  // Adds a page with a title, a box holding three link labels and a paint block. The off colour is
  // taken from COLOROFFINF when that is a number, otherwise from a default.
  TDialogPtr page = pages.AddPage();
  page->SetColor(Value(0LL), Value(kPageBack));
  Value p = obj(page);
  // Pads a positional argument list with empty Values up to n slots.
  auto args = [](std::vector<Value> v, size_t n) {
    v.resize(n);
    return v;
  };
  auto a1 = args({Value(16), Value(150), p, Value(expense ? "Informes:  Egresos" : "Informes:  Ingresos"),
                  Value(260), Value(30), obj(kit::TFont::New("Arial", 0, -16, true)), Value(0LL), Value(),
                  Value(true)},
                 13);
  TSTSay::New(Args(a1));
  namespace rl = reportlinks;
  // Three links, matching the three entries of labels below.
  const int count = 3;
  long long off = var("COLOROFFINF").isNumber() ? var("COLOROFFINF").asInt() : 16777215;
  rl::addLinkBox(p, count, off);
  std::vector<std::pair<std::string, std::function<void()>>> labels;
  std::weak_ptr<TDialog> owner;
  if (expense)
    labels = {{"- Egresos", [] { informEgr1(true); }},
              {"- Consumo Combustible", [] { informEgr2(); }},
              {rt::W("- Gráficos Estadísticos"), [] {}}};
  else
    labels = {{"- Ingresos", [] { informEgr1(false); }},
              {"- Utilidad [Ingresos-Egresos]", [] { informIng2(); }},
              {rt::W("- Gráficos Estadísticos"), [] {}}};
  // Link rows start at kLinkTop and move down by kLinkStep for each label.
  int row = rl::kLinkTop;
  for (size_t i = 0; i < labels.size(); ++i) {
    auto a = args({Value(row), Value(rl::kLinkLeft), p, Value(labels[i].first), Value(rl::kLinkWidth),
                   Value(rl::kLinkHeight), obj(kit::TFont::New("Arial", 0, -12, true)), Value(off),
                   Value(rl::panelColour(off))},
                  13);
    auto say = TSTSay::New(Args(a));
    say->oCursor = kit::TCursor::New("HAND");
    std::weak_ptr<TSTSay> wsay = say;
    std::function<void()> open = labels[i].second;
    // The third label, index 2, is the chart link. Its click calls DLGSELGRAFIC or DLGSELGRAFICING
    // with the pages' window instead of calling its own callable.
    bool chart = i == 2;
    // shared_from_this requires pages to be owned by a shared_ptr already. The weak reference
    // keeps the click block from holding the pages alive.
    std::weak_ptr<TPages> wpages = std::dynamic_pointer_cast<TPages>(pages.shared_from_this());
    // After the report or chart opens, RESTAURACLRSAYINF gets the label when it is registered; a
    // label that no longer exists is skipped.
    say->bLClicked = block([wsay, open, chart, expense, wpages](Args) {
      if (chart) {
        const char* fn = expense ? "DLGSELGRAFIC" : "DLGSELGRAFICING";
        Value wnd;
        if (auto pg = wpages.lock()) wnd = obj(pg->oWnd);
        if (rt::findFunction(fn)) rt::callFunction(fn, std::vector<Value>{wnd});
      } else {
        open();
      }
      if (auto s = wsay.lock())
        if (rt::findFunction("RESTAURACLRSAYINF"))
          rt::callFunction("RESTAURACLRSAYINF", std::vector<Value>{obj(s)});
      return Value();
    });
    say->lWantClick = true;
    // On mouse moves, the first two event arguments and the label go to MISENSITIBSAYINF when it
    // is registered.
    say->bMMoved = block([wsay](Args a) {
      if (auto s = wsay.lock())
        if (rt::findFunction("MISENSITIBSAYINF"))
          rt::callFunction("MISENSITIBSAYINF", std::vector<Value>{a[0], a[1], obj(s)});
      return Value();
    });
    row += rl::kLinkStep;
  }
  const char* pictureVar = expense ? "HBMPTMP2" : "HBMPTMP3";
  // On each paint, the HMARCO1 frame is drawn at 0, 0 and the kind's picture at 49, 10; a zero
  // handle skips its drawing.
  page->bPainted = block([pictureVar](Args a) {
    kit::HDC dc = a[0].asInt();
    if (!dc) return Value();
    Value frame = var("HMARCO1"), picture = var(pictureVar);
    if (frame.asInt()) kit::DrawBitmap(dc, frame.asInt(), 0, 0);
    if (picture.asInt()) kit::DrawBitmap(dc, picture.asInt(), 49, 10);
    return Value();
  });
  return page;
}


// ---------------------------------------------------------------- chart dialogs
namespace {

struct ChartDialog {
  TDialogPtr dlg;
  std::shared_ptr<TRadMenu> level, period;
  // yearOne is shown while the period is not 2, range only when the period is 2, and hidden is
  // always hidden.
  std::vector<std::shared_ptr<TControl>> yearOne, range, hidden;  // by the period rule
  std::shared_ptr<TControl> typeGroup, typeCombo;
  // Set by every change of either radio group.
  bool changed = false;
};

std::shared_ptr<TPublic> ografic() { return var("OGRAFIC1").as<TPublic>(); }

// Builds a control and runs ReDefineInit with positional arguments; this is used for the list box
// and the group.
template <class T>
std::shared_ptr<T> redefine(std::vector<Value> a) {
  auto c = std::make_shared<T>();
  c->ReDefineInit(Args(a));
  return c;
}

// The show and hide rule after a change of either radio group (ORGANIZACTRL).
void organizaCtrl(ChartDialog& cd) {
  // Both period item texts are set again on each call, then visibility follows the period and
  // level choices.
  cd.period->SetItemText(1, "Un a\xF1o" + std::string(25, ' '));
  cd.period->SetItemText(2, "Grupo de a\xF1os [m\xE1x 20]");
  bool one = cd.period->nOption() != 2;
  for (auto& c : cd.yearOne) one ? c->Show() : c->Hide();
  for (auto& c : cd.range) one ? c->Hide() : c->Show();
  for (auto& c : cd.hidden) c->Hide();
  // The type group and its combo are shown only for level 1.
  bool typed = cd.level->nOption() == 1;
  for (auto& c : {cd.typeGroup, cd.typeCombo}) typed ? c->Show() : c->Hide();
}

// The initialisation (PONEOBJSENCOORDS): the period controls to their pixel places, then
// only the year of period 1 shown.
void poneObjsEnCoords(ChartDialog& cd) {
  // Each entry is a control id with the top and left it is moved to; a control whose window is not
  // created yet is left where it is.
  struct Place {
    int id, top, left;
  } places[] = {{104, 94, 206}, {105, 111, 206}, {150, 76, 366}, {106, 90, 357}, {151, 94, 359},
                {107, 108, 357}, {152, 94, 430}, {108, 108, 427}, {153, 94, 360}, {109, 108, 357},
                {154, 94, 472}, {110, 108, 467}};
  for (auto& p : places)
    if (auto c = cd.dlg->ControlById(p.id))
      if (c->hWnd) c->Move(p.top, p.left);
  // Only the range and hidden sets are hidden here, so the period 1 year controls stay as the
  // resource shows them.
  for (auto& c : cd.range) c->Hide();
  for (auto& c : cd.hidden) c->Hide();
}

// A stack of the running chart dialogs, kept the same way as g_open.
std::vector<ChartDialog*> g_charts;

// The chart choice dialog of a register: level, period (one year or a range, or a month), type
// and vehicle, held as OGRAFIC's members Contr1 to Contr10 for the chart routines; modal. The
// chart values in OGRAFIC are released when it closes.
void chartDialog(const Value& registerWindow, bool expense) {
  RT_FRAME(expense ? "DLGSELGRAFIC" : "DLGSELGRAFICING");
  int prev = engine().current();
  // 2. The types, 3. the vehicles.
  std::vector<std::string> types = reportTypeItems(expense), vehicles = reportVehicleItems();
  if (engine().area(prev)) engine().select(prev);
  std::vector<Value> tipos1, tipos2;
  // types[0] is kSeleccione and is skipped. tipos1 holds the names as a flat list and tipos2 holds
  // them as one-element rows.
  for (size_t i = 1; i < types.size(); ++i) {
    tipos1.push_back(Value(types[i]));
    tipos2.push_back(Value::array({Value(types[i])}));
  }
  auto o = ografic();
  // Without an OGRAFIC1 object, no dialog is shown.
  if (!o) return;
  o->add("aDetalles", Value::array());
  o->add("aValores", Value::array());
  o->add("aTipos1", Value::array(tipos1));
  o->add("aTipos2", Value::array(tipos2));
  o->add("oDlgAnt", registerWindow);
  // Contr1 to Contr10 are cleared here and receive the new controls further down.
  for (int i = 1; i <= 10; ++i) o->add("Contr" + std::to_string(i), Value());

  ChartDialog cd;
  cd.dlg = TDialog::New(0, 0, 10, 40, expense ? "Gr\xE1" "ficos Estad\xED" "sticos"
                                              : "Gr\xE1" "ficos Estad\xED" "sticos - Ingresos y Utilidades",
                        expense ? "DLG_GRAF1" : "DLG_GRAF2");
  cd.dlg->SetColor(Value(0), Value(kPageBack));
  Value d = obj(cd.dlg);
  ChartDialog* self = &cd;
  // Shared by both radio groups: it marks a change and applies the show and hide rule.
  Value change = block([self](Args) {
    self->changed = true;
    organizaCtrl(*self);
    return Value();
  });
  auto lvl = std::make_shared<Slot>(), per = std::make_shared<Slot>();
  lvl->v = Value(1), per->v = Value(1);
  // The level radio covers resources 101 to 103 and the period radio 104 and 105; both start at
  // option 1.
  cd.level = TRadMenu::ReDefine(Args(std::vector<Value>{bindSlot(lvl), d, Value(),
                                                        Value::array({Value(101), Value(102), Value(103)}), change}));
  cd.period = TRadMenu::ReDefine(Args(std::vector<Value>{bindSlot(per), d, Value(), Value::array({Value(104), Value(105)}),
                                                         change}));
  ReportDialog rd;  // for the shared control builders
  rd.dlg = cd.dlg;
  int yearNow = currentYear();
  auto yearSlot = std::make_shared<Slot>();
  yearSlot->v = Value(yearNow);
  // Builds a year field with the same positional layout and 1990 to 2200 settings as edit.
  auto yearGet = [&](int id, const SlotPtr& slot) {
    std::vector<Value> a(20);
    a[0] = Value(id), a[1] = bindSlot(slot), a[2] = d, a[4] = Value("@ 9999");
    a[15] = Value(true), a[18] = Value(1990), a[19] = Value(2200);
    return TGet::ReDefine(Args(a));
  };
  auto year = yearGet(106, yearSlot);
  auto fromSlot = std::make_shared<Slot>(), toSlot = std::make_shared<Slot>();
  // A range starts as a single year, from the current year to the current year.
  fromSlot->v = Value(yearNow), toSlot->v = Value(yearNow);
  auto from = yearGet(107, fromSlot), to = yearGet(108, toSlot);
  auto year2 = yearGet(110, yearSlot);  // bound to the same value as the year
  auto monthSlot = std::make_shared<Slot>();
  monthSlot->v = Value("Enero");
  std::vector<Value> months;
  for (const char* m : {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Septiembre",
                        "Octubre", "Noviembre", "Diciembre"})
    months.push_back(Value(m));
  // The month list is bound to a month name and starts at "Enero".
  auto month = redefine<TListBox>({Value(109), bindSlot(monthSlot), Value::array(months), Value(), d});
  auto lYear = label(rd, 150, "A\xF1o:"), lFrom = label(rd, 151, "Desde:"), lTo = label(rd, 152, "Hasta:"),
       lMonth = label(rd, 153, "Mes:"), lYear2 = label(rd, 154, "A\xF1o:");
  auto typeGroup = redefine<TGroup>({Value(301), Value(expense ? "Tipo de Egreso: " : "Tipo de Ingreso:"), d});
  auto type = combo(rd, 160, types, true);
  auto vehicle = combo(rd, 161, vehicles, true);
  cd.yearOne = {lYear, year};
  cd.range = {lFrom, lTo, from, to};
  cd.hidden = {lMonth, month, lYear2, year2};
  cd.typeGroup = typeGroup;
  cd.typeCombo = type;
  const std::vector<std::pair<const char*, std::shared_ptr<TControl>>> members = {
      {"Contr1", cd.level}, {"Contr2", cd.period}, {"Contr3", year}, {"Contr4", from}, {"Contr5", to},
      {"Contr6", month},    {"Contr7", year2},     {"Contr8", typeGroup}, {"Contr9", type}, {"Contr10", vehicle}};
  // Each member from Contr1 to Contr10 receives its control, and the chart routines read them from
  // OGRAFIC1.
  for (auto& [m, c] : members) o->add(m, obj(c));
  Value rows = Value::array(tipos2);
  {
    std::vector<Value> a(12);
    a[0] = Value(200), a[2] = d;
    // The run button calls the level dispatcher for the kind, passing the type rows.
    a[1] = block([rows, expense](Args) {
      rt::callFunction(expense ? "GRAFICEGR1" : "GRAFICING1", std::vector<Value>{rows});
      return Value();
    });
    TButtonBmp::ReDefine(Args(a));
    a[0] = Value(201);
    a[1] = block([self](Args) {
      self->dlg->End(Value());
      return Value();
    });
    TButtonBmp::ReDefine(Args(a));
  }
  std::string frame = expense ? "HMARCO204A" : "HMARCO204B";
  Value painted = block([frame](Args a) {
    kit::HDC dc = a[0].asInt();
    Value h = var(frame.c_str());
    if (dc && h.asInt()) kit::DrawBitmap(dc, h.asInt(), 0, 0, 540, 60);
    return Value();
  });
  // At activation, the period controls are moved to their places and the range is hidden.
  Value init = block([self](Args) {
    poneObjsEnCoords(*self);
    return Value();
  });
  // Pushed only while the modal call runs, so PONEOBJSENCOORDS and ORGANIZACTRL reach this dialog
  // only while it is open.
  g_charts.push_back(&cd);
  cd.dlg->ActivateDlg({}, {}, painted, false, {}, true, init);
  g_charts.pop_back();
  if (engine().area(prev)) engine().select(prev);
  o->release();  // the chart values live only while the dialog is open
}

// GRAFICEGR1 / GRAFICING1: the chart script of the chosen level.
void graficLevel(bool expense) {
  // The level is the option chosen in the Contr1 radio, at least 1. For example, expense level 2
  // runs "GrafEgr2" through EJECUTAR when that function is registered.
  auto o = ografic();
  int level = 1;
  if (o && o->isDef("Contr1"))
    if (auto r = o->get("Contr1").as<TRadMenu>()) level = std::max(1, r->nOption());
  std::string name = std::string(expense ? "GrafEgr" : "GrafIng") + std::to_string(level);
  if (rt::findFunction("EJECUTAR")) rt::callFunction("EJECUTAR", std::vector<Value>{Value(name)});
}

}  // namespace

// The innermost running chart dialog, or null when none is open.
TDialogPtr openChartDialog() { return g_charts.empty() ? nullptr : g_charts.back()->dlg; }

void registerRegisterReportFunctions() {
  // The chart entry points take the register window as their first argument and store it as
  // oDlgAnt.
  rt::registerFunction("DLGSELGRAFIC", [](Args a) { chartDialog(a[0], true); return Value(); });
  rt::registerFunction("DLGSELGRAFICING", [](Args a) { chartDialog(a[0], false); return Value(); });
  // The open chart dialog's initial placing and its show and hide rule; nothing when none is open.
  rt::registerFunction("PONEOBJSENCOORDS", [](Args) {
    // Also does nothing until the open chart dialog's window exists.
    if (!g_charts.empty() && g_charts.back()->dlg && g_charts.back()->dlg->hWnd) poneObjsEnCoords(*g_charts.back());
    return Value();
  });
  rt::registerFunction("ORGANIZACTRL", [](Args) {
    if (!g_charts.empty() && g_charts.back()->dlg && g_charts.back()->dlg->hWnd) organizaCtrl(*g_charts.back());
    return Value();
  });
  rt::registerFunction("GRAFICEGR1", [](Args) { graficLevel(true); return Value(); });
  rt::registerFunction("GRAFICING1", [](Args) { graficLevel(false); return Value(); });
  // The sums functions are registered alongside these report functions.
  registerSumsFunctions();
  rt::registerFunction("INFORMEGR1", [](Args) { informEgr1(true); return Value(); });
  rt::registerFunction("INFORMING1", [](Args) { informEgr1(false); return Value(); });
  rt::registerFunction("INFORMEGR2", [](Args) { informEgr2(); return Value(); });
  rt::registerFunction("INFORMING2", [](Args) { informIng2(); return Value(); });
  // Returns the new page as an object, or an empty Value when the first argument is not a TPages.
  rt::registerFunction("PAGINAINFEGR", [](Args a) {
    auto pages = a[0].as<TPages>();
    return pages ? obj(paginaInf(*pages, true)) : Value();
  });
  rt::registerFunction("PAGINAINFING", [](Args a) {
    auto pages = a[0].as<TPages>();
    return pages ? obj(paginaInf(*pages, false)) : Value();
  });
}

}  // namespace rb
