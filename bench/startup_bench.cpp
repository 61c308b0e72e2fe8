// Start-up on an existing program folder up to the shown main frame (offscreen platform):
// settings, globals, table checks, bitmap set, frame, message bar, client dialog and menu.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "app/modules.h"
#include "dbf/engine.h"
#include "dbf/functions.h"
#include "kit/services.h"
#include "kit/window.h"
#include "rt/runtime.h"
#include "shell_state/shell.h"
#include "shell_ui/startup.h"
#include "tables/prompts.h"
#include "tables/dictionary.h"
#include "tables/tables.h"

namespace {

rb::ScriptedPrompts g_prompts;

void prepareFolder() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char tmpl[] = "/tmp/rbstartbenchXXXXXX";
  std::filesystem::path dir = mkdtemp(tmpl);
  std::filesystem::copy(std::string(RB_SHIP_DIR) + "/BMPS", dir / "BMPS", std::filesystem::copy_options::recursive);
  std::filesystem::current_path(dir);
  kit::Init();
  kit::SetRegistryFile((dir / "registry.ini").string());
  rb::registerModules();
  rb::setPrompts(&g_prompts);
  rb::writeDictionary("");  // shipped with the program
  rb::prepareStart();  // the first start creates the tables
  g_prompts.fallback = 1;  // "Si" to the exit question
}

void BM_StartupToShownFrame(benchmark::State& state) {
  prepareFolder();
  for (auto _ : state) {
    rb::prepareStart();
    auto f = rb::buildMainFrame();
    kit::SysRefresh();
    benchmark::DoNotOptimize(f->hWnd);
    state.PauseTiming();
    f->End();
    rb::finalExit();
    kit::SysRefresh();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupToShownFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
