/*
 * Implements the runtime's scalar operators and conversions: number rounding and formatting,
 * string-to-number parsing, date conversion between day numbers, YYYYMMDD text and the configured
 * date format, comparisons, arithmetic and display helpers. Numbers are either int64 or doubles
 * tagged with a decimal count and width. Integer arithmetic falls back to doubles on overflow, and
 * sums, differences, products and remainders are rounded to their decimal count through
 * makeDecimal. Several results depend on the shared Settings (decimals, exact, dateFormat,
 * century, epoch), and invalid operand types raise argument errors with a per-operator subcode.
 */
#include "rt/ops.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "rt/error.h"
#include "rt/object.h"
#include "rt/settings.h"

namespace rt {

namespace {
// Exact powers of ten for 0 to 18 decimals, indexed by decimal count in makeDecimal.
const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
// 2^52: a double at or beyond this magnitude is already a whole number, so makeDecimal skips
// rounding there.
constexpr double k2p52 = 4503599627370496.0;

Value argError(int sub, const char* op, const Value& a, const Value& b, bool binary = true) {
  const Value v[] = {a, b};
  return raiseArg(op, Args(v, binary ? 2 : 1), "Argument error", sub);
}

Value zeroDiv(int sub, const char* op, const Value& a, const Value& b) {
  auto e = makeError(EG_ZERODIV, sub, "Zero divisor", op);
  e->args = {a, b};
  e->hasArgs = true;
  e->canSubstitute = true;
  return raise(e);
}

// Decimals are clamped to 0..9 before rounding, so a product of two 6-decimal numbers keeps 9.
Value dblResult(double x, int dec) {
  if (dec > 9) dec = 9;
  if (dec < 0) dec = 0;
  return makeDecimal(x, dec);
}

// Digits of round(|x| * 10^dec) (half away from zero, from the shortest decimal form of x).
std::string roundedDigits(double x, int dec, bool& neg) {
  // Example: 2.675 with dec 2 prints as "2.675e+00", giving digits "2675", exp 0 and keep 3; "267"
  // is rounded up by the following '5' to "268", although the binary value lies just below 2.675.
  // A carry through nines lengthens the result, as 9.99 with dec 1 gives "100".
  neg = std::signbit(x);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  std::string_view s(buf, r.ptr - buf);
  size_t epos = s.find('e');
  std::string digits;
  for (char c : s.substr(0, epos))
    if (c != '.') digits += c;
  int exp = 0;
  // from_chars does not accept a leading '+', so it is skipped before the exponent is read.
  std::from_chars(s.data() + epos + 1 + (s[epos + 1] == '+'), s.data() + s.size(), exp);
  int keep = exp + 1 + dec;  // digits before the rounding position
  std::string out;
  // keep < 0 means the first significant digit lies past the rounding position, as 0.0004 with dec
  // 2 gives "0"; with keep == 0 only the first digit decides, as 0.006 with dec 2 gives "1".
  if (keep < 0) return "0";
  if (keep == 0) return digits[0] >= '5' ? "1" : "0";
  out = digits.substr(0, std::min<size_t>(keep, digits.size()));
  // Pads when the rounding position lies past the significant digits, so 1200 with dec 0 turns
  // "12" into "1200".
  if (int(out.size()) < keep) out.append(keep - out.size(), '0');
  if (size_t(keep) < digits.size() && digits[keep] >= '5') {
    int i = int(out.size()) - 1;
    while (i >= 0 && out[i] == '9') out[i--] = '0';
    if (i < 0) out.insert(out.begin(), '1');
    else out[i]++;
  }
  return out;
}

bool allZero(const std::string& s) { return s.find_first_not_of('0') == std::string::npos; }

}  // namespace

int numDecimals(const Number& n) {
  if (n.isInt) return 0;
  return n.dec == Number::kSetDecimals ? settings().decimals : n.dec;
}

// Rounds by scaling, so 3.14159 with dec 2 becomes round(314.159) / 100 = 3.14; this rounds the
// binary value, unlike roundHalfAway. Non-finite values and dec above 18 are stored unrounded but
// still tagged with dec.
Value makeDecimal(double x, int dec, int width) {
  if (dec < 0) dec = 0;
  if (dec <= 18 && std::isfinite(x)) {
    double p = kPow10[dec];
    double y = x * p;
    if (std::fabs(y) < k2p52) x = std::round(y) / p;
  }
  return Value(Number::ofDouble(x, uint8_t(dec), uint8_t(width)));
}

// Rounds through decimal digit strings; a negative dec rounds to tens, hundreds and so on, so 1250
// with dec -2 gives digits "13" and then 1300, and 0.006 with dec 2 gives "1", padded to "001" and
// pointed as "0.01".
double roundHalfAway(double x, int dec) {
  // Zero, infinities and NaN pass through unchanged; beyond 18 places the value is kept as is, and
  // below -18 it rounds to 0.
  if (!std::isfinite(x) || x == 0) return x;
  if (dec > 18) return x;
  if (dec < -18) return 0;
  bool neg;
  std::string d = roundedDigits(x, dec, neg);
  if (dec < 0) d.append(-dec, '0');
  else if (dec > 0) {
    if (int(d.size()) <= dec) d.insert(0, dec + 1 - d.size(), '0');
    d.insert(d.size() - dec, ".");
  }
  double r = 0;
  std::from_chars(d.data(), d.data() + d.size(), r);
  return neg ? -r : r;
}

std::string formatFixed(double x, int dec) {
  if (!std::isfinite(x)) return "*";
  if (dec < 0) dec = 0;
  bool neg;
  std::string d = roundedDigits(x, dec, neg);
  // A value that rounds to zero prints without a minus sign, so -0.004 with dec 2 gives "0.00".
  if (allZero(d)) neg = false;
  // Leading zeros ensure a digit before the point: "5" with dec 2 becomes "005" and then "0.05".
  if (int(d.size()) <= dec) d.insert(0, dec + 1 - d.size(), '0');
  if (dec > 0) d.insert(d.size() - dec, ".");
  return neg ? "-" + d : d;
}

// Width and dec below zero mean not given. Without a width the number's stored width is used, else
// 10 columns plus room for the point and decimals, widened to fit: 42 gives eight spaces then
// "42", and 3.5 with 2 decimals fills 13 columns. Text longer than a given or stored width becomes
// that many asterisks; a given width of 0 leaves the text unpadded.
std::string numToStr(const Number& n, int width, int dec) {
  std::string s;
  bool givenWidth = width >= 0;
  // A given width without dec forces 0 decimals, so decimal values are rounded to whole numbers.
  if (width >= 0 && dec < 0) dec = 0;
  if (n.isInt && dec <= 0) {
    s = std::to_string(n.i);
  } else {
    if (dec < 0) dec = numDecimals(n);
    s = formatFixed(n.asDouble(), dec);
  }
  if (!givenWidth) {
    if (n.width) {
      width = n.width;
      givenWidth = true;
    } else {
      int d = n.isInt ? 0 : numDecimals(n);
      width = 10 + (d ? d + 1 : 0);
      if (int(s.size()) > width) width = int(s.size());
    }
  }
  if (width > 0 && int(s.size()) > width) return std::string(width, '*');
  if (int(s.size()) < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// Reads leading spaces or tabs, an optional sign, digits and an optional fraction; anything after,
// an exponent included, is ignored, and no digits at all give 0. Up to 18 digits without fraction
// digits give an exact integer, so "5." is the integer 5; otherwise the result is a double
// carrying the count of fraction digits, capped at 9, so "-1.250" is -1.25 with 3 decimals.
Value strToNum(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  size_t start = i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  size_t ds = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  size_t intEnd = i;
  int dec = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++dec;
  }
  if (intEnd == ds && dec == 0) return Value(0);
  (void)start;
  if (dec == 0 && intEnd - ds <= 18) {
    int64_t v = 0;
    std::from_chars(s.data() + ds, s.data() + intEnd, v);
    return Value(Number::ofInt(neg ? -v : v));
  }
  std::string t(s.substr(ds, i - ds));
  // Supplies the leading zero for input such as ".5" and drops a bare trailing point left after a
  // long integer part.
  if (!t.empty() && t[0] == '.') t.insert(0, "0");
  if (!t.empty() && t.back() == '.') t.pop_back();
  double d = 0;
  std::from_chars(t.data(), t.data() + t.size(), d);
  return Value(Number::ofDouble(neg ? -d : d, uint8_t(std::min(dec, 9))));
}

// ---- dates ----
void dateToYmd(Date dt, int& y, int& m, int& d) {
  // Converts a day number to a proleptic Gregorian year, month and day with integer arithmetic, so
  // jd 2451545 gives 2000-01-01. Zero or negative day numbers are the empty date and give all
  // zeros.
  if (dt.jd <= 0) { y = m = d = 0; return; }
  int64_t a = dt.jd + 32044;
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t dd = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * dd / 4;
  int64_t mm = (5 * e + 2) / 153;
  d = int(e - (153 * mm + 2) / 5 + 1);
  m = int(mm + 3 - 12 * (mm / 10));
  y = int(100 * b + dd - 4800 + mm / 10);
}

namespace {
// Days of 0001-01-01 and 9999-12-31: dates outside show as empty.
constexpr int32_t kFirstJd = 1721426, kLastJd = 5373484;
bool shownDate(Date d) { return d.jd >= kFirstJd && d.jd <= kLastJd; }
}  // namespace

// Produces YYYYMMDD, or eight spaces for the empty date and for days outside years 1 to 9999.
std::string dtos(Date dt) {
  if (!shownDate(dt)) return std::string(8, ' ');
  int y, m, d;
  dateToYmd(dt, y, m, d);
  if (y < 0 || y > 9999) return std::string(8, ' ');
  char buf[8] = {char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10), char('0' + y % 10),
                 char('0' + m / 10),   char('0' + m % 10),       char('0' + d / 10),      char('0' + d % 10)};
  return std::string(buf, 8);
}

// Needs eight leading digits, read as YYYY, MM and DD; a shorter string or a non-digit among them
// gives the empty date, and characters after the eighth are ignored.
Date stod(std::string_view s) {
  if (s.size() < 8) return Date{};
  int v[3] = {0, 0, 0};
  const int len[3] = {4, 2, 2};
  size_t p = 0;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < len[k]; ++i, ++p) {
      char c = s[p];
      if (c < '0' || c > '9') return Date{};
      v[k] = v[k] * 10 + (c - '0');
    }
  }
  return Value::date(v[0], v[1], v[2]).asDate();
}

