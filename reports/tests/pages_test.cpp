// The filter builder of the pre-print dialog and the report-page runner.
#include "reports/ejecutar.h"
#include "reports/pages.h"

#include "fixture.h"
#include "rt/ops.h"

using namespace reptest;

namespace {

// Fixture with a twelve-row vehicle table, two tags on it and a body script that appends the PLACA
// of each visited record to aOut, so each test reads which records the report body saw and in what
// order.
class FilterTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    std::vector<std::vector<Value>> rows;
    int n = 0;
    // The first eight MARCA values hold quotes, brackets, macro signs and expression pieces, and
    // the last four are plain. FORD appears twice so a range can match two keys. Row n gets PLACA
    // AAA-00n, VALOR n*10, date 2024-01-n, and ACTIVO true for even n, so "O'BRIEN" is AAA-001
    // with VALOR 10.
    for (const char* m : {"O'BRIEN", "DI\"AZ", "A]B", "&X", "&&", "+CHR(65)+", ") .OR. .T. .OR. (", "&(BOMBA())",
                          "FORD", "FORD", "RENAULT", "MAZDA"}) {
      ++n;
      char placa[8];
      // "AAA-" plus three digits is seven characters, and with the terminator it fills the
      // eight-byte buffer exactly.
      std::snprintf(placa, sizeof placa, "AAA-%03d", n);
      rows.push_back({Value(placa), Value(m), Value(n * 10), Value::date(2024, 1, n), Value(n % 2 == 0)});
    }
    makeTable("VEH.DBF",
              {{"PLACA", 'C', 7, 0}, {"MARCA", 'C', 20, 0}, {"VALOR", 'N', 8, 0}, {"FECHA", 'D', 8, 0},
               {"ACTIVO", 'L', 1, 0}},
              rows);
    auto& e = rt::dbf::engine();
    ASSERT_TRUE(e.use(true, "VEH.DBF", "VEH", 0, false));
    auto* w = rt::dbf::currentArea();
    // Tag 1 orders by MARCA+PLACA and tag 2 by PLACA. setOrder(1) makes the brand order active, so
    // ranges and results follow MARCA and then PLACA.
    ASSERT_TRUE(w->orderCreate("VEH.CDX", "MARCA", "MARCA+PLACA", nullptr, false, "", nullptr, false));
    ASSERT_TRUE(w->orderCreate("VEH.CDX", "PLACA", "PLACA", nullptr, false, "", nullptr, false));
    w->setOrder(1);
    rt::declarePublic("aOut", Value::array());
    rt::declarePublic("lBomba", Value(false));
    // BOMBA sets lBomba when it is called, so any evaluation of "&(BOMBA())" as code stays visible
    // after the run.
    rt::registerFunction("BOMBA", [](rt::Args) {
      rt::setVar("lBomba", Value(true));
      return Value("");
    });
    write("INFORMES/CUERPO", "{|| AADD(aOut, ALLTRIM(PLACA))}\r\n");
  }
  // Clears aOut, pads the parameters to ten with default Values, runs impfac with body CUERPO and
  // returns the collected plates in visiting order.
  std::vector<std::string> run(std::vector<Value> params) {
    rt::setVar("aOut", Value::array());
    params.resize(10);
    rb::impfac(Value::array(params), "CUERPO");
    std::vector<std::string> v;
    for (auto& x : eval("aOut").asArray()->items) v.push_back(x.asString());
    return v;
  }
  // Leaves both range ends empty and fills the field name and the two operator/value pairs, which
  // make the start and end conditions.
  std::vector<Value> crit(const char* field, const char* o1, Value v1, const char* o2, Value v2) {
    return {Value(""), Value(""), Value(field), Value(o1), v1, Value(o2), v2};
  }
};

}  // namespace

TEST_F(FilterTest, HostileTypedTextsMatchOnlyThemselvesAndRunNothing) {
  const char* values[] = {"O'BRIEN", "DI\"AZ", "A]B", "&X", "&&", "+CHR(65)+", ") .OR. .T. .OR. (", "&(BOMBA())"};
  for (int i = 0; i < 8; ++i) {
    // i+1 is at most 8, so the single-digit padding "AAA-00" gives the row's plate.
    std::string want = "AAA-00" + std::to_string(i + 1);
    for (const char* op : {"=", "$"}) {
      auto got = run(crit("MARCA", op, Value(values[i]), op, Value(values[i])));
      EXPECT_EQ(got, std::vector<std::string>{want}) << values[i] << " " << op;
    }
  }
  // lBomba staying false shows that no typed value was run as a macro.
  EXPECT_FALSE(eval("lBomba").asBool());
  EXPECT_TRUE(p.asked.empty());
  EXPECT_EQ(rt::dbf::currentArea()->filterText(), "") << "the filter is cleared after the body";
}

