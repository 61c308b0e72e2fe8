// Chart selections and sums over the fleet fixture: FILTRAINF's count and the sums' cells
// against the fixture's rows and against the plain walk of the filtered area in date + type
// order, for the index ranges the selection reads (plate and type, plate, type, years).
#include <map>

#include "registers/testing/fixture.h"
#include "registers/reportdlgs.h"
#include "registers/sums.h"
#include "reports/reginf.h"
#include "reports/reports.h"
#include "shell_state/tpublic.h"
#include "testkit/fleet.h"

using namespace regtest;
using rt::Value;

namespace {

using Cells = std::vector<std::vector<long long>>;

// Each test gets a fleet of 12 vehicles and 3000 expenses. types holds the catalogue groups padded
// to 60 in catalogue order, the column order that every expected and actual row follows.
struct ChartSums : RegistersTest {
  testkit::Fleet fleet;
  std::vector<std::string> types;  // as aTipos1 holds them: catalogue names at 60

  void SetUp() override {
    RegistersTest::SetUp();
    rb::resetPrintingState();  // no printer, preview or chart window of another test
    rb::registerReportsFunctions();
    rb::registerRegInfFunctions();
    rb::registerSumsFunctions();
    testkit::FleetPlan plan;
    plan.expenses = 3000;
    plan.vehicles = 12;
    fleet = testkit::buildFleet(plan);
    std::vector<Value> tipos;
    for (const auto& g : fleet.catalogueGroups) {
      types.push_back(testkit::padded(g, 60));
      tipos.push_back(Value(types.back()));
    }
    // The padded groups go to OGRAFIC1 as aTipos1, beside the Contr values that each case sets.
    grafic()->add("aTipos1", Value::array(tipos));
  }
  void TearDown() override {
    grafic()->release();
    RegistersTest::TearDown();
  }
  static std::shared_ptr<rb::TPublic> grafic() { return rt::getVar("OGRAFIC1").as<rb::TPublic>(); }
  // Builds the text Contr10 carries for a vehicle: the plate padded to 7, two spaces, the brand, a
  // space and the line.
  std::string item(int v) const {
    const auto& x = fleet.vehicles[size_t(v)];
    return testkit::padded(x.plate, 7) + "  " + x.brand + " " + x.line;
  }
  // Drops the first item of each row and keeps the rest as integers.
  static Cells cellsOf(const Value& table) {
    Cells out;
    for (auto& row : table.asArray()->items) {
      std::vector<long long> r;
      for (size_t i = 1; i < row.asArray()->items.size(); ++i) r.push_back(row.asArray()->items[i].asInt());
      out.push_back(r);
    }
    return out;
  }
  // The sums the Part describes, walked record by record in date + type order.
  Cells plainWalk(rt::dbf::WorkArea* w, int firstYear, int rows, bool yearly, long long& skipped) {
    Cells cents(size_t(rows), std::vector<long long>(types.size()));
    skipped = 0;
    // Walks the area as it stands, filter and scope included, in FechTipEgr order.
    w->setOrder(w->orderNumber("FechTipEgr"));
    for (w->goTop(); !w->eof(); w->skip(1)) {
      std::string t = w->fieldGet(w->fieldPos("TIP_EGR")).asString();
      int y, m, d;
      rt::dateToYmd(w->fieldGet(w->fieldPos("FECH_EGR")).asDate(), y, m, d);
      // The row is the year offset when yearly, otherwise the month minus 1. With firstYear 2020,
      // a March 2021 movement lands in row 1 yearly and row 2 monthly. Types outside the catalogue
      // and rows outside the range count as skipped.
      int row = yearly ? y - firstYear : m - 1;
      auto it = std::find(types.begin(), types.end(), t);
      if (it == types.end() || row < 0 || row >= rows) {
        ++skipped;
        continue;
      }
      cents[size_t(row)][size_t(it - types.begin())] += rb::toCents(w->fieldGet(w->fieldPos("VALOR")).asDouble());
    }
    // Cents are summed per cell and converted to thousands only at the end, so rounding happens
    // once per cell.
    for (auto& r : cents)
      for (auto& c : r) c = rb::centsToThousands(c);
    return cents;
  }
};

}  // namespace

