#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>

#include "tables/testing/layer_fixture.h"
#include "tables/testing/other_program.h"
#include "rt/compile.h"
#include "rt/files.h"
#include "rt/text.h"
#include "tables/dictionary.h"
#include "tables/maintenance.h"

using namespace layertest;
using rbtesting::OtherProgram;
using rt::Value;
using rt::dbf::engine;

namespace {

// Called before each rename of this process when set: a test holds a step of the
// maintenance there. renameError, when set, answers the errno a rename to `to` fails with
// (0: it goes through), as a network share or a virus scanner may refuse one.
std::function<void(const std::string& to)> beforeRename;
std::function<int(const std::string& to)> renameError;

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
  if (beforeRename) beforeRename(to);
  if (int e = renameError ? renameError(to) : 0) {
    errno = e;
    return -1;
  }
  return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

class Maintenance : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    rb::startTables();
    p.clear();
  }
  void addVehicle(const char* plate) {
    ASSERT_TRUE(engine().use(true, "DATA\\DatVehic.dbf", "ADD", 1, false));
    cur()->orderListAdd("DATA\\DatVehix.cdx");
    cur()->append(true);
    cur()->fieldPut(cur()->fieldPos("PLACA"), Value(plate));
    cur()->commit();
    engine().close(0);
  }
  // AAA-111, BBB-222 (marked deleted) and CCC-333.
  void threeVehiclesTheSecondDeleted() {
    addVehicle("AAA-111");
    addVehicle("BBB-222");
    addVehicle("CCC-333");
    ASSERT_TRUE(engine().use(true, "DATA\\DatVehic.dbf", "DEL", 1, false));
    cur()->orderListAdd("DATA\\DatVehix.cdx");
    cur()->goTo(2);
    ASSERT_TRUE(cur()->lockRecord(0, true));
    cur()->deleteRecord();
    cur()->commit();
    engine().close(0);
  }
  std::string semaphoreByte() {
    std::string s;
    rt::readWholeFile("ZQSemaph", s);
    return s.substr(0, 1);
  }
};

TEST_F(Maintenance, RefusedBeforeAnyQuestionWhileATableIsOpen) {
  ASSERT_TRUE(engine().use(true, "DatColor.dbf", "BRW", 1, false));
  rb::autoManten();
  ASSERT_EQ(p.asked.size(), 1u);
  EXPECT_EQ(p.asked[0].kind, "stop");
  EXPECT_EQ(p.asked[0].text, rt::W("Cierre todos los procesos que estén en uso para proceder con automantenimiento."));
  EXPECT_EQ(p.asked[0].title, rt::W("Atención....."));
  EXPECT_FALSE(rt::dbf::pathExists("ZQSemaph"));
}

TEST_F(Maintenance, AnswerOtherThanContinuarEndsBeforeTouchingAnything) {
  p.answers = {2};
  rb::autoManten();
  ASSERT_EQ(p.count("alert"), 1u);
  EXPECT_EQ(p.asked[0].text, "Proceder con Automantenimiento General ?");
  EXPECT_EQ(p.asked[0].buttons, (std::vector<std::string>{"&Continuar", " &Salir  "}));
  EXPECT_EQ(p.count("meter"), 0u);
}