// Each run of y, m or d letters in the format, in either case, becomes one field: the year takes 4
// digits when century is on and its last 2 otherwise, and month and day always take 2, whatever
// the run length. Other characters are copied, so "mm/dd/yy" shows 2000-01-01 as "01/01/00", and
// an empty date gives spaces of the same widths.
std::string dtoc(Date dt) {
  const Settings& st = settings();
  const std::string& f = st.dateFormat;
  int y = 0, m = 0, d = 0;
  bool empty = !shownDate(dt);
  if (!empty) dateToYmd(dt, y, m, d);
  std::string out;
  for (size_t i = 0; i < f.size();) {
    char c = char(std::tolower(static_cast<unsigned char>(f[i])));
    if (c == 'y' || c == 'm' || c == 'd') {
      size_t j = i;
      while (j < f.size() && std::tolower(static_cast<unsigned char>(f[j])) == c) ++j;
      int n = c == 'y' ? (st.century ? 4 : 2) : 2;
      int v = c == 'y' ? (st.century ? y : y % 100) : c == 'm' ? m : d;
      if (empty) out.append(n, ' ');
      else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%0*d", n, v);
        out += buf;
      }
      i = j;
    } else {
      out += f[i++];
    }
  }
  return out;
}

// Matches digit groups of the text to the format's field order, so with "dd.mm.yyyy" the text
// "5/3/2021" is day 5 of month 3; any non-digit separates groups, and a blank text gives the empty
// date.
Date ctod(std::string_view s) {
  const Settings& st = settings();
  // Order of the day, month and year groups in the format.
  char order[3];
  int n = 0;
  const std::string& f = st.dateFormat;
  for (size_t i = 0; i < f.size() && n < 3; ++i) {
    char c = char(std::tolower(static_cast<unsigned char>(f[i])));
    // Only the first letter of a run counts, so "yyyy" records one year group.
    if ((c == 'y' || c == 'm' || c == 'd') && (i == 0 || std::tolower(static_cast<unsigned char>(f[i - 1])) != c))
      order[n++] = c;
  }
  if (n != 3) return Date{};
  int vals[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int g = 0;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i == s.size()) return Date{};
  for (; i < s.size() && g < 3;) {
    if (s[i] >= '0' && s[i] <= '9') {
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Only a group's first six digits enter its value, but all of them are counted for the
        // year-width test below.
        if (digits[g] < 6) vals[g] = vals[g] * 10 + (s[i] - '0');
        digits[g]++;
        ++i;
      }
      ++g;
    } else {
      ++i;
    }
  }
  if (g < 3) return Date{};
  int y = 0, m = 0, d = 0;
  int ydigits = 0;
  for (int k = 0; k < 3; ++k) {
    if (order[k] == 'y') y = vals[k], ydigits = digits[k];
    else if (order[k] == 'm') m = vals[k];
    else d = vals[k];
  }
  // A year of one or two digits is windowed by epoch: with epoch 1950, "49" becomes 1949 and,
  // lying below 1950, then 2049, while "75" becomes 1975.
  if (ydigits <= 2) {
    int base = (st.epoch / 100) * 100;
    y += base;
    if (y < st.epoch) y += 100;
  }
  return Value::date(y, m, d).asDate();
}

