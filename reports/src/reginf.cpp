// FILTRAINF and IMPRIMEINF of the register reports.
#include "reports/reginf.h"

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "dbf/engine.h"
#include "dbf/functions.h"
#include "kit/objects.h"
#include "printing/grawnd.h"
#include "printing/report.h"
#include "kit/services.h"
#include "rt/error.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "shell_state/tpublic.h"
#include "tables/netuse.h"
#include "tables/selection.h"

namespace rb {

using rt::Args;
using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

constexpr const char* kAmountPicture = "@ 999,999,999.99";
// Columns whose totals add many movements: an amount holds 9 integer digits, a total more.
constexpr const char* kTotalPicture = "@ 99,999,999,999.99";
// Full month names, indexed by month minus one. monthOf returns 1 to 12 for a dated value and 0
// otherwise, so each caller checks for 0 before it indexes.
const char* const kMonthNames[12] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio",
                                     "Julio", "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre"};
// Column titles for the twelve month columns of the monthly report, in calendar order. Index 12 of
// that report's row is the year total and has no entry here.
const char* const kMonthAbbr[12] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun",
                                    "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};

// When set, finished reports go to this hook instead of the preview or the printer. begin forces
// preview mode whenever it is set, and activate routes the preview step to it.
ReportDeviceHook g_hook;

// A variable that does not exist reads as an empty Value, so callers test its type (isString,
// isDate) before they use it.
Value var(const char* name) { return rt::varExists(name) ? rt::getVar(name) : Value(); }
// Wraps a function with no arguments as a runtime block that ignores any arguments it is called
// with. Titles, columns and group keys are handed to the report engine this way.
Value blk(std::function<Value()> f) {
  return Value(rt::makeBlock([f](Args) { return f(); }));
}
std::string upper(std::string s) { return rt::upper(s); }
// A non-date or an empty date gives an empty string rather than a formatted blank date.
std::string dtoc(const Value& d) { return d.isDate() && !d.asDate().empty() ? rt::dtoc(d.asDate()) : std::string(); }

// The value a parameter member answers: VarGet of a control, the value itself otherwise; a
// member that is missing answers nothing.
Value member(const char* name) {
  auto o = var("OINFEGR").as<TPublic>();
  if (!o || !o->isDef(name)) return Value();
  Value m = o->get(name);
  if (!m.isObject()) return m;
  Value v;
  // VarGet runs under rt::protect, so a control that raises an error leaves v empty instead of
  // stopping the filter.
  rt::protect([&] { v = m.asObject()->send("VarGet"); });
  return v;
}
// A choice counts only when it is a non-blank string that differs from the five-dot placeholder. A
// number, date or empty value is never a choice.
bool chosen(const Value& v) { return v.isString() && !rt::trimSpaces(v.asString()).empty() && v.asString() != "Seleccione....."; }

// What one register report is.
struct Kind {
  // Selects the table's field names: true reads FECH_EGR and TIP_EGR from the expense table, false
  // reads FECH_ING and TIP_ING from the income table.
  bool expense = true;
  int form = 1;  // 1 Resumido, 2 Detallado, 3 Total por mes, 4 fuel consumption, 5 profit
};
// The name is trimmed and upper-cased before the lookup, so " infegr2 " finds INFEGR2, which is an
// expense report of form 2. An unknown name returns false and leaves k untouched; filtraInf then
// treats it as a record report.
bool kindOf(const std::string& name, Kind& k) {
  std::string n = upper(rt::trimSpaces(name));
  static const std::map<std::string, Kind> kinds = {
      {"INFEGR1", {true, 1}}, {"INFEGR2", {true, 2}}, {"INFEGRM1", {true, 3}},
      {"INFING1", {false, 1}}, {"INFING2", {false, 2}}, {"INFINGM1", {false, 3}},
      {"INFEGR3", {true, 4}},  {"INFMBR1", {false, 5}}};
  auto it = kinds.find(n);
  if (it == kinds.end()) return false;
  k = it->second;
  return true;
}

// The selection FILTRAINF made, kept for IMPRIMEINF.
struct Selection {
  Kind kind;
  std::string order;  // the order text
  std::string words;
  // The number of records the filter passed. For form 5 it also includes the matching expenses,
  // which are read from another table.
  long long count = 0;
  int year = 0;
  std::string title;       // record reports: their own title
  int family = 0, form = 0;  // record reports: 1 vehicles, 2 owners, 3 drivers, 4 expiry
  // orderNo is the 1-based position of the chosen order in the record family's tags. month is 1 to
  // 12, used only by the expiry list.
  int orderNo = 1, month = 0;
  std::string from, to, plate;
};
// Keyed by the trimmed, upper-case report name. filtraInf stores an entry and imprimeInf reads it,
// so FILTRAINF must run before IMPRIMEINF for the same name. A later filter of that name replaces
// the earlier entry.
std::map<std::string, Selection> g_sel;

const char* fieldName(bool expense, const char* egr, const char* ing) { return expense ? egr : ing; }

// Maps the form and the order text to an index tag name. For example, an expense form 1 with
// "Fecha y Tipo" gives FechTipEgr, and an order text that matches nothing, such as "Fecha", falls
// back to FechEgre or FechIngr. Form 2 only tells "Tipo y Fecha" apart from the other orders.
std::string tagFor(const Kind& k, const std::string& order) {
  // The accented order texts go through rt::W so that they compare equal to the text the order
  // control returns.
  const std::string veh = rt::W("Vehículo y Fecha"), fveh = rt::W("Fecha y Vehículo"),
                    vtf = rt::W("Vehículo, Tipo y Fecha");
  if (k.form == 2) {  // per vehicle, inside the chosen order
    return order == "Tipo y Fecha" ? "PlaTipFec" : "PlacaFech";
  }
  if (k.form == 3) return "TipoFech";  // both registers name their type-and-date tag alike
  if (order == "Fecha y Tipo") return k.expense ? "FechTipEgr" : "FechTipIng";
  if (order == "Tipo y Fecha") return "TipoFech";
  if (order == veh) return "PlacaFech";
  if (order == fveh) return "FechPlca";
  if (order == vtf) return "PlaTipFec";
  return k.expense ? "FechEgre" : "FechIngr";
}

// Returns 0 for a non-date or an empty date. A filter that asks for a specific year therefore
// rejects any movement without a date.
int yearOf(const Value& d) {
  if (!d.isDate() || d.asDate().empty()) return 0;
  int y, m, day;
  rt::dateToYmd(d.asDate(), y, m, day);
  return y;
}
int monthOf(const Value& d) {
  if (!d.isDate() || d.asDate().empty()) return 0;
  int y, m, day;
  rt::dateToYmd(d.asDate(), y, m, day);
  return m;
}

// fieldPos returns a position of 1 or more when the field exists. A null area or an unknown field
// gives an empty Value, which reads as an empty string or zero downstream.
Value fieldOf(WorkArea* w, const char* name) {
  int p = w ? w->fieldPos(name) : 0;
  return p > 0 ? w->fieldGet(p) : Value();
}

// Forms 4 and 5 have fixed titles. Any other form that is not 1 or 2 gets the "Total por mes"
// title.
std::string titleOf(const Kind& k) {
  if (k.form == 4) return "Informe Consumo Combustible";
  if (k.form == 5) return "Informe Utilidades [Ingresos - Egresos]";
  std::string what = k.expense ? "Egresos" : "Ingresos";
  if (k.form == 1) return "Informe de " + what + " - Resumido";
  if (k.form == 2) return "Informe de " + what + " - Detallado";
  return "Informe de " + what + " - Total por mes";
}

}  // namespace

// Swaps in the new hook and returns the previous one, so a caller can restore it afterwards.
// Passing an empty hook returns reports to the normal preview or printer path.
ReportDeviceHook setReportDeviceHook(ReportDeviceHook h) {
  std::swap(g_hook, h);
  return h;
}

// Returns the condition words of the last FILTRAINF for that name, or an empty string if no filter
// has been run for it.
std::string filterWords(const std::string& name) {
  auto it = g_sel.find(upper(rt::trimSpaces(name)));
  return it == g_sel.end() ? std::string() : it->second.words;
}

// ---------------------------------------------------------------- FILTRAINF
static long long recordFilter(const std::string& name, WorkArea* w);
// FILTRAINF dispatches to three filters: charts, register reports and record reports. The chart
// and record filters are defined further down.
static long long chartFilter(const std::string& n, WorkArea* w, bool expense, int level);
namespace {
bool chartKind(const std::string& n, bool& expense, int& level);
}
namespace {
// Defined with the record reports below; imprimeInf calls it for any selection that has a family.
void recordReport(const Selection& s);

// Every expense of the plate (all when empty) in the year, in plate and date order; the
// table is opened and closed here.
void forExpenses(const std::string& plate, int year, const std::function<void(WorkArea*)>& fn) {
  // Saves the current area, opens the expense table under a fresh alias and restores the previous
  // area at the end. The area handed to fn is closed after the loop, so fn must not keep the
  // pointer.
  int prev = engine().current();
  std::string alias = getNewAlias("Tmx1");
  std::vector<Value> a = {var("DATEGRE1"), Value(alias), var("DATEGR1X")};
  dbUse(Args(a));
  if (WorkArea* e = engine().area(engine().areaOf(alias))) {
    // If the PlacaFech tag exists, records are walked in plate and date order; otherwise they come
    // in the table's natural order.
    int tag = e->orderNumber("PlacaFech");
    if (tag) e->setOrder(tag);
    for (e->goTop(); !e->eof(); e->skip(1)) {
      // The plate is compared with the stored field exactly, so it must carry the same 7
      // characters that the vehicle choice provides.
      if (!plate.empty() && fieldOf(e, "PLACA").asString() != plate) continue;
      if (year && yearOf(fieldOf(e, "FECH_EGR")) != year) continue;
      fn(e);
    }
    engine().close(e->number());
  }
  if (engine().area(prev)) engine().select(prev);
}

// The bounds a register report puts on the movements: the filter condition and its words.
struct MovementBounds {
  // The area and the field positions are kept as numbers so the condition can read fields by
  // position. A field that was not found has position 0.
  int area = 0, pDate = 0, pType = 0, pPlate = 0;
  bool fuelOnly = false;          // types beginning with "COMBUSTIBLE"
  std::string typeValue, plate;   // empty: any
  rt::Date dFrom, dTo;            // empty: open
  int wantYear = 0;               // 0: any

