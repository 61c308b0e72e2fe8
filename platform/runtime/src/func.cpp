#include "rt/func.h"

#include <unordered_map>

#include "rt/error.h"
#include "rt/vars.h"

namespace rt {

namespace {
std::unordered_map<std::string, Function>& table() {
  static std::unordered_map<std::string, Function> t;
  return t;
}
}  // namespace

void registerFunction(std::string_view name, NativeFn fn) {
  std::string u = upper(name);
  table()[u] = Function{u, std::move(fn)};
}

const Function* findFunction(std::string_view name) {
  auto it = table().find(upper(name));
  return it == table().end() ? nullptr : &it->second;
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
  for (auto& [k, v] : table()) r.push_back(k);
  return r;
}

}  // namespace rt