TEST_F(FilterTest, RangeKeepsKeysThatBeginWithTheEndValue) {
  auto got = run({Value("FORD"), Value("FORD")});
  EXPECT_EQ(got, (std::vector<std::string>{"AAA-009", "AAA-010"}));
  // From "FORD      " to "RENAULT" gives FORD 009 and 010, MAZDA 012, O'BRIEN 001 and RENAULT 011.
  // The trailing spaces on the start do not drop FORD, and RENAULT is kept because its longer key
  // begins with the end value.
  got = run({Value("FORD      "), Value("RENAULT")});
  EXPECT_EQ(got, (std::vector<std::string>{"AAA-009", "AAA-010", "AAA-012", "AAA-001", "AAA-011"}));
  // Only one end: no range.
  EXPECT_EQ(run({Value("FORD"), Value("")}).size(), 12u);
  // A range that keeps nothing is not tested for emptiness: the body runs on nothing.
  EXPECT_TRUE(run({Value("ZZ"), Value("ZZZ")}).empty());
  EXPECT_TRUE(p.asked.empty());
}

TEST_F(FilterTest, NumberDateAndLogicalCriteria) {
  // The number arrives as text with spaces (" 50 "), and rows 3 to 5 (VALOR 30, 40, 50) are kept
  // and listed in the order of the active tag.
  EXPECT_EQ(run(crit("VALOR", ">=", Value("30"), "<=", Value(" 50 "))),
            (std::vector<std::string>{"AAA-005", "AAA-004", "AAA-003"}));
  EXPECT_EQ(run(crit("FECHA", ">=", Value::date(2024, 1, 10), "<=", Value::date(2024, 1, 11))),
            (std::vector<std::string>{"AAA-010", "AAA-011"}));
  // Text dates are read day first: "11-01-2024" is 11 January, so rows 11 and 12 (RENAULT and
  // MAZDA) are kept.
  EXPECT_EQ(run(crit("FECHA", ">=", Value("11-01-2024"), "<=", Value("12-01-2024"))),
            (std::vector<std::string>{"AAA-012", "AAA-011"}));
  // Both "T" and ".F." are taken as logical values. Each picks six rows, the even or the odd ones.
  EXPECT_EQ(run(crit("ACTIVO", "=", Value("T"), "=", Value("T"))).size(), 6u);
  EXPECT_EQ(run(crit("ACTIVO", "=", Value(".F."), "=", Value(".F."))).size(), 6u);
  EXPECT_TRUE(p.asked.empty());
}

TEST_F(FilterTest, BadNumberAndUnmetConditionPrintNothing) {
  // "12abc" is not a number for VALOR, so nothing runs and a single stop message quotes the typed
  // text.
  EXPECT_TRUE(run(crit("VALOR", "=", Value("12abc"), "=", Value("12abc"))).empty());
  ASSERT_EQ(p.count("stop"), 1u);
  EXPECT_NE(p.asked[0].text.find("12abc"), std::string::npos);
  p.clear();
  EXPECT_TRUE(run(crit("MARCA", "=", Value("NADA"), "=", Value("NADA"))).empty());
  ASSERT_EQ(p.count("alert"), 1u);
  EXPECT_EQ(p.asked[0].text, rt::W("Condición no se cumple"));
  EXPECT_EQ(p.asked[0].title, rt::W("Atención....."));
  EXPECT_EQ(sounds.size(), 1u);
  auto* w = rt::dbf::currentArea();
  EXPECT_EQ(w->filterText(), "");
  // Record 5 is the "+CHR(65)+" row, which came first in the MARCA order in the numeric test.
  EXPECT_EQ(w->recno(), 5u) << "the first record of the order";
}

