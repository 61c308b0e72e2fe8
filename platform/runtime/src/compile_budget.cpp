// Limits of the expression evaluator: nesting of actions and macros, and the call budget.
#include "compile_internal.h"
#include "rt/error.h"

namespace rt {

namespace expr {

thread_local constinit int g_evalDepth = 0;
thread_local constinit int g_evalUnits = 0;
thread_local constinit int g_headroom = 0;
thread_local constinit uint64_t g_budget = 0;
thread_local constinit bool g_budgetOn = false;

Value tooDeep(std::string_view what) {
  auto e = makeError(EG_COMPLEXITY, 1450, "Expression too complex (nesting of actions or macros)", std::string(what));
  e->canSubstitute = true;
  // The handler may itself be an action: it gets some room; if it runs too deep as well, abandon.
  if (g_headroom) doBreak(Value(ObjectPtr(e)));
  g_headroom = 50;
  struct Reset {
    ~Reset() { g_headroom = 0; }
  } reset;
  return raise(e);
}

}  // namespace expr

void setEvalBudget(uint64_t calls) {
  expr::g_budget = calls;
  expr::g_budgetOn = calls != 0;
}

}  // namespace rt
