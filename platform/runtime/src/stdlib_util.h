// Helpers shared by the standard library sources.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "rt/error.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "rt/settings.h"
#include "rt/text.h"
#include "rt/value.h"
#include "rt/vars.h"

namespace rt::lib {

// Argument error of a library function: the handler's value is the result.
Value argErr(const char* fn, Args a, int subCode = 0);

inline bool isStr(const Value& v) { return v.isString(); }
inline bool isNum(const Value& v) { return v.isNumber(); }
inline int64_t intArg(Args a, size_t i, int64_t def) { return a[i].isNumber() ? a[i].asInt() : def; }

std::string lower(std::string_view s);
std::string rtrim(std::string_view s);
std::string ltrim(std::string_view s);

void registerCore();
void registerStrings();
void registerNumbers();
void registerDates();
void registerArrays();
void registerVarsAndTypes();
void registerFiles();
void registerOutput();
void registerTextFunctions();

}  // namespace rt::lib
