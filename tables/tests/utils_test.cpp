/*
 * Tests the table layer's utility functions, the helpers that copy records to and from M-prefixed
 * memory variables, and the loaders that fill global lists from catalogue tables. Each test runs
 * in the LayerTest fixture and uses its p recorder to script the answers to prompts and to read
 * back what was asked. Tables are opened through the shared rt::dbf engine, and cur() returns its
 * current work area. Loaders adds a SetUp that calls rb::startTables, plus an add helper that
 * appends one record and closes the area again, so each loader under test opens its table itself.
 */
#include "tables/testing/layer_fixture.h"
#include "rt/files.h"
#include "rt/text.h"
#include "tables/dictionary.h"
#include "tables/fieldvars.h"
#include "tables/loaders.h"
#include "tables/utils.h"
#include "shell_state/tpublic.h"
#include "tables/testing/other_program.h"

using namespace layertest;
using rt::Value;
using rt::dbf::engine;

class Utils : public LayerTest {};

TEST_F(Utils, EvaluaCicloEstaticaDivZero) {
  // A blank expression evaluates to true instead of failing, while a non-blank string is evaluated
  // as an expression.
  EXPECT_TRUE(rb::evalua(Value("   ")).asBool());
  EXPECT_EQ(rb::evalua(Value("1+1")).asInt(), 2);
  rt::declarePublic("NCUENTA", Value(0));
  // With a false condition the body never runs, so the condition is tested before each pass.
  rb::ciclo("NCUENTA := NCUENTA + 1", ".F.");
  EXPECT_EQ(rt::getVar("NCUENTA").asInt(), 0);
  rb::ciclo("NCUENTA := NCUENTA + 1", "NCUENTA < 5");
  EXPECT_EQ(rt::getVar("NCUENTA").asInt(), 5);

  // The registry lives for the session: a fresh name per run.
  std::string name = rb::getNewAlias("xEst");
  std::string up = rt::upper(name);
  // Names match regardless of case. Storing returns the previous value (NIL the first time), and
  // reading with NIL returns the stored one. So storing 7 returns 5, and ESTATICA then reads back
  // 7.
  EXPECT_TRUE(rb::estatica(Value(name), Value(5)).isNil());
  EXPECT_EQ(rb::estatica(Value(up), Value()).asInt(), 5);
  EXPECT_EQ(rb::estatica(Value(name), Value()).asInt(), 5);
  EXPECT_EQ(rb::estatica(Value(name), Value(7)).asInt(), 5);
  EXPECT_EQ(call("ESTATICA", {Value(up)}).asInt(), 7);

  // Division by zero yields 0. Otherwise the quotient is a double, so 10/4 gives 2.5.
  EXPECT_EQ(rb::divZero(Value(10), Value(0)).asDouble(), 0);
  EXPECT_DOUBLE_EQ(rb::divZero(Value(10), Value(4)).asDouble(), 2.5);
}

TEST_F(Utils, DecisAndPare) {
  struct Case {
    int answer;
    const char* result;
  } cases[] = {{1, "S"}, {2, "N"}, {0, "N"}};
  for (auto c : cases) {
    p.answers = {c.answer};
    EXPECT_EQ(rb::decis("Seguro ?"), c.result);
  }
  EXPECT_EQ(p.asked[0].buttons, (std::vector<std::string>{"   &Si   ", "   &No   "}));
  EXPECT_EQ(p.asked[0].title, rt::W("Seleccione su opción"));
  p.clear();
  EXPECT_EQ(rb::pare("Alto"), 0);
  EXPECT_EQ(p.asked[0].title, rt::W("Atención.....!!!"));
  // zqBell sounds two tones, and the recorder keeps them in order.
  rb::zqBell();
  EXPECT_EQ(p.tones, (std::vector<std::string>{"125", "300"}));
}

