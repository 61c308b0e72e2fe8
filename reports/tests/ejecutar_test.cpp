// The script runner: names, line rules, actions over records, nesting, errors, the store
// and the line cache.
#include "fixture.h"
#include "reports/ejecutar.h"
#include "rt/clock.h"
#include "rt/ops.h"

using namespace reptest;

TEST(ScriptNameTest, NormalisesNamesKeysAndPaths) {
  struct Case {
    const char* in;
    const char* store;
    const char* cache;
    const char* path;
  } cases[] = {
      {"InfVeh1", "INFVEH1", "VINF", "INFORMES\\INFVEH1."},
      {"infveh1   ", "INFVEH1", "VINF", "INFORMES\\INFVEH1."},
      {"InfVeh1.rpo", "INFVEH1.RPO", "VINFR", "INFORMES\\INFVEH1.RPO"},
      {"Extra", "EXTRA", "VEXT", "INFORMES\\EXTRA."},
      {"ab", "AB", "VAB.", "INFORMES\\AB."},
      {"x.rpu", "X.RPU", "VX.RR", "INFORMES\\X.RPU"},
      {"prueba.zq1", "PRUEBA.ZQ1", "VPRUZ", "PRUEBA.ZQ1"},
  };
  for (const auto& c : cases) {
    rb::ScriptName n = rb::scriptName(c.in);
    EXPECT_EQ(n.storeKey, c.store) << c.in;
    EXPECT_EQ(n.cacheKey, c.cache) << c.in;
    EXPECT_EQ(n.path, c.path) << c.in;
  }
}

// Only CR LF ends a line, so a lone CR or LF stays inside one. Lines that are blank or start with
// // after spaces are dropped, a single / is kept, and kept lines keep their spaces.
TEST(ScriptLinesTest, SplitsAtCrLfAndDropsBlankAndCommentLines) {
  std::string text = std::string("a := 1\r\n") + "   // comment\r\n" + "\t \r\n" + "//x\r\n" +
                     "/2\r\n" + "b\rc\nd\r\n" + "  keep  \r\n" + "\r\n" + "last";
  std::vector<std::string> want = {"a := 1", "/2", "b\rc\nd", "  keep  ", "last"};
  EXPECT_EQ(rb::scriptLines(text), want);
  EXPECT_TRUE(rb::scriptLines("").empty());
  EXPECT_TRUE(rb::scriptLines("\r\n\r\n  ").empty());
}

// Seven lines: an assignment, a bracket line, a bracket line holding :=, a string, DATE(), a
// logical and an array.
TEST_F(ReportsTest, LinesAreAssignedPrintedOrIgnoredByTheirValue) {
  std::string out;
  rt::setConsoleWriter([&](std::string_view t) { out += t; });
  write("INFORMES/LINEAS",
        "nA := 1\r\n[texto]\r\n[nA := 5]\r\n\"hola\"\r\nDATE()\r\n.T.\r\n{1, 2}\r\n");
  rt::declarePublic("nA", Value(0));
  call("EJECUTAR", {Value("lineas")});
  EXPECT_EQ(out, "") << "every output off, as after start-up";
  EXPECT_EQ(eval("nA").asInt(), 1);
  EXPECT_EQ(eval("OAPEJEC:nLinEjec").asInt(), 7) << "the counter keeps the last line";

  // With the console on, the bracket text, the string and the date are printed, each after CR LF.
  // The logical, the array and the bracketed assignment print nothing, and the manual clock fixes
  // DATE().
  rt::settings().console = true;
  rt::ManualClock clock(2024, 12, 31, 23, 59, 59);
  rt::ClockScope scope(clock);
  call("EJECUTAR", {Value("Lineas")});
  EXPECT_EQ(out, "\r\n[texto]\r\nhola\r\n31-12-2024");
  EXPECT_EQ(eval("nA").asInt(), 1) << "a bracket line with := does nothing";
  EXPECT_TRUE(p.asked.empty());
}

