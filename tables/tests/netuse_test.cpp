/*
 * Tests the rb network-open helpers: alias naming, the accionRed retry loop and its wait time,
 * netUse, dbUse, abrir/cerrar, usada, the name helpers, record and file locks, and listing or
 * closing work areas. Every test runs on the LayerTest fixture. Its scripted prompts hand out the
 * answers in p.answers in order and record each dialog, so tests can count dialogs by kind and
 * check their text and buttons. Keys queued with pushKey and a ManualClock installed through
 * ClockScope drive the wait loops without real delays.
 */
#include <chrono>

#include "tables/testing/layer_fixture.h"
#include "rt/clock.h"
#include "rt/compile.h"
#include "rt/console.h"
#include "rt/text.h"

using namespace layertest;
using rt::Value;
using rt::dbf::engine;

namespace {
// Two character fields, widths 7 and 23. makeTable writes into the first one, and dbUse receives
// the same list as its structure argument.
std::vector<rt::dbf::FieldInfo> plateFields() { return {{"PLACA", 'C', 7, 0, 0}, {"MARCA", 'C', 23, 0, 0}}; }
}  // namespace

class NetUse : public LayerTest {
 protected:
  // Builds a table that nobody holds when it returns. It creates the table, opens it exclusively
  // as MK, appends records whose first field is "AAA-00" plus the loop index, commits and closes
  // area 0. Callers then open it again under other aliases.
  void makeTable(const char* name, int records = 2) {
    ASSERT_TRUE(engine().create(name, plateFields()));
    ASSERT_TRUE(engine().use(true, name, "MK", 0, false));
    for (int i = 0; i < records; ++i) {
      cur()->append(true);
      cur()->fieldPut(1, Value("AAA-00" + std::to_string(i)));
    }
    cur()->commit();
    engine().close(0);
  }
};

TEST_F(NetUse, GetNewAliasCountsPerSession) {
  // Two calls in a row with the same prefix must give consecutive numbers.
  std::string a = rb::getNewAlias("DtVh");
  std::string b = rb::getNewAlias("DtVh");
  // The alias is the 4-character prefix followed by a 4-digit number.
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(a.substr(0, 4), "DtVh");
  EXPECT_EQ(std::stoi(b.substr(4)), std::stoi(a.substr(4)) + 1);
  // A different prefix continues the same counter. If b ends in 0007, the expected suffix is "000"
  // padded before "8", giving "0008".
  EXPECT_EQ(rb::getNewAlias("EgTm").substr(4), std::string(4 - std::to_string(std::stoi(b.substr(4)) + 1).size(), '0') +
                                                   std::to_string(std::stoi(b.substr(4)) + 1));
}

TEST_F(NetUse, AccionRedWithAlwaysOffersOnlyRetryAndEscStartsANewRound) {
  int tries = 0, prompts = 0;
  bool succeed = false;
  // Three answers for three prompts. By the test name, the first and last are Esc, which begins a
  // new round rather than giving up.
  p.answers = {0, 1, 0};
  p.onAsk = [&](const rb::ScriptedPrompts::Asked&) {
    if (++prompts == 3) succeed = true;
    rt::pushKey(13);  // the next round asks at once
  };
  rt::pushKey(13);
  // Trace: try 1 fails, then prompt 1. Try 2 fails, then prompt 2. Try 3 fails, then prompt 3,
  // which sets succeed. Try 4 succeeds. That gives 3 alerts and 4 tries.
  bool ok = rb::accionRed([&] { ++tries; return succeed; }, "Bloqueo de Registro", true);
  EXPECT_TRUE(ok);
  ASSERT_EQ(p.count("alert"), 3u);
  for (const auto& a : p.asked) {
    // With the third argument true, the only button offered is Retry.
    EXPECT_EQ(a.buttons, std::vector<std::string>{" Reintentar "});
    // The text must begin with the fixed sentence built from the action name. rfind with position
    // 0 is a starts-with test.
    EXPECT_EQ(a.text.rfind("No puede Obtener un Bloqueo de Registro en este Momento.\r\n", 0), 0u);
  }
  EXPECT_EQ(tries, 4);
}

