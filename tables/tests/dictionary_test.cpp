/*
 * Checks how the table layer starts from the dictionary. A first start creates the DATA folder,
 * the tables with their tags and the catalogues; a second start leaves every file unchanged; only
 * missing catalogues are made again. Further tests parse structure texts, restructure a table
 * while keeping its data, recover from a scratch table left by a stop, and write and read the
 * dictionary. Each test runs on LayerTest's scratch folder, where the scripted prompts count the
 * dialogs a step showed.
 */
#include <sys/stat.h>

#include <map>

#include "tables/testing/layer_fixture.h"
#include "rt/files.h"
#include "tables/dictionary.h"
#include "tables/layouts.h"
#include "tables/maintenance.h"

using namespace layertest;
using rt::Value;
using rt::dbf::engine;

namespace {

// Maps every path under dir to its modification time in nanoseconds and its size. Equal snapshots
// mean no file was added, removed, rewritten or resized.
std::map<std::string, std::pair<long long, long long>> snapshot(const std::string& dir) {
  std::map<std::string, std::pair<long long, long long>> m;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat st {};
    ::stat(e.path().c_str(), &st);
    m[e.path().string()] = {st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_size};
  }
  return m;
}

// A failed open is recorded and gives an empty list. Every tag must carry the condition
// "!Deleted()".
std::vector<std::string> tagsOf(const std::string& table, const std::string& index) {
  EXPECT_TRUE(engine().use(true, table, "CHK", 1, false)) << table;
  auto* w = rt::dbf::currentArea();
  if (!w) return {};
  w->orderListAdd(index);
  auto t = tagNames(w);
  for (int i = 1; i <= w->orderCount(); ++i) EXPECT_EQ(w->orderFor(i), "!Deleted()") << table;
  engine().close(0);
  return t;
}

// Upper-cased, so the result compares directly with tagNames.
std::vector<std::string> layoutTags(const rb::TableLayout& l) {
  std::vector<std::string> v;
  for (auto& t : l.tags) v.push_back(rt::upper(t.name));
  return v;
}

}  // namespace

class Dictionary : public LayerTest {};

TEST_F(Dictionary, FirstStartCreatesDataFolderTablesTagsAndCatalogues) {
  rb::startTables();
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/DATA"));
  EXPECT_TRUE(exists("KWZBASES.INI"));
  for (const auto& l : rb::tableLayouts()) {
    std::string file = rb::tableFileOf(l);
    ASSERT_TRUE(rt::dbf::pathExists(file)) << file;
    if (!l.tags.empty()) {
      EXPECT_EQ(tagsOf(file, rb::indexFileOf(l)), layoutTags(l)) << file;
    }
    // The structure the program needs is there.
    ASSERT_TRUE(engine().use(true, file, "S", 1, false));
    for (const auto& f : l.fields) EXPECT_GT(cur()->fieldPos(f.name), 0) << file << " " << f.name;
    engine().close(0);
  }
  // Income tags: seven, TipoIngre among them.
  auto ing = tagsOf("DATA\\DatIngr1.dbf", "DATA\\DatIng1x.cdx");
  // The income index holds seven tags.
  EXPECT_EQ(ing.size(), 7u);
  // Two progress dialogs; templates and scratch files gone.
  EXPECT_EQ(p.count("meter"), 2u);
  for (const char* f : {"DatVehic.INI", "DatVehic.fpt", "DatPropi.INI", "DatIngr1.INI", "TEMPORAL.DBF", "TEMPORAL.DST"})
    EXPECT_FALSE(rt::dbf::pathExists(f)) << f;
  // The insurer and classification lists were loaded.
  EXPECT_EQ(rt::getVar("AASEGURAD").asArray()->items.size(), 1u);
  EXPECT_EQ(rt::getVar("ACLASES2").asArray()->items.size(), 1u);
}

TEST_F(Dictionary, SecondStartTouchesNothing) {
  rb::startTables();
  auto before = snapshot(dir);
  // The prompts and the insurer array are cleared, so a refilled array shows the lists are
  // reloaded even when no file changes.
  p.clear();
  rt::getVar("AASEGURAD").asArray()->items.clear();
  rb::startTables();
  EXPECT_EQ(snapshot(dir), before);
  EXPECT_EQ(p.count("meter"), 0u);
  // Arrays are reloaded on every start.
  EXPECT_EQ(rt::getVar("AASEGURAD").asArray()->items.size(), 1u);
}

