// File names as the program spells them ("DATA\DatVehic.dbf") mapped onto the Linux file system.
#pragma once

#include <string>
#include <string_view>

namespace rt::dbf {

// "\" becomes "/"; a drive prefix "X:" is dropped.
std::string normalizeSlashes(std::string_view name);
// The existing file or folder the name denotes, each component matched without
// regard to case in its folder (an exact match wins). Empty when there is none.
std::string findPath(std::string_view name);
// The path to use for creating the file: existing folders and an existing file are
// matched as in findPath, missing components keep the case given.
std::string pathForCreate(std::string_view name);
bool pathExists(std::string_view name);

// Helpers on names (no file system access).
std::string fileName(std::string_view path);      // "DATA/DatVehic.dbf" -> "DatVehic.dbf"
std::string fileBaseName(std::string_view path);  // "DATA/DatVehic.dbf" -> "DatVehic"
bool hasExtension(std::string_view path);         // a "." in the last component
std::string replaceExtension(std::string_view path, std::string_view ext);  // ext with its dot

}  // namespace rt::dbf