TEST_F(NetUse, AccionRedWithoutAlwaysGivesUpOnCancelOrEsc) {
  // By the test name, answers 2 and 0 stand for Cancel and Esc. Each must end the call with false
  // after a single alert.
  for (int answer : {2, 0}) {
    p.clear();
    p.answers = {answer};
    rt::pushKey(13);
    EXPECT_FALSE(rb::accionRed([] { return false; }, "Archivo Abierto", false));
    ASSERT_EQ(p.count("alert"), 1u);
    EXPECT_EQ(p.asked[0].buttons, (std::vector<std::string>{" Reintentar ", " Cancelar "}));
  }
}

TEST_F(NetUse, AKeyBringsThePromptBeforeTheWaitEnds) {
  rt::ManualClock mc;
  rt::ClockScope scope(mc);
  // Sets the wait to 3 seconds.
  rb::waitRed(Value(3));
  p.answers = {2, 2};
  std::vector<rt::Clock::Steady> askedAt;
  p.onAsk = [&](const rb::ScriptedPrompts::Asked&) { askedAt.push_back(mc.steady()); };
  int tries = 0;
  auto t0 = mc.steady();
  // A key already queued brings up the prompt after the first failed try. askedAt[0] therefore
  // equals t0, because no clock time passed.
  rt::pushKey(65);
  EXPECT_FALSE(rb::accionRed([&] { ++tries; return false; }, "Archivo Abierto", false));
  EXPECT_EQ(tries, 1);
  // Without a key the prompt comes when the wait has run out, after a try every half second.
  tries = 0;
  auto t1 = mc.steady();
  EXPECT_FALSE(rb::accionRed([&] { ++tries; return false; }, "Archivo Abierto", false));
  // With no key queued, tries run every half second: at 0, 0.5, 1, 1.5, 2 and 2.5 seconds, which
  // is 6 tries. The prompt follows once 3 seconds have passed, and the check below requires it
  // before 3.5 seconds.
  EXPECT_EQ(tries, 6);
  ASSERT_EQ(askedAt.size(), 2u);
  EXPECT_EQ(askedAt[0], t0);
  EXPECT_GE(askedAt[1] - t1, std::chrono::seconds(3));
  EXPECT_LT(askedAt[1] - t1, std::chrono::milliseconds(3500));
  EXPECT_EQ(p.count("alert"), 2u);
  // WAITRED answers the previous wait and sets the new one.
  EXPECT_EQ(rb::waitRed(Value(1)), 3);
  EXPECT_EQ(rb::waitRed(), 1);
  // As a script sees it: a whole number prints without decimals.
  rb::waitRed(Value(3));
  // Str pads the whole number 3 to a width of 10 with no decimals.
  EXPECT_EQ(rt::evalText("Str(WAITRED())").asString(), "         3");
  // The call returns the previous setting, 3, and stores 1.5.
  EXPECT_EQ(rt::evalText("WAITRED(1.5)").asDouble(), 3);
  // The stored 1.5 must format exactly as a script's own Str(1.5).
  EXPECT_EQ(rt::evalText("Str(WAITRED(3))").asString(), rt::evalText("Str(1.5)").asString());
}

TEST_F(NetUse, SharingConflictGivesTheOpenPromptAndNoErrorDialog) {
  makeTable("T.dbf");
  // A second, exclusive open of the same table, so netUse under another alias runs into a sharing
  // conflict.
  ASSERT_TRUE(engine().use(true, "T.dbf", "HOLDER", 0, false));  // held exclusively
  p.answers = {2};
  rt::pushKey(13);
  EXPECT_FALSE(rb::netUse("T.dbf", "OTHER"));
  EXPECT_EQ(p.count("error"), 0u);
  ASSERT_EQ(p.count("alert"), 1u);
  // The open prompt names the file on a second line.
  EXPECT_EQ(p.asked[0].text, "No puede Obtener un Archivo Abierto en este Momento.\r\nT.dbf");
  // The name is recorded even though the open failed.
  EXPECT_EQ(rb::lastOpenedFile(), "T.dbf");
}

