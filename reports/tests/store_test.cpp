// Report-store maintenance: import, export, empty, and what a failed write leaves.
#include "reports/store.h"

#include "fixture.h"

using namespace reptest;

namespace {

// One store record as read back: the name with its padding trimmed, plus the offset and length of
// its text in zqFuente.dbt. The defaulted == lets whole vectors be compared in EXPECT_EQ.
struct Rec {
  std::string name;
  long long begin, length;
  bool operator==(const Rec&) const = default;
};

// Reads every record of zqFuente.dbf in record-number order and afterwards restores the work area
// that was selected before. If the table cannot be opened, it returns an empty vector, the same
// result as an empty store.
std::vector<Rec> storeRecords() {
  auto& e = rt::dbf::engine();
  std::vector<Rec> v;
  // The caller's selected area is remembered here so that select(prev) can return to it after the
  // read-only alias is closed.
  int prev = e.current();
  if (!e.use(true, "zqFuente.dbf", "LEESTORE", 1, true)) return v;
  auto* w = rt::dbf::currentArea();
  // Clearing the order list makes goTop/skip walk the records physically rather than by name. That
  // is the order in which the expectations list them.
  w->orderListClear();
  for (w->goTop(); !w->eof(); w->skip(1)) {
    // The name field has a fixed width (12 in the hand-built table below), so trailing spaces are
    // trimmed before names are compared with plain strings.
    std::string n = w->fieldGet(1).asString();
    while (!n.empty() && n.back() == ' ') n.pop_back();
    v.push_back({n, w->fieldGet(2).asInt(), w->fieldGet(3).asInt()});
  }
  // The alias opened above is closed before the previous area is reselected.
  e.close(0);
  e.select(prev);
  return v;
}

}  // namespace

// The 9 bytes are the seven visible characters plus CR LF, so the record starts at 0 with length
// 9. The script file is consumed, the .cdx index is created, and the formato work files are gone
// afterwards.
TEST_F(ReportsTest, ImportIntoAnEmptyStoreGivesOneRecordFromZero) {
  makeStore({});
  write("INFORMES/NUEVO", "nA := 1\r\n");
  // The lower-case name is stored upper-cased, as "NUEVO".
  ASSERT_TRUE(rb::incluir("nuevo"));
  EXPECT_EQ(storeRecords(), (std::vector<Rec>{{"NUEVO", 0, 9}}));
  EXPECT_EQ(read("zqFuente.dbt"), "nA := 1\r\n");
  EXPECT_FALSE(exists("INFORMES/NUEVO")) << "the script moves into the store";
  EXPECT_TRUE(exists("zqFuente.cdx"));
  EXPECT_FALSE(exists("formato.dbt"));
  EXPECT_FALSE(exists("formato.dbf"));
  // The public must exist before the run so that the script's assignment can be read back.
  rt::declarePublic("nA", Value(0));
  call("EJECUTAR", {Value("NUEVO")});
  EXPECT_EQ(eval("nA").asInt(), 1);
}

// Replacing B's 4 bytes with 1 keeps B second at offset 3 and moves C from 7 to 3+1=4. The later
// import of D appends it at 4+2=6 with length 7.
TEST_F(ReportsTest, ImportOverAStoredNameKeepsTheOrderAndShiftsLaterTexts) {
  makeStore({{"A", "aaa"}, {"B", "bbbb"}, {"C", "cc"}});
  write("INFORMES/B", "x");
  ASSERT_TRUE(rb::incluir("B"));
  EXPECT_EQ(storeRecords(), (std::vector<Rec>{{"A", 0, 3}, {"B", 3, 1}, {"C", 4, 2}}));
  EXPECT_EQ(read("zqFuente.dbt"), "aaaxcc");
  write("INFORMES/D", "nD := 4");
  ASSERT_TRUE(rb::incluir("D"));
  EXPECT_EQ(storeRecords(), (std::vector<Rec>{{"A", 0, 3}, {"B", 3, 1}, {"C", 4, 2}, {"D", 6, 7}}));
  EXPECT_EQ(read("zqFuente.dbt"), "aaaxccnD := 4");
  EXPECT_FALSE(exists("INFORMES/D"));
  rt::declarePublic("nD", Value(0));
  // A lower-case name still finds D, so the index stays usable after texts have shifted.
  call("EJECUTAR", {Value("d")});
  EXPECT_EQ(eval("nD").asInt(), 4) << "found through the kept index";
}