TEST_F(Utils, AregMatchesValuesToFieldsByTypeInOrder) {
  // Field positions matter below: NOMBRE (C) is 1, OBS (M) is 2, BEGIN (N) is 3 and LENGTH (N) is
  // 4.
  ASSERT_TRUE(engine().create("REP.dbf", {{"NOMBRE", 'C', 10, 0, 0}, {"OBS", 'M', 10, 0, 0},
                                          {"BEGIN", 'N', 5, 0, 0}, {"LENGTH", 'N', 5, 0, 0}}));
  ASSERT_TRUE(engine().use(true, "REP.dbf", "REP", 1, false));
  // areg appends a record and fills it by type. 'ABC' goes to NOMBRE, and 10 and 20 go to the two
  // numeric fields in order.
  rb::areg(Value::array({Value("ABC"), Value(10), Value(20)}), false);
  EXPECT_EQ(fieldText("NOMBRE"), "ABC");
  EXPECT_EQ(cur()->fieldGet(3).asInt(), 10);
  EXPECT_EQ(cur()->fieldGet(4).asInt(), 20);
  EXPECT_EQ(fieldText("OBS"), "");  // a memo never matches
  // Each field takes the next unused value of its type, whatever the array order. NOMBRE gets
  // 'ABC' although it comes second, and BEGIN gets 10. LENGTH finds no second number and stays 0,
  // and .T. matches no field.
  rb::areg(Value::array({Value(10), Value("ABC"), Value(true)}), false);
  EXPECT_EQ(cur()->recno(), 2u);
  EXPECT_EQ(cur()->fieldGet(3).asInt(), 10);
  EXPECT_EQ(fieldText("NOMBRE"), "ABC");
  EXPECT_EQ(cur()->fieldGet(4).asInt(), 0);
  // From variables with a one-letter prefix, into the current record.
  rt::declarePublic("XNOMBRE", Value("VAR"));
  rt::declarePublic("XLENGTH", Value(3));
  // With true, the values come from variables named with the 'X' prefix and are written into the
  // current record, with no new record appended.
  rb::areg(Value("X"), true);
  EXPECT_EQ(cur()->recCount(), 2u);
  EXPECT_EQ(fieldText("NOMBRE"), "VAR");
  EXPECT_EQ(cur()->fieldGet(3).asInt(), 3);  // the first numeric field takes the first number
  // No record lock is left held after the write.
  EXPECT_TRUE(cur()->table().lockedRecords().empty());
}

TEST_F(Utils, DbAppSdfCutsLinesByFieldWidths) {
  ASSERT_TRUE(engine().create("SDF.dbf", {{"A", 'C', 3, 0, 0}, {"B", 'C', 4, 0, 0}}));
  ASSERT_TRUE(engine().use(true, "SDF.dbf", "SDF", 1, false));
  // The lines are cut at widths 3 and 4, so 'abcdefg' gives 'abc' and 'defg'. The last piece,
  // which holds only spaces, adds no record, so the count is 3.
  ASSERT_TRUE(rt::writeWholeFile("in.txt", "abcdefg\r\nxyz12\r\nlast   \r\n   "));
  EXPECT_EQ(rb::dbAppSdf("in.txt"), 3);
  cur()->goTo(2);
  EXPECT_EQ(fieldText("A"), "xyz");
  EXPECT_EQ(fieldText("B"), "12");
  cur()->goTo(3);
  EXPECT_EQ(fieldText("A"), "las");
}

TEST_F(Utils, VacioAndCheckArray) {
  ASSERT_TRUE(engine().create("E.dbf", {{"A", 'C', 3, 0, 0}}));
  ASSERT_TRUE(engine().use(true, "E.dbf", "E", 1, false));
  // vacio returns true for a table with no records and shows the alert checked below.
  EXPECT_TRUE(rb::vacio());
  EXPECT_EQ(p.asked[0].text, "<<< Archivo sin registros >>>");
  EXPECT_EQ(p.asked[0].title, rt::W("Atención......"));
  p.clear();
  // checkArray lists column 2 of each row under the heading, one value per line, giving 1 and .T.
  // here.
  rb::checkArray(Value::array({Value::array({Value("a"), Value(1)}), Value::array({Value("b"), Value(true)})}),
                 Value(2), Value("Lista"));
  EXPECT_EQ(p.asked[0].text, "Lista\r\n1\r\n.T.\r\n");
  p.clear();
  // An empty array raises no prompt at all.
  rb::checkArray(Value::array(), Value(), Value());
  EXPECT_TRUE(p.asked.empty());
}