TEST_F(Maintenance, GeneralMaintenancePacksRebuildsAndFreesTheSemaphore) {
  ASSERT_NO_FATAL_FAILURE(threeVehiclesTheSecondDeleted());
  std::filesystem::remove(dir + "/DATA/DatIng1x.cdx");

  p.answers = {1};
  rb::ScriptedPrompts::RecordingMeter page;
  rb::autoMantenNew(page);
  EXPECT_EQ(page.total, 30);
  ASSERT_EQ(page.values.size(), 30u);
  EXPECT_EQ(page.values.back(), 30);
  EXPECT_EQ(page.texts.front(), "Procesando DATA\\DatVehic.dbf");
  EXPECT_EQ(page.texts[6], "Compactando DATA\\DatVehic.dbf");
  EXPECT_EQ(page.texts[19], "Reindexando DATA\\DatVehic.dbf");
  EXPECT_EQ(page.texts.back(), "Proceso terminado.....");
  EXPECT_FALSE(page.visible);
  // The semaphore was created and is free again.
  EXPECT_EQ(semaphoreByte(), std::string(1, '\0'));
  EXPECT_TRUE(rb::semStatus());
  // The deleted vehicle is gone, the count one lower; every index rebuilt.
  ASSERT_TRUE(engine().use(true, "DATA\\DatVehic.dbf", "V", 1, false));
  EXPECT_EQ(cur()->recCount(), 2u);
  engine().close(0);
  ASSERT_TRUE(engine().use(true, "DATA\\DatIngr1.dbf", "I", 1, false));
  cur()->orderListAdd("DATA\\DatIng1x.cdx");
  auto tags = tagNames(cur());
  EXPECT_EQ(tags.size(), 7u);
  EXPECT_EQ(tags.back(), "TIPOINGRE");
  engine().close(0);
  ASSERT_TRUE(engine().use(true, "DatMarca.dbf", "M", 1, false));
  cur()->orderListAdd("DatMarcx.cdx");
  EXPECT_EQ(tagNames(cur()), std::vector<std::string>{"MARCA"});
  engine().close(0);
  EXPECT_FALSE(rt::dbf::pathExists("DatVehic.INI"));
  // the indexes were built beside and renamed over the old ones: no scratch file stays
  EXPECT_FALSE(rt::dbf::pathExists("DATA\\DatVehix.cdx.tmp~"));
  EXPECT_FALSE(rt::dbf::pathExists("DATA\\DatIng1x.cdx.tmp~"));
}

// A pack whose last rename is refused (the table put in place over the old one): the error
// dialog says which file and that the next open finishes it, the run ends incomplete, and
// the reindex step of the same run, opening the table, finishes the set: the deleted vehicle
// is gone and every vehicle is found by its plate.
TEST_F(Maintenance, APackWhoseRenameIsRefusedIsReportedAndTheSetIsFinishedAfter) {
  ASSERT_NO_FATAL_FAILURE(threeVehiclesTheSecondDeleted());

  p.answers = {1, int(rb::ErrorChoice::Omit)};
  rb::ScriptedPrompts::RecordingMeter page;
  bool refused = false;
  renameError = [&](const std::string& to) {
    bool packing = !page.texts.empty() && page.texts.back() == "Compactando DATA\\DatVehic.dbf";
    if (refused || !packing || !to.ends_with("/DatVehic.dbf")) return 0;
    refused = true;
    return EACCES;
  };
  rb::autoMantenNew(page);
  renameError = nullptr;
  ASSERT_TRUE(refused);
  ASSERT_EQ(p.count("error"), 1u);
  for (auto& a : p.asked)
    if (a.kind == "error") {
      EXPECT_NE(a.text.find("DatVehic.dbf"), std::string::npos) << a.text;
      EXPECT_NE(a.text.find(rt::W("se completará al abrir de nuevo la tabla")), std::string::npos) << a.text;
    }
  EXPECT_EQ(page.texts.back(), rt::W("Proceso incompleto: vea los avisos de las tablas no tratadas."));
  EXPECT_TRUE(rb::semStatus());
  EXPECT_FALSE(rt::dbf::pathExists("DATA\\DatVehic.dbf.ren~"));
  ASSERT_TRUE(engine().use(true, "DATA\\DatVehic.dbf", "V", 1, false));
  EXPECT_EQ(cur()->recCount(), 2u);
  ASSERT_TRUE(cur()->orderListAdd("DATA\\DatVehix.cdx"));
  cur()->setOrder(cur()->orderNumber("PLACA"));
  EXPECT_EQ(cur()->keyCount(), 2u);
  for (const char* plate : {"AAA-111", "CCC-333"}) EXPECT_TRUE(cur()->seek(Value(plate), false, false)) << plate;
  engine().close(0);
}

