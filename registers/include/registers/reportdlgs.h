// The report pages of the two register windows and their report dialogs.
//
// PAGINAINFEGR / PAGINAINFING build page 2 ("Informes") of a register window. Its labels
// open INFORMEGR1 / INFORMEGR2 / DLGSELGRAFIC (expenses) and INFORMING1 / INFORMING2 /
// DLGSELGRAFICING (incomes). Each report dialog puts its controls themselves into the shared
// parameter object OINFEGR (members Contr1 ... Contr7) and "&Imprimir" runs the report script
// by name through EJECUTAR while the dialog stays open.
//
// Reading protocol for script writers: every member answers VarGet() with its value - a
// radio group its option number, a combo box the text of its item ("Seleccione....." when
// nothing was chosen), an edit its value (a number for years, a date for dates); a combo box
// also answers nAt, the item number. A member left by a dialog that has closed answers empty
// values (option 0, "", the empty date, nAt 0).
#pragma once

#include <string>
#include <vector>

#include "controls/dialog.h"
#include "controls/widgets.h"

namespace rb {

inline constexpr const char* kSeleccione = "Seleccione.....";

// "Seleccione....." then, for every vehicle in the table's index order: plate + two blanks +
// trimmed brand + one blank + line as stored.
std::vector<std::string> reportVehicleItems();
// "Seleccione....." then the expense group names (LGRUPO true) or income type names, as stored.
std::vector<std::string> reportTypeItems(bool expense);

// The order lists of the register report dialogs.
const std::vector<std::string>& longOrderItems();
const std::vector<std::string>& shortOrderItems();

// The dialogs, modal; they return when closed.
void informEgr1(bool expense);  // INFORMEGR1 / INFORMING1
// The fuel consumption report dialog: a vehicle and a date range into OINFEGR's Contr2 to Contr4.
void informEgr2();
// The results report dialog (income less expenses): a year and a vehicle into OINFEGR's Contr1 and Contr2.
void informIng2();

// The report page of a register window.
TDialogPtr paginaInf(TPages& pages, bool expense);

// The report dialog open now (innermost), for tests: its dialog window, else null.
TDialogPtr openReportDialog();
// The chart dialog open now (DLGSELGRAFIC, DLGSELGRAFICING), for tests.
TDialogPtr openChartDialog();

void registerRegisterReportFunctions();

}  // namespace rb
