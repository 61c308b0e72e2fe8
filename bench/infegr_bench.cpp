// The expense report "InfEgr1" (Resumido, every vehicle, by date) over a register of 50,000
// movements, from the shipped script to a PDF: the entry script, its page script with
// FILTRAINF, the body with IMPRIMEINF laying the report out page by page, then the preview's
// printing to PDF. Goal: 5 s. The PDF's grand total is checked against the fixture's rows.
//
// Usage: infegr_bench [expenses] [folder]   (defaults 50000, /tmp).
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/xbrowse.h"
#include "controls/register.h"
#include "dbf/engine.h"
#include "dbf/functions.h"
#include "kit/window.h"
#include "print/printers.h"
#include "printing/preview.h"
#include "printing/printer.h"
#include "printing/report.h"
#include "registers/registers.h"
#include "registers/reportdlgs.h"
#include "reports/ejecutar.h"
#include "reports/reginf.h"
#include "reports/reports.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "rt/vars.h"
#include "shell_ui/dialogs.h"
#include "shell_state/shell.h"
#include "shell_ui/startup.h"
#include "shell_state/tpublic.h"
#include "tables/bases.h"
#include "tables/dictionary.h"
#include "tables/prompts.h"
#include "tables/tables.h"
#include "tables/varpubli.h"
#include "testkit/fleet.h"
#include "program_state.h"

using rt::Value;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Processor time of this process so far (user + system), in ms: the figure a busy machine
// disturbs least.
double cpuMs() {
  // Adds user and system time. For example, 1 s + 0 s and 500,000 + 500,000 µs give 1,000 + 1,000
  // = 2,000 ms.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Wall time elapsed since a, in milliseconds.
double ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

// Runs cmd through the shell and returns all of its standard output. Returns an empty string if
// popen fails.
std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Line buffering shows each progress line as soon as it is printed, even when stdout is a pipe
  // or a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  long expenses = argc > 1 ? std::atol(argv[1]) : 50000;
  // The process id in the folder name keeps concurrent runs apart; remove_all clears anything left
  // there.
  fs::path dir = fs::path(argc > 2 ? argv[2] : "/tmp") / ("infegr_bench" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "pages");
  fs::create_directories(dir / "pdf");
  fs::create_directories(dir / "prog" / "INFORMES");
  // Relative paths, such as the INFORMES copy target below, resolve inside prog from here on.
  fs::current_path(dir / "prog");
  // TEMP is overwritten so that temporary files land in the bench folder, which is removed at the
  // end.
  setenv("TEMP", (dir / "pages").c_str(), 1);
  benchkit::registerProgramLayers();
  rb::registerRegistersFunctions();
  rb::registerPrintingFunctions();
  rb::registerReportsFunctions();
  rb::registerRegInfFunctions();
  rb::registerRegisterReportFunctions();
  benchkit::programSettings();
  rt::settings().console = false;
  rt::settings().printer = false;
  rb::varPublicas();
  rb::publiBases();
  rb::ScriptedPrompts prompts;
  rb::setPrompts(&prompts);
  rb::writeDictionary("");
  rb::startTables();
  // Closes every table the startup opened, before the fleet fixture is built.
  rt::dbf::engine().closeAll();
  // The shipped report scripts are copied into prog/INFORMES so the run finds them under the
  // working folder.
  for (auto& e : fs::directory_iterator(fs::path(RB_SHIP_DIR) / "INFORMES"))
    fs::copy_file(e.path(), fs::path("INFORMES") / e.path().filename());
  prn::SetQueuesForTests(std::vector<prn::PrinterInfo>{});
  prn::ResetPrinting();
  prn::SetPdfFolder((dir / "pdf").string());
  rb::setReportQuietForTests(true);
  // The wide-layout question is always answered yes. Every device the report creates is collected,
  // and exactly one is expected.
  rb::setWideQuestionHook([] { return true; });
  std::vector<rb::TPrinterPtr> devices;
  rb::setReportDeviceHook([&](const rb::TPrinterPtr& d) { devices.push_back(d); });

  testkit::FleetPlan plan;
  plan.expenses = expenses;
  plan.vehicles = 30;
  auto t = Clock::now();
  testkit::Fleet fleet = testkit::buildFleet(plan);
  std::printf("fleet written: %ld expenses (%.0f ms)\n", expenses, ms(t));

  // The dialog's choices: Resumido, by date, every type and vehicle, no dates.
  auto o = rt::getVar("OINFEGR").as<rb::TPublic>();
  // Contr1 to Contr7 carry the choices listed above; empty dates mean no date range.
  o->add("Contr1", Value(1));
  o->add("Contr2", Value("Fecha"));
  o->add("Contr3", Value("Seleccione....."));
  o->add("Contr4", Value("Seleccione....."));
  o->add("Contr5", Value(rt::Date{}));
  o->add("Contr6", Value(rt::Date{}));
  o->add("Contr7", Value(0));

  auto t0 = Clock::now();
  double cpu0 = cpuMs();
  // This time runs from the entry script until the pages are recorded on the device.
  rb::ejecutar("InfEgr1");
  double script = ms(t0);
  // Any device count other than one ends the run with status 1 before any PDF is made.
  if (devices.size() != 1) {
    std::printf("the report made %zu devices\n", devices.size());
    return 1;
  }
  auto t1 = Clock::now();
  auto pv = rb::TMultiPreview::New(devices[0]);
  // ok is true only if the preview was created and printing it to PDF succeeded.
  bool ok = pv && pv->PrintPrv(nullptr, 1);
  // total and cpu both start at t0 and cpu0, so they cover the script and the PDF together.
  double pdf = ms(t1), total = ms(t0), cpu = cpuMs() - cpu0;
  std::string file = prn::LastPdfFile();
  size_t pages = devices[0]->aMeta.size();
  if (pv) pv->End();
  devices[0]->End();

  // -layout keeps the report's columns on their lines. Errors are discarded, and an empty result
  // makes the total check fail.
  std::string text = run("pdftotext -layout '" + file + "' - 2>/dev/null");
  // The predicate accepts every expense, so cents is the total of the whole fixture.
  int64_t cents = fleet.expenseCents([](const testkit::FleetExpense&) { return true; });
  std::string want = testkit::moneyText(cents), count = "Total general (" + std::to_string(fleet.expenses.size()) + " movimientos)";
  // Both the money text and the line "Total general (N movimientos)" must appear in the PDF text.
  bool totalOk = text.find(want) != std::string::npos && text.find(count) != std::string::npos;
  std::printf("InfEgr1 over %zu movements: script to recorded pages %.0f ms (%zu pages), pages to PDF %.0f ms; "
              "script to PDF %.0f ms (goal 5000), processor time %.0f ms; PDF %s, grand total %s %s\n",
              fleet.expenses.size(), script, pages, pdf, total, cpu, ok ? "written" : "FAILED", want.c_str(),
              totalOk ? "found" : "NOT FOUND");
  rb::setReportDeviceHook(nullptr);
  rb::setPrompts(nullptr);
  fs::current_path("/");
  // Setting INFEGR_KEEP leaves the folder in place for inspection.
  if (!getenv("INFEGR_KEEP")) fs::remove_all(dir);
  return ok && totalOk ? 0 : 1;
}
