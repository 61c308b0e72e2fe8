// Per-field variables: "M" + field name for the fields listed in the global _ME.
#pragma once

#include <string_view>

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

void registerFieldVarFunctions();

}  // namespace rb
