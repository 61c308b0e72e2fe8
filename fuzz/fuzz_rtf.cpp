// libFuzzer target: read arbitrary texts as RTF and walk the model.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kit::rtf::Document doc = kit::rtf::parse(text);
  volatile size_t n = kit::rtf::plainText(doc).size();
  (void)n;
  // The same bytes behind an RTF header, so the reader's RTF path sees every input.
  std::string wrapped = "{\\rtf1 ";
  wrapped.append(text);
  doc = kit::rtf::parse(wrapped);
  n = kit::rtf::plainText(doc).size();
  return 0;
}
