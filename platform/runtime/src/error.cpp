/*
 * Runtime errors flow through one replaceable handler. makeError builds an Error, raise passes it
 * to the current handler and returns its answer, and the default handler prints a message line to
 * stderr and throws a BreakException through doBreak. protect is where such a break is caught: it
 * runs a body and hands the break's value to recover. The ERROR class exposes the fields as object
 * variables.
 */
#include "rt/error.h"

#include <cstdio>

#include "rt/text.h"
#include "rt/vars.h"

namespace rt {

const ClassInfo& Error::classInfo() const {
  // Built once on first call and shared by every Error. The args property reads as empty unless
  // hasArgs is set, and assigning anything other than an array clears both.
  static ClassDef<Error> d = [] {
    ClassDef<Error> c("ERROR", &Object::rootClass());
    c.var("genCode", &Error::genCode).var("subCode", &Error::subCode).var("subSystem", &Error::subSystem)
        .var("description", &Error::description).var("operation", &Error::operation)
        .var("fileName", &Error::fileName).var("osCode", &Error::osCode).var("severity", &Error::severity)
        .var("canRetry", &Error::canRetry).var("canDefault", &Error::canDefault)
        .var("canSubstitute", &Error::canSubstitute).var("tries", &Error::tries)
        .prop("args", [](Error& e) { return e.hasArgs ? Value::array(e.args) : Value(); },
              [](Error& e, const Value& v) {
                e.hasArgs = v.isArray();
                e.args = v.isArray() ? v.asArray()->items : std::vector<Value>{};
              });
    return c;
  }();
  return const_cast<ClassDef<Error>&>(d).info();
}

ErrorPtr makeError(int genCode, int subCode, std::string description, std::string operation, std::string subSystem) {
  auto e = std::make_shared<Error>();
  e->genCode = genCode;
  e->subCode = subCode;
  e->description = std::move(description);
  e->operation = std::move(operation);
  e->subSystem = std::move(subSystem);
  return e;
}

namespace {
ErrorHandler& handlerSlot() {
  static ErrorHandler h = defaultErrorHandler;
  return h;
}
}  // namespace

ErrorHandler setErrorHandler(ErrorHandler h) {
  ErrorHandler old = std::move(handlerSlot());
  // An empty handler restores the default, so the slot is never empty.
  handlerSlot() = h ? std::move(h) : ErrorHandler(defaultErrorHandler);
  return old;
}

const ErrorHandler& errorHandler() { return handlerSlot(); }

Value defaultErrorHandler(const ErrorPtr& e) {
  std::string line = cp1252ToUtf8(errorMessageLine(*e));
  std::fprintf(stderr, "%s\n", line.c_str());
  doBreak(Value(std::static_pointer_cast<Object>(e)));
}

Value raise(const ErrorPtr& e) {
  ErrorHandler h = handlerSlot();  // copy: the handler may replace itself
  return h(e);
}

// tries is counted before raising; the answer is true only when the handler returns logical true
// and the error allows a retry.
bool raiseRetry(const ErrorPtr& e) {
  e->tries++;
  Value r = raise(e);
  if (r.isLogical()) return r.asBool() && e->canRetry;
  return false;
}

Value raiseArg(std::string operation, Args args, std::string description, int subCode) {
  auto e = makeError(EG_ARG, subCode, std::move(description), std::move(operation));
  e->args.assign(args.begin(), args.end());
  e->hasArgs = true;
  e->canSubstitute = true;
  return raise(e);
}

void doBreak(const Value& v) { throw BreakException{v}; }

// Only BreakException is caught; other exceptions pass through.
bool protect(const std::function<void()>& body, const std::function<void(const Value&)>& recover) {
  try {
    body();
    return true;
  } catch (const BreakException& b) {
    if (recover) recover(b.value);
    return false;
  }
}

std::string errorMessageLine(const Error& e) {
  std::string s;
  // An OS code replaces the severity word. For example, subsystem "BASE", subCode 1001,
  // description "Argument error", operation "SUBSTR" and severity above ES_WARNING give "Error
  // BASE/1001  Argument error: SUBSTR"; fileName, when set, replaces the operation.
  if (e.osCode) s = "(DOS Error " + std::to_string(e.osCode) + ") ";
  else s = e.severity > ES_WARNING ? std::string("Error ") : W("Atención ");
  s += e.subSystem.empty() ? "???" : e.subSystem;
  s += e.subCode ? "/" + std::to_string(e.subCode) : "/???";
  if (!e.description.empty()) s += "  " + e.description;
  if (!e.fileName.empty()) s += ": " + e.fileName;
  else if (!e.operation.empty()) s += ": " + e.operation;
  return s;
}

}  // namespace rt
