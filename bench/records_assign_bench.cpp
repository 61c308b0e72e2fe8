// The assignment trees over 2,000 vehicles, 5,000 drivers and 20,000 assignments. Goals: each
// tree reloaded from the tables, built and shown (rows rebuilt, top node opened, painted
// offscreen) in at most 200 ms; opening one node in at most 10 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QWidget>
#include <filesystem>

#include "controls/register.h"
#include "dbf/engine.h"
#include "dbf/functions.h"
#include "kit/window.h"
#include "records/assignments.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "tables/bases.h"
#include "tables/dictionary.h"
#include "tables/layouts.h"
#include "tables/netuse.h"
#include "tables/prompts.h"
#include "tables/tables.h"
#include "tables/varpubli.h"

using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

// Installed by prepare through setPrompts, so prompts during table start-up and page building are
// answered from this script.
rb::ScriptedPrompts g_prompts;
// The scratch program folder goes when the benchmark ends.
struct Scratch {
  // Stays empty unless prepare ran, and then nothing is removed. The error_code overload keeps a
  // failed removal from throwing in a destructor.
  std::filesystem::path dir;
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
} g_scratch;
// Built once by prepare and shared by all three benchmarks.
rb::TDialogPtr g_host, g_page;
std::shared_ptr<rb::TPages> g_pages;

// Opens the table named by its layout, together with its index file, under a new alias made from
// the prefix, and returns that alias.
std::string openTable(const char* table, const char* prefix) {
  const rb::TableLayout* l = rb::findLayout(table);
  std::string alias = rb::getNewAlias(prefix);
  rb::dbUse(rt::Args(std::vector<Value>{Value(rb::tableFileOf(*l)), Value(alias), Value(rb::indexFileOf(*l))}));
  return alias;
}

// Appends n records and lets row fill record i. It commits and unlocks once, after the last
// append.
void fill(const std::string& alias, int n, const std::function<void(WorkArea*, int)>& row) {
  WorkArea* w = engine().area(engine().areaOf(alias));
  for (int i = 0; i < n; ++i) {
    w->append(true);
    row(w, i);
  }
  w->commit();
  w->unlock(0);
}
// Looks up the field position by name on every call.
void put(WorkArea* w, const char* f, const std::string& v) { w->fieldPut(w->fieldPos(f), Value(v)); }

void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  // The last argument 0 keeps a platform that is already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char tmpl[] = "/tmp/rbassignbenchXXXXXX";
  // mkdtemp fills in the XXXXXX of tmpl. The folder then becomes the working directory, so the
  // tables are made inside it.
  g_scratch.dir = mkdtemp(tmpl);
  std::filesystem::current_path(g_scratch.dir);
  kit::Init();
  rt::registerStdlib();
  rt::dbf::registerDbfFunctions();
  rb::registerControlsFunctions();
  rb::registerTablesFunctions();
  rt::settings().deleted = true;
  rb::setPrompts(&g_prompts);
  rb::varPublicas();
  rb::publiBases();
  rb::startTables();
  engine().closeAll();
  std::string veh = openTable("DatVehic", "DtVh"), drv = openTable("DatCondu", "DtCn"), asg = openTable("CondxVeh", "DtPr");
  auto plate = [](int i) {
    char b[16];
    // For example, i = 1234 gives 'A'+4, 'A'+19, 'A'+4 and 234, so "ETE-234". The third letter
    // only runs from A to J.
    snprintf(b, sizeof b, "%c%c%c-%03d", 'A' + i / 260 % 26, 'A' + i / 10 % 26, 'A' + i % 10, i % 1000);
    return std::string(b);
  };
  // For example, i = 3 gives "10000021".
  auto doc = [](int i) { return std::to_string(10000000 + i * 7); };
  fill(veh, 2000, [&](WorkArea* w, int i) {
    put(w, "PLACA", plate(i));
    put(w, "MARCA", "MARCA " + std::to_string(i % 40));
  });
  fill(drv, 5000, [&](WorkArea* w, int i) {
    put(w, "DOC_NUM", doc(i));
    put(w, "CONDUCT", "CONDUCTOR NUMERO " + std::to_string(i) + " DE LA FLOTA");
  });
  // Assignment i uses vehicle i % 2000, so each vehicle gets 10 assignments. Its MARCA equals that
  // vehicle's. Because 13 and 5000 share no factor, (i * 13) % 5000 reaches each of the 5000
  // drivers exactly 4 times.
  fill(asg, 20000, [&](WorkArea* w, int i) {
    put(w, "PLACA", plate(i % 2000));
    put(w, "MARCA", "MARCA " + std::to_string(i % 2000 % 40));
    put(w, "DOC_NUM", doc((i * 13) % 5000));
    put(w, "CONDUCT", "CONDUCTOR NUMERO " + std::to_string((i * 13) % 5000) + " DE LA FLOTA");
  });
  g_host = rb::TDialog::New(0, 0, 0, 0, "Control Fichas", "", Value(), false, Value(), Value(), Value(), nullptr, nullptr, true,
                            Value(), nullptr, Value(), 640, 420);
  g_host->ActivateDlg({}, {}, {}, false, {}, false, {});
  g_pages = std::make_shared<rb::TPages>();
  g_pages->NewInit(rt::Args(std::vector<Value>{Value(1), Value(150), Value(400), Value(620), Value(rt::ObjectPtr(g_host)), Value(true)}));
  g_page = rb::paginaCxV1(*g_pages, veh, "", drv, asg);
  g_pages->SetOption(1);
  kit::SysRefresh();
}

void BM_AssignmentTree(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    // Argument 1 builds the tree with armarTree1 and 2 with armarTree2. grab paints the tree
    // offscreen, and DoNotOptimize keeps the result.
    auto t = state.range(0) == 1 ? rb::armarTree1(g_page) : rb::armarTree2(g_page);
    benchmark::DoNotOptimize(kit::WidgetOf(t->hWnd)->grab());
  }
}
BENCHMARK(BM_AssignmentTree)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The part of it that reads the three tables.
void BM_AssignmentReload(benchmark::State& state) {
  prepare();
  // Times only the reload from the three tables, without building a tree.
  for (auto _ : state) rb::actualizaArrays();
}
BENCHMARK(BM_AssignmentReload)->Unit(benchmark::kMillisecond);

void BM_AssignmentOpenNode(benchmark::State& state) {
  prepare();
  // The tree is built once. Closing the node outside the timing means each timed Expand opens the
  // same node from the closed state.
  auto t = rb::armarTree1(g_page);
  for (auto _ : state) {
    t->Expand(1000, 1);
    state.PauseTiming();
    t->Expand(1000, 0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AssignmentOpenNode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
