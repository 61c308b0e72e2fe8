#include "rt/func.h"

#include <optional>
#include <unordered_map>

#include "rt/error.h"
#include "rt/vars.h"
#include "state.h"

namespace rt {

namespace {
// Entries are never erased, so compiled calls may keep a pointer to one; a removed function
// keeps its entry with an empty fn and is not found.
struct Table {
  std::unordered_map<std::string, Function> fns;
  // The program's functions as markProgramFunctions() found them, and whether the standard
  // library was among them.
  std::optional<std::unordered_map<std::string, NativeFn>> mark;
  bool markHasStdlib = false;
};
Table& table() {
  static Table t;
  return t;
}
}  // namespace

void registerFunction(std::string_view name, NativeFn fn) {
  std::string u = upper(name);
  table().fns[u] = Function{u, std::move(fn)};
}

const Function* findFunction(std::string_view name) {
  auto& fns = table().fns;
  auto it = fns.find(upper(name));
  return it == fns.end() || !it->second.fn ? nullptr : &it->second;
}

Value callFunction(std::string_view name, Args args) {
  const Function* f = findFunction(name);
  if (!f) {
    auto e = makeError(EG_NOFUNC, 1001, "Undefined function", upper(name));
    e->args.assign(args.begin(), args.end());
    e->hasArgs = true;
    e->canSubstitute = true;
    return raise(e);
  }
  CallMark mark(f->name, args);
  return f->fn(args);
}

std::vector<std::string> functionNames() {
  std::vector<std::string> r;
  for (auto& [k, v] : table().fns)
    if (v.fn) r.push_back(k);
  return r;
}

void markProgramFunctions() {
  Table& t = table();
  t.mark.emplace();
  for (auto& [k, v] : t.fns)
    if (v.fn) t.mark->emplace(k, v.fn);
  t.markHasStdlib = stdlibRegistered();
}

void resetFunctions() {
  Table& t = table();
  if (!t.mark) return;
  for (auto& [k, v] : t.fns) {
    auto it = t.mark->find(k);
    v.fn = it == t.mark->end() ? NativeFn() : it->second;
  }
  setStdlibRegistered(t.markHasStdlib);
}

}  // namespace rt
