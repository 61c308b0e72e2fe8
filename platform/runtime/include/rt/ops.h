// Value operations shared by the expression compiler, the standard library and
// C++ callers: comparison, arithmetic, number and date formatting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/value.h"

namespace rt {

// ---- numbers ----
// Decimals a number is shown with (SET DECIMALS for a division result).
int numDecimals(const Number& n);
// A double on the grid of `dec` decimals (round(x*10^dec)/10^dec when that is exact).
Value makeDecimal(double x, int dec, int width = 0);
// Rounds half away from zero, decimal-correct (2.675 -> 2.68). dec may be negative.
double roundHalfAway(double x, int dec);
// The digits of x rounded to dec decimals, as "-12.50" (no padding).
std::string formatFixed(double x, int dec);
// Str(): width/dec < 0 mean "not given". Too wide gives asterisks.
std::string numToStr(const Number& n, int width = -1, int dec = -1);
// Val(): integer text gives an integer, "12.50" a number with 2 decimals.
Value strToNum(std::string_view s);

// ---- dates ----
void dateToYmd(Date d, int& y, int& m, int& day);
std::string dtos(Date d);                  // "YYYYMMDD", 8 blanks when empty
Date stod(std::string_view s);             // empty when invalid
std::string dtoc(Date d);                  // by SET DATE / CENTURY
Date ctod(std::string_view s);             // by SET DATE / EPOCH; empty when invalid
int dayOfWeek(Date d);                     // 1 = Sunday .. 7 = Saturday, 0 when empty
Date today();                              // the system date

// ---- comparison ----
// Text comparison as dBase does: with exact false, the right operand's length
// decides ("ABC" = "AB" is true); with exact true trailing blanks are ignored.
int compareText(std::string_view a, std::string_view b, bool exact);
// a = b (non-exact for texts under SET EXACT OFF); raises on incompatible types.
bool valuesEqual(const Value& a, const Value& b);
// a == b (exact).
bool valuesExactEqual(const Value& a, const Value& b);

// ---- operators (raise an argument error on wrong types; answer the handler's value) ----
Value opAdd(const Value& a, const Value& b);
Value opSub(const Value& a, const Value& b);
Value opMul(const Value& a, const Value& b);
Value opDiv(const Value& a, const Value& b);
Value opMod(const Value& a, const Value& b);
Value opPow(const Value& a, const Value& b);
Value opNeg(const Value& a);
// Relational: op is one of "=", "==", "!=", "<", "<=", ">", ">=", "$".
Value opCompare(std::string_view op, const Value& a, const Value& b);

// ---- display ----
std::string typeName(const Value& v);     // "Character", "Numeric", ...
std::string displayForm(const Value& v);  // as QOut writes a value
bool isEmptyValue(const Value& v);

// Transform(): a value edited with a picture ("@!", "@E 999,999.99", "@R 99-99", "9,999 bytes", ...).
std::string transform(const Value& v, std::string_view picture);
// A memo text word-wrapped into lines of at most `width` characters (MemoLine/MLCount).
std::vector<std::string> wrapLines(std::string_view text, int width = 79, int tabSize = 4, bool wrap = true);

}  // namespace rt
