// The fleet fixture: rows first, then one exclusive pass per table.
#include "testkit/fleet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "dbf/engine.h"
#include "rt/text.h"
#include "rt/value.h"
#include "tables/dictionary.h"
#include "tables/layouts.h"

namespace testkit {

using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

namespace chr = std::chrono;

// Zero-padded year, month and day, for example (2009, 3, 5) gives "20090305"; strings in this form
// sort in date order.
std::string ymd(int y, int m, int d) {
  char b[40];
  std::snprintf(b, sizeof b, "%04d%02d%02d", y, m, d);
  return b;
}
// The date `days` after 1 January of `year`.
std::string dayOf(int year, int days) {
  // Day 0 is 1 January. For example, dayOf(2009, 59) is "20090301", since 31 + 28 = 59 in a
  // non-leap year, and dayOf(2009, 365) runs on into "20100101".
  chr::sys_days s = chr::sys_days(chr::year{year} / chr::January / 1) + chr::days{days};
  chr::year_month_day d{s};
  return ymd(int(d.year()), int(unsigned(d.month())), int(unsigned(d.day())));
}
// Used to add the lengths of both years into the span of random dates.
int daysIn(int year) { return chr::year{year}.is_leap() ? 366 : 365; }

// A 64-bit linear congruential generator; the seed itself is advanced once first. The same seed
// always gives the same sequence, so a plan always produces the same fleet.
struct Rng {
  uint64_t s;
  explicit Rng(unsigned seed) : s(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  uint32_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    // Only bits 33 to 63 are returned, so each value lies below 2^31.
    return uint32_t(s >> 33);
  }
  // Uses modulo, so n must be positive; the result lies in [0, n).
  int below(int n) { return int(next() % uint32_t(n)); }
};

// An unknown name throws logic_error, so a misspelled subgroup in the fixed rows fails at once
// instead of becoming index -1.
int indexOf(const std::vector<std::string>& v, const std::string& s) {
  auto it = std::find(v.begin(), v.end(), s);
  if (it == v.end()) throw std::logic_error("fleet: unknown name " + s);
  return int(it - v.begin());
}

// An empty string gives an empty date; otherwise the fixed positions 0-3, 4-5 and 6-7 give year,
// month and day.
Value dateValue(const std::string& s) {
  if (s.empty()) return Value(rt::Date{});
  return Value::date(std::stoi(s.substr(0, 4)), std::stoi(s.substr(4, 2)), std::stoi(s.substr(6, 2)));
}

// Opens a table of the program exclusively without its index, empties it, lets fill append
// the rows, then rebuilds every tag of its index file.
void rewrite(const char* layout, const std::function<void(WorkArea*)>& fill) {
  const rb::TableLayout* l = rb::findLayout(layout);
  if (!l) throw std::logic_error(std::string("fleet: no layout ") + layout);
  std::string file = rb::tableFileOf(*l), index = rb::indexFileOf(*l);
  // The area that was selected before is remembered, so the caller's selection comes back after
  // the scratch area closes.
  int prev = engine().current();
  if (!engine().use(true, file, "FLEETKIT", 0, false)) throw std::runtime_error("fleet: cannot open " + file);
  WorkArea* w = engine().currentWorkArea();
  // Every existing row is dropped, so fill replaces the table's contents instead of adding to
  // them.
  w->zap();
  fill(w);
  w->commit();
  // The index is attached only after all rows are in and committed, and then reindex builds every
  // tag once from the finished table. Layouts without an index file skip this step.
  if (!index.empty()) {
    w->orderListAdd(index);
    w->reindex();
  }
  engine().close(w->number());
  // The previous area is selected again only if it still exists.
  if (engine().area(prev)) engine().select(prev);
}

// Looks up the field position by name on each call; a position of 0 or less means the layout has
// no such field, and it throws rather than writing nowhere.
struct Putter {
  WorkArea* w;
  void operator()(const char* f, const Value& v) const {
    int p = w->fieldPos(f);
    if (p <= 0) throw std::logic_error(std::string("fleet: no field ") + f);
    w->fieldPut(p, v);
  }
};

}  // namespace

