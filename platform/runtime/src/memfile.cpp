/*
 * Parses a saved-variables image into uppercase name/value pairs: a run of 32-byte headers, each
 * followed by its payload, until a 0x1A end byte. readMemFile loads a whole file as bytes and
 * hands them to readMemBytes. Either returns nullopt when the file cannot be opened or any record
 * is malformed or truncated, so callers get all the variables or none.
 */
#include "rt/memfile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace rt {

namespace {
// Builds the 64-bit pattern with p[0] as the lowest byte and p[7] as the highest, then copies the
// bits into a double, so the result does not depend on host byte order.
double le64double(const unsigned char* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
}  // namespace

std::optional<std::vector<std::pair<std::string, Value>>> readMemFile(std::string_view path) {
  std::ifstream in(std::string(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  return readMemBytes(bytes);
}

std::optional<std::vector<std::pair<std::string, Value>>> readMemBytes(std::string_view bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  std::vector<std::pair<std::string, Value>> vars;
  size_t at = 0;
  for (;;) {
    if (at >= n) return std::nullopt;  // no end byte
    if (b[at] == 0x1A) break;
    // A full header must fit, which also covers the later reads of h[11], h[16] and h[17].
    if (at + 32 > n) return std::nullopt;
    const unsigned char* h = b + at;
    size_t nameLen = 0;
    while (nameLen < 11 && h[nameLen]) ++nameLen;
    if (nameLen == 0 || nameLen == 11) return std::nullopt;  // the name ends in NUL inside its 11 bytes
    std::string name(reinterpret_cast<const char*>(h), nameLen);
    // Names may hold only letters, digits and underscores and are stored uppercased, so "total"
    // becomes "TOTAL".
    for (char& c : name) {
      unsigned char u = static_cast<unsigned char>(c);
      if (!(std::isalnum(u) || u == '_')) return std::nullopt;
      c = char(std::toupper(u));
    }
    unsigned char type = h[11];
    // The type letter is stored with its high bit set; a clear high bit rejects the whole image.
    if (!(type & 0x80)) return std::nullopt;
    type &= 0x7F;
    unsigned len = h[16], dec = h[17];
    at += 32;
    switch (type) {
      case 'C': {
        // A character payload's length spans two bytes, len low and dec high, so len 44 and dec 1
        // give 300 bytes; the text stops at the first NUL inside it.
        size_t size = len + dec * 256u;
        if (size == 0 || at + size > n) return std::nullopt;
        const char* s = reinterpret_cast<const char*>(b + at);
        size_t textLen = strnlen(s, size);
        vars.emplace_back(name, Value(std::string(s, textLen)));
        at += size;
        break;
      }
      case 'N':
      case 'D': {
        if (at + 8 > n) return std::nullopt;
        double d = le64double(b + at);
        at += 8;
        if (type == 'N') {
          vars.emplace_back(name, Value(Number::ofDouble(d, uint8_t(dec), uint8_t(len))));
        } else {
          Date date;
          // A day number outside [1, 1e8) yields jd 0, the empty date; any fraction is truncated.
          date.jd = d >= 1 && d < 1e8 ? int32_t(d) : 0;
          vars.emplace_back(name, Value(date));
        }
        break;
      }
      case 'L':
        if (at + 1 > n) return std::nullopt;
        vars.emplace_back(name, Value(b[at] != 0));
        at += 1;
        break;
      default:
        return std::nullopt;
    }
  }
  return vars;
}

}  // namespace rt
