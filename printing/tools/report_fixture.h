// A fixture report for the driver and the benchmark: expenses in memory (vehicle, group,
// detail, amount, gallons), two group levels, totals on amount and gallons, recorded for the
// preview. Not shipped.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kit/objects.h"
#include "printing/report.h"
#include "rt/text.h"

namespace rbtool {

// One row of the fixture's in-memory table; amount and gallons are the two totalled columns.
struct Expense {
  std::string plate, group, detail;
  double amount, gallons;
};

// Rows come already ordered for both group levels. The plate index i*8/n cuts the rows into 8
// equal bands, and the group index (i*32/n) % 4 cycles the 4 groups inside each band. For example,
// with n = 90 and i = 12, the plate is 96/90 = 1 and the group is (384/90) % 4 = 0. An n of zero
// or less gives an empty vector.
inline std::vector<Expense> expenses(int n) {
  std::vector<Expense> v;
  const char* plates[] = {"ABC-123", "BCD-234", "CDE-345", "DEF-456", "EFG-567", "FGH-678", "GHI-789", "HIJ-890"};
  const char* groups[] = {"Combustible", "Repuestos", "Seguros", "Mantenimiento"};
  for (int i = 0; i < n; ++i) {
    char d[40];
    std::snprintf(d, sizeof d, "Movimiento %05d", i + 1);
    int plate = int(i * 8LL / std::max(n, 1)), group = (i * 32 / std::max(n, 1)) % 4;
    // The amount repeats every 97 rows, from 1000 in steps of 13.5. Only group 0 has gallons, from
    // 8 to 12.
    v.push_back({plates[plate], groups[group], d, 1000 + (i % 97) * 13.5, group == 0 ? 8.0 + i % 5 : 0.0});
  }
  return v;
}

// Builds and runs the report; answers the recording printer (its pages) without a preview.
inline rb::TPrinterPtr runExpenseReport(const std::vector<Expense>& rows) {
  using rt::Args;
  using rt::Value;
  // The shared cursor: every field block reads row *at, and bSkip advances it. Both live in shared
  // pointers so all the blocks see one value.
  auto at = std::make_shared<size_t>(0);
  auto data = std::make_shared<std::vector<Expense>>(rows);
  auto blk = [](std::function<Value()> f) { return Value(rt::makeBlock([f](Args) { return f(); })); };
  auto field = [&](std::function<Value(const Expense&)> f) {
    // Once the cursor is past the last row, a field answers an empty Value.
    return blk([data, at, f] { return *at < data->size() ? f((*data)[*at]) : Value(); });
  };
  auto text = [&](std::string s) { return blk([s] { return Value(s); }); };
  auto f1 = kit::TFont::New("Arial", 0, -9), f2 = kit::TFont::New("Arial", 0, -9, true);
  auto pen = kit::TPen::New(0, 1, 0);
  std::vector<Value> a(16);
  a[0] = Value::array({text(rt::W("Egresos por vehículo y grupo"))});
  a[1] = Value::array({text("Rodavantis Brunelvast")});
  // The page-number block needs the report, which exists only after rptBegin answers. It holds a
  // weak pointer, filled right after, so the block does not keep the report alive.
  auto page = std::make_shared<std::weak_ptr<rb::TReport>>();
  a[2] = Value::array({blk([page] {
    auto r = page->lock();
    char b[16];
    // "%3d" right-aligns the number in three places. Without a report the page shows as 0.
    std::snprintf(b, sizeof b, "%3d", r ? r->nPage : 0);
    return Value(rt::W("Página ") + b);
  })});
  a[3] = Value::array({Value(rt::ObjectPtr(f1)), Value(rt::ObjectPtr(f2))});
  a[4] = Value::array({Value(rt::ObjectPtr(pen))});
  a[9] = Value(true);
  a[12] = Value("Egresos");
  a[15] = Value("CENTER");
  auto rpt = rb::rptBegin(Args(a));
  *page = rpt;
  // Answers the new column so callers can set more on it, such as lShadow.
  auto col = [&](std::string title, Value v, int size, std::string pic, bool total) {
    std::vector<Value> c(13);
    c[0] = Value::array({text(title)});
    c[1] = Value::array({v});
    c[2] = Value(size), c[3] = Value(pic), c[4] = Value(total), c[9] = Value(true);
    return rb::rptAddColumn(Args(c));
  };
  col("Placa", field([](const Expense& e) { return Value(e.plate); }), 8, "", false)->lShadow = true;
  col("Detalle", field([](const Expense& e) { return Value(e.detail); }), 18, "", false);
  col("Valor", field([](const Expense& e) { return Value(e.amount); }), 12, "@E 999,999,999.99", true);
  col("Galones", field([](const Expense& e) { return Value(e.gallons); }), 8, "9,999.99", true);
  std::vector<Value> g1{field([](const Expense& e) { return Value(e.plate); }), text(rt::W("Vehículo:")), text(rt::W("Total vehículo"))};
  std::vector<Value> g2{field([](const Expense& e) { return Value(e.group); }), text("Grupo:"), text("Total grupo")};
  rb::rptAddGroup(Args(g1));
  rb::rptAddGroup(Args(g2));
  rb::rptEnd();
  rpt->cPageTotal = "Acumulado";
  rpt->cGrandTotal = "Total general";
  rpt->nStretchCol = 2;
  // Called with a step count, which moves the shared cursor; for example, 1 goes to the next row.
  rpt->bSkip = Value(rt::makeBlock([at](Args x) {
    *at += size_t(x[0].asInt());
    return Value();
  }));
  auto device = std::make_shared<rb::TPrinterPtr>();
  // Only keeps the printer it is handed, so the run records its pages without opening a preview
  // window.
  rpt->bPreview = Value(rt::makeBlock([device](Args x) {
    *device = x[0].as<rb::TPrinter>();
    return Value();
  }));
  std::vector<Value> act(14);
  size_t n = data->size();
  // The while-condition: true as long as rows remain.
  act[1] = blk([at, n] { return Value(*at < n); });
  rpt->Activate(Args(act));
  f1->End(), f2->End(), pen->End();
  // Null when the report never called bPreview.
  return *device;
}

}  // namespace rbtool