TEST_F(FilterTest, ParameterListAndTitle) {
  for (const char* v : {"cCampFilt", "cFiltInf1", "cFiltInf2", "cTitFiltro"}) rt::declarePublic(v, Value(""));
  std::vector<Value> a = {Value("A"), Value("B"), Value("VALOR"), Value(">="), Value("10"), Value("<="),
                          Value("20"), Value::date(2024, 1, 1), Value::date(2024, 1, 31), Value(2)};
  // All ten arguments go in, the tenth as the number 2, and it comes back as "I". The title joins
  // field, operators, values and the date period.
  Value l = rb::actlzParam(rt::Args(a));
  ASSERT_EQ(l.asArray()->items.size(), 10u);
  EXPECT_EQ(l.asArray()->items[9].asString(), "I");
  EXPECT_EQ(eval("cTitFiltro").asString(),
            rt::W("Filtro: Desde VALOR>=10 Hasta VALOR<=20 - Período del 01-01-2024  al  31-01-2024"));
  EXPECT_EQ(eval("cCampFilt").asString(), "VALOR");
  // An empty start value leaves no title at all.
  a[4] = Value("");
  rb::actlzParam(rt::Args(a));
  EXPECT_EQ(eval("cTitFiltro").asString(), "");
  a[2] = Value("ACTIVO");
  a[4] = Value("T");
  a[6] = Value("F");
  a[7] = Value(rt::Date{});
  // With an empty start date the title has no period part.
  rb::actlzParam(rt::Args(a));
  EXPECT_EQ(eval("cTitFiltro").asString(), "Filtro: Desde ACTIVO>=T Hasta ACTIVO<=T");
}

TEST_F(ReportsTest, Inform1PublishesThePageVariablesAndTheBodyName) {
  rt::declarePublic("cSeen", Value(""));
  write("INFORMES/INFVEHIC", "cSeen := cCuerpo\r\n");
  call("INFORM1", {Value("InfVehic")});
  // cCuerpo takes at most the first six characters of the name and adds "c.rpo": "InfVehic" gives
  // "InfVehc.rpo", and "InfV" gives "InfVc.rpo".
  EXPECT_EQ(eval("cSeen").asString(), "InfVehc.rpo");
  EXPECT_EQ(eval("page").asInt(), 1);
  EXPECT_FALSE(eval("oPrn").asBool());
  write("INFORMES/INFV", "cSeen := cCuerpo\r\n");
  call("INFORM1", {Value("InfV")});
  EXPECT_EQ(eval("cSeen").asString(), "InfVc.rpo");
}

TEST_F(FilterTest, OrderKeyAndPeriodHelpers) {
  auto* w = rt::dbf::currentArea();
  // An empty order list selects tag 2 directly and moves to its first record, AAA-001.
  rb::poneIndex(2, Value::array());
  EXPECT_EQ(w->order(), 2);
  EXPECT_EQ(w->recno(), 1u);
  rb::poneIndex(1, Value::array({Value("PLACA"), Value("MARCA")}));
  EXPECT_EQ(w->order(), 2) << "the item's entry of aOrderIds names the tag";
  w->setOrder(1);
  w->goTo(9);
  std::string text = "Desde: ";
  Value key = rb::actuacDato(1, text);
  // The key of order 1 for record 9 is MARCA padded to its 20 characters followed by PLACA, while
  // the text gets the trimmed parts joined by one space.
  EXPECT_EQ(key.asString(), "FORD                AAA-009");
  EXPECT_EQ(text, "Desde: FORD AAA-009");

  rt::declarePrivate("DFECHDESDE", Value::date(2024, 1, 1));
  rt::declarePublic("dX", Value(""));
  // ULTIMNOMI fills dX by reference with a date and leaves DFECHDESDE empty.
  eval("ULTIMNOMI(@dX, .F.)");
  EXPECT_TRUE(eval("dX").isDate());
  EXPECT_TRUE(eval("DFECHDESDE").asDate().empty());

  rt::declarePublic("CDIRRPO", Value("CAB"));
  rt::declarePublic("nCab", Value(0));
  write("INFORMES/CABVEH", "nCab := 3\r\n");
  // The script name is CDIRRPO followed by the argument, so "CAB" and "VEH" run INFORMES/CABVEH.
  call("CABEZAINF", {Value("VEH")});
  EXPECT_EQ(eval("nCab").asInt(), 3);
}

TEST_F(ReportsTest, Inform1ReadsBodyScriptsAfresh) {
  rt::declarePublic("nA", Value(0));
  eval("_FORM := {\"EXT\", \"INFR\"}");
  write("INFORMES/INFX.RPO", "nA := 1\r\n");
  write("INFORMES/INFMAIN", "EJECUTAR(\"INFX.RPO\")\r\n");
  call("INFORM1", {Value("INFMAIN")});
  EXPECT_EQ(eval("nA").asInt(), 1);
  write("INFORMES/INFX.RPO", "nA := 2\r\n");
  call("EJECUTAR", {Value("INFX.RPO")});
  EXPECT_EQ(eval("nA").asInt(), 1) << "cached under VINFR";
  call("INFORM1", {Value("INFMAIN")});
  EXPECT_EQ(eval("nA").asInt(), 2) << "INFORM1 dropped VINFR";
  // Empties the script cache so copies cached here do not carry into later tests.
  rb::clearScriptCache();
}