// A program started on another workstation once the maintenance has checked the terminals
// tries to change a vehicle just as the rebuilt index is put in place: the table is still
// held, so it cannot; once the maintenance has ended its change goes into the new index.
TEST_F(Maintenance, NoOtherProgramWritesBetweenTheIndexBuildAndItsSwap) {
  addVehicle("AAA-111");
  addVehicle("BBB-222");
  auto changeFirst = [](const char* plate) {
    if (!engine().use(true, "DATA\\DatVehic.dbf", "OTRO", 1, false)) return;
    rt::dbf::WorkArea* w = rt::dbf::currentArea();
    w->orderListAdd("DATA\\DatVehix.cdx");
    w->goTo(1);
    if (w->lockRecord(0, true)) w->fieldPut(w->fieldPos("PLACA"), Value(plate));
    engine().close(0);
  };
  OtherProgram other({[] { rb::detachTerminal(); }, [&] { changeFirst("ZZZ-999"); }, [&] { changeFirst("YYY-888"); }});
  p.answers = {1};
  rb::ScriptedPrompts::RecordingMeter page;
  bool swapped = false;
  beforeRename = [&](const std::string& to) {
    bool reindexing = !page.texts.empty() && page.texts.back() == "Reindexando DATA\\DatVehic.dbf";
    if (!swapped && reindexing && to.ends_with("/DatVehix.cdx")) {
      swapped = true;
      other.next();
    }
  };
  rb::autoMantenNew(page);
  beforeRename = nullptr;
  ASSERT_TRUE(swapped);
  EXPECT_EQ(page.texts.back(), "Proceso terminado.....");
  other.next();
  // every record is found by its plate, and the tag holds no other key
  ASSERT_TRUE(engine().use(true, "DATA\\DatVehic.dbf", "V", 1, false));
  ASSERT_TRUE(cur()->orderListAdd("DATA\\DatVehix.cdx"));
  cur()->setOrder(cur()->orderNumber("PLACA"));
  EXPECT_EQ(cur()->keyCount(), 2u);
  for (uint32_t r = 1; r <= 2; ++r) {
    cur()->goTo(r);
    std::string plate = fieldText("PLACA");
    EXPECT_TRUE(cur()->seek(Value(plate), false, false)) << plate;
    EXPECT_EQ(cur()->recno(), r) << plate;
  }
  cur()->goTo(1);
  EXPECT_EQ(fieldText("PLACA"), "YYY-888");
  engine().close(0);
}

