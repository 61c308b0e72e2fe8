// Text helpers: Windows-1252 bytes inside, code page conversions at the edges.
#pragma once

#include <string>
#include <string_view>

namespace rt {

std::string utf8ToCp1252(std::string_view utf8);  // unmappable characters become '?'
std::string cp1252ToUtf8(std::string_view cp);
std::string cp850ToCp1252(std::string_view oem);
std::string cp1252ToCp850(std::string_view ansi);
// Code page 437 box-drawing and block bytes (0xB0-0xDF) to UTF-8 for drawing.
std::string cp437ToUtf8(std::string_view s);

// The text without the spaces at its ends.
std::string trimSpaces(std::string_view s);

// Spanish literals in UTF-8 sources: W("Menú Principal") gives Windows-1252 bytes.
inline std::string W(std::string_view utf8) { return utf8ToCp1252(utf8); }

}  // namespace rt
