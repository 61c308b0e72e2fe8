#include "controls/widgets.h"

namespace rb {
void registerWidgetClasses() {}
}  // namespace rb
