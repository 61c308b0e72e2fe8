// Standard library: arrays.
#include <map>

#include "stdlib_util.h"

namespace rt::lib {

namespace {

// Element cap of 2^22 (4,194,304): ARRAY checks the product of its dimensions against it, while
// AADD and ASIZE check a single array's length.
constexpr int64_t kMaxArray = 1 << 22;

Value bound(const char* fn, Args a) {
  auto e = makeError(EG_BOUND, 1131, "Bound error", fn);
  e->args.assign(a.begin(), a.end());
  e->hasArgs = true;
  e->canSubstitute = true;
  return raise(e);
}

// Each element at level k is a fresh array built from the next dimension, so ARRAY(2, 3) gives two
// distinct three-element arrays of NIL; a zero dimension gives an empty array and leaves later
// dimensions unused.
Value makeDims(Args dims, size_t k) {
  int64_t n = dims[k].asInt();
  std::vector<Value> items(static_cast<size_t>(n));
  if (k + 1 < dims.size())
    for (auto& v : items) v = makeDims(dims, k + 1);
  return Value::array(std::move(items));
}

// Deep copy; an array met twice (shared or cyclic) is copied once.
Value cloneDeep(const Value& v, std::map<const Array*, ArrayPtr>& done) {
  // Non-arrays are returned as they are, so blocks and objects inside stay shared with the source.
  if (!v.isArray() || !v.asArray()) return v;
  const Array* src = v.asArray().get();
  if (auto it = done.find(src); it != done.end()) return Value(it->second);
  auto copy = std::make_shared<Array>();
  // The copy is recorded before its items are copied, so a cycle back to src resolves to this copy
  // instead of recursing forever.
  done[src] = copy;
  copy->items.reserve(src->items.size());
  for (auto& x : src->items) copy->items.push_back(cloneDeep(x, done));
  return Value(ArrayPtr(copy));
}

// Default order for ASort: by type, then by value.
bool defaultLess(const Value& a, const Value& b) {
  // Mixed types order by their Type value; strings compare bytewise without the exact setting, .F.
  // sorts before .T., and other types count as equal, which leaves them in input order.
  if (a.type() != b.type()) return a.type() < b.type();
  switch (a.type()) {
    case Type::String: return a.asString() < b.asString();
    case Type::Number: return a.asDouble() < b.asDouble();
    case Type::Date: return a.asDate().jd < b.asDate().jd;
    case Type::Logical: return !a.asBool() && b.asBool();
    default: return false;
  }
}

// Merge sort: safe with any comparison, even an inconsistent one.
template <class Less>
void mergeSort(std::vector<Value>& v, Less less) {
  // Bottom-up and stable: runs of width 1, 2, 4 and so on are merged into tmp and the buffers
  // swapped, and a tie takes the left element because less is asked whether the right one comes
  // first. Each pass writes every index of tmp, so the swap leaves a complete sequence in v.
  std::vector<Value> tmp(v.size());
  for (size_t width = 1; width < v.size(); width *= 2) {
    for (size_t lo = 0; lo < v.size(); lo += 2 * width) {
      size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        if (less(v[j], v[i])) tmp[k++] = v[j++];
        else tmp[k++] = v[i++];
      }
      while (i < mid) tmp[k++] = v[i++];
      while (j < hi) tmp[k++] = v[j++];
    }
    v.swap(tmp);
  }
}

// Range [start, start+count) of an array from 1-based start and optional count.
bool range(Args a, size_t si, size_t ci, size_t size, size_t& from, size_t& to) {
  // Starts below 1 are clamped to 1. A start past the end gives an empty range at the end and
  // reports true only for an empty array or a start of exactly size + 1. Count defaults to the
  // rest of the array and is cut at the end, so size 5, start 2, count 10 gives [1, 5).
  int64_t start = intArg(a, si, 1);
  if (start < 1) start = 1;
  if (size_t(start) > size) {
    from = to = size;
    return size == 0 || size_t(start) == size + 1;
  }
  int64_t count = intArg(a, ci, int64_t(size) - start + 1);
  if (count < 0) count = 0;
  from = size_t(start - 1);
  to = std::min(size, from + size_t(count));
  return true;
}

bool scanEqual(const Value& x, const Value& y) {
  // ASCAN matching needs identical types; strings compare in full regardless of the exact setting,
  // numbers by value as doubles, and arrays, blocks and objects by identity.
  if (x.type() != y.type()) return false;
  switch (x.type()) {
    case Type::Nil: return true;
    case Type::String: return x.asString() == y.asString();
    case Type::Number: return x.asDouble() == y.asDouble();
    case Type::Date: return x.asDate().jd == y.asDate().jd;
    case Type::Logical: return x.asBool() == y.asBool();
    case Type::Array: return x.asArray() == y.asArray();
    case Type::Block: return x.asBlock() == y.asBlock();
    case Type::Object: return x.asObject() == y.asObject();
  }
  return false;
}

}  // namespace