// Returns 1 for Sunday through 7 for Saturday, and 0 for the empty date; jd 2451545, a Saturday,
// gives 2451546 % 7 + 1 = 7.
int dayOfWeek(Date d) {
  if (d.empty()) return 0;
  return int((d.jd + 1) % 7) + 1;
}

// ---- comparison ----
int compareText(std::string_view a, std::string_view b, bool exact) {
  // With exact on, trailing spaces are ignored on both sides; with it off, the left side is cut to
  // the right side's length, so "ABC" equals "AB" and anything equals "", while "AB" stays less
  // than "ABC". Bytes compare as unsigned values.
  if (exact) {
    while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
    while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
  } else if (a.size() > b.size()) {
    a = a.substr(0, b.size());
  }
  size_t n = std::min(a.size(), b.size());
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {
int compareNumbers(const Number& x, const Number& y) {
  // Two integers compare exactly, without the precision loss of int64 values beyond 2^53 as
  // doubles.
  if (x.isInt && y.isInt) return x.i < y.i ? -1 : x.i > y.i ? 1 : 0;
  double a = x.asDouble(), b = y.asDouble();
  return a < b ? -1 : a > b ? 1 : 0;
}

// Ordered comparison of two values of the same scalar type; false when not comparable.
bool orderCompare(const Value& a, const Value& b, int& out) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Type::String: out = compareText(a.asString(), b.asString(), settings().exact); return true;
    case Type::Number: out = compareNumbers(a.asNumber(), b.asNumber()); return true;
    case Type::Date: out = a.asDate().jd < b.asDate().jd ? -1 : a.asDate().jd > b.asDate().jd ? 1 : 0; return true;
    case Type::Logical: out = int(a.asBool()) - int(b.asBool()); return true;
    default: return false;
  }
}
}  // namespace

