// Monthly chart sums per expense type over a large expense register, one year, for one
// vehicle and for the whole fleet: the program's path (the chart selection FILTRAINF, then
// LLENAVALORES1 over the selected work area) against SQLite's GROUP BY on the same rows with
// indexes like the register's tags. Goal: ours / SQLite at most 1.0 for the sums. The cells
// of both are compared (each cell rounded once to whole thousands).
//
// Usage: sums_bench [expenses] [vehicles] [folder]   (defaults 1000000, 100, /tmp).
// The program folder <folder>/sums_bench is written once by the fleet fixture and reused.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "controls/register.h"
#include "browse/xbrowse.h"
#include "dbf/engine.h"
#include "dbf/functions.h"
#include "kit/window.h"
#include "registers/registers.h"
#include "registers/sums.h"
#include "reports/reginf.h"
#include "reports/reports.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "rt/vars.h"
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
using Cells = std::vector<std::vector<long long>>;  // 12 months x types, thousands

namespace {

// Elapsed milliseconds since a, as a fraction, taken on the steady clock so that a change of the
// wall clock cannot skew a round.
double ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

// SQLITE_OK, SQLITE_DONE and SQLITE_ROW all count as success; any other code prints the label with
// the connection's message and ends the process with status 1.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// The rows into SQLite with indexes like the register's tags.
sqlite3* loadSqlite(const testkit::Fleet& f) {
  sqlite3* db = nullptr;
  // The database lives in memory, so each run loads and indexes the rows afresh.
  sqlite3_open(":memory:", &db);
  check(sqlite3_exec(db, "CREATE TABLE egr(fech INTEGER, placa TEXT, tip TEXT, valor INTEGER)", 0, 0, 0), db, "create");
  // All inserts run in one transaction, committed after the loop, so SQLite does not commit row by
  // row.
  check(sqlite3_exec(db, "BEGIN", 0, 0, 0), db, "begin");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO egr VALUES(?,?,?,?)", -1, &ins, nullptr);
  for (const auto& e : f.expenses) {
    sqlite3_bind_int(ins, 1, std::stoi(e.date));
    sqlite3_bind_text(ins, 2, f.plate(e).c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 3, f.group(e).c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(ins, 4, e.cents);
    check(sqlite3_step(ins), db, "insert");
    // Reset lets the one prepared statement serve the next row, whose binds replace these.
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  check(sqlite3_exec(db, "COMMIT", 0, 0, 0), db, "commit");
  // The indexes are built after the bulk load, and ANALYZE (run through the same loop and labelled
  // by its own text on failure) gathers the statistics the planner uses to choose among them.
  for (const char* ix : {"CREATE INDEX fech ON egr(fech)", "CREATE INDEX fechtip ON egr(fech, tip)",
                         "CREATE INDEX tipfech ON egr(tip, fech)", "CREATE INDEX placafech ON egr(placa, fech)",
                         "CREATE INDEX fechplca ON egr(fech, placa)", "CREATE INDEX platipfec ON egr(placa, tip, fech)",
                         "ANALYZE"})
    check(sqlite3_exec(db, ix, 0, 0, 0), db, ix);
  return db;
}

// Month and type sums for one year; an empty plate takes the whole fleet. The month comes from the
// date number, e.g. 20240315 / 100 = 202403, and 202403 % 100 = 3.
Cells sqliteSums(sqlite3* db, const std::vector<std::string>& types, int year, const std::string& plate) {
  std::string sql = "SELECT fech / 100 % 100, tip, SUM(valor) FROM egr WHERE fech BETWEEN ?1 AND ?2";
  if (!plate.empty()) sql += " AND placa = ?3";
  sql += " GROUP BY 1, 2";
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr);
  // For year 2024 the bounds are 20240101 and 20241231.
  sqlite3_bind_int(q, 1, year * 10000 + 101);
  sqlite3_bind_int(q, 2, year * 10000 + 1231);
  if (!plate.empty()) sqlite3_bind_text(q, 3, plate.c_str(), -1, SQLITE_TRANSIENT);
  std::map<std::string, size_t> col;
  // Each type name maps to its column; a repeated name keeps its last column.
  for (size_t i = 0; i < types.size(); ++i) col[types[i]] = i;
  Cells out(12, std::vector<long long>(types.size()));
  // Sums stay in cents and are converted only after the loop, so each cell is rounded once.
  std::vector<std::vector<int64_t>> cents(12, std::vector<int64_t>(types.size()));
  while (sqlite3_step(q) == SQLITE_ROW) {
    int m = sqlite3_column_int(q, 0);
    auto it = col.find(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
    // Groups of a type not in the list, or with a month outside 1..12, add to no cell.
    if (it == col.end() || m < 1 || m > 12) continue;
    cents[size_t(m - 1)][it->second] += sqlite3_column_int64(q, 2);
  }
  sqlite3_finalize(q);
  for (size_t m = 0; m < 12; ++m)
    for (size_t t = 0; t < types.size(); ++t) out[m][t] = rb::centsToThousands(cents[m][t]);
  return out;
}

// The chart's public object: the inputs set before a run (Contr2, Contr3, Contr9, Contr10,
// aTipos1) and the result aValores are all on it.
std::shared_ptr<rb::TPublic> grafic() { return rt::getVar("OGRAFIC1").as<rb::TPublic>(); }

// Each row's first element is skipped and the rest are read as integers, so a row {x, 5, 7}
// becomes {5, 7}.
Cells cellsOf(const Value& table) {
  Cells out;
  for (auto& row : table.asArray()->items) {
    std::vector<long long> r;
    for (size_t i = 1; i < row.asArray()->items.size(); ++i) r.push_back(row.asArray()->items[i].asInt());
    out.push_back(r);
  }
  return out;
}

// One run of our path: the selection and sums times in ms, the count filtraInf answered, and the
// cells read back.
struct Ours {
  double filter = 0, sums = 0;
  long long selected = 0;
  Cells cells;
};

// The chart script's steps: a fresh alias on the register, the chart selection, the sums.
Ours ourSums(int year, const std::string& vehicleItem) {
  auto o = grafic();
  o->add("Contr2", Value(1));
  o->add("Contr3", Value(year));
  o->add("Contr9", Value("Seleccione....."));
  // An empty vehicleItem (the all-vehicles case) puts the same placeholder text as Contr9 into
  // Contr10.
  o->add("Contr10", Value(vehicleItem.empty() ? std::string("Seleccione.....") : vehicleItem));
  Ours r;
  // Each round opens the register on a new alias through DBUSE with DATEGRE1 and DATEGR1X, and
  // closes it with CERRAR at the end, so no round reuses another's work area.
  Value alias = rt::callFunction("GETNEWALIAS", std::vector<Value>{Value("Tmx1")});
  rt::callFunction("DBUSE", std::vector<Value>{rt::getVar("DATEGRE1"), alias, rt::getVar("DATEGR1X")});
  // Only filtraInf and LLENAVALORES1 are timed; opening, reading aValores and closing are not.
  auto t = Clock::now();
  r.selected = rb::filtraInf("GrafEgr2");
  r.filter = ms(t);
  t = Clock::now();
  rt::callFunction("LLENAVALORES1");
  r.sums = ms(t);
  r.cells = cellsOf(o->get("aValores"));
  rt::callFunction("CERRAR", std::vector<Value>{alias});
  return r;
}

// Sorts a copy and takes the element at size / 2: with 5 rounds that is index 2, the middle one.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Overwrite flag 0 keeps any QT_QPA_PLATFORM already set; otherwise the widgets render
  // offscreen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Line buffering makes each result line appear when it is printed, even when stdout is
  // redirected.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  long expenses = argc > 1 ? std::atol(argv[1]) : 1000000;
  int vehicles = argc > 2 ? std::atoi(argv[2]) : 100;
  // With no folder argument the program folder is /tmp/sums_bench; it becomes the current folder,
  // so relative paths such as fleet.stamp resolve inside it.
  std::string dir = std::string(argc > 3 ? argv[3] : "/tmp") + "/sums_bench";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  benchkit::registerProgramLayers();
  rb::registerRegistersFunctions();
  rb::registerSumsFunctions();
  rb::registerReportsFunctions();
  rb::registerRegInfFunctions();
  benchkit::programSettings();
  rb::varPublicas();
  rb::publiBases();
  rb::ScriptedPrompts prompts;
  rb::setPrompts(&prompts);
  rb::writeDictionary("");
  rb::startTables();
  // Whatever the start-up left open is closed, so the rounds begin with no open areas.
  rt::dbf::engine().closeAll();

  testkit::FleetPlan plan;
  plan.expenses = expenses;
  plan.vehicles = vehicles;
  plan.incomes = 100;
  auto t = Clock::now();
  // The fleet is built on every run, since SQLite is loaded from these rows even when the files
  // are reused; t therefore also covers the generation.
  testkit::Fleet fleet = testkit::makeFleet(plan);
  std::string stamp = std::to_string(expenses) + " " + std::to_string(vehicles) + "\n", old;
  // The stamp is read without its newline, hence the added "\n"; e.g. defaults give "1000000
  // 100\n". A missing or different stamp rewrites the files.
  std::getline(std::ifstream("fleet.stamp"), old);
  if (old + "\n" != stamp) {
    testkit::writeFleet(fleet);
    std::ofstream("fleet.stamp") << stamp;
    std::printf("fleet written: %ld expenses, %d vehicles (%.0f ms)\n", expenses, vehicles, ms(t));
  } else {
    std::printf("fleet reused: %ld expenses, %d vehicles\n", expenses, vehicles);
  }
  t = Clock::now();
  sqlite3* db = loadSqlite(fleet);
  std::printf("sqlite loaded and indexed (%.0f ms)\n", ms(t));

  std::vector<std::string> types, padded;
  // Both lists keep the catalogue order, so SQLite column i and aTipos1 entry i name the same
  // type; only the chart's copy is padded to 60.
  for (const auto& g : fleet.catalogueGroups) types.push_back(g), padded.push_back(testkit::padded(g, 60));
  std::vector<Value> tipos;
  for (const auto& p : padded) tipos.push_back(Value(p));
  grafic()->add("aTipos1", Value::array(tipos));

  const int year = plan.firstYear + 1;
  const testkit::FleetVehicle& v = fleet.vehicles[0];
  // The first vehicle's list text: plate padded to 7, two spaces, brand, a space, line.
  const std::string item = testkit::padded(v.plate, 7) + "  " + v.brand + " " + v.line;
  struct Case {
    const char* name;
    std::string item, plate;
  } cases[] = {{"one vehicle ", item, v.plate}, {"all vehicles", "", ""}};
  bool allEqual = true;
  for (const auto& c : cases) {
    std::vector<double> ourF, ourS, lite;
    Ours last;
    Cells liteCells;
    // Five rounds per case; times are medians, and the cells come from the last round only.
    for (int round = 0; round < 5; ++round) {
      last = ourSums(year, c.item);
      ourF.push_back(last.filter);
      ourS.push_back(last.sums);
      auto a = Clock::now();
      liteCells = sqliteSums(db, types, year, c.plate);
      lite.push_back(ms(a));
    }
    // The cell tables must match in shape and in every value; any differing case makes the exit
    // status 1.
    bool equal = last.cells == liteCells;
    allEqual = allEqual && equal;
    double s = median(ourS), fl = median(ourF), l = median(lite);
    // Ratios use the medians: e.g. sums 40 ms, selection 10 ms and SQLite 50 ms print 0.80 and
    // 1.00.
    std::printf("%s: %lld movements; LLENAVALORES1 %8.2f ms, FILTRAINF %8.2f ms; SQLite GROUP BY %8.2f ms; "
                "ratio sums/SQLite %.2f, (selection+sums)/SQLite %.2f (goal 1.0); cells %s\n",
                c.name, last.selected, s, fl, l, s / l, (s + fl) / l, equal ? "equal" : "DIFFERENT");
  }
  sqlite3_close(db);
  rb::setPrompts(nullptr);
  return allEqual ? 0 : 1;
}
