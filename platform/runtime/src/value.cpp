/*
 * Builds and reads the runtime's variant values. Args is a read-only view over an argument vector
 * in which missing positions read as nil. Dates are checked and stored as Julian day numbers. Each
 * accessor returns a shared zero, empty or null value when the variant holds another kind, instead
 * of failing. Native callbacks are wrapped as blocks, and evalIfBlock runs a block value or passes
 * any other value through.
 */
#include "rt/value.h"

#include <cmath>

#include "rt/object.h"

namespace rt {

// Keeps only a pointer and a count into the vector's storage, so the vector must outlive the Args
// and must not grow while the Args is in use.
Args::Args(const std::vector<Value>& v) : p_(v.data()), n_(v.size()) {}

bool Args::has(size_t i) const { return i < n_ && !p_[i].isNil(); }

// Positions past the end read as the shared nil value, so callers can index optional arguments
// without a bounds check.
const Value& Args::operator[](size_t i) const { return i < n_ ? p_[i] : nilValue(); }

Value Value::array(std::vector<Value> items) { return Value(std::make_shared<Array>(std::move(items))); }

Value Value::date(int y, int m, int d) {
  // Any out-of-range part gives the empty Date rather than an error. Day 0 is caught here, and
  // days beyond the month's length are caught just below.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return Value(Date{});
  static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int maxd = mdays[m - 1] + (m == 2 && leap ? 1 : 0);
  if (d > maxd) return Value(Date{});
  // Julian day number of a Gregorian date.
  int a = (14 - m) / 12;
  int yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  // Worked example: 2024-03-01 gives a=0, yy=6824, mm=0, jd=2460371. 2024-02-28 gives a=1,
  // yy=6823, mm=11, jd=2460369. They are two days apart because February of a leap year has 29
  // days.
  int32_t jd = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  return Value(Date{jd});
}

const Number& Value::asNumber() const {
  static const Number zero;
  auto p = std::get_if<Number>(&v_);
  return p ? *p : zero;
}

int64_t Value::asInt() const {
  auto p = std::get_if<Number>(&v_);
  if (!p) return 0;
  if (p->isInt) return p->i;
  double d = p->d;
  // NaN fails d == d and reads as 0. The clamps below keep the cast in range, because converting a
  // double beyond the int64 range is undefined.
  if (!(d == d)) return 0;
  if (d >= 9.2e18) return INT64_MAX;
  if (d <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(d);
}

const std::string& Value::asString() const {
  static const std::string empty;
  auto p = std::get_if<std::string>(&v_);
  return p ? *p : empty;
}

std::string& Value::mutString() { return std::get<std::string>(v_); }

const ArrayPtr& Value::asArray() const {
  static const ArrayPtr none;
  auto p = std::get_if<ArrayPtr>(&v_);
  return p ? *p : none;
}

const BlockPtr& Value::asBlock() const {
  static const BlockPtr none;
  auto p = std::get_if<BlockPtr>(&v_);
  return p ? *p : none;
}

const ObjectPtr& Value::asObject() const {
  static const ObjectPtr none;
  auto p = std::get_if<ObjectPtr>(&v_);
  return p ? *p : none;
}

char Value::typeLetter() const {
  // Indexed by the variant's alternative index, so this order must follow the order of the
  // alternatives declared for v_.
  static const char letters[] = {'U', 'L', 'N', 'D', 'C', 'A', 'B', 'O'};
  return letters[v_.index()];
}

namespace {
struct NativeBlock : Block {
  NativeFn fn;
  std::string src;
  Value call(Args args) override { return fn(args); }
  // Falls back to the base class text when the block was made without source text.
  std::string text() const override { return src.empty() ? Block::text() : src; }
};
}  // namespace

BlockPtr makeBlock(NativeFn fn, std::string text) {
  auto b = std::make_shared<NativeBlock>();
  b->fn = std::move(fn);
  b->src = std::move(text);
  return b;
}

Value evalIfBlock(const Value& v, Args args) {
  // Only a non-null block is called. Any other value, an empty block pointer included, comes back
  // unchanged.
  if (v.isBlock() && v.asBlock()) return v.asBlock()->call(args);
  return v;
}

}  // namespace rt
