// Functions by name: the program's own and the standard library share one table.
#pragma once

#include <string_view>
#include <vector>

#include "rt/value.h"

namespace rt {

struct Function {
  std::string name;  // upper case
  NativeFn fn;
};

// Registers (or replaces) a function. Names compare without regard to case.
void registerFunction(std::string_view name, NativeFn fn);
const Function* findFunction(std::string_view name);
// Calls a function by name; an unknown name raises EG_NOFUNC.
Value callFunction(std::string_view name, Args args = {});
std::vector<std::string> functionNames();
// The functions registered so far become the program's own: ResetState() puts the table
// back to them (a function registered later is removed, one replaced later restored). Until
// it is called, ResetState() leaves the table as it is.
void markProgramFunctions();

// Arguments passed by reference (@name in an expression). A native function or
// method may answer a value for such an argument: it is assigned to the caller's
// variable, field, element or member when the call returns. Outside such a call
// (or for an argument passed by value) setByRef does nothing.
bool isByRef(size_t argIndex);
void setByRef(size_t argIndex, const Value& v);

}  // namespace rt
