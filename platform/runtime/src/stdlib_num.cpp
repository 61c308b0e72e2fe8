// Standard library: numbers.
#include <chrono>
#include <cmath>
#include <random>

#include "stdlib_util.h"

namespace rt::lib {

namespace {
std::mt19937_64& rng() {
  // The generator is seeded once, from the steady clock at first use, and is shared by every
  // RANDOMINT call.
  static std::mt19937_64 g(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  return g;
}
}  // namespace

void registerNumbers() {
  registerFunction("STR", [](Args a) -> Value {
    if (!a[0].isNumber() || (a.has(1) && !a[1].isNumber()) || (a.has(2) && !a[2].isNumber()))
      return argErr("STR", a);
    // Width is clamped to 0..255 and decimals to 0..18; -1 means "not given". A width of 0 is then
    // treated as not given too.
    int w = a.has(1) ? int(std::clamp<int64_t>(a[1].asInt(), 0, 255)) : -1;
    int d = a.has(2) ? int(std::clamp<int64_t>(a[2].asInt(), 0, 18)) : -1;
    if (w == 0) w = -1;
    return Value(numToStr(a[0].asNumber(), w, d));
  });
  registerFunction("STRZERO", [](Args a) -> Value {
    if (!a[0].isNumber() || (a.has(1) && !a[1].isNumber()) || (a.has(2) && !a[2].isNumber()))
      return argErr("STRZERO", a);
    int w = a.has(1) ? int(std::clamp<int64_t>(a[1].asInt(), 0, 255)) : -1;
    int d = a.has(2) ? int(std::clamp<int64_t>(a[2].asInt(), 0, 18)) : -1;
    if (w == 0) w = -1;
    std::string s = numToStr(a[0].asNumber(), w, d);
    // An overflowed result, marked with '*', is returned as it is, without zero filling.
    if (s.find('*') != std::string::npos) return Value(s);
    bool neg = false;
    for (auto& c : s) {
      if (c == ' ') c = '0';
      else if (c == '-') { neg = true; c = '0'; }
    }
    // Spaces and the minus sign all become zeros, then the sign takes the first column. If
    // numToStr gives "  -5" for STRZERO(-5, 4), it becomes "0005" and then "-005".
    if (neg) s[0] = '-';
    return Value(s);
  });
  registerFunction("VAL", [](Args a) -> Value {
    if (!a[0].isString()) return argErr("VAL", a);
    return strToNum(a[0].asString());
  });
  registerFunction("ROUND", [](Args a) -> Value {
    if (!a[0].isNumber() || !a[1].isNumber()) return argErr("ROUND", a);
    const Number& n = a[0].asNumber();
    int dec = int(std::clamp<int64_t>(a[1].asInt(), -18, 18));
    // A whole number rounded to zero or more places cannot change, so it is returned unchanged.
    if (n.isInt && dec >= 0) return a[0];
    double r = roundHalfAway(n.asDouble(), dec);
    // With no decimals left, results under 9e15 become integers; larger ones, and positive places,
    // stay doubles with at most 9 decimals.
    if (dec <= 0 && std::fabs(r) < 9e15) return Value(Number::ofInt(int64_t(r)));
    return Value(Number::ofDouble(r, uint8_t(std::min(dec, 9))));
  });
  registerFunction("INT", [](Args a) -> Value {
    if (!a[0].isNumber()) return argErr("INT", a);
    const Number& n = a[0].asNumber();
    if (n.isInt) return a[0];
    double t = std::trunc(n.d);
    // Truncates toward zero. Magnitudes of 9e18 and up would not fit int64_t, so they stay doubles
    // with 0 decimals.
    if (std::fabs(t) < 9e18) return Value(Number::ofInt(int64_t(t)));
    return Value(Number::ofDouble(t, 0));
  });
  registerFunction("ABS", [](Args a) -> Value {
    if (!a[0].isNumber()) return argErr("ABS", a);
    Number n = a[0].asNumber();
    if (n.isInt) {
      // INT64_MIN has no positive int64_t counterpart, so its absolute value is returned as a
      // double.
      if (n.i == INT64_MIN) return Value(Number::ofDouble(-double(n.i), 0));
      n.i = n.i < 0 ? -n.i : n.i;
    } else {
      n.d = std::fabs(n.d);
    }
    return Value(n);
  });
  auto minmax = [](bool isMax) {
    return [isMax](Args a) -> Value {
      const char* fn = isMax ? "MAX" : "MIN";
      if (a[0].type() != a[1].type() || !(a[0].isNumber() || a[0].isDate() || a[0].isString() || a[0].isLogical()))
        return argErr(fn, a);
      // Strings are compared again by plain byte order, overriding opCompare's answer. Since a[1]
      // is returned when less equals isMax, a tie gives a[0] for MAX and a[1] for MIN.
      bool less = opCompare("<", a[0], a[1]).asBool();
      if (a[0].isString()) less = a[0].asString() < a[1].asString();
      return (less == isMax) ? a[1] : a[0];
    };
  };
  registerFunction("MAX", minmax(true));
  registerFunction("MIN", minmax(false));
  registerFunction("MOD", [](Args a) -> Value {
    if (!a[0].isNumber() || !a[1].isNumber()) return argErr("MOD", a);
    // If opMod yields -1 for MOD(-7, 3), the signs differ, so 3 is added and the result is 2.
    Value r = opMod(a[0], a[1]);
    // The result takes the divisor's sign.
    if (r.isNumber() && r.asDouble() != 0 && ((r.asDouble() < 0) != (a[1].asDouble() < 0))) return opAdd(r, a[1]);
    return r;
  });
  registerFunction("SQRT", [](Args a) -> Value {
    if (!a[0].isNumber()) return argErr("SQRT", a);
    double x = a[0].asDouble();
    // Zero and negative inputs both give 0 instead of a NaN.
    return Value(Number::ofDouble(x <= 0 ? 0.0 : std::sqrt(x)));
  });
  registerFunction("EXP", [](Args a) -> Value {
    if (!a[0].isNumber()) return argErr("EXP", a);
    return Value(Number::ofDouble(std::exp(a[0].asDouble())));
  });
  registerFunction("LOG", [](Args a) -> Value {
    if (!a[0].isNumber()) return argErr("LOG", a);
    double x = a[0].asDouble();
    // Zero and negative inputs give negative infinity.
    if (x <= 0) return Value(Number::ofDouble(-HUGE_VAL));
    return Value(Number::ofDouble(std::log(x)));
  });
  // RandomInt([min,] max): a uniform whole number; one argument gives 1..max.
  auto randomInt = [](Args a) -> Value {
    // intArg turns non-number arguments into 1. With no arguments a real number in [0, 1) is
    // returned. Reversed bounds are swapped, so RANDOMINT(10, 3) draws from 3..10, and
    // RANDOMINT(0) draws from 0..1.
    int64_t lo = 1, hi = 1;
    if (a.has(1)) {
      lo = intArg(a, 0, 1);
      hi = intArg(a, 1, 1);
    } else if (a.has(0)) {
      hi = intArg(a, 0, 1);
    } else {
      std::uniform_real_distribution<double> d(0.0, 1.0);
      return Value(Number::ofDouble(d(rng())));
    }
    if (hi < lo) std::swap(lo, hi);
    std::uniform_int_distribution<int64_t> d(lo, hi);
    return Value(Number::ofInt(d(rng())));
  };
  registerFunction("RANDOMINT", randomInt);
}

}  // namespace rt::lib