TEST_F(ReportsTest, ActionLinesRunOverVisibleRecordsInTheCurrentOrder) {
  makeTable("VEH.DBF", {{"PLACA", 'C', 7, 0}, {"VALOR", 'N', 6, 0}},
            {{Value("AAA-001"), Value(30)}, {Value("AAA-002"), Value(10)}, {Value("AAA-003"), Value(20)},
             {Value("AAA-004"), Value(40)}, {Value("AAA-005"), Value(5)}});
  // Record 4 (VALOR 40) is deleted and the script's filter drops VALOR 5. The action therefore
  // sees VALOR 10, 20 and 30 in index order: AAA-002, AAA-003, AAA-001.
  auto& e = rt::dbf::engine();
  ASSERT_TRUE(e.use(true, "VEH.DBF", "VEH", 0, false));
  auto* w = rt::dbf::currentArea();
  ASSERT_TRUE(w->orderCreate("VEH.CDX", "VALOR", "VALOR", nullptr, false, "", nullptr, false));
  w->goTo(4);
  w->deleteRecord();
  w->commit();
  int area = e.current();
  rt::declarePublic("aSeen", Value::array());
  write("INFORMES/SUMAS", "DBSETFILTER({|| VALOR > 6}, \"VALOR > 6\")\r\n{|| AADD(aSeen, PLACA)}\r\n");
  call("EJECUTAR", {Value("SUMAS")});
  auto seen = eval("aSeen").asArray()->items;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].asString(), "AAA-002");
  EXPECT_EQ(seen[1].asString(), "AAA-003");
  EXPECT_EQ(seen[2].asString(), "AAA-001");
  EXPECT_EQ(e.current(), area);
  EXPECT_EQ(w->filterText(), "VALOR > 6") << "the script's filter stays";

  // No table in the selected area: the action does nothing.
  rt::declarePublic("aSeen", Value::array());
  // Area 300 holds no table, so the code block line runs for no record.
  write("INFORMES/VACIA", "DBSELECTAREA(300)\r\n{|| AADD(aSeen, 1)}\r\n");
  call("EJECUTAR", {Value("VACIA")});
  EXPECT_TRUE(eval("aSeen").asArray()->items.empty());
  EXPECT_EQ(e.current(), area) << "the area of the start is selected again";
}

TEST_F(ReportsTest, ExitEndsOnlyItsOwnRunAndNestedRunsKeepTheirVariables) {
  rt::declarePublic("nB", Value(0));
  rt::declarePublic("nC", Value(0));
  rt::declarePublic("cRep", Value(""));
  auto& e = rt::dbf::engine();
  e.select(3);
  // INTERNO selects area 7 and exits before nC := 9. EXTERNO then goes on, reads A_P as 3 (the
  // area it started in) and G_REP as the text of its current line, and exits before nC := 1.
  write("INFORMES/EXTERNO", "EJECUTAR(\"INTERNO\")\r\nnB := A_P\r\ncRep := G_REP\r\n_EXIT := .T.\r\nnC := 1\r\n");
  write("INFORMES/INTERNO", "DBSELECTAREA(7)\r\n_EXIT := .T.\r\nnC := 9\r\n");
  call("EJECUTAR", {Value("EXTERNO")});
  EXPECT_EQ(eval("nB").asInt(), 3);
  EXPECT_EQ(eval("cRep").asString(), "cRep := G_REP");
  EXPECT_EQ(eval("nC").asInt(), 0) << "lines after _EXIT do not run, in either run";
  EXPECT_EQ(e.current(), 3);
  EXPECT_FALSE(rt::varExists("_EXIT")) << "the run's variables end with it";
}

