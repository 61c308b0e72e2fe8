// libFuzzer target: check arbitrary bytes as a backup archive to restore and make its
// extraction plan; a plan only ever names files under a data folder, each once.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "backup/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bool damaged = false;
  std::vector<rb::backup::ExtractItem> plan;
  std::string bad = rb::backup::checkArchiveBytes(bytes, damaged, plan);
  if ((damaged || !bad.empty()) && !plan.empty()) __builtin_trap();
  std::set<std::string> seen;
  for (const auto& it : plan) {
    if (it.rel.empty() || it.rel[0] == '/' || it.rel.find("..") == 0 || it.rel.find("/../") != std::string::npos)
      __builtin_trap();
    if (!seen.insert(it.rel).second) __builtin_trap();
  }
  return 0;
}
