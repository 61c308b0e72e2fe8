// The standard library: registration and the type/variable functions.
#include <map>

#include "rt/compile.h"
#include "rt/object.h"
#include "rt/runtime.h"
#include "state.h"
#include "stdlib_util.h"

namespace rt {
namespace lib {

namespace {
// Argument-error sub-codes of the common library functions.
const std::map<std::string, int, std::less<>>& subCodes() {
  static const std::map<std::string, int, std::less<>> m = {
      {"SUBSTR", 1110}, {"LEN", 1111}, {"UPPER", 1102}, {"LOWER", 1103}, {"CHR", 1104},
      {"ASC", 1107},    {"AT", 1108},  {"VAL", 1098},   {"STR", 1099},   {"TRIM", 1100},
      {"RTRIM", 1100},  {"LTRIM", 1101}, {"LEFT", 1124}, {"RIGHT", 1125}, {"DTOC", 1118},
      {"CTOD", 1119},   {"DTOS", 1120}, {"YEAR", 1112},  {"MONTH", 1113}, {"DAY", 1114},
      {"INT", 1090},    {"ROUND", 1094}, {"EVAL", 1004},
  };
  return m;
}
}  // namespace

// A subCode of 0 means "look it up by function name": names in the table get their own code, and
// any other name falls back to 3012. Whatever raiseArg returns, which is the error handler's
// value, becomes the library function's result.
Value argErr(const char* fn, Args a, int subCode) {
  if (!subCode) {
    // The map's std::less<> comparator is transparent, so the lookup compares the const char* name
    // directly without building a std::string.
    auto it = subCodes().find(fn);
    subCode = it == subCodes().end() ? 3012 : it->second;
  }
  return raiseArg(fn, a, "Argument error", subCode);
}

std::string lower(std::string_view s) {
  std::string r(s);
  for (auto& c : r) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z') c = char(u + 32);
    else if (u >= 0xC0 && u <= 0xDE && u != 0xD7) c = char(u + 32);
    else if (u == 0x8A || u == 0x8C || u == 0x8E) c = char(u + 16);
    else if (u == 0x9F) c = char(0xFF);
  }
  return r;
}

// Strips trailing spaces only, not tabs, so "ab \t" comes back unchanged.
std::string rtrim(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  return std::string(s.substr(0, e));
}

// Unlike rtrim, this also skips tabs, so " \tab" becomes "ab".
std::string ltrim(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return std::string(s.substr(b));
}

namespace {

// Installs a handler that abandons on any error, for the lifetime of the guard.
struct QuietErrors {
  // Holds the handler that was active before construction; the destructor puts it back when the
  // guard's scope closes.
  ErrorHandler old;
  // The installed handler never returns normally: doBreak unwinds with the error wrapped as a
  // value. This makes protect report failure instead of letting the error surface.
  QuietErrors() : old(setErrorHandler([](const ErrorPtr& e) -> Value { doBreak(Value(ObjectPtr(e))); })) {}
  ~QuietErrors() { setErrorHandler(old); }
};

// Accepts letters and underscores anywhere, and digits except in the first position, so "A9"
// passes and "9A" and "A.B" fail.
bool plainIdent(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = s[i];
    bool ok = c == '_' || std::isalpha(c) || (i && std::isdigit(c));
    if (!ok) return false;
  }
  return true;
}

// Trailing and then leading spaces and tabs are stripped before any check, so "  X " is handled as
// "X".
std::string typeOfText(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  size_t b = text.find_first_not_of(" \t");
  text = b == std::string::npos ? std::string() : text.substr(b);
  if (text.empty()) return "U";
  // Text that does not even parse gives "UE", and it is never evaluated.
  if (!checkSyntax(text).empty()) return "UE";
  // A bare identifier naming a memo field of the current work area answers "M" straight from the
  // field's type, without evaluating the text.
  if (FieldHost* h = fieldHost(); h && plainIdent(text)) {
    int area = h->currentArea();
    if (int pos = h->fieldPos(area, upper(text))) {
      char t = h->fieldType(area, pos);
      if (t == 'M') return "M";
    }
  }
  Value r;
  bool ok;
  {
    // The guard lives in its own block so the previous handler is restored before the result is
    // inspected. Any error during evaluation then turns into a false return from protect rather
    // than a raised error.
    QuietErrors q;
    ok = protect([&] { r = evalText(text); });
  }
  if (!ok) return "U";
  return std::string(1, r.typeLetter());
}

}  // namespace

