// dBase memory-variable files (".mem"): the variables a program saved, read back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt/value.h"

namespace rt {

// Reads a memory-variable file: per variable a 32-byte header (11-byte name ending in NUL, the
// type letter C, N, D or L with its top bit set, 4 unused bytes, length and decimals bytes - a
// character value's length spans both -, 14 unused bytes) followed by the value: characters
// ending in NUL, numbers and dates as 8-byte little-endian doubles (dates as Julian days),
// logicals one byte; the file ends with the byte 1Ah. Names come back in upper case.
// Answers nothing for a file that is missing or does not follow this layout.
std::optional<std::vector<std::pair<std::string, Value>>> readMemFile(std::string_view path);
// The same over a file's bytes.
std::optional<std::vector<std::pair<std::string, Value>>> readMemBytes(std::string_view bytes);

}  // namespace rt
