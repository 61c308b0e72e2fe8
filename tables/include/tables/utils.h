// Small utilities of the table layer that other modules and report scripts call by name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "rt/value.h"
#include "tables/prompts.h"

namespace rb {

// The value of an expression text; a blank text answers true.
rt::Value evalua(const rt::Value& text);
// Compiles both texts and runs body while cond holds; does nothing when either does not compile.
void ciclo(const std::string& body, const std::string& cond);
std::string decis(const std::string& question);                // DECIS: "S" or "N"
// Shows text in an alert with one "&Aceptar" button; always 0.
int pare(const std::string& text);
// Two short tones through the prompts.
void zqBell();
// MSGMETER: runs action in the progress dialog; defaults "Procesando..." / "Por favor espere".
rt::Value msgMeter(const std::function<rt::Value(Meter&)>& action, const std::string& text = "Procesando...",
                   const std::string& title = "Por favor espere");
// Runs action on the meter and progress text a caller hands over (the objects MSGMETER gives
// its action, or a page's meter control: messages SetTotal, Set and SetText); with no meter
// object the action runs under MSGMETER's own dialog with dialogText and title.
rt::Value withMeter(const rt::Value& meter, const rt::Value& text, const std::function<rt::Value(Meter&)>& action,
                    const std::string& dialogText, const std::string& title);
// a / b with the decimals setting; 0 when b is 0.
rt::Value divZero(const rt::Value& a, const rt::Value& b);
// A named value kept for the whole run: answers the previous value (NIL the first time) and stores value
// unless it is NIL.
rt::Value estatica(const rt::Value& name, const rt::Value& value);
// Fills the current record (a new one appended unless noAppend) from an array, another alias's current record
// or the memory variables prefix+field; each value goes to the next unfilled field of its type.
void areg(const rt::Value& source, bool noAppend);
long dbAppSdf(const std::string& file);                         // DBAPPSDF: records appended
// True, after telling the user, when the current area has no record at its position (none open or at end of
// file).
bool vacio();
// Shows the items of list (the column-th element of each row when column is a number) one a line under title;
// nothing for an empty list.
void checkArray(const rt::Value& list, const rt::Value& column, const rt::Value& title);

void registerUtilsFunctions();

}  // namespace rb