void registerVarsAndTypes() {
  registerFunction("VALTYPE", [](Args a) { return Value(std::string(1, a[0].typeLetter())); });
  registerFunction("TYPE", [](Args a) -> Value {
    if (!a[0].isString()) return argErr("TYPE", a, 1121);
    return Value(typeOfText(a[0].asString()));
  });
  registerFunction("EMPTY", [](Args a) { return Value(isEmptyValue(a[0])); });
  // Arguments after the block are forwarded to it, so EVAL(b, 1, 2) calls the block with 1 and 2.
  registerFunction("EVAL", [](Args a) -> Value {
    if (!a[0].isBlock() || !a[0].asBlock()) return argErr("EVAL", a);
    BlockPtr b = a[0].asBlock();
    return b->call(Args(a.begin() + 1, a.size() - 1));
  });
  // Both branch values are already computed when the function runs; it only chooses one by the
  // first argument's truth.
  registerFunction("IIF", [](Args a) { return a[0].asBool() ? a[1] : a[2]; });
  registerFunction("IF", [](Args a) { return a[0].asBool() ? a[1] : a[2]; });
  // Variables by name.
  registerFunction("__MVEXIST", [](Args a) { return Value(varExists(a[0].asString())); });
  registerFunction("__MVGET", [](Args a) -> Value {
    if (!a[0].isString()) return argErr("__MVGET", a);
    return getVar(a[0].asString());
  });
  // Returns the stored value itself so the call can be used inside an expression.
  registerFunction("__MVPUT", [](Args a) -> Value {
    if (!a[0].isString()) return argErr("__MVPUT", a);
    setVar(a[0].asString(), a[1]);
    return a[1];
  });
  // With a second argument the public variable gets that initial value; with only the name the
  // other declarePublic overload is used.
  registerFunction("__MVPUBLIC", [](Args a) -> Value {
    if (!a[0].isString()) return argErr("__MVPUBLIC", a);
    if (a.size() > 1) declarePublic(a[0].asString(), a[1]);
    else declarePublic(a[0].asString());
    return Value();
  });
  registerFunction("__MVPRIVATE", [](Args a) -> Value {
    if (!a[0].isString()) return argErr("__MVPRIVATE", a);
    declarePrivate(a[0].asString(), a[1]);
    return Value();
  });
  registerFunction("__MVRELEASE", [](Args a) -> Value {
    if (!a[0].isString()) return argErr("__MVRELEASE", a);
    releaseVar(a[0].asString());
    return Value();
  });
  // Compile a text to an action.
  registerFunction("__COMPILE", [](Args a) -> Value {
    // A null block from compile becomes nil rather than an error.
    if (!a[0].isString()) return argErr("__COMPILE", a);
    BlockPtr b = compile(a[0].asString());
    return b ? Value(b) : Value();
  });
  // Objects.
  registerFunction("__OBJSENDMSG", [](Args a) -> Value {
    if (!a[0].isObject() || !a[0].asObject() || !a[1].isString()) return argErr("__OBJSENDMSG", a);
    ObjectPtr o = a[0].asObject();
    // With exactly two arguments the forwarded list is empty; the size check keeps a.size() - 2
    // from being computed below zero.
    return o->send(a[1].asString(), Args(a.begin() + 2, a.size() > 2 ? a.size() - 2 : 0));
  });
  registerFunction("CLASSNAME", [](Args a) -> Value {
    if (!a[0].isObject() || !a[0].asObject()) return argErr("CLASSNAME", a);
    return Value(a[0].asObject()->className());
  });
}

// Installs the variable and type functions first, then the remaining groups in a fixed order.
void registerCore() {
  registerVarsAndTypes();
  registerStrings();
  registerNumbers();
  registerDates();
  registerArrays();
  registerTextFunctions();
  registerFiles();
  registerOutput();
}

}  // namespace lib

namespace {
// Shared flag read by stdlibRegistered and reset through setStdlibRegistered. Clearing it lets a
// later registerStdlib run the registration again.
bool g_stdlibDone = false;
}  // namespace

bool stdlibRegistered() { return g_stdlibDone; }
void setStdlibRegistered(bool on) { g_stdlibDone = on; }

void registerStdlib() {
  if (g_stdlibDone) return;
  // Set before registering, so a nested registerStdlib call made during registration returns at
  // once instead of recursing.
  g_stdlibDone = true;
  lib::registerCore();
}

}  // namespace rt