class FieldVars : public LayerTest {};

TEST_F(FieldVars, InicIgualReplLifeCycle) {
  rb::startTables();
  ASSERT_TRUE(engine().use(true, "DATA\\DatVehic.dbf", "V", 1, false));
  rb::publica("_ME", Value());
  // inicVar declares one M-prefixed variable per field of the current table, holding a blank
  // value: spaces at the field width, 0, an empty date, and a single space for OBSERV1.
  rb::inicVar();
  EXPECT_EQ(rt::getVar("MPLACA").asString(), "       ");
  EXPECT_EQ(rt::getVar("MKILOM_CMP").asInt(), 0);
  EXPECT_TRUE(rt::getVar("MFEC_LIC").isDate());
  EXPECT_TRUE(rt::getVar("MFEC_LIC").asDate().empty());
  EXPECT_EQ(rt::getVar("MOBSERV1").asString(), " ");
  // Write a new record from the variables.
  rt::setVar("MPLACA", Value("ABC-123"));
  rt::setVar("MOBSERV1", Value("nota"));
  cur()->append(true);
  // replVar writes the variables into the current record and leaves no record locked.
  rb::replVar();
  EXPECT_TRUE(cur()->table().lockedRecords().empty());
  EXPECT_EQ(fieldText("PLACA"), "ABC-123");
  EXPECT_EQ(fieldText("OBSERV1"), "nota");
  // A variable set to NIL leaves its field unchanged.
  rt::setVar("MPLACA", Value());
  rt::setVar("MMARCA", Value("MAZDA"));
  rb::replVar();
  EXPECT_EQ(fieldText("PLACA"), "ABC-123");
  EXPECT_EQ(fieldText("MARCA"), "MAZDA");
  // _ME is reset to NIL before the next table is opened, so igualVar below starts without the
  // vehicle's entries.
  rb::publica("_ME", Value());

  // The owner table with _ME reset: its fields, MOBSERV1 overwritten.
  ASSERT_TRUE(engine().use(true, "DATA\\DatPropi.dbf", "P", 1, false));
  cur()->append(true);
  cur()->fieldPut(cur()->fieldPos("DOC_NUM"), Value("900"));
  cur()->fieldPut(cur()->fieldPos("OBSERV1"), Value("del propietario"));
  // The owner record is stored and unlocked before igualVar copies its fields into the M
  // variables, which replaces the vehicle remark in MOBSERV1.
  cur()->unlock(0);
  rb::igualVar();
  EXPECT_EQ(rt::getVar("MDOC_NUM").asString().substr(0, 3), "900");
  EXPECT_EQ(rt::getVar("MOBSERV1").asString(), "del propietario");
  // After igualVar, _ME holds one entry per field of the DatPropi layout.
  EXPECT_EQ(rt::getVar("_ME").asArray()->items.size(), rb::findLayout("DatPropi")->fields.size());
  // LIB_VAR keeps the memo variable.
  rb::libVar();
  EXPECT_FALSE(rt::varExists("MDOC_NUM"));
  EXPECT_TRUE(rt::varExists("MOBSERV1"));
  // The vehicle record kept its own remark.
  engine().selectAlias("V");
  // The vehicle record still holds its own remark, because igualVar only reads the owner record.
  EXPECT_EQ(fieldText("OBSERV1"), "nota");
}

TEST_F(FieldVars, ReplVarAtEndOfFileWritesNothing) {
  rb::startTables();
  ASSERT_TRUE(engine().use(true, "DATA\\DatCondu.dbf", "C", 1, false));
  rb::publica("_ME", Value());
  rb::inicVar();
  rt::setVar("MCONDUCT", Value("NADIE"));
  // An empty table is at end of file, so replVar writes nothing and appends no record.
  rb::replVar();
  EXPECT_EQ(cur()->recCount(), 0u);
  rb::publica("_ME", Value());
}