// A single export copies the stored bytes exactly: repeated empty lines, trailing spaces and the
// final \x1A byte are not tidied. The .dbt stays byte-for-byte the same.
TEST_F(ReportsTest, ExportWritesTheStoredBytesAndLeavesTheStore) {
  std::string bytes = "l1\r\n\r\n\r\n\r\nl2  \r\n\x1A";
  makeStore({{"A", "aaa"}, {"B", bytes}});
  std::string dbt = read("zqFuente.dbt");
  ASSERT_TRUE(rb::extraer("b"));
  EXPECT_EQ(read("INFORMES/B"), bytes);
  EXPECT_EQ(read("zqFuente.dbt"), dbt);
  EXPECT_EQ(storeRecords(), (std::vector<Rec>{{"A", 0, 3}, {"B", 3, (long long)bytes.size()}}));
  // No file named FX*.CDX may remain in the folder.
  for (auto& f : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(f.path().extension() == ".CDX" && f.path().filename().string().rfind("FX", 0) == 0, false)
        << "the temporary index is erased";

  // Not stored: two tones and the message; a near match does not count.
  p.clear();
  // "AA" is not taken as "A", so names must match whole. Each miss adds one alert and two tones:
  // two misses give 2 alerts and 4 tones, and asked[1] belongs to the second miss.
  EXPECT_FALSE(rb::extraer("AA"));
  EXPECT_FALSE(rb::extraer("X"));
  ASSERT_EQ(p.count("alert"), 2u);
  EXPECT_EQ(p.asked[1].text, "El formato X no existe");
  EXPECT_EQ(p.asked[1].title, rt::W("Atención....."));
  EXPECT_EQ(p.tones.size(), 4u);
  EXPECT_FALSE(exists("INFORMES/X"));
}

// A name containing "..", either slash kind, a drive colon, or only blanks is refused by both
// import and export. Each refusal adds one "stop", two per name. Neither the outside file nor the
// store changes.
TEST_F(ReportsTest, NamesWithPathPartsAreRefused) {
  makeStore({{"A", "aaa"}});
  write("secreto", "s");
  for (const char* n : {"../secreto", "..", "a/b", "a\\b", "C:X", "   "}) {
    p.clear();
    EXPECT_FALSE(rb::incluir(n)) << n;
    EXPECT_FALSE(rb::extraer(n)) << n;
    EXPECT_EQ(p.count("stop"), 2u) << n;
  }
  EXPECT_EQ(read("secreto"), "s");
  EXPECT_EQ(storeRecords(), (std::vector<Rec>{{"A", 0, 3}}));
}

TEST_F(ReportsTest, FailedImportLeavesStoreAndSourceUntouched) {
  makeStore({{"A", "aaa"}, {"B", "bb"}});
  write("INFORMES/B", "nuevo");
  // Because a directory holds the work file's name, the import fails after the source has been
  // read.
  std::filesystem::create_directory(dir + "/formato.dbt");  // the work file cannot be written
  EXPECT_FALSE(rb::incluir("B"));
  EXPECT_EQ(p.count("stop"), 1u);
  // The texts, the records and the source file all survive the failed import, so the source is not
  // removed before the store has been rewritten.
  EXPECT_EQ(read("zqFuente.dbt"), "aaabb");
  EXPECT_EQ(storeRecords(), (std::vector<Rec>{{"A", 0, 3}, {"B", 3, 2}}));
  EXPECT_EQ(read("INFORMES/B"), "nuevo");

  p.clear();
  // A missing source file gives one alert naming the format and one entry in sounds.
  EXPECT_FALSE(rb::incluir("FALTA"));
  ASSERT_EQ(p.count("alert"), 1u);
  EXPECT_EQ(p.asked[0].text, "El formato FALTA no existe");
  EXPECT_EQ(sounds.size(), 1u) << "MSGBEEP";
}

// From the cases: runs of empty lines shrink to a single blank line, leading and trailing
// whitespace lines are dropped, and an odd-length result gets one trailing space. For example,
// "a\r\n\r\nbc" has 7 bytes and becomes 8; "x\r\n" has 3 and becomes "x\r\n ". Empty input stays
// empty.
TEST(TidyScriptTest, ShrinksEmptyLinesTrimsAndEvensTheLength) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\r\n\r\n\r\n\r\nb", "a\r\n\r\nb"},
      {"a\r\n\r\n\r\nbc\r\n", "a\r\n\r\nbc "},
      {"\r\n \t ab\r\n\r\n", "ab"},
      {"ab\r\n \r\n \r\n", "ab"},
      {"ab   ", "ab"},
      {"abc", "abc "},
      {"  \r\n \r\n\t", ""},
      {"", ""},
      {"x\r\n\r\n \r\n ", "x\r\n "},
  };
  // The input is streamed with each failure so the failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(rb::tidyScript(c.in), c.out) << c.in;
}