  // The bounds are copied into the block so the block does not depend on this struct. The area is
  // looked up on every call, and an area that has been closed makes every record fail.
  rt::BlockPtr condition() const {
    MovementBounds b = *this;
    return rt::makeBlock([b](Args) {
      WorkArea* a = engine().area(b.area);
      if (!a) return Value(false);
      std::string type = a->fieldGet(b.pType).asString();
      // rfind with a start position of 0 is a prefix test: only types that begin with
      // "COMBUSTIBLE" pass.
      if (b.fuelOnly && type.rfind("COMBUSTIBLE", 0) != 0) return Value(false);
      if (!b.typeValue.empty() && type != b.typeValue) return Value(false);
      if (!b.plate.empty() && a->fieldGet(b.pPlate).asString() != b.plate) return Value(false);
      rt::Date d = a->fieldGet(b.pDate).asDate();
      // Date bounds are inclusive and compared by Julian day, so a movement dated exactly on dFrom
      // passes. A movement with no date fails whenever either bound is set.
      if (!b.dFrom.empty() && (d.empty() || d.jd < b.dFrom.jd)) return Value(false);
      if (!b.dTo.empty() && (d.empty() || d.jd > b.dTo.jd)) return Value(false);
      if (b.wantYear && yearOf(Value(d)) != b.wantYear) return Value(false);
      return Value(true);
    });
  }

  // "Vehículo: ...  Clase: ...  Del ... al ...  Año: ..." (the parts that are set).
  std::string words(const Value& vehicle) const {
    // Parts are joined with two spaces in the order vehicle, type, dates, year. For example, a
    // plate plus only dTo gives "Vehículo: <choice text>  Hasta <date>".
    std::string out;
    auto add = [&out](const std::string& t) { out += (out.empty() ? "" : "  ") + t; };
    if (!plate.empty()) add(rt::W("Vehículo: ") + rt::trimSpaces(vehicle.asString()));
    if (!typeValue.empty()) add("Clase: " + rt::trimSpaces(typeValue));
    if (!dFrom.empty() && !dTo.empty()) add("Del " + rt::dtoc(dFrom) + " al " + rt::dtoc(dTo));
    else if (!dFrom.empty()) add("Desde " + rt::dtoc(dFrom));
    else if (!dTo.empty()) add("Hasta " + rt::dtoc(dTo));
    if (wantYear) add(rt::W("Año: ") + std::to_string(wantYear));
    return out;
  }
};

// InfEgr3: fuel groups, vehicle Contr2, dates Contr3/Contr4, by plate then date.
// InfMBr1: year Contr1, vehicle Contr2 (over the income table; the expenses are read by
// IMPRIMEINF).
long long filterSpecial(const std::string& name, const Kind& k, WorkArea* w) {
  // Builds the selection for the fuel report (form 4) and the profit report (form 5). The current
  // area must be the expense table for form 4 and the income table for form 5, because the field
  // names are chosen from the form.
  Selection s;
  s.kind = k;
  Value vehicle = member("Contr2");
  // The first 7 characters of the vehicle choice are the plate as stored; the rest of the choice
  // text is only shown in the words.
  std::string plate = chosen(vehicle) ? vehicle.asString().substr(0, 7) : std::string();
  rt::Date dFrom, dTo;
  int wantYear = 0;
  if (k.form == 4) {
    Value from = member("Contr3"), to = member("Contr4");
    if (from.isDate()) dFrom = from.asDate();
    if (to.isDate()) dTo = to.asDate();
  } else {
    // Only the profit report reads a year, from Contr1. The fuel report is bounded by dates
    // instead, and its wantYear stays 0.
    wantYear = int(member("Contr1").asInt());
  }
  bool fuel = k.form == 4;
  int pDate = w->fieldPos(fuel ? "FECH_EGR" : "FECH_ING"), pType = w->fieldPos(fuel ? "TIP_EGR" : "TIP_ING");
  int pPlate = w->fieldPos("PLACA");
  int tag = w->orderNumber("PlacaFech");
  if (tag) w->setOrder(tag);
  MovementBounds b;
  b.area = w->number(), b.pDate = pDate, b.pType = pType, b.pPlate = pPlate;
  b.fuelOnly = fuel, b.plate = plate, b.dFrom = dFrom, b.dTo = dTo, b.wantYear = wantYear;
  std::string words = b.words(vehicle);
  if (words.empty() || (wantYear && plate.empty())) words += (words.empty() ? "" : "  ") + rt::W("Todos los vehículos");
  s.words = words;
  s.year = wantYear;
  // s.order carries the plate here instead of an order text. profitReport passes it to forExpenses
  // and shows the fleet block only when it is empty.
  s.order = plate;  // the chosen plate, for IMPRIMEINF
  w->setFilter(b.condition(), words);
  long long n = scanSelection(w, [] {});  // the records the filter passes, read in runs
  w->goTop();
  // The profit report also counts the expenses of the same plate and year. For example, 10 incomes
  // and 4 expenses give a count of 14.
  if (k.form == 5)
    forExpenses(plate, wantYear, [&n](WorkArea*) { ++n; });
  s.count = n;
  g_sel[upper(rt::trimSpaces(name))] = s;
  // The words are published as cFiltroInf so the calling code can show the condition.
  rt::declarePublic("cFiltroInf", Value(words));
  return n;
}

}  // namespace

// Names are tried in order: chart names first, then the register kinds, and anything else as a
// record report. With no current area nothing is filtered and 0 is returned.
long long filtraInf(const std::string& name) {
  Kind k;
  WorkArea* w = engine().currentWorkArea();
  if (!w) return 0;
  {
    bool expense = true;
    int level = 0;
    if (chartKind(upper(rt::trimSpaces(name)), expense, level)) return chartFilter(upper(rt::trimSpaces(name)), w, expense, level);
  }
  if (!kindOf(name, k)) return recordFilter(name, w);
  Selection s;
  s.kind = k;
  // Forms 4 and 5 read different controls, so they branch off before the Contr1 to Contr7 reads
  // below.
  if (k.form >= 4) return filterSpecial(name, k, w);
  // Contr1 overrides the form implied by the name. INFEGR1 with Contr1 = 2 becomes the detailed
  // report, while a value outside 1 to 3 keeps the name's own form.
  k.form = int(member("Contr1").asInt());
  if (k.form < 1 || k.form > 3) k.form = s.kind.form;
  s.kind = k;
  Value order = member("Contr2"), type = member("Contr3"), vehicle = member("Contr4"), from = member("Contr5"),
        to = member("Contr6"), year = member("Contr7");
  s.order = order.isString() ? order.asString() : std::string("Fecha");
  // The monthly form always uses type-and-date order, and tagFor gives TipoFech for form 3
  // regardless of the order text.
  if (k.form == 3) s.order = "Tipo y Fecha";
  std::string typeValue = chosen(type) ? type.asString() : std::string();
  std::string plate = chosen(vehicle) ? vehicle.asString().substr(0, 7) : std::string();
  // The date range applies only to forms 1 and 2. The monthly form is bounded by the year from
  // Contr7 instead.
  rt::Date dFrom = k.form != 3 && from.isDate() ? from.asDate() : rt::Date{};
  rt::Date dTo = k.form != 3 && to.isDate() ? to.asDate() : rt::Date{};
  s.year = k.form == 3 ? int(year.asInt()) : 0;

  int tag = w->orderNumber(tagFor(k, s.order));
  if (tag) w->setOrder(tag);
  int pDate = w->fieldPos(fieldName(k.expense, "FECH_EGR", "FECH_ING"));
  int pType = w->fieldPos(fieldName(k.expense, "TIP_EGR", "TIP_ING"));
  MovementBounds b;
  b.area = w->number(), b.pDate = pDate, b.pType = pType, b.pPlate = w->fieldPos("PLACA");
  b.typeValue = typeValue, b.plate = plate, b.dFrom = dFrom, b.dTo = dTo, b.wantYear = s.year;
  std::string words = b.words(vehicle);
  if (words.empty()) words = "Todos";
  // The monthly form omits the order from its words, because its order is fixed.
  if (k.form != 3) words += "  Ordenado por " + s.order;
  s.words = words;
  w->setFilter(b.condition(), words);
  // scanSelection walks the filtered area to count it. goTop afterwards leaves the area on the
  // first passing record for the report.
  long long n = scanSelection(w, [] {});  // the records the filter passes, read in runs
  w->goTop();
  s.count = n;
  g_sel[upper(rt::trimSpaces(name))] = s;
  rt::declarePublic("cFiltroInf", Value(words));
  return n;
}