TEST_F(Maintenance, ATableCutShortKeepsItsWholeRecordsAndOtherDamageIsReportedOnce) {
  // Expenses: three records, the file cut inside the last one (as a copy stopped part-way).
  ASSERT_TRUE(engine().use(true, "DATA\\DatEgre1.dbf", "ADD", 1, false));
  for (const char* plate : {"AAA-111", "BBB-222", "CCC-333"}) {
    cur()->append(true);
    cur()->fieldPut(cur()->fieldPos("PLACA"), Value(plate));
  }
  cur()->commit();
  engine().close(0);
  std::string expenses = dir + "/DATA/DatEgre1.dbf";
  std::filesystem::resize_file(expenses, std::filesystem::file_size(expenses) - 100);
  // Incomes: a header no table has (its version byte overwritten).
  std::filesystem::copy_file(dir + "/DATA/DatIngr1.dbf", dir + "/saved.dbf");
  {
    std::fstream f(dir + "/DATA/DatIngr1.dbf", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0);
    f.put('\x7F');
  }

  p.answers = {1};
  rb::ScriptedPrompts::RecordingMeter page;
  rb::autoMantenNew(page);
  EXPECT_EQ(p.count("error"), 0u) << "no error dialog for a table known damaged";
  EXPECT_EQ(p.count("alert"), 1u) << "only the question to proceed";
  ASSERT_EQ(p.count("info"), 1u);
  ASSERT_EQ(p.count("stop"), 1u);
  for (auto& a : p.asked) {
    if (a.kind == "info") {
      EXPECT_NE(a.text.find("DATA\\DatEgre1.dbf"), std::string::npos) << a.text;
      EXPECT_NE(a.text.find(rt::W("se perdió 1 registro incompleto")), std::string::npos) << a.text;
    }
    if (a.kind == "stop") {
      EXPECT_NE(a.text.find("DatIngr1.dbf"), std::string::npos) << a.text;
      EXPECT_NE(a.text.find("\"Recuperar Copia\""), std::string::npos) << a.text;
    }
  }
  EXPECT_NE(page.texts.back().rfind("Proceso terminado", 0), 0u) << page.texts.back();
  EXPECT_TRUE(rb::semStatus());
  // The expenses open again with their two whole records and rebuilt tags.
  ASSERT_TRUE(engine().use(true, "DATA\\DatEgre1.dbf", "E", 1, false));
  EXPECT_EQ(cur()->recCount(), 2u);
  cur()->orderListAdd("DATA\\DatEgr1x.cdx");
  EXPECT_EQ(tagNames(cur()).size(), 8u);
  cur()->setOrder(cur()->orderNumber("PLACAFECH"));
  EXPECT_TRUE(cur()->seek(Value("BBB-222"), true, false));
  engine().close(0);

  // Once the incomes are restored from a copy, the next run ends as usual.
  std::filesystem::copy_file(dir + "/saved.dbf", dir + "/DATA/DatIngr1.dbf",
                             std::filesystem::copy_options::overwrite_existing);
  p.clear();
  p.answers = {1};
  rb::ScriptedPrompts::RecordingMeter again;
  rb::autoMantenNew(again);
  EXPECT_EQ(p.count("stop") + p.count("info") + p.count("error"), 0u);
  EXPECT_EQ(again.texts.back(), "Proceso terminado.....");
}

TEST_F(Maintenance, AutoMantenRunsThreeProgressDialogs) {
  p.answers = {1};
  rb::autoManten();
  ASSERT_EQ(p.count("meter"), 3u);
  std::vector<std::pair<std::string, std::string>> seen;
  for (auto& a : p.asked)
    if (a.kind == "meter") seen.push_back({a.text, a.title});
  EXPECT_EQ(seen[0], std::make_pair(std::string("Procesando datos..."), std::string("Por favor espere")));
  EXPECT_EQ(seen[1], std::make_pair(std::string("Procesando datos..."), std::string("Por favor espere.....")));
  EXPECT_EQ(seen[2], std::make_pair(std::string("Reindexando datos..."), std::string("Por favor espere.....")));
  EXPECT_TRUE(rb::semStatus());
}

