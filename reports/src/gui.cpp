#include "reports/gui.h"

namespace rb {
void registerReportWindows() {}
}  // namespace rb