// ---------------------------------------------------------------- IMPRIMEINF
namespace {

struct Layout {
  std::vector<Value> title, header, footer;
};

// The report's fonts: the face and size of its rows and column titles (a wide form takes
// "Arial Narrow", drawn in a metric-compatible narrow face), then its bold and its title fonts.
struct Face {
  // The default face, Arial 9, is used by the summary register form and by every report built from
  // precomputed rows.
  const char* name = "Arial";
  int size = 9;
};
constexpr Face kNarrow{"Arial Narrow", 9};  // the detailed forms, landscape
constexpr Face kNarrowSmall{"Arial Narrow", 8};  // twelve months and a total, landscape

// Builds the rptBegin argument array. Slot 0 holds the company, title and words blocks, slot 1 the
// date, slot 2 the page number, slots 3 and 4 the fonts and pens, and slots 12 to 15 the title and
// alignment texts. The page block reads nPage through self, which the caller sets after this
// returns; until then it shows 0.
TReportPtr begin(const Selection& s, std::weak_ptr<TReport>* self, Face face = {}) {
  // Three fonts: the row face, the same face in bold one step larger for column titles, and a bold
  // Arial title font.
  auto fonts = Value::array({Value(rt::ObjectPtr(kit::TFont::New(face.name, 0, -face.size))),
                             Value(rt::ObjectPtr(kit::TFont::New(face.name, 0, -(face.size + 1), true))),
                             Value(rt::ObjectPtr(kit::TFont::New("Arial", 0, -12, true)))});
  auto pens = Value::array({Value(rt::ObjectPtr(kit::TPen::New(0, 1, 0)))});
  // A missing or non-string G_EMPRESA or G_FECHA gives an empty company or date text.
  std::string company = var("G_EMPRESA").isString() ? var("G_EMPRESA").asString() : std::string();
  std::string date = var("G_FECHA").isString() ? var("G_FECHA").asString() : std::string();
  std::string title = s.title.empty() ? titleOf(s.kind) : s.title, words = s.words;
  std::vector<Value> a(16);
  a[0] = Value::array({blk([company] { return Value(company); }), blk([title] { return Value(title); }),
                       blk([words] { return Value(words); })});
  a[1] = Value::array({blk([date] { return Value("Fecha: " + date); })});
  a[2] = Value::array({blk([self] {
    auto r = self->lock();
    return Value(rt::W("Página ") + std::to_string(r ? r->nPage : 0));
  })});
  a[3] = fonts;
  a[4] = pens;
  // With a hook, slot 9 is always true. Without a hook it follows MPREVW, and slot 8 is set only
  // when there is neither a hook nor a preview.
  a[9] = Value(!g_hook && var("MPREVW").asBool());
  if (!g_hook && !var("MPREVW").asBool()) a[8] = Value(true);
  if (g_hook) a[9] = Value(true);
  a[12] = Value(title);
  a[13] = Value("CENTER");
  a[14] = Value("LEFT");
  a[15] = Value("CENTER");
  return rptBegin(Args(a));
}

// Column arguments: slot 0 is the title block, slot 1 the data block, then the width, the picture
// and whether the column is totalled. Slot 10 makes a text wrap inside the column.
void column(const std::string& title, std::function<Value()> data, int size, const char* picture = "",
            bool total = false, bool memo = false) {
  std::vector<Value> c(13);
  c[0] = Value::array({blk([title] { return Value(title); })});
  c[1] = Value::array({blk(data)});
  c[2] = Value(size);
  c[3] = Value(picture);
  c[4] = Value(total);
  c[10] = Value(memo);
  rptAddColumn(Args(c));
}

// The report evaluates key on each row and starts a new group when its value changes, printing
// header and footer around the group.
void group(std::function<Value()> key, const std::string& header, const std::string& footer) {
  std::vector<Value> g{blk(key), blk([header] { return Value(header); }), blk([footer] { return Value(footer); })};
  rptAddGroup(Args(g));
}

// With a hook, the report's preview step is replaced by a block that passes the printer object to
// the hook. acts is padded to 14 slots so callers may pass fewer.
void activate(const TReportPtr& rpt, std::vector<Value> acts = {}) {
  if (g_hook) {
    auto hook = g_hook;
    rpt->bPreview = Value(rt::makeBlock([hook](Args x) {
      hook(x[0].as<TPrinter>());
      return Value();
    }));
  }
  acts.resize(14);
  rpt->Activate(Args(acts));
}

// The vehicles' "plate  brand line" texts, by plate.
std::map<std::string, std::string> vehicleTexts() {
  std::map<std::string, std::string> out;
  int prev = engine().current();
  std::string alias = getNewAlias("Tmx1");
  std::vector<Value> a = {var("DATVEHIC"), Value(alias), var("DATVEHIX")};
  dbUse(Args(a));
  if (WorkArea* w = engine().area(engine().areaOf(alias))) {
    for (w->goTop(); !w->eof(); w->skip(1)) {
      std::string p = fieldOf(w, "PLACA").asString();
      out[p] = rt::trimSpaces(p) + "  " + rt::trimSpaces(fieldOf(w, "MARCA").asString()) + " " + rt::trimSpaces(fieldOf(w, "LINEA").asString());
    }
    engine().close(w->number());
  }
  if (engine().area(prev)) engine().select(prev);
  return out;
}

// Prints register forms 1 and 2 over the filtered current area. The columns and groups read fields
// through closures that look the area up by number on each call, because the report evaluates them
// row by row long after this function builds them.
void registerReport(const Selection& s) {
  WorkArea* w = engine().currentWorkArea();
  if (!w) return;
  int area = w->number();
  const Kind& k = s.kind;
  auto f = [area](const char* name) {
    return [area, name] { return fieldOf(engine().area(area), name); };
  };
  auto ftrim = [area](const char* name) {
    return [area, name] { return Value(rt::trimSpaces(fieldOf(engine().area(area), name).asString())); };
  };
  const char* dateF = k.expense ? "FECH_EGR" : "FECH_ING";
  const char* typeF = k.expense ? "TIP_EGR" : "TIP_ING";
  // self and keep are shared pointers so that the blocks which capture them can still reach them
  // after this function has built the report.
  auto self = std::make_shared<std::weak_ptr<TReport>>();
  auto keep = std::make_shared<std::map<std::string, std::string>>();
  // Form 1 uses the default face; the detailed form uses the narrow face, which fits its extra
  // columns on a landscape page.
  TReportPtr rpt = begin(s, self.get(), k.form == 1 ? Face{} : kNarrow);
  *self = rpt;
  // For example, a count of 1 gives "1 movimiento" and a count of 3 gives "3 movimientos".
  std::string count = std::to_string(s.count) + (s.count == 1 ? " movimiento" : " movimientos");
  // Names wrap inside their columns; an income's origin is its own column beside its type.
  const char* typeTitle = k.expense ? "Grupo" : "Tipo";
  if (k.form == 1) {
    column("Fecha", [area, dateF] { return Value(dtoc(fieldOf(engine().area(area), dateF))); }, 10);
    column("Placa", f("PLACA"), 7);
    column(typeTitle, ftrim(typeF), 24, "", false, true);
    column(k.expense ? "Subgrupo" : "Origen", ftrim(k.expense ? "SUBT_EGR" : "BENEFICIAR"), 20, "", false, true);
    column("Valor", f("VALOR"), 14, kTotalPicture, true);
    // Subtotal per leading key of the order.
    const std::string& o = s.order;
    // The subtotal follows the leading word of the order text. An order starting with "Vehículo"
    // groups by plate, one starting with "Tipo" groups by type, and anything else, such as "Fecha
    // y Vehículo", groups by month.
    if (o.rfind(rt::W("Vehículo"), 0) == 0)
      group(f("PLACA"), rt::W("Vehículo: "), rt::W("Total vehículo"));
    else if (o.rfind("Tipo", 0) == 0)
      group(ftrim(typeF), k.expense ? "Grupo: " : "Tipo: ", k.expense ? "Total grupo" : "Total tipo");
    else
      group([area, dateF] {
        Value d = fieldOf(engine().area(area), dateF);
        int m = monthOf(d);
        // The key is the month name followed by the year, so months of different years form
        // separate groups. A movement with no date gets an empty key.
        return Value(m ? std::string(kMonthNames[m - 1]) + " " + std::to_string(yearOf(d)) : std::string());
      },
            "Mes: ", "Total mes");
  } else {
    *keep = vehicleTexts();
    column("Fecha", [area, dateF] { return Value(dtoc(fieldOf(engine().area(area), dateF))); }, 9);
    column(typeTitle, ftrim(typeF), 20, "", false, true);
    if (k.expense) column("Subgrupo", ftrim("SUBT_EGR"), 16, "", false, true);
    else column("Origen", ftrim("BENEFICIAR"), 20, "", false, true);
    column("Detalle", ftrim("DETALLE"), k.expense ? 20 : 26, "", false, true);
    column("Km", f("KILOMETR"), 8, "@ 99,999,999");
    if (k.expense) {
      column("Beneficiario", ftrim("BENEFICIAR"), 16, "", false, true);
      column("Cantidad", f("GALONES"), 8, "@ 99,999.99");
      column("Forma pago", ftrim("FORM_PAG"), 10, "", false, true);
    }
    column("Valor", f("VALOR"), 12, kAmountPicture, true);
    column("Observaciones", f("OBSERV1"), k.expense ? 22 : 30, "", false, true);
    // Groups by plate but heads each group with "plate  brand line", falling back to the raw plate
    // for a vehicle that is not in the vehicle table.
    group([area, keep] {
      std::string p = fieldOf(engine().area(area), "PLACA").asString();
      auto it = keep->find(p);
      return Value(it == keep->end() ? p : it->second);
    },
          rt::W("Vehículo: "), rt::W("Total vehículo"));
  }
  // rptEnd closes the column and group declarations before the total captions are set on the
  // report.
  rptEnd();
  rpt->cGrandTotal = "Total general (" + count + ")";
  rpt->cPageTotal = "Acumulado";
  // The area is selected again and moved to its first record, because the report walks the current
  // area and loading the vehicle texts may have moved the selection.
  engine().select(area);
  w->goTop();
  activate(rpt);
}

// Total por mes: one row per stored type with movements, Ene ... Dic and Total.
void monthlyReport(const Selection& s) {
  WorkArea* w = engine().currentWorkArea();
  if (!w) return;
  const Kind& k = s.kind;
  const char* dateF = k.expense ? "FECH_EGR" : "FECH_ING";
  const char* typeF = k.expense ? "TIP_EGR" : "TIP_ING";
  auto rows = std::make_shared<std::vector<std::pair<std::string, std::vector<int64_t>>>>();
  std::map<std::string, size_t> at;
  for (w->goTop(); !w->eof(); w->skip(1)) {
    // Rows appear in the order their types are first met. Since the area is in type-and-date
    // order, that is type order.
    std::string t = rt::trimSpaces(fieldOf(w, typeF).asString());
    int m = monthOf(fieldOf(w, dateF));
    // A movement without a date has month 0 and is left out of every row.
    if (!m) continue;
    auto it = at.find(t);
    if (it == at.end()) {
      it = at.emplace(t, rows->size()).first;
      rows->push_back({t, std::vector<int64_t>(13, 0)});
    }
    // Amounts are summed as whole cents, so 1500.50 adds 150050. This keeps floating-point error
    // from building up over many movements.
    int64_t c = std::llround(fieldOf(w, "VALOR").asDouble() * 100.0);
    (*rows)[it->second].second[size_t(m - 1)] += c;
    (*rows)[it->second].second[12] += c;
  }
  // pos is the cursor shared by the column blocks, the skip block and the while block. The report
  // advances it by the step it is given and stops when it reaches the row count.
  auto pos = std::make_shared<size_t>(0);
  auto self = std::make_shared<std::weak_ptr<TReport>>();
  TReportPtr rpt = begin(s, self.get(), kNarrowSmall);
  *self = rpt;
  column(k.expense ? "Grupo" : "Tipo", [rows, pos] {
    return *pos < rows->size() ? Value((*rows)[*pos].first) : Value("");
  }, 15, "", false, true);
  for (int m = 0; m <= 12; ++m)
    column(m < 12 ? kMonthAbbr[m] : "Total", [rows, pos, m] {
      // Past the last row a cell reads 0, so a stray evaluation adds nothing to the totals.
      return *pos < rows->size() ? Value::num(double((*rows)[*pos].second[size_t(m)]) / 100.0, 2) : Value(0);
    }, m < 12 ? 11 : 13, m < 12 ? kAmountPicture : kTotalPicture, true);
  rptEnd();
  rpt->cGrandTotal = "Total";
  rpt->cPageTotal = "Acumulado";
  // Replaces record skipping: instead of moving a table, the report's skip step moves the array
  // cursor by its argument.
  rpt->bSkip = Value(rt::makeBlock([pos](Args a) {
    *pos += size_t(a[0].asInt());
    return Value();
  }));
  auto n = rows->size();
  std::vector<Value> acts(14);
  // Slot 1 of the activation arguments is the while condition: the report keeps printing while the
  // cursor is inside the array.
  acts[1] = blk([pos, n] { return Value(*pos < n); });
  activate(rpt, acts);
}

// A report over rows computed beforehand: a group heading per block, no running totals (the
// blocks carry their own total rows).
struct ColSpec {
  // ColSpec gives one column's title, width and picture for arrayReport. memo columns wrap their
  // text.
  std::string title;
  int size;
  const char* picture;
  bool memo = false;  // a text that wraps inside the column
};
// ARow holds one printed row: block is its group key, and cells holds the column values in order.
struct ARow {
  std::string block;
  std::vector<Value> cells;
};
// Drives the report from a prepared row array in the same way as the monthly report. Columns are
// not totalled, and a cell past the end of a shorter row, such as a count line, prints blank. Rows
// sharing a block value form one group under header.
void arrayReport(const Selection& s, const std::vector<ColSpec>& cols,
                 std::shared_ptr<std::vector<ARow>> rows, const std::string& header) {
  auto pos = std::make_shared<size_t>(0);
  auto self = std::make_shared<std::weak_ptr<TReport>>();
  TReportPtr rpt = begin(s, self.get());
  *self = rpt;
  for (size_t i = 0; i < cols.size(); ++i)
    column(cols[i].title, [rows, pos, i] {
      if (*pos >= rows->size() || i >= (*rows)[*pos].cells.size()) return Value("");
      return (*rows)[*pos].cells[i];
    }, cols[i].size, cols[i].picture, false, cols[i].memo);
  group([rows, pos] { return *pos < rows->size() ? Value((*rows)[*pos].block) : Value(""); }, header, "");
  rptEnd();
  rpt->bSkip = Value(rt::makeBlock([pos](Args a) {
    *pos += size_t(a[0].asInt());
    return Value();
  }));
  auto n = rows->size();
  std::vector<Value> acts(14);
  acts[1] = blk([pos, n] { return Value(*pos < n); });
  activate(rpt, acts);
}

// ratio(300, 10) is 30, and ratio(300, 0) is 0.
double ratio(double a, double b) { return b == 0 ? 0.0 : a / b; }  // a report divides by zero as 0

// InfEgr3: per vehicle its fills, the km since the previous fill, km per unit and value per km.
void fuelReport(const Selection& s) {
  // Walks the filtered fuel expenses in plate and date order, as set by filterSpecial. Each fill
  // becomes a row, and each plate closes with a Total row and a Referencia row.
  WorkArea* w = engine().currentWorkArea();
  if (!w) return;
  auto texts = vehicleTexts();
  std::map<std::string, double> reference;
  {
    int prev = engine().current();
    std::string alias = getNewAlias("Tmx1");
    std::vector<Value> a = {var("DATVEHIC"), Value(alias), var("DATVEHIX")};
    dbUse(Args(a));
    if (WorkArea* v = engine().area(engine().areaOf(alias))) {
      // KILXGAL is the vehicle's stored reference figure, looked up by the stored plate; a plate
      // missing from the vehicle table gets 0.
      for (v->goTop(); !v->eof(); v->skip(1)) reference[fieldOf(v, "PLACA").asString()] = fieldOf(v, "KILXGAL").asDouble();
      engine().close(v->number());
    }
    if (engine().area(prev)) engine().select(prev);
  }
  auto rows = std::make_shared<std::vector<ARow>>();
  std::string plate;
  // qty and value add every fill; qtyRun, valueRun and km the fills after the first, whose fuel
  // was bought for the km driven since the previous fill.
  double lastKm = 0, qty = 0, qtyRun = 0, value = 0, valueRun = 0, km = 0;
  bool any = false;
  // Appends the Total and Referencia rows of the plate just finished. It does nothing before the
  // first plate has been seen.
  auto close = [&] {
    if (plate.empty()) return;
    std::string block = texts.count(plate) ? texts[plate] : plate;
    // In the Total row, km per unit is km divided by qtyRun and value per km is valueRun divided
    // by km. The first fill's quantity and value do not count toward either figure.
    rows->push_back({block, {Value("Total"), Value(""), Value::num(qty, 2), Value(""), Value::num(value, 2),
                             Value::num(km, 0), Value::num(ratio(km, qtyRun), 2), Value::num(ratio(valueRun, km), 2)}});
    rows->push_back({block, {Value("Referencia"), Value(""), Value(""), Value(""), Value(""), Value(""),
                             Value::num(reference[plate], 2), Value("")}});
  };
  for (w->goTop(); !w->eof(); w->skip(1)) {
    std::string p = fieldOf(w, "PLACA").asString();
    if (p != plate) {
      close();
      // A new plate resets every running sum and marks the next fill as that plate's first.
      plate = p, lastKm = 0, qty = qtyRun = value = valueRun = km = 0, any = false;
    }
    double k = fieldOf(w, "KILOMETR").asDouble(), q = fieldOf(w, "GALONES").asDouble(),
           v = fieldOf(w, "VALOR").asDouble();
    // The distance is counted only from the second fill on, and only when the odometer went up.
    // For example, fills at 1000 km and then 1300 km with 10 units at the second give 300 km and
    // 30 km per unit.
    double run = any && k > lastKm ? k - lastKm : 0;
    // Types that contain "GAS VEH." take the other unit text; every other type is measured in
    // "gal".
    std::string unit = fieldOf(w, "TIP_EGR").asString().find("GAS VEH.") != std::string::npos ? "m\xB3" : "gal";
    rows->push_back({texts.count(p) ? texts[p] : p,
                     {Value(dtoc(fieldOf(w, "FECH_EGR"))), Value::num(k, 0), Value::num(q, 2), Value(unit),
                      Value::num(v, 2), Value::num(run, 0), Value::num(ratio(run, q), 2), Value::num(ratio(v, run), 2)}});
    if (any) qtyRun += q, valueRun += v, km += run;  // the first fill opens the distance count
    qty += q, value += v;
    lastKm = k;
    any = true;
  }
  close();
  arrayReport(s,
              {{"Fecha", 10, ""},
               {"Km", 8, "@ 99,999,999"},
               {"Cantidad", 8, "@ 99,999.99"},
               {"Unidad", 6, ""},
               {"Valor", 12, kAmountPicture},
               {"Km recorridos", 10, "@ 99,999,999"},
               {"Km por unidad", 10, "@ 99,999.99"},
               {"Valor por km", 10, "@ 99,999,999.99"}},
              rows, rt::W("Vehículo: "));
}

// InfMBr1: per vehicle (and the fleet when all) the months of the year with incomes, expenses,
// profit and accumulated profit, then the year's totals.
void profitReport(const Selection& s) {
  // The incomes come from the filtered current area. The expenses for the same plate (s.order) and
  // year are read from the expense table through forExpenses.
  WorkArea* w = engine().currentWorkArea();
  if (!w) return;
  auto texts = vehicleTexts();
  std::map<std::string, std::vector<int64_t>> inc, exp;  // plate -> 12 months, cents
  // Each plate gets a row of 12 cent cells. A movement with no date still creates the plate's row
  // but adds nothing to it, so the plate is listed with zeros.
  auto addTo = [](std::map<std::string, std::vector<int64_t>>& m, const std::string& p, int month, double v) {
    auto& row = m[p];
    if (row.empty()) row.assign(12, 0);
    if (month >= 1) row[size_t(month - 1)] += std::llround(v * 100.0);
  };
  for (w->goTop(); !w->eof(); w->skip(1))
    addTo(inc, fieldOf(w, "PLACA").asString(), monthOf(fieldOf(w, "FECH_ING")), fieldOf(w, "VALOR").asDouble());
  forExpenses(s.order, s.year, [&](WorkArea* e) {
    addTo(exp, fieldOf(e, "PLACA").asString(), monthOf(fieldOf(e, "FECH_EGR")), fieldOf(e, "VALOR").asDouble());
  });
  // The plates of both maps are merged without duplicates and sorted, so vehicles print in plate
  // order.
  std::vector<std::string> plates;
  for (auto& [p, v] : inc) plates.push_back(p);
  for (auto& [p, v] : exp)
    if (!inc.count(p)) plates.push_back(p);
  std::sort(plates.begin(), plates.end());
  auto rows = std::make_shared<std::vector<ARow>>();
  // Adds 12 month rows and a year row for one block. For example, January with 100 in and 40 out
  // shows 60 profit and 60 accumulated; February with 0 in and 30 out shows -30 and 30
  // accumulated.
  auto block = [&rows](const std::string& name, const std::vector<int64_t>& in, const std::vector<int64_t>& out) {
    int64_t acc = 0, ti = 0, to = 0;
    for (int m = 0; m < 12; ++m) {
      int64_t i = in.empty() ? 0 : in[size_t(m)], o = out.empty() ? 0 : out[size_t(m)];
      acc += i - o, ti += i, to += o;
      rows->push_back({name, {Value(kMonthNames[m]), Value::num(double(i) / 100, 2), Value::num(double(o) / 100, 2),
                              Value::num(double(i - o) / 100, 2), Value::num(double(acc) / 100, 2)}});
    }
    // The year row leaves the accumulated cell blank, since that value equals the year's profit.
    rows->push_back({name, {Value(rt::W("Total año")), Value::num(double(ti) / 100, 2), Value::num(double(to) / 100, 2),
                            Value::num(double(ti - to) / 100, 2), Value("")}});
  };
  std::vector<int64_t> fi(12, 0), fo(12, 0);
  for (auto& p : plates) {
    // operator[] adds an empty vector for a plate found only in the other map; block and the fleet
    // sums treat an empty vector as zeros.
    auto& in = inc[p];
    auto& out = exp[p];
    block(texts.count(p) ? texts[p] : p, in, out);
    for (int m = 0; m < 12; ++m) fi[size_t(m)] += in.empty() ? 0 : in[size_t(m)], fo[size_t(m)] += out.empty() ? 0 : out[size_t(m)];
  }
  // The fleet block sums every plate and is added only when no vehicle was chosen.
  if (s.order.empty()) block("Flota (todos los veh\xED" "culos)", fi, fo);
  arrayReport(s,
              {{"Mes", 11, ""},
               {"Ingresos", 13, kAmountPicture},
               {"Egresos", 13, kAmountPicture},
               {"Utilidad", 13, kAmountPicture},
               {"Utilidad acumulada", 13, kAmountPicture}},
              rows, "");
}

}  // namespace

