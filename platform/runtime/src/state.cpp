/*
 * Returns the runtime to its starting state by calling each part's reset and clearing the error
 * handler, evaluation budget and macro cache.
 */
#include "state.h"

#include "compile_internal.h"
#include "rt/error.h"
#include "rt/runtime.h"
#include "rt/settings.h"

namespace rt {

void ResetState() {
  resetVars();
  resetSettings();
  resetFunctions();
  resetConsole();
  resetFileError();
  setErrorHandler(nullptr);
  setEvalBudget(0);
  expr::clearMacroCache();
}

}  // namespace rt