// A record another program changed after this one read it: the save with the record locked
// asks, and the answer decides; a record as it was read, or read again, asks nothing.
TEST_F(FieldVars, ARecordChangedElsewhereSinceItWasReadIsAskedAbout) {
  rb::startTables();
  ASSERT_TRUE(engine().use(true, "DATA\\DatVehic.dbf", "V", 1, false));
  cur()->append(true);
  cur()->fieldPut(cur()->fieldPos("PLACA"), Value("ABC-123"));
  cur()->fieldPut(cur()->fieldPos("OBSERV1"), Value("nota"));
  cur()->commit();
  cur()->unlock(0);
  p.clear();
  // readStored takes a snapshot of the current record's number and field values.
  rb::StoredRecord read = rb::readStored();
  EXPECT_EQ(read.recno, 1u);
  ASSERT_TRUE(cur()->lockRecord(0, true));
  // The record is locked first. Because it is unchanged since the read, checkStored returns Write
  // without asking anything.
  EXPECT_EQ(rb::checkStored(read), rb::StoredCheck::Write);
  cur()->unlock(0);
  EXPECT_TRUE(p.asked.empty());
  // Only the remarks (a memo field) change on the other workstation.
  rbtesting::OtherProgram other([] {
    engine().closeAll();
    engine().use(true, "DATA\\DatVehic.dbf", "OTRA", 1, false);
    rt::dbf::WorkArea* w = rt::dbf::currentArea();
    w->goTo(1);
    w->lockRecord(0, true);
    w->fieldPut(w->fieldPos("OBSERV1"), Value("nota de la otra terminal"));
    w->commit();
    w->unlock(0);
  });
  // Answer 1 keeps this program's data (Write), 2 takes the stored data (TakeStored), and 0 leaves
  // the choice open (Undecided). Each case asks exactly once.
  const std::pair<int, rb::StoredCheck> answers[] = {
      {1, rb::StoredCheck::Write}, {2, rb::StoredCheck::TakeStored}, {0, rb::StoredCheck::Undecided}};
  for (auto [answer, expected] : answers) {
    p.clear();
    p.answers = {answer};
    ASSERT_TRUE(cur()->lockRecord(0, true));
    EXPECT_EQ(rb::checkStored(read), expected) << answer;
    cur()->unlock(0);
    ASSERT_EQ(p.count("alert"), 1u);
    EXPECT_EQ(p.asked[0].text, rt::W("La ficha fue modificada en otra terminal mientras usted la editaba.\r\n"
                                     "¿Desea conservar sus datos (se graban sobre esos cambios) o tomar los datos grabados?"));
    EXPECT_EQ(p.asked[0].buttons, (std::vector<std::string>{rt::W(" &Conservar los míos "), " &Tomar los grabados "}));
    EXPECT_EQ(p.asked[0].title, rt::W("Atención....."));
  }
  // A catalogue entry is worded as a record.
  p.clear();
  p.answers = {0};
  // The second argument true selects the wording that is checked below. Only the start of the text
  // is compared.
  rb::checkStored(read, true);
  ASSERT_EQ(p.count("alert"), 1u);
  EXPECT_EQ(p.asked[0].text.rfind(rt::W("El registro fue modificado en otra terminal mientras usted lo editaba.")), 0u);
  // Read again, the record holds the other workstation's remarks and asks nothing more.
  read = rb::readStored();
  EXPECT_EQ(read.values[size_t(cur()->fieldPos("OBSERV1") - 1)].asString(), "nota de la otra terminal");
  // Once the record is read again, it matches what is stored and no longer counts as changed.
  EXPECT_FALSE(rb::changedSince(read));
  // Another record than the one read is a change too (a new record stored meanwhile).
  EXPECT_TRUE(rb::changedSince(rb::StoredRecord{}));
}

TEST_F(FieldVars, PublicaAndPrivada) {
  rb::publica("XPUB_TEST", Value(4));
  EXPECT_EQ(rt::getVar("XPUB_TEST").asInt(), 4);
  rb::privada("XPRIV_TEST", Value(5));
  // A variable from publica is still visible after the call, but privada's variable ends with the
  // call and no longer exists here.
  EXPECT_FALSE(rt::varExists("XPRIV_TEST"));
}

