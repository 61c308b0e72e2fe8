// A fleet program folder for tests and benchmarks: catalogues, vehicles, owners, drivers,
// assignments, and expenses and incomes over two years, written through the table layer into
// the current program folder, with the same rows kept here as plain structs so a test can
// compute the totals a report or a chart must show.
//
// Precondition: the program folder is current and its tables exist (globals created with
// varPublicas/publiBases, rb::writeDictionary(""), rb::startTables()); no table is open.
//
// The rows hold the cases reports trip over:
//   - the group "REPUESTOS" renamed to "REPUESTOS Y PARTES" after its movements were entered
//     (movements keep the old name; the catalogue lists the new one);
//   - movements on the first and last day of each year;
//   - a vehicle without movements (kNoMovements), a brand with several vehicles ("MAZDA");
//   - an owner without vehicles, a name with a quote and accents (owner, driver, detail);
//   - both fuel kinds ("COMBUSTIBLE GASOLINA" in gallons, "COMBUSTIBLE GAS VEH." in m3)
//     with odometers rising per vehicle in date order;
//   - amounts that round differently per movement and per cell (three of 400.00, 1,499.99,
//     1,500.00, a refund of -500.00) in one month;
//   - insurance policies expiring in a chosen month and a gases certificate already expired.
// Text fields are Windows-1252 bytes as stored; dates are "YYYYMMDD"; amounts are cents.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testkit {

struct FleetPlan {
  int firstYear = 2009;       // the movements cover firstYear and firstYear + 1
  int vehicles = 8;           // at least 5 (the fixed ones)
  long expenses = 400;        // at least 40 (the fixed ones)
  long incomes = 120;         // at least 8
  int expiryYear = 2010, expiryMonth = 6;  // month in which the policies of two vehicles expire
  unsigned seed = 1;
};

struct FleetOwner {
  std::string docType, docNum, name, city, phone;
};
struct FleetDriver {
  std::string docType, docNum, name, city, license;
};
struct FleetVehicle {
  std::string plate, brand, line, model, clase, color;
  std::string ownerDoc, owner, driver;
  std::string insurer, policy, policyExpiry;  // SOAT: ASEGURAD, POLIZA, VENC_POL
  std::string gasesNo, gasesExpiry;           // certificate: GASES_NO, VENC_GAS
  int kmPerGallon = 0;
};
struct FleetAssignment {
  std::string docNum, driver, plate, brand, from, to;
};
struct FleetExpense {
  std::string date;
  int vehicle = 0;   // index into vehicles
  int group = 0;     // index into expenseGroups (the name the movement stores)
  int sub = -1;      // index into expenseSubs, -1 none
  std::string detail;
  long long km = 0;
  int64_t cents = 0;
  double qty = 0;    // gallons or m3 for fuel, else 0
};
struct FleetIncome {
  std::string date;
  int vehicle = 0;
  int type = 0;      // index into incomeTypes
  std::string detail;
  int64_t cents = 0;
};

struct Fleet {
  FleetPlan plan;
  std::vector<FleetOwner> owners;
  std::vector<FleetDriver> drivers;
  std::vector<FleetVehicle> vehicles;
  std::vector<FleetAssignment> assignments;
  // Names as movements store them; catalogueGroups as the catalogue lists them now (the
  // renamed group under its new name), in the catalogue's index order.
  std::vector<std::string> expenseGroups, expenseSubs, catalogueGroups, incomeTypes;
  std::vector<FleetExpense> expenses;  // in date order
  std::vector<FleetIncome> incomes;    // in date order

  static constexpr int kNoMovements = 2;       // vehicles[2] has no movements
  static constexpr int kOwnerWithout = 3;      // owners[3] has no vehicles
  static constexpr const char* kRenamedFrom = "REPUESTOS";
  static constexpr const char* kRenamedTo = "REPUESTOS Y PARTES";

  const std::string& plate(const FleetExpense& e) const { return vehicles[size_t(e.vehicle)].plate; }
  const std::string& group(const FleetExpense& e) const { return expenseGroups[size_t(e.group)]; }
  const std::string& plate(const FleetIncome& i) const { return vehicles[size_t(i.vehicle)].plate; }
  const std::string& type(const FleetIncome& i) const { return incomeTypes[size_t(i.type)]; }
  // Sum of the expenses (incomes) a predicate keeps, in cents.
  int64_t expenseCents(const std::function<bool(const FleetExpense&)>& keep) const;
  int64_t incomeCents(const std::function<bool(const FleetIncome&)>& keep) const;
};

// Makes the rows (no table is touched).
Fleet makeFleet(const FleetPlan& plan = {});
// Writes every row into the program folder's tables (appended exclusively, then every tag of
// each table rebuilt), replacing what they held.
void writeFleet(const Fleet& f);
// Both.
Fleet buildFleet(const FleetPlan& plan = {});

// An amount in cents as the reports print it, without leading blanks: "-1,234,567.89".
std::string moneyText(int64_t cents);
// A name padded with blanks to a field width, as the tables store it.
std::string padded(const std::string& s, size_t width);
inline int yearOf(const std::string& yyyymmdd) { return std::stoi(yyyymmdd.substr(0, 4)); }
inline int monthOf(const std::string& yyyymmdd) { return std::stoi(yyyymmdd.substr(4, 2)); }

}  // namespace testkit
