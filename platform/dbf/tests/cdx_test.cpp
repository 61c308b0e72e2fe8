/*
 * Tests the dbf engine's compound index tags through `WorkArea`. The tests cover tag creation and
 * reopening, seeks, scopes, filters, relations, unique and descending tags, random edits, damaged
 * files, one-pass rebuilds, very wide keys and tags created again under a name their file already
 * holds. A typical test follows one path: `engine().create` and `engine().use` open a table as the
 * current area, `append` and `fieldPut` fill it, and `orderCreate` adds tags. Then `walk` steps
 * through an order and is compared with `expected`, a plain sort of keys built from the fields. An
 * area must be opened before tags are made on it. After `closeAll` the tags come back only through
 * `orderListAdd`. The `errors` list of the `DbfTest` fixture, the engine's current area,
 * `settings().deleted`, the expression compiler hook and the sort thread count are state shared
 * across calls, and some tests change them.
 */
#include <algorithm>
#include <fstream>
#include <map>
#include <random>

#include "rt/compile.h"
#include "rt/vars.h"
#include "testutil.h"

using namespace rt;
using namespace rt::dbf;
using namespace dbftest;

namespace {

// The expense layout the program indexes most.
std::vector<FieldInfo> expenseFields() {
  // Field numbers used by `fieldPut` and `fieldGet` count from 1 in this order: 1 date, 2 plate, 3
  // type, 4 amount with two decimals. The memo field is never written by these tests.
  return fields({{"FECH_EGR", 'D', 8, 0}, {"PLACA", 'C', 7, 0}, {"TIP_EGR", 'C', 60, 0}, {"VALOR", 'N', 12, 2},
                 {"OBSERV1", 'M', 10, 0}});
}

// Name and key pairs. `createTags` adds them in this order, so tag numbers 1 to 4 follow the rows.
// Tests rely on FechTipEgr being order 2 and PlacaFech being order 3.
const char* kTags[][2] = {{"FechEgre", "DtoS(FECH_EGR)"},
                          {"FechTipEgr", "DtoS(FECH_EGR)+TIP_EGR"},
                          {"PlacaFech", "PLACA+DtoS(FECH_EGR)"},
                          {"TipoEgreso", "TIP_EGR"}};

// Record numbers of an order walked from the top with deleted records visible.
std::vector<uint32_t> walk(WorkArea* a) {
  std::vector<uint32_t> r;
  // Follows whatever the area applies: current order, scope and filter. With order 0 it gives the
  // natural order.
  for (a->goTop(); !a->eof(); a->skip(1)) r.push_back(a->recno());
  return r;
}

// What a fresh sort of the keys gives: (key, recno) ascending, deleted records out.
std::vector<uint32_t> expected(WorkArea* a, const std::function<std::string()>& key, bool unique = false) {
  // Pairs sort by key and then by record number, so equal keys are ordered by record number in the
  // expected list.
  std::vector<std::pair<std::string, uint32_t>> v;
  uint32_t n = a->recCount();
  for (uint32_t r = 1; r <= n; ++r) {
    a->goTo(r);
    // Skipped because the tags compared against this list carry the FOR condition `!Deleted()`.
    if (a->deleted()) continue;
    v.push_back({key(), r});
  }
  std::sort(v.begin(), v.end());
  std::vector<uint32_t> out;
  for (size_t i = 0; i < v.size(); ++i)
    if (!unique || i == 0 || v[i].first != v[i - 1].first) out.push_back(v[i].second);
  return out;
}

// The text comes back padded to the field's width, which is why other checks call `trimRight`
// before comparing.
std::string field(WorkArea* a, int i) { return a->fieldGet(i).asString(); }
// The date in DtoS form. For example, 2024-01-06 gives "20240106", the form the composite keys
// concatenate.
std::string dtos(WorkArea* a, int i) { return dateToDtos(a->fieldGet(i).asDate()); }

}  // namespace

// Fixture over `DbfTest` for the expense table and its four-tag bag DatEgr1x.cdx.
class Indexes : public DbfTest {
 protected:
  WorkArea* openExpenses(bool exclusive = true) {
    // Creates the table only when the file is missing, so a second call in one test reopens the
    // records already there.
    if (!std::filesystem::exists(path("DatEgre1.dbf"))) {
      EXPECT_TRUE(engine().create(path("DatEgre1.dbf"), expenseFields()));
    }
    // The fourth argument is 0 for an exclusive open and 1 for a shared one. The alias is EG.
    EXPECT_TRUE(engine().use(true, path("DatEgre1.dbf"), "EG", exclusive ? 0 : 1, false));
    return currentArea();
  }
  void addExpense(WorkArea* a, int y, int m, int d, const std::string& placa, const std::string& tipo, double v) {
    // `ASSERT_TRUE` inside a void helper only returns from the helper, so a failed append skips
    // the field writes for that record.
    ASSERT_TRUE(a->append());
    a->fieldPut(1, Value::date(y, m, d));
    a->fieldPut(2, Value(placa));
    a->fieldPut(3, Value(tipo));
    a->fieldPut(4, Value::num(v, 2));
  }
  void createTags(WorkArea* a) {
    // Every tag goes into the same bag with the FOR condition `!Deleted()`, so deleted records
    // leave all four tags.
    for (auto& t : kTags) ASSERT_TRUE(a->orderCreate(path("DatEgr1x.cdx"), t[0], t[1], nullptr, false, "!Deleted()", nullptr, false));
  }
};

// 3000 records from a fixed seed, so every run builds the same table and the same tags.
TEST_F(Indexes, TagsKeepCreationOrderAndMatchAFreshSort) {
  WorkArea* a = openExpenses();
  std::mt19937 rng(7);
  const char* placas[] = {"ABC-123", "XYZ-999", "KLM-555", "ABC-124"};
  const char* tipos[] = {"COMBUSTIBLE", "LLANTAS", "SEGUROS", "ACEITE"};
  for (int i = 0; i < 3000; ++i)
    addExpense(a, 2020 + int(rng() % 5), 1 + int(rng() % 12), 1 + int(rng() % 28), placas[rng() % 4], tipos[rng() % 4],
               double(rng() % 100000) / 100);
  createTags(a);
  // Dropping the open tags and adding the bag back makes the checks below read the tags from the
  // file rather than from the state left by creation.
  a->orderListClear();
  ASSERT_TRUE(a->orderListAdd(path("dategr1X")));  // extension added, case ignored
  // Four tags come back in creation order.
  ASSERT_EQ(a->orderCount(), 4);
  // The first tag of the bag takes focus when the bag is added.
  EXPECT_EQ(a->order(), 1);
  for (int i = 0; i < 4; ++i) {
    // Tag names come back upper-cased, while key and FOR texts come back as they were given.
    EXPECT_EQ(a->orderName(i + 1), rt::upper(kTags[i][0]));
    EXPECT_EQ(a->orderKey(i + 1), kTags[i][1]);
    EXPECT_EQ(a->orderFor(i + 1), "!Deleted()");
  }
  a->setOrder(2);
  // Order 2 is FechTipEgr, so the expected key is the DtoS date followed by the type field.
  EXPECT_EQ(walk(a), expected(a, [&] { return dtos(a, 1) + field(a, 3); }));
  a->setOrder(3);
  EXPECT_EQ(walk(a), expected(a, [&] { return field(a, 2) + dtos(a, 1); }));
  // backwards gives the reverse
  std::vector<uint32_t> back;
  // Walks up from the bottom with `skip(-1)` until `bof`. Reversed, this list must match the
  // forward sort.
  for (a->goBottom(); !a->bof(); a->skip(-1)) back.push_back(a->recno());
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, expected(a, [&] { return field(a, 2) + dtos(a, 1); }));
  // `keyCount` counts all 3000 keys because no record was deleted.
  EXPECT_EQ(a->keyCount(), 3000u);
}

