// The compression step with its live meters (FCOMPRIME's dialog, offscreen, window messages let
// through as in the program) against the same step without meters, on a generated data folder,
// warm cache. RB_BACKUP_BENCH_MB sets the data size (default 200).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "backup/archive.h"
#include "backup/page.h"
#include "backup_data.h"
#include "controls/dialog.h"
#include "kit/winapi.h"
#include "kit/window.h"
#include "modal_wait.h"
#include "rt/func.h"
#include "shell_ui/dialogs.h"

namespace fs = std::filesystem;
using namespace rb::backup;

namespace {

fs::path g_top;

void BM_CompressNoMeters(benchmark::State& state) {
  for (auto _ : state) {
    ScanResult s = scanData(g_top, g_top / "BACKUP.LST");
    ZipResult z = zipFiles(g_top, s.files, g_top / "FWBACKUP.TMP");
    if (!z.ok) state.SkipWithError("compression failed");
    copyReplacing(g_top / "FWBACKUP.TMP", g_top / "KWZRODAL.PK1");
  }
}

// SCANDAT, then FCOMPRIME: its dialog compresses with the file and total meters moving and the
// status label naming each entry; the dialog is closed once the copy "KWZRODAL.PK1" is in place.
void BM_CompressLiveMeters(benchmark::State& state) {
  for (auto _ : state) {
    std::error_code ec;
    fs::remove(g_top / "KWZRODAL.PK1", ec);
    rt::callFunction("SCANDAT");
    // The dialog lets messages through while it compresses: the close, posted once the dialog
    // is up, posts itself again until the copy is in place, then ends the dialog.
    kit::HWND shown = 0;
    std::function<void()> close = [&] {
      if (!fs::exists(g_top / "KWZRODAL.PK1")) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), close, Qt::QueuedConnection);
        return;
      }
      if (auto d = std::dynamic_pointer_cast<rb::TDialog>(kit::OWndFromHWnd(shown))) d->End();
    };
    benchkit::whenShown(
        [&](const kit::ModalEvent& e) {
          shown = e.hWnd;
          return e.kind == "DIALOG";
        },
        close);
    rt::callFunction("FCOMPRIME");
    kit::SetModalHook(nullptr);
    if (!fs::exists(g_top / "KWZRODAL.PK1")) state.SkipWithError("compression failed");
  }
}

}  // namespace

BENCHMARK(BM_CompressNoMeters)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompressLiveMeters)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompressNoMeters)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompressLiveMeters)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kit::Init();
  rb::installGuiPrompts();
  registerBackupFunctions();
  const char* mb = std::getenv("RB_BACKUP_BENCH_MB");
  g_top = fs::temp_directory_path() / ("rb_backup_meters_bench_" + std::to_string(::getpid()));
  fs::remove_all(g_top);
  makeData(g_top, mb ? size_t(std::atoi(mb)) : 200);
  fs::current_path(g_top);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::current_path(g_top.parent_path());
  fs::remove_all(g_top);
  return 0;
}
