/*
 * Keeps named variables and the call stack in one process-wide state: a table of symbols keyed by
 * upper-cased name, a stack of bindings saved whenever a private shadows an earlier binding, and
 * the frames of running routines. Each frame records the saved-binding stack's size when it began.
 * Ending a frame or a PrivateScope pops back to that mark, restoring each shadowed value and kind
 * newest first. A CallMark pushed for a call by name can be taken over by the routine's own
 * FrameGuard of the same name, so the routine shows once in the stack. Guards and scopes must end
 * in the reverse order of their creation.
 */
#include "rt/vars.h"

#include <unordered_map>

#include "rt/error.h"
#include "state.h"

namespace rt {

namespace {
struct SavedBinding {
  Symbol* sym;
  Value value;
  VarKind kind;
};
struct State {
  std::unordered_map<std::string, Symbol> table;
  std::vector<SavedBinding> privStack;
  std::vector<CallFrame> frames;
};
State& st() {
  static State s;
  return s;
}
// Restores newest first, so a name shadowed twice ends up with the value it had before the older
// shadow.
void unwindPrivates(size_t mark) {
  auto& ps = st().privStack;
  while (ps.size() > mark) {
    SavedBinding& b = ps.back();
    b.sym->value = std::move(b.value);
    b.sym->kind = b.kind;
    ps.pop_back();
  }
}
}  // namespace

void resetVars() {
  State& s = st();
  for (auto& [name, sym] : s.table) {
    sym.value = Value();
    sym.kind = VarKind::None;
  }
  s.privStack.clear();
  // Marks are zeroed so that frames still alive unwind nothing from the emptied stack.
  for (auto& f : s.frames) f.privMark = 0;
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (auto& c : r) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') c = char(u - 32);
    else if (u >= 0xE0 && u <= 0xFE && u != 0xF7) c = char(u - 32);  // Windows-1252 accented letters
    else if (u == 0x9A || u == 0x9C || u == 0x9E) c = char(u - 16);
    else if (u == 0xFF) c = char(0x9F);
  }
  return r;
}

Symbol& symbol(std::string_view name) {
  // Every lookup goes through the same upper-casing, so "rt_x" and "RT_X" share one symbol.
  std::string u = upper(name);
  auto& t = st().table;
  auto it = t.find(u);
  if (it == t.end()) {
    // Symbols are created on first use and never erased. Because unordered_map keeps element
    // addresses across rehashing, the Symbol pointers held by saved bindings stay valid.
    it = t.emplace(u, Symbol{}).first;
    it->second.name = u;
  }
  return it->second;
}

Symbol* findSymbol(std::string_view name) {
  auto& t = st().table;
  auto it = t.find(upper(name));
  return it == t.end() ? nullptr : &it->second;
}

bool varExists(std::string_view name) {
  Symbol* s = findSymbol(name);
  return s && s->defined();
}

Value getVar(std::string_view name) {
  Symbol* s = findSymbol(name);
  if (s && s->defined()) return s->value;
  auto e = makeError(EG_NOVAR, 1003, "Variable does not exist", upper(name));
  // canSubstitute lets an error handler's return value stand in for the missing variable, as the
  // Errors test relies on.
  e->canSubstitute = true;
  return raise(e);
}

void setVar(std::string_view name, const Value& v) {
  Symbol& s = symbol(name);
  // An assignment to an undeclared name creates a private of the current routine, which ends with
  // that routine's frame.
  if (!s.defined()) {
    declarePrivate(name, v);
    return;
  }
  s.value = v;
}

void declarePublic(std::string_view name) {
  Symbol& s = symbol(name);
  // Only a name not yet declared gets the false default, so redeclaring keeps an existing value.
  if (s.kind == VarKind::None) {
    s.kind = VarKind::Public;
    s.value = Value(false);
  }
}

void declarePublic(std::string_view name, const Value& v) {
  Symbol& s = symbol(name);
  if (s.kind == VarKind::None) s.kind = VarKind::Public;
  s.value = v;
}

void declarePrivate(std::string_view name, const Value& v) {
  Symbol& s = symbol(name);
  auto& ps = st().privStack;
  // With no frame, the mark is 0 and the whole saved stack counts as the current routine's.
  size_t mark = st().frames.empty() ? 0 : st().frames.back().privMark;
  // Declared twice in the same routine: reuse the binding.
  for (size_t i = ps.size(); i > mark; --i)
    if (ps[i - 1].sym == &s) {
      s.value = v;
      return;
    }
  // The previous value and kind are saved so that unwinding past this entry restores a hidden
  // public or an outer private.
  ps.push_back(SavedBinding{&s, std::move(s.value), s.kind});
  s.value = v;
  s.kind = VarKind::Private;
}