TEST_F(NetUse, DamagedTableGivesTheErrorOnceAndNoOpenPrompt) {
  makeTable("T.dbf", 5);
  // Cutting 40 bytes off a 5-record table damages it. The open must then give an error rather than
  // a lock conflict.
  std::filesystem::resize_file(dir + "/T.dbf", std::filesystem::file_size(dir + "/T.dbf") - 40);
  // "Omitir" at the error dialog: the open fails, with no question about a lock nobody holds
  p.answers = {int(rb::ErrorChoice::Omit)};
  EXPECT_FALSE(rb::netUse("T.dbf", "DAMAGED"));
  EXPECT_EQ(p.count("error"), 1u);
  EXPECT_EQ(p.count("alert"), 0u);
  // Area 0 for the alias means it was left unopened.
  EXPECT_EQ(engine().areaOf("DAMAGED"), 0);
}

TEST_F(NetUse, DbUseCreatesMissingTableAndIndexAndPacksOnModeZero) {
  Value structure = rt::dbf::structureToValue(plateFields());
  // Arguments in order: table, alias, index, an empty value, key expression, structure. The table
  // and the index are both missing on disk.
  std::vector<Value> args = {Value("DATOS"), Value("D1"), Value("DATOSX"), Value(), Value("PLACA"), structure};
  rb::dbUse(rt::Args(args));
  ASSERT_NE(cur(), nullptr);
  EXPECT_TRUE(exists("DATOS.dbf"));
  EXPECT_TRUE(exists("DATOSX.cdx"));
  EXPECT_EQ(rt::upper(cur()->orderName(1)), "DATOSX");
  // The created order excludes deleted records.
  EXPECT_EQ(cur()->orderFor(1), "!Deleted()");
  cur()->append(true);
  cur()->fieldPut(1, Value("X"));
  cur()->append(true);
  cur()->fieldPut(1, Value("Y"));
  cur()->deleteRecord();
  cur()->commit();
  engine().close(0);
  // Mode 0: first pass exclusive and packed, second shared.
  std::vector<Value> pack = {Value("DATOS"), Value("D2"), Value("DATOSX"), Value(), Value("PLACA"), Value(), Value(0)};
  rb::dbUse(rt::Args(pack));
  ASSERT_NE(cur(), nullptr);
  EXPECT_EQ(cur()->recCount(), 1u);
  EXPECT_TRUE(cur()->table().shared());
  // A missing index without a key: open without an order, no message.
  engine().close(0);
  std::vector<Value> none = {Value("DATOS"), Value("D3"), Value("NOHAY")};
  rb::dbUse(rt::Args(none));
  ASSERT_NE(cur(), nullptr);
  EXPECT_EQ(cur()->orderCount(), 0);
  EXPECT_TRUE(p.asked.empty());
}

TEST_F(NetUse, AbrirModesAndUsadaScan) {
  makeTable("T.dbf");
  makeTable("U.dbf");
  struct Case {
    const char* mode;
    bool shared;
  } cases[] = {{"s", true}, {"S", true}, {"", true}, {"e", false}, {"E", false}, {"Exclusivo", false}};
  for (auto c : cases) {
    ASSERT_TRUE(rb::abrir("A", "T.dbf", c.mode)) << c.mode;
    EXPECT_EQ(cur()->table().shared(), c.shared) << c.mode;
    rb::cerrar();
  }
  // Areas 1 and 2 in use, 3 free, 4 in use: USADA stops at the free area.
  engine().select(1);
  ASSERT_TRUE(engine().use(false, "T.dbf", "UNO", 1, false));
  engine().select(2);
  ASSERT_TRUE(engine().use(false, "U.dbf", "DOS", 1, false));
  engine().select(4);
  ASSERT_TRUE(engine().use(false, "T.dbf", "CUATRO", 1, false));
  // The alias match ignores case.
  EXPECT_TRUE(rb::usada("uno"));
  EXPECT_TRUE(rb::usada("DOS"));
  // CUATRO is open, but it sits in area 4, past the free area 3, so the scan never reaches it.
  EXPECT_FALSE(rb::usada("CUATRO"));
}