// ---------------------------------------------------------------- record reports
namespace {

// Reads a member the same way as member, but from any public object named by objName.
Value memberOf(const char* objName, const char* name) {
  auto o = var(objName).as<TPublic>();
  if (!o || !o->isDef(name)) return Value();
  Value m = o->get(name);
  if (!m.isObject()) return m;
  Value v;
  rt::protect([&] { v = m.asObject()->send("VarGet"); });
  return v;
}
// For a control this is its nAt, the position of the chosen option; for a plain member it is its
// numeric value. A missing object or member gives 0.
int optionOf(const char* objName, const char* name) {
  auto o = var(objName).as<TPublic>();
  if (!o || !o->isDef(name)) return 0;
  Value m = o->get(name);
  if (!m.isObject()) return int(m.asInt());
  Value v;
  rt::protect([&] { v = m.asObject()->send("nAt"); });
  return int(v.asInt());
}
// Removes only trailing spaces, so the padding of stored keys does not affect the range
// comparisons.
std::string rtrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
std::string text(WorkArea* w, const char* f) { return rt::trimSpaces(fieldOf(w, f).asString()); }
// A vehicle's insurer: blank when none was chosen, also where an older save stored the choice
// box's "Seleccione...".
bool isInsurerField(const char* f) { return std::string(f) == "ASEGURAD" || std::string(f) == "ASEG_OPC"; }
// Returns the insurer name, or an empty string where the field holds the three-dot placeholder.
std::string insurerText(WorkArea* w, const char* f) {
  std::string t = text(w, f);
  return t == "Seleccione..." ? std::string() : t;
}

struct RecFamily {
  const char* prefix;  // "INFVEH"
  const char* objName;
  int family;
  const char* title;
  // tags and keys run in parallel: the order chosen as orderNo uses tags[orderNo - 1] and compares
  // keys[orderNo - 1].
  std::vector<std::string> tags;
  std::vector<std::vector<const char*>> keys;  // fields of each order's key
};
// Each family is matched by the prefix of the report name. INFVEN reads its controls from the same
// OINFVEH object as the vehicle reports but forms family 4.
const std::vector<RecFamily>& families() {
  static const std::vector<RecFamily> f = {
      {"INFVEH", "OINFVEH", 1, "Informe Veh\xED" "culos", {"Placa", "MarLin", "PlaMarLin", "Propietar"},
       {{"PLACA"}, {"MARCA", "LINEA"}, {"MODELO", "MARCA", "LINEA"}, {"PROPIET"}}},
      {"INFPRO", "OINFPRO", 2, "Informe Propietarios", {"Nit", "Propiet"}, {{"DOC_NUM"}, {"PROPIET"}}},
      {"INFCON", "OINFCON", 3, "Informe Conductores", {"Nit", "Conduct"}, {{"DOC_NUM"}, {"CONDUCT"}}},
      {"INFVEN", "OINFVEH", 4, "Informe Vencimientos", {"Placa"}, {{"PLACA"}}},
  };
  return f;
}

// The key of an order on the current record, as stored (fields joined).
std::string keyOf(WorkArea* w, const std::vector<const char*>& fields) {
  std::string k;
  for (auto f : fields) k += fieldOf(w, f).asString();
  return k;
}

}  // namespace

