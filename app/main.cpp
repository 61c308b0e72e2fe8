// Entry point. With --install <folder> the program folder is created when missing and
// receives the files the program ships (the bitmap set and the structure dictionary) that it
// does not have yet; the program then starts there. Without it, the program starts in the
// current folder.
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/modules.h"
#include "backup/page.h"
#include "kit/services.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"
#include "shell_ui/dialogs.h"
#include "shell_ui/startup.h"
#include "tables/errorsys.h"

namespace fs = std::filesystem;

// The shipped files lie beside the program, in "rodavantis-files".
static fs::path shipFolder() {
  fs::path exe = rt::programPath();
  return exe.empty() ? fs::path() : exe.parent_path() / "rodavantis-files";
}

static bool install(const fs::path& folder) {
  fs::path ship = shipFolder();
  if (ship.empty() || !fs::is_directory(ship) || !fs::exists(ship / "KWZBASES.INI")) {
    std::fprintf(stderr, "No se encuentran los archivos del programa en %s: el programa está incompleto.\n",
                 ship.string().c_str());
    return false;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder)) {
    std::fprintf(stderr, "No se pudo crear la carpeta del programa %s\n", folder.string().c_str());
    return false;
  }
  fs::copy(ship, folder, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
  if (ec) {
    std::fprintf(stderr, "No se copiaron los archivos del programa a %s: %s\n", folder.string().c_str(),
                 ec.message().c_str());
    return false;
  }
  return true;
}

// Raises the soft limit of open files to the hard one: a restore holds two files open for each
// file it replaces.
static void raiseOpenFileLimit() {
  struct rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == rl.rlim_max) return;
  // The kernel caps an unlimited hard limit; a million files is more than a restore needs.
  rl.rlim_cur = rl.rlim_max == RLIM_INFINITY ? rlim_t(1) << 20 : rl.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &rl);
}

// The windows reach one another by name through the function table: a name missing there is
// a fault of the build, reported before any window opens.
static bool everyWindowReachable() {
  static const char* const reached[] = {"FICHAS",       "EGRESOS01",    "INGRESOS01",  "MANTENIMIENTO",
                                        "PAGINACXV1",   "PAGINAEGR1",   "INFORMVEHIC", "INFORMPROPI",
                                        "INFORMCONDU",  "INFORMVENCIM", "PAGINAINFEGR", "PAGINAINFING",
                                        "PAGINABACKU",  "MAKEZQFTE"};
  std::string missing;
  for (const char* fn : reached)
    if (!rt::findFunction(fn)) missing += std::string(missing.empty() ? "" : ", ") + fn;
  if (missing.empty()) return true;
  std::string text = "El programa está incompleto: faltan las rutinas " + missing + ".";
  std::fprintf(stderr, "%s\n", text.c_str());
  kit::MsgStop(rt::W(text.c_str()), rt::W("Atención....."));
  return false;
}

int main(int argc, char** argv) {
  raiseOpenFileLimit();
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--install") {
      fs::path folder = argv[i + 1];
      if (!install(folder)) return 1;
      fs::current_path(folder);
    }
  rb::registerModules();
  if (!everyWindowReachable()) return 1;
  rb::installGuiPrompts();
  rb::errorSys();
  rb::backup::recoverAtStart();  // before any table opens
  rb::inicio();
  rb::finalExit();
  return 0;
}
