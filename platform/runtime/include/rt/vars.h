// Public and private variables by name, and the call stack of named frames.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/value.h"

namespace rt {

enum class VarKind : uint8_t { None, Public, Private };

// One name in the variable table. Entries are never removed, so a pointer to a
// Symbol stays valid for the life of the process (compiled code caches it).
struct Symbol {
  std::string name;  // upper case
  Value value;
  VarKind kind = VarKind::None;
  bool defined() const { return kind != VarKind::None; }
};

std::string upper(std::string_view s);  // ASCII/Windows-1252 upper case

Symbol& symbol(std::string_view name);  // finds or makes the table entry
Symbol* findSymbol(std::string_view name);  // nullptr when never seen
bool varExists(std::string_view name);
// The variable's value; an undefined name raises EG_NOVAR (and answers the handler's value).
Value getVar(std::string_view name);
// Assigns; an undeclared name becomes a private of the current routine.
void setVar(std::string_view name, const Value& v);
// Declares a public. An existing public keeps its value unless one is given with
// assign=true; a new public without value is false.
void declarePublic(std::string_view name);
void declarePublic(std::string_view name, const Value& v);
// Declares a private of the current routine (hides any outer variable of that name).
void declarePrivate(std::string_view name, const Value& v = Value());
// Releases a variable: a private of the current routine becomes NIL... as dBase does;
// a public is removed.
void releaseVar(std::string_view name);

// A call frame: name and current line, kept for ProcName/ProcLine and the error report.
struct CallFrame {
  std::string name;
  int line = 0;
  std::vector<Value> params;
  size_t privMark = 0;
  Value self;  // the object when the frame is a method's, else NIL
  bool callMark = false;  // pushed by a call by name, not (yet) a routine of its own
};

// Pushes a named frame for its lifetime; privates declared while it is the
// innermost frame end with it.
class FrameGuard {
 public:
  explicit FrameGuard(std::string_view name, int line = 0, Args params = {});
  ~FrameGuard();
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;
  void setLine(int line);
  void setSelf(const Value& self);
 private:
  size_t depth_;
  // A routine called by name takes over the frame its call pushed (one line in the stack).
  bool adopted_ = false;
  size_t callerMark_ = 0;
};
#define RT_FRAME(name) ::rt::FrameGuard rt_frame_guard_((name), __LINE__)
#define RT_FRAME_ARGS(name, args) ::rt::FrameGuard rt_frame_guard_((name), __LINE__, (args))

// The frame of a function called by name: it names the call in the call stack (PROCNAME,
// the error report) but is no routine of its own: privates declared under it belong to the
// routine that called.
class CallMark {
 public:
  CallMark(const std::string& upperName, Args params);
  ~CallMark();
  CallMark(const CallMark&) = delete;
  CallMark& operator=(const CallMark&) = delete;
 private:
  size_t depth_;
};

// A scope for privates without a frame of its own (C++ code that wants
// privates to end at a brace).
class PrivateScope {
 public:
  PrivateScope();
  ~PrivateScope();
  PrivateScope(const PrivateScope&) = delete;
  PrivateScope& operator=(const PrivateScope&) = delete;
 private:
  size_t mark_;
};

// Level 0 is the innermost frame.
std::string procName(int level = 0);
int procLine(int level = 0);
const std::vector<CallFrame>& callStack();  // outermost first
// The privates a frame declared (level 0 = innermost), in declaration order, with the values
// they hold for that frame (an inner frame's private of the same name does not hide them).
std::vector<std::pair<std::string, Value>> framePrivates(int level = 0);

}  // namespace rt
