// The engine reached the way report scripts reach it: registered functions and expression texts.
#include "rt/compile.h"
#include "rt/runtime.h"
#include "rt/vars.h"
#include "testutil.h"

using namespace rt;
using namespace rt::dbf;
using namespace dbftest;

// Adds the standard library on top of the base setup, which has already installed the recording
// error handler and the engine's functions, so the texts below can call both.
class Scripts : public DbfTest {
 protected:
  void SetUp() override {
    DbfTest::SetUp();
    registerStdlib();
  }
  // Variables are set under upper-case names (CDIR, NSUM) and the texts read them as cDir and
  // nSum, so lookup from texts ignores case.
  Value ev(const std::string& text) { return evalText(text); }
};

TEST_F(Scripts, TagsFiltersAndScopesFromTexts) {
  setVar("CDIR", Value(dir + "/"));
  ev("DbCreate(cDir + 'zqFuente.dbf', {{'NOMBRE','C',20,0},{'GRUPO','C',1,0},{'VALOR','N',8,2}})");
  // The upper-case file name opens the file created in lower case, and Alias() answers the alias
  // 'Otro' in upper case.
  ev("DbUseArea(.T., , cDir + 'ZQFUENTE.DBF', 'Otro', .F., .F.)");
  ASSERT_EQ(ev("Alias()").asString(), "OTRO");
  // Under the UPPER key the order is ANA, BEA, LUIS, PEDRO, but the FOR VALOR < 35 leaves out BEA
  // (40), so the tag holds three keys: Ana, luis and pedro.
  const char* rows[][3] = {{"pedro", "1", "10"}, {"Ana", "2", "20"}, {"luis", "1", "30"}, {"BEA", "1", "40"}};
  for (auto& r : rows) {
    ASSERT_TRUE(ev("DbAppend()").asBool());
    ev(std::string("FieldPut(1, '") + r[0] + "')");
    ev(std::string("Otro->GRUPO := '") + r[1] + "'");
    ev(std::string("Otro->VALOR := ") + r[2]);
  }
  ev("DbUnlock()");
  // a key naming the table's own name (not the alias it is open under) and a compiled FOR
  ev("OrdCondSet('VALOR < 35')");
  ASSERT_TRUE(ev("OrdCreate(cDir + 'zqFuente.cdx', 'Nombre', 'UPPER(zqFuente->nombre)')").asBool()) << errors.size();
  EXPECT_EQ(ev("OrdKey()").asString(), "UPPER(zqFuente->nombre)");
  EXPECT_EQ(ev("OrdFor()").asString(), "VALOR < 35");
  EXPECT_EQ(ev("OrdKeyCount()").asInt(), 3);
  ev("DbGoTop()");
  EXPECT_EQ(trimRight(ev("NOMBRE").asString()), "Ana");
  // 'LU' matches the start of the key LUIS, which is record 3.
  EXPECT_TRUE(ev("DbSeek('LU')").asBool());
  EXPECT_EQ(ev("RecNo()").asInt(), 3);
  // a filter text with a private variable and UPPER; key counts ignore it
  declarePrivate("CGRUPO", Value("1"));
  // GRUPO '1' passes pedro, luis and BEA, but BEA is not in the tag, so walking the order visits
  // two records. EngKeyCount still counts all three keys.
  ev("DbSetFilter(&('{|| GRUPO == cGrupo}'), 'GRUPO == cGrupo')");
  EXPECT_EQ(ev("DbFilter()").asString(), "GRUPO == cGrupo");
  long n = 0;
  for (ev("DbGoTop()"); !ev("Eof()").asBool(); ev("DbSkip()")) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ev("EngKeyCount()").asInt(), 3);
  ev("DbClearFilter()");
  // scope as a prefix, counted within
  ev("OrdScope(0, 'L')");
  ev("OrdScope(1, 'P')");
  EXPECT_EQ(ev("OrdKeyCount()").asInt(), 2);  // LUIS and PEDRO: a scope value acts as a prefix
  ev("OrdScope(1, 'O')");
  EXPECT_EQ(ev("OrdKeyCount()").asInt(), 1);
  // Calling OrdScope with no value clears that bound, so the DbEval below runs over the whole tag
  // again.
  ev("OrdScope(0)");
  ev("OrdScope(1)");
  // DbEval over the order, locate from the top
  setVar("NSUM", Value(0));
  // DbEval follows the order, so it adds 20 + 30 + 10 = 60. BEA's 40 is outside the FOR.
  ev("DbEval({|| nSum := nSum + VALOR})");
  EXPECT_DOUBLE_EQ(getVar("NSUM").asDouble(), 60.0);
  // The locate starts from the top of the order, where Ana (GRUPO '2', record 2) comes first.
  ev("__dbLocate({|| GRUPO == '2'})");
  EXPECT_TRUE(ev("Found()").asBool());
  EXPECT_EQ(ev("RecNo()").asInt(), 2);
  // rebuilding keeps the tags and their texts
  ASSERT_TRUE(ev("OrdListRebuild()").asBool());
  ev("OrdListClear()");
  EXPECT_EQ(ev("OrdCount()").asInt(), 0);
  // The index is added again by its upper-case base name without an extension. The tag returns as
  // NOMBRE and keeps its FOR, so there are still three keys.
  ev("OrdListAdd(cDir + 'ZQFUENTE')");
  EXPECT_EQ(ev("OrdName(1)").asString(), "NOMBRE");
  EXPECT_EQ(ev("OrdKeyCount()").asInt(), 3);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]->description);
}