TEST_F(ReportsTest, ErrorsReachTheHandlerWithTheLineAndTheRunGoesOn) {
  rt::declarePublic("nA", Value(0));
  write("INFORMES/ERRORES",
        "nA := 1\r\nnA := nA + 1\r\nDBUSEAREA(.T., , \"NOEXISTE\")\r\nnA := nA + 10\r\nnA := (\r\nnA := nA + 100\r\n");
  std::vector<std::pair<long long, std::string>> seen;
  std::vector<int> frameLines;
  std::vector<std::vector<std::string>> buttons;
  p.onAsk = [&](const rb::ScriptedPrompts::Asked& a) {
    if (a.kind != "error") return;
    // Reads the line counter, G_REP and the EJECUTAR frame's line while the error is being
    // handled, so all three can be checked against the failing line.
    seen.push_back({eval("OAPEJEC:nLinEjec").asInt(), rt::getVar("G_REP").asString()});
    buttons.push_back(a.buttons);
    for (const auto& f : rt::callStack())
      if (f.name == "EJECUTAR") frameLines.push_back(f.line);
  };
  // "&Omitir" on the failed open; the syntax error of line 5 offers only "&Salir".
  p.answers = {int(rb::ErrorChoice::Omit), int(rb::ErrorChoice::Quit)};
  EXPECT_THROW(call("EJECUTAR", {Value("ERRORES")}), std::runtime_error);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::pair<long long, std::string>{3, "DBUSEAREA(.T., , \"NOEXISTE\")"}));
  EXPECT_EQ(seen[1], (std::pair<long long, std::string>{5, "nA := ("}));
  EXPECT_EQ(frameLines, (std::vector<int>{3, 5}));
  EXPECT_EQ(buttons[0].back(), "&Omitir");
  EXPECT_EQ(eval("nA").asInt(), 12) << "lines 1, 2 and 4 ran before the syntax error of line 5";
}

