// Run-time errors: error objects, the installable handler, BREAK and protected blocks.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "rt/object.h"

namespace rt {

// Generic error codes (the dBase family's common numbering).
enum GenCode : int {
  EG_ARG = 1, EG_BOUND = 2, EG_STROVERFLOW = 3, EG_NUMOVERFLOW = 4, EG_ZERODIV = 5,
  EG_NUMERR = 6, EG_SYNTAX = 7, EG_COMPLEXITY = 8, EG_MEM = 11, EG_NOFUNC = 12,
  EG_NOMETHOD = 13, EG_NOVAR = 14, EG_NOALIAS = 15, EG_NOVARMETHOD = 16, EG_BADALIAS = 17,
  EG_DUPALIAS = 18, EG_CREATE = 20, EG_OPEN = 21, EG_CLOSE = 22, EG_READ = 23, EG_WRITE = 24,
  EG_PRINT = 25, EG_UNSUPPORTED = 30, EG_LIMIT = 31, EG_CORRUPTION = 32, EG_DATATYPE = 33,
  EG_DATAWIDTH = 34, EG_NOTABLE = 35, EG_NOORDER = 36, EG_SHARED = 37, EG_UNLOCKED = 38,
  EG_READONLY = 39, EG_APPENDLOCK = 40, EG_LOCK = 41,
};

enum Severity : int { ES_WHOCARES = 0, ES_WARNING = 1, ES_ERROR = 2, ES_CATASTROPHIC = 3 };

struct Error : Object {
  int genCode = 0;
  int subCode = 0;
  std::string subSystem = "BASE";
  std::string description;
  std::string operation;
  std::string fileName;
  int osCode = 0;
  int severity = ES_ERROR;
  std::vector<Value> args;
  bool hasArgs = false;  // the error carries an argument list (possibly empty)
  bool canRetry = false;
  bool canDefault = false;
  bool canSubstitute = false;
  int tries = 0;

  const ClassInfo& classInfo() const override;
};

ErrorPtr makeError(int genCode, int subCode, std::string description, std::string operation = {},
                   std::string subSystem = "BASE");

// The handler receives every raised error and answers a value:
//  - for a retryable error, true means "try again" and false "give the default";
//  - for a substitutable error the value is the operation's result.
// It may also abandon the operation with doBreak().
using ErrorHandler = std::function<Value(const ErrorPtr&)>;
ErrorHandler setErrorHandler(ErrorHandler h);  // returns the previous one
const ErrorHandler& errorHandler();
// Writes the error to stderr and breaks.
Value defaultErrorHandler(const ErrorPtr& e);

// Passes the error to the handler and returns its answer.
Value raise(const ErrorPtr& e);
// For operations that can retry: true when the handler asked to try again.
// (Increments e->tries; answers false when the error allows neither.)
bool raiseRetry(const ErrorPtr& e);
// Common shapes.
Value raiseArg(std::string operation, Args args, std::string description = "Argument error", int subCode = 0);

// BREAK: abandons to the nearest protected block.
struct BreakException {
  Value value;
};
[[noreturn]] void doBreak(const Value& v = Value());

// Runs body; a BREAK inside it ends the body and calls recover with the break value.
// Answers true when the body ran to its end.
bool protect(const std::function<void()>& body, const std::function<void(const Value&)>& recover = {});

// "Error BASE/1004  Message not found: TPUBLIC:CONTR1"-style line.
std::string errorMessageLine(const Error& e);

}  // namespace rt
