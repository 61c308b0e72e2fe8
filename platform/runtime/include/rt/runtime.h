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

// Puts the runtime back as a fresh process has it: no variables, default SET values, the
// function table as markProgramFunctions() took it (functions added since removed, replaced
// ones restored), no keys waiting, no SET KEY actions, output files closed, FERROR() 0, the
// default error handler, no evaluation budget, no compiled macros. Hooks that other layers
// install (console and printer writers, idle and tone hooks, the field host, the clock) stay:
// their layers own them. Test fixtures call it so that no test sees another's state; not to
// be called while a routine's frame is open.
void ResetState();
}