class Loaders : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    rb::startTables();
  }
  // Opens the table under alias ADD and attaches the index file of every layout for that table, so
  // its keys follow the append. It then appends a record, stores the fields by name and closes the
  // area.
  void add(const char* table, std::vector<std::pair<const char*, Value>> fields) {
    ASSERT_TRUE(engine().use(true, table, "ADD", 1, false));
    // Keep the table's index file current.
    for (const auto& l : rb::tableLayouts())
      if (rb::tableFileOf(l) == table && !rb::indexFileOf(l).empty()) cur()->orderListAdd(rb::indexFileOf(l));
    cur()->append(true);
    for (auto& [f, v] : fields) cur()->fieldPut(cur()->fieldPos(f), v);
    cur()->commit();
    engine().close(0);
  }
  std::vector<std::string> texts(const char* var) {
    std::vector<std::string> v;
    for (auto& x : rt::getVar(var).asArray()->items) {
      // An entry may be a row, in which case its first column is taken. Trailing spaces are
      // dropped, so field widths do not affect the comparison.
      std::string s = x.isArray() ? x.asArray()->items[0].asString() : x.asString();
      while (!s.empty() && s.back() == ' ') s.pop_back();
      v.push_back(s);
    }
    return v;
  }
};

TEST_F(Loaders, ClassificationListsByGroup) {
  rb::cargaClasif();
  // With an empty catalogue, ACLASES is empty while ACLASES2 holds one blank entry.
  EXPECT_TRUE(texts("ACLASES").empty());
  EXPECT_EQ(texts("ACLASES2"), std::vector<std::string>{""});
  // GRUPO picks the list: '1' feeds ACLASES, '2' feeds ASERVICIO2, and '9' feeds neither. '
  // AUTOMOVIL ' also comes back without its leading space, which texts() does not strip, so the
  // loader removes it.
  add("ClasifVh.dbf", {{"CONCEPTO", Value(" AUTOMOVIL ")}, {"GRUPO", Value("1")}});
  add("ClasifVh.dbf", {{"CONCEPTO", Value("PARTICULAR")}, {"GRUPO", Value("2")}});
  add("ClasifVh.dbf", {{"CONCEPTO", Value("OTRO")}, {"GRUPO", Value("9")}});
  rb::cargaClasif();
  EXPECT_EQ(texts("ACLASES"), std::vector<std::string>{"AUTOMOVIL"});
  EXPECT_EQ(texts("ASERVICIO2"), std::vector<std::string>{"PARTICULAR"});
  EXPECT_EQ(texts("ACARRTIPO2"), std::vector<std::string>{""});
}

TEST_F(Loaders, ACatalogueHeldAloneElsewhereIsReportedAndCanBeRetried) {
  add("ClasifVh.dbf", {{"CONCEPTO", Value("AUTOMOVIL")}, {"GRUPO", Value("1")}});
  engine().select(9);
  // The table is opened non-shared in area 9, which makes the loader's own open of it fail.
  ASSERT_TRUE(engine().use(false, "ClasifVh.dbf", "HOLDER", 0, false));  // as general maintenance holds it
  engine().select(1);
  rb::setMessageLoopRunning(true);
  p.answers = {int(rb::ErrorChoice::Retry)};
  // When the error prompt appears, area 9 is closed. The scripted Retry can then open the table,
  // and the list gets read.
  p.onAsk = [&](const rb::ScriptedPrompts::Asked& a) {
    if (a.kind == "error") engine().close(9);  // the maintenance ends meanwhile
  };
  rb::cargaClasif();
  rb::setMessageLoopRunning(false);
  ASSERT_EQ(p.count("error"), 1u);
  for (auto& a : p.asked)
    if (a.kind == "error") {
      EXPECT_NE(a.text.find("ClasifVh.dbf"), std::string::npos) << a.text;
      EXPECT_EQ(a.buttons, (std::vector<std::string>{"&Imprimir", "&Mas...", "&Salir", "&Reintentar"}));
    }
  EXPECT_EQ(texts("ACLASES"), std::vector<std::string>{"AUTOMOVIL"}) << "read once the retry could open it";
}