void registerArrays() {
  registerFunction("ARRAY", [](Args a) -> Value {
    if (a.size() == 0) return argErr("ARRAY", a);
    int64_t total = 1;
    for (auto& d : a) {
      // Dimensions must be non-negative numbers; a zero counts as 1 in the size check.
      if (!d.isNumber() || d.asInt() < 0) return argErr("ARRAY", a);
      total *= std::max<int64_t>(d.asInt(), 1);
      if (total > kMaxArray) return bound("ARRAY", a);
    }
    return makeDims(a, 0);
  });
  registerFunction("AADD", [](Args a) -> Value {
    if (!a[0].isArray() || !a[0].asArray()) return argErr("AADD", a);
    auto& items = a[0].asArray()->items;
    if (int64_t(items.size()) >= kMaxArray) return bound("AADD", a);
    // Appends in place and returns the added value, not the array.
    items.push_back(a[1]);
    return a[1];
  });
  registerFunction("ASIZE", [](Args a) -> Value {
    if (!a[0].isArray() || !a[0].asArray() || !a[1].isNumber()) return argErr("ASIZE", a);
    int64_t n = a[1].asInt();
    // A negative size empties the array; growing fills with NIL and shrinking drops trailing
    // items.
    if (n < 0) n = 0;
    if (n > kMaxArray) return bound("ASIZE", a);
    a[0].asArray()->items.resize(size_t(n));
    return a[0];
  });
  registerFunction("AINS", [](Args a) -> Value {
    if (!a[0].isArray() || !a[0].asArray()) return argErr("AINS", a);
    auto& items = a[0].asArray()->items;
    int64_t p = intArg(a, 1, 0);
    if (p >= 1 && size_t(p) <= items.size()) {
      // Inserting keeps the size: the last item is rotated into slot p and replaced by NIL, so {1,
      // 2, 3} with position 2 becomes {1, NIL, 2}. A position out of range changes nothing.
      std::rotate(items.begin() + (p - 1), items.end() - 1, items.end());
      items[size_t(p - 1)] = Value();
    }
    return a[0];
  });
  registerFunction("ADEL", [](Args a) -> Value {
    if (!a[0].isArray() || !a[0].asArray()) return argErr("ADEL", a);
    auto& items = a[0].asArray()->items;
    int64_t p = intArg(a, 1, 0);
    if (p >= 1 && size_t(p) <= items.size()) {
      // Deleting keeps the size by appending NIL, so {1, 2, 3} with position 1 becomes {2, 3,
      // NIL}.
      items.erase(items.begin() + (p - 1));
      items.emplace_back();
    }
    return a[0];
  });
  registerFunction("ATAIL", [](Args a) -> Value {
    if (!a[0].isArray() || !a[0].asArray()) return argErr("ATAIL", a);
    auto& items = a[0].asArray()->items;
    // An empty array gives NIL.
    return items.empty() ? Value() : items.back();
  });
  registerFunction("ACLONE", [](Args a) -> Value {
    // A non-array argument gives NIL.
    if (!a[0].isArray()) return Value();
    std::map<const Array*, ArrayPtr> done;
    return cloneDeep(a[0], done);
  });
  registerFunction("AFILL", [](Args a) -> Value {
    if (!a[0].isArray() || !a[0].asArray()) return argErr("AFILL", a);
    auto& items = a[0].asArray()->items;
    size_t from, to;
    // Arguments 3 and 4 are the 1-based start and count; the default fills the whole array.
    range(a, 2, 3, items.size(), from, to);
    for (size_t i = from; i < to; ++i) items[i] = a[1];
    return a[0];
  });
  registerFunction("ACOPY", [](Args a) -> Value {
    if (!a[0].isArray() || !a[0].asArray() || !a[1].isArray() || !a[1].asArray()) return argErr("ACOPY", a);
    // The source items are copied first, so copying within one array reads the original values.
    // The 1-based target position defaults to 1, and copying stops at the target's end without
    // growing it.
    std::vector<Value> src = a[0].asArray()->items;
    auto& dst = a[1].asArray()->items;
    size_t from, to;
    range(a, 2, 3, src.size(), from, to);
    int64_t tp = intArg(a, 4, 1);
    if (tp < 1) tp = 1;
    for (size_t i = from, j = size_t(tp - 1); i < to && j < dst.size(); ++i, ++j) dst[j] = src[i];
    return a[1];
  });
  registerFunction("ASCAN", [](Args a) -> Value {
    if (!a[0].isArray() || !a[0].asArray()) return Value(0);
    // Holding the array pointer keeps it alive while blocks run, and the loop rechecks the size
    // because a block may shrink the array. A match returns its 1-based index, and no match gives
    // 0.
    ArrayPtr arr = a[0].asArray();
    size_t from, to;
    range(a, 2, 3, arr->items.size(), from, to);
    bool isBlock = a[1].isBlock() && a[1].asBlock();
    for (size_t i = from; i < to && i < arr->items.size(); ++i) {
      if (isBlock) {
        Value x = arr->items[i];
        // A block matches when it returns logical true; any other result counts as no match.
        Value r = a[1].asBlock()->call(Args(&x, 1));
        if (r.isLogical() && r.asBool()) return Value((long long)i + 1);
      } else if (scanEqual(arr->items[i], a[1])) {
        return Value((long long)i + 1);
      }
    }
    return Value(0);
  });
  registerFunction("AEVAL", [](Args a) -> Value {
    if (!a[0].isArray() || !a[0].asArray() || !a[1].isBlock() || !a[1].asBlock()) return argErr("AEVAL", a);
    ArrayPtr arr = a[0].asArray();
    BlockPtr b = a[1].asBlock();
    size_t from, to;
    range(a, 2, 3, arr->items.size(), from, to);
    for (size_t i = from; i < to && i < arr->items.size(); ++i) {
      // The block receives each item and its 1-based index; its results are discarded, and the
      // array is returned.
      Value args[2] = {arr->items[i], Value((long long)i + 1)};
      b->call(Args(args, 2));
    }
    return a[0];
  });
  registerFunction("ASORT", [](Args a) -> Value {
    if (!a[0].isArray() || !a[0].asArray()) return argErr("ASORT", a);
    ArrayPtr arr = a[0].asArray();
    size_t from, to;
    range(a, 1, 2, arr->items.size(), from, to);
    // The range is sorted in a copy and written back; a block in argument 4 gets two items and
    // returns true when the first should come before the second.
    std::vector<Value> part(arr->items.begin() + from, arr->items.begin() + to);
    if (a[3].isBlock() && a[3].asBlock()) {
      BlockPtr b = a[3].asBlock();
      mergeSort(part, [&](const Value& x, const Value& y) {
        Value args[2] = {x, y};
        Value r = b->call(Args(args, 2));
        return r.isLogical() && r.asBool();
      });
    } else {
      mergeSort(part, defaultLess);
    }
    // A comparison block may have shrunk the array during the sort, so the copy back happens only
    // while the range still fits.
    if (arr->items.size() >= to)
      std::copy(part.begin(), part.end(), arr->items.begin() + from);
    return a[0];
  });
}

}  // namespace rt::lib