TEST_F(Dictionary, StartCreatesOnlyMissingCatalogues) {
  rb::startTables();
  std::filesystem::remove(dir + "/DatColor.dbf");
  std::filesystem::remove(dir + "/DatColox.cdx");
  auto before = snapshot(dir);
  rb::startTables();
  auto after = snapshot(dir);
  // Every file that survived keeps its time and size; only the removed catalogue comes back.
  for (auto& [k, v] : before) EXPECT_EQ(after[k], v) << k;
  EXPECT_TRUE(exists("DatColor.dbf"));
  EXPECT_EQ(tagsOf("DatColor.dbf", "DatColox.cdx"), std::vector<std::string>{"COLORES"});
}

// Padding with blanks up to len lets the test pin the length at which parsing switches, between
// 497 and 498 characters.
TEST_F(Dictionary, LongStructureTextsAreReadItemByItem) {
  // "{{"A" <blanks> ,"C",1,0}}[1]": evaluated whole it is the first item itself; taken
  // item by item it is a list of one item (the "[1]" after the closing brace is never read).
  auto text = [](size_t len) {
    std::string head = "{{\"A\"", tail = ",\"C\",1,0}}[1]";
    return head + std::string(len - head.size() - tail.size(), ' ') + tail;
  };
  // Read whole, the trailing [1] picks the inner list {"A",C,1,0}, which has four items, the first
  // a string.
  Value whole = rb::parseStructureText(text(497));
  ASSERT_TRUE(whole.isArray());
  EXPECT_EQ(whole.asArray()->items.size(), 4u);
  EXPECT_TRUE(whole.asArray()->items[0].isString());
  Value items = rb::parseStructureText(text(498));
  ASSERT_TRUE(items.isArray());
  ASSERT_EQ(items.asArray()->items.size(), 1u);
  EXPECT_TRUE(items.asArray()->items[0].isArray());
  // The shipped vehicle structure is long and reads item by item to every field.
  const auto* veh = rb::findLayout("DatVehic");
  std::string vt = rb::structureText(*veh);
  ASSERT_GE(vt.size(), 498u);
  // The expected structure comes from the layout's fields, so the long text must read back to
  // exactly those fields.
  EXPECT_TRUE(rb::igualEst(rb::parseStructureText(vt), rt::dbf::structureToValue([&] {
    std::vector<rt::dbf::FieldInfo> f;
    for (auto& x : veh->fields) f.push_back({std::string(x.name), x.type, x.width, x.decimals, 0});
    return f;
  }())));
}

// The case of names is ignored; type, width, decimals and the number of items must all match.
TEST_F(Dictionary, IgualEstComparesNameTypeWidthAndDecimals) {
  auto s = [](const char* n, const char* t, int w, int d) {
    return Value::array({Value::array({Value(n), Value(t), Value(w), Value(d)})});
  };
  EXPECT_TRUE(rb::igualEst(s("A", "C", 5, 0), s("a", "C", 5, 0)));
  EXPECT_FALSE(rb::igualEst(s("A", "C", 5, 0), s("B", "C", 5, 0)));
  EXPECT_FALSE(rb::igualEst(s("A", "C", 5, 0), s("A", "N", 5, 0)));
  EXPECT_FALSE(rb::igualEst(s("A", "N", 5, 0), s("A", "N", 6, 0)));
  EXPECT_FALSE(rb::igualEst(s("A", "N", 5, 0), s("A", "N", 5, 2)));
  EXPECT_FALSE(rb::igualEst(s("A", "N", 5, 0), Value::array()));
}

namespace {
// rfind(archivo, 0) == 0 tests for a prefix, so every record whose upper-cased first field starts
// with archivo gets the new structure text in its second field.
void setDictionaryStructure(const std::string& archivo, const std::string& text) {
  ASSERT_TRUE(engine().use(true, "KWZBASES.INI", "K", 1, false));
  auto* w = rt::dbf::currentArea();
  for (w->goTop(); !w->eof(); w->skip(1))
    if (rt::upper(w->fieldGet(1).asString()).rfind(archivo, 0) == 0) {
      ASSERT_TRUE(w->lockRecord(0, true));
      w->fieldPut(2, Value(text));
      w->commit();
    }
  engine().close(0);
}
}  // namespace

