/*
 * Exercises the table engine end to end through temporary files: path lookup, creating and opening
 * tables, writing and reading each field type, navigation, deletion, indexes, work-area selection
 * and the error records raised on bad input. Each test creates its files under the fixture's
 * directory with engine().create, opens them with engine().use and then drives the current
 * WorkArea directly or through call() with a function name. Failures are checked through the
 * shared errors list and lastGen(), so tests clear that list before the step whose error they
 * count.
 */
#include <fstream>
#include <random>

#include "dbf/path.h"
#include "testutil.h"

using namespace rt;
using namespace rt::dbf;
using namespace dbftest;

class Tables : public DbfTest {};

// findPath matches each component without regard to case and accepts backslashes, returning an
// empty string when nothing matches; pathForCreate keeps the case of the existing directory "Data"
// but the given case of the new file name.
TEST_F(Tables, PathLayerMatchesComponentsWithoutCaseAndCreatesWithGivenCase) {
  std::filesystem::create_directories(path("Data"));
  std::ofstream(path("Data/DatVehic.dbf")) << "x";
  EXPECT_EQ(findPath(dir + "\\DATA\\datvehic.DBF"), path("Data/DatVehic.dbf"));
  EXPECT_EQ(findPath(dir + "/data/missing.dbf"), "");
  EXPECT_EQ(pathForCreate(dir + "\\data\\NewFile.Cdx"), path("Data/NewFile.Cdx"));
  EXPECT_EQ(fileBaseName("DATA\\DatVehic.dbf"), "DatVehic");
}

TEST_F(Tables, RoundTripOfEveryFieldTypeWithMemosAndAccents) {
  // Six fields give a header of 32 bytes plus one 32-byte descriptor per field, which the
  // terminator check at the end of this test depends on.
  auto f = fields({{"NOMBRE", 'C', 10, 0}, {"VALOR", 'N', 12, 2}, {"KM", 'N', 8, 0}, {"FECHA", 'D', 8, 0},
                   {"ACTIVO", 'L', 1, 0}, {"OBSERV1", 'M', 10, 0}});
  // A memo field makes create also write the companion memo file.
  ASSERT_TRUE(engine().create(path("Prueba.DBF"), f));
  EXPECT_TRUE(std::filesystem::exists(path("Prueba.FPT")));
  // Opened with a lowercase name to show lookup ignores case.
  ASSERT_TRUE(engine().use(true, path("prueba.dbf"), "P", 0, false));
  WorkArea* a = currentArea();
  std::string longMemo(5000, 'x');
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(a->append());
    // Field 1 is 10 wide, so every value longer than that is cut on write.
    EXPECT_TRUE(a->fieldPut(1, Value(W("Peñón ÁÉ") + std::to_string(i) + "overflowing")));
    EXPECT_TRUE(a->fieldPut(2, Value::num(1234.5 * i, 2)));
    EXPECT_TRUE(a->fieldPut(3, Value(i * 1000)));
    // 2024 is a leap year, so February 29 is a valid date for i = 2.
    EXPECT_TRUE(a->fieldPut(4, Value::date(2024, i, 29)));
    EXPECT_TRUE(a->fieldPut(5, Value(i % 2 == 1)));
    EXPECT_TRUE(a->fieldPut(6, Value(i == 2 ? longMemo : W("Nota ñ ") + std::to_string(i))));
  }
  // a new memo value gets new blocks; the old text stays readable until then
  a->goTo(1);
  // Record 2 holds the 5000-byte memo, so record 1's rewrite must not disturb it.
  EXPECT_TRUE(a->fieldPut(6, Value(std::string("cambiada"))));
  engine().closeAll();

  // With an empty alias, the alias comes from the file's base name in upper case.
  ASSERT_TRUE(engine().use(true, path("PRUEBA"), "", 1, false));
  a = currentArea();
  EXPECT_EQ(a->alias(), "PRUEBA");
  EXPECT_EQ(a->recCount(), 3u);
  a->goTo(2);
  EXPECT_EQ(a->fieldGet(1).asString(), W("Peñón ÁÉ2o"));  // cut to the width
  // 1234.5 * 2 = 2469.0, stored with two decimals in the 12-wide field.
  EXPECT_DOUBLE_EQ(a->fieldGet(2).asDouble(), 2469.0);
  EXPECT_EQ(a->fieldGet(3).asInt(), 2000);
  EXPECT_EQ(a->fieldGet(4).asDate().jd, Value::date(2024, 2, 29).asDate().jd);
  // i = 2 is even, so ACTIVO was written false.
  EXPECT_FALSE(a->fieldGet(5).asBool());
  EXPECT_EQ(a->fieldGet(6).asString(), longMemo);
  a->goTo(1);
  EXPECT_EQ(a->fieldGet(6).asString(), "cambiada");
  a->goTo(3);
  EXPECT_EQ(a->fieldGet(4).asDate().jd, Value::date(2024, 3, 29).asDate().jd);
  EXPECT_EQ(a->fieldGet(6).asString(), W("Nota ñ 3"));

  // header bytes as other dBase tools expect them
  std::ifstream in(path("Prueba.DBF"), std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(uint8_t(raw[0]), 0xF5);
  // The record-count bytes hold 3 for the three appended records.
  EXPECT_EQ(uint8_t(raw[4]), 3);
  // dBase files end with the 0x1A end-of-file marker.
  EXPECT_EQ(raw.back(), '\x1A');
  // The descriptor terminator sits right after the six field descriptors.
  EXPECT_EQ(raw[32 + 32 * 6], '\x0D');
}