// Another workstation's run holds the semaphore: SEMLOCK(5) asks at once; "Seguir" tries five
// more times, and once that run has ended the semaphore is taken.
TEST_F(Maintenance, SemaphoreHeldByALiveRunAsksAndSeguirTriesAgain) {
  long held = -1;  // the other run's handle, in its own process
  OtherProgram other({[&held] {
                        rb::detachTerminal();
                        held = rb::semLock(5);
                      },
                      [&held] { rb::semUnlock(held); }});
  EXPECT_EQ(semaphoreByte(), "%");
  EXPECT_FALSE(rb::semStatus());
  p.answers = {2, 1};  // "Seguir", then "Abandonar"
  EXPECT_EQ(rb::semLock(5), -1);
  ASSERT_EQ(p.count("alert"), 2u);
  EXPECT_EQ(p.count("info"), 0u) << "a live holder is not taken over";
  EXPECT_EQ(p.asked[0].text, rt::W("El Semáforo está en rojo"));
  EXPECT_EQ(p.asked[0].buttons, (std::vector<std::string>{"Abandonar", "Seguir"}));
  EXPECT_EQ(p.asked[0].title, rt::W("Atención....."));
  // The whole maintenance stops there too, before touching a table.
  p.clear();
  p.answers = {1, 1};  // "&Continuar", "Abandonar"
  rb::ScriptedPrompts::RecordingMeter page;
  rb::autoMantenNew(page);
  EXPECT_EQ(p.count("alert"), 2u);
  EXPECT_TRUE(page.values.empty());
  EXPECT_EQ(semaphoreByte(), "%");
  // "Seguir" while the other run ends: the next tries take it.
  p.clear();
  p.answers = {2};
  p.onAsk = [&](const rb::ScriptedPrompts::Asked&) { other.next(); };
  long h = rb::semLock(5);
  p.onAsk = nullptr;
  ASSERT_GE(h, 0);
  EXPECT_EQ(p.count("alert"), 1u);
  EXPECT_EQ(semaphoreByte(), "%");
  EXPECT_FALSE(rb::semStatus());  // held open: cannot be opened
  EXPECT_FALSE(rb::semCrash());
  EXPECT_TRUE(rb::semUnlock(h));
  EXPECT_EQ(semaphoreByte(), std::string(1, '\0'));
  EXPECT_TRUE(rb::semStatus());
  // SEMCRASH clears a mark; a missing file is free.
  ASSERT_TRUE(rt::writeWholeFile("ZQSemaph", "%"));
  EXPECT_FALSE(rb::semStatus());
  EXPECT_TRUE(rb::semCrash());
  EXPECT_TRUE(rb::semStatus());
  std::filesystem::remove(dir + "/ZQSemaph");
  EXPECT_TRUE(rb::semStatus());
  EXPECT_TRUE(rb::semCrash());
}

// A maintenance killed part-way (as by a power cut) leaves "%" in the semaphore with nobody
// holding it: the next run says it releases it and goes on.
TEST_F(Maintenance, ARunThatStoppedIsReleasedByTheNext) {
  addVehicle("AAA-111");
  rb::unregisterTerminal();  // the killed run and the next one are this workstation's
  class KilledAt : public rb::ScriptedPrompts::RecordingMeter {
   public:
    void set(double v) override {
      if (v == 8) ::kill(::getpid(), SIGKILL);  // amid the packs
      RecordingMeter::set(v);
    }
  };
  p.answers = {1};
  {
    OtherProgram run([] {
      KilledAt page;
      rb::autoMantenNew(page);
    });
    run.kill();
  }
  ASSERT_EQ(semaphoreByte(), "%");
  p.clear();
  p.answers = {1};
  p.fallback = 1;  // "Abandonar", should the semaphore still ask
  rb::ScriptedPrompts::RecordingMeter page;
  rb::autoMantenNew(page);
  ASSERT_EQ(p.count("alert"), 1u) << "only the question to proceed, no \"El Semáforo está en rojo\"";
  ASSERT_EQ(p.count("info"), 1u);
  EXPECT_EQ(p.asked[1].text, rt::W("Un proceso anterior (automantenimiento o restauración) se detuvo sin terminar "
                                   "y dejó el Semáforo en rojo.\r\nSe libera ahora para continuar."));
  EXPECT_EQ(p.asked[1].title, rt::W("Atención....."));
  EXPECT_EQ(page.texts.back(), "Proceso terminado.....");
  EXPECT_EQ(semaphoreByte(), std::string(1, '\0'));
  ASSERT_TRUE(engine().use(true, "DATA\\DatVehic.dbf", "V", 1, false));
  EXPECT_EQ(cur()->recCount(), 1u);
  engine().close(0);
}

