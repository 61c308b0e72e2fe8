// Opening tables and locking records and files with retry prompts: the feature
// windows' family (DBUSE, NETUSE, ACCIONRED, GETNEWALIAS, locks) and the base
// library's family (ABRIR, SET_INDEX, CERRAR, REC_LOCK).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/value.h"

namespace rb {

// DBUSE(file, alias, index, pass, keys, structure, mode, close, shared, always).
void dbUse(rt::Args a);
// NETUSE: one open with the retry prompt "Archivo Abierto".
bool netUse(std::string_view file, std::string_view alias, bool shared = true, bool newArea = true,
            bool readOnly = false, bool always = false);
// USEDBF: one engine open; true when the table opened (net-error flag clear, area in use).
bool useDbf(std::string_view file, std::string_view alias, bool newArea, bool shared, bool readOnly);
bool appendLock();  // "Nuevo Registro"
bool lockR();       // "Bloqueo de Registro"
bool lockF();       // "Bloqueo de Archivo"
// ACCIONRED: retries action, asking after the open-prompt wait or at a key press.
bool accionRed(const std::function<bool()>& action, std::string_view what, bool always);
// WAITRED: the previous wait in seconds; sets a new one when given.
double waitRed(const rt::Value& seconds = rt::Value());
const std::string& lastOpenedFile();

bool proteger(int mode);
void desproteger();
bool netError();

std::string getNewAlias(std::string_view prefix);
void checkAlias(const std::string& title = {});
void checkUseArea(std::string_view alias);

// ABRIR(alias, file, mode, index1..index6).
bool abrir(std::string_view alias, std::string_view file, std::string_view mode,
           const std::vector<std::string>& indexes = {});
bool setIndex(int count, const std::vector<std::string>& indexes);
bool usada(std::string_view alias);
void cerrar(std::string_view alias = {});
void recuInd();
bool recLock(int tries = 10);

// The file's base name without folder or extension, padded or cut to 8 characters.
std::string nameOf(std::string_view path);
// The text after the last backslash.
std::string quitarCam(std::string_view path);
// The text before the first dot.
std::string quitarExt(std::string_view name);

// True when any of the work areas 1 to 15 holds a table.
bool anyTableOpen();

// A window keeps its buttons when the open of its table was refused or skipped ("Omitir" at the
// error of a damaged table). True when the alias is open; otherwise the stop message that the
// table of `what` ("egresos") is not open and that "Mantenimiento general" mends it.
bool tableOpenOrSay(std::string_view alias, std::string_view what);

// Per-work-area state of the base library (exposed for tests and the error report).
struct AreaState {
  uint32_t ultRec = 0;
  std::string indices, ultInd;
  bool abierta = false;
  uint64_t stamp = 0;  // the engine's stamp of the area when ABIERTA was set
};
AreaState& areaState(int area);

void registerNetUseFunctions();

}  // namespace rb