// The arguments to `seek` are the value, soft and last. Under PlacaFech the keys sort as record 1
// (ABC-123, 20240105), record 2 (ABC-123, 20240106), record 4 (ABC-123, 20240107), record 3
// (XYZ-999, 20240201).
TEST_F(Indexes, SeekExactPrefixSoftLastAndFound) {
  WorkArea* a = openExpenses();
  addExpense(a, 2024, 1, 5, "ABC-123", "LLANTAS", 1);
  addExpense(a, 2024, 1, 6, "ABC-123", "ACEITE", 2);
  addExpense(a, 2024, 2, 1, "XYZ-999", "LLANTAS", 3);
  addExpense(a, 2024, 1, 7, "ABC-123", "SEGUROS", 4);
  createTags(a);
  // The tag is looked up by name in lower case although it was created as PlacaFech.
  ASSERT_TRUE(a->setOrder(a->orderNumber("placafech")));
  EXPECT_TRUE(a->seek(Value("ABC-123"), false, false));  // the dash is part of the key
  EXPECT_TRUE(a->found());
  EXPECT_EQ(a->recno(), 1u);
  // With last set, the seek goes to the final entry of the ABC-123 prefix, which is record 4.
  EXPECT_TRUE(a->seek(Value("ABC-123"), false, true));
  EXPECT_EQ(a->recno(), 4u);
  // A full key of plate plus DtoS date hits exactly one entry, record 2.
  EXPECT_TRUE(a->seek(Value("ABC-12320240106"), false, false));
  EXPECT_EQ(a->recno(), 2u);
  // "ABC-2" sorts after every "ABC-1..." key and before "XYZ", so a hard seek fails and leaves the
  // area at end of file.
  EXPECT_FALSE(a->seek(Value("ABC-2"), false, false));
  EXPECT_TRUE(a->eof());
  EXPECT_FALSE(a->found());
  // A soft seek still returns false but stops on the next key, XYZ-999, which is record 3.
  EXPECT_FALSE(a->seek(Value("ABC-2"), true, false));
  EXPECT_FALSE(a->eof());
  EXPECT_EQ(a->recno(), 3u);
  // Nothing sorts after "ZZZ", so even a soft seek ends at end of file.
  EXPECT_FALSE(a->seek(Value("ZZZ"), true, false));
  EXPECT_TRUE(a->eof());
  // through the registered functions
  EXPECT_TRUE(call("DBSEEK", {Value("XYZ")}).asBool());
  EXPECT_TRUE(call("FOUND").asBool());
  // ORDSETFOCUS returns the previous tag's name and moves focus to FechEgre.
  EXPECT_EQ(call("ORDSETFOCUS", {Value("FechEgre")}).asString(), "PLACAFECH");
  // Under FechEgre the key is the bare DtoS text, so "20240106" finds record 2.
  EXPECT_TRUE(call("DBSEEK", {Value("20240106")}).asBool());
  EXPECT_EQ(call("RECNO").asInt(), 2);
}

TEST_F(Indexes, DeletedRecordLeavesTagsAtOnceAndRebuildAgrees) {
  // Opened shared, so record changes are bracketed by `lockRecord` and `unlock`.
  WorkArea* a = openExpenses(false);
  for (int i = 0; i < 20; ++i) {
    // Record i+1 gets plate AAA-111 when i is odd and BBB-222 when i is even, with day i+1 of
    // March 2024.
    addExpense(a, 2024, 3, 1 + i, i % 2 ? "AAA-111" : "BBB-222", "LLANTAS", i);
  }
  // Releases the locks held from the appends before the tag is built.
  a->unlock();
  a->orderCreate(path("DatEgr1x.cdx"), "PlacaFech", "PLACA+DtoS(FECH_EGR)", nullptr, false, "!Deleted()", nullptr, false);
  a->goTo(5);
  ASSERT_TRUE(a->lockRecord(0, true));
  a->deleteRecord();
  a->unlock();
  // The delete leaves the tag as soon as it is made: 20 keys become 19, with no reindex.
  EXPECT_EQ(a->keyCount(), 19u);
  auto w = walk(a);
  EXPECT_EQ(std::count(w.begin(), w.end(), 5u), 0);
  // changing a key field moves the record within the order
  a->goTo(2);
  ASSERT_TRUE(a->lockRecord(0, true));
  // Record 2 held AAA-111. AAA-000 sorts before every other plate, so the record must move to the
  // top of the order.
  a->fieldPut(2, Value("AAA-000"));
  a->unlock();
  a->goTop();
  EXPECT_EQ(a->recno(), 2u);
  EXPECT_EQ(walk(a), expected(a, [&] { return field(a, 2) + dtos(a, 1); }));
}