TEST_F(Loaders, InsurersSortedAfterSeleccione) {
  // With an empty table, AASEGURAD holds only 'Seleccione...' and AASEGURAD2 holds a single blank.
  rb::cargaAsegurad();
  EXPECT_EQ(texts("AASEGURAD"), std::vector<std::string>{"Seleccione..."});
  EXPECT_EQ(texts("AASEGURAD2"), std::vector<std::string>{""});
  add("DatAsegu.dbf", {{"ASEGURAD", Value("SEGUROS BETA")}, {"SOAT", Value(true)}});
  add("DatAsegu.dbf", {{"ASEGURAD", Value("ASEG ALFA")}, {"SOAT", Value(true)}});
  add("DatAsegu.dbf", {{"ASEGURAD", Value("POLIZAS GAMA")}, {"SOAT", Value(false)}});
  engine().select(3);
  // Area 3 is selected with a table open in it, so the loader has to select it again when it
  // finishes.
  ASSERT_TRUE(engine().use(false, "DatColor.dbf", "KEEP", 1, false));
  rb::cargaAsegurad();
  EXPECT_EQ(engine().current(), 3);  // the remembered alias is selected again
  // Rows with SOAT true go, sorted by name, into AASEGURAD after 'Seleccione...' and into
  // AASEGURAD2 on their own. The row with SOAT false goes to AASEGURADOPC.
  EXPECT_EQ(texts("AASEGURAD"), (std::vector<std::string>{"Seleccione...", "ASEG ALFA", "SEGUROS BETA"}));
  EXPECT_EQ(texts("AASEGURAD2"), (std::vector<std::string>{"ASEG ALFA", "SEGUROS BETA"}));
  EXPECT_EQ(texts("AASEGURADOPC"), (std::vector<std::string>{"Seleccione...", "POLIZAS GAMA"}));
}

TEST_F(Loaders, IncomeTypesInNameOrder) {
  rb::cargaIngresos();
  EXPECT_EQ(texts("ATIPINGRE"), std::vector<std::string>{""});
  add("TipoIngr.dbf", {{"GRUPO", Value("VIAJES")}});
  add("TipoIngr.dbf", {{"GRUPO", Value("ARRIENDO")}});
  rb::cargaIngresos();
  EXPECT_EQ(texts("ATIPINGRE"), (std::vector<std::string>{"ARRIENDO", "VIAJES"}));
  // Entries keep the field's 60-character width, and texts() trims them only for the comparison.
  EXPECT_EQ(rt::getVar("ATIPINGRE").asArray()->items[0].asString().size(), 60u);  // untrimmed
}

TEST_F(Loaders, BuscaNitInOwnerDialogWithADriversNumber) {
  // A driver with document 777 exists, but no owner has that number.
  add("DATA\\DatCondu.dbf", {{"DOC_TIP", Value("2")}, {"DOC_NUM", Value("777")}, {"CONDUCT", Value("PEDRO")},
                             {"CIUDAD", Value("CALI")}});
  ASSERT_TRUE(engine().use(true, "DATA\\DatPropi.dbf", "PROP", 1, false));
  cur()->orderListAdd("DATA\\DatPropx.cdx");
  ASSERT_TRUE(engine().use(true, "DATA\\DatCondu.dbf", "COND", 1, false));
  cur()->orderListAdd("DATA\\DatCondx.cdx");
  rt::declarePublic("MDOC_NUM", Value("777            "));
  rt::declarePublic("MDOC_TIP", Value("1"));
  rt::declarePublic("MDIR_OFI", Value("CALLE 1"));
  // When an owner is edited with a number that only a driver has, the driver's name and document
  // type go into the M variables. Fields the driver lacks, such as MDIR_OFI and MTEL_OFI, are
  // blanked. buscaNit returns false because no owner record exists.
  EXPECT_FALSE(rb::buscaNit(Value(), "PROP", "COND", "NewPropietar"));
  EXPECT_EQ(rt::getVar("MPROPIET").asString().substr(0, 5), "PEDRO");
  EXPECT_EQ(rt::getVar("MDIR_OFI").asString(), std::string(60, ' '));
  EXPECT_EQ(rt::getVar("MTEL_OFI").asString(), std::string(17, ' '));
  EXPECT_EQ(rt::getVar("MDOC_TIP").asString(), "2");
  EXPECT_FALSE(rt::varExists("MMCONDUCT"));  // the look-up's own variables ended with it
  // In the driver dialog the same number is an existing record.
  EXPECT_TRUE(rb::buscaNit(Value(), "PROP", "COND", "NewConductor"));
  // Found nowhere: blank record of the edited table, typed document kept.
  rt::setVar("MDOC_NUM", Value("123"));
  rt::setVar("MDOC_TIP", Value("4"));
  // A number found nowhere leaves blank variables for the edited table, and MDOC_TIP keeps the
  // typed '4'.
  EXPECT_FALSE(rb::buscaNit(Value(), "PROP", "COND", "NewPropietar"));
  EXPECT_EQ(rt::getVar("MPROPIET").asString(), std::string(60, ' '));
  EXPECT_EQ(rt::getVar("MDOC_TIP").asString(), "4");
  rb::publica("_ME", Value());
}