TEST_F(ChartSums, SelectionCountAndCellsMatchTheRowsAndThePlainWalk) {
  // Level 2 selects through GrafEgr2 by vehicle, and level 1 through GrafEgr1 by type; the last
  // case asks for four years.
  const int y1 = fleet.plan.firstYear, y2 = y1 + 1;
  struct Case {
    const char* name;
    int level, first, last, vehicle;  // vehicle -1: all
    std::string type;                 // level 1
  } cases[] = {
      {"one vehicle, one year", 2, y2, y2, 0, ""},
      {"all vehicles, one year", 2, y1, y1, -1, ""},
      {"vehicle and type", 1, y1, y1, 1, "MANTENIMIENTO"},
      {"type only", 1, y2, y2, -1, "LLANTAS"},
      {"renamed group under its new name", 1, y1, y2, -1, testkit::Fleet::kRenamedTo},
      {"vehicle without movements", 2, y1, y1, testkit::Fleet::kNoMovements, ""},
      {"years, one vehicle", 2, y1, y2, 4, ""},
      {"years, all vehicles", 2, y1 - 1, y2 + 1, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A case with one year sums by month (Contr2 1); a range of years sums by year (Contr2 2).
    const bool yearly = c.first != c.last;
    auto o = grafic();
    o->add("Contr2", Value(yearly ? 2 : 1));
    o->add("Contr3", Value(c.first));
    o->add("Contr4", Value(c.first));
    o->add("Contr5", Value(c.last));
    // "Seleccione....." stands for no type or no vehicle chosen.
    o->add("Contr9", Value(c.type.empty() ? std::string("Seleccione.....") : testkit::padded(c.type, 60)));
    o->add("Contr10", Value(c.vehicle < 0 ? std::string("Seleccione.....") : item(c.vehicle)));
    Value alias = rt::callFunction("GETNEWALIAS", std::vector<Value>{Value("Tmx1")});
    rt::callFunction("DBUSE", std::vector<Value>{rt::getVar("DATEGRE1"), alias, rt::getVar("DATEGR1X")});
    auto* w = rt::dbf::currentArea();
    ASSERT_TRUE(w);
    // filtraInf returns how many movements the selection kept.
    long long count = rb::filtraInf(c.level == 1 ? "GrafEgr1" : "GrafEgr2");

    // Expected from the fixture's rows.
    const int rows = yearly ? c.last - c.first + 1 : 12;
    std::vector<std::vector<int64_t>> cents(size_t(rows), std::vector<int64_t>(types.size()));
    long long selected = 0, skipped = 0;
    // The expected cells come from the fixture's own rows, not from the table. A movement whose
    // group is not in the catalogue counts as skipped instead of being summed.
    for (const auto& e : fleet.expenses) {
      int y = testkit::yearOf(e.date);
      if (y < c.first || y > c.last) continue;
      if (c.vehicle >= 0 && e.vehicle != c.vehicle) continue;
      if (!c.type.empty() && fleet.group(e) != c.type) continue;
      ++selected;
      auto it = std::find(fleet.catalogueGroups.begin(), fleet.catalogueGroups.end(), fleet.group(e));
      if (it == fleet.catalogueGroups.end()) {
        ++skipped;
        continue;
      }
      cents[size_t(yearly ? y - c.first : testkit::monthOf(e.date) - 1)][size_t(it - fleet.catalogueGroups.begin())] +=
          e.cents;
    }
    Cells expected;
    for (auto& r : cents) {
      expected.emplace_back();
      for (auto v : r) expected.back().push_back(rb::centsToThousands(v));
    }
    EXPECT_EQ(count, selected);
    if (c.vehicle == testkit::Fleet::kNoMovements) {
      EXPECT_EQ(count, 0);
    }
    // After the selection, the area sits on its first movement, inside the asked years.
    if (count > 0) {  // on the first selected movement in date order
      EXPECT_FALSE(w->eof());
      int y, m, d;
      rt::dateToYmd(w->fieldGet(w->fieldPos("FECH_EGR")).asDate(), y, m, d);
      EXPECT_GE(y, c.first);
    }

    // The sums read the first year and the row count from these variables; LLENAVALORES2 fills
    // yearly rows and LLENAVALORES1 monthly ones.
    rt::setVar("NYEARD", Value(c.first));
    rt::setVar("NRANGANIOS", Value(rows));
    rt::setVar("AVALORSTMP", Value::array());
    rt::callFunction(yearly ? "LLENAVALORES2" : "LLENAVALORES1");
    Cells got = cellsOf(o->get("aValores"));
    EXPECT_EQ(got, expected);
    // nNoIncluidos must equal the movements left out of the sums.
    EXPECT_EQ(o->get("nNoIncluidos").asInt(), skipped);
    // The area ends as the walk leaves it: date + type order, end of file.
    EXPECT_TRUE(w->eof());
    EXPECT_EQ(w->orderName(w->order()), "FECHTIPEGR");
    long long plainSkipped = 0;
    // A second walk of the area must give the same cells and the same skip count, so the sums
    // cover exactly what the area shows.
    EXPECT_EQ(plainWalk(w, c.first, rows, yearly, plainSkipped), got);
    EXPECT_EQ(plainSkipped, skipped);
    // Each case closes its alias so the next one opens the table afresh.
    rt::callFunction("CERRAR", std::vector<Value>{alias});
  }
}

TEST_F(ChartSums, AFilterTheScriptSetsAfterTheSelectionIsSummedInFull) {
  const int y2 = fleet.plan.firstYear + 1;
  auto o = grafic();
  // Monthly selection for vehicle 0 in the second year.
  o->add("Contr2", Value(1));
  o->add("Contr3", Value(y2));
  o->add("Contr9", Value("Seleccione....."));
  o->add("Contr10", Value(item(0)));
  Value alias = rt::callFunction("GETNEWALIAS", std::vector<Value>{Value("Tmx1")});
  rt::callFunction("DBUSE", std::vector<Value>{rt::getVar("DATEGRE1"), alias, rt::getVar("DATEGR1X")});
  auto* w = rt::dbf::currentArea();
  ASSERT_GT(rb::filtraInf("GrafEgr2"), 0);
  // Wider than the vehicle's range the selection noted: every vehicle of the year.
  std::string f = "YEAR(FECH_EGR) = " + std::to_string(y2);
  w->setFilter(rt::dbf::compileExpression(f), f);
  rt::callFunction("LLENAVALORES1");
  Cells got = cellsOf(o->get("aValores"));
  long long skipped = 0;
  // The sums must follow the script's filter, not the vehicle range the selection used.
  EXPECT_EQ(plainWalk(w, y2, 12, false, skipped), got);
  long long all = fleet.expenseCents([&](const testkit::FleetExpense& e) {
    return testkit::yearOf(e.date) == y2 && fleet.group(e) == "LLANTAS";
  });
  EXPECT_EQ(got[0].size(), fleet.catalogueGroups.size());
  long long col = 0;
  for (int m = 0; m < 12; ++m) col += got[size_t(m)][2];  // LLANTAS, rounded per cell
  // Twelve monthly cells, each rounded to thousands on its own, may each drift by one from the
  // exact total in thousands.
  EXPECT_NEAR(double(col), double(all) / 100000.0, 12);
  // A scope of the script's own on the sums' order narrows the walk as it always did.
  w->clearFilter();
  w->setOrder(w->orderNumber("FechTipEgr"));
  char top[16];
  // The scope key is the year in four digits followed by 03, so only March of the second year is
  // visible. Row 2 is March, and every other row must be zero.
  std::snprintf(top, sizeof top, "%04d03", y2);
  w->setScope(0, Value(std::string(top)));
  w->setScope(1, Value(std::string(top)));
  rt::callFunction("LLENAVALORES1");
  got = cellsOf(o->get("aValores"));
  EXPECT_EQ(plainWalk(w, y2, 12, false, skipped), got);
  for (int m = 0; m < 12; ++m)
    if (m != 2) {
      EXPECT_EQ(got[size_t(m)], std::vector<long long>(types.size(), 0)) << m;
    }
  rt::callFunction("CERRAR", std::vector<Value>{alias});
}

// Checks that the fixture holds what the sums tests depend on: movements on the first and last day
// of both years, date order, rising km per vehicle and no movement for kNoMovements. It also
// checks two fuel groups with quantities, a brand shared by at least three vehicles, an owner
// without vehicles, quoted and accented names and a renamed group.
TEST(FleetFixture, RowsHoldTheTraps) {
  testkit::Fleet f = testkit::makeFleet();
  const int y1 = f.plan.firstYear, y2 = y1 + 1;
  auto on = [&](const std::string& d) {
    return std::count_if(f.expenses.begin(), f.expenses.end(), [&](auto& e) { return e.date == d; });
  };
  const std::string b[] = {std::to_string(y1) + "0101", std::to_string(y1) + "1231", std::to_string(y2) + "0101",
                           std::to_string(y2) + "1231"};
  for (auto& d : b) EXPECT_GT(on(d), 0) << d;
  EXPECT_EQ(f.expenses.size(), size_t(f.plan.expenses));
  EXPECT_TRUE(std::is_sorted(f.expenses.begin(), f.expenses.end(),
                             [](auto& a, auto& c) { return a.date < c.date; }));
  std::map<int, long long> lastKm;
  std::map<std::string, int> fuelKinds;
  for (const auto& e : f.expenses) {
    EXPECT_NE(e.vehicle, testkit::Fleet::kNoMovements);
    // lastKm starts at 0 for each vehicle, so even the first km must be positive.
    EXPECT_GT(e.km, lastKm[e.vehicle]);
    lastKm[e.vehicle] = e.km;
    if (f.group(e).rfind("COMBUSTIBLE", 0) == 0) {
      ++fuelKinds[f.group(e)];
      EXPECT_GT(e.qty, 0);
    }
  }
  EXPECT_EQ(fuelKinds.size(), 2u);
  int mazda = 0;
  for (const auto& v : f.vehicles) {
    mazda += v.brand == "MAZDA";
    EXPECT_NE(v.ownerDoc, f.owners[testkit::Fleet::kOwnerWithout].docNum);
  }
  EXPECT_GE(mazda, 3);
  EXPECT_NE(f.owners[0].name.find('\''), std::string::npos);
  EXPECT_NE(f.owners[0].name.find('\xC9'), std::string::npos);  // É
  // Movements keep the old group name; the catalogue has the new one only.
  EXPECT_GT(f.expenseCents([&](auto& e) { return f.group(e) == testkit::Fleet::kRenamedFrom; }), 0);
  EXPECT_EQ(std::count(f.catalogueGroups.begin(), f.catalogueGroups.end(), testkit::Fleet::kRenamedFrom), 0);
}