// Rows 1 and 3 share RENAULT LOGAN, and rows 2 and 5 share the brand MAZDA. These duplicates drive
// the unique count and the descending seek checks.
TEST_F(Indexes, UniqueDescendingAndCountsWithinScope) {
  ASSERT_TRUE(engine().create(path("veh.dbf"), fields({{"MARCA", 'C', 10, 0}, {"LINEA", 'C', 10, 0}})));
  ASSERT_TRUE(engine().use(true, path("veh.dbf"), "V", 0, false));
  WorkArea* a = currentArea();
  const char* rows[][2] = {{"RENAULT", "LOGAN"}, {"MAZDA", "3"}, {"RENAULT", "LOGAN"}, {"CHEVROLET", "SPARK"},
                           {"MAZDA", "2"}, {"RENAULT", "SANDERO"}};
  for (auto& r : rows) {
    a->append();
    a->fieldPut(1, Value(r[0]));
    a->fieldPut(2, Value(r[1]));
  }
  ASSERT_TRUE(a->orderCreate(path("vehx.cdx"), "MarLin", "MARCA+LINEA", nullptr, false, "!Deleted()", nullptr, false));
  ASSERT_TRUE(a->orderCreate(path("vehx.cdx"), "MarLinU", "MARCA+LINEA", nullptr, true, "!Deleted()", nullptr, false));
  // The third tag takes its descending flag from the area's `cond` settings, since the last
  // `orderCreate` argument is false.
  a->cond.descending = true;
  a->cond.active = true;
  // The third tag has an empty FOR text, so deleted records stay in MarDesc.
  ASSERT_TRUE(a->orderCreate(path("vehx.cdx"), "MarDesc", "MARCA", nullptr, false, "", nullptr, false));
  a->setOrder(1);
  EXPECT_EQ(a->keyCount(), 6u);
  a->setOrder(2);
  // The unique tag drops record 3 because it repeats record 1's key.
  EXPECT_EQ(a->keyCount(), 5u);  // two vehicles of one brand and line give one entry
  EXPECT_TRUE(a->orderUnique(2));
  // deleting the entry's record brings in the other one of the same key
  a->goTo(1);
  // Record 1 is the unique entry for RENAULT LOGAN. Once it is deleted, record 3 must take its
  // place, so the count stays 5.
  a->deleteRecord();
  EXPECT_EQ(a->keyCount(), 5u);
  EXPECT_EQ(walk(a), expected(a, [&] { return field(a, 1) + field(a, 2); }, true));
  a->goTo(1);
  // After the recall, the walk must again match a unique sort, in which the lowest record number
  // wins.
  a->recall();
  EXPECT_EQ(walk(a), expected(a, [&] { return field(a, 1) + field(a, 2); }, true));

  a->setOrder(3);
  // MarDesc is descending, so RENAULT comes first and CHEVROLET last.
  EXPECT_TRUE(a->orderDescending(3));
  a->goTop();
  EXPECT_EQ(trimRight(field(a, 1)), "RENAULT");
  a->goBottom();
  EXPECT_EQ(trimRight(field(a, 1)), "CHEVROLET");
  EXPECT_TRUE(a->seek(Value("MAZDA"), false, false));
  EXPECT_EQ(a->recno(), 5u);  // the last MAZDA physically comes first walking down
  // Walking down from RENAULT, NISSAN would fall before MAZDA, so the soft seek stops on a MAZDA
  // entry.
  EXPECT_FALSE(a->seek(Value("NISSAN"), true, false));
  EXPECT_EQ(trimRight(field(a, 1)), "MAZDA");  // soft: the next key walking down

  // scope as a prefix, key positions and goto key position
  a->setOrder(1);
  // Scope 0 is the top and scope 1 the bottom, each compared as a key prefix. MAZDA through
  // RENAULT keeps five entries in this order: records 5, 2, 1, 3, 6. Only CHEVROLET is left out.
  a->setScope(0, Value("MAZDA"));
  a->setScope(1, Value("RENAULT"));
  EXPECT_EQ(a->keyCount(), 5u);
  a->goTop();
  EXPECT_EQ(a->recno(), 5u);
  EXPECT_EQ(a->keyNo(), 1u);
  // The skip moves four entries, from key 1 to key 5. The fifth step leaves the scope, so it is
  // not counted and the area is at end of file.
  EXPECT_EQ(a->skip(100), 4);
  EXPECT_TRUE(a->eof());
  // Key position 3 inside the scope is RENAULT LOGAN.
  EXPECT_TRUE(a->keyGoto(3));
  EXPECT_EQ(a->keyNo(), 3u);
  EXPECT_EQ(trimRight(field(a, 1)), "RENAULT");
  // A bottom of MAZDA leaves only the two MAZDA entries.
  a->setScope(1, Value("MAZDA"));
  EXPECT_EQ(a->keyCount(), 2u);
  // An empty `Value` clears each scope, so all six keys count again.
  a->setScope(0, Value());
  a->setScope(1, Value());
  EXPECT_EQ(a->keyCount(), 6u);
}

