// Backup and restore of a generated data folder against the zip and unzip tools, warm cache.
// RB_BACKUP_BENCH_MB sets the data size (default 200).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <zip.h>

#include "backup/archive.h"

namespace fs = std::filesystem;
using namespace rb::backup;

namespace {

fs::path g_top;

// Tables of fixed records with realistic text and numbers, memo files, index-like blocks.
void makeData(const fs::path& top, size_t megabytes) {
  std::mt19937 g(7);
  const char* words[] = {"FORD", "MAZDA", "RENAULT", "CHEVROLET", "ACEITE", "FILTRO", "LLANTA", "FRENOS",
                         "BOGOTA", "MEDELLIN", "CALI", "REVISION", "CAMBIO", "MOTOR", "BATERIA", "SOAT"};
  size_t total = megabytes << 20, made = 0;
  fs::create_directories(top / "DATA");
  std::ofstream(top / "BACKUP.LST") << "*.DBF\r\n*.FPT\r\n*.CDX\r\n";
  for (int t = 0; made < total; ++t) {
    std::string base = (top / "DATA" / ("TABLA" + std::to_string(t))).string();
    size_t size = std::min<size_t>(total - made, 8u << 20);
    std::string dbf, fpt, cdx;
    dbf.reserve(size);
    while (dbf.size() < size * 6 / 10) {
      dbf += ' ';
      for (int f = 0; f < 6; ++f) {
        std::string w = words[g() % 16];
        w.resize(14, ' ');
        dbf += w;
      }
      char num[32];
      std::snprintf(num, sizeof num, "%12.2f%8u", double(g() % 10000000) / 100, unsigned(20200101 + g() % 50000));
      dbf += num;
    }
    while (fpt.size() < size * 3 / 10) {
      fpt += "Observaciones del mantenimiento: ";
      for (int k = 0; k < 12; ++k) fpt += std::string(words[g() % 16]) + " ";
      fpt.resize((fpt.size() + 63) / 64 * 64, '\0');
    }
    while (cdx.size() < size / 10) {
      std::string key = words[g() % 16];
      key.resize(10, ' ');
      cdx += key;
      for (int k = 0; k < 4; ++k) cdx += char(g());
    }
    std::ofstream(base + ".DBF", std::ios::binary) << dbf;
    std::ofstream(base + ".FPT", std::ios::binary) << fpt;
    std::ofstream(base + ".CDX", std::ios::binary) << cdx;
    made += dbf.size() + fpt.size() + cdx.size();
  }
}

void BM_CompressOurs(benchmark::State& state) {
  for (auto _ : state) {
    ScanResult s = scanData(g_top, g_top / "BACKUP.LST");
    ZipResult z = zipFiles(g_top, s.files, g_top / "FWBACKUP.TMP", [](const FileItem&, int, int) { return true; });
    if (!z.ok) state.SkipWithError("compression failed");
    copyReplacing(g_top / "FWBACKUP.TMP", g_top / "KWZRODAL.PK1");
  }
}
// libzip alone over its own file source, no meters: what the library itself costs.
void BM_CompressLibzipFileSource(benchmark::State& state) {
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

BENCHMARK(BM_CompressOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompressLibzipFileSource)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompressZipTool)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RestoreOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RestoreUnzipTool)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  const char* mb = std::getenv("RB_BACKUP_BENCH_MB");
  g_top = fs::temp_directory_path() / ("rb_backup_bench_" + std::to_string(::getpid()));
  fs::remove_all(g_top);
  makeData(g_top, mb ? size_t(std::atoi(mb)) : 200);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(g_top);
  return 0;
}