// Cuts to width or pads with blanks, for example padded("ANA", 5) is "ANA  " and padded("ABCDEF",
// 3) is "ABC".
std::string padded(const std::string& s, size_t width) {
  return s.size() >= width ? s.substr(0, width) : s + std::string(width - s.size(), ' ');
}

// A plain sum of e.cents over the rows that keep accepts; with no row kept the result is 0.
int64_t Fleet::expenseCents(const std::function<bool(const FleetExpense&)>& keep) const {
  int64_t t = 0;
  for (const auto& e : expenses)
    if (keep(e)) t += e.cents;
  return t;
}
int64_t Fleet::incomeCents(const std::function<bool(const FleetIncome&)>& keep) const {
  int64_t t = 0;
  for (const auto& i : incomes)
    if (keep(i)) t += i.cents;
  return t;
}

// Builds the hand-made rows first, then random ones from plan.seed, then sorts by date and gives
// odometers. The result depends only on plan.
Fleet makeFleet(const FleetPlan& plan) {
  Fleet f;
  f.plan = plan;
  const int y1 = plan.firstYear, y2 = plan.firstYear + 1;
  Rng rng(plan.seed);

  // Vehicles take their owners from owners[0..2] only (fixed ones by hand, generated ones by i %
  // 3), which is why owners[3] owns none.
  f.owners = {
      {"1", "79123456", rt::W("O'BRIEN MUÑOZ, JOSÉ"), rt::W("BOGOTÁ"), "3101234567"},
      {"4", "900123456", rt::W("TRANSPORTES ÁGUILA S.A."), "MEDELLIN", "6041234567"},
      {"1", "80111222", "PEREZ GOMEZ LUIS", "CALI", "3209876543"},
      {"2", "E4455667", rt::W("SIN VEHÍCULOS ÑANDÚ"), "PASTO", "3001112233"},
  };
  f.drivers = {
      {"1", "52333444", rt::W("D'ALEMBERT PEÑA, MARÍA"), rt::W("BOGOTÁ"), "L-1001"},
      {"1", "1020304050", rt::W("RUIZ CASTAÑO PEDRO"), "MEDELLIN", "L-1002"},
      {"1", "71555666", "GOMEZ ARIAS JUAN", "CALI", "L-1003"},
  };
  // Fixed vehicles: 0 with the quoted owner, three MAZDA (2 without movements, 3 on gas), 4.
  std::string exp = ymd(plan.expiryYear, plan.expiryMonth, 15), exp2 = ymd(plan.expiryYear, plan.expiryMonth, 1);
  // MZD202, at index 2, has no driver and is the vehicle that gets no movements.
  f.vehicles = {
      {"ABC123", "RENAULT", "LOGAN", std::to_string(y1 - 3), "AUTOMOVIL", "BLANCO", f.owners[0].docNum,
       f.owners[0].name, f.drivers[0].name, rt::W("SEGUROS BOLÍVAR"), "SOAT-1001", exp, "G-1", ymd(y2, 11, 30), 40},
      {"MZD101", "MAZDA", "626", std::to_string(y1 - 5), "AUTOMOVIL", "ROJO", f.owners[1].docNum, f.owners[1].name,
       f.drivers[1].name, "LA PREVISORA", "SOAT-1002", exp2, "G-2", ymd(y1, 1, 15), 35},
      {"MZD202", "MAZDA", "323", std::to_string(y1 - 8), "AUTOMOVIL", "GRIS", f.owners[1].docNum, f.owners[1].name,
       "", "LA PREVISORA", "SOAT-1003", ymd(y2, 12, 31), "G-3", ymd(y2, 12, 31), 38},
      {"MZD303", "MAZDA", "BT-50", std::to_string(y1 - 1), "CAMIONETA", "AZUL", f.owners[1].docNum,
       f.owners[1].name, f.drivers[1].name, rt::W("SEGUROS BOLÍVAR"), "SOAT-1004", ymd(y2, 3, 20), "G-4",
       ymd(y2, 9, 1), 30},
      {"CHV404", "CHEVROLET", "SPARK", std::to_string(y1 - 2), "AUTOMOVIL", "VERDE", f.owners[2].docNum,
       f.owners[2].name, f.drivers[2].name, "LA PREVISORA", "SOAT-1005", ymd(y2, 8, 10), "G-5", ymd(y2, 8, 10), 45},
  };
  const char* brands[][2] = {{"RENAULT", "CLIO"}, {"CHEVROLET", "AVEO"}, {"KIA", "PICANTO"}, {"TOYOTA", "HILUX"}};
  // Generated vehicles start after the fixed five and continue up to max(plan.vehicles, 5), so a
  // smaller plan still keeps the fixed ones.
  for (int i = int(f.vehicles.size()); i < std::max(plan.vehicles, 5); ++i) {
    char plate[8];
    // Three letters and three digits, for example i = 5 gives "GAF005" and i = 27 gives "GBB027".
    // With six characters plus the terminator, the plate fits plate[8].
    std::snprintf(plate, sizeof plate, "%c%c%c%03d", 'G' + i / 676 % 20, 'A' + i / 26 % 26, 'A' + i % 26, i % 1000);
    // The brand cycles with i % 4; owner and driver cycle with i % 3.
    const auto& b = brands[i % 4];
    const FleetOwner& o = f.owners[size_t(i % 3)];
    f.vehicles.push_back({plate, b[0], b[1], std::to_string(y1 - i % 10), "AUTOMOVIL", "NEGRO", o.docNum, o.name,
                          f.drivers[size_t(i % 3)].name, "LA PREVISORA", "SOAT-" + std::to_string(2000 + i),
                          ymd(y2, 1 + i % 12, 1 + i % 28), "G-" + std::to_string(100 + i), ymd(y2, 12, 31), 40});
  }
  // Driver 1 drives MZD101 until 30 June of the second year, then MZD303 from 1 July.
  f.assignments = {
      {f.drivers[0].docNum, f.drivers[0].name, "ABC123", "RENAULT", ymd(y1, 1, 1), ymd(y2, 12, 31)},
      {f.drivers[1].docNum, f.drivers[1].name, "MZD101", "MAZDA", ymd(y1, 2, 1), ymd(y2, 6, 30)},
      {f.drivers[1].docNum, f.drivers[1].name, "MZD303", "MAZDA", ymd(y2, 7, 1), ymd(y2, 12, 31)},
      {f.drivers[2].docNum, f.drivers[2].name, "CHV404", "CHEVROLET", ymd(y1, 1, 1), ymd(y1, 12, 31)},
  };

  // The positions here are the indices named gGas to gInsurance below, so both lists must keep the
  // same order. catalogueGroups leaves out kRenamedFrom.
  f.expenseGroups = {"COMBUSTIBLE GAS VEH.", "COMBUSTIBLE GASOLINA", "LLANTAS", "MANTENIMIENTO",
                     Fleet::kRenamedFrom,    Fleet::kRenamedTo,      "SEGUROS"};
  f.catalogueGroups = {"COMBUSTIBLE GAS VEH.", "COMBUSTIBLE GASOLINA", "LLANTAS", "MANTENIMIENTO",
                       Fleet::kRenamedTo,      "SEGUROS"};
  f.expenseSubs = {"GNV", "CORRIENTE", "EXTRA", "DELANTERAS", "TRASERAS", "ACEITE", "FRENOS", "MOTOR"};
  f.incomeTypes = {"ALQUILER", "FLETES", "OTROS INGRESOS"};
  const int gGas = 0, gGasoline = 1, gTyres = 2, gUpkeep = 3, gOld = 4, gNew = 5, gInsurance = 6;
  auto sub = [&](const char* s) { return indexOf(f.expenseSubs, s); };

  // km stays 0 here and is filled in only after the date sort.
  auto add = [&](const std::string& date, int v, int g, int s, const std::string& detail, int64_t cents,
                 double qty = 0) { f.expenses.push_back({date, v, g, s, detail, 0, cents, qty}); };
  // Bounds of both years.
  add(ymd(y1, 1, 1), 0, gTyres, sub("DELANTERAS"), "CAMBIO DELANTERAS", 150000);
  add(ymd(y1, 12, 31), 1, gUpkeep, sub("ACEITE"), "CAMBIO ACEITE", 25000);
  // Insurance has no subgroup, so sub is -1.
  add(ymd(y2, 1, 1), 0, gInsurance, -1, rt::W("PÓLIZA O'BRIEN ÑANDÚ"), 240050);
  add(ymd(y2, 12, 31), 1, gTyres, sub("TRASERAS"), "CAMBIO TRASERAS", 99999);
  // March of the first year: amounts that round differently per movement and per cell.
  for (int d = 5; d <= 7; ++d) add(ymd(y1, 3, d), 0, gUpkeep, sub("FRENOS"), "PASTILLAS", 40000);
  add(ymd(y1, 3, 10), 0, gUpkeep, sub("ACEITE"), "FILTRO", 149999);
  add(ymd(y1, 3, 11), 1, gUpkeep, sub("ACEITE"), "FILTRO", 150000);
  add(ymd(y1, 3, 12), 0, gUpkeep, sub("ACEITE"), "DEVOLUCION", -50000);
  // The renamed group: old name in the first year, new name in the second.
  for (int m = 2; m <= 11; m += 3) add(ymd(y1, m, 20), 4, gOld, sub("MOTOR"), "REPUESTO MOTOR", 310000 + m);
  add(ymd(y2, 5, 20), 4, gNew, sub("MOTOR"), "REPUESTO MOTOR", 420000);
  // Fuel: gasoline for 0, 1 and 4, gas for 3, every other month of both years.
  for (int y : {y1, y2})
    for (int m = 1; m <= 12; m += 2) {
      // Days 8, 9 and 12 for vehicles 0, 1 and 4. Cents are 80000 + 1000·v, so 800.00, 810.00 and
      // 840.00; gallons are 10.5 + v.
      for (int v : {0, 1, 4}) add(ymd(y, m, 8 + v), v, gGasoline, sub("CORRIENTE"), "TANQUEO", 8000000 / 100 + v * 1000, 10.5 + v);
      add(ymd(y, m, 14), 3, gGas, sub("GNV"), "GAS", 4500000 / 100, 18.25);
    }
  // The rest at random over both years, on every vehicle that has movements.
  const int span = daysIn(y1) + daysIn(y2);
  std::vector<int> moving;
  for (int v = 0; v < int(f.vehicles.size()); ++v)
    if (v != Fleet::kNoMovements) moving.push_back(v);
  // One pair of candidate subgroups per group, in the order gGas..gInsurance. A second entry of -2
  // means only the first is used, and {-1, -2} gives insurance no subgroup.
  const int subsOf[][2] = {{sub("GNV"), -2}, {sub("CORRIENTE"), sub("EXTRA")}, {sub("DELANTERAS"), sub("TRASERAS")},
                           {sub("ACEITE"), sub("FRENOS")}, {sub("MOTOR"), -2}, {sub("MOTOR"), -2}, {-1, -2}};
  // Random movements are added only until the total reaches plan.expenses; if the fixed rows
  // already reach it, none are added.
  long fixed = long(f.expenses.size());
  f.expenses.reserve(size_t(std::max(plan.expenses, fixed)));
  for (long i = fixed; i < plan.expenses; ++i) {
    int day = rng.below(span);
    std::string date = dayOf(y1, day);
    int v = moving[size_t(rng.below(int(moving.size())))];
    int g = rng.below(7);
    // The two repair groups follow the date: the old name before 1 January of y2, the new name
    // after. The string comparison works because YYYYMMDD sorts as dates do.
    if (g == gOld || g == gNew) g = date < ymd(y2, 1, 1) ? gOld : gNew;
    // Gas is kept for vehicle 3 alone, and that vehicle never gets gasoline.
    if (g == gGas && v != 3) g = gGasoline;
    if (g == gGasoline && v == 3) g = gGas;
    const int* ss = subsOf[g];
    // With ss[1] == -2 the single candidate is taken (it may be -1); otherwise one of the two is
    // chosen at random.
    int s = ss[1] == -2 ? ss[0] : ss[rng.below(2)];
    bool fuel = g == gGas || g == gGasoline;
    // From 1000 to 5000999 cents, that is 10.00 to 50,009.99.
    int64_t cents = 1000 + int64_t(rng.next() % 5000000);
    char detail[32];
    // For example, i = 70 gives "MOV 0000070".
    std::snprintf(detail, sizeof detail, "MOV %07ld", i);
    // Fuel quantities range over 5.00 to 19.99; everything else gets 0.
    add(date, v, g, s, detail, cents, fuel ? 5 + rng.below(1500) / 100.0 : 0);
  }
  // stable_sort keeps insertion order among rows with the same date, so the order is reproducible.
  std::stable_sort(f.expenses.begin(), f.expenses.end(),
                   [](const FleetExpense& a, const FleetExpense& b) { return a.date < b.date; });
  // Odometers rise per vehicle in date order.
  std::vector<long long> km(f.vehicles.size());
  // Vehicle v starts at 10000 + 1000·v km. Each movement, taken in date order, adds 50 to 399 km
  // to its vehicle, so readings rise per vehicle.
  for (size_t v = 0; v < km.size(); ++v) km[v] = 10000 + 1000 * (long long)v;
  for (auto& e : f.expenses) e.km = km[size_t(e.vehicle)] += 50 + rng.below(350);

  auto inc = [&](const std::string& date, int v, int t, const std::string& detail, int64_t cents) {
    f.incomes.push_back({date, v, t, detail, cents});
  };
  // Fixed incomes fall on the year bounds; type indices refer to incomeTypes (1 is "FLETES").
  inc(ymd(y1, 1, 1), 0, 1, "FLETE INICIAL", 500000);
  inc(ymd(y1, 12, 31), 1, 0, "ALQUILER DIC", 1200000);
  inc(ymd(y2, 1, 1), 3, 1, rt::W("FLETE O'BRIEN ÑANDÚ"), 333333);
  inc(ymd(y2, 12, 31), 4, 2, "OTRO", 50);
  fixed = long(f.incomes.size());
  // Random incomes go only to moving vehicles, with 100000 to 9099999 cents each.
  for (long i = fixed; i < plan.incomes; ++i) {
    char detail[32];
    std::snprintf(detail, sizeof detail, "ING %07ld", i);
    inc(dayOf(y1, rng.below(span)), moving[size_t(rng.below(int(moving.size())))], rng.below(3), detail,
        100000 + int64_t(rng.next() % 9000000));
  }
  std::stable_sort(f.incomes.begin(), f.incomes.end(),
                   [](const FleetIncome& a, const FleetIncome& b) { return a.date < b.date; });
  return f;
}