TEST_F(Indexes, DateAndNumericKeysSortByValue) {
  WorkArea* a = openExpenses();
  addExpense(a, 2024, 1, 5, "A", "X", -5);
  addExpense(a, 1999, 12, 31, "B", "X", 100);
  addExpense(a, 2024, 1, 4, "C", "X", 7.25);
  // Blanks the date of the record just appended, record 3. The date order is therefore record 3,
  // then 1999 (record 2), then 2024 (record 1).
  a->fieldPut(1, Value(Date{}));  // an empty date sorts first
  ASSERT_TRUE(a->orderCreate(path("k.cdx"), "F", "FECH_EGR", nullptr, false, "", nullptr, false));
  EXPECT_EQ(walk(a), (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_TRUE(a->seek(Value::date(2024, 1, 5), false, false));
  EXPECT_EQ(a->recno(), 1u);
  // The key is handed back as a date, compared through its `jd` member.
  EXPECT_EQ(a->keyValue().asDate().jd, Value::date(2024, 1, 5).asDate().jd);
  // Amounts -5, 100 and 7.25 must sort as numbers, giving records 1, 3, 2.
  ASSERT_TRUE(a->orderCreate(path("k.cdx"), "V", "VALOR", nullptr, false, "", nullptr, false));
  EXPECT_EQ(walk(a), (std::vector<uint32_t>{1, 3, 2}));
  EXPECT_TRUE(a->seek(Value(7.25), false, false));
  EXPECT_EQ(a->recno(), 3u);
  // No key equals 8. The soft seek stops on the next larger value, 100, which is record 2, and
  // returns false.
  EXPECT_FALSE(a->seek(Value(8), true, false));
  EXPECT_EQ(a->recno(), 2u);
}

TEST_F(Indexes, FilterHidesRecordsButNotFromKeyCounts) {
  WorkArea* a = openExpenses();
  // Records 1 to 3 get plate AAA and records 4 to 10 get BBB. Record i+1 has amount i.
  for (int i = 0; i < 10; ++i) addExpense(a, 2024, 1, 1 + i, i < 3 ? "AAA" : "BBB", "X", i);
  createTags(a);
  a->setOrder(a->orderNumber("PlacaFech"));
  // The block tests the trimmed plate because the stored field is padded to seven characters.
  auto blk = makeBlock([a](Args) { return Value(trimRight(a->fieldGet(2).asString()) == "BBB"); }, "PLACA='BBB'");
  a->setFilter(blk, "PLACA='BBB'");
  EXPECT_EQ(a->filterText(), "PLACA='BBB'");
  EXPECT_EQ(walk(a).size(), 7u);
  // The filter hides records from a walk but not from `keyCount`, which stays at all ten tag keys.
  EXPECT_EQ(a->keyCount(), 10u);
  // locate and DbEval run in the current order over visible records
  auto isFive = makeBlock([a](Args) { return Value(a->fieldGet(4).asDouble() == 5.0); });
  // Amount 5 belongs to record 6, a BBB record, so `locate` can reach it through the filter.
  EXPECT_TRUE(a->locate(isFive, nullptr, 0, 0, false));
  EXPECT_EQ(a->recno(), 6u);
  long n = 0;
  a->eval(makeBlock([&](Args) { ++n; return Value(); }), nullptr, nullptr, 0, 0, false);
  // `eval` runs the block once per record the filter leaves visible, which is seven times.
  EXPECT_EQ(n, 7);
  a->clearFilter();
  EXPECT_EQ(walk(a).size(), 10u);
}

TEST_F(Indexes, RelationMovesTheChildAndIntrospectionListsIt) {
  ASSERT_TRUE(engine().create(path("own.dbf"), fields({{"DOC_NUM", 'C', 15, 0}, {"NOMBRE", 'C', 20, 0}})));
  ASSERT_TRUE(engine().use(true, path("own.dbf"), "OWN", 0, false));
  WorkArea* own = currentArea();
  // OWN record 1 has number "9" and record 2 has "1". The match below is the second record, so a
  // hit cannot come from the first position.
  for (auto [d, n] : {std::pair{"9", "NUEVE"}, {"1", "UNO"}}) {
    own->append();
    own->fieldPut(1, Value(d));
    own->fieldPut(2, Value(n));
  }
  own->orderCreate(path("ownx.cdx"), "Nit", "DOC_NUM", nullptr, false, "!Deleted()", nullptr, false);
  ASSERT_TRUE(engine().create(path("veh.dbf"), fields({{"PLACA", 'C', 7, 0}, {"DOC_PROP", 'C', 15, 0}})));
  ASSERT_TRUE(engine().use(true, path("veh.dbf"), "VEH", 0, false));
  WorkArea* veh = currentArea();
  veh->append();
  veh->fieldPut(1, Value("AAA"));
  veh->fieldPut(2, Value("1"));
  // The relation seeks the block's value, the vehicle's DOC_PROP, in the child area. Moving VEH to
  // its record must bring OWN to number "1".
  ASSERT_TRUE(veh->setRelation(own->number(), makeBlock([veh](Args) { return veh->fieldGet(2); }), "DOC_PROP"));
  veh->goTop();
  EXPECT_EQ(trimRight(own->fieldGet(2).asString()), "UNO");
  // VEH is the current area here, so relation 1 is the one just set. DBRELATION returns its text
  // and DBRSELECT the child's area number.
  EXPECT_EQ(call("DBRELATION", {Value(1)}).asString(), "DOC_PROP");
  EXPECT_EQ(call("DBRSELECT", {Value(1)}).asInt(), own->number());
}

// Random appends, edits, deletes and packs: every tag equals a rebuild from scratch.
TEST_F(Indexes, PropertyRandomChangesKeepEveryTagEqualToARebuild) {
  // N has no decimals and width 6, which fits the values -1000 to 999 written below.
  ASSERT_TRUE(engine().create(path("p.dbf"), fields({{"A", 'C', 12, 0}, {"B", 'C', 3, 0}, {"N", 'N', 6, 0}, {"D", 'D', 8, 0}})));
  ASSERT_TRUE(engine().use(true, path("p.dbf"), "P", 0, false));
  WorkArea* a = currentArea();
  // Tags in order: 1 AB, 2 BU (unique), 3 NUM (no FOR, so deleted records stay), 4 FECHA.
  ASSERT_TRUE(a->orderCreate(path("px.cdx"), "AB", "A+B", nullptr, false, "!Deleted()", nullptr, false));
  ASSERT_TRUE(a->orderCreate(path("px.cdx"), "BU", "B", nullptr, true, "!Deleted()", nullptr, false));
  ASSERT_TRUE(a->orderCreate(path("px.cdx"), "NUM", "N", nullptr, false, "", nullptr, false));
  ASSERT_TRUE(a->orderCreate(path("px.cdx"), "FECHA", "DtoS(D)+A", nullptr, false, "!Deleted()", nullptr, false));
  std::mt19937 rng(12345);
  // Strings of 1 to `len` letters from A to D. The small alphabet makes duplicate keys frequent.
  auto rstr = [&](int len) {
    std::string s;
    int n = 1 + int(rng() % unsigned(len));
    for (int i = 0; i < n; ++i) s.push_back(char('A' + rng() % 4));
    return s;
  };
  auto check = [&](int step) {
    // Gives a text that sorts like the number. Adding 1e9 makes every value positive, and zero
    // padding to width 20 aligns the digits. For example, -1000 gives 0000000999999000.000 and 5
    // gives 0000001000000005.000.
    auto num = [&] {
      std::string k;
      double d = a->fieldGet(3).asDouble();
      char b[32];
      std::snprintf(b, sizeof b, "%020.3f", d + 1e9);
      return std::string(b);
    };
    a->setOrder(1);
    // Each failure message carries the step number, so the first divergence points to a point in
    // the random sequence.
    ASSERT_EQ(walk(a), expected(a, [&] { return field(a, 1) + field(a, 2); })) << "step " << step;
    a->setOrder(2);
    // BU is unique, so `expected` keeps the lowest record number of each B value.
    ASSERT_EQ(walk(a), expected(a, [&] { return field(a, 2); }, true)) << "step " << step;
    a->setOrder(4);
    ASSERT_EQ(walk(a), expected(a, [&] { return dtos(a, 4) + field(a, 1); })) << "step " << step;
    a->setOrder(3);
    std::vector<std::pair<std::string, uint32_t>> v;
    // NUM has no FOR condition, so deleted records stay in it. The list is therefore built here
    // over every record instead of through `expected`, which drops them.
    for (uint32_t r = 1; r <= a->recCount(); ++r) {
      a->goTo(r);
      v.push_back({num(), r});
    }
    std::sort(v.begin(), v.end());
    std::vector<uint32_t> e;
    for (auto& p : v) e.push_back(p.second);
    ASSERT_EQ(walk(a), e) << "step " << step;
  };
  for (int step = 0; step < 1500; ++step) {
    // About 45% appends (always on an empty table), 30% single-field edits, 18% delete or recall
    // toggles, 2% packs and 5% random moves.
    unsigned op = rng() % 100;
    uint32_t n = a->recCount();
    if (op < 45 || n == 0) {
      a->append();
      a->fieldPut(1, Value(rstr(12)));
      a->fieldPut(2, Value(rstr(3)));
      a->fieldPut(3, Value(int(rng() % 2000) - 1000));
      a->fieldPut(4, Value::date(2000 + int(rng() % 3), 1 + int(rng() % 12), 1 + int(rng() % 28)));
    } else if (op < 75) {
      a->goTo(1 + rng() % n);
      int f = 1 + int(rng() % 4);
      if (f == 1) a->fieldPut(1, Value(rstr(12)));
      if (f == 2) a->fieldPut(2, Value(rstr(3)));
      if (f == 3) a->fieldPut(3, Value(int(rng() % 2000) - 1000));
      // Edited dates go to year 2001, day 1, so many records collide on the date part of the FECHA
      // key.
      if (f == 4) a->fieldPut(4, Value::date(2001, 1 + int(rng() % 12), 1));
    } else if (op < 93) {
      a->goTo(1 + rng() % n);
      if (a->deleted()) a->recall();
      else a->deleteRecord();
    } else if (op < 95) {
      ASSERT_TRUE(a->pack());
    } else {
      // Moving focus and position between changes checks that updates reach every tag, not just
      // the one in focus.
      a->setOrder(1 + int(rng() % 4));
      a->goTop();
      a->skip(long(rng() % 50));
    }
    // A check every 100 steps keeps a failure close to the step that caused it.
    if (step % 100 == 99) check(step);
  }
  check(-1);
  // and the file itself reopens to the same orders
  engine().closeAll();
  ASSERT_TRUE(engine().use(true, path("p.dbf"), "P", 0, false));
  a = currentArea();
  ASSERT_TRUE(a->orderListAdd(path("px.cdx")));
  check(-2);
}

TEST_F(Indexes, DamagedIndexIsARunTimeErrorNotACrash) {
  WorkArea* a = openExpenses();
  // 500 records with plates P0 to P499 make a multi-page bag, so damage lands on many page kinds.
  for (int i = 0; i < 500; ++i) addExpense(a, 2024, 1, 1 + i % 28, "P" + std::to_string(i), "X", i);
  createTags(a);
  // The bag is closed so its bytes on disk are complete before they are copied.
  engine().closeAll();
  std::string cdx = path("DatEgr1x.cdx");
  auto size = std::filesystem::file_size(cdx);
  std::mt19937 rng(3);
  int errorsSeen = 0;
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    {
      std::ifstream in(cdx, std::ios::binary);
      // The intact bag is read again each round, so each round's damage starts from the clean file
      // and goes only to bad.cdx.
      bytes.assign((std::istreambuf_iterator<char>(in)), {});
    }
    std::string damaged = bytes;
    // Twenty random bytes are overwritten at random offsets. Every fifth round also cuts the file
    // to a random shorter length.
    for (int k = 0; k < 20; ++k) damaged[rng() % size] = char(rng());
    if (round % 5 == 0) damaged.resize(size_t(rng() % size));
    std::ofstream(path("bad.cdx"), std::ios::binary) << damaged;
    // The table is opened shared, without its own bag, so only bad.cdx supplies tags.
    ASSERT_TRUE(engine().use(true, path("DatEgre1.dbf"), "EG", 1, false));
    errors.clear();
    // An open that fails adds no tags. An open that succeeds exercises every tag with moves, seeks
    // and counts that must end as reported errors, not crashes.
    if (currentArea()->orderListAdd(path("bad.cdx"))) {
      for (int o = 1; o <= currentArea()->orderCount(); ++o) {
        currentArea()->setOrder(o);
        currentArea()->goTop();
        currentArea()->skip(1000);
        currentArea()->seek(Value("2024"), true, false);
        currentArea()->keyCount();
        currentArea()->goBottom();
      }
    }
    // Counts rounds that reported anything. The assertion at the end requires the damage to be
    // noticed at least once in 40 rounds.
    errorsSeen += !errors.empty();
    for (auto& e : errors)  // a damaged key text reaches the compiler, which refuses it
      EXPECT_TRUE(e->genCode == EG_CORRUPTION || e->genCode == EG_NOORDER || e->genCode == EG_SYNTAX ||
                  e->genCode == EG_UNSUPPORTED)
          << e->description;
    engine().closeAll();
  }
  EXPECT_GT(errorsSeen, 0);
}

// Inputs the fuzzer found, replayed against the table its harness builds.
TEST_F(Indexes, FuzzFindingsStayHarmless) {
  std::vector<FieldInfo> f = fields({{"NOMBRE", 'C', 10, 0}, {"VALOR", 'N', 8, 2}, {"FECHA", 'D', 8, 0}});
  ASSERT_TRUE(engine().create(path("good.dbf"), f));
  ASSERT_TRUE(engine().use(true, path("good.dbf"), "G", 0, false));
  WorkArea* a = currentArea();
  for (int i = 0; i < 300; ++i) {
    a->append();
    // 7919 shares no factor with 300, so i*7919 % 300 runs over 0 to 299 once each and every name
    // is unique.
    a->fieldPut(1, Value("N" + std::to_string(i * 7919 % 300)));
    a->fieldPut(2, Value(i));
    a->fieldPut(3, Value::date(2020, 1 + i % 12, 1 + i % 28));
  }
  engine().closeAll();
  // two tags whose trees share a page (different key lengths)
  std::filesystem::copy_file(std::string(DBF_TEST_DATA) + "/fuzz_two_tags_one_page.cdx", path("good.cdx"));
  // Every key or FOR text from the bag compiles to an empty block, so the checks below depend only
  // on the tree pages.
  setExprCompiler([](std::string_view) { return BlockPtr(); });
  for (int shared = 0; shared <= 1; ++shared) {
    // The fifth argument is true here, unlike elsewhere in this file. The pass runs once exclusive
    // and once shared.
    ASSERT_TRUE(engine().use(true, path("good.dbf"), "G", shared, true));
    a = currentArea();
    if (a->orderListAdd(path("good.cdx"))) {
      for (int o = 1; o <= a->orderCount(); ++o) {
        a->setOrder(o);
        a->goTop();
        a->skip(5);
        a->seek(Value("N1"), true, false);
        a->seek(Value("N1"), false, true);
        a->keyGoto(3);
        a->goBottom();
        a->skip(-2);
        a->keyCount();
      }
    }
    engine().closeAll();
  }
  // Clears the compiler hook so later tests do not get the empty-block compiler.
  setExprCompiler(nullptr);
}

// A scan of the current order's range sees the records a skip walk sees, in record order,
// and leaves the area at end of file.
TEST_F(Indexes, ScanScopeSeesWhatTheWalkSees) {
  WorkArea* a = openExpenses(false);
  std::mt19937 rng(11);
  const char* placas[] = {"ABC-123", "XYZ-999", "KLM-555"};
  // Amount is the append index, so each record's amount is unique and the sums below detect a
  // record seen twice or missed.
  for (int i = 0; i < 2500; ++i)
    addExpense(a, 2020 + int(rng() % 3), 1 + int(rng() % 12), 1 + int(rng() % 28), placas[rng() % 3], "LLANTAS",
               double(i));
  createTags(a);
  // Deletes records 7, 104, 201 and so on, 26 records in all.
  for (uint32_t r = 7; r <= 2500; r += 97) {
    a->goTo(r);
    a->deleteRecord();
  }
  // Writes the changes before the cases read them.
  a->commit();
  struct Case {
    const char* name;
    int order;
    const char *top, *bottom, *filter;
    bool hideDeleted;
  } cases[] = {
      {"natural", 0, nullptr, nullptr, nullptr, true},
      {"whole order", 2, nullptr, nullptr, nullptr, true},
      {"plate range", 3, "XYZ-999", "XYZ-999", nullptr, true},
      {"plate and year", 3, "KLM-5552021", "KLM-5552021", nullptr, true},
      {"year with filter", 2, "2021", "2021", "PLACA = 'ABC-123' .AND. VALOR > 1000", true},
      {"deleted shown", 3, "ABC-123", "ABC-123", nullptr, false},
      {"empty range", 3, "ZZZ", "ZZZ", nullptr, true},
      {"inverted range", 2, "2022", "2020", nullptr, true},
  };
  for (const auto& c : cases) {
    // `settings().deleted` set to true hides deleted records from both the walk and the scan.
    rt::settings().deleted = c.hideDeleted;
    a->setOrder(c.order);
    if (c.order) {
      a->setScope(0, c.top ? Value(c.top) : Value());
      a->setScope(1, c.bottom ? Value(c.bottom) : Value());
    }
    if (c.filter) a->setFilter(compileExpression(c.filter), c.filter);
    std::vector<uint32_t> walked = walk(a);
    // The walk is sorted because the scan reports records in record order, not key order.
    std::sort(walked.begin(), walked.end());
    std::vector<uint32_t> scanned;
    double sum = 0, walkedSum = 0;
    for (uint32_t r : walked) {
      a->goTo(r);
      walkedSum += a->fieldGet(4).asDouble();
    }
    a->goTop();
    // `scanScope` calls the lambda once for each record and returns the count.
    long n = a->scanScope([&] {
      scanned.push_back(a->recno());
      sum += a->fieldGet(4).asDouble();
    });
    EXPECT_EQ(scanned, walked) << c.name;
    EXPECT_EQ(n, long(walked.size())) << c.name;
    EXPECT_EQ(sum, walkedSum) << c.name;
    EXPECT_TRUE(a->eof()) << c.name;
    // The scan must leave focus on the order it started with.
    EXPECT_EQ(a->order(), c.order) << c.name;
    a->clearFilter();
    // Scopes and filter are cleared so the next case starts from the whole order.
    if (c.order) a->setScope(0, Value()), a->setScope(1, Value());
  }
  // A filter on a related area sees the related record of each scanned one.
  rt::settings().deleted = true;
  ASSERT_TRUE(engine().create(path("veh.dbf"), fields({{"PLACA", 'C', 7, 0}, {"MARCA", 'C', 10, 0}})));
  ASSERT_TRUE(engine().use(true, path("veh.dbf"), "VEH", 0, false));
  WorkArea* veh = currentArea();
  // Plates ABC-123 and KLM-555 belong to MAZDA, and XYZ-999 to RENAULT.
  for (auto [p, m] : {std::pair{"ABC-123", "MAZDA"}, {"XYZ-999", "RENAULT"}, {"KLM-555", "MAZDA"}}) {
    veh->append();
    veh->fieldPut(1, Value(p));
    veh->fieldPut(2, Value(m));
  }
  veh->orderCreate(path("vehx.cdx"), "Placa", "PLACA", nullptr, false, "!Deleted()", nullptr, false);
  veh->setOrder(veh->orderNumber("Placa"));
  // The expense area becomes current again before its relation and filter are set.
  engine().select(a->number());
  a->setOrder(2);
  ASSERT_TRUE(a->setRelation(veh->number(), makeBlock([a](Args) { return a->fieldGet(2); }), "PLACA"));
  int vehArea = veh->number();
  // The filter reads the child area by number, so it sees the right brand only if the relation has
  // positioned VEH for each scanned record. The prefix test allows for the padded MARCA field.
  a->setFilter(makeBlock([vehArea](Args) {
                 return Value(engine().area(vehArea)->fieldGet(2).asString().rfind("MAZDA", 0) == 0);
               }),
               "VEH->MARCA = 'MAZDA'");
  std::vector<uint32_t> mazda, scanned;
  // The expected list is every undeleted record whose plate belongs to a MAZDA, in record order.
  for (uint32_t r = 1; r <= a->recCount(); ++r) {
    a->goTo(r);
    std::string p = a->fieldGet(2).asString();
    if (!a->deleted() && (p == "ABC-123" || p == "KLM-555")) mazda.push_back(r);
  }
  a->scanScope([&] { scanned.push_back(a->recno()); });
  // A non-empty list keeps the equality below from passing on two empty results.
  EXPECT_FALSE(mazda.empty());
  EXPECT_EQ(scanned, mazda);
  a->clearFilter();
  a->clearRelations();
  rt::settings().deleted = false;
}

// Every tag of a bag rebuilt from one read of the table (reindex, pack) holds the keys, in
// the order, that building each tag alone gives: keys of every type, FOR conditions
// native and compiled, unique and descending tags, sorted on one thread and on many;
// so do tags created together.
TEST_F(Indexes, OnePassBuildOfAllTagsEqualsBuildingThemOneByOne) {
  ASSERT_TRUE(engine().create(path("m.dbf"), fields({{"NOMBRE", 'C', 20, 0}, {"CODIGO", 'C', 4, 0},
                                                     {"VALOR", 'N', 9, 2}, {"FECHA", 'D', 8, 0}})));
  ASSERT_TRUE(engine().use(true, path("m.dbf"), "M", 0, false));
  WorkArea* a = currentArea();
  std::mt19937 rng(77);
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(a->append());
    std::string nom;
    // Names of 0 to 19 characters from an eight-byte set. Some records therefore get blank names,
    // and some repeat.
    for (int j = 0, n = int(rng() % 20); j < n; ++j) nom.push_back("aAbB zZ\xe1"[rng() % 8]);
    a->fieldPut(1, Value(nom));  // blank, short, full, with lower case and Windows-1252 bytes
    // Code is a letter from K to O followed by 0 to 29.
    a->fieldPut(2, Value(std::string(1, char('K' + rng() % 5)) + std::to_string(rng() % 30)));
    // Amounts run from -100.00 to 100.00 in steps of 0.01.
    a->fieldPut(3, Value::num((int(rng() % 20001) - 10000) / 100.0, 2));
    // About one record in ten keeps an empty date.
    if (rng() % 10) a->fieldPut(4, Value::date(1999 + int(rng() % 3), 1 + int(rng() % 12), 1 + int(rng() % 28)));
    // About one record in seven is deleted, which tests the `!Deleted()` FOR conditions.
    if (rng() % 7 == 0) a->deleteRecord();
  }
  // the two computed keys, as the program's function library would give them
  setExprCompiler([](std::string_view text) -> BlockPtr {
    if (text == "UPPER(NOMBRE)+STR(VALOR,9,2)")
      return makeBlock([](Args) {
        std::string s = currentArea()->fieldGet(1).asString();
        for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
        char b[16];
        std::snprintf(b, sizeof b, "%9.2f", currentArea()->fieldGet(3).asDouble());
        return Value(s + b);
      });
    if (text == "LEN(TRIM(NOMBRE))")
      return makeBlock([](Args) { return Value(double(trimRight(currentArea()->fieldGet(1).asString()).size())); });
    return rt::compile(text);
  });
  struct Tag {
    const char *name, *key, *forText;
    bool unique, descending;
  };
  // The tags mix keys of character, numeric, date and computed types, FOR conditions and the
  // unique and descending flags, so one pass must handle each combination.
  const Tag tags[] = {{"NOM", "NOMBRE", "!Deleted()", false, false},
                      {"VALD", "VALOR", "", false, true},
                      {"FECU", "FECHA", "", true, false},
                      {"UPVAL", "UPPER(NOMBRE)+STR(VALOR,9,2)", "VALOR > 0", false, false},
                      {"CODU", "CODIGO", "!Deleted()", true, true},
                      {"FECCOD", "DtoS(FECHA)+CODIGO", "CODIGO >= \"M\"", false, true},
                      {"LARGO", "LEN(TRIM(NOMBRE))", "", false, false}};
  auto buildOneByOne = [&](const std::string& bag) {
    for (auto& t : tags)
      ASSERT_TRUE(a->orderCreate(path(bag), t.name, t.key, nullptr, t.unique, t.forText, nullptr, t.descending))
          << t.name;
  };
  using Walk = std::vector<std::pair<std::string, uint32_t>>;
  // Collects each tag's (current key, record number) pairs. The emptiness check keeps two empty
  // walks from comparing equal.
  auto walks = [&] {
    std::vector<Walk> all;
    for (auto& t : tags) {
      a->setOrder(a->orderNumber(t.name));
      Walk w;
      for (a->goTop(); !a->eof(); a->skip(1)) w.push_back({a->currentKey(), a->recno()});
      EXPECT_FALSE(w.empty()) << t.name;
      all.push_back(w);
    }
    return all;
  };
  buildOneByOne("mx.cdx");
  const std::vector<Walk> alone = walks();
  // The reindex is repeated with 1, 0 and 3 sort threads, and each result must match the tags
  // built one at a time.
  for (unsigned threads : {1u, 0u, 3u}) {
    setSortThreads(threads);
    ASSERT_TRUE(a->reindex());
    EXPECT_EQ(walks(), alone) << threads << " threads";
  }
  setSortThreads(0);
  // the tags created together into a new file
  engine().closeAll();
  ASSERT_TRUE(engine().use(true, path("m.dbf"), "M", 0, false));
  a = currentArea();
  std::vector<WorkArea::NewTag> specs;
  // `NewTag` fields go in this order: name, key, unique, FOR text, descending, then two null
  // pointers.
  for (auto& t : tags) specs.push_back({t.name, t.key, t.unique, t.forText, t.descending, nullptr, nullptr});
  ASSERT_TRUE(a->orderCreate(path("together.cdx"), specs));
  EXPECT_EQ(walks(), alone);
  // pack rebuilds through the same pass: its tags equal tags built afresh on the packed table
  ASSERT_TRUE(a->pack());
  const std::vector<Walk> packed = walks();
  engine().closeAll();
  ASSERT_TRUE(engine().use(true, path("m.dbf"), "M", 0, false));
  a = currentArea();
  buildOneByOne("fresh.cdx");
  EXPECT_EQ(walks(), packed);
  setExprCompiler(nullptr);
  // Any error recorded during the test fails it, with its description and operation.
  for (auto& e : errors) ADD_FAILURE() << e->description << " " << e->operation;
}

