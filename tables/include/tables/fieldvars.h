// Per-field variables: "M" + field name for the fields listed in the global _ME.
#pragma once

#include <string_view>

#include "rt/value.h"

namespace rb {

void inicVar();   // INIC_VAR
void igualVar();  // IGUAL_VAR
void replVar();   // REPL_VAR
void libVar();    // LIB_VAR
void igualVarPro(std::string_view alias);  // IGUAL_VARPRO
void igualVarCon(std::string_view alias);  // IGUAL_VARCON
void replVarVeh(std::string_view alias);   // REPL_VARVEH
void publica(std::string_view name, const rt::Value& v);  // PUBLICA
void privada(std::string_view name, const rt::Value& v);  // PRIVADA

void registerFieldVarFunctions();

}  // namespace rb
