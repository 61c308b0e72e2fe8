// libFuzzer target: compile and evaluate arbitrary expression texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "inert_runtime.h"
#include "rt/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzzkit::setupInertRuntime(), true);
  (void)ready;
  std::string text(reinterpret_cast<const char*>(data), size);
  // Saved and restored around each input, so settings one text changes do not carry into the next.
  rt::Settings saved = rt::settings();
  // An error breaks out to the protect() below, ending this input's run.
  rt::setErrorHandler([](const rt::ErrorPtr& e) -> rt::Value { rt::doBreak(rt::Value(rt::ObjectPtr(e))); });
  rt::setEvalBudget(20000);
  {
    rt::FrameGuard frame("FUZZ");
    rt::protect([&] {
      rt::checkSyntax(text);
      rt::Value v = rt::evalText(text);
      // A text that evaluates to a block is run too, so the block's body is fuzzed as well.
      if (v.isBlock() && v.asBlock()) v.asBlock()->call(rt::Args());
    });
  }
  rt::setEvalBudget(0);
  rt::settings() = saved;
  return 0;
}