// INDEXAU names the tag after its index file, INDEXAT after the tag given; both index the
// records not deleted, one key each when unique; a table another area holds gets the open
// prompt and no tag.
TEST_F(Maintenance, IndexaUAndIndexaTBuildTheirTagsOrNoneWhenTheTableIsHeld) {
  ASSERT_TRUE(engine().create("T.dbf", {{"COD", 'C', 3, 0}, {"NOM", 'C', 8, 0}}));
  ASSERT_TRUE(engine().use(true, "T.dbf", "FILL", 0, false));
  for (auto [cod, nom] : std::vector<std::pair<const char*, const char*>>{
           {"B", "BETA"}, {"A", "ALFA"}, {"A", "ALFA2"}, {"0", "CERO"}, {"C", "GAMA"}}) {
    cur()->append(true);
    cur()->fieldPut(1, Value(cod));
    cur()->fieldPut(2, Value(nom));
  }
  cur()->goTo(4);
  cur()->deleteRecord();
  cur()->commit();
  engine().close(0);

  engine().select(6);
  EXPECT_EQ(call("INDEXAU", {Value("T.dbf"), Value("TU.cdx"), Value("COD"), Value(true)}).asInt(), 0);
  EXPECT_EQ(call("INDEXAT", {Value("T.dbf"), Value("TT.cdx"), Value("NOM"), Value("PorNom"), Value(false)}).asInt(), 0);
  engine().closeAll();
  EXPECT_EQ(p.asked.size(), 0u);

  struct Expect {
    const char* bag;
    const char* tag;
    bool unique;
    uint64_t keys;  // the deleted record has none; a unique tag one per value
  };
  for (const Expect& e : {Expect{"TU.cdx", "TU", true, 3}, Expect{"TT.cdx", "PORNOM", false, 4}}) {
    rt::settings().deleted = false;  // every key the tag holds is counted
    ASSERT_TRUE(engine().use(true, "T.dbf", "CHK", 0, true)) << e.bag;
    ASSERT_TRUE(cur()->orderListAdd(e.bag)) << e.bag;
    EXPECT_EQ(tagNames(cur()), std::vector<std::string>{e.tag}) << e.bag;
    ASSERT_TRUE(cur()->setOrder(1));
    EXPECT_EQ(rt::upper(cur()->orderFor(1)), "!DELETED()") << e.bag;
    EXPECT_EQ(cur()->orderUnique(1), e.unique) << e.bag;
    EXPECT_EQ(cur()->keyCount(), e.keys) << e.bag;
    cur()->goTop();
    EXPECT_EQ(fieldText("COD"), "A") << e.bag;
    engine().close(0);
    rt::settings().deleted = true;
  }

  // Held in another area: the open prompt, "Cancelar", and no tag.
  ASSERT_TRUE(engine().use(true, "T.dbf", "HOLDER", 0, true));
  engine().select(6);
  p.answers = {2};
  rt::pushKey(13);
  call("INDEXAT", {Value("T.dbf"), Value("TT.cdx"), Value("COD"), Value("PorCod"), Value(false)});
  ASSERT_EQ(p.count("alert"), 1u);
  EXPECT_EQ(p.asked[0].text, "No puede Obtener un Archivo Abierto en este Momento.\r\nT.dbf");
  engine().closeAll();
  ASSERT_TRUE(engine().use(true, "T.dbf", "CHK", 0, true));
  ASSERT_TRUE(cur()->orderListAdd("TT.cdx"));
  EXPECT_EQ(tagNames(cur()), std::vector<std::string>{"PORNOM"});
  engine().close(0);
}

