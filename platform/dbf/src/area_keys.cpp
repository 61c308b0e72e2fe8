// Keys: values and record images turned into the key bytes of an order, and the parse
// of key and FOR expressions into plans read straight from the record.
#include <cstdlib>

#include "area.h"
#include "rt/text.h"
#include "rt/vars.h"

namespace rt::dbf {

namespace {

// Removes every space and tab and uppercases the rest. For example, " name + dtos(d)" becomes
// "NAME+DTOS(D)". Key and FOR text are compared and split in this form, and field lookups use it
// too.
std::string squeeze(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\t') r.push_back(c);
  return rt::upper(r);
}

// Strips one pair of parentheses enclosing the whole text.
void stripParens(std::string& s) {
  // Repeats while the whole text is wrapped, so "((A))" ends as "A". "(A)+(B)" is left alone:
  // depth returns to zero at the first ')' before the end, which marks the outer pair as not
  // enclosing.
  while (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
    int depth = 0;
    bool encloses = true;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '(') ++depth;
      else if (s[i] == ')' && --depth == 0 && i + 1 < s.size()) {
        encloses = false;
        break;
      }
    }
    if (!encloses) return;
    s = s.substr(1, s.size() - 2);
  }
}

// Erases everything up to and including the first "->", so "CLI->NOMBRE" becomes "NOMBRE".
void dropAlias(std::string& s) {
  size_t a = s.find("->");
  if (a != std::string::npos) s.erase(0, a + 2);
}

}  // namespace

// Number and date keys share one double encoding; a date is stored as its Julian day number.
// Character keys are cut to keyLen and then padded with spaces unless prefix is set. With keyLen
// 5, "AB" gives "AB   ", or just "AB" for a prefix seek. A number becomes its integer digits.
std::string WorkArea::valueToKey(const Value& v, char type, int keyLen, bool prefix) const {
  std::string k;
  if (type == 'N') {
    putKeyDouble(k, v.isDate() ? double(v.asDate().jd) : v.asDouble());
    return k;
  }
  if (type == 'D') {
    putKeyDouble(k, v.isDate() ? double(v.asDate().jd) : v.asDouble());
    return k;
  }
  if (v.isString()) k = v.asString();
  else if (v.isDate()) k = dateToDtos(v.asDate());
  else if (v.isLogical()) k.assign(1, v.asBool() ? 'T' : 'F');
  else if (v.isNumber()) k = std::to_string(v.asInt());
  if (k.size() > size_t(keyLen)) k.resize(size_t(keyLen));
  if (!prefix) k.resize(size_t(keyLen), ' ');
  return k;
}

// Native orders copy raw slices of the record image. Any other order evaluates its compiled key
// block on the image and converts the result.
std::string WorkArea::keyOf(OrderState& o, std::string_view image) {
  if (o.native) {
    std::string k;
    if (o.nativeType == 'C') {
      k.reserve(size_t(o.keyLen));
      for (auto& s : o.plan) k.append(image.data() + s.offset, size_t(s.len));
      k.resize(size_t(o.keyLen), ' ');
      return k;
    }
    // A native N or D order always has exactly one slice, because parseOrder accepts those types
    // only as the sole term.
    const Slice& s = o.plan[0];
    std::string raw(image.substr(size_t(s.offset), size_t(s.len)));
    if (o.nativeType == 'D') {
      Date d = dtosToDate(raw);
      putKeyDouble(k, double(d.jd));
    } else {
      // Converts the field's stored text. strtod skips leading blanks, and an all-blank field
      // reads as 0.
      putKeyDouble(k, std::strtod(raw.c_str(), nullptr));
    }
    return k;
  }
  return valueToKey(evalOnImage(o.keyBlock, image), o.keyType, o.keyLen, false);
}

// forKind 0 means there is no condition. Kind 1 is the not-deleted shortcut, which tests the
// deletion byte at offset 0. Kind 2 evaluates the FOR block. An empty image counts as included.
bool WorkArea::forOf(OrderState& o, std::string_view image) {
  if (o.forKind == 0) return true;
  if (o.forKind == 1) return image.empty() || image[0] != '*';
  return evalOnImage(o.forBlock, image).asBool();
}