TEST_F(Indexes, TheWidestKeysMakeADeepTreeThatWalksInOrder) {
  // 240-byte keys leave two entries per interior page: many levels over few records
  ASSERT_TRUE(engine().create(path("w.dbf"), fields({{"TEXTO", 'C', 240, 0}})));
  ASSERT_TRUE(engine().use(true, path("w.dbf"), "W", 0, false));
  WorkArea* a = currentArea();
  ASSERT_TRUE(a->orderCreate(path("w.cdx"), "TEXTO", "TEXTO", nullptr, false, "", nullptr, false));
  a->goTop();
  // No records yet, so `goTop` lands at end of file.
  EXPECT_TRUE(a->eof());  // an empty table gives a tag with one empty root
  EXPECT_EQ(a->keyCount(), 0u);
  std::mt19937 rng(5);
  for (int i = 0; i < 700; ++i) {
    ASSERT_TRUE(a->append());
    // long shared heads, differing tails, some full to the last byte
    std::string s(size_t(rng() % 3) * 100, 'P');
    for (int j = 0, n = int(rng() % 140); j < n; ++j) s.push_back("xyz\xe1 "[rng() % 5]);
    a->fieldPut(1, Value(s.substr(0, 240)));
  }
  // The tag is rebuilt from the filled table before the checks below.
  ASSERT_TRUE(a->reindex());
  a->setOrder(1);
  EXPECT_EQ(walk(a), expected(a, [&] { return field(a, 1); }));
  EXPECT_EQ(a->keyCount(), 700u);
  a->goTo(350);
  std::string key = field(a, 1);
  a->goTop();
  EXPECT_TRUE(a->seek(Value(key), false, false));
  // Equal texts can occur, so the seek is checked by the field's text, not by record number 350.
  EXPECT_EQ(field(a, 1), key);
  for (auto& e : errors) ADD_FAILURE() << e->description << " " << e->operation;
}