// REGULAAREA closes the area open under the alias, whatever its case, after saying so; an
// alias nobody uses leaves everything as it is.
TEST_F(Maintenance, RegulaAreaClosesTheNamedAreaOnly) {
  ASSERT_TRUE(engine().use(true, "DatColor.dbf", "Colores", 0, true));
  int colours = engine().current();
  ASSERT_TRUE(engine().use(true, "DatMarca.dbf", "Marcas", 0, true));
  int brands = engine().current();
  call("REGULAAREA", {Value("nadie")});
  EXPECT_TRUE(p.asked.empty());
  call("REGULAAREA", {Value("colores")});
  ASSERT_EQ(p.count("info"), 1u);
  EXPECT_EQ(p.asked[0].text, "Cierra");
  EXPECT_EQ(engine().area(colours), nullptr);
  EXPECT_NE(engine().area(brands), nullptr);
  engine().closeAll();
}

TEST_F(Maintenance, ChkDupDoesNotReportTheRecordBeingEdited) {
  addVehicle("AAA-111");
  addVehicle("BBB-222");
  ASSERT_TRUE(engine().use(true, "DATA\\DatVehic.dbf", "V", 1, false));
  cur()->orderListAdd("DATA\\DatVehix.cdx");
  cur()->goTo(2);
  rt::declarePublic("LREG", Value(2));
  EXPECT_TRUE(rb::chkDup(Value("BBB-222"), "Placa"));
  EXPECT_EQ(cur()->recno(), 2u);
  rt::setVar("LREG", Value(-1));
  EXPECT_FALSE(rb::chkDup(Value("BBB-222"), "Placa"));
  EXPECT_EQ(p.asked.back().text, "Placa ya existe");
  EXPECT_EQ(p.asked.back().title, rt::W("Atención.....!!!"));
  rt::setVar("LREG", Value(1));
  EXPECT_FALSE(rb::chkDup(Value("BBB-222"), "Placa"));
  EXPECT_TRUE(rb::chkDup(Value("ZZZ-000"), "Placa"));
  EXPECT_EQ(cur()->recno(), 2u);
}

TEST_F(Maintenance, OwnAndStaleTerminalRowsDoNotBlock) {
  ASSERT_TRUE(engine().use(true, "zqUsers.dbf", "U", 1, false));
  for (const char* t : {"SERVIDOR.000", "VIEJOPC.0001"}) {
    cur()->append(true);
    cur()->fieldPut(1, Value(t));
    cur()->fieldPut(2, Value("S"));
  }
  cur()->commit();
  engine().close(0);
  std::string name = rb::registerTerminal();
  ASSERT_FALSE(name.empty());
  EXPECT_NE(name, "SERVIDOR.000");
  EXPECT_EQ(rb::terminalName(), name);
  long h = rb::verifUsua();
  EXPECT_GE(h, 0);
  EXPECT_NE(h, rb::kTerminalsRefused);
  rb::semUnlock(h);
  EXPECT_EQ(p.count("alert"), 0u);
  rb::unregisterTerminal();
  EXPECT_EQ(rb::terminalName(), "SERVIDOR.000");
}

// Each start takes this host's row again and a normal exit marks it "N"; a second program
// running at once gets a row of its own; a row "S" whose program died (nobody holds its
// lock) is no active terminal.
TEST_F(Maintenance, TerminalRowIsReusedAndMarkedInactiveOnExit) {
  auto rows = [this] {
    std::vector<std::pair<std::string, std::string>> out;
    int prev = engine().current();
    EXPECT_TRUE(engine().use(true, "zqUsers.dbf", "ROWS", 1, false));
    for (cur()->goTop(); !cur()->eof(); cur()->skip(1))
      out.emplace_back(fieldText("TERMINAL"), fieldText("ACTIVO"));
    engine().close(0);
    engine().select(prev);
    for (auto& [t, a] : out) t.erase(t.find_last_not_of(' ') + 1);
    return out;
  };
  std::string first = rb::registerTerminal();
  ASSERT_FALSE(first.empty());
  rb::unregisterTerminal();
  EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{{first, "N"}}));
  EXPECT_EQ(rb::registerTerminal(), first);
  EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{{first, "S"}}));
  auto activeSeen = [] {
    EXPECT_TRUE(engine().use(true, "zqUsers.dbf", "Tmp", 1, false));
    bool active = rb::otherTerminalActive();
    engine().close(0);
    return active;
  };
  {
    OtherProgram other([] {
      rb::detachTerminal();
      rb::registerTerminal();
    });
    auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NE(r[1].first, first);
    EXPECT_EQ(r[1].second, "S");
    EXPECT_TRUE(activeSeen());
  }
  // The other program ended without its normal exit: its row still reads "S" but is stale.
  auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].second, "S");
  EXPECT_FALSE(activeSeen());
  rb::unregisterTerminal();
}

