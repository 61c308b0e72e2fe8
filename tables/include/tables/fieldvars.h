// Per-field variables: "M" + field name for the fields listed in the global _ME.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "rt/value.h"

namespace rb {

// Sets the "M" variables of the _ME fields to blank values of their types.
void inicVar();
// Sets the "M" variables of the _ME fields from the current record.
void igualVar();
// Writes the defined, non-NIL "M" variables of the _ME fields into the current record (not at end of file).
void replVar();
// Releases the "M" variables of the _ME fields, memo fields excepted.
void libVar();
// Sets the owner fields' "M" variables from alias's current record, and MMPROPIET to the name.
void igualVarPro(std::string_view alias);
// Sets the driver fields' "M" variables from alias's current record, and MMCONDUCT to the name.
void igualVarCon(std::string_view alias);
// Writes the vehicle fields' "M" variables into alias's current record.
void replVarVeh(std::string_view alias);
// Declares name public and sets it to v.
void publica(std::string_view name, const rt::Value& v);
// Declares name private to this call only: it is released on return.
void privada(std::string_view name, const rt::Value& v);

// A record as a dialog read it: the stored value of every field (memo fields included). Its
// save tells by it whether another workstation, or another window, changed the record since.
struct StoredRecord {
  uint32_t recno = 0;  // 0: no stored record was read (a new one)
  std::vector<rt::Value> values;
};
// The current record of the current area as stored now, read again from the file (recno 0 at
// end of file).
StoredRecord readStored();
// True when the current record of the current area, read again, is another record than the one
// read holds or holds other values.
bool changedSince(const StoredRecord& read);

enum class StoredCheck { Write, TakeStored, Undecided };
// At a save, with the current record of the current area locked: Write when it still holds
// what the dialog read. Otherwise ALERT says that it was changed on another workstation
// meanwhile: "Conservar los míos" (the dialog's values are written over it) gives Write,
// "Tomar los grabados" TakeStored (nothing is written; the caller shows the stored values),
// Esc Undecided (nothing is written). `entry` words it for a catalogue entry ("El registro")
// instead of a record ("La ficha").
StoredCheck checkStored(const StoredRecord& read, bool entry = false);
// The save of a record of the current area whose lock is held: true to write. When another
// workstation or window changed it since the dialog read it (`read`) and the user does not keep
// the dialog's values, nothing is written and the lock goes; taking the stored values fills the
// per-field variables from the record, renews `read`, and `shown` shows them.
bool writeOverStored(StoredRecord& read, const std::function<void()>& shown);

void registerFieldVarFunctions();

}  // namespace rb