// Unlike the register filters, this one counts by walking the whole area. A name that matches no
// family returns 0 and stores nothing, so a later IMPRIMEINF of that name prints nothing.
static long long recordFilter(const std::string& name, WorkArea* w) {
  std::string n = upper(rt::trimSpaces(name));
  const RecFamily* fam = nullptr;
  for (auto& f : families())
    if (n.rfind(f.prefix, 0) == 0) fam = &f;
  if (!fam) return 0;
  Selection s;
  s.family = fam->family;
  s.title = fam->title;
  s.form = int(memberOf(fam->objName, "Contr1").asInt());
  // A missing or zero Contr1 selects form 1.
  if (s.form < 1) s.form = 1;
  std::string words;
  auto add = [&words](const std::string& t) { words += (words.empty() ? "" : "  ") + t; };
  std::vector<const char*> key;
  int area = w->number();
  std::function<bool(WorkArea*)> cond;
  if (fam->family == 4) {
    Value vehicle = memberOf("OINFVEH", "Contr4"), year = memberOf("OINFVEH", "Contr3");
    s.plate = chosen(vehicle) ? vehicle.asString().substr(0, 7) : std::string();
    s.month = optionOf("OINFVEH", "Contr2");
    s.year = int(year.asInt());
    // The month-list form always has a valid month, so kMonthNames is indexed within range.
    // Out-of-range choices become January.
    if (s.form == 2 && (s.month < 1 || s.month > 12)) s.month = 1;
    int tag = w->orderNumber("Placa");
    if (tag) w->setOrder(tag);
    std::string plate = s.plate;
    // Expiry reports filter only by plate. The month and year are applied later, when the expiry
    // list is built.
    cond = [plate](WorkArea* a) { return plate.empty() || fieldOf(a, "PLACA").asString() == plate; };
    if (!plate.empty()) add(rt::W("Vehículo: ") + rt::trimSpaces(vehicle.asString()));
    if (s.form == 2) add("Vencimientos de " + std::string(kMonthNames[s.month - 1]) + " " + std::to_string(s.year));
    if (words.empty()) add("Todos");
  } else {
    Value order = memberOf(fam->objName, "Contr2");
    int orderNo = optionOf(fam->objName, "Contr2");
    // Drivers form 4 lists assignments per vehicle. The driver table is not filtered for it;
    // instead the from/to range is applied to the assignments' plates when the report is built.
    bool byPlate = fam->family == 3 && s.form == 4;
    // An order choice outside the family's tags falls back to the first order.
    if (orderNo < 1 || orderNo > int(fam->tags.size())) orderNo = 1;
    s.orderNo = orderNo;
    s.from = rtrimmed(memberOf(fam->objName, "Contr3").isString() ? memberOf(fam->objName, "Contr3").asString() : "");
    s.to = rtrimmed(memberOf(fam->objName, "Contr4").isString() ? memberOf(fam->objName, "Contr4").asString() : "");
    key = byPlate ? std::vector<const char*>{"PLACA"} : fam->keys[size_t(orderNo - 1)];
    if (!byPlate) {
      int tag = w->orderNumber(fam->tags[size_t(orderNo - 1)]);
      if (tag) w->setOrder(tag);
    }
    std::string from = s.from, to = s.to;
    // Each filled bound on its own; the end bound by prefix.
    if (!byPlate)
      cond = [key, from, to](WorkArea* a) {
        std::string k = rtrimmed(keyOf(a, key));
        if (!from.empty() && k < from) return false;
        if (!to.empty() && k.substr(0, to.size()) > to) return false;
        return true;
      };
    if (!from.empty()) add("Desde: " + rt::trimSpaces(from));
    if (!to.empty()) add("Hasta: " + rt::trimSpaces(to));
    if (words.empty()) add("Todos");
    add("Ordenado por " + (byPlate ? std::string("Placa") : order.isString() ? order.asString() : std::string()));
    s.order = byPlate ? "Placa" : (order.isString() ? order.asString() : std::string());
  }
  // Without a condition (drivers per vehicle), any earlier filter is cleared so every driver
  // record is visible.
  if (cond)
    w->setFilter(rt::makeBlock([area, cond](Args) {
      WorkArea* a = engine().area(area);
      return Value(a && cond(a));
    }),
                 words);
  else
    w->clearFilter();
  long long cnt = 0;
  for (w->goTop(); !w->eof(); w->skip(1)) ++cnt;
  w->goTop();
  s.words = words;
  s.count = cnt;
  g_sel[n] = s;
  rt::declarePublic("cFiltroInf", Value(words));
  return cnt;
}