TEST_F(NetUse, AbrirOfAnAliasInUseKeepsTheTableAndCerrarGivesItBack) {
  makeTable("T.dbf", 3);
  ASSERT_TRUE(rb::abrir("VEH", "T.dbf", "S"));
  int area = engine().current();
  // The test moves to record 3 here so it can later check that cerrar brings this position back.
  cur()->goTo(3);
  EXPECT_FALSE(rb::abrir("VEH", "T.dbf", "S"));
  ASSERT_EQ(p.count("alert"), 1u);
  // rt::W converts the accented literal into the form the prompts record.
  EXPECT_EQ(p.asked[0].text, rt::W("Atención..... Alias   << VEH >>   ya está en uso....."));
  EXPECT_EQ(p.asked[0].title, rt::W("Atención.... Error"));
  EXPECT_EQ(p.tones.size(), 2u);
  EXPECT_EQ(engine().current(), area);
  // The failed second abrir leaves the current area the same but puts the record pointer at 1.
  EXPECT_EQ(cur()->recno(), 1u);
  EXPECT_TRUE(rb::areaState(area).abierta);
  rb::cerrar();
  // The first cerrar only undoes the failed second open: the area stays open at record 3. The
  // second cerrar closes it.
  ASSERT_NE(engine().area(area), nullptr);  // given back, not closed
  EXPECT_EQ(cur()->recno(), 3u);
  rb::cerrar();
  EXPECT_EQ(engine().area(area), nullptr);
  // A second open whose area was then closed by other means leaves nothing behind.
  ASSERT_TRUE(rb::abrir("VEH", "T.dbf", "S"));
  EXPECT_FALSE(rb::abrir("VEH", "T.dbf", "S"));
  // closeAll drops the area behind abrir's back. The test then reuses the same area under a
  // different alias.
  engine().closeAll();
  engine().select(area);
  ASSERT_TRUE(engine().use(false, "T.dbf", "OTRA", 1, false));
  rb::cerrar("OTRA");
  // Closing OTRA must not bring back anything saved by the failed open.
  EXPECT_EQ(engine().area(area), nullptr);
}

TEST_F(NetUse, AbrirOfATableHeldElsewhereAsksWhetherToRetry) {
  makeTable("T.dbf");
  // Holds the table exclusively, so an exclusive abrir cannot succeed.
  ASSERT_TRUE(engine().use(true, "T.dbf", "HOLDER", 0, false));
  int holder = engine().current();
  rt::ManualClock mc;
  rt::ClockScope scope(mc);
  p.answers = {2};  // "No"
  rt::Clock::Steady askedAt{};
  p.onAsk = [&](const rb::ScriptedPrompts::Asked&) { askedAt = mc.steady(); };
  auto t0 = mc.steady();
  EXPECT_FALSE(rb::abrir("X", "T.dbf", "E"));
  // Two tries, a second after each, then the question.
  EXPECT_GE(askedAt - t0, std::chrono::seconds(2));
  EXPECT_LT(askedAt - t0, std::chrono::milliseconds(2100));
  ASSERT_EQ(p.count("alert"), 1u);
  EXPECT_EQ(p.asked[0].text, rt::W("FICHERO T NO ESTA DISPONIBLE. ¿ Desea reintentar ?"));
  EXPECT_EQ(p.asked[0].buttons, (std::vector<std::string>{"   &Si   ", "   &No   "}));
  EXPECT_EQ(p.count("error"), 0u);
  // "Si" after the holder let go: opened.
  p.answers = {1};
  // "Si" answered, with the holder closed from inside the prompt, lets the next try open the
  // table.
  p.onAsk = [&](const rb::ScriptedPrompts::Asked&) { engine().close(holder); };
  EXPECT_TRUE(rb::abrir("X", "T.dbf", "E"));
}

TEST_F(NetUse, NameAndPathHelpers) {
  struct Case {
    const char* in;
    const char* name;
  } cases[] = {{"DATA\\DatVehic.dbf", "DatVehic"},
               {"C:\\X\\A.B.C", "A       "},
               {"ABCDEFGHIJK.DBF", "ABCDEFGH"},
               {"SINEXT", "SINEXT  "}};
  for (auto c : cases) EXPECT_EQ(rb::nameOf(c.in), c.name) << c.in;
  EXPECT_EQ(rb::quitarCam("C:\\X\\A.B.C"), "A.B.C");
  EXPECT_EQ(rb::quitarExt("A.B.C"), "A");
  EXPECT_EQ(rb::quitarExt("ABC"), "ABC");
  // The same helper called by name from a script returns the unpadded name.
  EXPECT_EQ(call("NAME", {Value("DATA\\DatVehic.dbf")}).asString(), "DatVehic");
}

