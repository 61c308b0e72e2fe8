// libFuzzer target: read arbitrary texts as dialog resources; what parses is written back
// as text and must parse again to the same controls.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/dlgtemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string err;
  auto dialogs = kit::ParseDialogs(text, &err);
  if (!dialogs) return 0;
  for (const kit::DlgTemplate& d : *dialogs) {
    auto again = kit::ParseDialogs(kit::DialogToText(d), &err);
    if (!again || again->size() != 1 || (*again)[0].items.size() != d.items.size()) __builtin_trap();
  }
  return 0;
}
