// The report-script runner EJECUTAR and the report store it reads.
//
// Report store, three files in the program folder:
//   zqFuente.dbf  a dBase table, one record per script: NOMBRE C 12 (upper case name, an
//                 extension-less name without its dot), BEGIN N (byte offset of the text in
//                 zqFuente.dbt, from 0), LENGTH N (bytes of the text).
//   zqFuente.dbt  a plain binary file (not a memo file): the texts back to back in record
//                 order, without separators; the first BEGIN is 0 and each next BEGIN is the
//                 previous BEGIN + LENGTH.
//   zqFuente.cdx  index on NOMBRE, created by the runner when missing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/value.h"

namespace rb {

// The three names a script name gives (upper case, blanks removed at the right).
struct ScriptName {
  std::string name;      // upper case, always holding a dot
  std::string storeKey;  // "INFVEH1" for "InfVeh1", "A.RPU" for "a.rpu"
  std::string cacheKey;  // "V" + first three characters + the letter after the first dot
  std::string path;      // "INFORMES\\INFVEH1." or the name itself when it holds ".ZQ"
};
ScriptName scriptName(std::string_view name);

// The kept lines of a script text: split at CR LF only; blank lines and lines whose first
// characters after leading blanks are "//" are dropped; kept lines keep their blanks.
std::vector<std::string> scriptLines(std::string_view text);

// The text of a store entry; false when the store, the entry or its text is missing (no
// message), after the retry prompts of a busy store.
bool readStoreEntry(const std::string& storeKey, std::string& text);

// EJECUTAR(cName, cText).
void ejecutar(std::string_view name, const rt::Value& text = rt::Value());

// Drops every cached script (tests).
void clearScriptCache();

}  // namespace rb