TEST_F(Dictionary, RestructureAddsAndRemovesFieldsKeepingData) {
  rb::startTables();
  ASSERT_TRUE(engine().use(true, "DATA\\DatPropi.dbf", "P", 1, false));
  auto* w = cur();
  for (auto [doc, name] : {std::pair{"111", "ANA"}, std::pair{"222", "LUIS"}}) {
    w->append(true);
    w->fieldPut(w->fieldPos("DOC_NUM"), Value(doc));
    w->fieldPut(w->fieldPos("PROPIET"), Value(name));
    w->fieldPut(w->fieldPos("CATEG"), Value("B1"));
    w->fieldPut(w->fieldPos("OBSERV1"), Value(std::string("nota de ") + name));
  }
  w->commit();
  engine().close(0);
  // The write time of the table is kept to prove that an equal structure leaves the file
  // untouched.
  uint64_t stamp = std::filesystem::last_write_time(dir + "/DATA/DatPropi.dbf").time_since_epoch().count();

  // Equal structure: untouched.
  rb::creaFic(Value("DatPropi.INI"), "DATA\\DatPropi.dbf", "");
  EXPECT_EQ(std::filesystem::last_write_time(dir + "/DATA/DatPropi.dbf").time_since_epoch().count(), stamp);

  // CATEG removed, NUEVO added.
  std::string text = "{";
  for (auto& f : rb::findLayout("DatPropi")->fields) {
    if (f.name == "CATEG") continue;
    text += "{\"" + std::string(f.name) + "\",\"" + f.type + "\"," + std::to_string(f.width) + ",0},";
  }
  text += "{\"NUEVO\",\"C\",5,0}}";
  setDictionaryStructure("DATPROPI.INI", text);
  rb::creaFic(Value("DatPropi.INI"), "DATA\\DatPropi.dbf", "");
  ASSERT_TRUE(engine().use(true, "DATA\\DatPropi.dbf", "P", 1, false));
  w = cur();
  // Both rows survive; kept fields and memos keep their data, and the new field is blank.
  EXPECT_EQ(w->recCount(), 2u);
  EXPECT_EQ(w->fieldPos("CATEG"), 0);
  ASSERT_GT(w->fieldPos("NUEVO"), 0);
  w->goTop();
  EXPECT_EQ(fieldText("DOC_NUM"), "111");
  EXPECT_EQ(fieldText("PROPIET"), "ANA");
  EXPECT_EQ(fieldText("NUEVO"), "");
  EXPECT_EQ(fieldText("OBSERV1"), "nota de ANA");
  w->skip(1);
  EXPECT_EQ(fieldText("OBSERV1"), "nota de LUIS");
  engine().close(0);
  for (const char* f : {"TEMPORAL.DBF", "TEMPORAL.FPT", "TEMPORAL.DST"})
    EXPECT_FALSE(rt::dbf::pathExists(f)) << f;
}

// TEMPORAL.DST names the table the scratch copy belongs to; recovery puts the finished copy, memo
// included, in place of the erased table.
TEST_F(Dictionary, RestartRestoresAFinishedScratchTableWhoseOriginalWasErased) {
  rb::startTables();
  // A stop after the old table was erased: only the finished scratch table and the marker remain.
  std::vector<rt::dbf::FieldInfo> f = {{"PLACA", 'C', 7, 0, 0}, {"OBSERV1", 'M', 10, 0, 0}};
  ASSERT_TRUE(engine().create("TEMPORAL.DBF", f));
  ASSERT_TRUE(engine().use(true, "TEMPORAL.DBF", "T", 0, false));
  cur()->append(true);
  cur()->fieldPut(1, Value("ABC-123"));
  cur()->fieldPut(2, Value("memo"));
  cur()->commit();
  engine().close(0);
  ASSERT_TRUE(rt::writeWholeFile("TEMPORAL.DST", "DATA\\DatVehic.dbf"));
  std::filesystem::remove(dir + "/DATA/DatVehic.dbf");
  std::filesystem::remove(dir + "/DATA/DatVehic.fpt");
  rb::recoverRestructure("");
  ASSERT_TRUE(rt::dbf::pathExists("DATA\\DatVehic.dbf"));
  EXPECT_FALSE(rt::dbf::pathExists("TEMPORAL.DBF"));
  EXPECT_FALSE(rt::dbf::pathExists("TEMPORAL.DST"));
  ASSERT_TRUE(engine().use(true, "DATA\\DatVehic.dbf", "V", 1, false));
  EXPECT_EQ(fieldText("PLACA"), "ABC-123");
  EXPECT_EQ(fieldText("OBSERV1"), "memo");
  engine().close(0);

  // Scratch files left by a build that never finished are removed; the table stays.
  ASSERT_TRUE(engine().create("TEMPORAL.DBF", f));
  rb::recoverRestructure("");
  EXPECT_FALSE(rt::dbf::pathExists("TEMPORAL.DBF"));
  EXPECT_TRUE(rt::dbf::pathExists("DATA\\DatVehic.dbf"));
}