// An empty table starts at the phantom record, which is both end and beginning of file.
TEST_F(Tables, BlankRecordAtEofAndWritesThereChangeNothing) {
  ASSERT_TRUE(engine().create(path("t.dbf"), fields({{"A", 'C', 5, 0}, {"N", 'N', 5, 1}, {"D", 'D', 8, 0},
                                                      {"L", 'L', 1, 0}, {"M", 'M', 10, 0}})));
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "T", 0, false));
  WorkArea* a = currentArea();
  EXPECT_TRUE(a->eof());
  EXPECT_TRUE(a->bof());
  // With no records the phantom record number is recCount + 1.
  EXPECT_EQ(a->recno(), 1u);
  EXPECT_EQ(a->fieldGet(1).asString(), "     ");
  EXPECT_EQ(a->fieldGet(2).asDouble(), 0.0);
  EXPECT_TRUE(a->fieldGet(3).asDate().empty());
  EXPECT_FALSE(a->fieldGet(4).asBool());
  EXPECT_EQ(a->fieldGet(5).asString(), "");
  // A write to the phantom record fails quietly: no record is added and no error is raised.
  EXPECT_FALSE(a->fieldPut(1, Value("abc")));
  EXPECT_EQ(a->recCount(), 0u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(Tables, NumberTooWideIsADataWidthErrorAndLeavesTheField) {
  // Width 6 with 2 decimals fits at most "999.99"; 1000.00 needs 7 characters.
  ASSERT_TRUE(engine().create(path("n.dbf"), fields({{"V", 'N', 6, 2}})));
  ASSERT_TRUE(engine().use(true, path("n.dbf"), "N", 0, false));
  WorkArea* a = currentArea();
  ASSERT_TRUE(a->append());
  EXPECT_TRUE(a->fieldPut(1, Value::num(999.99, 2)));
  EXPECT_FALSE(a->fieldPut(1, Value::num(1000.0, 2)));
  EXPECT_EQ(lastGen(), EG_DATAWIDTH);
  // The error record carries the table's file name.
  EXPECT_EQ(errors.back()->fileName, path("n.dbf"));
  EXPECT_DOUBLE_EQ(a->fieldGet(1).asDouble(), 999.99);
  EXPECT_TRUE(a->fieldPut(1, Value::num(-99.5, 2)));
  // Text into a numeric field is a type error, not a width error.
  EXPECT_FALSE(a->fieldPut(1, Value("text")));
  EXPECT_EQ(lastGen(), EG_DATATYPE);
}

TEST_F(Tables, StoredNumbersMatchPrintfRounding) {
  ASSERT_TRUE(engine().create(path("r.dbf"), fields({{"A", 'N', 16, 2}, {"B", 'N', 16, 0}, {"C", 'N', 16, 5}})));
  ASSERT_TRUE(engine().use(true, path("r.dbf"), "R", 0, false));
  WorkArea* a = currentArea();
  ASSERT_TRUE(a->append());
  // A fixed seed keeps the 3000 values the same on every run.
  std::mt19937_64 rng(5);
  const int decs[] = {2, 0, 5};
  for (int i = 0; i < 3000; ++i) {
    double d = double(int64_t(rng() % 2000000001) - 1000000000) / double(1 + rng() % 1000);
    // k / 1000 + 0.005 lands on a half at the third decimal, where rounding to two decimals is
    // hardest to match.
    if (i % 7 == 0) d = double(int64_t(rng() % 20001) - 10000) / 1000.0 + 0.005;  // near ties
    for (int f = 0; f < 3; ++f) {
      ASSERT_TRUE(a->fieldPut(f + 1, Value::num(d, decs[f])));
      char want[64];
      std::snprintf(want, sizeof want, "%16.*f", decs[f], d);
      std::string w(want);
      // With no nonzero digit printf can give "-0.00"; the stored form drops the minus and pads on
      // the left to keep 16 characters, for example d = -0.001 with 2 decimals.
      if (w.find_first_of("123456789") == std::string::npos) {
        auto m = w.find('-');
        if (m != std::string::npos) w = " " + w.erase(m, 1);
      }
      const FieldInfo& fi = a->table().fields()[size_t(f)];
      // Compares the raw record buffer at the field's offset, so the check is on stored text, not
      // a value read back.
      ASSERT_EQ(a->table().buffer().substr(size_t(fi.offset), 16), w) << d;
    }
  }
}

TEST_F(Tables, AreasSelectByNumberAliasAndZero) {
  ASSERT_TRUE(engine().create(path("a.dbf"), fields({{"X", 'C', 3, 0}})));
  for (int i = 0; i < 300; ++i) {
    // Passing 1 in the fourth argument opens the same file shared, so each call fills a new area,
    // 1 through 300.
    ASSERT_TRUE(engine().use(true, path("a.dbf"), "A" + std::to_string(i), 1, false)) << i;
  }
  EXPECT_EQ(engine().current(), 300);
  // Alias lookup ignores case; A17 was the 18th open, so it is area 18.
  EXPECT_EQ(engine().areaOf("a17"), 18);
  engine().close(5);
  // Selecting 0 picks the lowest free area, here 5, just freed by close(5).
  engine().select(0);
  EXPECT_EQ(engine().current(), 5);
  EXPECT_EQ(call("ALIAS", {Value(18)}).asString(), "A17");
  // USED reports on area 5, which is empty.
  EXPECT_FALSE(call("USED").asBool());
  call("DBSELECTAREA", {Value("a17")});
  EXPECT_EQ(engine().current(), 18);
  // an area number as text; blanks or a number no area can have are argument errors
  call("DBSELECTAREA", {Value(" 20 ")});
  EXPECT_EQ(engine().current(), 20);
  // Each bad text must raise exactly one argument error and leave area 20 selected.
  for (const char* bad : {"   ", "99999999999999999999", "2 1", "5000"}) {
    errors.clear();
    call("DBSELECTAREA", {Value(bad)});
    ASSERT_EQ(errors.size(), 1u) << bad;
    EXPECT_EQ(errors[0]->genCode, EG_ARG) << bad;
    EXPECT_EQ(errors[0]->operation, "DBSELECTAREA") << bad;
    EXPECT_EQ(engine().current(), 20) << bad;
  }
  // a duplicate alias is refused
  EXPECT_FALSE(engine().use(true, path("a.dbf"), "a17", 1, false));
  EXPECT_EQ(lastGen(), EG_DUPALIAS);
}

TEST_F(Tables, NaturalOrderNavigationDeleteRecallAndSetDeleted) {
  ASSERT_TRUE(engine().create(path("nav.dbf"), fields({{"K", 'N', 4, 0}})));
  ASSERT_TRUE(engine().use(true, path("nav.dbf"), "NAV", 0, false));
  WorkArea* a = currentArea();
  for (int i = 1; i <= 5; ++i) {
    a->append();
    a->fieldPut(1, Value(i));
  }
  a->goTop();
  // Only 4 moves are possible from record 1 of 5, so skip returns 4 and parks on the phantom
  // record 6.
  EXPECT_EQ(a->skip(10), 4);
  EXPECT_TRUE(a->eof());
  EXPECT_EQ(a->recno(), 6u);
  EXPECT_EQ(a->skip(-1), -1);
  EXPECT_EQ(a->recno(), 5u);
  a->goTop();
  // A skip back past the top moves nothing, returns 0 and sets bof while staying on record 1.
  EXPECT_EQ(a->skip(-1), 0);
  EXPECT_TRUE(a->bof());
  EXPECT_EQ(a->recno(), 1u);
  a->goTo(2);
  a->deleteRecord();
  a->goTo(4);
  a->deleteRecord();
  EXPECT_TRUE(a->deleted());
  // From here, deleted records are hidden from navigation and from keyCount.
  settings().deleted = true;
  std::vector<int> seen;
  for (a->goTop(); !a->eof(); a->skip(1)) seen.push_back(int(a->fieldGet(1).asInt()));
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(a->keyCount(), 3u);
  a->goTo(4);
  a->recall();
  seen.clear();
  for (a->goBottom(); !a->bof(); a->skip(-1)) seen.push_back(int(a->fieldGet(1).asInt()));
  EXPECT_EQ(seen, (std::vector<int>{5, 4, 3, 1}));
  // Pack removes the one record still deleted, record 2, so the record holding 3 moves from number
  // 3 to number 2.
  EXPECT_TRUE(a->pack());
  EXPECT_EQ(a->recCount(), 4u);
  a->goTo(2);
  EXPECT_EQ(a->fieldGet(1).asInt(), 3);
  EXPECT_TRUE(a->zap());
  EXPECT_EQ(a->recCount(), 0u);
  EXPECT_TRUE(a->eof());
}

// The ends of a walk pass hidden records, forward and back: top, bottom and a skip back
// past the top, in natural order and in ascending and descending index order.
TEST_F(Tables, WalkEndsPassHiddenRecordsInEveryDirection) {
  ASSERT_TRUE(engine().create(path("edge.dbf"), fields({{"N", 'N', 3, 0}})));
  ASSERT_TRUE(engine().use(true, path("edge.dbf"), "E", 0, false));
  WorkArea* a = currentArea();
  // Record numbers 1 to 6 hold these values in this order.
  for (int v : {30, 10, 50, 20, 40, 60}) {
    a->append();
    a->fieldPut(1, Value(v));
  }
  ASSERT_TRUE(a->orderCreate(path("edge.cdx"), "UP", "N", nullptr, false, "", nullptr, false));
  // The last argument true builds DOWN as a descending order on the same key.
  ASSERT_TRUE(a->orderCreate(path("edge.cdx"), "DOWN", "N", nullptr, false, "", nullptr, true));
  for (uint32_t r : {1u, 2u, 6u}) {  // 30 and 60 end the natural order, 10 the index
    a->goTo(r);
    a->deleteRecord();
  }
  settings().deleted = true;
  struct Case {
    int order, top, second, bottom;
  };
  auto n = [&] { return int(a->fieldGet(1).asInt()); };
  // With records 1, 2 and 6 hidden, only 50, 20 and 40 remain: natural order gives 50, 20, 40, UP
  // gives 20, 40, 50 and DOWN gives 50, 40, 20.
  for (Case c : {Case{0, 50, 20, 40}, Case{1, 20, 40, 50}, Case{2, 50, 40, 20}}) {
    SCOPED_TRACE(c.order);
    ASSERT_TRUE(a->setOrder(c.order));
    a->goBottom();
    EXPECT_EQ(n(), c.bottom);
    EXPECT_FALSE(a->bof() || a->eof());
    a->goTop();
    EXPECT_EQ(n(), c.top);
    EXPECT_EQ(a->skip(1), 1);
    EXPECT_EQ(n(), c.second);
    // From the second visible record only one step back is possible, so skip returns -1 and stops
    // on the top with bof set.
    EXPECT_EQ(a->skip(-5), -1);
    EXPECT_TRUE(a->bof());
    EXPECT_EQ(n(), c.top);
    // From the top, two visible records follow the first, so skip(5) returns 2 and ends at end of
    // file.
    EXPECT_EQ(a->skip(5), 2);
    EXPECT_TRUE(a->eof());
  }
  for (uint32_t r : {3u, 4u, 5u}) {
    a->goTo(r);
    a->deleteRecord();
  }
  for (int order : {0, 1, 2}) {  // nothing visible: both ends are end of file
    SCOPED_TRACE(order);
    a->setOrder(order);
    a->goBottom();
    EXPECT_TRUE(a->eof() && a->bof());
    a->goTop();
    EXPECT_TRUE(a->eof() && a->bof());
  }
}

TEST_F(Tables, PackAndZapNeedExclusiveUse) {
  ASSERT_TRUE(engine().create(path("s.dbf"), fields({{"K", 'N', 4, 0}})));
  // Opened shared here, so pack and zap must refuse.
  ASSERT_TRUE(engine().use(true, path("s.dbf"), "S", 1, false));
  EXPECT_FALSE(currentArea()->pack());
  EXPECT_EQ(lastGen(), EG_SHARED);
  EXPECT_FALSE(currentArea()->zap());
}

TEST_F(Tables, MissingAndDamagedFilesAreRunTimeErrorsWithTheFileName) {
  EXPECT_FALSE(engine().use(true, path("nada.dbf"), "", 1, false));
  EXPECT_EQ(lastGen(), EG_OPEN);
  // The operating system's file-not-found code is kept in osCode.
  EXPECT_EQ(errors.back()->osCode, 2);
  EXPECT_FALSE(engine().netErr());
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.dbf", ""},
      {"short.dbf", std::string("\x03\x7c\x01\x01", 4)},
      {"badver.dbf", std::string(64, '\x77')},
      {"nofields.dbf", std::string("\x03\x7c\x01\x01\x00\x00\x00\x00\x21\x00\x02\x00", 12) + std::string(20, '\0') + "\x0D"},
  };
  // Each damaged file must fail to open with a corruption error naming that file.
  for (auto& c : cases) {
    std::ofstream(path(c.name), std::ios::binary) << c.bytes;
    errors.clear();
    EXPECT_FALSE(engine().use(true, path(c.name), "", 1, false)) << c.name;
    ASSERT_FALSE(errors.empty()) << c.name;
    EXPECT_EQ(errors.back()->genCode, EG_CORRUPTION) << c.name;
    EXPECT_EQ(errors.back()->fileName, path(c.name));
  }
  // a memo reference beyond the memo file: the read is an error, the record stays readable
  ASSERT_TRUE(engine().create(path("mm.dbf"), fields({{"A", 'C', 2, 0}, {"M", 'M', 10, 0}})));
  ASSERT_TRUE(engine().use(true, path("mm.dbf"), "MM", 0, false));
  currentArea()->append();
  currentArea()->fieldPut(1, Value("ok"));
  currentArea()->fieldPut(2, Value("texto"));
  // Offset 3 follows the deletion flag byte and the 2-wide field A, so these 10 bytes overwrite
  // the memo field's block reference with a number beyond the memo file.
  currentArea()->table().buffer().replace(3, 10, "    999999");
  // Field 1 is put again after the raw edit; the test relies on this to write the edited buffer
  // when the area closes.
  currentArea()->fieldPut(1, Value("ok"));
  engine().closeAll();
  ASSERT_TRUE(engine().use(true, path("mm.dbf"), "MM", 1, false));
  errors.clear();
  // The failed memo read gives NIL and an error, yet field 1 of the same record still reads back.
  EXPECT_TRUE(currentArea()->fieldGet(2).isNil());
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back()->genCode, EG_CORRUPTION);
  EXPECT_EQ(currentArea()->fieldGet(1).asString(), "ok");
  engine().closeAll();
  // a memo table without its memo file
  ASSERT_TRUE(engine().create(path("m.dbf"), fields({{"M", 'M', 10, 0}})));
  // Removing the memo file alone must make a later open of the table fail.
  std::filesystem::remove(path("m.fpt"));
  errors.clear();
  EXPECT_FALSE(engine().use(true, path("m.dbf"), "", 1, false));
  ASSERT_FALSE(errors.empty());
}

