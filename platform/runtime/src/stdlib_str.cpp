// Standard library: strings.
#include "stdlib_util.h"

namespace rt::lib {

namespace {

// Shared wrapper for the one-string functions: it rejects a non-string first argument with that
// function's argument error, then applies f.
Value strOr(const char* fn, Args a, std::string (*f)(const std::string&)) {
  if (!a[0].isString()) return argErr(fn, a);
  return Value(f(a[0].asString()));
}

// Non-string values are first turned into text: numbers left-trimmed, dates through dtoc, logicals
// as "T" or "F", and anything else as empty.
std::string pad(const Value& v, int64_t n, char fill, int where) {  // 0 right, 1 left, 2 centre
  std::string s;
  if (v.isString()) s = v.asString();
  else if (v.isNumber()) s = ltrim(numToStr(v.asNumber()));
  else if (v.isDate()) s = dtoc(v.asDate());
  else if (v.isLogical()) s = v.asBool() ? "T" : "F";
  // Any width of zero or less gives an empty string, whatever the value.
  if (n <= 0) return {};
  // The width is capped at 1 << 26 (67108864). A longer text is cut from the left end to that
  // width in every mode.
  size_t len = size_t(std::min<int64_t>(n, 1 << 26));
  if (s.size() >= len) return s.substr(0, len);
  size_t extra = len - s.size();
  if (where == 0) return s + std::string(extra, fill);
  if (where == 1) return std::string(extra, fill) + s;
  // In centre mode an odd surplus puts the extra fill on the right; "ab" padded to 5 gives " ab
  // ".
  size_t l = extra / 2;
  return std::string(l, fill) + s + std::string(extra - l, fill);
}

// Uses the first character of a non-empty string; anything else pads with a space.
char fillChar(const Value& v) { return v.isString() && !v.asString().empty() ? v.asString()[0] : ' '; }

}  // namespace

void registerStrings() {
  registerFunction("UPPER", [](Args a) { return strOr("UPPER", a, [](const std::string& s) { return upper(s); }); });
  registerFunction("LOWER", [](Args a) { return strOr("LOWER", a, [](const std::string& s) { return lower(s); }); });
  registerFunction("TRIM", [](Args a) { return strOr("TRIM", a, [](const std::string& s) { return rtrim(s); }); });
  registerFunction("RTRIM", [](Args a) { return strOr("RTRIM", a, [](const std::string& s) { return rtrim(s); }); });
  registerFunction("LTRIM", [](Args a) { return strOr("LTRIM", a, [](const std::string& s) { return ltrim(s); }); });
  registerFunction("ALLTRIM",
                   [](Args a) { return strOr("ALLTRIM", a, [](const std::string& s) { return ltrim(rtrim(s)); }); });
  registerFunction("LEN", [](Args a) -> Value {
    // Strings count bytes and arrays count items; a null array falls through to the argument
    // error.
    if (a[0].isString()) return Value((long long)a[0].asString().size());
    if (a[0].isArray() && a[0].asArray()) return Value((long long)a[0].asArray()->items.size());
    return argErr("LEN", a);
  });
  registerFunction("SUBSTR", [](Args a) -> Value {
    if (!a[0].isString() || !a[1].isNumber() || (a.has(2) && !a[2].isNumber())) return argErr("SUBSTR", a);
    const std::string& s = a[0].asString();
    int64_t n = int64_t(s.size());
    int64_t start = a[1].asInt();
    // A negative start counts from the end: for "HELLO" and -3, start is 5 - 3 + 1 = 3, giving
    // "LLO". A start still below 1 is raised to 1.
    if (start < 0) start = n + start + 1;
    if (start < 1) start = 1;
    if (start > n) return Value(std::string());
    int64_t len = a.has(2) ? a[2].asInt() : n;
    if (len <= 0) return Value(std::string());
    // The length is clipped to what remains from start, so SUBSTR("HELLO", 4, 10) gives "LO".
    len = std::min(len, n - start + 1);
    return Value(s.substr(size_t(start - 1), size_t(len)));
  });
  registerFunction("LEFT", [](Args a) -> Value {
    if (!a[0].isString() || !a[1].isNumber()) return argErr("LEFT", a);
    int64_t n = a[1].asInt();
    if (n <= 0) return Value(std::string());
    return Value(a[0].asString().substr(0, size_t(std::min<int64_t>(n, a[0].asString().size()))));
  });
  registerFunction("RIGHT", [](Args a) -> Value {
    if (!a[0].isString() || !a[1].isNumber()) return argErr("RIGHT", a);
    const std::string& s = a[0].asString();
    int64_t n = a[1].asInt();
    if (n <= 0) return Value(std::string());
    if (size_t(n) >= s.size()) return Value(s);
    return Value(s.substr(s.size() - size_t(n)));
  });
  registerFunction("AT", [](Args a) -> Value {
    if (!a[0].isString() || !a[1].isString()) return argErr("AT", a);
    // The first argument is the text searched for and the second the text searched in. The result
    // is 1-based, and 0 means not found or an empty search text.
    const std::string &x = a[0].asString(), &s = a[1].asString();
    if (x.empty()) return Value(0);
    size_t p = s.find(x);
    return Value(p == std::string::npos ? 0LL : (long long)p + 1);
  });
  registerFunction("RAT", [](Args a) -> Value {
    if (!a[0].isString() || !a[1].isString()) return argErr("RAT", a);
    const std::string &x = a[0].asString(), &s = a[1].asString();
    if (x.empty()) return Value(0);
    size_t p = s.rfind(x);
    return Value(p == std::string::npos ? 0LL : (long long)p + 1);
  });
  registerFunction("PADR", [](Args a) -> Value {
    if (!a[1].isNumber()) return argErr("PADR", a);
    return Value(pad(a[0], a[1].asInt(), fillChar(a[2]), 0));
  });
  // Behaves exactly like PADR.
  registerFunction("PAD", [](Args a) -> Value {
    if (!a[1].isNumber()) return argErr("PAD", a);
    return Value(pad(a[0], a[1].asInt(), fillChar(a[2]), 0));
  });
  registerFunction("PADL", [](Args a) -> Value {
    if (!a[1].isNumber()) return argErr("PADL", a);
    return Value(pad(a[0], a[1].asInt(), fillChar(a[2]), 1));
  });
  registerFunction("PADC", [](Args a) -> Value {
    if (!a[1].isNumber()) return argErr("PADC", a);
    return Value(pad(a[0], a[1].asInt(), fillChar(a[2]), 2));
  });
  registerFunction("SPACE", [](Args a) -> Value {
    if (!a[0].isNumber()) return argErr("SPACE", a);
    int64_t n = a[0].asInt();
    if (n <= 0) return Value(std::string());
    // Unlike the PAD functions, which silently cap at this limit, SPACE raises an argument error
    // above 1 << 26.
    if (n > (1 << 26)) return argErr("SPACE", a);
    return Value(std::string(size_t(n), ' '));
  });
  registerFunction("REPLICATE", [](Args a) -> Value {
    if (!a[0].isString() || !a[1].isNumber()) return argErr("REPLICATE", a);
    int64_t n = a[1].asInt();
    const std::string& s = a[0].asString();
    if (n <= 0 || s.empty()) return Value(std::string());
    // The product is formed in double so a huge count cannot wrap int64_t before the comparison.
    // The error is marked substitutable, and raise returns the handler's value.
    if (double(n) * double(s.size()) > double(1 << 26)) {
      auto e = makeError(EG_STROVERFLOW, 1234, "String overflow", "REPLICATE");
      e->canSubstitute = true;
      return raise(e);
    }
    std::string r;
    r.reserve(size_t(n) * s.size());
    for (int64_t i = 0; i < n; ++i) r += s;
    return Value(std::move(r));
  });
  registerFunction("STRTRAN", [](Args a) -> Value {
    if (!a[0].isString() || !a[1].isString()) return argErr("STRTRAN", a);
    const std::string &s = a[0].asString(), &from = a[1].asString();
    std::string to = a[2].isString() ? a[2].asString() : std::string();
    // start is the 1-based occurrence where replacing begins, and count caps the replacements; -1
    // means no cap. Non-number arguments take these defaults.
    int64_t start = intArg(a, 3, 1), count = intArg(a, 4, -1);
    if (from.empty()) return Value(s);
    std::string r;
    size_t pos = 0;
    int64_t seen = 0, done = 0;
    while (true) {
      size_t p = s.find(from, pos);
      if (p == std::string::npos) break;
      ++seen;
      // STRTRAN("a-b-c-d", "-", "+", 2, 1): the first "-" is copied, the second replaced, and the
      // third copied because the count is used up, giving "a-b+c-d".
      if (seen >= start && (count < 0 || done < count)) {
        r.append(s, pos, p - pos);
        r += to;
        ++done;
      } else {
        r.append(s, pos, p - pos + from.size());
      }
      // Searching resumes after the match, so matches never overlap and inserted text is never
      // searched again.
      pos = p + from.size();
    }
    r.append(s, pos, std::string::npos);
    return Value(std::move(r));
  });
  registerFunction("CHR", [](Args a) -> Value {
    if (!a[0].isNumber()) return argErr("CHR", a);
    // Only the low 8 bits are kept, so CHR(321) gives the same character as CHR(65).
    return Value(std::string(1, char(uint8_t(a[0].asInt() & 0xFF))));
  });
  registerFunction("ASC", [](Args a) -> Value {
    if (!a[0].isString()) return argErr("ASC", a);
    const std::string& s = a[0].asString();
    return Value(s.empty() ? 0 : int(static_cast<unsigned char>(s[0])));
  });
  registerFunction("ISALPHA", [](Args a) {
    const std::string& s = a[0].asString();
    unsigned char c = s.empty() ? 0 : s[0];
    // Besides std::isalpha, bytes 0xC0 and above count as letters, except 0xD7 and 0xF7.
    return Value(std::isalpha(c) || (c >= 0xC0 && c != 0xD7 && c != 0xF7));
  });
  registerFunction("ISDIGIT", [](Args a) {
    const std::string& s = a[0].asString();
    return Value(!s.empty() && s[0] >= '0' && s[0] <= '9');
  });
  registerFunction("ISUPPER", [](Args a) {
    const std::string& s = a[0].asString();
    // The first character is upper case only if upper leaves it unchanged and lower changes it, so
    // digits and punctuation are neither upper nor lower.
    return Value(!s.empty() && upper(s.substr(0, 1)) == s.substr(0, 1) && lower(s.substr(0, 1)) != s.substr(0, 1));
  });
  registerFunction("ISLOWER", [](Args a) {
    const std::string& s = a[0].asString();
    return Value(!s.empty() && lower(s.substr(0, 1)) == s.substr(0, 1) && upper(s.substr(0, 1)) != s.substr(0, 1));
  });
  registerFunction("STUFF", [](Args a) -> Value {
    if (!a[0].isString() || !a[1].isNumber() || !a[2].isNumber()) return argErr("STUFF", a);
    std::string s = a[0].asString();
    // start is clamped to 1..size+1 (size+1 appends), and the delete count is clamped to what
    // follows start. STUFF("abcdef", 3, 2, "XY") gives "abXYef".
    int64_t start = std::clamp<int64_t>(a[1].asInt(), 1, int64_t(s.size()) + 1);
    int64_t del = std::clamp<int64_t>(a[2].asInt(), 0, int64_t(s.size()) - start + 1);
    s.replace(size_t(start - 1), size_t(del), a[3].asString());
    return Value(std::move(s));
  });
  registerFunction("OEMTOANSI", [](Args a) -> Value {
    if (!a[0].isString()) return argErr("OEMTOANSI", a);
    return Value(cp850ToCp1252(a[0].asString()));
  });
  registerFunction("ANSITOOEM", [](Args a) -> Value {
    if (!a[0].isString()) return argErr("ANSITOOEM", a);
    return Value(cp1252ToCp850(a[0].asString()));
  });
}

}  // namespace rt::lib