// valuesEqual follows =, which honours the exact setting for strings; valuesExactEqual follows ==.
bool valuesEqual(const Value& a, const Value& b) {
  Value r = opCompare("=", a, b);
  return r.asBool();
}

bool valuesExactEqual(const Value& a, const Value& b) {
  Value r = opCompare("==", a, b);
  return r.asBool();
}

Value opCompare(std::string_view op, const Value& a, const Value& b) {
  // "$" tests whether the left string occurs in the right; an empty left string is never
  // contained.
  if (op == "$") {
    if (a.isString() && b.isString()) {
      const std::string& x = a.asString();
      if (x.empty()) return Value(false);
      return Value(b.asString().find(x) != std::string::npos);
    }
    if (a.isArray() && b.isArray()) return Value(false);
    return argError(1109, "$", a, b);
  }
  // == never raises when one side is NIL, compares strings in full with trailing spaces, and
  // treats arrays, blocks and objects as equal only when they are the same instance.
  if (op == "==") {
    if (a.type() != b.type()) {
      if (a.isNil() || b.isNil()) return Value(false);
      return argError(1070, "==", a, b);
    }
    switch (a.type()) {
      case Type::Nil: return Value(true);
      case Type::String: return Value(a.asString() == b.asString());
      case Type::Array: return Value(a.asArray() == b.asArray());
      case Type::Block: return Value(a.asBlock() == b.asBlock());
      case Type::Object: return Value(a.asObject() == b.asObject());
      default: {
        int c = 0;
        orderCompare(a, b, c);
        return Value(c == 0);
      }
    }
  }
  // = and its negations !=, <> and # treat NIL as equal only to NIL, raise on mixed types and on
  // arrays or blocks, compare objects by identity and other values by orderCompare, so strings
  // follow the exact setting.
  bool eq = op == "=", ne = op == "!=" || op == "<>" || op == "#";
  if (eq || ne) {
    int sub = eq ? 1071 : 1072;
    const char* name = eq ? "=" : "<>";
    if (a.isNil() || b.isNil()) return Value((a.isNil() && b.isNil()) == eq);
    if (a.type() != b.type()) return argError(sub, name, a, b);
    if (a.isArray() || a.isBlock()) return argError(sub, name, a, b);
    if (a.isObject()) return Value((a.asObject() == b.asObject()) == eq);
    int c = 0;
    orderCompare(a, b, c);
    return Value((c == 0) == eq);
  }
  int sub;
  if (op == "<") sub = 1073;
  else if (op == "<=") sub = 1074;
  else if (op == ">") sub = 1075;
  else sub = 1076;
  int c = 0;
  if (!orderCompare(a, b, c)) return argError(sub, std::string(op).c_str(), a, b);
  switch (sub) {
    case 1073: return Value(c < 0);
    case 1074: return Value(c <= 0);
    case 1075: return Value(c > 0);
    default: return Value(c >= 0);
  }
}

