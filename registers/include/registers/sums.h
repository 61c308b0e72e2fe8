// Monthly and yearly sums behind the register charts: LLENAVALORES1/2 (expenses) and
// LLENAVALORESING1/2 (incomes), called by name from the chart scripts while a chart dialog
// is open. They add up the visible records of the current work area (the script has
// filtered it), set its order date + type (which stays set, the area ending at end of file)
// and put the table of sums into OGRAFIC1:aValores:
//   { {label, v1, ..., vN}, ... }   N = Len(OGRAFIC1:aTipos1)
// in thousands of currency units. Each cell adds the exact amounts in cents and is rounded
// once to whole thousands, half away from zero (three of 400.00 give 1, 1,499.99 gives 1,
// 1,500.00 gives 2, -500.00 gives -1).
// A movement whose type is not in aTipos1, or (yearly) whose year has no row, is skipped and
// counted into OGRAFIC1:nNoIncluidos, which the chart shows under its title.
// The records are read through scanSelection (tables/selection.h): the narrowest index range
// the chart selection noted, in record order; cells are exact sums, so the order of adding
// does not change them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rt/value.h"

namespace rb {

struct SumsKind {
  const char* tag;    // "FechTipEgr" / "FechTipIng"
  const char* type;   // "TIP_EGR" / "TIP_ING"
  const char* date;   // "FECH_EGR" / "FECH_ING"
};
const SumsKind& expenseSums();
const SumsKind& incomeSums();

// One cell's exact sum (cents) in whole thousands, half away from zero.
int64_t centsToThousands(int64_t cents);
// An amount as stored (two decimals) in cents.
int64_t toCents(double amount);

// The sums over the current work area. Monthly: 12 rows "Ene" ... "Dic", every year alike.
// Yearly: years first .. first + count - 1, labelled with four digits.
struct SumsResult {
  rt::Value table;        // the rows for aValores
  long long skipped = 0;  // movements left out
};
SumsResult monthlySums(const SumsKind& k, const std::vector<std::string>& types);
SumsResult yearlySums(const SumsKind& k, const std::vector<std::string>& types, int firstYear, int years);

// LLENAVALORES1, LLENAVALORES2, LLENAVALORESING1, LLENAVALORESING2.
void registerSumsFunctions();

}  // namespace rb