// keyLen must be set before parsing, because keyOf relies on it. The bag is told the fill only
// after a successful parse.
bool WorkArea::prepareOrder(OrderState& o, const TagInfo& t) {
  o.keyLen = t.keyLen;
  if (!parseOrder(o, t.keyExpr, t.forExpr)) return false;
  o.bag->setFill(o.tag, o.fill());
  return true;
}

// Splits the key on '+' at parenthesis depth zero. "NAME+DTOS(DATE)" yields the slices {NAME
// offset, NAME len} and {DATE offset, 8}. Any term that is not a plain field switches the whole
// key to a compiled expression.
bool WorkArea::parseOrder(OrderState& o, std::string_view keyExpr, std::string_view forExpr) {
  // simple keys straight from the record
  std::string s = squeeze(keyExpr);
  stripParens(s);
  std::vector<std::string> terms;
  {
    int depth = 0;
    std::string cur;
    for (char c : s) {
      if (c == '(') ++depth;
      if (c == ')') --depth;
      if (c == '+' && depth == 0) {
        terms.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    terms.push_back(cur);
  }
  // An empty key expression is never native.
  o.native = !s.empty();
  o.plan.clear();
  o.nativeType = 'C';
  for (auto term : terms) {
    if (!o.native) break;
    stripParens(term);
    dropAlias(term);
    bool dtos = false;
    // DTOS() of a date field is read straight from the record's 8 stored characters.
    if (term.rfind("DTOS(", 0) == 0 && term.back() == ')') {
      term = term.substr(5, term.size() - 6);
      stripParens(term);
      dropAlias(term);
      dtos = true;
    }
    int idx = table_->fieldIndex(term);
    if (idx < 0) {
      o.native = false;
      break;
    }
    const FieldInfo& f = table_->fields()[size_t(idx)];
    if (dtos) {
      if (f.type != 'D') o.native = false;
      else o.plan.push_back({f.offset, 8, idx});
    } else if (f.type == 'C') {
      o.plan.push_back({f.offset, f.len, idx});
    } else if ((f.type == 'N' || f.type == 'D') && terms.size() == 1) {
      o.plan.push_back({f.offset, f.len, idx});
      o.nativeType = f.type;
    } else {
      o.native = false;
    }
  }
  if (o.native) {
    o.keyType = o.nativeType;
    o.keyBlock.reset();
  } else if (!o.keyBlock) {
    o.keyBlock = compileExpression(keyExpr);
    if (!o.keyBlock) return false;
  }
  if (!o.native) {
    // Evaluates the key once on a blank record just to learn its result type.
    Value v = evalOnImage(o.keyBlock, table_->blankRecord());
    o.keyType = v.isNumber() ? 'N' : v.isDate() ? 'D' : 'C';
  }
  std::string f = squeeze(forExpr);
  if (f.empty()) {
    o.forKind = o.forBlock ? 2 : 0;  // a condition given only as a block
  } else if (f == "!DELETED()" || f == ".NOT.DELETED()") {
    o.forKind = 1;
  } else {
    // As with the key, a FOR block that is already present is reused.
    if (!o.forBlock) o.forBlock = compileExpression(forExpr);
    if (!o.forBlock) return false;
    o.forKind = 2;
  }
  return true;
}

Value WorkArea::keyValue() {
  return guarded(Value(), [&]() -> Value {
    flush();
    OrderState* o = ord();
    if (!o || eof_) return Value();
    // A cached key whose length differs from keyLen, such as one that was cleared, is rebuilt from
    // the buffer.
    if (curKey_.size() != size_t(o->keyLen)) curKey_ = keyOf(*o, table_->buffer());
    if (o->keyType == 'C') return Value(curKey_);
    // Undoes the sortable double encoding on the 8 big-endian key bytes. A set top bit had only
    // the sign flipped, so it is cleared. Otherwise all bits were inverted, so they are inverted
    // back.
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | uint8_t(curKey_[size_t(i)]);
    if (bits & (uint64_t(1) << 63)) bits &= ~(uint64_t(1) << 63);
    else bits = ~bits;
    double d;
    std::memcpy(&d, &bits, 8);
    // A date key is truncated back to an integer Julian day.
    if (o->keyType == 'D') return Value(Date{int32_t(d)});
    return Value(d);
  });
}

}  // namespace rt::dbf
