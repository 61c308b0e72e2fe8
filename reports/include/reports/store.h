// Report-store maintenance: import one script (INCLUIR), export one (EXTRAER), export all
// and empty the store (VACIAR). The store's format is in reports/ejecutar.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rb {

struct StoreEntry {
  std::string name;  // NOMBRE, trimmed
  long long begin = 0, length = 0;
};

// A script name usable as a file name in "INFORMES": not empty, no "..", "\", "/" or ":".
bool plainScriptName(std::string_view name);

// INCLUIR: the script "Informes\<name>" replaces the stored one of that name in place, or
// goes last; the source file is erased once the store holds it. The new text file and
// table are written as work files ("formato.dbt", "formato.dbf") and renamed over the store.
// False (with a message shown) when nothing changed.
bool incluir(std::string_view name);
// EXTRAER: writes the stored bytes to "Informes\<name>".
bool extraer(std::string_view name);
// VACIAR: every stored script to "Informes\<name>", tidied, then the store emptied.
bool vaciar();

// The tidying VACIAR applies to each text before it is written.
std::string tidyScript(std::string text);

}  // namespace rb