void writeFleet(const Fleet& f) {
  // Catalogues.
  rewrite("DatMarca", [&](WorkArea* w) {
    Putter put{w};
    std::map<std::string, int> seen;
    for (const auto& v : f.vehicles)
      if (!seen.count(v.brand)) {
        // Codes are given in order of first appearance in vehicles: RENAULT 1, MAZDA 2, CHEVROLET
        // 3, then any generated brands.
        int code = int(seen.size()) + 1;
        seen[v.brand] = code;
        w->append(false);
        put("CODMAR_MT", Value(std::to_string(code)));
        put("MARCA", Value(v.brand));
      }
  });
  rewrite("DatLinea", [&](WorkArea* w) {
    Putter put{w};
    std::map<std::string, int> brand;
    std::map<std::string, bool> seen;
    int n = 0;
    for (const auto& v : f.vehicles) {
      // The same first-seen numbering as DatMarca, so CODMAR_MT agrees between the two tables. In
      // C++17 the right side is evaluated before operator[] inserts, so the first brand gets 1.
      if (!brand.count(v.brand)) brand[v.brand] = int(brand.size()) + 1;
      // operator[] inserts false on the first look, so each brand|line pair is written once and
      // line codes run 1, 2, 3 over the distinct pairs.
      if (seen[v.brand + "|" + v.line]) continue;
      seen[v.brand + "|" + v.line] = true;
      w->append(false);
      put("CODMAR_MT", Value(std::to_string(brand[v.brand])));
      put("CODLIN_MT", Value(++n));
      put("MARCA", Value(v.brand));
      put("LINEA", Value(v.line));
    }
  });
  rewrite("DatAsegu", [&](WorkArea* w) {
    Putter put{w};
    for (const char* a : {"LA PREVISORA", "SEGUROS BOL\xCDVAR", "SURAMERICANA"}) {
      w->append(false);
      put("ASEGURAD", Value(a));
      put("SOAT", Value(true));
    }
  });
  rewrite("DatColor", [&](WorkArea* w) {
    Putter put{w};
    int n = 0;
    for (const char* c : {"AZUL", "BLANCO", "GRIS", "NEGRO", "ROJO", "VERDE"}) {
      w->append(false);
      put("COD_COLR", Value(++n));
      put("NOM_COLR", Value(c));
    }
  });
  // Each catalogue group is written as a row with LGRUPO true, followed by its subgroup rows with
  // LGRUPO false. CODIGO runs on across all of them.
  rewrite("TipoEgre", [&](WorkArea* w) {
    Putter put{w};
    // Group rows with their subgroups, under the catalogue's current names.
    std::map<std::string, std::vector<std::string>> subs;
    for (const auto& e : f.expenses)
      if (e.sub >= 0) {
        // Subgroups of movements stored under the old name are listed under the new one, since the
        // catalogue no longer has the old group.
        std::string g = f.group(e) == Fleet::kRenamedFrom ? Fleet::kRenamedTo : f.group(e);
        auto& l = subs[g];
        if (std::find(l.begin(), l.end(), f.expenseSubs[size_t(e.sub)]) == l.end())
          l.push_back(f.expenseSubs[size_t(e.sub)]);
      }
    int code = 0;
    for (const auto& g : f.catalogueGroups) {
      w->append(false);
      put("CODIGO", Value(std::to_string(++code)));
      put("GRUPO", Value(g));
      put("LGRUPO", Value(true));
      // operator[] yields an empty list for groups without subgroups, such as insurance, which
      // then get only their group row.
      for (const auto& s : subs[g]) {
        w->append(false);
        put("CODIGO", Value(std::to_string(++code)));
        put("GRUPO", Value(g));
        put("SUBGRUPO", Value(s));
        put("LGRUPO", Value(false));
      }
    }
  });
  rewrite("TipoIngr", [&](WorkArea* w) {
    Putter put{w};
    int code = 0;
    for (const auto& t : f.incomeTypes) {
      w->append(false);
      put("CODIGO", Value(std::to_string(++code)));
      put("GRUPO", Value(t));
    }
  });
  // Records.
  rewrite("DatPropi", [&](WorkArea* w) {
    Putter put{w};
    for (const auto& o : f.owners) {
      w->append(false);
      put("DOC_TIP", Value(o.docType));
      put("DOC_NUM", Value(o.docNum));
      put("PROPIET", Value(o.name));
      put("CIUDAD", Value(o.city));
      put("TEL_OFI", Value(o.phone));
      put("DIR_OFI", Value("CALLE 10 # 20-30"));
    }
  });
  rewrite("DatCondu", [&](WorkArea* w) {
    Putter put{w};
    for (const auto& d : f.drivers) {
      w->append(false);
      put("DOC_TIP", Value(d.docType));
      put("DOC_NUM", Value(d.docNum));
      put("CONDUCT", Value(d.name));
      put("CIUDAD", Value(d.city));
      put("LIC_COND", Value(d.license));
    }
  });
  // Expiry strings become dates through dateValue; an empty one would store an empty date.
  rewrite("DatVehic", [&](WorkArea* w) {
    Putter put{w};
    for (const auto& v : f.vehicles) {
      w->append(false);
      put("PLACA", Value(v.plate));
      put("MARCA", Value(v.brand));
      put("LINEA", Value(v.line));
      put("MODELO", Value(v.model));
      put("CLASE", Value(v.clase));
      put("COLOR", Value(v.color));
      put("SERVICIO", Value("PARTICULAR"));
      put("DOC_PROP", Value(v.ownerDoc));
      put("PROPIET", Value(v.owner));
      put("CONDUCT", Value(v.driver));
      put("ASEGURAD", Value(v.insurer));
      put("POLIZA", Value(v.policy));
      put("VENC_POL", dateValue(v.policyExpiry));
      put("GASES_NO", Value(v.gasesNo));
      put("VENC_GAS", dateValue(v.gasesExpiry));
      put("KILXGAL", Value(v.kmPerGallon));
    }
  });
  rewrite("CondxVeh", [&](WorkArea* w) {
    Putter put{w};
    for (const auto& a : f.assignments) {
      w->append(false);
      put("DOC_NUM", Value(a.docNum));
      put("CONDUCT", Value(a.driver));
      put("PLACA", Value(a.plate));
      put("MARCA", Value(a.brand));
      put("CHOF_DES", dateValue(a.from));
      put("CHOF_HAS", dateValue(a.to));
      put("HORA_DES", Value("07:00"));
      put("HORA_HAS", Value("18:00"));
    }
  });
  // Movements: field positions and repeated values looked up once.
  rewrite("DatEgre1", [&](WorkArea* w) {
    const int pDate = w->fieldPos("FECH_EGR"), pPlate = w->fieldPos("PLACA"), pType = w->fieldPos("TIP_EGR"),
              pSub = w->fieldPos("SUBT_EGR"), pDetail = w->fieldPos("DETALLE"), pKm = w->fieldPos("KILOMETR"),
              pBen = w->fieldPos("BENEFICIAR"), pValue = w->fieldPos("VALOR"), pQty = w->fieldPos("GALONES"),
              pPay = w->fieldPos("FORM_PAG");
    // The Value objects for plates, groups and subgroups are built once and reused by index for
    // every movement.
    std::vector<Value> plates, groups, subs;
    for (const auto& v : f.vehicles) plates.emplace_back(v.plate);
    for (const auto& g : f.expenseGroups) groups.emplace_back(g);
    for (const auto& s : f.expenseSubs) subs.emplace_back(s);
    const Value ben("PROVEEDOR"), cash("EFECTIVO"), none("");
    std::string lastDate;
    Value date;
    for (const auto& e : f.expenses) {
      // Because expenses are in date order, each distinct date is parsed once and reused for the
      // following rows of that day.
      if (e.date != lastDate) date = dateValue(lastDate = e.date);
      w->append(false);
      w->fieldPut(pDate, date);
      w->fieldPut(pPlate, plates[size_t(e.vehicle)]);
      w->fieldPut(pType, groups[size_t(e.group)]);
      // The cast gives both arms the same const Value type, so the conditional refers to the
      // stored value or to the blank one.
      w->fieldPut(pSub, e.sub >= 0 ? static_cast<const Value&>(subs[size_t(e.sub)]) : none);
      w->fieldPut(pDetail, Value(e.detail));
      w->fieldPut(pKm, Value(e.km));
      w->fieldPut(pBen, ben);
      // Cents become an amount with two decimals, for example 149999 becomes 1499.99 and -50000
      // becomes -500.00.
      w->fieldPut(pValue, Value::num(double(e.cents) / 100.0, 2));
      w->fieldPut(pQty, Value::num(e.qty, 2));
      w->fieldPut(pPay, cash);
    }
  });
  rewrite("DatIngr1", [&](WorkArea* w) {
    Putter put{w};
    for (const auto& i : f.incomes) {
      w->append(false);
      put("FECH_ING", dateValue(i.date));
      put("PLACA", Value(f.plate(i)));
      put("TIP_ING", Value(f.type(i)));
      put("DETALLE", Value(i.detail));
      put("BENEFICIAR", Value("CLIENTE"));
      put("VALOR", Value::num(double(i.cents) / 100.0, 2));
    }
  });
}

// Makes the rows and writes them, returning the rows so a test can compute the expected totals.
Fleet buildFleet(const FleetPlan& plan) {
  Fleet f = makeFleet(plan);
  writeFleet(f);
  return f;
}

// For example, -123456789 gives "-1,234,567.89", 5 gives "0.05" and 0 gives "0.00".
std::string moneyText(int64_t c) {
  bool neg = c < 0;
  if (neg) c = -c;
  std::string ip = std::to_string(c / 100), out;
  for (size_t i = 0; i < ip.size(); ++i) {
    // A comma goes before each digit, other than the first, whose count of digits left is a
    // multiple of three: "1234567" becomes "1,234,567".
    if (i && (ip.size() - i) % 3 == 0) out += ',';
    out += ip[i];
  }
  char b[8];
  std::snprintf(b, sizeof b, ".%02lld", (long long)(c % 100));
  return (neg ? "-" : "") + out + b;
}

}  // namespace testkit
