// The kit's other controls, built on TControl.
#pragma once

#include "controls/control.h"

namespace rb {

void registerWidgetClasses();

}  // namespace rb