TEST_F(NetUse, RecLockGivesUpAfterTenAndZeroNeverGivesUp) {
  makeTable("T.dbf");
  ASSERT_TRUE(engine().use(true, "T.dbf", "A", 1, false));
  int holder = engine().current();
  // Area A holds a lock on record 1. B then tries to lock that same record.
  ASSERT_TRUE(cur()->lockRecord(1, true));
  ASSERT_TRUE(engine().use(true, "T.dbf", "B", 1, false));
  cur()->goTo(1);
  EXPECT_FALSE(rb::recLock());
  // By default there are 10 "please wait" alerts, each naming the alias B, followed by one final
  // "not available" alert.
  ASSERT_EQ(p.count("alert"), 11u);
  EXPECT_EQ(p.asked[0].text, "Registro bloqueado en B. Por favor espere ...");
  EXPECT_EQ(p.asked[0].title, rt::W("Atención....."));
  EXPECT_EQ(p.asked[10].text, rt::W("Registro no está disponible."));
  EXPECT_EQ(p.asked[10].title, rt::W("Atención.....!!!"));

  p.clear();
  int seen = 0;
  p.onAsk = [&](const rb::ScriptedPrompts::Asked&) {
    // The holder lets go only at the 25th prompt. The argument 0 keeps recLock waiting for as long
    // as that takes.
    if (++seen == 25) engine().area(holder)->unlock(0);
  };
  EXPECT_TRUE(rb::recLock(0));
  EXPECT_EQ(p.count("alert"), 25u);
}

TEST_F(NetUse, ProtegerWaitsWithTheStopBoxUntilTheLockIsHeld) {
  makeTable("T.dbf");
  ASSERT_TRUE(engine().use(true, "T.dbf", "A", 1, false));
  int holder = engine().current();
  ASSERT_TRUE(cur()->lockFile());
  ASSERT_TRUE(engine().use(true, "T.dbf", "B", 1, false));
  int seen = 0;
  p.onAsk = [&](const rb::ScriptedPrompts::Asked&) {
    if (++seen == 3) engine().area(holder)->unlock(0);
  };
  // A file lock held by A makes B wait. A "stop" box is shown on each round until the third one
  // releases the lock.
  EXPECT_TRUE(rb::proteger(1));
  ASSERT_EQ(p.count("stop"), 3u);
  EXPECT_EQ(p.asked[0].title, rt::W("Atención...."));
  EXPECT_EQ(p.asked[0].text,
            "El archivo solicitado se encuentra en uso en otra terminal.\r\n"
            "Por favor espere. Si transcurre demasiado tiempo verifique \r\n"
            "que la terminal que detiene el proceso no se encuentre en  \r\n"
            "un estado de espera inoficioso.");
  rb::desproteger();
  // After desproteger, B holds no record locks.
  EXPECT_TRUE(cur()->table().lockedRecords().empty());
  // No table: nothing to wait for.
  engine().select(0);
  // With no table in the selected area, proteger returns true without any wait.
  EXPECT_TRUE(rb::proteger(0));
}

TEST_F(NetUse, CheckAliasListsOpenAreasAndCheckUseAreaClosesByPrefix) {
  makeTable("T.dbf");
  engine().select(3);
  ASSERT_TRUE(engine().use(false, "T.dbf", "DTVH0001", 1, false));
  engine().select(5);
  ASSERT_TRUE(engine().use(false, "T.dbf", "DTVH0002", 1, false));
  engine().select(7);
  ASSERT_TRUE(engine().use(false, "T.dbf", "OTRO", 1, false));
  rb::checkAlias("Alias actual: OTRO");
  ASSERT_EQ(p.count("info"), 1u);
  // One line per open area, in area order, each giving the area number and its alias.
  EXPECT_EQ(p.asked[0].text,
            "Alias actual: OTRO\r\nArea #:          3 - DTVH0001\r\nArea #:          5 - DTVH0002\r\n"
            "Area #:          7 - OTRO\r\n");
  // Only aliases that begin with the prefix are closed. OTRO in area 7 stays open.
  rb::checkUseArea("DTVH");
  EXPECT_EQ(engine().area(3), nullptr);
  EXPECT_EQ(engine().area(5), nullptr);
  EXPECT_NE(engine().area(7), nullptr);
  EXPECT_EQ(engine().current(), 20);
}