namespace {

// Opens a table of the set by its variables for a moment.
void withTable(const char* tableVar, const char* indexVar, const char* tag, const std::function<void(WorkArea*)>& fn) {
  int prev = engine().current();
  std::string alias = getNewAlias("Tmx1");
  std::vector<Value> a = {var(tableVar), Value(alias), var(indexVar)};
  dbUse(Args(a));
  if (WorkArea* t = engine().area(engine().areaOf(alias))) {
    if (tag && t->orderNumber(tag)) t->setOrder(t->orderNumber(tag));
    fn(t);
    engine().close(t->number());
  }
  if (engine().area(prev)) engine().select(prev);
}

// Zero prints as blank, and other values are truncated to whole numbers, so 12.7 prints as "12".
std::string numText(WorkArea* w, const char* f) {
  double v = fieldOf(w, f).asDouble();
  return v == 0 ? std::string() : std::to_string((long long)v);
}

// Every field of the current record as label / value rows of one block.
void detailBlock(std::vector<ARow>& rows, const std::string& block, WorkArea* w,
                 const std::vector<std::pair<const char*, const char*>>& fields) {
  // Each field becomes one label/value row of the block. Dates are formatted, numbers go through
  // numText, and insurer fields drop the placeholder.
  for (auto& [label, f] : fields) {
    Value v = fieldOf(w, f);
    std::string t = v.isDate() ? dtoc(v) : v.isNumber() ? numText(w, f) : rt::trimSpaces(v.asString());
    if (isInsurerField(f)) t = insurerText(w, f);
    // Remarks are split at CRLF into one row per line, with the label only on the first line.
    // Empty remarks add no row at all.
    if (std::string(f) == "OBSERV1") {
      // remarks: one row per line
      std::string rest = v.asString();
      bool first = true;
      size_t p;
      while (!rest.empty()) {
        p = rest.find("\r\n");
        std::string line = rest.substr(0, p);
        rows.push_back({block, {Value(first ? label : ""), Value(line)}});
        first = false;
        if (p == std::string::npos) break;
        rest = rest.substr(p + 2);
      }
      continue;
    }
    rows.push_back({block, {Value(label), Value(t)}});
  }
}

const std::vector<std::pair<const char*, const char*>>& vehicleFields() {
  static const std::vector<std::pair<const char*, const char*>> f = {
      {"Placa", "PLACA"}, {"Marca", "MARCA"}, {"L\xED" "nea", "LINEA"}, {"Modelo", "MODELO"}, {"Clase", "CLASE"},
      {"Color", "COLOR"}, {"Servicio", "SERVICIO"}, {"Tipo", "TIPO"}, {"No. motor", "NU_MOTOR"}, {"No. serie", "NU_SERIE"},
      {"No. chasis", "NU_CHASIS"}, {"Licencia tr\xE1nsito", "NU_LICENC"}, {"Fecha licencia", "FEC_LIC"},
      {"Lugar expedici\xF3n", "LUG_EXP"}, {"Fecha compra", "FEC_CMP"}, {"Km compra", "KILOM_CMP"},
      {"Documento propietario", "DOC_PROP"}, {"Propietario", "PROPIET"}, {"Fecha propiedad", "FEC_PROPI"},
      {"Aseguradora SOAT", "ASEGURAD"}, {"P\xF3liza SOAT", "POLIZA"}, {"Vence SOAT", "VENC_POL"},
      {"Certificado gases", "GASES_NO"}, {"Vence certificado", "VENC_GAS"}, {"Km por gal\xF3n", "KILXGAL"},
      {"Aseguradora p\xF3liza", "ASEG_OPC"}, {"P\xF3liza", "POLIZ_OPC"}, {"Vence p\xF3liza", "VENC_OPC"},
      {"Conductor", "CONDUCT"}, {"Desde", "FEC_COND"}, {"Observaciones", "OBSERV1"}};
  return f;
}
// The owner list has office and home addresses and phones; the driver list has one address and
// phone and names the person from CONDUCT.
const std::vector<std::pair<const char*, const char*>>& personFields(bool owner) {
  static const std::vector<std::pair<const char*, const char*>> o = {
      {"Tipo documento", "DOC_TIP"}, {"Documento", "DOC_NUM"}, {"Nombre", "PROPIET"}, {"Direcci\xF3n oficina", "DIR_OFI"},
      {"Tel\xE9" "fono oficina", "TEL_OFI"}, {"Direcci\xF3n domicilio", "DIR_DOM"}, {"Tel\xE9" "fono domicilio", "TEL_DOM"},
      {"Ciudad", "CIUDAD"}, {"Correo", "EMAIL"}, {"Licencia", "LIC_COND"}, {"Categor\xED" "a", "CATEG"},
      {"Grupo sangu\xED" "neo", "GR_SANGR"}, {"Observaciones", "OBSERV1"}};
  static const std::vector<std::pair<const char*, const char*>> c = {
      {"Tipo documento", "DOC_TIP"}, {"Documento", "DOC_NUM"}, {"Nombre", "CONDUCT"}, {"Direcci\xF3n", "DIR_DOM"},
      {"Tel\xE9" "fono", "TEL_DOM"}, {"Ciudad", "CIUDAD"}, {"Correo", "EMAIL"}, {"Licencia", "LIC_COND"},
      {"Categor\xED" "a", "CATEG"}, {"Grupo sangu\xED" "neo", "GR_SANGR"}, {"Observaciones", "OBSERV1"}};
  return owner ? o : c;
}

// The Julian day of the runtime's current date, used to mark documents as expired or current.
int64_t today() { return rt::callFunction("DATE").asDate().jd; }

// The rows and columns of the records reports (vehicles, owners, drivers, expiries) for the
// family, form and order chosen, walked over the current area and handed to arrayReport with a
// closing count.
void recordReport(const Selection& s) {
  // Builds the rows for the selected family and form from the filtered current area, plus lookups
  // in other tables, and closes most reports with a Registros count row.
  WorkArea* w = engine().currentWorkArea();
  if (!w) return;
  auto rows = std::make_shared<std::vector<ARow>>();
  std::vector<ColSpec> cols;
  std::string header;
  const std::vector<ColSpec> twoCols = {{"Campo", 20, ""}, {"Valor", 60, "", true}};
  if (s.family == 1 && s.form == 1) {
    for (w->goTop(); !w->eof(); w->skip(1)) {
      // The group key follows the order: brand and line, model with brand and line, or owner.
      // Plate order (orderNo 1) leaves the key empty, so all rows fall in one group.
      std::string block = s.orderNo == 2 ? text(w, "MARCA") + " " + text(w, "LINEA")
                          : s.orderNo == 3 ? text(w, "MODELO") + " " + text(w, "MARCA") + " " + text(w, "LINEA")
                          : s.orderNo == 4 ? text(w, "PROPIET")
                                           : std::string();
      rows->push_back({block, {Value(text(w, "PLACA")), Value(text(w, "MARCA")), Value(text(w, "LINEA")),
                               Value(text(w, "MODELO")), Value(text(w, "CLASE")), Value(text(w, "COLOR")),
                               Value(text(w, "PROPIET"))}});
    }
    // After each run of rows that share a block, a "Vehículos: n" row is inserted. For example,
    // three vehicles of one brand and line get "Vehículos: 3" after the third.
    if (s.orderNo > 1) {  // the count of each group
      std::vector<ARow> out;
      size_t n = 0;
      for (size_t i = 0; i < rows->size(); ++i) {
        out.push_back((*rows)[i]), ++n;
        if (i + 1 == rows->size() || (*rows)[i + 1].block != (*rows)[i].block) {
          out.push_back({(*rows)[i].block, {Value(rt::W("Vehículos: ") + std::to_string(n))}});
          n = 0;
        }
      }
      *rows = out;
    }
    cols = {{"Placa", 7, ""},         {"Marca", 12, "", true}, {"L\xED" "nea", 12, "", true}, {"Modelo", 6, ""},
            {"Clase", 10, "", true}, {"Color", 9, "", true}, {"Propietario", 24, "", true}};
  } else if (s.family == 1) {
    for (w->goTop(); !w->eof(); w->skip(1))
      detailBlock(*rows, text(w, "PLACA") + "  " + text(w, "MARCA") + " " + text(w, "LINEA"), w, vehicleFields());
    cols = twoCols;
    header = rt::W("Vehículo: ");
  } else if ((s.family == 2 || s.family == 3) && s.form == 1) {
    bool owner = s.family == 2;
    for (w->goTop(); !w->eof(); w->skip(1)) {
      std::string phones = text(w, owner ? "TEL_OFI" : "TEL_DOM");
      // An owner shows the office phone and the home phone joined by " / ", or whichever of the
      // two is set. A driver shows only the home phone.
      if (owner && !text(w, "TEL_DOM").empty()) phones += (phones.empty() ? "" : " / ") + text(w, "TEL_DOM");
      rows->push_back({"", {Value(text(w, "DOC_TIP")), Value(text(w, "DOC_NUM")),
                            Value(text(w, owner ? "PROPIET" : "CONDUCT")), Value(phones), Value(text(w, "CIUDAD"))}});
    }
    cols = {{"Tipo", 4, ""},
            {"Documento", 12, ""},
            {"Nombre", 30, "", true},
            {rt::W("Teléfonos"), 22, "", true},
            {"Ciudad", 14, "", true}};
  } else if ((s.family == 2 || s.family == 3) && s.form == 2) {
    bool owner = s.family == 2;
    for (w->goTop(); !w->eof(); w->skip(1))
      detailBlock(*rows, text(w, "DOC_NUM") + "  " + text(w, owner ? "PROPIET" : "CONDUCT"), w, personFields(owner));
    cols = twoCols;
    header = owner ? "Propietario: " : "Conductor: ";
  } else if (s.family == 2) {  // InfPro3: each owner's vehicles by DOC_PROP
    // Vehicles are grouped by the stored DOC_PROP, so an owner's DOC_NUM must match it exactly,
    // padding included.
    std::map<std::string, std::vector<std::vector<Value>>> byDoc;
    withTable("DATVEHIC", "DATVEHIX", "Placa", [&](WorkArea* v) {
      for (v->goTop(); !v->eof(); v->skip(1))
        byDoc[fieldOf(v, "DOC_PROP").asString()].push_back(
            {Value(text(v, "PLACA")), Value(text(v, "MARCA")), Value(text(v, "LINEA")), Value(text(v, "MODELO"))});
    });
    for (w->goTop(); !w->eof(); w->skip(1)) {
      std::string block = text(w, "DOC_NUM") + "  " + text(w, "PROPIET");
      auto it = byDoc.find(fieldOf(w, "DOC_NUM").asString());
      // An owner with no vehicles still gets a block, holding a single "Sin vehículos" row.
      if (it == byDoc.end() || it->second.empty()) rows->push_back({block, {Value(rt::W("Sin vehículos"))}});
      else
        for (auto& r : it->second) rows->push_back({block, r});
    }
    cols = {{"Placa", 7, ""}, {"Marca", 20, "", true}, {"L\xED" "nea", 24, "", true}, {"Modelo", 6, ""}};
    header = "Propietario: ";
  } else if (s.family == 3) {  // InfCon3 per driver, InfCon4 per vehicle: the assignments
    // Form 3 lists assignments per driver, and the other form lists them per vehicle. Only drivers
    // that passed the filter are listed, while vehicles are chosen by the from/to range on their
    // assignment plates.
    bool perDriver = s.form == 3;
    std::vector<std::string> selected;  // driver documents, or plates in the range
    if (perDriver)
      for (w->goTop(); !w->eof(); w->skip(1)) selected.push_back(fieldOf(w, "DOC_NUM").asString());
    std::map<std::string, std::vector<std::vector<Value>>> by;
    std::map<std::string, std::string> blockName;
    withTable("CONDXVEH", "CONDXVEX", nullptr, [&](WorkArea* c) {
      for (c->goTop(); !c->eof(); c->skip(1)) {
        std::string k = fieldOf(c, perDriver ? "DOC_NUM" : "PLACA").asString();
        Value d1 = fieldOf(c, "CHOF_DES"), d2 = fieldOf(c, "CHOF_HAS");
        // The count of days includes both ends: an assignment that starts and ends on the same day
        // counts 1. If either date is missing the cell is blank.
        long long days = d1.isDate() && d2.isDate() && !d1.asDate().empty() && !d2.asDate().empty()
                             ? d2.asDate().jd - d1.asDate().jd + 1 : 0;
        by[k].push_back({Value(perDriver ? text(c, "PLACA") + "  " + text(c, "MARCA") : text(c, "DOC_NUM") + "  " + text(c, "CONDUCT")),
                         Value(dtoc(d1)), Value(dtoc(d2)), Value(days ? std::to_string(days) : std::string()),
                         Value(text(c, "DIA_DES") + (text(c, "DIA_HAS").empty() ? "" : " a " + text(c, "DIA_HAS"))),
                         Value(text(c, "HORA_DES") + (text(c, "HORA_HAS").empty() ? "" : " - " + text(c, "HORA_HAS")))});
        // The block title comes from the key's last assignment read.
        blockName[k] = perDriver ? text(c, "DOC_NUM") + "  " + text(c, "CONDUCT") : text(c, "PLACA") + "  " + text(c, "MARCA");
      }
    });
    if (!perDriver) {
      // The map is ordered by stored plate, so vehicles print in plate order and the range bounds
      // are tested on the plate with its trailing spaces removed.
      for (auto& [plate, list] : by) {
        std::string k = rtrimmed(plate);
        if (!s.from.empty() && k < s.from) continue;
        if (!s.to.empty() && k.substr(0, s.to.size()) > s.to) continue;
        selected.push_back(plate);
      }
    }
    // The driver walk above left the area at its end, so it is moved back to the top.
    w->goTop();
    for (auto& k : selected) {
      auto it = by.find(k);
      if (it == by.end()) continue;
      for (auto& r : it->second) rows->push_back({blockName[k], r});
    }
    cols = {{perDriver ? rt::W("Vehículo") : "Conductor", 28, "", true}, {"Desde", 10, ""}, {"Hasta", 10, ""},
            {rt::W("Días"), 5, ""}, {rt::W("Días de la semana"), 15, "", true}, {"Horas", 12, ""}};
    header = perDriver ? "Conductor: " : rt::W("Vehículo: ");
  } else if (s.family == 4 && s.form == 1) {  // per vehicle its documents
    long long now = today();
    for (w->goTop(); !w->eof(); w->skip(1)) {
      std::string block = text(w, "PLACA") + "  " + text(w, "MARCA") + " " + text(w, "LINEA") + "  " + text(w, "PROPIET");
      auto doc = [&](const char* kind, const char* insurer, const char* number, const char* date, bool optional) {
        Value d = fieldOf(w, date);
        // The optional policy is skipped when it has neither a number nor a date. SOAT and the gas
        // certificate are always listed.
        if (optional && text(w, number).empty() && (!d.isDate() || d.asDate().empty())) return;
        // The state on the day the list is printed; a document without a date has none.
        bool dated = d.isDate() && !d.asDate().empty();
        // A date before today shows VENCIDO; today or later shows VIGENTE.
        const char* state = !dated ? "" : d.asDate().jd < now ? "VENCIDO" : "VIGENTE";
        rows->push_back({block, {Value(kind), Value(insurer ? insurerText(w, insurer) : std::string()),
                                 Value(text(w, number)), Value(dtoc(d)), Value(state)}});
      };
      doc("SOAT", "ASEGURAD", "POLIZA", "VENC_POL", false);
      doc("Certificado de gases", nullptr, "GASES_NO", "VENC_GAS", false);
      doc(rt::W("Póliza").c_str(), "ASEG_OPC", "POLIZ_OPC", "VENC_OPC", true);
    }
    cols = {{"Documento", 20, ""}, {"Aseguradora", 26, "", true}, {rt::W("Número"), 16, "", true}, {"Vence", 10, ""},
            {"Estado", 8, ""}};
    header = rt::W("Vehículo: ");
  } else if (s.family == 4) {  // one line per document expiring in the month
    std::vector<std::pair<int32_t, std::vector<Value>>> lines;
    for (w->goTop(); !w->eof(); w->skip(1)) {
      auto doc = [&](const char* kind, const char* insurer, const char* number, const char* date) {
        Value d = fieldOf(w, date);
        // Only documents whose date falls in the chosen month and year are listed; an undated
        // document has month 0 and never matches.
        if (monthOf(d) != s.month || yearOf(d) != s.year) return;
        lines.push_back({d.asDate().jd, {Value(dtoc(d)), Value(kind), Value(text(w, "PLACA")), Value(text(w, "PROPIET")),
                                         Value(insurer ? insurerText(w, insurer) : std::string()),
                                         Value(text(w, number))}});
      };
      doc("SOAT", "ASEGURAD", "POLIZA", "VENC_POL");
      doc("Certificado de gases", nullptr, "GASES_NO", "VENC_GAS");
      doc(rt::W("Póliza").c_str(), "ASEG_OPC", "POLIZ_OPC", "VENC_OPC");
    }
    // stable_sort orders the lines by due date while keeping record order among documents due the
    // same day.
    std::stable_sort(lines.begin(), lines.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& l : lines) rows->push_back({"", l.second});
    rows->push_back({"", {Value("Documentos: " + std::to_string(lines.size()))}});
    cols = {{"Vence", 10, ""},          {"Documento", 16, ""},         {"Placa", 7, ""},
            {"Propietario", 22, "", true}, {"Aseguradora", 16, "", true}, {rt::W("Número"), 12, "", true}};
  }
  // The month list already ends with its own Documentos count, so it gets no Registros row. For
  // every other report the count row joins the last block, so it prints inside the last group.
  if (s.family != 4 || s.form != 2) {
    long long n = s.count;
    rows->push_back({rows->empty() ? std::string() : rows->back().block,
                     {Value("Registros: " + std::to_string(n))}});
  }
  arrayReport(s, cols, rows, header);
}

}  // namespace

