/*
 * Runs a small class system for runtime objects. Each ClassInfo registers itself in a global list,
 * numbered from 1 in construction order, and holds getter, setter and method tables keyed by
 * uppercased name. Lookups walk the parent chain, so an entry in a subclass hides one of the same
 * name above it. Object::send dispatches a message through those tables, then through a few
 * built-in messages, and finally to onUnknown, which by default raises a message-not-found error.
 */
#include "rt/object.h"

#include <set>

#include "rt/error.h"
#include "rt/text.h"
#include "rt/vars.h"

namespace rt {

namespace {
std::vector<const ClassInfo*>& registry() {
  static std::vector<const ClassInfo*> r;
  return r;
}
}  // namespace

// Registration stores this pointer, so a ClassInfo must outlive every use of all(); number_ equals
// the list length right after the push.
ClassInfo::ClassInfo(std::string name, const ClassInfo* parent) : name_(upper(name)), parent_(parent) {
  registry().push_back(this);
  number_ = int(registry().size());
}

const std::vector<const ClassInfo*>& ClassInfo::all() { return registry(); }

// A variable added without a setter is read-only: only its getter is stored, so "_NAME" finds no
// setter.
void ClassInfo::addVar(std::string_view name, Getter g, Setter s) {
  std::string u = upper(name);
  getters_[u] = std::move(g);
  if (s) setters_[u] = std::move(s);
}

void ClassInfo::addMethod(std::string_view name, Method m) { methods_[upper(name)] = std::move(m); }

const ClassInfo::Getter* ClassInfo::findGetter(std::string_view n) const {
  for (auto c = this; c; c = c->parent_)
    if (auto it = c->getters_.find(n); it != c->getters_.end()) return &it->second;
  return nullptr;
}
const ClassInfo::Setter* ClassInfo::findSetter(std::string_view n) const {
  for (auto c = this; c; c = c->parent_)
    if (auto it = c->setters_.find(n); it != c->setters_.end()) return &it->second;
  return nullptr;
}
const ClassInfo::Method* ClassInfo::findMethod(std::string_view n) const {
  for (auto c = this; c; c = c->parent_)
    if (auto it = c->methods_.find(n); it != c->methods_.end()) return &it->second;
  return nullptr;
}
bool ClassInfo::isKindOf(std::string_view n) const {
  for (auto c = this; c; c = c->parent_)
    if (c->name_ == n) return true;
  return false;
}

// Setters are listed with a leading underscore, the form send() expects; the set drops duplicates
// coming from shadowed entries and sorts the result.
std::vector<std::string> ClassInfo::messages() const {
  std::set<std::string> all;
  for (auto c = this; c; c = c->parent_) {
    for (auto& [n, g] : c->getters_) all.insert(n);
    for (auto& [n, s] : c->setters_) all.insert("_" + n);
    for (auto& [n, m] : c->methods_) all.insert(n);
  }
  return {all.begin(), all.end()};
}

const ClassInfo& Object::rootClass() {
  static ClassInfo ci("OBJECT", nullptr);
  return ci;
}

const ClassInfo& Object::classInfo() const { return rootClass(); }

Value Object::send(std::string_view msg, Args args) {
  // Order matters: a method wins over a variable of the same name, and class entries win over the
  // built-in CLASSNAME, CARGO and ISKINDOF messages below.
  std::string u = trimSpaces(upper(msg));
  const ClassInfo& ci = classInfo();
  if (auto m = ci.findMethod(u)) return (*m)(*this, args);
  if (!u.empty() && u[0] == '_') {
    if (auto s = ci.findSetter(std::string_view(u).substr(1))) {
      (*s)(*this, args[0]);
      // An assignment message returns the assigned value.
      return args[0];
    }
  } else if (auto g = ci.findGetter(u)) {
    return (*g)(*this);
  }
  if (u == "CLASSNAME") return Value(className());
  if (u == "CARGO") return cargo;
  if (u == "_CARGO") { cargo = args[0]; return cargo; }
  if (u == "ISKINDOF") return Value(ci.isKindOf(upper(args[0].asString())));
  return onUnknown(u, args);
}

// Prefixing an underscore turns the member into an assignment message, so set("x", v) sends "_x"
// and reaches the setter.
void Object::set(std::string_view member, const Value& v) {
  std::string m = "_";
  m += member;
  send(m, Args(&v, 1));
}

Value Object::onUnknown(std::string_view upperMsg, Args args) { return messageNotFound(*this, upperMsg, args); }

Value messageNotFound(const Object& o, std::string_view upperMsg, Args args) {
  // An assignment message reports the member without its underscore and uses its own error code
  // and subcode, so "_TOTAL" on class POINT gives "POINT:TOTAL" with subcode 1005.
  bool assign = !upperMsg.empty() && upperMsg[0] == '_';
  std::string key(assign ? upperMsg.substr(1) : upperMsg);
  auto e = makeError(assign ? EG_NOVARMETHOD : EG_NOMETHOD, assign ? 1005 : 1004, "Message not found",
                     o.className() + ":" + key);
  e->args.assign(args.begin(), args.end());
  return raise(e);
}

}  // namespace rt
