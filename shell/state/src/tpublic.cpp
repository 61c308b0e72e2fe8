/*
 * Keeps an ordered list of upper-case name and value pairs that scripts use through explicit
 * methods or as pseudo-members handled in onUnknown. Every lookup goes through find, which
 * remembers the last hit in nPos_ and cName_. Each operation that removes or replaces entries
 * calls forget, so the remembered position never designates the wrong pair. classInfo exposes the
 * methods and the aVars, nPos and cName properties to scripts. save and restore move the pairs in
 * and out as nested arrays copied with deepCopy.
 */
#include "shell_state/tpublic.h"

#include <unordered_map>

#include "rt/error.h"
#include "rt/vars.h"

namespace rb {

using rt::Args;
using rt::Value;

namespace {

// A name counts only if it is text that is not all blanks, so Add, Del, GetPos and IsDef silently
// ignore anything else.
bool hasName(const Value& v) { return v.isString() && !TPublic::keyOf(v.asString()).empty(); }

// Each source array is recorded before its items are copied, so a cycle terminates and a sub-array
// shared twice is copied once. For example, a = {1, a} becomes b = {1, b}.
Value copyArray(const Value& v, std::unordered_map<const rt::Array*, rt::ArrayPtr>& done) {
  const rt::ArrayPtr& src = v.asArray();
  // A null array handle is returned as it is.
  if (!src) return v;
  if (auto it = done.find(src.get()); it != done.end()) return Value(it->second);
  auto dst = std::make_shared<rt::Array>();
  done[src.get()] = dst;
  dst->items.reserve(src->items.size());
  for (const Value& item : src->items) dst->items.push_back(item.isArray() ? copyArray(item, done) : item);
  return Value(dst);
}

}  // namespace

Value deepCopy(const Value& v) {
  std::unordered_map<const rt::Array*, rt::ArrayPtr> done;
  return copyArray(v, done);
}

// Only spaces are trimmed, not tabs. For example, "  nombre " becomes "NOMBRE", and "   " gives an
// empty key.
std::string TPublic::keyOf(std::string_view name) {
  size_t b = name.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = name.find_last_not_of(' ');
  return rt::upper(name.substr(b, e - b + 1));
}

const rt::ClassInfo& TPublic::classInfo() const {
  // The class definition is built once, on first use, and shared by all instances.
  static rt::ClassDef<TPublic> d = [] {
    rt::ClassDef<TPublic> c("TPUBLIC", &rt::Object::rootClass());
    c.var("lAutomatic", &TPublic::lAutomatic)
        .prop("aVars", [](TPublic& s) { return s.save(); }, [](TPublic& s, const Value& v) { s.restore(v); })
        // The search shortcut takes an assignment that names one of the entries, by position or
        // by name, or that empties it (0, an empty name); it keeps any other away, as it always
        // designates an entry or nothing.
        .prop("nPos", [](TPublic& s) { return Value(s.nPos_); },
              [](TPublic& s, const Value& v) {
                // Non-numbers and out-of-range positions are ignored. 0 clears the remembered
                // entry, and 1..count also remembers that entry's name.
                if (!v.isNumber()) return;
                long long n = v.asInt();
                if (n == 0) s.forget();
                else if (n >= 1 && n <= s.count()) s.nPos_ = int(n), s.cName_ = s.vars_[size_t(n - 1)].first;
              })
        .prop("cName", [](TPublic& s) { return Value(s.cName_); },
              [](TPublic& s, const Value& v) {
                if (!v.isString()) return;
                std::string key = keyOf(v.asString());
                // An empty name clears the remembered entry. An unknown name makes find miss,
                // which leaves the remembered entry as it was.
                if (key.empty()) s.forget();
                else s.find(key);
              })
        .method("New",
                [](TPublic& s, Args a) {
                  // A missing or non-logical argument means automatic creation is on. All existing
                  // pairs are discarded.
                  s.reset(a[0].isLogical() ? a[0].asBool() : true);
                  return Value(s.shared_from_this());
                })
        .method("End", [](TPublic& s, Args) { s.release(); return Value(s.shared_from_this()); })
        .method("Add",
                [](TPublic& s, Args a) {
                  // An existing name keeps its position and only gets the new value.
                  if (hasName(a[0])) s.add(a[0].asString(), a[1]);
                  return Value(s.shared_from_this());
                })
        .method("Del",
                [](TPublic& s, Args a) {
                  if (hasName(a[0])) s.del(a[0].asString());
                  return Value(s.shared_from_this());
                })
        .method("Get", [](TPublic& s, Args a) { return s.get(a[0].asString()); })
        .method("Set",
                [](TPublic& s, Args a) {
                  s.setValue(a[0].asString(), a[1]);
                  return Value(s.shared_from_this());
                })
        .method("GetPos", [](TPublic& s, Args a) { return Value(hasName(a[0]) ? s.getPos(a[0].asString()) : 0); })
        .method("Release", [](TPublic& s, Args) { s.release(); return Value(s.shared_from_this()); })
        .method("IsDef", [](TPublic& s, Args a) { return Value(hasName(a[0]) && s.isDef(a[0].asString())); })
        .method("Clone", [](TPublic& s, Args) { return s.save(); })
        .method("nCount", [](TPublic& s, Args) { return Value(s.count()); })
        .method("Save", [](TPublic& s, Args) { return s.save(); })
        .method("Restore", [](TPublic& s, Args a) { return s.restore(a[0]); });
    return c;
  }();
  return d.info();
}

// This shortcut relies on the rule that a nonzero nPos_ always names the entry whose key is
// cName_. Every removal calls forget to keep that rule true.
int TPublic::find(const std::string& key) {
  if (!key.empty() && key == cName_ && nPos_ > 0) return nPos_;
  for (size_t i = 0; i < vars_.size(); ++i)
    if (vars_[i].first == key) {
      nPos_ = int(i) + 1;
      cName_ = key;
      return nPos_;
    }
  return 0;
}

Value TPublic::raiseNotFound(int subCode, const std::string& key, Args args) {
  // The remembered entry is cleared before raising, so a failed lookup leaves no stale shortcut.
  // Code 1005 marks a failed assignment, and any other code a failed read.
  forget();
  auto e = rt::makeError(subCode == 1005 ? rt::EG_NOVARMETHOD : rt::EG_NOMETHOD, subCode, "Message not found",
                         className() + ":" + key);
  e->severity = rt::ES_ERROR;
  e->args.assign(args.begin(), args.end());
  return rt::raise(e);
}

void TPublic::reset(bool automatic) {
  lAutomatic = automatic;
  vars_.clear();
  forget();
}

// Blank names are ignored. A new name is appended and becomes the remembered entry.
void TPublic::add(std::string_view name, const Value& v) {
  std::string key = keyOf(name);
  if (key.empty()) return;
  if (int pos = find(key)) {
    vars_[pos - 1].second = v;
    return;
  }
  vars_.emplace_back(key, v);
  nPos_ = int(vars_.size());
  cName_ = key;
}

void TPublic::del(std::string_view name) {
  if (int pos = find(keyOf(name))) {
    vars_.erase(vars_.begin() + (pos - 1));
    // Removal shifts later positions down, so the remembered position is cleared.
    forget();
  }
}

// A name that is not defined raises BASE/1004 rather than answering nil.
Value TPublic::get(std::string_view name) {
  std::string key = keyOf(name);
  if (int pos = find(key)) return vars_[pos - 1].second;
  return raiseNotFound(1004, key, {});
}

void TPublic::setValue(std::string_view name, const Value& v) {
  std::string key = keyOf(name);
  if (int pos = find(key)) {
    vars_[pos - 1].second = v;
    return;
  }
  // Set never creates an entry, whatever lAutomatic says, and an unknown name raises BASE/1005.
  raiseNotFound(1005, key, Args(&v, 1));
}

int TPublic::getPos(std::string_view name) { return find(keyOf(name)); }

void TPublic::release() {
  vars_.clear();
  forget();
}

bool TPublic::isDef(std::string_view name) { return find(keyOf(name)) > 0; }

Value TPublic::save() const {
  std::vector<Value> pairs;
  pairs.reserve(vars_.size());
  // Each entry becomes {name, copy of value}, so later changes to a returned array do not reach
  // the stored values.
  for (const auto& [k, v] : vars_) pairs.push_back(Value::array({Value(k), deepCopy(v)}));
  return Value::array(std::move(pairs));
}

Value TPublic::restore(const Value& saved) {
  // Anything other than a non-null array raises an argument error, and the stored pairs are left
  // as they were.
  if (!saved.isArray() || !saved.asArray()) return rt::raiseArg("TPUBLIC:RESTORE", Args(&saved, 1));
  Value copy = deepCopy(saved);
  std::vector<std::pair<std::string, Value>> vars;
  for (const Value& p : copy.asArray()->items) {
    // Each entry is a pair {name, value}; anything else cannot name a value and is left out.
    if (!p.isArray() || !p.asArray() || p.asArray()->items.empty() || !p.asArray()->items[0].isString()) continue;
    const auto& items = p.asArray()->items;
    // Names are normalized the same way Add normalizes them, so " a" and "A" are the same entry.
    std::string key = keyOf(items[0].asString());
    if (key.empty()) continue;
    // A pair with no value gets nil.
    Value val = items.size() > 1 ? items[1] : Value();
    bool dup = false;
    // For a repeated name, the first position is kept and the last value wins. For example,
    // {{"a",1},{"A",2}} gives one entry A = 2.
    for (auto& e : vars)
      if (e.first == key) { e.second = val; dup = true; break; }
    if (!dup) vars.emplace_back(key, val);
  }
  vars_ = std::move(vars);
  forget();
  // The answer is a fresh deep copy of the resulting pairs, not the argument itself.
  return save();
}

Value TPublic::onUnknown(std::string_view upperMsg, Args args) {
  std::string msg;
  // Every blank inside the message is removed, not just the outer ones. A leading '_' marks an
  // assignment, as in _NOMBRE := x.
  for (char c : upperMsg)
    if (c != ' ') msg += c;
  msg = rt::upper(msg);
  bool assign = !msg.empty() && msg[0] == '_';
  std::string key = assign ? msg.substr(1) : msg;
  if (assign) {
    if (int pos = find(key)) {
      vars_[pos - 1].second = args[0];
      return Value();
    }
    // When automatic creation is on, assigning an unknown name appends it and remembers it. When
    // it is off, BASE/1005 is raised.
    if (lAutomatic && !key.empty()) {
      vars_.emplace_back(key, args[0]);
      nPos_ = int(vars_.size());
      cName_ = key;
      return Value();
    }
    raiseNotFound(1005, key, args);
    return Value();
  }
  // Reading an unknown pseudo-member raises BASE/1004 with the call's arguments attached.
  if (int pos = find(key)) return vars_[pos - 1].second;
  return raiseNotFound(1004, key, args);
}

}  // namespace rb