// A name with no stored selection prints nothing. Record reports are recognised by a nonzero
// family; register reports go by form, and forms 1 and 2 both use registerReport.
void imprimeInf(const std::string& name) {
  auto it = g_sel.find(upper(rt::trimSpaces(name)));
  if (it == g_sel.end()) return;
  if (it->second.family) return recordReport(it->second);
  switch (it->second.kind.form) {
    case 3: monthlyReport(it->second); break;
    case 4: fuelReport(it->second); break;
    case 5: profitReport(it->second); break;
    default: registerReport(it->second);
  }
}


// ---------------------------------------------------------------- charts
namespace {

// With control false the raw member is returned, which is how the value arrays such as aValores
// are read.
Value graficMember(const char* name, bool control = true) {
  auto o = var("OGRAFIC1").as<TPublic>();
  if (!o || !o->isDef(name)) return Value();
  Value m = o->get(name);
  if (!control || !m.isObject()) return m;
  Value v;
  rt::protect([&] { v = m.asObject()->send("VarGet"); });
  return v;
}

struct ChartChoice {
  bool expense = true;
  // period 1 means the single year in first (and last); period 2 means the inclusive range first
  // to last.
  int level = 1, period = 1, first = 0, last = 0;
  std::string type, plate, vehicleText;
};
std::map<std::string, ChartChoice> g_charts;

// The name must have exactly 8 characters and start with GRAFEGR or GRAFING; the fifth character
// tells the two apart. For example, GRAFING3 is an income chart of level 3, while GRAFEGR4 is not
// a chart name.
bool chartKind(const std::string& n, bool& expense, int& level) {
  if (n.size() != 8 || (n.rfind("GRAFEGR", 0) != 0 && n.rfind("GRAFING", 0) != 0)) return false;
  expense = n[4] == 'E';
  level = n[7] - '0';
  return level >= 1 && level <= 3;
}

// Expense and income filter of a chart: vehicle, years, type or fuel groups.
void setChartFilter(WorkArea* w, const ChartChoice& c, bool expenseTable, bool withType) {
  int pDate = w->fieldPos(expenseTable ? "FECH_EGR" : "FECH_ING"), pType = w->fieldPos(expenseTable ? "TIP_EGR" : "TIP_ING");
  int pPlate = w->fieldPos("PLACA"), area = w->number();
  // The type applies only at level 1 and fuel groups only to expense charts at level 3. When
  // withType is false both are dropped, which is how serieGraf reads every expense.
  std::string type = withType && c.level == 1 ? c.type : std::string(), plate = c.plate;
  bool fuel = withType && c.expense && c.level == 3;
  int first = c.first, last = c.last;
  w->setFilter(rt::makeBlock([=](Args) {
    WorkArea* a = engine().area(area);
    if (!a) return Value(false);
    if (!type.empty() && a->fieldGet(pType).asString() != type) return Value(false);
    if (fuel && a->fieldGet(pType).asString().rfind("COMBUSTIBLE", 0) != 0) return Value(false);
    if (!plate.empty() && a->fieldGet(pPlate).asString() != plate) return Value(false);
    int y = yearOf(a->fieldGet(pDate));
    // Years are inclusive. A movement without a date has year 0 and passes only if first is 0 or
    // less.
    return Value(y >= first && y <= last);
  }),
               "");
}

// Index ranges holding every record setChartFilter passes, narrowest first: plate and type,
// plate, type, then the years (keys as stored: plate and type at their field widths).
std::vector<SelectionScope> chartScopes(WorkArea* w, const ChartChoice& c, bool expenseTable, bool withType) {
  char b[16];
  // Date keys are eight-digit text from the first day of the first year to the last day of the
  // last year. A first year below 0 is clamped, giving "00000101".
  std::snprintf(b, sizeof b, "%04d0101", std::clamp(c.first, 0, 9999));
  std::string d1 = b;
  std::snprintf(b, sizeof b, "%04d1231", std::clamp(c.last, 0, 9999));
  std::string d2 = b;
  auto width = [w](const char* f) {
    int p = w->fieldPos(f);
    return p > 0 ? size_t(w->table().fields()[size_t(p - 1)].len) : size_t(0);
  };
  const std::string type = withType && c.level == 1 ? c.type : std::string();
  // A plate or type is used in a key only when its length equals the field width, so the joined
  // text matches the stored index key.
  const bool plate = !c.plate.empty() && c.plate.size() == width("PLACA");
  const bool typed = !type.empty() && type.size() == width(expenseTable ? "TIP_EGR" : "TIP_ING");
  std::vector<SelectionScope> s;
  if (plate && typed) s.push_back({"PlaTipFec", Value(c.plate + type + d1), Value(c.plate + type + d2)});
  if (plate) s.push_back({"PlacaFech", Value(c.plate + d1), Value(c.plate + d2)});
  if (typed) s.push_back({"TipoFech", Value(type + d1), Value(type + d2)});
  // The full date range on the date-and-type tag is always the last scope, so at least one scope
  // is always listed.
  s.push_back({expenseTable ? "FechTipEgr" : "FechTipIng", Value(d1), Value(d2)});
  return s;
}

}  // namespace