// ---- arithmetic ----
Value opAdd(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) {
    const Number &x = a.asNumber(), &y = b.asNumber();
    if (x.isInt && y.isInt) {
      int64_t r;
      // On int64 overflow the result becomes a double with 0 decimals instead of wrapping.
      if (!__builtin_add_overflow(x.i, y.i, &r)) return Value(Number::ofInt(r));
      return dblResult(double(x.i) + double(y.i), 0);
    }
    // A sum keeps the larger decimal count of its operands, so 1.5 + 2.25 keeps 2 decimals.
    return dblResult(x.asDouble() + y.asDouble(), std::max(numDecimals(x), numDecimals(y)));
  }
  if (a.isString() && b.isString()) {
    std::string s;
    s.reserve(a.asString().size() + b.asString().size());
    s += a.asString();
    s += b.asString();
    return Value(std::move(s));
  }
  // A number added to a date moves it by that many days; the empty date stays empty.
  if (a.isDate() && b.isNumber()) {
    if (a.asDate().empty()) return a;
    return Value(Date{int32_t(a.asDate().jd + b.asInt())});
  }
  if (a.isNumber() && b.isDate()) {
    if (b.asDate().empty()) return b;
    return Value(Date{int32_t(b.asDate().jd + a.asInt())});
  }
  return argError(1081, "+", a, b);
}

Value opSub(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) {
    const Number &x = a.asNumber(), &y = b.asNumber();
    if (x.isInt && y.isInt) {
      int64_t r;
      if (!__builtin_sub_overflow(x.i, y.i, &r)) return Value(Number::ofInt(r));
      return dblResult(double(x.i) - double(y.i), 0);
    }
    return dblResult(x.asDouble() - y.asDouble(), std::max(numDecimals(x), numDecimals(y)));
  }
  if (a.isString() && b.isString()) {
    const std::string& x = a.asString();
    // Trailing spaces of the left string move to the end of the result: "AB  " - "CD" gives "ABCD
    // ".
    size_t end = x.find_last_not_of(' ');
    size_t keep = end == std::string::npos ? 0 : end + 1;
    std::string s = x.substr(0, keep);
    s += b.asString();
    s.append(x.size() - keep, ' ');
    return Value(std::move(s));
  }
  if (a.isDate() && b.isNumber()) {
    if (a.asDate().empty()) return a;
    return Value(Date{int32_t(a.asDate().jd - b.asInt())});
  }
  // Subtracting two dates gives the number of days between them as an integer.
  if (a.isDate() && b.isDate()) return Value(Number::ofInt(int64_t(a.asDate().jd) - b.asDate().jd));
  return argError(1082, "-", a, b);
}

