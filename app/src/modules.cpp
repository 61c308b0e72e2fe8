/*
 * Fills the program's function table by calling each module's registration routine once, in layer
 * order. main calls it before checking that every window name it needs can be found, so a window
 * routine not registered here is reported as missing at startup.
 */
#include "app/modules.h"

#include "backup/page.h"
#include "browse/xbrowse.h"
#include "catalogues/catalogues.h"
#include "controls/combobox.h"
#include "controls/register.h"
#include "dbf/functions.h"
#include "inspector/inspect.h"
#include "kit/window.h"
#include "printing/grawnd.h"
#include "printing/preview.h"
#include "records/records.h"
#include "registers/registers.h"
#include "registers/reportdlgs.h"
#include "reports/recinf.h"
#include "reports/reginf.h"
#include "reports/reports.h"
#include "rt/runtime.h"
#include "shell_ui/dialogs.h"
#include "shell_state/shell.h"
#include "shell_ui/startup.h"
#include "tables/tables.h"

namespace rb {

// Bottom layer first: the table engine wraps the file functions of the standard library.
void registerModules() {
  rt::registerStdlib();
  // The fleet test tool registers only these two and the tables, in this same order.
  rt::dbf::registerDbfFunctions();
  kit::registerKitFunctions();
  registerControlsFunctions();
  registerComboBoxFunctions();
  registerBrowseFunctions();
  registerShellFunctions();
  registerTablesFunctions();
  registerDialogFunctions();
  registerStartupFunctions();
  registerRecordsFunctions();
  registerRegistersFunctions();
  registerRegisterReportFunctions();
  registerPrintingFunctions();
  registerChartWindowFunctions();
  registerReportsFunctions();
  registerRegInfFunctions();
  registerRecInfFunctions();
  registerCataloguesFunctions();
  registerInspectorFunctions();
  // main runs the backup recovery only after this whole list is registered.
  backup::registerBackupFunctions();
}

}  // namespace rb
