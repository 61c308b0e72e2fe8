/*
 * Prepares and runs report scripts. It sets up the public page variables before a report runs,
 * builds a report's parameter array and filter title from the dialog's values, and filters the
 * current work area before running a report body. The filter combines a key range on the active
 * order with a typed field condition. The helpers at the top turn script values into text, numbers
 * and dates, so that typed strings can be compared with field values of the same type. impfac
 * installs its filter, runs the body through ejecutar, then clears the filter on the same area
 * number. poneIndex and actuacDato choose and read the order that the key range uses.
 */
#include "reports/pages.h"


#include "dbf/engine.h"
#include "kit/services.h"
#include "reports/ejecutar.h"
#include "rt/compile.h"
#include "rt/error.h"
#include "rt/ops.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/prompts.h"

namespace rb {

using rt::Value;
using rt::W;
using rt::dbf::WorkArea;

namespace {


// Strings are returned as they are, dates go through dtoc, nil becomes empty text, and anything
// else goes through displayForm.
std::string asText(const Value& v) {
  if (v.isString()) return v.asString();
  if (v.isDate()) return rt::dtoc(v.asDate());
  if (v.isNil()) return {};
  return rt::displayForm(v);
}

// True only for a value that is neither nil nor counted as empty by isEmptyValue.
bool filled(const Value& v) { return !(v.isNil() || rt::isEmptyValue(v)); }

void setIfExists(const char* name, const Value& v) {
  if (rt::varExists(name)) rt::setVar(name, v);
}

// The comparison of a filter: one of the dialog's operators, values already bound.
bool compareBy(const std::string& op, const Value& a, const Value& b) {
  // Values of different types never match, so a date field compared with a text value selects no
  // record.
  std::string o = op == "<>" ? "!=" : op;
  if (a.type() != b.type()) return false;
  return rt::opCompare(o, a, b).asBool();
}

bool knownOperator(const std::string& op) {
  for (const char* o : {"=", "==", ">", ">=", "<", "<=", "$", "<>"})
    if (op == o) return true;
  return false;
}

// Key values compare as texts (the key's text against the trimmed typed key).
Value keyText(const Value& v) {
  if (v.isString()) return v;
  if (v.isDate()) return Value(rt::dtos(v.asDate()));
  if (v.isNumber()) return Value(rt::numToStr(v.asNumber()));
  return v;
}

// Accepts an optional sign, then digits, an optional dot and more digits, with at least one digit
// in all. For example, " -12.5 " trims to "-12.5" and passes, while "1e3" and "." fail. On failure
// out is left untouched.
bool parseNumber(const Value& v, Value& out) {
  if (v.isNumber()) {
    out = v;
    return true;
  }
  std::string t = rt::trimSpaces(asText(v));
  // [+-] digits [. digits] or [+-] . digits
  size_t i = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1, before = 0, after = 0;
  auto digit = [&](size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
  for (; digit(i); ++i) ++before;
  if (i < t.size() && t[i] == '.')
    for (++i; digit(i); ++i) ++after;
  // Any character left over after the digits rejects the text, as does a text with no digits at
  // all.
  if (i != t.size() || (before == 0 && after == 0)) return false;
  out = rt::strToNum(t);
  return true;
}

// A value that is not a date is converted through its trimmed text and ctod.
Value asDateValue(const Value& v) {
  if (v.isDate()) return v;
  return Value(rt::ctod(rt::trimSpaces(asText(v))));
}

}  // namespace

void limpiaMem() {}

void inform1(const std::string& report) {
  // These page counters are reset to zero on every run.
  for (const char* n : {"nRow", "nCol", "nLineas", "nColums", "nRowStep", "nColStep"}) rt::declarePublic(n, Value(0));
  // An oPrn left by an earlier run is kept; it is only created when missing.
  if (!rt::varExists("oPrn")) rt::declarePublic("oPrn", Value(false));
  rt::declarePublic("page", Value(1));
  rt::declarePublic("nRowPie", Value(0));
  rt::declarePublic("nContLin", Value(0));
  // The first six characters of the report name plus "c.rpo"; "InfVeh1" gives "InfVehc.rpo", and a
  // shorter name is used whole.
  rt::declarePublic("cCuerpo", Value(report.substr(0, 6) + "c.rpo"));
  if (rt::varExists("VINFR")) rt::setVar("VINFR", Value());
  ejecutar(report);
  limpiaMem();
}

std::string filterTitle(rt::Args a) {
  // Argument positions: 2 is the field expression, 3 and 5 are the operators, 4 and 6 are the
  // values, and 7 and 8 are the period ends. An unfilled first value gives an empty title.
  const Value &field = a[2], &v1 = a[4], &v2 = a[6];
  if (!filled(v1)) return {};
  std::string f = asText(field);
  std::string o1 = asText(a[3]), o2 = asText(a[5]);
  bool logical = false;
  if (!f.empty()) {
    Value fv;
    // The field expression is evaluated under protect, so a compile or run-time error leaves fv
    // nil and logical false.
    rt::protect([&] {
      auto b = rt::compile(f);
      if (b) fv = (*b)();
    });
    logical = fv.isLogical();
  }
  std::string t = "Filtro: Desde " + rt::trimSpaces(f + o1 + asText(v1)) + " Hasta " +
                  rt::trimSpaces(f + o2 + asText(logical ? v1 : v2));
  // The period is appended only when both of its ends are filled.
  if (filled(a[7]) && filled(a[8]))
    t += W(" - Período del ") + asText(a[7]) + "  al  " + asText(a[8]);
  return t;
}

Value actlzParam(rt::Args a) {
  static const char* outs[] = {"P", "I", "D"};
  // The output option maps 1 to "P", 2 to "I" and 3 to "D"; any other number gives "P".
  long long o = a[9].asInt();
  std::vector<Value> v;
  for (size_t i = 0; i < 9; ++i) v.push_back(a[i]);
  v.push_back(Value(o >= 1 && o <= 3 ? outs[o - 1] : "P"));
  // Each public is written only if it already exists; missing ones are not created.
  setIfExists("cCampFilt", a[2]);
  setIfExists("cFiltInf1", a[4]);
  setIfExists("cFiltInf2", a[6]);
  setIfExists("cTitFiltro", Value(filterTitle(a)));
  return Value::array(v);
}

// Reads the padded params as: 0 and 1 the key range, 2 the field, 3 to 6 the operators and values.
// It returns false without running the body when there is no area, params is not an array, a key
// or field fails to compile, an operator is unknown, a number does not parse, or no record passes.
bool impfac(const Value& params, const std::string& body) {
  WorkArea* w = rt::dbf::currentArea();
  if (!w || !params.isArray()) return false;
  std::vector<Value> p = params.asArray()->items;
  p.resize(10);
  w->goTop();

  // Range: the current order's key between the two typed keys, texts compared as dBase
  // does without SET EXACT (a key that begins with the end value is inside).
  std::function<bool()> range;
  // The range applies only when both ends are filled and an order is active.
  if (filled(p[0]) && filled(p[1]) && w->order() > 0) {
    std::string k = rt::trimSpaces(w->orderKey(w->order()));
    rt::BlockPtr kb = rt::compile(k);
    if (!kb) return false;
    // Typed string ends are trimmed, so padding from the entry fields does not shift the
    // comparison.
    Value lo = p[0].isString() ? Value(rt::trimSpaces(p[0].asString())) : p[0];
    Value hi = p[1].isString() ? Value(rt::trimSpaces(p[1].asString())) : p[1];
    range = [kb, lo, hi] {
      Value key = keyText((*kb)());
      return compareBy(">=", key, keyText(lo)) && compareBy("<=", key, keyText(hi));
    };
    // This range-only filter is replaced at the combined filter below, which keeps the range check
    // through the captured range.
    w->setFilter(rt::makeBlock([range](rt::Args) { return Value(range()); }), k + " (rango)");
    w->goTop();
  }

  std::string field = rt::trimSpaces(asText(p[2]));
  if (filled(p[4]) && filled(p[6]) && !field.empty()) {
    std::string o1 = rt::trimSpaces(asText(p[3])), o2 = rt::trimSpaces(asText(p[5]));
    // The operators are checked before the field is compiled, and any failure clears the range
    // filter.
    if (!knownOperator(o1) || !knownOperator(o2)) {
      prompts().msgStop(W("Operador de comparación no válido."), W("Atención....."));
      w->clearFilter();
      return false;
    }
    rt::BlockPtr fb = rt::compile(field);
    if (!fb) {
      w->clearFilter();
      return false;
    }
    // The field is evaluated once, on the first record that passes the range, to choose how the
    // typed values are read.
    Value sample = (*fb)();
    std::function<bool()> crit;
    if (sample.isNumber()) {
      Value n1, n2;
      if (!parseNumber(p[4], n1) || !parseNumber(p[6], n2)) {
        // The message quotes the value that failed: the second one when the first one parsed.
        prompts().msgStop(W("El valor del filtro debe ser un número: ") + rt::trimSpaces(asText(parseNumber(p[4], n1) ? p[6] : p[4])),
                          W("Atención....."));
        w->clearFilter();
        w->goTop();
        return false;
      }
      crit = [=] { Value x = (*fb)(); return compareBy(o1, x, n1) && compareBy(o2, x, n2); };
    } else if (sample.isDate()) {
      Value d1 = asDateValue(p[4]), d2 = asDateValue(p[6]);
      // Both dates are also declared as privates dFecha1 and dFecha2 before the body runs.
      rt::declarePrivate("dFecha1", d1);
      rt::declarePrivate("dFecha2", d2);
      crit = [=] { Value x = (*fb)(); return compareBy(o1, x, d1) && compareBy(o2, x, d2); };
    } else if (sample.isLogical()) {
      std::string t = rt::upper(rt::trimSpaces(asText(p[4])));
      // The value is true only for "T" or ".T." after trimming and upper-casing; both operators
      // compare against this single value.
      Value l(t == "T" || t == ".T.");
      crit = [=] { Value x = (*fb)(); return compareBy(o1, x, l) && compareBy(o2, x, l); };
    } else {
      Value t1(rt::trimSpaces(asText(p[4]))), t2(rt::trimSpaces(asText(p[6])));
      // Field text is upper-cased; the typed values are only trimmed.
      auto up = [fb] { Value x = (*fb)(); return x.isString() ? Value(rt::upper(x.asString())) : x; };
      // When either operator is "$", only o1 is applied, with the first typed value on the left
      // and the upper-cased field on the right.
      if (o1 == "$" || o2 == "$") crit = [=] { return compareBy(o1, t1, up()); };
      else crit = [=] { Value x = up(); return compareBy(o1, x, t1) && compareBy(o2, x, t2); };
    }
    // An empty range function counts as passing, so with no key range only the field condition
    // decides.
    auto all = [range, crit] { return (!range || range()) && crit(); };
    w->setFilter(rt::makeBlock([all](rt::Args) { return Value(all()); }), field + " (filtro)");
    w->goTop();
    // Eof straight after goTop means that no record passed.
    if (w->eof()) {
      kit::MsgBeep();
      prompts().alert(W("Condición no se cumple"), {"Ok"}, W("Atención....."));
      w->clearFilter();
      w->goTop();
      return false;
    }
  }
  // The area number is saved because the body may select other areas; afterwards the filter is
  // cleared on this area if it still exists.
  int area = w->number();
  ejecutar(body);
  limpiaMem();
  if (WorkArea* a = rt::dbf::engine().area(area)) a->clearFilter();
  return true;
}

// item is 1-based. If orderIds has an entry for it, that entry is used: text as a tag name,
// otherwise as an order number. Otherwise item itself is the order number. For example, item 2
// with {"Placa","Nombre"} selects the order tagged "Nombre".
void poneIndex(int item, const Value& orderIds) {
  WorkArea* w = rt::dbf::currentArea();
  if (!w) return;
  Value id(item);
  if (orderIds.isArray() && !orderIds.asArray()->items.empty()) {
    const auto& ids = orderIds.asArray()->items;
    if (item >= 1 && size_t(item) <= ids.size()) id = ids[size_t(item) - 1];
  }
  if (id.isString()) w->setOrder(w->orderNumber(rt::trimSpaces(id.asString())));
  else w->setOrder(int(id.asInt()));
  w->goTop();
}

Value actuacDato(int order, std::string& text) {
  WorkArea* w = rt::dbf::currentArea();
  // Returns nil and leaves text unchanged when the order is out of range or there is no area.
  if (!w || order < 1 || order > w->orderCount()) return Value();
  rt::BlockPtr kb = rt::compile(w->orderKey(order));
  Value key = kb ? w->evalHere(kb) : Value();
  std::string shown = asText(key), reduced;
  // Runs of spaces are collapsed to one, so "FORD   F150" is appended as "FORD F150". The raw key
  // is returned.
  for (char c : shown)
    if (!(c == ' ' && !reduced.empty() && reduced.back() == ' ')) reduced += c;
  text += reduced;
  return key;
}

}  // namespace rb