TEST_F(Loaders, BuscaMovimSearchesBothRegisters) {
  // A movement for ABC-123 exists in the income register, and XYZ-999 has none.
  add("DATA\\DatIngr1.dbf", {{"PLACA", Value("ABC-123")}, {"TIP_ING", Value("VIAJES")}});
  // The index files were built at creation; the append kept them current.
  add("DATA\\DatVehic.dbf", {{"PLACA", Value("ABC-123")}});
  add("DATA\\DatVehic.dbf", {{"PLACA", Value("XYZ-999")}});
  ASSERT_TRUE(engine().use(true, "DATA\\DatVehic.dbf", "VEH", 1, false));
  int veh = engine().current();
  // buscaMovim searches for the PLACA of the current vehicle record. It finds ABC-123 and selects
  // the vehicle area again afterwards.
  EXPECT_TRUE(rb::buscaMovim("VEH"));
  EXPECT_EQ(engine().current(), veh);
  cur()->goTo(2);
  EXPECT_FALSE(rb::buscaMovim("VEH"));
  // Only the vehicle table stays open.
  int open = 0;
  // Areas 1 to 30 are counted, so any table the search opened must have been closed again.
  for (int i = 1; i <= 30; ++i) open += engine().area(i) != nullptr;
  EXPECT_EQ(open, 1);
}

TEST_F(Loaders, DatosPropiFillsTheOwnerObject) {
  add("DATA\\DatPropi.dbf", {{"DOC_TIP", Value("6")}, {"DOC_NUM", Value("555")}, {"PROPIET", Value("ANA")},
                             {"GR_SANGR", Value("O+")}});
  // ODATPROP already exists once the fixture has set up. datosPropi fills its members from the
  // owner whose document number matches, and DOC_TIP '6' is reported as 'DIE'.
  auto obj = std::dynamic_pointer_cast<rb::TPublic>(rt::getVar("ODATPROP").asObject());
  ASSERT_TRUE(obj);
  rb::datosPropi("555");
  EXPECT_EQ(obj->get("TIPNIT").asString(), "DIE");
  EXPECT_EQ(obj->get("NOMBRE").asString().substr(0, 3), "ANA");
  rb::datosPropi("000");
  // An unknown number sets each of these members to an empty string.
  for (const char* m : {"TIPNIT", "NUMNIT", "NOMBRE", "GRSANG", "EMAIL"}) EXPECT_EQ(obj->get(m).asString(), "") << m;
}

TEST_F(Loaders, KeyNumPad) {
  struct Case {
    int in, out;
  } cases[] = {{96, 48}, {97, 49}, {105, 57}, {65, 65}, {106, 106}, {95, 95}};
  for (auto c : cases) EXPECT_EQ(rb::keyNumPad(c.in), c.out) << c.in;
  EXPECT_EQ(call("KEYNUMPAD", {Value(97)}).asInt(), 49);
}