// A tag created again under a name its file holds takes the old one's place, whatever its
// key type and however many leaves the old one had; the other tags stay as they were.
TEST_F(Indexes, ATagCreatedAgainReplacesTheOldOne) {
  struct Case {
    const char* key;
    bool descending;
  };
  const Case cases[] = {{"VALOR", false}, {"FECHA", false}, {"VALOR", true}, {"FECHA", true}, {"NOMBRE", false},
                        {"NOMBRE", true}};
  // 6 rows keep a tag on few pages, while 900 rows spread it over many leaves.
  for (int rows : {6, 900}) {
    for (const Case& c : cases) {
      for (int shared = 0; shared <= 1; ++shared) {
        // `where` labels every failure with the case, row count and open mode.
        std::string where = std::string(c.key) + (c.descending ? " desc, " : ", ") + std::to_string(rows) +
                            " rows, " + (shared ? "shared" : "exclusive");
        engine().closeAll();
        // Old files are removed so each case starts from a new table and bag.
        std::filesystem::remove(path("r.dbf"));
        std::filesystem::remove(path("r.cdx"));
        std::filesystem::remove(path("fresh.cdx"));
        ASSERT_TRUE(engine().create(path("r.dbf"), fields({{"NOMBRE", 'C', 12, 0}, {"VALOR", 'N', 10, 2},
                                                          {"FECHA", 'D', 8, 0}})));
        ASSERT_TRUE(engine().use(true, path("r.dbf"), "R", shared, false));
        WorkArea* a = currentArea();
        // Seeding with the row count repeats the same data for every key case of one size.
        std::mt19937 rng{unsigned(rows)};
        auto fill = [&](int from, int to) {
          for (int i = from; i < to; ++i) {
            ASSERT_TRUE(a->append());
            a->fieldPut(1, Value("N" + std::to_string(rng() % 5000)));
            // One value in three is divided by 4, giving quarter amounts such as -2500.00.
            a->fieldPut(2, Value::num(double(int(rng() % 20001) - 10000) / (rng() % 3 ? 1 : 4), 2));
            a->fieldPut(3, Value::date(1990 + int(rng() % 30), 1 + int(rng() % 12), 1 + int(rng() % 28)));
            // Unlocking after each append keeps a shared open from piling up locks.
            a->unlock();
          }
        };
        fill(0, rows);
        ASSERT_TRUE(a->orderCreate(path("r.cdx"), "K", c.key, nullptr, false, "", nullptr, c.descending)) << where;
        ASSERT_TRUE(a->orderCreate(path("r.cdx"), "OTRO", "NOMBRE", nullptr, false, "!Deleted()", nullptr, false));
        // For 900 rows this adds 300 more records, and for 6 rows it adds 2.
        fill(rows, rows + rows / 3);  // the old tag keeps these too: the new one must hold them as well
        // Recreating K must keep the tag count at 2 and leave focus on K.
        EXPECT_TRUE(a->orderCreate(path("r.cdx"), "K", c.key, nullptr, false, "", nullptr, c.descending)) << where;
        EXPECT_EQ(a->orderCount(), 2) << where;
        EXPECT_EQ(a->orderName(a->order()), "K") << where;
        using Walk = std::vector<std::pair<std::string, uint32_t>>;
        auto walkKeys = [&](const char* tag) {
          a->setOrder(a->orderNumber(tag));
          Walk w;
          for (a->goTop(); !a->eof(); a->skip(1)) w.push_back({a->currentKey(), a->recno()});
          return w;
        };
        const Walk replaced = walkKeys("K"), other = walkKeys("OTRO");
        // K has no FOR condition, so it holds every record appended before and after its first
        // creation.
        EXPECT_EQ(replaced.size(), size_t(rows + rows / 3)) << where;
        // equal to the same tag built into a new file, also after the file is opened again
        ASSERT_TRUE(a->orderCreate(path("fresh.cdx"), "K2", c.key, nullptr, false, "", nullptr, c.descending));
        EXPECT_EQ(walkKeys("K2"), replaced) << where;
        // The bag is reopened from disk, so both tags must read the same after the replacement.
        a->orderListClear();
        ASSERT_TRUE(a->orderListAdd(path("r.cdx")));
        EXPECT_EQ(walkKeys("K"), replaced) << where;
        EXPECT_EQ(walkKeys("OTRO"), other) << where;
        // No file named r.cdx.tmp~ may remain beside the bag after the replacement.
        EXPECT_FALSE(std::filesystem::exists(path("r.cdx.tmp~"))) << where;
        for (auto& e : errors) ADD_FAILURE() << where << ": " << e->description << " " << e->fileName;
        errors.clear();
      }
    }
  }
}

