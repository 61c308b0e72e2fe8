// Dynamic values shared by C++ code, index keys, filters and report scripts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rt {

enum class Type : uint8_t { Nil, Logical, Number, Date, String, Array, Block, Object };

class Value;
struct Array;
struct Block;
class Object;
struct Error;
using ArrayPtr = std::shared_ptr<Array>;
using BlockPtr = std::shared_ptr<Block>;
using ObjectPtr = std::shared_ptr<Object>;
using ErrorPtr = std::shared_ptr<Error>;

// A number as dBase sees it: an integer, or a decimal number that carries the
// count of decimals it is shown with. width 0 means "default width" for Str().
struct Number {
  static constexpr uint8_t kSetDecimals = 0xFF;  // decimals taken from SET DECIMALS when shown
  union {
    int64_t i;
    double d;
  };
  bool isInt = true;
  uint8_t dec = 0;
  uint8_t width = 0;

  Number() : i(0) {}
  static Number ofInt(int64_t v) { Number n; n.i = v; return n; }
  static Number ofDouble(double v, uint8_t decimals = kSetDecimals, uint8_t w = 0) {
    Number n; n.d = v; n.isInt = false; n.dec = decimals; n.width = w; return n;
  }
  double asDouble() const { return isInt ? double(i) : d; }
};

// A calendar date as a Julian day number; 0 is the empty date.
struct Date {
  int32_t jd = 0;
  bool empty() const { return jd == 0; }
  friend bool operator==(Date a, Date b) { return a.jd == b.jd; }
};

// Arguments of a call: a read-only view where a missing argument reads as NIL.
class Args {
 public:
  Args() = default;
  Args(const Value* p, size_t n) : p_(p), n_(n) {}
  Args(const std::vector<Value>& v);
  size_t size() const { return n_; }
  bool has(size_t i) const;  // given and not NIL
  const Value& operator[](size_t i) const;
  const Value* begin() const { return p_; }
  const Value* end() const;
 private:
  const Value* p_ = nullptr;
  size_t n_ = 0;
};

class Value {
 public:
  Value() = default;
  Value(bool b) : v_(b) {}
  Value(int n) : v_(Number::ofInt(n)) {}
  Value(long n) : v_(Number::ofInt(n)) {}
  Value(long long n) : v_(Number::ofInt(n)) {}
  Value(unsigned n) : v_(Number::ofInt(n)) {}
  Value(double d) : v_(Number::ofDouble(d)) {}
  Value(Number n) : v_(n) {}
  Value(Date d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(ArrayPtr a) : v_(std::move(a)) {}
  Value(BlockPtr b) : v_(std::move(b)) {}
  Value(ObjectPtr o) : v_(std::move(o)) {}
  template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T> && !std::is_same_v<T, Object>>>
  Value(std::shared_ptr<T> o) : v_(ObjectPtr(std::move(o))) {}

  static Value num(double d, int decimals, int width = 0) {
    return Value(Number::ofDouble(d, uint8_t(decimals), uint8_t(width)));
  }
  static Value array(std::vector<Value> items = {});
  static Value date(int y, int m, int d);  // empty date when invalid

  Type type() const { return Type(v_.index()); }
  bool isNil() const { return v_.index() == 0; }
  bool isLogical() const { return type() == Type::Logical; }
  bool isNumber() const { return type() == Type::Number; }
  bool isDate() const { return type() == Type::Date; }
  bool isString() const { return type() == Type::String; }
  bool isArray() const { return type() == Type::Array; }
  bool isBlock() const { return type() == Type::Block; }
  bool isObject() const { return type() == Type::Object; }

  // Typed access; a value of another type gives the zero of the asked type.
  bool asBool() const { auto p = std::get_if<bool>(&v_); return p && *p; }
  const Number& asNumber() const;
  double asDouble() const { auto p = std::get_if<Number>(&v_); return p ? p->asDouble() : 0.0; }
  int64_t asInt() const;  // truncates decimals
  Date asDate() const { auto p = std::get_if<Date>(&v_); return p ? *p : Date{}; }
  const std::string& asString() const;
  std::string& mutString();  // the value must be a string
  const ArrayPtr& asArray() const;
  const BlockPtr& asBlock() const;
  const ObjectPtr& asObject() const;
  template <class T> std::shared_ptr<T> as() const { return std::dynamic_pointer_cast<T>(asObject()); }

  // Type letter: U L N D C A B O
  char typeLetter() const;

 private:
  std::variant<std::monostate, bool, Number, Date, std::string, ArrayPtr, BlockPtr, ObjectPtr> v_;
};

struct Array {
  std::vector<Value> items;
  Array() = default;
  explicit Array(std::vector<Value> v) : items(std::move(v)) {}
};

// A stored action: a compiled expression block or a C++ callable.
struct Block {
  virtual ~Block() = default;
  virtual Value call(Args args) = 0;
  virtual std::string text() const { return "{|| ... }"; }  // source form when known
  Value operator()() { return call(Args()); }
  template <class... A> Value operator()(const A&... a) {
    Value v[] = {Value(a)...};
    return call(Args(v, sizeof...(A)));
  }
};

using NativeFn = std::function<Value(Args)>;
BlockPtr makeBlock(NativeFn fn, std::string text = {});
// Evaluates a value that may be a block (Eval semantics for "maybe a block").
Value evalIfBlock(const Value& v, Args args = {});

inline const Value* Args::end() const { return p_ + n_; }

inline const Value& nilValue() { static const Value nil; return nil; }

}  // namespace rt