TEST_F(Tables, StructureAndRegisteredFunctions) {
  Value st = Value::array({Value::array({Value("PLACA"), Value("C"), Value(7), Value(0)}),
                           Value::array({Value("VALOR"), Value("N"), Value(12), Value(2)})});
  EXPECT_TRUE(call("DBCREATE", {Value(path("f.dbf")), st}).asBool());
  // The arguments follow DBUSEAREA's usual order: new area, driver, file, alias, shared,
  // read-only.
  call("DBUSEAREA", {Value(true), Value(), Value(path("f.dbf")), Value("F"), Value(true), Value(false)});
  EXPECT_FALSE(call("NETERR").asBool());
  Value s = call("DBSTRUCT");
  ASSERT_EQ(s.asArray()->items.size(), 2u);
  EXPECT_EQ(s.asArray()->items[1].asArray()->items[0].asString(), "VALOR");
  EXPECT_EQ(s.asArray()->items[1].asArray()->items[3].asInt(), 2);
  EXPECT_TRUE(call("DBAPPEND").asBool());
  // FIELDPOS matches the name without regard to case.
  EXPECT_EQ(call("FIELDPOS", {Value("valor")}).asInt(), 2);
  call("FIELDPUT", {Value(1), Value("ABC-123")});
  EXPECT_EQ(call("FIELDGET", {Value(1)}).asString(), "ABC-123");
  EXPECT_EQ(call("FIELDNAME", {Value(2)}).asString(), "VALOR");
  EXPECT_EQ(call("FCOUNT").asInt(), 2);
  EXPECT_EQ(call("RDDNAME").asString(), "ENGINE");
  EXPECT_EQ(call("RECCOUNT").asInt(), 1);
  // appending from another table by field name, deleted records skipped
  ASSERT_TRUE(engine().create(path("g.dbf"), fields({{"VALOR", 'N', 12, 2}, {"OTRO", 'C', 3, 0}, {"PLACA", 'C', 7, 0}})));
  ASSERT_TRUE(engine().use(true, path("g.dbf"), "G", 0, false));
  for (int i = 0; i < 3; ++i) {
    currentArea()->append();
    currentArea()->fieldPut(1, Value(i + 10));
    currentArea()->fieldPut(3, Value("P" + std::to_string(i)));
    // Record 2 of g.dbf is marked deleted so the append below must skip it.
    if (i == 1) currentArea()->deleteRecord();
  }
  engine().close(0);
  engine().selectAlias("F");
  // __DBAPP copies by matching field names, so VALOR and PLACA are taken and OTRO is ignored; 2 of
  // 3 records are appended, making 3 with the one already there.
  EXPECT_EQ(call("__DBAPP", {Value(path("g.dbf"))}).asInt(), 2);
  EXPECT_EQ(currentArea()->recCount(), 3u);
  currentArea()->goTo(3);
  EXPECT_EQ(trimRight(currentArea()->fieldGet(1).asString()), "P2");
  // Record 3 comes from g.dbf's third record, whose VALOR was 2 + 10.
  EXPECT_EQ(currentArea()->fieldGet(2).asInt(), 12);
}
