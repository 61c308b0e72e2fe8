// Monthly and yearly sums of the register charts.
#include "registers/sums.h"

#include <cmath>
#include <cstdio>

#include "dbf/engine.h"
#include "dbf/functions.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "rt/vars.h"
#include "shell/tpublic.h"

namespace rb {

using rt::Value;
using rt::dbf::engine;

const SumsKind& expenseSums() {
  static const SumsKind k{"FechTipEgr", "TIP_EGR", "FECH_EGR"};
  return k;
}
const SumsKind& incomeSums() {
  static const SumsKind k{"FechTipIng", "TIP_ING", "FECH_ING"};
  return k;
}

int64_t centsToThousands(int64_t cents) {
  int64_t a = cents < 0 ? -cents : cents;
  int64_t t = (a + 50000) / 100000;
  return cents < 0 ? -t : t;
}

int64_t toCents(double amount) { return std::llround(amount * 100.0); }

namespace {

const char* const kMonths[12] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun",
                                 "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};

std::string yearLabel(int y) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d", y);
  return b;
}

// Walks the current work area in date + type order; row(date) answers the row index or -1.
template <class RowOf>
SumsResult walk(const SumsKind& k, const std::vector<std::string>& types, std::vector<std::string> labels,
                RowOf rowOf) {
  SumsResult r;
  std::vector<std::vector<int64_t>> cents(labels.size(), std::vector<int64_t>(types.size(), 0));
  int prev = engine().current();
  rt::dbf::WorkArea* w = engine().currentWorkArea();
  if (w) {
    int tag = w->orderNumber(k.tag);
    if (tag) w->setOrder(tag);
    int pType = w->fieldPos(k.type), pDate = w->fieldPos(k.date), pValue = w->fieldPos("VALOR");
    w->goTop();
    while (pType && pDate && pValue && !w->eof()) {
      const std::string type = w->fieldGet(pType).asString();
      int col = -1;
      for (size_t i = 0; i < types.size(); ++i)
        if (types[i] == type) {
          col = int(i);
          break;
        }
      int row = rowOf(w->fieldGet(pDate).asDate());
      if (col < 0 || row < 0 || row >= int(labels.size()))
        ++r.skipped;
      else
        cents[size_t(row)][size_t(col)] += toCents(w->fieldGet(pValue).asDouble());
      if (w->skip(1) == 0) break;
    }
  }
  std::vector<Value> rows;
  rows.reserve(labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    std::vector<Value> cells{Value(labels[i])};
    for (int64_t c : cents[i]) cells.push_back(Value((long long)centsToThousands(c)));
    rows.push_back(Value::array(std::move(cells)));
  }
  r.table = Value::array(std::move(rows));
  if (engine().area(prev)) engine().select(prev);
  return r;
}

std::shared_ptr<TPublic> grafic() {
  if (!rt::varExists("OGRAFIC1")) return nullptr;
  return rt::getVar("OGRAFIC1").as<TPublic>();
}

std::vector<std::string> chartTypes() {
  std::vector<std::string> out;
  auto o = grafic();
  if (!o || !o->isDef("aTipos1")) return out;
  Value a = o->get("aTipos1");
  if (!a.isArray()) return out;
  for (auto& v : a.asArray()->items) out.push_back(v.isString() ? v.asString() : std::string());
  return out;
}

void store(const SumsResult& r) {
  auto o = grafic();
  if (!o) return;
  o->add("aValores", r.table);
  o->add("nNoIncluidos", Value((long long)r.skipped));
}

void fillMonthly(const SumsKind& k) { store(monthlySums(k, chartTypes())); }

void fillYearly(const SumsKind& k) {
  int first = rt::varExists("NYEARD") ? int(rt::getVar("NYEARD").asInt()) : 0;
  int years = rt::varExists("NRANGANIOS") ? int(rt::getVar("NRANGANIOS").asInt()) : 0;
  if (years < 0) years = 0;
  // The script's running list of year rows.
  Value tmp = rt::varExists("AVALORSTMP") ? rt::getVar("AVALORSTMP") : Value();
  if (!tmp.isArray()) {
    tmp = Value::array();
    rt::setVar("AVALORSTMP", tmp);
  }
  for (int i = 0; i < years; ++i)
    tmp.asArray()->items.push_back(Value::array({Value(yearLabel(first + i)), Value(0)}));
  store(yearlySums(k, chartTypes(), first, years));
}

}  // namespace

SumsResult monthlySums(const SumsKind& k, const std::vector<std::string>& types) {
  std::vector<std::string> labels(kMonths, kMonths + 12);
  return walk(k, types, labels, [](rt::Date d) {
    if (d.empty()) return -1;
    int y, m, day;
    rt::dateToYmd(d, y, m, day);
    return m - 1;
  });
}

SumsResult yearlySums(const SumsKind& k, const std::vector<std::string>& types, int firstYear, int years) {
  std::vector<std::string> labels;
  for (int i = 0; i < years; ++i) labels.push_back(yearLabel(firstYear + i));
  return walk(k, types, labels, [firstYear](rt::Date d) {
    if (d.empty()) return -1;
    int y, m, day;
    rt::dateToYmd(d, y, m, day);
    return y - firstYear;
  });
}

void registerSumsFunctions() {
  rt::registerFunction("LLENAVALORES1", [](rt::Args) {
    RT_FRAME("LLENAVALORES1");
    fillMonthly(expenseSums());
    return Value();
  });
  rt::registerFunction("LLENAVALORES2", [](rt::Args) {
    RT_FRAME("LLENAVALORES2");
    fillYearly(expenseSums());
    return Value();
  });
  rt::registerFunction("LLENAVALORESING1", [](rt::Args) {
    RT_FRAME("LLENAVALORESING1");
    fillMonthly(incomeSums());
    return Value();
  });
  rt::registerFunction("LLENAVALORESING2", [](rt::Args) {
    RT_FRAME("LLENAVALORESING2");
    fillYearly(incomeSums());
    return Value();
  });
}

}  // namespace rb