TEST_F(ReportsTest, FolderBeforeStoreNamesWithoutCaseAndCText) {
  rt::declarePublic("cDe", Value(""));
  // Store lookup ignores case and keeps extensions: infveh1 finds INFVEH1, and x.rpu finds X.RPU.
  makeStore({{"OTRO", "cDe := \"otro\""}, {"INFVEH1", "cDe := \"almacen\""}, {"X.RPU", "cDe := \"rpu\""}});
  call("EJECUTAR", {Value("infveh1")});
  EXPECT_EQ(eval("cDe").asString(), "almacen");
  EXPECT_TRUE(exists("zqFuente.cdx")) << "the runner builds the missing index";
  call("EJECUTAR", {Value("x.rpu")});
  EXPECT_EQ(eval("cDe").asString(), "rpu");

  // Once a folder of any case holds the script, it wins over the store entry of the same name.
  std::filesystem::remove_all(dir + "/INFORMES");
  std::filesystem::create_directory(dir + "/informes");
  write("informes/InfVeh1", "cDe := \"carpeta\"");
  call("EJECUTAR", {Value("INFVEH1")});
  EXPECT_EQ(eval("cDe").asString(), "carpeta");

  // A .ZQ1 name is looked up beside the data, not under informes.
  write("prueba.zq1", "cDe := \"zq\"");
  call("EJECUTAR", {Value("Prueba.ZQ1")});
  EXPECT_EQ(eval("cDe").asString(), "zq");

  // A second argument runs that text instead, even for a name with no script.
  call("EJECUTAR", {Value("OTRO"), Value("cDe := \"texto\"")});
  EXPECT_EQ(eval("cDe").asString(), "texto") << "cText replaces the stored text";
  call("EJECUTAR", {Value("NINGUNO"), Value("cDe := \"solo\"")});
  EXPECT_EQ(eval("cDe").asString(), "solo");

  call("EJECUTAR", {Value("NINGUNO")});
  EXPECT_EQ(eval("cDe").asString(), "solo") << "a missing script does nothing";
  EXPECT_TRUE(p.asked.empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ReportsTest, MissingStoreMeansNotFoundWithoutAMessage) {
  rt::declarePublic("nA", Value(0));
  // With no store at all, nothing runs and no index is built.
  call("EJECUTAR", {Value("INFVEH1")});
  EXPECT_TRUE(p.asked.empty());
  EXPECT_FALSE(exists("zqFuente.cdx"));
  makeStore({{"A", "nA := 1"}});
  write("zqFuente.dbt", "");  // entry points past the end of the text file
  call("EJECUTAR", {Value("A")});
  EXPECT_EQ(eval("nA").asInt(), 0);
  EXPECT_TRUE(p.asked.empty());
}

TEST_F(ReportsTest, CacheKeepsEachScriptByItsFullName) {
  rt::declarePublic("nA", Value(0));
  // The cache is cleared before and after, so other tests neither fill it nor see it.
  rb::clearScriptCache();
  write("INFORMES/EXTRA", "nA := 1");
  // The first run caches EXTRA under VEXT, so the second run does not read the rewritten file.
  call("EJECUTAR", {Value("EXTRA")});
  EXPECT_EQ(eval("nA").asInt(), 1);
  write("INFORMES/EXTRA", "nA := 2");
  call("EJECUTAR", {Value("extra")});
  EXPECT_EQ(eval("nA").asInt(), 1) << "served from the cache VEXT";
  write("INFORMES/EXTRB", "nA := 3");
  call("EJECUTAR", {Value("EXTRB")});
  EXPECT_EQ(eval("nA").asInt(), 3) << "a script sharing the cache key runs its own lines";
  // Setting VEXT to an empty string clears the cached text, so EXTRA is read from disk again.
  eval("VEXT := \"\"");
  call("EJECUTAR", {Value("EXTRA")});
  EXPECT_EQ(eval("nA").asInt(), 2) << "an empty VEXT drops the cache";

  // INFX keeps no cached text between runs: the second run sees the rewritten file.
  write("INFORMES/INFX", "nA := 10");
  call("EJECUTAR", {Value("INFX")});
  write("INFORMES/INFX", "nA := 11");
  call("EJECUTAR", {Value("INFX")});
  EXPECT_EQ(eval("nA").asInt(), 11) << "INF scripts are not cached with _FORM {\"EXT\"}";
  rb::clearScriptCache();
}

TEST_F(ReportsTest, BusyStoreWaitsWithItsAlertAndAMissingIndexAsksToRetry) {
  rt::declarePublic("cDe", Value(""));
  makeStore({{"A", "cDe := \"a\""}});
  call("EJECUTAR", {Value("A")});  // builds the index
  ASSERT_TRUE(exists("zqFuente.cdx"));
  auto& e = rt::dbf::engine();
  int start = e.current();
  // Another area holds the store exclusively and is closed on the second alert, so the run waits
  // through two alerts and then reads the script.
  ASSERT_TRUE(e.use(true, "zqFuente.dbf", "OCUPA", 0, false));  // another holder, exclusively
  int holder = e.current();
  e.select(start);
  int alerts = 0;
  p.onAsk = [&](const rb::ScriptedPrompts::Asked& a) {
    if (a.kind != "alert") return;
    EXPECT_EQ(a.text, "Sistema en uso en otra terminal. Por favor espere un momento y digite <Enter>");
    if (++alerts == 2) e.close(holder);  // the other terminal lets go
  };
  p.answers = {1, 1};
  rt::setVar("cDe", Value(""));
  call("EJECUTAR", {Value("A")});
  EXPECT_EQ(alerts, 2);
  EXPECT_EQ(eval("cDe").asString(), "a");

  // A missing index needs the store exclusively: a busy store asks, cancel means not found.
  std::filesystem::remove(dir + "/zqFuente.cdx");
  ASSERT_TRUE(e.use(true, "zqFuente.dbf", "OCUPA", 1, true));
  holder = e.current();
  e.select(start);
  p.clear();
  p.onAsk = nullptr;
  p.fallback = 2;
  rt::setVar("cDe", Value(""));
  call("EJECUTAR", {Value("A")});
  EXPECT_EQ(eval("cDe").asString(), "");
  EXPECT_GE(p.asked.size(), 1u);
  EXPECT_EQ(p.count("error"), 0u) << "no run-time error, no endless retry";
  e.close(holder);
}