static long long chartFilter(const std::string& n, WorkArea* w, bool expense, int level) {
  ChartChoice c;
  c.expense = expense;
  c.level = level;
  // Any Contr2 value other than 2 selects a single year.
  c.period = int(graficMember("Contr2").asInt()) == 2 ? 2 : 1;
  if (c.period == 1) c.first = c.last = int(graficMember("Contr3").asInt());
  else c.first = int(graficMember("Contr4").asInt()), c.last = int(graficMember("Contr5").asInt());
  Value type = graficMember("Contr9"), vehicle = graficMember("Contr10");
  c.type = level == 1 && chosen(type) ? type.asString() : std::string();
  c.plate = chosen(vehicle) ? vehicle.asString().substr(0, 7) : std::string();
  c.vehicleText = chosen(vehicle) ? rt::trimSpaces(vehicle.asString()) : std::string();
  const std::string att = rt::W("Atención.....");
  // Invalid choices show an alert and return -1, and no filter is set.
  if (c.period == 2 && c.last < c.first) {
    kit::MsgAlert(rt::W("El año final es menor que el inicial."), att);
    return -1;
  }
  // A range of more than 20 years is refused; for example, first 2000 and last 2020 span 21 years.
  if (c.period == 2 && c.last - c.first + 1 > 20) {
    kit::MsgAlert(rt::W("Máximo 20 años."), att);
    return -1;
  }
  if (level == 1 && c.type.empty()) {
    kit::MsgAlert(expense ? "Seleccione un tipo de Egreso." : "Seleccione un tipo de Ingreso.", att);
    return -1;
  }
  setChartFilter(w, c, expense, true);
  // The scopes are noted before the scan, so scanSelection can read these index ranges.
  noteSelectionScopes(w, chartScopes(w, c, expense, true));
  long long cnt = scanSelection(w, [] {});
  // On the first selected movement in date order (the sums' order); a walk from the top
  // would pass every earlier movement of other vehicles.
  int tag = w->orderNumber(expense ? "FechTipEgr" : "FechTipIng");
  // Moves to the first selected year in date-and-type order by seeking its four-digit year.
  // Without that tag it goes to the top. With no passing records the position is left as it is.
  if (cnt > 0 && tag) {
    char year[8];
    std::snprintf(year, sizeof year, "%04d", std::clamp(c.first, 0, 9999));
    w->setOrder(tag);
    w->seek(Value(std::string(year)), true, false);
  } else if (cnt > 0) {
    w->goTop();
  }
  // Stored under the trimmed, upper-case name that SERIEGRAF looks up later.
  g_charts[n] = c;
  return cnt;
}

namespace {

// The row totals of aValores.
std::vector<std::pair<std::string, double>> rowTotals(const Value& rows) {
  // Each row's label is in cell 0; the numbers in cells 1 onward are summed. Rows that are not
  // arrays, or are empty, are skipped.
  std::vector<std::pair<std::string, double>> out;
  if (!rows.isArray()) return out;
  for (auto& r : rows.asArray()->items) {
    if (!r.isArray() || r.asArray()->items.empty()) continue;
    auto& cells = r.asArray()->items;
    double t = 0;
    for (size_t i = 1; i < cells.size(); ++i) t += cells[i].asDouble();
    out.push_back({cells[0].asString(), t});
  }
  return out;
}

}  // namespace

// SERIEGRAF(cName): the chart's rows, series names and title as a GraServer.
static Value serieGraf(const std::string& name) {
  // An unknown chart name still returns a GraServer, but without calling its New.
  std::string n = upper(rt::trimSpaces(name));
  auto it = g_charts.find(n);
  auto srv = std::make_shared<GraServer>();
  if (it == g_charts.end()) return Value(rt::ObjectPtr(srv));
  const ChartChoice& c = it->second;
  Value values = graficMember("aValores", false), tipos = graficMember("aTipos1", false);
  std::vector<std::string> types;
  if (tipos.isArray())
    for (auto& t : tipos.asArray()->items) types.push_back(t.asString());
  std::vector<Value> rows, series;
  auto cell = [](const Value& row, size_t k) {
    return row.isArray() && k < row.asArray()->items.size() ? row.asArray()->items[k].asDouble() : 0.0;
  };
  long long skipped = graficMember("nNoIncluidos", false).asInt();
  // The profit chart uses the income rows already in aValores and then computes the expense rows.
  // The pairs are matched by row position, and a missing expense row counts as 0.
  if (c.level == 3 && !c.expense) {
    auto inc = rowTotals(values);
    // The expense sums of the same vehicle and years, with the expense groups as the types.
    Value savedTypes = tipos, savedValues = values;
    auto o = var("OGRAFIC1").as<TPublic>();
    std::vector<Value> groups;
    {
      int prev = engine().current();
      std::string alias = getNewAlias("Tmx1");
      std::vector<Value> a = {var("TIPOEGRE"), Value(alias), var("TIPOEGRX")};
      dbUse(Args(a));
      if (WorkArea* t = engine().area(engine().areaOf(alias))) {
        for (t->goTop(); !t->eof(); t->skip(1))
          if (fieldOf(t, "LGRUPO").asBool()) groups.push_back(fieldOf(t, "GRUPO"));
        engine().close(t->number());
      }
      std::string ea = getNewAlias("Tmx1");
      std::vector<Value> b = {var("DATEGRE1"), Value(ea), var("DATEGR1X")};
      dbUse(Args(b));
      if (WorkArea* e = engine().area(engine().areaOf(ea))) {
        setChartFilter(e, c, true, false);
        noteSelectionScopes(e, chartScopes(e, c, true, false));
        // LLENAVALORES1 or LLENAVALORES2 refill aValores from the filtered expense area, using the
        // groups just placed in aTipos1. Both members are put back afterwards so the chart object
        // keeps its income data.
        o->add("aTipos1", Value::array(groups));
        rt::callFunction(c.period == 2 ? "LLENAVALORES2" : "LLENAVALORES1");
        // Movements left out of the expense sums are added to those left out of the income sums.
        skipped += graficMember("nNoIncluidos", false).asInt();
        engine().close(e->number());
      }
      if (engine().area(prev)) engine().select(prev);
    }
    auto exp = rowTotals(graficMember("aValores", false));
    o->add("aTipos1", savedTypes);
    o->add("aValores", savedValues);
    for (size_t i = 0; i < inc.size(); ++i) {
      double e = i < exp.size() ? exp[i].second : 0;
      rows.push_back(Value::array({Value(inc[i].first), Value(inc[i].second), Value(e), Value(inc[i].second - e)}));
    }
    series = {Value("Ingresos"), Value("Egresos"), Value("Utilidad")};
  } else if (values.isArray()) {
    std::vector<size_t> cols;
    for (size_t k = 0; k < types.size(); ++k) {
      // Level 1 keeps the chosen type's column, level 3 keeps every fuel type, and level 2 keeps
      // none. Cell k + 1 holds type k, because cell 0 is the row label.
      bool take = c.level == 1 ? types[k] == c.type
                  : c.level == 3 ? types[k].rfind("COMBUSTIBLE", 0) == 0
                                 : false;
      if (take) cols.push_back(k + 1), series.push_back(Value(rt::trimSpaces(types[k])));
    }
    if (c.level == 2 || (c.level == 3 && !c.expense)) series = {Value("Total")};
    for (auto& r : values.asArray()->items) {
      std::vector<Value> out = {r.isArray() && !r.asArray()->items.empty() ? r.asArray()->items[0] : Value("")};
      // Level 2 sums every type column into a single Total value per row.
      if (c.level == 2) {
        double t = 0;
        for (size_t k = 1; k <= types.size(); ++k) t += cell(r, k);
        out.push_back(Value(t));
      } else {
        for (size_t k : cols) out.push_back(Value(cell(r, k)));
      }
      rows.push_back(Value::array(out));
    }
  }
  std::string title = c.expense ? (c.level == 3 ? "Consumo Combustible" : "Egresos")
                                : (c.level == 3 ? "Utilidad [Ingresos-Egresos]" : "Ingresos");
  title += c.period == 1 ? " " + std::to_string(c.first) : " " + std::to_string(c.first) + " - " + std::to_string(c.last);
  title += c.vehicleText.empty() ? rt::W(" - Todos los vehículos") : " - " + c.vehicleText;
  // The title ends with "(miles)", and the note appears only when some movements were left out.
  title += " (miles)";
  std::string note = skipped ? std::to_string(skipped) + " movimientos no incluidos" : std::string();
  std::vector<Value> a = {Value::array(rows), Value::array(series), Value(title), Value(note)};
  srv->New(Args(a));
  return Value(rt::ObjectPtr(srv));
}

// Registers the three functions with the runtime. An argument that is not a string is passed on as
// an empty name.
void registerRegInfFunctions() {
  rt::registerFunction("SERIEGRAF", [](Args a) {
    RT_FRAME("SERIEGRAF");
    return serieGraf(a[0].isString() ? a[0].asString() : std::string());
  });
  rt::registerFunction("FILTRAINF", [](Args a) {
    RT_FRAME("FILTRAINF");
    return Value(filtraInf(a[0].isString() ? a[0].asString() : std::string()));
  });
  rt::registerFunction("IMPRIMEINF", [](Args a) {
    RT_FRAME("IMPRIMEINF");
    imprimeInf(a[0].isString() ? a[0].asString() : std::string());
    return Value();
  });
}

}  // namespace rb
