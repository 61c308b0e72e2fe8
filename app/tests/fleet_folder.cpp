// Writes a small fleet (the fixture's rows, one year of movements) into a program folder for
// the end-to-end tests, and prints the grand total of its expenses as the reports show it.
// Usage: rodavantis_fleet_folder <folder>. Not shipped.
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>

#include "dbf/engine.h"
#include "dbf/functions.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "tables/bases.h"
#include "tables/dictionary.h"
#include "tables/prompts.h"
#include "tables/tables.h"
#include "tables/varpubli.h"
#include "testkit/fleet.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  fs::create_directories(argv[1]);
  fs::current_path(argv[1]);
  rt::registerStdlib();
  rt::dbf::registerDbfFunctions();
  rb::registerTablesFunctions();
  rt::settings().deleted = true;
  rt::settings().dateFormat = "dd-mm-yyyy";
  rt::settings().century = true;
  rt::settings().console = false;
  rb::varPublicas();
  rb::publiBases();
  rb::ScriptedPrompts prompts;
  rb::setPrompts(&prompts);
  if (!rb::writeDictionary("")) return 1;
  rb::startTables();
  rt::dbf::engine().closeAll();
  testkit::FleetPlan plan;
  plan.vehicles = 5, plan.expenses = 40, plan.incomes = 8;
  testkit::Fleet fleet = testkit::buildFleet(plan);
  rt::dbf::engine().closeAll();
  rb::setPrompts(nullptr);
  std::printf("%s\n", testkit::moneyText(fleet.expenseCents([](const testkit::FleetExpense&) { return true; })).c_str());
  return 0;
}
