// The record report dialogs: INFORMVEHIC, INFORMPROPI, INFORMCONDU (form, order, range) and
// INFORMVENCIM (form, month, year, vehicle). Each stores its controls in OINFVEH / OINFPRO /
// OINFCON / OINFVEH (members Contr1 ... Contr4) and "&Imprimir" runs the report script by
// name while the dialog stays open. Members of a closed dialog answer empty values.
#pragma once

#include "controls/dialog.h"

namespace rb {

void informVehic();
void informPropi();
void informCondu();
void informVencim();

// The record report dialog open now (innermost), for tests.
TDialogPtr openRecordReportDialog();
// The range picker open now, for tests.
TDialogPtr openRangePicker();

// INFORMES01: the reports control window ("Control Informes"), opened only by name.
void informes01();
TDialogPtr openControlInformes();

void registerRecInfFunctions();

}  // namespace rb