// INIBASES, INDEXBASES and PACKBASES are the actions MSGMETER runs: they drive the meter and
// the progress text they are handed, in the one dialog, and open none of their own.
TEST_F(Maintenance, BaseRoutinesDriveTheMeterTheyAreGiven) {
  for (const char* fn : {"INIBASES", "INDEXBASES", "PACKBASES"}) {
    p.clear();
    p.meter = {};
    std::string script = std::string("MSGMETER({|oMeter, oText, oDlg, lEnd| ") + fn +
                         "(oMeter, oText, oDlg, lEnd)}, \"Trabajando\", \"Espere\")";
    rt::evalText(script);
    EXPECT_EQ(p.count("meter"), 1u) << fn;
    EXPECT_EQ(p.meter.total, 6) << fn;
    EXPECT_EQ(p.meter.values, (std::vector<double>{1, 2, 3, 4, 5, 6})) << fn;
    ASSERT_GE(p.meter.texts.size(), 2u) << fn;
    EXPECT_EQ(p.meter.texts[0], "Trabajando") << fn;
    if (std::string(fn) == "INIBASES") {
      EXPECT_EQ(p.meter.texts[1], "Procesando DATA\\DatVehic.dbf");
    }
  }
}

TEST_F(Maintenance, RefusedWhileAnotherProcessUsesTheFolder) {
  {
    OtherProgram other([] {
      rb::detachTerminal();
      rb::registerTerminal();
    });
    p.answers = {1};
    rb::autoManten();
    ASSERT_EQ(p.count("alert"), 2u);
    EXPECT_EQ(p.asked[1].text, rt::W("Por favor reintente más tarde.;En el momento hay Usuarios usando el Sistema."));
    EXPECT_EQ(p.asked[1].title, rt::W("Atención....."));
    EXPECT_EQ(p.count("meter"), 0u);
    EXPECT_FALSE(rt::dbf::pathExists("ZQSemaph"));
    EXPECT_FALSE(rb::anyTableOpen());
  }
  // The other program ended without clearing its row: the row is stale and ignored.
  p.clear();
  p.answers = {1};
  rb::autoManten();
  EXPECT_EQ(p.count("meter"), 3u);
  rb::unregisterTerminal();
}

TEST_F(Maintenance, RecLockPromptsOnARecordLockedByAnotherProcess) {
  addVehicle("AAA-111");
  OtherProgram other(
      {[] {
        rb::detachTerminal();
        engine().use(true, "DATA\\DatVehic.dbf", "OTRO", 1, false);
        rt::dbf::currentArea()->goTo(1);
        rt::dbf::currentArea()->lockRecord(0, true);
      },
      [] { rt::dbf::currentArea()->unlock(0); }});
  ASSERT_TRUE(engine().use(true, "DATA\\DatVehic.dbf", "MIO", 1, false));
  cur()->goTo(1);
  EXPECT_FALSE(rb::recLock(3));
  EXPECT_EQ(p.count("alert"), 4u);
  EXPECT_EQ(p.asked[0].text, "Registro bloqueado en MIO. Por favor espere ...");
  p.clear();
  int seen = 0;
  p.onAsk = [&](const rb::ScriptedPrompts::Asked&) {
    if (++seen == 2) other.next();
  };
  EXPECT_TRUE(rb::recLock(0));
  EXPECT_EQ(p.count("alert"), 2u);
}