// The index order ARCHIVO is current and has no condition; each of the six upper-case names must
// be found, and no other record may exist.
TEST_F(Dictionary, WrittenDictionaryHoldsTheSixStructuresUnderTagArchivo) {
  ASSERT_TRUE(rb::writeDictionary(dir));
  ASSERT_TRUE(engine().use(true, "KWZBASES.INI", "KWZ", 1, false));
  cur()->orderListAdd("KwzBases.cdx");
  EXPECT_EQ(rt::upper(cur()->orderName(cur()->order())), "ARCHIVO");
  EXPECT_EQ(cur()->orderFor(1), "");
  for (const char* n : {"DATVEHIC.INI", "DATPROPI.INI", "DATCONDU.INI", "CONDXVEH.INI", "DATEGRE1.INI", "DATINGR1.INI"})
    EXPECT_TRUE(cur()->seek(Value(n), false, false)) << n;
  EXPECT_EQ(cur()->recCount(), 6u);
  engine().close(0);
  // CREARDBF reads it and leaves the template behind for INIBASES to erase.
  Value s = rb::crearDbf("DatCondu.INI");
  ASSERT_TRUE(s.isArray());
  EXPECT_EQ(s.asArray()->items.size(), rb::findLayout("DatCondu")->fields.size());
  EXPECT_TRUE(rt::dbf::pathExists("DatCondu.INI"));
}

// The dictionary ships with the program; without it the first table creation goes to the
// error handler and the dictionary is not written anew.
TEST_F(Dictionary, MissingDictionaryGoesToTheErrorHandler) {
  // The exit hook records codes instead of ending the test; Omit answers every error prompt, and
  // the real exit is restored at the end.
  std::vector<int> exits;
  rb::setProgramExit([&](int code) { exits.push_back(code); });
  for (const char* f : {"KWZBASES.INI", "KWZBASES.FPT", "KwzBases.cdx"}) std::filesystem::remove(dir + "/" + f);
  p.answers = {int(rb::ErrorChoice::Omit), int(rb::ErrorChoice::Omit), int(rb::ErrorChoice::Omit)};
  p.fallback = int(rb::ErrorChoice::Omit);
  rb::startTables();
  ASSERT_GE(p.count("error"), 1u);
  bool named = false;
  for (auto& a : p.asked)
    if (a.kind == "error" && rt::upper(a.text).find("KWZBASES.INI") != std::string::npos) named = true;
  EXPECT_TRUE(named);
  EXPECT_FALSE(exists("KWZBASES.INI"));
  rb::setProgramExit([](int code) { std::exit(code); });
}

// The shipped copy is the dictionary the program writes.
TEST_F(Dictionary, ShippedDictionaryHoldsTheSixStructures) {
  std::string shipped = std::string(RB_SOURCE_DIR) + "/resources/data";
  ASSERT_TRUE(std::filesystem::exists(shipped + "/KWZBASES.INI"));
  for (const char* f : {"KWZBASES.INI", "KWZBASES.FPT", "KwzBases.cdx"})
    std::filesystem::copy_file(shipped + "/" + f, dir + "/" + f, std::filesystem::copy_options::overwrite_existing);
  for (const char* n : {"DatVehic.INI", "DatPropi.INI", "DatCondu.INI", "CondxVeh.INI", "DatEgre1.INI", "DatIngr1.INI"}) {
    // The first eight characters of the file name give the layout name, for example "DatVehic.INI"
    // gives "DatVehic".
    const rb::TableLayout* l = rb::findLayout(std::string(n).substr(0, 8));
    ASSERT_TRUE(l) << n;
    Value s = rb::crearDbf(n);
    ASSERT_TRUE(s.isArray()) << n;
    EXPECT_EQ(s.asArray()->items.size(), l->fields.size()) << n;
  }
}
