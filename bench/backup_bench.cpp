// Backup and restore of a generated data folder against the zip and unzip tools, warm cache.
// RB_BACKUP_BENCH_MB sets the data size (default 200).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <zip.h>

#include "backup/archive.h"
#include "backup_data.h"

namespace fs = std::filesystem;
using namespace rb::backup;

namespace {

// Generated data folder, built once in main, shared by every benchmark and removed at the end.
fs::path g_top;

void BM_CompressOurs(benchmark::State& state) {
  for (auto _ : state) {
    ScanResult s = scanData(g_top, g_top / "BACKUP.LST");
    // Per-file callback that always returns true, so the callback path is timed with nothing
    // drawn.
    ZipResult z = zipFiles(g_top, s.files, g_top / "FWBACKUP.TMP", [](const FileItem&, int, int) { return true; });
    if (!z.ok) state.SkipWithError("compression failed");
    // Leaves KWZRODAL.PK1 for BM_RestoreOurs, which runs later in registration order.
    copyReplacing(g_top / "FWBACKUP.TMP", g_top / "KWZRODAL.PK1");
  }
}
// libzip alone over its own file source, no meters: what the library itself costs.
void BM_CompressLibzipFileSource(benchmark::State& state) {
  // Scanned once outside the loop, so only compression is timed.
  ScanResult s = scanData(g_top, g_top / "BACKUP.LST");
  for (auto _ : state) {
    int err = 0;
    fs::path out = g_top / "plain.zip";
    zip_t* za = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& f : s.files)
      zip_file_add(za, f.rel.c_str(), zip_source_file(za, (g_top / f.rel).c_str(), 0, -1), ZIP_FL_OVERWRITE);
    if (zip_close(za) != 0) state.SkipWithError("libzip failed");
  }
}
void BM_CompressZipTool(benchmark::State& state) {
  for (auto _ : state) {
    // Removed so that zip builds a new archive rather than updating the last one; tool.zip is then
    // left for BM_RestoreUnzipTool.
    fs::remove(g_top / "tool.zip");
    std::string cmd = "cd '" + g_top.string() + "' && zip -6 -r -q tool.zip DATA";
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("zip failed");
  }
}
void BM_RestoreOurs(benchmark::State& state) {
  for (auto _ : state) {
    RestoreResult r = restoreArchive(g_top, g_top / "KWZRODAL.PK1");
    if (r.status != RestoreStatus::Done) state.SkipWithError("restore failed");
  }
}
void BM_RestoreUnzipTool(benchmark::State& state) {
  for (auto _ : state) {
    std::string cmd = "cd '" + g_top.string() + "' && unzip -o -q tool.zip";
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("unzip failed");
  }
}

}  // namespace

// Benchmarks run in this order, so each restore follows the compression that made its input.
BENCHMARK(BM_CompressOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompressLibzipFileSource)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompressZipTool)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RestoreOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RestoreUnzipTool)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  const char* mb = std::getenv("RB_BACKUP_BENCH_MB");
  g_top = fs::temp_directory_path() / ("rb_backup_bench_" + std::to_string(::getpid()));
  fs::remove_all(g_top);
  // A value atoi cannot read gives 0 megabytes, so no tables are made.
  makeData(g_top, mb ? size_t(std::atoi(mb)) : 200);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(g_top);
  return 0;
}
