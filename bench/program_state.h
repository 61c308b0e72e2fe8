// What the benchmarks over the program's windows start with: the functions of every layer up
// to the start-up registered by name, and the program's settings.
#pragma once

#include "browse/xbrowse.h"
#include "controls/register.h"
#include "dbf/functions.h"
#include "kit/window.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "shell/shell.h"
#include "shell/startup.h"
#include "tables/tables.h"

namespace benchkit {

inline void registerProgramLayers() {
  kit::Init();
  rt::registerStdlib();
  rt::dbf::registerDbfFunctions();
  kit::registerKitFunctions();
  rb::registerControlsFunctions();
  rb::registerBrowseFunctions();
  rb::registerShellFunctions();
  rb::registerTablesFunctions();
  rb::registerStartupFunctions();
}

inline void programSettings() {
  rt::settings().deleted = true;
  rt::settings().dateFormat = "dd-mm-yyyy";
  rt::settings().century = true;
}

}  // namespace benchkit
