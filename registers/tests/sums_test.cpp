// The chart sums: per-cell rounding of exact amounts, skipped movements, the shape of the
// table, compared with plain sums over the seeded rows.
#include <map>
#include <random>

#include "registers/testing/fixture.h"
#include "registers/sums.h"
#include "shell_state/tpublic.h"

using namespace regtest;
using rt::Value;

namespace {

// Pads s on the right with spaces to width n; setTypes uses a width of 60, so each type goes into
// the catalogue list as a 60-character string.
std::string pad(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

// Fixture for the sums functions: it registers them after the base setup and reads their results
// back from the OGRAFIC1 object.
struct Sums : RegistersTest {
  void SetUp() override {
    RegistersTest::SetUp();
    rb::registerSumsFunctions();
  }
  // The sums functions write their table into this object as aValores and their skipped count as
  // nNoIncluidos, and the helpers below read both back.
  std::shared_ptr<rb::TPublic> grafic() { return rt::getVar("OGRAFIC1").as<rb::TPublic>(); }
  // The order of types here is the column order of the cells. With {"LLANTAS", "SEGUROS"}, column
  // 0 of each row is LLANTAS and column 1 is SEGUROS.
  void setTypes(const std::vector<std::string>& types) {
    std::vector<Value> a;
    for (auto& t : types) a.push_back(Value(pad(t, 60)));
    grafic()->add("aTipos1", Value::array(a));
  }
  // Opens the expense table as EGRX with its index file. When a filter is given, it is compiled
  // and set on the area along with its text, so only matching rows reach the sums.
  void openExpenses(const char* filter = nullptr) {
    ASSERT_TRUE(engine().use(true, "DATA\\DatEgre1.dbf", "EGRX", 1, false));
    rt::dbf::currentArea()->orderListAdd("DATA\\DatEgr1x.cdx");
    if (filter) rt::dbf::currentArea()->setFilter(rt::dbf::compileExpression(filter), filter);
  }
  void openIncomes() {
    ASSERT_TRUE(engine().use(true, "DATA\\DatIngr1.dbf", "INGX", 1, false));
    rt::dbf::currentArea()->orderListAdd("DATA\\DatIng1x.cdx");
  }
  // Each aValores row holds its label at index 0 and then one number per listed type. Only the
  // numbers are kept, so a row {"Ene", 3, 0} becomes {3, 0}.
  std::vector<std::vector<long long>> cells() {
    std::vector<std::vector<long long>> out;
    for (auto& row : grafic()->get("aValores").asArray()->items) {
      std::vector<long long> r;
      auto& it = row.asArray()->items;
      for (size_t i = 1; i < it.size(); ++i) r.push_back(it[i].asInt());
      out.push_back(r);
    }
    return out;
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (auto& row : grafic()->get("aValores").asArray()->items) out.push_back(row.asArray()->items[0].asString());
    return out;
  }
  // The grafic object is released before the base teardown runs.
  void TearDown() override {
    grafic()->release();
    RegistersTest::TearDown();
  }
};

}  // namespace

TEST(SumsRounding, EachCellRoundedOnceHalfAwayFromZero) {
  struct Case {
    std::vector<double> amounts;
    long long thousands;
  } cases[] = {
      {{400.00, 400.00, 400.00}, 1}, {{500.00}, 1},    {{1499.99}, 1},      {{1500.00}, 2},
      {{-500.00}, -1},               {{-499.99}, 0},   {{0.01, 499.99}, 1}, {{}, 0},
      {{1234567.89, 0.11}, 1235},    {{-1500.00}, -2}, {{250.50, 250.49}, 1},
  };
  for (auto& c : cases) {
    int64_t cents = 0;
    for (double a : c.amounts) cents += rb::toCents(a);
    // The amount count in the message tells which case failed.
    EXPECT_EQ(rb::centsToThousands(cents), c.thousands) << c.amounts.size();
  }
}

// The fixed seed makes the 300 random movements the same on every run. The plain sums are keyed by
// month and type only, so movements of 2009 and 2010 in the same month fall into one cell.
TEST_F(Sums, MonthlySumsMatchPlainSumsPerCellAndIgnoreTheYear) {
  std::vector<std::string> types = {"COMBUSTIBLE GASOLINA", "LLANTAS", "SEGUROS"};
  std::mt19937 rng(7);
  std::map<std::pair<int, int>, long long> plain;  // (month, type) -> cents
  for (int i = 0; i < 300; ++i) {
    // Days stop at 28, so every generated date is valid in every month.
    int y = 2009 + int(rng() % 2), m = 1 + int(rng() % 12), d = 1 + int(rng() % 28);
    int t = int(rng() % 3);
    // The range of amounts is -20000 to 279999 cents, so some movements are negative.
    long long cents = (long long)(rng() % 300000) - 20000;
    char date[9];
    // The date is written as YYYYMMDD, and the buffer of 9 bytes holds the terminating null.
    std::snprintf(date, sizeof date, "%04d%02d%02d", y, m, d);
    addExpense({date, "ABC123", types[size_t(t)], "", "", 0, double(cents) / 100.0, 0});
    plain[{m, t}] += cents;
  }
  setTypes(types);
  openExpenses();
  rt::callFunction("LLENAVALORES1");
  ASSERT_EQ(labels(), (std::vector<std::string>{"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep",
                                                "Oct", "Nov", "Dic"}));
  auto c = cells();
  for (int m = 1; m <= 12; ++m)
    for (int t = 0; t < 3; ++t) EXPECT_EQ(c[size_t(m - 1)][size_t(t)], rb::centsToThousands(plain[{m, t}])) << m << t;
  // Every generated type is listed, so no movement is skipped.
  EXPECT_EQ(grafic()->get("nNoIncluidos").asInt(), 0);
  // The order stays set on the area.
  EXPECT_EQ(rt::dbf::currentArea()->orderName(rt::dbf::currentArea()->order()), "FECHTIPEGR");
}

// March gets 3 × 400.00 = 1200.00, which charts as 1. April's -500.00 charts as -1, and January
// has no movements and shows 0.
TEST_F(Sums, ThreeSmallAmountsChartAsOneAndAgreeWithTheMonthTotal) {
  for (int i = 0; i < 3; ++i) addExpense({"20100305", "ABC123", "LLANTAS", "", "", 0, 400.00, 0});
  addExpense({"20100410", "ABC123", "LLANTAS", "", "", 0, -500.00, 0});
  setTypes({"LLANTAS"});
  openExpenses();
  rt::callFunction("LLENAVALORES1");
  auto c = cells();
  EXPECT_EQ(c[2][0], 1);
  EXPECT_EQ(c[3][0], -1);
  EXPECT_EQ(c[0][0], 0);
}

// NYEARD 2009 with NRANGANIOS 3 covers the years 2009 to 2011. The 2008 and 2012 movements fall
// outside that range and VIEJO is not listed, so 3 are skipped. In the yearly table only 2009's
// LLANTAS (3) and 2011's SEGUROS (4) are left.
TEST_F(Sums, UnlistedTypesAndYearsOutsideTheRangeAreSkippedAndCounted) {
  addExpense({"20080101", "ABC123", "LLANTAS", "", "", 0, 2000, 0});   // year before the range
  addExpense({"20090615", "ABC123", "LLANTAS", "", "", 0, 3000, 0});
  addExpense({"20090615", "ABC123", "VIEJO", "", "", 0, 9000, 0});     // type not listed
  addExpense({"20110101", "ABC123", "SEGUROS", "", "", 0, 4000, 0});
  addExpense({"20120101", "ABC123", "SEGUROS", "", "", 0, 4000, 0});   // year after the range
  setTypes({"LLANTAS", "SEGUROS"});
  openExpenses();
  rt::setVar("NYEARD", Value(2009));
  rt::setVar("NRANGANIOS", Value(3));
  // The yearly function appends its rows to AVALORSTMP, so the test resets it first.
  rt::setVar("AVALORSTMP", Value::array());
  rt::callFunction("LLENAVALORES2");
  EXPECT_EQ(labels(), (std::vector<std::string>{"2009", "2010", "2011"}));
  EXPECT_EQ(cells(), (std::vector<std::vector<long long>>{{3, 0}, {0, 0}, {0, 4}}));
  EXPECT_EQ(grafic()->get("nNoIncluidos").asInt(), 3);
  // Monthly: only the unlisted type is left out.
  rt::callFunction("LLENAVALORES1");
  EXPECT_EQ(grafic()->get("nNoIncluidos").asInt(), 1);
  EXPECT_EQ(cells()[0], (std::vector<long long>{2, 8}));
}

// Years with no movements still get a row holding 0.
TEST_F(Sums, YearlyRowsExistWithoutMovementsAndAppendToTheScriptList) {
  addExpense({"20090301", "ABC123", "LLANTAS", "", "", 0, 1000, 0});
  setTypes({"LLANTAS"});
  openExpenses();
  rt::setVar("NYEARD", Value(2008));
  rt::setVar("NRANGANIOS", Value(3));
  rt::setVar("AVALORSTMP", Value::array());
  rt::callFunction("LLENAVALORES2");
  // A second call rebuilds aValores, which still has three rows, but it appends another three rows
  // to AVALORSTMP, for six in all.
  rt::callFunction("LLENAVALORES2");
  EXPECT_EQ(labels(), (std::vector<std::string>{"2008", "2009", "2010"}));
  EXPECT_EQ(cells(), (std::vector<std::vector<long long>>{{0}, {1}, {0}}));
  Value tmp = rt::getVar("AVALORSTMP");
  ASSERT_EQ(tmp.asArray()->items.size(), 6u);
  // Item 3 is the first row of the second call.
  EXPECT_EQ(tmp.asArray()->items[3].asArray()->items[0].asString(), "2008");
  EXPECT_EQ(tmp.asArray()->items[3].asArray()->items[1].asInt(), 0);
}

// With no types listed, each row keeps only its label.
TEST_F(Sums, EmptyCatalogueLeavesOnlyLabelsAndTheFilterDecides) {
  addExpense({"20090301", "ABC123", "LLANTAS", "", "", 0, 1000, 0});
  addExpense({"20090302", "XYZ999", "LLANTAS", "", "", 0, 7000, 0});
  setTypes({});
  openExpenses();
  rt::callFunction("LLENAVALORES1");
  for (auto& row : grafic()->get("aValores").asArray()->items) EXPECT_EQ(row.asArray()->items.size(), 1u);
  // All areas are closed before the table is opened again with a filter.
  engine().closeAll();

  setTypes({"LLANTAS"});
  openExpenses("PLACA = 'XYZ999'");
  rt::callFunction("LLENAVALORES1");
  // The filter keeps only the XYZ999 movement, so March shows 7000 as 7 instead of 8.
  EXPECT_EQ(cells()[2][0], 7);
}

// Two incomes of 2500 in January give 5000, which charts as 5 both by month and in the one-year
// range 2010.
TEST_F(Sums, IncomeSumsReadTheIncomeFields) {
  addIncome({"20100105", "ABC123", "FLETES", "", "", 0, 2500, 0});
  addIncome({"20100120", "ABC123", "FLETES", "", "", 0, 2500, 0});
  setTypes({"FLETES"});
  openIncomes();
  rt::callFunction("LLENAVALORESING1");
  EXPECT_EQ(cells()[0][0], 5);
  rt::setVar("NYEARD", Value(2010));
  rt::setVar("NRANGANIOS", Value(1));
  rt::setVar("AVALORSTMP", Value::array());
  rt::callFunction("LLENAVALORESING2");
  EXPECT_EQ(cells(), (std::vector<std::vector<long long>>{{5}}));
}