// Emptying exports each text tidied. A loses its leading CR LF, its four CR LFs shrink to two, and
// its trailing CR LF goes, leaving 23 bytes padded to 24. B becomes an empty file. "cc" has even
// length and stays as it is. The existing INFORMES/A is overwritten.
TEST_F(ReportsTest, EmptyingExportsTidiedTextsThenEmptiesAndImportingBackRestores) {
  makeStore({{"A", "\r\nnA := 1\r\n\r\n\r\n\r\nnA := nA + 1\r\n"}, {"B", "  \r\n \r\n"}, {"C.RPU", "cc"}});
  write("INFORMES/A", "old file overwritten");
  p.answers = {2, 1};
  ASSERT_TRUE(rb::vaciar());
  EXPECT_EQ(read("INFORMES/A"), "nA := 1\r\n\r\nnA := nA + 1 ");
  EXPECT_EQ(read("INFORMES/B"), "");
  EXPECT_EQ(read("INFORMES/C.RPU"), "cc");
  // After the exports the store is empty: no records, an empty .dbt, and no .cdx.
  EXPECT_TRUE(storeRecords().empty());
  EXPECT_EQ(read("zqFuente.dbt"), "");
  EXPECT_FALSE(exists("zqFuente.cdx"));
  ASSERT_EQ(p.count("alert"), 2u);
  EXPECT_EQ(p.asked[1].text.rfind("Espacio consumido=", 0), 0u);

  // Importing back gives A 24 bytes at 0. B has length 0 and shares offset 24 with C.RPU, which
  // follows it.
  for (const char* n : {"A", "B", "C.RPU"}) ASSERT_TRUE(rb::incluir(n)) << n;
  EXPECT_EQ(storeRecords(), (std::vector<Rec>{{"A", 0, 24}, {"B", 24, 0}, {"C.RPU", 24, 2}}));
  EXPECT_EQ(read("zqFuente.dbt"), "nA := 1\r\n\r\nnA := nA + 1 cc");
  rt::declarePublic("nA", Value(0));
  // Both tidied lines still run, so nA ends at 2.
  call("EJECUTAR", {Value("a")});
  EXPECT_EQ(eval("nA").asInt(), 2);
}

// Answering 1 to the first question stops the emptying. Then a directory named INFORMES/B makes
// B's export fail, which stops with one "stop" before anything is emptied. The store keeps both
// records and all its texts.
TEST_F(ReportsTest, EmptyingStopsBeforeEmptyingWhenAWriteFailsOrTheAnswerIsNo) {
  makeStore({{"A", "aaa"}, {"B", "bb"}});
  p.answers = {1};
  EXPECT_FALSE(rb::vaciar());
  EXPECT_EQ(storeRecords().size(), 2u);
  std::filesystem::create_directory(dir + "/INFORMES/B");
  p.clear();
  p.answers = {2};
  EXPECT_FALSE(rb::vaciar());
  EXPECT_EQ(p.count("stop"), 1u);
  EXPECT_EQ(storeRecords().size(), 2u);
  EXPECT_EQ(read("zqFuente.dbt"), "aaabb");
}

// The shipped table and text file are copied in empty. Running an unknown name on them raises no
// question at all.
TEST_F(ReportsTest, ShippedEmptyStoreTakesImportsAndRuns) {
  std::filesystem::copy_file(std::string(RB_SHIP_DIR) + "/zqFuente.dbf", dir + "/zqFuente.dbf");
  std::filesystem::copy_file(std::string(RB_SHIP_DIR) + "/zqFuente.dbt", dir + "/zqFuente.dbt");
  EXPECT_TRUE(std::filesystem::is_directory(std::string(RB_SHIP_DIR) + "/INFORMES"));
  rt::declarePublic("nA", Value(0));
  call("EJECUTAR", {Value("NADA")});
  EXPECT_TRUE(p.asked.empty());
  // Ten bytes: eight visible characters plus CR LF.
  write("INFORMES/UNO", "nA := 11\r\n");
  ASSERT_TRUE(rb::incluir("UNO"));
  EXPECT_EQ(storeRecords(), (std::vector<Rec>{{"UNO", 0, 10}}));
  call("EJECUTAR", {Value("uno")});
  EXPECT_EQ(eval("nA").asInt(), 11);
}

// Hand-built records hold out-of-range numbers against a 7-byte text file. GRANDE starts at 0 with
// a huge length and reads all 7 bytes. LEJOS starts past the end and NEGATIVO at -5, and neither
// runs anything.
TEST_F(ReportsTest, DamagedStoreRecordsReadOnlyWhatTheTextFileHolds) {
  rt::declarePublic("nA", Value(0));
  makeTable("zqFuente.dbf", {{"NOMBRE", 'C', 12, 0}, {"BEGIN", 'N', 10, 0}, {"LENGTH", 'N', 10, 0}},
            {{Value("GRANDE"), Value(0), Value(9999999999LL)},
             {Value("LEJOS"), Value(9999999999LL), Value(5)},
             {Value("NEGATIVO"), Value(-5), Value(7)}});
  write("zqFuente.dbt", "nA := 7");
  call("EJECUTAR", {Value("GRANDE")});
  EXPECT_EQ(eval("nA").asInt(), 7);
  // nA is reset so that any effect of the next two runs would show.
  rt::setVar("nA", Value(0));
  call("EJECUTAR", {Value("LEJOS")});
  call("EJECUTAR", {Value("NEGATIVO")});
  EXPECT_EQ(eval("nA").asInt(), 0);
  // Export follows the same bounds: GRANDE writes the 7 bytes and LEJOS writes an empty file.
  EXPECT_TRUE(rb::extraer("GRANDE"));
  EXPECT_EQ(read("INFORMES/GRANDE"), "nA := 7");
  EXPECT_TRUE(rb::extraer("LEJOS"));
  EXPECT_EQ(read("INFORMES/LEJOS"), "");
}