TEST_F(Scripts, IntrospectionForTheErrorReport) {
  setVar("CDIR", Value(dir + "/"));
  ev("DbCreate(cDir + 'a.dbf', {{'K','C',5,0}})");
  ev("DbUseArea(.T., , cDir + 'a.dbf', 'A', .T.)");
  ev("DbAppend()");
  ev("FieldPut(1, 'x')");
  ev("DbUnlock()");
  // The second tag goes into the same 'ax' index, and OrdSetFocus then makes the first tag the
  // current order.
  ev("OrdCreate(cDir + 'ax', 'KTAG', 'K')");
  ev("OrdCreate(cDir + 'ax', 'KDESC', 'K+K')");
  ev("OrdSetFocus('KTAG')");
  ev("DbUseArea(.T., , cDir + 'a.dbf', 'B', .T., .T.)");
  ev("DbSelectArea('A')");
  ev("DbSetRelation('B', {|| RecNo()}, 'RecNo()')");
  int used = 0;
  // engine().area answers null for unused area numbers, and this test opened exactly two areas.
  for (int n = 1; n <= 255; ++n) {
    WorkArea* w = engine().area(n);
    if (!w) continue;
    ++used;
    if (w->alias() != "A") continue;
    EXPECT_EQ(driverName(), "ENGINE");
    EXPECT_EQ(w->recno(), 1u);
    EXPECT_EQ(w->recCount(), 1u);
    EXPECT_FALSE(w->bof());
    EXPECT_FALSE(w->eof());
    ASSERT_EQ(w->orderCount(), 2);
    EXPECT_EQ(w->orderKey(2), "K+K");
    EXPECT_EQ(w->orderName(2), "KDESC");
    EXPECT_EQ(w->order(), 1);
    ASSERT_EQ(w->relations().size(), 1u);
    EXPECT_EQ(w->relations()[0].text, "RecNo()");
    EXPECT_EQ(engine().area(w->relations()[0].child)->alias(), "B");
  }
  EXPECT_EQ(used, 2);
  EXPECT_EQ(ev("RddList()").asArray()->items.size(), 1u);
}

TEST_F(Scripts, FileFunctionsRefuseATableInUse) {
  registerDbfFunctions();  // wraps the file functions registered by the standard library
  setVar("CDIR", Value(dir + "/"));
  ev("DbCreate(cDir + 'e.dbf', {{'K','C',5,0}})");
  ev("DbUseArea(.T., , cDir + 'e.dbf', 'E', .T.)");
  // Each file function answers -1 while the table is open, even when the name differs only in
  // case, and the file is left in place.
  EXPECT_EQ(ev("FErase(cDir + 'E.DBF')").asInt(), -1);
  EXPECT_EQ(ev("FRename(cDir + 'e.dbf', cDir + 'f.dbf')").asInt(), -1);
  EXPECT_TRUE(ev("File(cDir + 'e.dbf')").asBool());
  ev("DbCloseArea()");
  // Once the area is closed, the same rename and erase both succeed and answer 0.
  EXPECT_EQ(ev("FRename(cDir + 'e.dbf', cDir + 'f.dbf')").asInt(), 0);
  EXPECT_EQ(ev("FErase(cDir + 'f.dbf')").asInt(), 0);
}

TEST_F(Scripts, OneAreaSeesTheIndexChangesOfAnother) {
  setVar("CDIR", Value(dir + "/"));
  ev("DbCreate(cDir + 'c.dbf', {{'K','C',5,0}})");
  ev("DbUseArea(.T., , cDir + 'c.dbf', 'A', .T.)");
  // The '!Deleted()' condition keeps deleted records out of the tag. After B deletes ZETA, A's
  // seek fails and its key count falls to 0.
  ev("OrdCondSet('!Deleted()')");
  ev("OrdCreate(cDir + 'cx', 'K', 'K')");
  ev("DbUseArea(.T., , cDir + 'c.dbf', 'B', .T.)");
  ev("OrdListAdd(cDir + 'cx')");
  EXPECT_FALSE(ev("DbSeek('Z')").asBool());
  ev("DbSelectArea('A')");
  ev("DbAppend()");
  ev("FieldPut(1, 'ZETA')");
  ev("DbUnlock()");
  ev("DbSelectArea('B')");
  EXPECT_TRUE(ev("DbSeek('Z')").asBool());  // B's cached pages were dropped
  // The table is shared, so B must lock the record before it can delete it.
  EXPECT_TRUE(ev("RLock()").asBool());
  ev("DbDelete()");
  ev("DbUnlock()");
  ev("DbSelectArea('A')");
  EXPECT_FALSE(ev("DbSeek('Z')").asBool());
  EXPECT_EQ(ev("OrdKeyCount()").asInt(), 0);
}
