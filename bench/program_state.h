// What the benchmarks over the program's windows start with: every module's functions
// registered by name, as the program has them, and the program's settings.
#pragma once

#include "app/modules.h"
#include "browse/xbrowse.h"
#include "controls/register.h"
#include "dbf/functions.h"
#include "kit/window.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "shell_state/shell.h"
#include "shell_ui/startup.h"
#include "tables/tables.h"

namespace benchkit {

inline void registerProgramLayers() {
  kit::Init();
  rb::registerModules();
}

inline void programSettings() {
  rt::settings().deleted = true;
  rt::settings().dateFormat = "dd-mm-yyyy";
  rt::settings().century = true;
}

}  // namespace benchkit
