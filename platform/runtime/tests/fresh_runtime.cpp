// Every test of the runtime starts from a fresh runtime: the standard library registered as
// the program's functions, everything else as a new process has it.
#include <gtest/gtest.h>

#include "rt/runtime.h"

namespace {

struct FreshRuntime : ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    static bool registered = [] {
      rt::registerStdlib();
      rt::markProgramFunctions();
      return true;
    }();
    (void)registered;
    rt::ResetState();
  }
};

const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRuntime);
  return true;
}();

}  // namespace
