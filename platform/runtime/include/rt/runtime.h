// Umbrella header of the runtime.
#pragma once
#include "rt/compile.h"
#include "rt/error.h"
#include "rt/func.h"
#include "rt/object.h"
#include "rt/settings.h"
#include "rt/text.h"
#include "rt/value.h"
#include "rt/vars.h"

namespace rt {
// Registers the standard library into the function table. Idempotent.
void registerStdlib();
}
