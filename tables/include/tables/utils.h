// Small utilities of the table layer that other modules and report scripts call by name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "rt/value.h"
#include "tables/prompts.h"

namespace rb {

rt::Value evalua(const rt::Value& text);                       // EVALUA
void ciclo(const std::string& body, const std::string& cond);  // CICLO
std::string decis(const std::string& question);                // DECIS: "S" or "N"
int pare(const std::string& text);                              // PARE
void zqBell();                                                  // ZQBELL
// MSGMETER: runs action in the progress dialog; defaults "Procesando..." / "Por favor espere".
rt::Value msgMeter(const std::function<rt::Value(Meter&)>& action, const std::string& text = "Procesando...",
                   const std::string& title = "Por favor espere");
// Runs action on the meter and progress text a caller hands over (the objects MSGMETER gives
// its action, or a page's meter control: messages SetTotal, Set and SetText); with no meter
// object the action runs under MSGMETER's own dialog with dialogText and title.
rt::Value withMeter(const rt::Value& meter, const rt::Value& text, const std::function<rt::Value(Meter&)>& action,
                    const std::string& dialogText, const std::string& title);
rt::Value divZero(const rt::Value& a, const rt::Value& b);     // DIV_ZERO
rt::Value estatica(const rt::Value& name, const rt::Value& value);  // ESTATICA
void areg(const rt::Value& source, bool noAppend);              // AREG
long dbAppSdf(const std::string& file);                         // DBAPPSDF: records appended
bool vacio();                                                   // VACIO
void checkArray(const rt::Value& list, const rt::Value& column, const rt::Value& title);  // CHECKARRAY

void registerUtilsFunctions();

}  // namespace rb
