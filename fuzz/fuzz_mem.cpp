// libFuzzer target: read arbitrary bytes as a memory-variable file (.mem) and show every
// value read as the program would.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rt/memfile.h"
#include "rt/ops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto vars = rt::readMemBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!vars) return 0;
  size_t n = 0;
  for (const auto& [name, value] : *vars) n += name.size() + rt::displayForm(value).size();
  volatile size_t sink = n;
  (void)sink;
  return 0;
}
