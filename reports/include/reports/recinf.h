// The record report dialogs: INFORMVEHIC, INFORMPROPI, INFORMCONDU (form, order, range) and
// INFORMVENCIM (form, month, year, vehicle). Each stores its controls in OINFVEH / OINFPRO /
// OINFCON / OINFVEH (members Contr1 ... Contr4) and "&Imprimir" runs the report script by
// name while the dialog stays open. Members of a closed dialog answer empty values.
#pragma once

#include <string>

#include "browse/xbrowse.h"
#include "controls/dialog.h"
#include "controls/get.h"

namespace rb {

void informVehic();
void informPropi();
void informCondu();
void informVencim();

// Range pickers (FILTINFVEH/PRO/CON). family: 1 vehicles, 2 owners, 3 drivers; order: the
// report's order item; vehiclesOfDriver: the driver report's form 4 (vehicles by plate). The
// picker shows 10 pixels above and 170 right of dlg's top-left corner; after it closes the
// range field takes the focus and the cursor goes on from it as after Enter there.
void filtInf(int family, const TGetPtr& get, const TDialogPtr& dlg, int order, bool vehiclesOfDriver = false);
// ACTUAGETVEH/PRO/CON: the range key of the selected work area's current record (the order's
// key fields joined, each padded to its width) into get, refreshed. False at end of file.
bool actuaGet(int family, const TGetPtr& get, int order, bool vehiclesOfDriver = false);
// BUSCAINCREMENTVH/PR/CN: one incremental search step. key is a character code as typed
// (keypad digits arrive as digits); Backspace (8) removes the last character, other control
// and navigation keys add nothing. A change of the browse's column from the family's previous
// step clears text first. The table moves to the first record, from the top in the current
// order, whose field under the column heading begins with text; without one it stays.
// label (a say) shows text. The browse is left for the caller to re-stabilise.
void searchStep(int family, int key, rt::Object* label, std::string& text, TXBrowse& b);
// Every family's previous search column back to 1 (tests).
void resetRangeSearch();

// The record report dialog open now (innermost), for tests.
TDialogPtr openRecordReportDialog();
// The range picker open now, for tests.
TDialogPtr openRangePicker();

// INFORMES01: the reports control window ("Control Informes"), opened only by name.
void informes01();
TDialogPtr openControlInformes();

void registerRecInfFunctions();

}  // namespace rb
