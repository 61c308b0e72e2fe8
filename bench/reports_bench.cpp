// Report scripts: a 20-line script whose action lines run over 100,000 records (sums, one
// under a filter) against the same sums in a C++ loop over the engine; importing 500
// scripts of about 1 KB into an empty store with INCLUIR against copying the 500 files.
// Usage: reports_bench [records] [folder]   (defaults: 100000, /tmp).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dbf/engine.h"
#include "dbf/functions.h"
#include "kit/window.h"
#include "reports/ejecutar.h"
#include "reports/reports.h"
#include "reports/store.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "rt/vars.h"
#include "tables/errorsys.h"
#include "tables/netuse.h"
#include "tables/prompts.h"
#include "tables/tables.h"
#include "tables/varpubli.h"

using namespace rt;
namespace fs = std::filesystem;

namespace {
double seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}
// Writes in binary, so the "\r\n" line ends are kept. The temporary stream closes at the end of
// the statement, so the file is complete before it is read.
void writeFile(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
}  // namespace

int main(int argc, char** argv) {
  long rows = argc > 1 ? std::atol(argv[1]) : 100000;
  // The process id in the folder name keeps concurrent runs apart.
  fs::path base = fs::path(argc > 2 ? argv[2] : "/tmp") / ("rbreports_bench" + std::to_string(getpid()));
  fs::create_directories(base / "INFORMES");
  fs::current_path(base);
  kit::Init();
  registerStdlib();
  dbf::registerDbfFunctions();
  rb::registerTablesFunctions();
  rb::registerReportsFunctions();
  rb::varPublicas();
  rb::ScriptedPrompts prompts;
  rb::setPrompts(&prompts);
  settings().deleted = true;
  settings().console = false;

  auto& e = dbf::engine();
  // fieldPut numbers the fields from 1 in this order: PLACA, GRUPO, VALOR and GALONES.
  e.create("EGRE.DBF", {{"PLACA", 'C', 7, 0}, {"GRUPO", 'C', 10, 0}, {"VALOR", 'N', 12, 2}, {"GALONES", 'N', 8, 2}});
  e.use(true, "EGRE.DBF", "EGRE", 0, false);
  auto* w = dbf::currentArea();
  // Every third record is COMBUST. With 100,000 rows, VALOR repeats 0.25 to 499.25 in 200 cycles
  // of 124,875, for a total of 24,975,000.
  for (long i = 0; i < rows; ++i) {
    w->append(false);
    w->fieldPut(1, Value("AAA-" + std::to_string(i % 1000)));
    w->fieldPut(2, Value(i % 3 == 0 ? "COMBUST" : "REPUESTO"));
    w->fieldPut(3, Value::num(double(i % 500) + 0.25, 2));
    w->fieldPut(4, Value::num(double(i % 7), 2));
  }
  w->commit();

  // The four sums are set to 0. Each codeblock line is an action that runs over the records. The
  // filter around the fourth block limits nComb to COMBUST records. The lines after DBCLEARFILTER
  // are plain assignments that bring the script to 20 lines.
  std::string script =
      "nTot := 0\r\nnGal := 0\r\nnCnt := 0\r\nnComb := 0\r\n// sums over every record\r\n"
      "{|| nTot += VALOR}\r\n{|| nGal += GALONES}\r\n{|| nCnt++}\r\n"
      "DBSETFILTER({|| GRUPO = \"COMBUST\"}, \"GRUPO = 'COMBUST'\")\r\n{|| nComb += VALOR}\r\nDBCLEARFILTER()\r\n"
      "nProm := nTot / nCnt\r\ncTexto := STR(nTot, 14, 2)\r\nlHecho := .T.\r\nnA := 1\r\nnB := 2\r\nnC := nA + nB\r\n"
      "nD := nC * 2\r\nnE := nD - 1\r\nnF := nE\r\n";
  writeFile("INFORMES/SUMAS", script);
  // The four sums are declared public before the run so that getVar can read them afterwards.
  for (const char* n : {"nTot", "nGal", "nCnt", "nComb"}) declarePublic(n, Value(0));
  auto t0 = std::chrono::steady_clock::now();
  rb::ejecutar("SUMAS");
  double tScript = seconds(t0);
  t0 = std::chrono::steady_clock::now();
  double tot = 0, gal = 0, comb = 0;
  long cnt = 0;
  // Makes the same two passes the script makes. The first pass sums VALOR and GALONES and counts
  // the records.
  for (w->goTop(); !w->eof(); w->skip(1)) tot += w->fieldGet(3).asDouble(), gal += w->fieldGet(4).asDouble(), ++cnt;
  for (w->goTop(); !w->eof(); w->skip(1))
    if (w->fieldGet(2).asString().rfind("COMBUST", 0) == 0) comb += w->fieldGet(3).asDouble();
  double tLoop = seconds(t0);
  // The filtered sums are compared for exact equality. The ratio is 0 when the loop took no
  // measurable time.
  std::printf("script over %ld records: %.3f s (sum %.2f / %.2f, %s); C++ loop %.3f s; ratio %.2f\n", rows, tScript,
              getVar("nTot").asDouble(), tot, getVar("nComb").asDouble() == comb ? "filtered sum equal" : "DIFFERENT",
              tLoop, tLoop > 0 ? tScript / tLoop : 0);
  // The expense table is closed before the store work starts.
  e.closeAll();

  // 500 imports into the shipped empty store.
  e.create("zqFuente.dbf", {{"NOMBRE", 'C', 12, 0}, {"BEGIN", 'N', 10, 0}, {"LENGTH", 'N', 10, 0}});
  writeFile("zqFuente.dbt", "");
  std::string text;
  while (text.size() < 1000) text += "nA := nA + 1 // una linea de informe\r\n";
  for (int i = 0; i < 500; ++i) writeFile("INFORMES/R" + std::to_string(i), text);
  t0 = std::chrono::steady_clock::now();
  int ok = 0;
  // ok adds up what incluir returns for each of the 500 scripts.
  for (int i = 0; i < 500; ++i) ok += rb::incluir("R" + std::to_string(i));
  double tImport = seconds(t0);
  fs::create_directory("COPIA");
  // Separate C files are written so the copy measures files that the imports never touched.
  for (int i = 0; i < 500; ++i) writeFile("INFORMES/C" + std::to_string(i), text);
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 500; ++i) fs::copy_file("INFORMES/C" + std::to_string(i), "COPIA/C" + std::to_string(i));
  double tCopy = seconds(t0);
  std::printf("500 imports of %zu bytes: %.3f s (%d stored, store %ju bytes); copying the files %.3f s; ratio %.1f\n",
              text.size(), tImport, ok, (uintmax_t)fs::file_size("zqFuente.dbt"), tCopy, tCopy > 0 ? tImport / tCopy : 0);
  // The program leaves the folder before deleting it, together with everything in it.
  fs::current_path("/");
  fs::remove_all(base);
  return 0;
}