void releaseVar(std::string_view name) {
  Symbol* s = findSymbol(name);
  if (!s || !s->defined()) return;
  // A public becomes undefined again. A private keeps its kind with a nil value, so it goes on
  // hiding any outer binding until its frame unwinds.
  if (s->kind == VarKind::Public) {
    s->kind = VarKind::None;
    s->value = Value();
  } else {
    s->value = Value();
  }
}

FrameGuard::FrameGuard(std::string_view name, int line, Args params) {
  auto& f = st().frames;
  // Adopts the top frame only when it is a call mark with this routine's name, which a call by
  // name leaves just before entering the routine.
  if (!f.empty() && f.back().callMark && f.back().name == upper(name)) {
    CallFrame& cf = f.back();
    adopted_ = true;
    callerMark_ = cf.privMark;
    cf.callMark = false;
    cf.line = line;
    // Parameters stored by the call mark stay unless the routine passes its own.
    if (params.size()) cf.params.assign(params.begin(), params.end());
    // The mark moves to the current stack size so that the adopted frame's privates are its own
    // rather than the caller's.
    cf.privMark = st().privStack.size();
    depth_ = f.size();
    return;
  }
  CallFrame cf;
  cf.name = upper(name);
  cf.line = line;
  cf.params.assign(params.begin(), params.end());
  cf.privMark = st().privStack.size();
  f.push_back(std::move(cf));
  depth_ = f.size();
}

FrameGuard::~FrameGuard() {
  auto& f = st().frames;
  // If the frame is already gone because the stack was cut below this depth, nothing is unwound or
  // removed.
  if (f.size() >= depth_) {
    unwindPrivates(f[depth_ - 1].privMark);
    if (adopted_) {
      // Back to the call's mark, which its CallMark pops.
      f.resize(depth_);
      CallFrame& cf = f.back();
      cf.callMark = true;
      cf.line = 0;
      cf.privMark = callerMark_;
      cf.self = Value();
    } else {
      f.resize(depth_ - 1);
    }
  }
}

CallMark::CallMark(const std::string& upperName, Args params) {
  auto& f = st().frames;
  CallFrame cf;
  cf.name = upperName;
  cf.params.assign(params.begin(), params.end());
  // A call mark declares nothing of its own, so it copies the caller's mark and covers an empty
  // range.
  cf.privMark = f.empty() ? 0 : f.back().privMark;
  cf.callMark = true;
  f.push_back(std::move(cf));
  depth_ = f.size();
}

CallMark::~CallMark() {
  auto& f = st().frames;
  if (f.size() >= depth_) f.resize(depth_ - 1);
}

void FrameGuard::setLine(int line) {
  auto& f = st().frames;
  if (f.size() >= depth_) f[depth_ - 1].line = line;
}

void FrameGuard::setSelf(const Value& self) {
  auto& f = st().frames;
  if (f.size() >= depth_) f[depth_ - 1].self = self;
}

PrivateScope::PrivateScope() : mark_(st().privStack.size()) {}
PrivateScope::~PrivateScope() { unwindPrivates(mark_); }

std::string procName(int level) {
  auto& f = st().frames;
  if (level < 0 || size_t(level) >= f.size()) return {};
  // Level 0 is the newest frame, and level 1 is its caller.
  return f[f.size() - 1 - level].name;
}

int procLine(int level) {
  auto& f = st().frames;
  if (level < 0 || size_t(level) >= f.size()) return 0;
  return f[f.size() - 1 - level].line;
}

const std::vector<CallFrame>& callStack() { return st().frames; }

std::vector<std::pair<std::string, Value>> framePrivates(int level) {
  auto& f = st().frames;
  auto& ps = st().privStack;
  std::vector<std::pair<std::string, Value>> r;
  if (level < 0 || size_t(level) >= f.size()) return r;
  size_t at = f.size() - 1 - size_t(level);
  size_t from = f[at].privMark;
  // Marks of calls by name declare nothing of their own: the next routine's frame ends the range.
  size_t next = at + 1;
  while (next < f.size() && f[next].callMark) ++next;
  // Worked example from the FramePrivatesAndSelf test: CALLER starts at mark 0 and pushes RT_LA
  // and RT_LB. INNER starts at mark 2 and pushes RT_LA (saving 10) and RT_LC. Level 1 therefore
  // covers entries 0 up to 2.
  size_t to = next < f.size() ? f[next].privMark : ps.size();
  for (size_t i = from; i < to && i < ps.size(); ++i) {
    Symbol* s = ps[i].sym;
    Value v = s->value;
    // a later declaration of the same name saved this frame's value
    for (size_t j = i + 1; j < ps.size(); ++j)
      if (ps[j].sym == s) {
        // In that example RT_LA's live value is 99, but entry 2 saved 10, and 10 is what the
        // caller's frame reports.
        v = ps[j].value;
        break;
      }
    r.emplace_back(s->name, v);
  }
  return r;
}

}  // namespace rt
