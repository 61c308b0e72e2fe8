// Objects with named members and methods reachable by name from expressions.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "rt/value.h"

namespace rt {

// Conversions between native field types and values.
template <class T> Value toValue(const T& x);
template <class T> T fromValue(const Value& v);

// Member table of one class. Names compare without regard to case.
class ClassInfo {
 public:
  using Getter = std::function<Value(Object&)>;
  using Setter = std::function<void(Object&, const Value&)>;
  using Method = std::function<Value(Object&, Args)>;

  ClassInfo(std::string name, const ClassInfo* parent);
  const std::string& name() const { return name_; }  // upper case
  const ClassInfo* parent() const { return parent_; }
  int number() const { return number_; }  // 1-based registration number

  void addVar(std::string_view name, Getter g, Setter s);
  void addMethod(std::string_view name, Method m);

  const Getter* findGetter(std::string_view upperName) const;
  const Setter* findSetter(std::string_view upperName) const;
  const Method* findMethod(std::string_view upperName) const;
  bool isKindOf(std::string_view upperName) const;
  // Every message the class answers through its parents, upper case, sorted, each once:
  // a member read as its name, a member assignment as "_" + name, a method as its name.
  std::vector<std::string> messages() const;

  // Every class registered so far, in registration order.
  static const std::vector<const ClassInfo*>& all();

 private:
  std::string name_;
  const ClassInfo* parent_;
  int number_ = 0;
  std::map<std::string, Getter, std::less<>> getters_;
  std::map<std::string, Setter, std::less<>> setters_;
  std::map<std::string, Method, std::less<>> methods_;
};

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  virtual const ClassInfo& classInfo() const;
  static const ClassInfo& rootClass();  // "OBJECT", parent of every class
  std::string className() const { return classInfo().name(); }

  // Sends a message: a method call, a member read, or, with a leading "_",
  // a member assignment. Unknown messages reach onUnknown.
  virtual Value send(std::string_view msg, Args args);
  Value send(std::string_view msg) { return send(msg, Args()); }
  template <class... A> Value call(std::string_view msg, const A&... a) {
    Value v[] = {Value(a)...};
    return send(msg, Args(v, sizeof...(A)));
  }
  Value get(std::string_view member) { return send(member, Args()); }
  void set(std::string_view member, const Value& v);

  // Default: raises "Message not found" (BASE/1004 read, BASE/1005 assignment).
  virtual Value onUnknown(std::string_view upperMsg, Args args);

  Value cargo;  // free slot for callers
};

// Raises the "Message not found" error for an object and message.
Value messageNotFound(const Object& o, std::string_view upperMsg, Args args);

// Builder for a class's member table:
//   static ClassInfo& ci() { static ClassDef<TFoo> d("TFOO", &TBase::ci());
//     d.var("nTop", &TFoo::nTop).method("Move", [](TFoo& s, Args a){ ... }); return d.info(); }
template <class T>
class ClassDef {
 public:
  ClassDef(std::string name, const ClassInfo* parent = nullptr) : info_(std::move(name), parent) {}
  template <class F>
  ClassDef& var(std::string_view name, F T::*field) {
    info_.addVar(
        name, [field](Object& o) { return toValue<F>(static_cast<T&>(o).*field); },
        [field](Object& o, const Value& v) { static_cast<T&>(o).*field = fromValue<F>(v); });
    return *this;
  }
  ClassDef& prop(std::string_view name, std::function<Value(T&)> g, std::function<void(T&, const Value&)> s = {}) {
    ClassInfo::Setter setter;
    if (s) setter = [s](Object& o, const Value& v) { s(static_cast<T&>(o), v); };
    info_.addVar(name, [g](Object& o) { return g(static_cast<T&>(o)); }, setter);
    return *this;
  }
  ClassDef& method(std::string_view name, std::function<Value(T&, Args)> m) {
    info_.addMethod(name, [m](Object& o, Args a) { return m(static_cast<T&>(o), a); });
    return *this;
  }
  ClassInfo& info() { return info_; }
 private:
  ClassInfo info_;
};

// ---- conversions ----
template <class T> Value toValue(const T& x) {
  if constexpr (std::is_same_v<T, Value>) return x;
  else if constexpr (std::is_same_v<T, bool>) return Value(x);
  else if constexpr (std::is_integral_v<T>) return Value(static_cast<long long>(x));
  else if constexpr (std::is_floating_point_v<T>) return Value(static_cast<double>(x));
  else if constexpr (std::is_same_v<T, std::string>) return Value(x);
  else if constexpr (std::is_same_v<T, Date>) return Value(x);
  else if constexpr (std::is_same_v<T, ArrayPtr> || std::is_same_v<T, BlockPtr> || std::is_same_v<T, ObjectPtr>) return Value(x);
  else if constexpr (requires { typename T::element_type; }) return x ? Value(ObjectPtr(x)) : Value();
  else static_assert(sizeof(T) == 0, "no conversion to Value");
}
template <class T> T fromValue(const Value& v) {
  if constexpr (std::is_same_v<T, Value>) return v;
  else if constexpr (std::is_same_v<T, bool>) return v.asBool();
  else if constexpr (std::is_integral_v<T>) return static_cast<T>(v.asInt());
  else if constexpr (std::is_floating_point_v<T>) return static_cast<T>(v.asDouble());
  else if constexpr (std::is_same_v<T, std::string>) return v.asString();
  else if constexpr (std::is_same_v<T, Date>) return v.asDate();
  else if constexpr (std::is_same_v<T, ArrayPtr>) return v.asArray();
  else if constexpr (std::is_same_v<T, BlockPtr>) return v.asBlock();
  else if constexpr (std::is_same_v<T, ObjectPtr>) return v.asObject();
  else if constexpr (requires { typename T::element_type; }) return std::dynamic_pointer_cast<typename T::element_type>(v.asObject());
  else static_assert(sizeof(T) == 0, "no conversion from Value");
}

}  // namespace rt