// A tag created again moves to the end of its file, so the tags after it move up by one;
// the area goes on keeping every tag with its own key, among tags of one key length too.
TEST_F(Indexes, ATagCreatedAgainLeavesEveryOtherTagWithItsOwnKey) {
  struct Tag {
    const char *name, *key;
  };
  // Tags in order: NOMBRE, FECHNOM, VALOR, FECHA. Tag names are also the key text for three of
  // them.
  const Tag tags[] = {{"NOMBRE", "NOMBRE"}, {"FECHNOM", "DtoS(FECHA)+NOMBRE"}, {"VALOR", "VALOR"}, {"FECHA", "FECHA"}};
  const int kRecords = 400;
  for (const char* again : {"NOMBRE", "VALOR", "FECHA"}) {  // first, middle and last
    for (int shared = 0; shared <= 1; ++shared) {
      const std::string where = std::string(again) + (shared ? ", shared" : ", exclusive");
      engine().closeAll();
      std::filesystem::remove(path("v.dbf"));
      std::filesystem::remove(path("v.cdx"));
      ASSERT_TRUE(engine().create(path("v.dbf"),
                                  fields({{"NOMBRE", 'C', 8, 0}, {"FECHA", 'D', 8, 0}, {"VALOR", 'N', 10, 2}})));
      ASSERT_TRUE(engine().use(true, path("v.dbf"), "V", shared, false));
      WorkArea* a = currentArea();
      // every key unique, none in record order
      for (int i = 1; i <= kRecords; ++i) {
        ASSERT_TRUE(a->append());
        // 263 shares no factor with 1000, so the names are unique. For example, i=1 gives N1263
        // and i=4 gives N1052.
        a->fieldPut(1, Value("N" + std::to_string(1000 + i * 263 % 1000)));
        // The year and month pair differs for every i below 360, and the day separates the rest,
        // so each date is unique.
        a->fieldPut(2, Value::date(1990 + i % 30, 1 + i / 30 % 12, 1 + i / 360));
        // 211 shares no factor with 1000, so amounts are unique, from 0.25 to 999.25.
        a->fieldPut(3, Value::num(double(i * 211 % 1000) + 0.25, 2));
      }
      a->unlock();
      for (const Tag& t : tags)
        ASSERT_TRUE(a->orderCreate(path("v.cdx"), t.name, t.key, nullptr, false, "!Deleted()", nullptr, false));
      // Finds the definition of the tag to create again. Its position may change, so later code
      // looks tags up by name.
      const Tag& re = *std::find_if(std::begin(tags), std::end(tags), [&](const Tag& t) { return t.name == std::string(again); });
      ASSERT_TRUE(a->orderCreate(path("v.cdx"), re.name, re.key, nullptr, false, "!Deleted()", nullptr, false)) << where;
      // each key field changed on ten records of its own
      for (int f = 1; f <= 3; ++f)
        for (uint32_t r = uint32_t(f); r <= kRecords; r += 40) {
          a->goTo(r);
          ASSERT_TRUE(a->lockRecord(0, true));
          if (f == 1) a->fieldPut(1, Value("Z" + std::to_string(1000 + r)));
          if (f == 2) a->fieldPut(2, Value::date(2050 + int(r / 40), 6, 15));
          if (f == 3) a->fieldPut(3, Value::num(5000.5 + r, 2));
        }
      a->unlock();
      // every tag by a walk against a sort of the fields, and by a seek of every record's key
      auto check = [&](const std::string& when) {
        for (const Tag& t : tags) {
          const std::string at = where + ", " + when + ", tag " + t.name;
          ASSERT_GT(a->orderNumber(t.name), 0) << at;
          a->setOrder(a->orderNumber(t.name));
          // Mirrors each tag's key as text. The zero-padded amount sorts like the number because
          // every amount here is positive.
          auto sortKey = [&]() -> std::string {
            std::string nombre = field(a, 1), fecha = dtos(a, 2);
            char valor[32];
            std::snprintf(valor, sizeof valor, "%015.2f", a->fieldGet(3).asDouble());
            if (t.key == std::string("NOMBRE")) return nombre;
            if (t.key == std::string("VALOR")) return valor;
            if (t.key == std::string("FECHA")) return fecha;
            return fecha + nombre;
          };
          EXPECT_EQ(walk(a), expected(a, sortKey)) << at;
          // Every key is unique and `!Deleted()` drops none, so each tag holds all 400 keys.
          EXPECT_EQ(a->keyCount(), uint64_t(kRecords)) << at;
          for (uint32_t r = 1; r <= kRecords; ++r) {
            a->goTo(r);
            // The seek value has the tag's own type: plain field values for single-field keys, and
            // DtoS text plus name for FECHNOM.
            Value key = t.key == std::string("NOMBRE")  ? a->fieldGet(1)
                        : t.key == std::string("VALOR") ? a->fieldGet(3)
                        : t.key == std::string("FECHA") ? a->fieldGet(2)
                                                         : Value(dtos(a, 2) + field(a, 1));
            a->goTop();
            // Keys are unique, so each seek must land on exactly the record the key came from.
            EXPECT_TRUE(a->seek(key, false, false) && a->recno() == r) << at << ", record " << r;
            // Stops at the first failure instead of reporting up to 400 seeks.
            if (HasFailure()) return;
          }
        }
      };
      check("same area");
      engine().closeAll();
      ASSERT_TRUE(engine().use(true, path("v.dbf"), "V", shared, false));
      a = currentArea();
      // Reopening checks that the new tag positions and keys are stored in the file and not only
      // held in the area.
      ASSERT_TRUE(a->orderListAdd(path("v.cdx")));
      check("opened again");
      for (auto& e : errors) ADD_FAILURE() << where << ": " << e->description << " " << e->fileName;
      errors.clear();
      // Stops all remaining cases after a failure so it is not repeated for every case.
      if (HasFailure()) return;
    }
  }
}