Value opMul(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) {
    const Number &x = a.asNumber(), &y = b.asNumber();
    if (x.isInt && y.isInt) {
      int64_t r;
      if (!__builtin_mul_overflow(x.i, y.i, &r)) return Value(Number::ofInt(r));
      return dblResult(double(x.i) * double(y.i), 0);
    }
    // A product's decimal counts add up, capped at 9, so 1.5 * 2.25 keeps 3.
    return dblResult(x.asDouble() * y.asDouble(), std::min(9, numDecimals(x) + numDecimals(y)));
  }
  return argError(1083, "*", a, b);
}

Value opDiv(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) {
    double y = b.asDouble();
    if (y == 0) return zeroDiv(1340, "/", a, b);
    // Quotients, like powers below, are not rounded; they only carry the configured decimal count,
    // clamped to 0..9, for display.
    return Value(Number::ofDouble(a.asDouble() / y, uint8_t(std::clamp(settings().decimals, 0, 9))));
  }
  return argError(1084, "/", a, b);
}

Value opMod(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) {
    const Number &x = a.asNumber(), &y = b.asNumber();
    if (y.asDouble() == 0) return zeroDiv(1341, "%", a, b);
    if (x.isInt && y.isInt) {
      // Any integer modulo -1 is 0; returning early keeps INT64_MIN % -1, which overflows in C++,
      // from being evaluated. Otherwise the result takes the dividend's sign, as -7 % 3 gives -1.
      if (y.i == -1) return Value(0);
      return Value(Number::ofInt(x.i % y.i));
    }
    return dblResult(std::fmod(x.asDouble(), y.asDouble()), std::max(numDecimals(x), numDecimals(y)));
  }
  return argError(1085, "%", a, b);
}

Value opPow(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) {
    double r = std::pow(a.asDouble(), b.asDouble());
    return Value(Number::ofDouble(r, uint8_t(std::clamp(settings().decimals, 0, 9))));
  }
  return argError(1088, "**", a, b);
}

Value opNeg(const Value& a) {
  if (a.isNumber()) {
    Number n = a.asNumber();
    if (n.isInt) {
      // INT64_MIN has no int64 negation, so it becomes a double.
      if (n.i == INT64_MIN) return dblResult(-double(n.i), 0);
      n.i = -n.i;
    } else {
      n.d = -n.d;
    }
    return Value(n);
  }
  return argError(1080, "-", a, Value(), false);
}

// ---- display ----
std::string typeName(const Value& v) {
  switch (v.type()) {
    case Type::Nil: return "NIL";
    case Type::Logical: return "LOGICAL";
    case Type::Number: return "NUMERIC";
    case Type::Date: return "DATE";
    case Type::String: return "CHARACTER";
    case Type::Array: return "ARRAY";
    case Type::Block: return "BLOCK";
    // An object reports its own class name; a null object reports OBJECT.
    case Type::Object: return v.asObject() ? v.asObject()->className() : "OBJECT";
  }
  return "NIL";
}

std::string displayForm(const Value& v) {
  switch (v.type()) {
    case Type::Nil: return "NIL";
    case Type::Logical: return v.asBool() ? ".T." : ".F.";
    case Type::Number: return numToStr(v.asNumber());
    case Type::Date: return dtoc(v.asDate());
    case Type::String: return v.asString();
    case Type::Array: return "{ Array }";
    case Type::Block: return "{|| Block }";
    case Type::Object: return "{ " + typeName(v) + " Object }";
  }
  return {};
}

bool isEmptyValue(const Value& v) {
  switch (v.type()) {
    case Type::Nil: return true;
    case Type::Logical: return !v.asBool();
    case Type::Number: return v.asDouble() == 0;
    case Type::Date: return v.asDate().empty();
    // Only spaces, tabs, CR and LF, or nothing at all, make a string empty; zero, .F., NIL, the
    // empty date and a null or itemless array are also empty.
    case Type::String: return v.asString().find_first_not_of(" \t\r\n") == std::string::npos;
    case Type::Array: return !v.asArray() || v.asArray()->items.empty();
    case Type::Block: return !v.asBlock();
    case Type::Object: return !v.asObject();
  }
  return true;
}

}  // namespace rt
