// libFuzzer target: run arbitrary texts as report scripts (the runner's reading of lines,
// comments, bracket lines and assignments) over the inert runtime.
#include <cstddef>
#include <cstdint>
#include <string>

#include "inert_runtime.h"
#include "reports/ejecutar.h"
#include "rt/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzzkit::setupInertRuntime(), true);
  (void)ready;
  std::string text(reinterpret_cast<const char*>(data), size);
  // The first line is read as a script name, the rest is the text of a script the runner
  // finds nowhere on disk (so it takes the text given).
  size_t eol = text.find('\n');
  if (eol != std::string::npos && eol <= 16) rb::scriptName(text.substr(0, eol));
  std::string body = eol == std::string::npos ? text : text.substr(eol + 1);
  rt::Settings saved = rt::settings();
  rt::setErrorHandler([](const rt::ErrorPtr& e) -> rt::Value { rt::doBreak(rt::Value(rt::ObjectPtr(e))); });
  rt::setEvalBudget(20000);
  {
    rt::FrameGuard frame("FUZZ");
    rt::protect([&] { rb::ejecutar("FUZZ.RPO", rt::Value(body)); });
  }
  rb::clearScriptCache();
  rt::setEvalBudget(0);
  rt::settings() = saved;
  return 0;
}
