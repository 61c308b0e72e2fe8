// Entry point. With --install <folder> the program folder is created when missing and
// receives the files the program ships (the bitmap set) that it does not have yet; the
// program then starts there. Without it, the program starts in the current folder.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "controls/combobox.h"
#include "controls/register.h"
#include "dbf/functions.h"
#include "kit/window.h"
#include "records/records.h"
#include "rt/runtime.h"
#include "browse/xbrowse.h"
#include "catalogues/catalogues.h"
#include "shell/dialogs.h"
#include "shell/shell.h"
#include "shell/startup.h"
#include "tables/errorsys.h"
#include "tables/tables.h"

namespace fs = std::filesystem;

static bool install(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder)) {
    std::fprintf(stderr, "No se pudo crear la carpeta del programa %s\n", folder.string().c_str());
    return false;
  }
  fs::path ship = RB_SHIP_DIR;
  if (fs::is_directory(ship))
    fs::copy(ship, folder, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
  if (ec) std::fprintf(stderr, "Aviso: no se copiaron todos los archivos: %s\n", ec.message().c_str());
  return true;
}

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--install") {
      fs::path folder = argv[i + 1];
      if (!install(folder)) return 1;
      fs::current_path(folder);
    }
  rt::registerStdlib();
  rt::dbf::registerDbfFunctions();
  kit::registerKitFunctions();
  rb::registerControlsFunctions();
  rb::registerComboBoxFunctions();
  rb::registerBrowseFunctions();
  rb::registerShellFunctions();
  rb::registerTablesFunctions();
  rb::registerDialogFunctions();
  rb::registerStartupFunctions();
  rb::registerRecordsFunctions();
  rb::registerCataloguesFunctions();
  rb::installGuiPrompts();
  rb::errorSys();
  rb::inicio();
  rb::finalExit();
  return 0;
}
