// The records window over 100,000 vehicles, owners and drivers: opening the window with its
// first page, saving a changed vehicle, and the plate and owner checks.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/modules.h"
#include "browse/xbrowse.h"
#include "controls/combobox.h"
#include "controls/register.h"
#include "dbf/engine.h"
#include "dbf/functions.h"
#include "kit/winapi.h"
#include "kit/window.h"
#include "modal_wait.h"
#include "records/records.h"
#include "records/testing/folder.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "rt/vars.h"
#include "shell_ui/look.h"
#include "shell_state/shell.h"
#include "tables/bases.h"
#include "tables/dictionary.h"
#include "tables/errorsys.h"
#include "tables/fieldvars.h"
#include "tables/layouts.h"
#include "tables/netuse.h"
#include "tables/prompts.h"
#include "tables/tables.h"
#include "tables/varpubli.h"

namespace {

using rt::Args;
using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

// The number of records written to each of the three tables.
constexpr int kRows = 100000;

std::string open(const char* table, const char* prefix) {
  const rb::TableLayout* l = rb::findLayout(table);
  std::string alias = rb::getNewAlias(prefix);
  std::vector<Value> a = {Value(rb::tableFileOf(*l)), Value(alias), Value(rb::indexFileOf(*l))};
  rb::dbUse(Args(a));
  return alias;
}
WorkArea* area(const std::string& alias) { return engine().area(engine().areaOf(alias)); }

// For example, ("P", 42) gives "P000042".
std::string number(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%06d", prefix, i);
  return buf;
}
// For example, i = 12345 gives 'A', 'M' (12345 / 1000 = 12), 'V' (12345 % 26 = 21) and 345, so
// "AMV-345". The first two letters together encode i / 1000 and the digits encode i % 1000, so
// every plate below kRows is distinct.
std::string plate(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%c%c-%03d", 'A' + i / 26000 % 26, 'A' + i / 1000 % 26, 'A' + i % 26, i % 1000);
  return buf;
}

// Builds the program folder once, in a new temporary directory that becomes the working directory.
// It fills each table with kRows records. prompts is a member whose address is handed to
// setPrompts, so the Folder must outlive every benchmark.
struct Folder {
  std::string dir;
  rb::ScriptedPrompts prompts;
  Folder() {
    char tmpl[] = "/tmp/rbrecbenchXXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::current_path(dir);
    rb::registerModules();
    rt::settings().deleted = true;
    rb::varPublicas();
    rb::publiBases();
    rb::setPrompts(&prompts);
    rb::setTraceWriter([](const std::string&) {});
    rb::errorSys();
    rectest::startRecordsFolder();
    std::string v = open("DatVehic", "Bv"), o = open("DatPropi", "Bo"), d = open("DatCondu", "Bd");
    // Each table is locked once for the whole fill. All three are unlocked after their commit.
    for (auto* w : {area(v), area(o), area(d)}) w->lockFile();
    for (int i = 0; i < kRows; ++i) {
      WorkArea* w = area(v);
      w->append(false);
      auto put = [&](WorkArea* x, const char* f, const Value& val) { x->fieldPut(x->fieldPos(f), val); };
      put(w, "PLACA", Value(plate(i)));
      put(w, "MARCA", Value("MAZDA"));
      put(w, "LINEA", Value("323"));
      put(w, "MODELO", Value("1999"));
      put(w, "DOC_PROP", Value(number("P", i)));
      put(w, "PROPIET", Value("PROPIETARIO " + std::to_string(i)));
      w = area(o);
      w->append(false);
      put(w, "DOC_TIP", Value("1"));
      put(w, "DOC_NUM", Value(number("P", i)));
      put(w, "PROPIET", Value("PROPIETARIO " + std::to_string(i)));
      w = area(d);
      w->append(false);
      put(w, "DOC_TIP", Value("1"));
      put(w, "DOC_NUM", Value(number("C", i)));
      put(w, "CONDUCT", Value("CONDUCTOR " + std::to_string(i)));
    }
    for (auto* w : {area(v), area(o), area(d)}) {
      w->commit();
      w->unlock(0);
    }
    // Leaves no area open, so each benchmark opens its own aliases.
    engine().closeAll();
    prompts.clear();
  }
};

// The function-local static makes the first caller pay for the fill, which happens before any
// timed loop.
Folder& folder() {
  static Folder f;
  return f;
}

void BM_OpenRecordsWindow(benchmark::State& state) {
  kit::Init();
  folder();
  for (auto _ : state) {
    // The clock starts before whenShown and fichas. seconds stays 0 if no shown window matches the
    // records window.
    auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    benchkit::whenShown([](const kit::ModalEvent& e) { auto w = rb::openRecordsWindow(); return w && w->hWnd == e.hWnd; },
                        [&] {
                          // Elapsed time is taken before the closing click, so the click is not
                          // counted.
                          seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                          // "Salir"
                          for (auto& c : rb::openRecordsWindow()->aControls)
                            if (c->cCaption == "Salir") {
                              // A button-down then button-up at (3, 3) clicks "Salir", which
                              // closes the window and lets fichas return.
                              kit::SendMessage(c->hWnd, kit::WM_LBUTTONDOWN, kit::MK_LBUTTON, kit::MAKELONG(3, 3));
                              kit::SendMessage(c->hWnd, kit::WM_LBUTTONUP, 0, kit::MAKELONG(3, 3));
                            }
                        });
    rb::fichas();
    // With UseManualTime, this value is the iteration's time instead of the loop's own clock.
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_OpenRecordsWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

struct Areas {
  std::string veh, own, drv;
  // Opens fresh aliases of the three tables in order 1 at the top record and makes the vehicle
  // area current. The destructor closes them all, so benchmarks don't share areas.
  Areas() {
    folder();
    engine().closeAll();
    veh = open("DatVehic", "DtVh");
    own = open("DatPropi", "DtPr");
    drv = open("DatCondu", "DtCn");
    for (auto* a : {&veh, &own, &drv}) {
      area(*a)->setOrder(1);
      area(*a)->goTop();
    }
    engine().select(area(veh)->number());
  }
  ~Areas() { engine().closeAll(); }
};

void BM_SaveChangedVehicle(benchmark::State& state) {
  kit::Init();
  Areas a;
  auto brw = rb::TXBrowse::New(0, 0, 400, 300, nullptr, a.veh);
  brw->AddCol("Placa", Value("PLACA"));
  Value b{rt::ObjectPtr(brw)};
  int i = 0;
  for (auto _ : state) {
    WorkArea* w = area(a.veh);
    // 7919 shares no factor with 100000, so successive iterations land on different vehicles. For
    // example, i = 3 gives 23757, which is "AXT-757".
    w->seek(Value(plate((i * 7919) % kRows)), false, false);
    // The found vehicle's area is made current before the variables are set and checked.
    engine().select(w->number());
    rb::publica("_ME", Value());
    rb::igualVar();
    rb::publica("MCLASE", Value("AUTOMOVIL"));
    rb::publica("MCOLOR", Value("ROJO"));
    rb::publica("MSERVICIO", Value("PARTICULAR"));
    rb::publica("MTIPO", Value("SEDAN"));
    rb::publica("MNU_MOTOR", Value("M"));
    rb::publica("MNU_SERIE", Value("S"));
    rb::publica("MNU_LICENC", Value("L"));
    rb::publica("MFEC_LIC", rt::callFunction("STOD", std::vector<Value>{Value("20200101")}));
    rb::publica("MLUG_EXP", Value("PASTO"));
    // The chassis number changes on every iteration, so every save writes a changed value.
    rb::publica("MNU_CHASIS", Value("CH" + std::to_string(i)));
    ++i;
    rb::plateCheck("M", a.veh, Value());
    rb::ownerCheck(a.own, a.drv, Value());
    // SkipWithError marks the run as failed, and the loop ends at its next check.
    if (!rb::grabaVehic(b, "M", a.veh)) state.SkipWithError("not saved");
  }
}
BENCHMARK(BM_SaveChangedVehicle)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_PlateCheck(benchmark::State& state) {
  Areas a;
  int i = 0;
  for (auto _ : state) {
    // Uses the same stride as the save benchmark, over the plates that exist.
    rb::publica("MPLACA", Value(plate((i++ * 7919) % kRows)));
    rb::plateCheck("N", a.veh, Value());
  }
}
BENCHMARK(BM_PlateCheck)->Unit(benchmark::kMicrosecond);

void BM_OwnerCheck(benchmark::State& state) {
  Areas a;
  int i = 0;
  for (auto _ : state) {
    // Owner documents use the same stride, so every looked-up document exists in the owner table.
    rb::publica("MDOC_PROP", Value(number("P", (i++ * 7919) % kRows)));
    rb::ownerCheck(a.own, a.drv, Value());
  }
}
BENCHMARK(BM_OwnerCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Forces the offscreen platform unless one is already set. Windows can then be made without a
  // display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  kit::Init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
