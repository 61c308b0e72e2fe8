#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

#include "dbf/engine.h"
#include "dbf/path.h"
#include "format.h"
#include "io.h"
#include "rt/error.h"
#include "rt/settings.h"
#include "rt/text.h"
#include "rt/vars.h"

namespace rt::dbf {

using io::Failure;

namespace {

ExprCompiler& compilerSlot() {
  static ExprCompiler c;
  return c;
}

BlockPtr compileExpr(std::string_view text) {
  auto& c = compilerSlot();
  return c ? c(text) : rt::compile(text);
}

std::string squeeze(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\t') r.push_back(c);
  return rt::upper(r);
}

// Strips one pair of parentheses enclosing the whole text.
void stripParens(std::string& s) {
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

void dropAlias(std::string& s) {
  size_t a = s.find("->");
  if (a != std::string::npos) s.erase(0, a + 2);
}

void putKeyDouble(std::string& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  if (bits & (uint64_t(1) << 63)) bits = ~bits;
  else bits |= uint64_t(1) << 63;
  for (int i = 7; i >= 0; --i) out.push_back(char(uint8_t(bits >> (8 * i))));
}

void raiseFailure(const Failure& e) {
  auto err = makeError(e.genCode, 1000 + e.genCode, e.description, {}, driverName());
  err->fileName = e.file;
  err->osCode = e.osCode;
  err->canDefault = true;
  raise(err);
}

template <class R, class F>
R guarded(R def, F&& f) {
  try {
    return f();
  } catch (const Failure& e) {
    raiseFailure(e);
    return def;
  }
}

// A move that fails on a damaged file first puts the area at end of file (onFail), so a
// walk to EOF() ends.
template <class R, class F, class G>
R guardedMove(R def, F&& f, G&& onFail) {
  try {
    return f();
  } catch (const Failure& e) {
    onFail();
    raiseFailure(e);
    return def;
  }
}

Value raiseDb(int gen, const std::string& desc, const std::string& file, const std::string& op = {}, int os = 0,
              bool canRetry = false) {
  auto e = makeError(gen, 1000 + gen, desc, op, driverName());
  e->fileName = file;
  e->osCode = os;
  e->canDefault = true;
  e->canRetry = canRetry;
  return raise(e);
}

}  // namespace

void setExprCompiler(ExprCompiler c) { compilerSlot() = std::move(c); }
BlockPtr compileExpression(std::string_view text) { return compileExpr(text); }

// ---------------------------------------------------------------- basics

WorkArea::WorkArea(int number, std::unique_ptr<Table> t, std::string alias)
    : number_(number), table_(std::move(t)), alias_(std::move(alias)) {}

WorkArea::~WorkArea() {
  try {
    flush();
    settleStamps();
    table_->unlockAll();
  } catch (const Failure&) {
  }
}

// Write guards on every bag of the area, taken in path order (so two writers never wait
// for each other), with the stamps showing `state` until settle().
class WorkArea::BagGuards {
 public:
  BagGuards(WorkArea& w, uint32_t state) {
    std::vector<CdxFile*> bags;
    for (auto& b : w.bags_) bags.push_back(b.get());
    std::sort(bags.begin(), bags.end(), [](CdxFile* a, CdxFile* b) { return a->path() < b->path(); });
    uint32_t count = 0;
    for (CdxFile* b : bags) {
      guards_.push_back(std::make_unique<CdxFile::Guard>(*b, true));
      if (guards_.size() == 1) count = w.table_->recCount(true);
      CdxFile::Stamp st = b->readStamp();
      // a bag already behind its table keeps saying so
      bool behind = st.present && (st.state != 0 || st.count != count);
      entries_.push_back({b, st, behind});
      b->writeStamp(st.present ? st.count : count, state);
    }
  }
  void settle(uint32_t count) {
    for (auto& e : entries_) e.bag->writeStamp(e.behind ? e.before.count : count, e.behind ? e.before.state : 0);
  }
  ~BagGuards() {
    while (!guards_.empty()) guards_.pop_back();
  }

 private:
  struct Entry {
    CdxFile* bag;
    CdxFile::Stamp before;
    bool behind;
  };
  std::vector<std::unique_ptr<CdxFile::Guard>> guards_;
  std::vector<Entry> entries_;
};

void WorkArea::markSession() {
  if (sessionMarked_ || table_->shared() || table_->readOnly() || bags_.empty()) return;
  uint32_t count = table_->recCount(false);
  for (auto& b : bags_) {
    CdxFile::Guard g(*b, true);
    CdxFile::Stamp st = b->readStamp();
    b->writeStamp(st.present ? st.count : count, format::kStampSession);
  }
  sessionMarked_ = true;
}

void WorkArea::settleStamps() {
  if (!sessionMarked_) return;
  table_->flush();
  uint32_t count = table_->recCount(false);
  for (auto& b : bags_) {
    CdxFile::Guard g(*b, true);
    b->writeStamp(count, 0);
  }
  sessionMarked_ = false;
}

void WorkArea::checkBehind(CdxFile& b, std::vector<OrderState>& states) {
  bool behind;
  {
    CdxFile::Guard g(b, false);
    CdxFile::Stamp st = b.readStamp();
    behind = st.present && (st.state != 0 || st.count != table_->recCount(true));
  }
  if (!behind) return;
  // a writer stopped part-way: rebuild the tags when nobody else holds the file
  if (!table_->readOnly() && b.tryExclusive()) {
    auto nb = buildBeside(b, states, "ORDLISTADD");
    std::string err;
    if (nb) {
      std::string tmp = nb->path();
      if (!b.replaceWith(std::move(nb), err)) ::unlink(tmp.c_str());
    }
    b.restoreShared();
    return;
  }
  static std::set<std::string> warned;
  if (!warned.insert(b.path()).second) return;
  auto e = makeError(EG_CORRUPTION, 1000 + EG_CORRUPTION,
                     W("El índice no está al día con su tabla; ejecute \"Mantenimiento general\" para reconstruirlo"),
                     "ORDLISTADD", driverName());
  e->fileName = b.path();
  e->severity = ES_WARNING;
  e->canDefault = true;
  raise(e);
}

void WorkArea::raiseFailure(int gen, const std::string& desc, const std::string& file, int os) {
  raiseDb(gen, desc, file, {}, os);
}

uint32_t WorkArea::recCount() {
  flush();
  return table_->recCount(true);
}

Value WorkArea::evalHere(const BlockPtr& b) {
  if (!b) return Value();
  Engine& en = engine();
  int prev = en.selectArea(number_);
  struct Restore {
    Engine& en;
    int prev;
    ~Restore() { en.selectArea(prev); }
  } restore{en, prev};
  return b->call({});
}

Value WorkArea::evalOnImage(const BlockPtr& b, std::string_view image) {
  std::string& buf = table_->buffer();
  if (image.data() == buf.data() && image.size() == buf.size()) {
    Engine& en = engine();
    WorkArea* prevKey = en.keyArea;
    en.keyArea = this;
    struct R {
      Engine& en;
      WorkArea* k;
      ~R() { en.keyArea = k; }
    } r{en, prevKey};
    return evalHere(b);
  }
  std::string saved = std::move(buf);
  buf.assign(image.data(), image.size());
  struct Restore {
    std::string& buf;
    std::string& saved;
    ~Restore() { buf = std::move(saved); }
  } restore{buf, saved};
  Engine& en = engine();
  WorkArea* prevKey = en.keyArea;
  en.keyArea = this;
  struct R {
    Engine& en;
    WorkArea* k;
    ~R() { en.keyArea = k; }
  } r{en, prevKey};
  return evalHere(b);
}

// ---------------------------------------------------------------- keys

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
  else if (v.isLogical()) k = v.asBool() ? "T" : "F";
  else if (v.isNumber()) k = std::to_string(v.asInt());
  if (k.size() > size_t(keyLen)) k.resize(size_t(keyLen));
  if (!prefix) k.resize(size_t(keyLen), ' ');
  return k;
}

std::string WorkArea::keyOf(OrderState& o, std::string_view image) {
  if (o.native) {
    std::string k;
    if (o.nativeType == 'C') {
      k.reserve(size_t(o.keyLen));
      for (auto& s : o.plan) k.append(image.data() + s.offset, size_t(s.len));
      k.resize(size_t(o.keyLen), ' ');
      return k;
    }
    const Slice& s = o.plan[0];
    std::string raw(image.substr(size_t(s.offset), size_t(s.len)));
    if (o.nativeType == 'D') {
      Date d = dtosToDate(raw);
      putKeyDouble(k, double(d.jd));
    } else {
      putKeyDouble(k, std::strtod(raw.c_str(), nullptr));
    }
    return k;
  }
  return valueToKey(evalOnImage(o.keyBlock, image), o.keyType, o.keyLen, false);
}

bool WorkArea::forOf(OrderState& o, std::string_view image) {
  if (o.forKind == 0) return true;
  if (o.forKind == 1) return image.empty() || image[0] != '*';
  return evalOnImage(o.forBlock, image).asBool();
}

bool WorkArea::prepareOrder(OrderState& o, const TagInfo& t) {
  o.keyLen = t.keyLen;
  if (!parseOrder(o, t.keyExpr, t.forExpr)) return false;
  o.bag->setFill(o.tag, o.keyType == 'C' ? ' ' : '\0');
  return true;
}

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
  o.native = !s.empty();
  o.plan.clear();
  o.nativeType = 'C';
  for (auto term : terms) {
    if (!o.native) break;
    stripParens(term);
    dropAlias(term);
    bool dtos = false;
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
    o.keyBlock = compileExpr(keyExpr);
    if (!o.keyBlock) return false;
  }
  if (!o.native) {
    Value v = evalOnImage(o.keyBlock, table_->blankRecord());
    o.keyType = v.isNumber() ? 'N' : v.isDate() ? 'D' : 'C';
  }
  std::string f = squeeze(forExpr);
  if (f.empty()) {
    o.forKind = o.forBlock ? 2 : 0;  // a condition given only as a block
  } else if (f == "!DELETED()" || f == ".NOT.DELETED()") {
    o.forKind = 1;
  } else {
    if (!o.forBlock) o.forBlock = compileExpr(forExpr);
    if (!o.forBlock) return false;
    o.forKind = 2;
  }
  return true;
}

// ---------------------------------------------------------------- scope and cursors

bool WorkArea::inScope(OrderState& o, std::string_view key) const {
  const TagInfo& t = o.bag->tags()[size_t(o.tag)];
  bool hasLo = t.descending ? o.hasBottom : o.hasTop;
  bool hasHi = t.descending ? o.hasTop : o.hasBottom;
  const std::string& lo = t.descending ? o.bottom : o.top;
  const std::string& hi = t.descending ? o.top : o.bottom;
  if (hasLo && std::memcmp(key.data(), lo.data(), std::min(lo.size(), key.size())) < 0) return false;
  if (hasHi && std::memcmp(key.data(), hi.data(), std::min(hi.size(), key.size())) > 0) return false;
  return true;
}

bool WorkArea::physLo(OrderState& o, CdxCursor& c) {
  const TagInfo& t = o.bag->tags()[size_t(o.tag)];
  bool hasLo = t.descending ? o.hasBottom : o.hasTop;
  const std::string& lo = t.descending ? o.bottom : o.top;
  bool ok = hasLo ? o.bag->seekBound(o.tag, lo, 0, false, c) : o.bag->first(o.tag, c);
  return ok && inScope(o, o.bag->key(o.tag, c, nullptr));
}

bool WorkArea::physHi(OrderState& o, CdxCursor& c) {
  const TagInfo& t = o.bag->tags()[size_t(o.tag)];
  bool hasHi = t.descending ? o.hasTop : o.hasBottom;
  const std::string& hi = t.descending ? o.top : o.bottom;
  bool ok;
  if (hasHi) {
    ok = o.bag->seekBound(o.tag, hi, 0xFFFFFFFF, true, c);
    ok = ok ? o.bag->prev(o.tag, c) : o.bag->last(o.tag, c);
  } else {
    ok = o.bag->last(o.tag, c);
  }
  return ok && inScope(o, o.bag->key(o.tag, c, nullptr));
}

bool WorkArea::logFirst(OrderState& o, CdxCursor& c) {
  return o.bag->tags()[size_t(o.tag)].descending ? physHi(o, c) : physLo(o, c);
}

bool WorkArea::logLast(OrderState& o, CdxCursor& c) {
  return o.bag->tags()[size_t(o.tag)].descending ? physLo(o, c) : physHi(o, c);
}

bool WorkArea::logStep(OrderState& o, CdxCursor& c, bool forward) {
  bool phys = forward != o.bag->tags()[size_t(o.tag)].descending;
  bool ok = phys ? o.bag->next(o.tag, c) : o.bag->prev(o.tag, c);
  return ok && inScope(o, o.bag->key(o.tag, c, nullptr));
}

bool WorkArea::positionCursor(OrderState& o, CdxCursor& c, bool& exact) {
  if (cursorBag_ == o.bag && cursorGen_ == o.bag->generation() && cursor_.valid()) {
    c = cursor_;
    exact = true;
    return true;
  }
  exact = false;
  if (!o.bag->seekBound(o.tag, curKey_, recno_, false, c)) return false;
  uint32_t r;
  std::string_view k = o.bag->key(o.tag, c, &r);
  exact = r == recno_ && k == curKey_;
  return true;
}

void WorkArea::checkKeyRecord(const OrderState& o, uint32_t r) {
  if (r != 0 && (r <= table_->recCount(false) || r <= table_->recCount(true))) return;
  throw Failure{EG_CORRUPTION, W("Índice dañado (clave de un registro que la tabla no tiene)"), o.bag->path()};
}

void WorkArea::takeCursor(OrderState& o, const CdxCursor& c, bool ahead) {
  uint32_t r;
  curKey_ = o.bag->key(o.tag, c, &r);
  checkKeyRecord(o, r);
  cursor_ = c;
  cursorBag_ = o.bag;
  cursorGen_ = o.bag->generation();
  // walking the order, the records of the next entries are read next
  for (int step = 1; ahead && step <= 8; ++step) {
    CdxCursor n{c.leaf, c.idx + (o.bag->tags()[size_t(o.tag)].descending ? -step : step)};
    uint32_t nr = o.bag->recnoAt(o.tag, n);
    if (!nr) break;
    table_->prefetch(nr);
  }
  loadRecord(r);
}

bool WorkArea::loadRecord(uint32_t r) {
  if (r > table_->recCount(false)) table_->recCount(true);
  recno_ = r;
  eof_ = false;
  return table_->readRecord(r);
}

void WorkArea::failToEof() {
  eof_ = bof_ = true;
  found_ = false;
  curKey_.clear();
  cursor_ = CdxCursor{};
  try {
    setEof();
  } catch (const Failure&) {
    recno_ = table_->recCount(false) + 1;
    table_->buffer() = table_->blankRecord();
  }
}

void WorkArea::setEof() {
  recno_ = table_->recCount(true) + 1;
  table_->readRecord(recno_);
  eof_ = true;
  curKey_.clear();
  cursor_ = CdxCursor{};
}

bool WorkArea::visible() {
  if (eof_) return false;
  if (settings().deleted && table_->deleted()) return false;
  if (filter_) return evalHere(filter_).asBool();
  return true;
}

void WorkArea::syncRelations() {
  static int depth = 0;
  if (relations_.empty() || depth > 8) return;
  ++depth;
  struct D {
    ~D() { --depth; }
  } d;
  for (auto& r : relations_) {
    WorkArea* child = engine().area(r.child);
    if (!child) continue;
    Value v = eof_ ? Value() : evalHere(r.expr);
    if (eof_) {
      child->flush();
      child->setEof();
    } else if (child->order_) {
      child->seek(v, false, false);
    } else {
      child->goTo(uint32_t(std::max<int64_t>(0, v.asInt())));
    }
  }
}

// ---------------------------------------------------------------- navigation

void WorkArea::goTop() {
  guardedMove(0, [&] {
    flush();
    found_ = false;
    bof_ = false;
    if (OrderState* o = ord()) {
      CdxFile::Guard g(*o->bag, false);
      CdxCursor c;
      bool ok = logFirst(*o, c);
      while (ok) {
        takeCursor(*o, c);
        if (visible()) break;
        ok = logStep(*o, c, true);
      }
      if (!ok) setEof();
    } else {
      uint32_t n = table_->recCount(true), r = 1;
      for (; r <= n; ++r) {
        loadRecord(r);
        if (visible()) break;
      }
      if (r > n) setEof();
    }
    if (eof_) bof_ = true;
    syncRelations();
    return 0;
  }, [&] { failToEof(); });
}

void WorkArea::goBottom() {
  guardedMove(0, [&] {
    flush();
    found_ = false;
    bof_ = false;
    if (OrderState* o = ord()) {
      CdxFile::Guard g(*o->bag, false);
      CdxCursor c;
      bool ok = logLast(*o, c);
      while (ok) {
        takeCursor(*o, c);
        if (visible()) break;
        ok = logStep(*o, c, false);
      }
      if (!ok) setEof();
    } else {
      uint32_t r = table_->recCount(true);
      for (; r >= 1; --r) {
        loadRecord(r);
        if (visible()) break;
      }
      if (r == 0) setEof();
    }
    if (eof_) bof_ = true;
    syncRelations();
    return 0;
  }, [&] { failToEof(); });
}

void WorkArea::goTo(uint32_t r) {
  guarded(0, [&] {
    flush();
    found_ = false;
    bof_ = false;
    uint32_t n = table_->recCount(true);
    if (r == 0 || r > n) {
      setEof();
    } else {
      loadRecord(r);
      cursor_ = CdxCursor{};
      if (OrderState* o = ord()) curKey_ = keyOf(*o, table_->buffer());
    }
    syncRelations();
    return 0;
  });
}

long WorkArea::skipNatural(long n) {
  long moved = 0;
  int dir = n > 0 ? 1 : -1;
  long remaining = n > 0 ? n : -n;
  uint32_t count = table_->recCount(false);
  int64_t r = eof_ ? int64_t(count) + 1 : int64_t(recno_);
  if (eof_ && dir < 0) r = int64_t(table_->recCount(true)) + 1;
  while (remaining > 0) {
    r += dir;
    if (r > int64_t(count)) count = table_->recCount(true);
    if (r < 1 || r > int64_t(count)) break;
    loadRecord(uint32_t(r));
    if (visible()) {
      --remaining;
      ++moved;
    }
  }
  if (remaining > 0) {
    if (dir > 0) {
      setEof();
    } else {
      // stay on the first visible record, with BOF set
      uint32_t c = table_->recCount(false), q = 1;
      for (; q <= c; ++q) {
        loadRecord(q);
        if (visible()) break;
      }
      if (q > c) setEof();
      bof_ = true;
    }
  }
  return dir * moved;
}

long WorkArea::skipIndexed(long n) {
  OrderState& o = *ord();
  CdxFile::Guard g(*o.bag, false);
  const bool desc = o.bag->tags()[size_t(o.tag)].descending;
  int dir = n > 0 ? 1 : -1;
  long remaining = n > 0 ? n : -n;
  long moved = 0;
  CdxCursor c;
  bool have;
  if (eof_) {
    if (dir > 0) return 0;
    have = logLast(o, c);
  } else {
    bool exact;
    bool physForward = (dir > 0) != desc;
    bool ok = positionCursor(o, c, exact);
    if (exact) {
      have = logStep(o, c, dir > 0);
    } else if (physForward) {
      have = ok && inScope(o, o.bag->key(o.tag, c, nullptr));
    } else {
      have = ok ? o.bag->prev(o.tag, c) : o.bag->last(o.tag, c);
      have = have && inScope(o, o.bag->key(o.tag, c, nullptr));
    }
  }
  while (have) {
    takeCursor(o, c, true);
    if (visible()) {
      ++moved;
      if (--remaining == 0) break;
    }
    have = logStep(o, c, dir > 0);
  }
  if (remaining > 0) {
    if (dir > 0) {
      setEof();
    } else {
      bool ok = logFirst(o, c);
      while (ok) {
        takeCursor(o, c);
        if (visible()) break;
        ok = logStep(o, c, true);
      }
      if (!ok) setEof();
      bof_ = true;
    }
  }
  return dir * moved;
}

long WorkArea::skip(long n) {
  return guardedMove(0L, [&] {
    flush();
    found_ = false;
    if (n == 0) {
      if (!eof_) table_->readRecord(recno_);
      return 0L;
    }
    bof_ = false;
    long moved = ord() ? skipIndexed(n) : skipNatural(n);
    syncRelations();
    return moved;
  }, [&] { failToEof(); });
}

bool WorkArea::seek(const Value& value, bool soft, bool last) {
  return guardedMove(false, [&] {
    flush();
    OrderState* o = ord();
    if (!o) {
      raiseDb(EG_NOORDER, W("No hay un orden activo para buscar"), table_->path(), "DBSEEK");
      return false;
    }
    bool matched = false;
    {
    CdxFile::Guard g(*o->bag, false);
    const bool desc = o->bag->tags()[size_t(o->tag)].descending;
    std::string key = valueToKey(value, o->keyType, o->keyLen, true);
    bool wantLastPhys = last != desc;
    CdxCursor c;
    bool ok;
    if (!wantLastPhys) {
      ok = o->bag->seekBound(o->tag, key, 0, false, c);
      if (ok && desc) {
        // soft position for a descending walk is the entry before the bound
        bool match = o->bag->key(o->tag, c, nullptr).substr(0, key.size()) == key;
        if (!match) {
          CdxCursor p = c;
          ok = o->bag->prev(o->tag, p);
          if (ok) c = p;
        }
      } else if (!ok && desc) {
        ok = o->bag->last(o->tag, c);
      }
    } else {
      CdxCursor ub;
      bool okUb = o->bag->seekBound(o->tag, key, 0xFFFFFFFF, true, ub);
      c = ub;
      ok = okUb ? o->bag->prev(o->tag, c) : o->bag->last(o->tag, c);
      if (ok && !desc && o->bag->key(o->tag, c, nullptr).substr(0, key.size()) != key) {
        // ascending, seeking the last: the soft position is the entry after
        c = ub;
        ok = okUb;
      }
    }
    bool isIn = ok && inScope(*o, o->bag->key(o->tag, c, nullptr));
    if (isIn) {
      takeCursor(*o, c);
      bool have = true;
      while (have && !visible()) have = logStep(*o, c, !last) && (takeCursor(*o, c), true);
      if (have) matched = curKey_.compare(0, key.size(), key) == 0;
      isIn = have;
    }
    bof_ = false;
    found_ = matched;
    if (!matched && !(soft && isIn)) setEof();
    }
    syncRelations();  // outside the index guard: the related areas may write
    return matched;
  }, [&] { failToEof(); });
}

// ---------------------------------------------------------------- fields and records

Value WorkArea::fieldGet(int pos) {
  if (pos < 1 || pos > fieldCount()) {
    return raiseDb(EG_ARG, W("Número de campo fuera de rango"), table_->path(), "FIELDGET");
  }
  return guarded(Value(), [&] { return table_->getField(pos - 1); });
}

bool WorkArea::fieldPut(int pos, const Value& v) {
  if (pos < 1 || pos > fieldCount()) {
    raiseDb(EG_ARG, W("Número de campo fuera de rango"), table_->path(), "FIELDPUT");
    return false;
  }
  if (eof_) return false;
  if (table_->readOnly()) {
    raiseDb(EG_READONLY, W("La tabla está abierta sólo para lectura"), table_->path(), "FIELDPUT");
    return false;
  }
  if (table_->shared() && !table_->recordLocked(recno_)) {
    raiseDb(EG_UNLOCKED, W("El registro no está bloqueado"), table_->path(), "FIELDPUT");
    return false;
  }
  return guarded(false, [&] {
    std::string before;
    if (!dirty_ && !appended_) before = table_->buffer();
    int code = table_->putField(pos - 1, v);
    if (code) {
      const FieldInfo& f = table_->fields()[size_t(pos - 1)];
      raiseDb(code,
              code == EG_DATAWIDTH ? W("El valor no cabe en el campo ") + f.name
                                   : W("Tipo de dato incorrecto para el campo ") + f.name,
              table_->path(), "FIELDPUT");
      return false;
    }
    if (!dirty_) {
      if (!appended_) orig_ = std::move(before);
      dirty_ = true;
    }
    return true;
  });
}

void WorkArea::flush() {
  if (!dirty_) return;
  dirty_ = false;
  bool wasAppend = appended_;
  appended_ = false;
  std::string old = std::move(orig_);
  orig_.clear();
  if (recno_ == 0 || recno_ > table_->recCount(false)) return;
  if (orders_.empty()) {
    table_->writeRecord(recno_, table_->buffer());
    return;
  }
  const std::string img = table_->buffer();
  if (table_->shared()) {
    // the record and its keys change together under every bag's write guard, the stamp
    // naming the record meanwhile
    BagGuards g(*this, recno_);
    table_->writeRecord(recno_, img);
    for (auto& o : orders_) maintain(o, wasAppend ? nullptr : &old, img, recno_);
    g.settle(table_->recCount(false));
  } else {
    markSession();
    table_->writeRecord(recno_, img);
    for (auto& o : orders_) maintain(o, wasAppend ? nullptr : &old, img, recno_);
  }
  if (OrderState* o = ord()) {
    curKey_ = keyOf(*o, img);
    cursor_ = CdxCursor{};
  }
}

void WorkArea::maintain(OrderState& o, const std::string* oldImg, const std::string& newImg, uint32_t recno) {
  bool oldIn = oldImg && forOf(o, *oldImg);
  std::string ok = oldIn ? keyOf(o, *oldImg) : std::string();
  bool newIn = forOf(o, newImg);
  std::string nk = newIn ? keyOf(o, newImg) : std::string();
  if (oldIn == newIn && (!oldIn || ok == nk)) return;
  const bool unique = o.bag->tags()[size_t(o.tag)].unique();
  CdxFile::Guard g(*o.bag, true);
  if (oldIn) {
    bool removed = o.bag->remove(o.tag, ok, recno);
    if (removed && unique) uniqueRefill(o, ok, recno);
  }
  if (newIn) {
    if (unique) {
      CdxCursor c;
      if (o.bag->seekBound(o.tag, nk, 0, false, c)) {
        uint32_t r2;
        std::string_view k = o.bag->key(o.tag, c, &r2);
        if (k == nk) {
          if (r2 < recno) return;
          o.bag->remove(o.tag, nk, r2);
        }
      }
    }
    o.bag->insert(o.tag, nk, recno);
  }
}

void WorkArea::uniqueRefill(OrderState& o, const std::string& key, uint32_t except) {
  uint32_t n = table_->recCount(false);
  std::string block;
  const size_t rl = size_t(table_->recordLength());
  for (uint32_t first = 1; first <= n; first += 512) {
    uint32_t got = table_->readBlock(first, 512, block);
    for (uint32_t i = 0; i < got; ++i) {
      uint32_t r = first + i;
      if (r == except) continue;
      std::string_view img(block.data() + i * rl, rl);
      if (forOf(o, img) && keyOf(o, img) == key) {
        o.bag->insert(o.tag, key, r);
        return;
      }
    }
    if (got == 0) break;
  }
}

bool WorkArea::append(bool releaseLocks) {
  return guarded(false, [&] {
    flush();
    if (table_->readOnly()) {
      raiseDb(EG_READONLY, W("La tabla está abierta sólo para lectura"), table_->path(), "DBAPPEND");
      return false;
    }
    if (releaseLocks) table_->unlockAll();
    uint32_t r;
    // shared with orders: the new record gets its blank keys while every bag is held, so
    // the index never lags the table; the record's own keys follow at its write
    const bool keysNow = table_->shared() && !orders_.empty();
    for (;;) {
      if (keysNow) {
        BagGuards g(*this, format::kStampAppend);
        r = table_->appendBlank();
        if (r) {
          const std::string blank = table_->blankRecord();
          for (auto& o : orders_) maintain(o, nullptr, blank, r);
        }
        // refused (the file locked by another user): nothing changed, the stamps go back
        g.settle(table_->recCount(false));
      } else {
        r = table_->appendBlank();
      }
      if (r) break;
      auto e = makeError(EG_APPENDLOCK, 1000 + EG_APPENDLOCK, W("No se pudo bloquear el registro nuevo"), "DBAPPEND",
                         driverName());
      e->fileName = table_->path();
      e->canDefault = true;
      e->canRetry = true;
      if (!raiseRetry(e)) {
        engine().setNetErr(true);
        return false;
      }
    }
    engine().setNetErr(false);
    recno_ = r;
    table_->readRecord(r);
    eof_ = bof_ = found_ = false;
    dirty_ = true;
    appended_ = !keysNow;
    orig_.clear();
    if (keysNow) orig_ = table_->buffer();
    cursor_ = CdxCursor{};
    if (OrderState* o = ord()) curKey_ = keyOf(*o, table_->buffer());
    return true;
  });
}

bool WorkArea::deleteRecord() {
  if (eof_) return false;
  if (table_->shared() && !table_->recordLocked(recno_)) {
    raiseDb(EG_UNLOCKED, W("El registro no está bloqueado"), table_->path(), "DBDELETE");
    return false;
  }
  if (table_->readOnly()) {
    raiseDb(EG_READONLY, W("La tabla está abierta sólo para lectura"), table_->path(), "DBDELETE");
    return false;
  }
  return guarded(false, [&] {
    if (!dirty_) {
      if (!appended_) orig_ = table_->buffer();
      dirty_ = true;
    }
    table_->buffer()[0] = '*';
    flush();
    return true;
  });
}

bool WorkArea::recall() {
  if (eof_) return false;
  if (table_->shared() && !table_->recordLocked(recno_)) {
    raiseDb(EG_UNLOCKED, W("El registro no está bloqueado"), table_->path(), "DBRECALL");
    return false;
  }
  return guarded(false, [&] {
    if (!dirty_) {
      if (!appended_) orig_ = table_->buffer();
      dirty_ = true;
    }
    table_->buffer()[0] = ' ';
    flush();
    return true;
  });
}

void WorkArea::commit() {
  guarded(0, [&] {
    flush();
    table_->flush();
    settleStamps();
    return 0;
  });
}

bool WorkArea::rewriteTable(const std::vector<uint32_t>& keep, const char* op) {
  std::string err;
  if (!table_->stageRewrite(keep, err)) {
    raiseDb(EG_WRITE, err, table_->path(), op);
    return false;
  }
  // the indexes are rebuilt from the new records beside the old ones; then the memo, the
  // indexes and last the table are renamed, as one set (see commitRenames)
  sessionMarked_ = false;
  std::vector<std::unique_ptr<CdxFile>> fresh;
  auto pairs = table_->stagedRenames();
  auto dropFresh = [&] {
    for (auto& nb : fresh) ::unlink(nb->path().c_str());
  };
  try {
    for (auto& b : bags_) {
      auto nb = buildBeside(*b, orders_, op);
      if (!nb) {
        dropFresh();
        table_->abandonStage();
        return false;
      }
      pairs.insert(pairs.end() - 1, {nb->path(), b->path()});
      fresh.push_back(std::move(nb));
    }
  } catch (...) {
    dropFresh();
    table_->abandonStage();
    throw;
  }
  if (!commitRenames(table_->path(), pairs, err)) {
    dropFresh();
    table_->abandonStage();
    raiseDb(EG_WRITE, err, table_->path(), op);
    return false;
  }
  table_->finishStage();
  for (size_t i = 0; i < bags_.size(); ++i) bags_[i]->adopt(std::move(fresh[i]));
  cursor_ = CdxCursor{};
  return true;
}

bool WorkArea::pack() {
  if (table_->shared()) {
    raiseDb(EG_SHARED, W("Se requiere uso exclusivo de la tabla"), table_->path(), "PACK");
    return false;
  }
  return guarded(false, [&] {
    flush();
    std::vector<uint32_t> keep;
    uint32_t n = table_->recCount(true);
    std::string block;
    const size_t rl = size_t(table_->recordLength());
    for (uint32_t first = 1; first <= n; first += 1024) {
      uint32_t got = table_->readBlock(first, 1024, block);
      for (uint32_t i = 0; i < got; ++i)
        if (block[i * rl] != '*') keep.push_back(first + i);
      if (got == 0) break;
    }
    bool ok = rewriteTable(keep, "PACK");
    goTop();
    return ok;
  });
}

bool WorkArea::zap() {
  if (table_->shared()) {
    raiseDb(EG_SHARED, W("Se requiere uso exclusivo de la tabla"), table_->path(), "ZAP");
    return false;
  }
  return guarded(false, [&] {
    dirty_ = false;
    appended_ = false;
    bool ok = rewriteTable({}, "ZAP");
    goTop();
    return ok;
  });
}

// ---------------------------------------------------------------- locks

bool WorkArea::lockRecord(uint32_t r, bool releaseOthers) {
  return guarded(false, [&] {
    flush();
    if (r == 0) r = recno_;
    if (releaseOthers) table_->unlockAll();
    if (r == 0 || r > table_->recCount(true)) return false;
    if (!table_->lockRecord(r)) return false;
    if (r == recno_ && !eof_) {
      table_->readRecord(r);
      if (OrderState* o = ord()) {
        curKey_ = keyOf(*o, table_->buffer());
        cursor_ = CdxCursor{};
      }
    }
    return true;
  });
}

bool WorkArea::lockFile() {
  return guarded(false, [&] {
    flush();
    if (!table_->lockFile()) return false;
    table_->recCount(true);
    if (!eof_) table_->readRecord(recno_);
    return true;
  });
}

void WorkArea::unlock(uint32_t r) {
  guarded(0, [&] {
    flush();
    if (r == 0) table_->unlockAll();
    else table_->unlockRecord(r);
    return 0;
  });
}

// ---------------------------------------------------------------- orders

void WorkArea::rebuildOrderList(const std::vector<OrderState>& fresh) {
  std::vector<OrderState> next;
  std::string focusName;
  CdxFile* focusBag = nullptr;
  if (OrderState* o = ord()) {
    focusName = o->bag->tags()[size_t(o->tag)].name;
    focusBag = o->bag;
  }
  for (auto& b : bags_) {
    for (size_t t = 0; t < b->tags().size(); ++t) {
      const TagInfo& ti = b->tags()[t];
      const OrderState* keep = nullptr;
      for (auto& f : fresh)
        if (!keep && f.bag == b.get() && b->tags()[size_t(f.tag)].name == ti.name) keep = &f;
      for (auto& o : orders_)
        if (!keep && o.bag == b.get() && o.tag < int(b->tags().size()) && o.keyLen == ti.keyLen &&
            o.bag->tags()[size_t(o.tag)].name == ti.name)
          keep = &o;
      OrderState s;
      if (keep) s = *keep;
      s.bag = b.get();
      s.tag = int(t);
      if (!keep && !prepareOrder(s, ti)) continue;
      next.push_back(std::move(s));
    }
  }
  orders_ = std::move(next);
  order_ = 0;
  if (focusBag)
    for (size_t i = 0; i < orders_.size(); ++i)
      if (orders_[i].bag == focusBag && focusBag->tags()[size_t(orders_[i].tag)].name == focusName) order_ = int(i) + 1;
}

bool WorkArea::orderListAdd(std::string_view bagName) {
  return guarded(false, [&] {
    flush();
    std::string name(bagName);
    if (!hasExtension(name)) name += ".cdx";
    std::string path = findPath(name);
    if (!path.empty())
      for (auto& b : bags_)
        if (b->path() == path) return true;
    OpenOutcome out;
    auto bag = CdxFile::open(name, table_->shared(), table_->readOnly(), out);
    if (!bag) {
      int gen = out.status == OpenStatus::Damaged ? EG_CORRUPTION : EG_OPEN;
      raiseDb(gen, out.message, out.file, "ORDLISTADD", out.osCode);
      return false;
    }
    CdxFile* raw = bag.get();
    std::vector<OrderState> added;
    {
      CdxFile::Guard g(*raw, false);
      for (size_t t = 0; t < raw->tags().size(); ++t) {
        OrderState s;
        s.bag = raw;
        s.tag = int(t);
        if (!prepareOrder(s, raw->tags()[t])) return false;
        added.push_back(std::move(s));
      }
    }
    checkBehind(*raw, added);
    if (sessionMarked_) {  // a bag joining a marked session carries the mark too
      CdxFile::Guard g(*raw, true);
      raw->writeStamp(table_->recCount(false), format::kStampSession);
    }
    bags_.push_back(std::move(bag));
    size_t firstNew = orders_.size();
    for (auto& s : added) orders_.push_back(std::move(s));
    if (order_ == 0 && orders_.size() > firstNew) {
      order_ = int(firstNew) + 1;
      if (!eof_) curKey_ = keyOf(orders_[firstNew], table_->buffer());
      cursor_ = CdxCursor{};
    }
    return true;
  });
}

void WorkArea::orderListClear() {
  guarded(0, [&] {
    flush();
    settleStamps();
    orders_.clear();
    bags_.clear();
    order_ = 0;
    cursor_ = CdxCursor{};
    cursorBag_ = nullptr;
    return 0;
  });
}

bool WorkArea::setOrder(int n) {
  if (n < 0 || n > int(orders_.size())) return false;
  guarded(0, [&] {
    flush();
    order_ = n;
    cursor_ = CdxCursor{};
    if (OrderState* o = ord()) {
      CdxFile::Guard g(*o->bag, false);
      if (!eof_) curKey_ = keyOf(*o, table_->buffer());
    }
    return 0;
  });
  return true;
}

int WorkArea::orderNumber(std::string_view tag) const {
  std::string u = rt::upper(tag);
  while (!u.empty() && u.back() == ' ') u.pop_back();
  for (size_t i = 0; i < orders_.size(); ++i)
    if (orders_[i].bag->tags()[size_t(orders_[i].tag)].name == u) return int(i) + 1;
  return 0;
}

std::string WorkArea::orderName(int n) const {
  if (n < 1 || n > int(orders_.size())) return {};
  return orders_[size_t(n - 1)].bag->tags()[size_t(orders_[size_t(n - 1)].tag)].name;
}

std::string WorkArea::orderKey(int n) const {
  if (n < 1 || n > int(orders_.size())) return {};
  return orders_[size_t(n - 1)].bag->tags()[size_t(orders_[size_t(n - 1)].tag)].keyExpr;
}

std::string WorkArea::orderFor(int n) const {
  if (n < 1 || n > int(orders_.size())) return {};
  return orders_[size_t(n - 1)].bag->tags()[size_t(orders_[size_t(n - 1)].tag)].forExpr;
}

std::string WorkArea::orderBag(int n) const {
  if (n < 1 || n > int(orders_.size())) return {};
  return orders_[size_t(n - 1)].bag->path();
}

bool WorkArea::orderDescending(int n) const {
  if (n < 1 || n > int(orders_.size())) return false;
  return orders_[size_t(n - 1)].bag->tags()[size_t(orders_[size_t(n - 1)].tag)].descending;
}

bool WorkArea::orderUnique(int n) const {
  if (n < 1 || n > int(orders_.size())) return false;
  return orders_[size_t(n - 1)].bag->tags()[size_t(orders_[size_t(n - 1)].tag)].unique();
}

Value WorkArea::setScope(int which, const Value& v) {
  OrderState* o = ord();
  if (!o) return Value();
  Value prev = which == 0 ? o->topValue : o->bottomValue;
  bool has = !v.isNil();
  std::string k = has ? valueToKey(v, o->keyType, o->keyLen, true) : std::string();
  if (which == 0) {
    o->hasTop = has;
    o->top = k;
    o->topValue = v;
  } else {
    o->hasBottom = has;
    o->bottom = k;
    o->bottomValue = v;
  }
  return prev;
}

Value WorkArea::scope(int which) const {
  if (!order_) return Value();
  const OrderState& o = orders_[size_t(order_ - 1)];
  return which == 0 ? o.topValue : o.bottomValue;
}

long WorkArea::scanScope(const std::function<void()>& fn) {
  return guardedMove(0L, [&]() -> long {
    flush();
    std::vector<uint32_t> recs;
    if (OrderState* o = ord()) {
      CdxFile::Guard g(*o->bag, false);
      CdxCursor a, b;
      if (physLo(*o, a) && physHi(*o, b)) {
        uint32_t ra, rb;
        std::string ka(o->bag->key(o->tag, a, &ra)), kb(o->bag->key(o->tag, b, &rb));
        if (ka < kb || (ka == kb && ra <= rb))
          for (CdxCursor x = a;;) {
            uint32_t r;
            o->bag->key(o->tag, x, &r);
            recs.push_back(r);
            if (x.leaf == b.leaf && x.idx == b.idx) break;
            if (!o->bag->next(o->tag, x)) break;
          }
      }
      std::sort(recs.begin(), recs.end());
      if (!recs.empty()) {
        checkKeyRecord(*o, recs.front());
        checkKeyRecord(*o, recs.back());
      }
    } else {
      recs.resize(table_->recCount(true));
      for (uint32_t i = 0; i < recs.size(); ++i) recs[i] = i + 1;
    }
    // Records close together are read as one run.
    const size_t rl = size_t(table_->recordLength());
    std::string block;
    long seen = 0;
    for (size_t i = 0; i < recs.size();) {
      size_t j = i + 1;
      while (j < recs.size() && recs[j] - recs[j - 1] <= 8 && recs[j] - recs[i] < 1024) ++j;
      uint32_t first = recs[i];
      uint32_t got = table_->readBlock(first, recs[j - 1] - first + 1, block);
      for (size_t k = i; k < j && recs[k] - first < got; ++k) {
        table_->setBuffer(recs[k], block.data() + size_t(recs[k] - first) * rl);
        recno_ = recs[k];
        eof_ = bof_ = false;
        if (!relations_.empty()) syncRelations();  // a filter may read the related areas
        if (!visible()) continue;
        ++seen;
        fn();
      }
      i = j;
    }
    setEof();
    return seen;
  }, [&] { failToEof(); });
}

uint64_t WorkArea::keyCount() {
  return guarded(uint64_t(0), [&]() -> uint64_t {
    flush();
    OrderState* o = ord();
    bool hideDeleted = settings().deleted;
    if (!o) {
      uint32_t n = table_->recCount(true);
      if (!hideDeleted) return n;
      uint64_t c = 0;
      std::string block;
      const size_t rl = size_t(table_->recordLength());
      for (uint32_t first = 1; first <= n; first += 1024) {
        uint32_t got = table_->readBlock(first, 1024, block);
        for (uint32_t i = 0; i < got; ++i)
          if (block[i * rl] != '*') ++c;
        if (!got) break;
      }
      return c;
    }
    CdxFile::Guard g(*o->bag, false);
    CdxCursor a, b;
    if (!physLo(*o, a) || !physHi(*o, b)) return 0;
    if (!hideDeleted || o->forKind == 1) {
      uint32_t ra, rb;
      std::string ka(o->bag->key(o->tag, a, &ra));
      std::string kb(o->bag->key(o->tag, b, &rb));
      if (ka > kb || (ka == kb && ra > rb)) return 0;
      return o->bag->countBetween(o->tag, a, b);
    }
    uint64_t c = 0;
    std::string img;
    CdxCursor x = a;
    for (;;) {
      uint32_t r;
      o->bag->key(o->tag, x, &r);
      checkKeyRecord(*o, r);
      if (table_->readBlock(r, 1, img) == 1 && img[0] != '*') ++c;
      if (x.leaf == b.leaf && x.idx == b.idx) break;
      if (!o->bag->next(o->tag, x)) break;
    }
    return c;
  });
}

uint64_t WorkArea::keyNo() {
  return guarded(uint64_t(0), [&]() -> uint64_t {
    flush();
    if (eof_) return 0;
    OrderState* o = ord();
    if (!o) return recno_;
    CdxFile::Guard g(*o->bag, false);
    CdxCursor c, a, b;
    bool exact;
    if (!positionCursor(*o, c, exact) || !exact) return 0;
    if (!inScope(*o, o->bag->key(o->tag, c, nullptr))) return 0;
    if (o->bag->tags()[size_t(o->tag)].descending) {
      if (!physHi(*o, b)) return 0;
      return o->bag->countBetween(o->tag, c, b);
    }
    if (!physLo(*o, a)) return 0;
    return o->bag->countBetween(o->tag, a, c);
  });
}

bool WorkArea::keyGoto(uint64_t n) {
  bool moved = guardedMove(false, [&] {
    flush();
    OrderState* o = ord();
    if (!o) {
      goTo(uint32_t(n));
      return !eof_;
    }
    if (n == 0) return false;
    CdxFile::Guard g(*o->bag, false);
    CdxCursor c;
    bool ok = logFirst(*o, c);
    if (ok && n > 1) {
      if (!o->bag->tags()[size_t(o->tag)].descending) {
        ok = o->bag->advance(o->tag, c, n - 1) && inScope(*o, o->bag->key(o->tag, c, nullptr));
      } else {
        for (uint64_t i = 1; ok && i < n; ++i) ok = logStep(*o, c, true);
      }
    }
    bof_ = found_ = false;
    if (!ok) {
      setEof();
      return false;
    }
    takeCursor(*o, c);
    bool have = true;
    while (have && !visible()) {
      have = logStep(*o, c, true);
      if (have) takeCursor(*o, c);
    }
    if (!have) setEof();
    return have;
  }, [&] { failToEof(); });
  if (ord()) syncRelations();  // outside the index guard: the related areas may write
  return moved;
}

Value WorkArea::keyValue() {
  return guarded(Value(), [&]() -> Value {
    flush();
    OrderState* o = ord();
    if (!o || eof_) return Value();
    if (curKey_.size() != size_t(o->keyLen)) curKey_ = keyOf(*o, table_->buffer());
    if (o->keyType == 'C') return Value(curKey_);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | uint8_t(curKey_[size_t(i)]);
    if (bits & (uint64_t(1) << 63)) bits &= ~(uint64_t(1) << 63);
    else bits = ~bits;
    double d;
    std::memcpy(&d, &bits, 8);
    if (o->keyType == 'D') return Value(Date{int32_t(d)});
    return Value(d);
  });
}

namespace {

unsigned sortThreads = 0;

// Sorts entries (keyLen key bytes, then the big-endian record number), ordered bytewise:
// by eight bytes at a time, runs of equal bytes then by the next eight. A run whose keys
// are only fill from there on goes straight to the record numbers. Answers the entry
// indexes in order; a unique tag keeps the first entry of each key. Touches nothing but
// its arguments, so tags are sorted side by side.
std::vector<uint32_t> sortEntries(const uint8_t* base, size_t count, size_t kl, uint8_t fillByte, bool unique) {
  const size_t es = kl + 4;
  std::vector<uint32_t> perm(count);
  {
    struct El {
      uint64_t chunk;
      uint32_t idx;
    };
    std::vector<El> el(count);
    for (size_t i = 0; i < count; ++i) el[i].idx = uint32_t(i);
    struct Run {
      size_t lo, hi, off;
    };
    std::vector<Run> todo{{0, count, 0}};
    while (!todo.empty()) {
      Run r = todo.back();
      todo.pop_back();
      bool allFill = r.off < kl;
      for (size_t i = r.lo; i < r.hi && allFill; ++i) {
        const uint8_t* e = base + size_t(el[i].idx) * es;
        for (size_t j = r.off; j < kl; ++j)
          if (e[j] != fillByte) {
            allFill = false;
            break;
          }
      }
      size_t off = allFill ? kl : r.off;
      for (size_t i = r.lo; i < r.hi; ++i) {
        const uint8_t* e = base + size_t(el[i].idx) * es;
        uint64_t c = 0;
        for (size_t j = off; j < off + 8; ++j) c = c << 8 | (j < es ? e[j] : 0);
        el[i].chunk = c;
      }
      bool same = true;  // long shared prefixes: a run of equal chunks needs no sort
      for (size_t i = r.lo + 1; i < r.hi && same; ++i) same = el[i].chunk == el[r.lo].chunk;
      if (!same)
        std::sort(el.begin() + long(r.lo), el.begin() + long(r.hi),
                  [](const El& x, const El& y) { return x.chunk < y.chunk; });
      if (off + 8 >= es) continue;
      for (size_t i = r.lo; i < r.hi;) {
        size_t j = i + 1;
        while (j < r.hi && el[j].chunk == el[i].chunk) ++j;
        if (j - i > 1) todo.push_back({i, j, off + 8});
        i = j;
      }
    }
    for (size_t i = 0; i < count; ++i) perm[i] = el[i].idx;
  }
  if (unique && count > 1) {
    size_t w = 1;
    for (size_t i = 1; i < count; ++i) {
      if (std::memcmp(base + size_t(perm[w - 1]) * es, base + size_t(perm[i]) * es, kl) == 0) continue;
      perm[w++] = perm[i];
    }
    perm.resize(w);
  }
  return perm;
}

}  // namespace

void setSortThreads(unsigned n) { sortThreads = n; }

bool WorkArea::buildTag(CdxFile& bag, OrderState& o, std::string_view name, std::string_view keyText,
                        std::string_view forText, bool unique, bool descending) {
  std::vector<TagBuild> one{{&o, std::string(name), std::string(keyText), std::string(forText), unique, descending}};
  return buildTags(bag, one);
}

bool WorkArea::buildTags(CdxFile& bag, std::vector<TagBuild>& tags) {
  const size_t nt = tags.size();
  if (nt == 0) return true;
  struct Keys {
    size_t kl = 0, used = 0;
    std::unique_ptr<uint8_t[]> buf;  // room for every record, not filled ahead: untouched pages cost nothing
    std::vector<uint32_t> perm;
  };
  std::vector<Keys> keys(nt);
  uint32_t n = table_->recCount(true);
  for (size_t t = 0; t < nt; ++t) {
    keys[t].kl = size_t(tags[t].o->keyLen);
    keys[t].buf.reset(new uint8_t[std::max<size_t>(1, size_t(n) * (keys[t].kl + 4))]);
  }
  // one read of the table: each block of records gives the keys of every tag
  std::string block;
  const size_t rl = size_t(table_->recordLength());
  for (uint32_t first = 1; first <= n; first += 1024) {
    uint32_t got = table_->readBlock(first, 1024, block);
    got = std::min(got, n - first + 1);  // records appended meanwhile are not in the room
    for (size_t t = 0; t < nt; ++t) {
      OrderState& o = *tags[t].o;
      const size_t kl = keys[t].kl, es = kl + 4;
      const bool plain = o.native && o.nativeType == 'C';
      for (uint32_t i = 0; i < got; ++i) {
        std::string_view img(block.data() + i * rl, rl);
        if (!forOf(o, img)) continue;
        uint8_t* dst = keys[t].buf.get() + keys[t].used++ * es;
        if (plain) {
          size_t used = 0;
          for (auto& sl : o.plan) {
            size_t len = std::min(size_t(sl.len), kl - used);
            std::memcpy(dst + used, img.data() + sl.offset, len);
            used += len;
          }
          std::memset(dst + used, ' ', kl - used);
        } else {
          std::string k = keyOf(o, img);
          std::memcpy(dst, k.data(), kl);
        }
        io::putBe32(dst + kl, first + i);
      }
    }
    if (!got) break;
  }
  // each tag's keys sorted in a thread of its own (at most as many at once as allowed)
  auto sortOne = [&](size_t t) {
    const Keys& k = keys[t];
    keys[t].perm = sortEntries(k.buf.get(), k.used, k.kl,
                               uint8_t(tags[t].o->keyType == 'C' ? ' ' : 0), tags[t].unique);
  };
  unsigned width = sortThreads ? sortThreads : std::max(1u, std::thread::hardware_concurrency());
  if (width <= 1 || nt == 1) {
    for (size_t t = 0; t < nt; ++t) sortOne(t);
  } else {
    std::atomic<size_t> nextTag{0};
    std::exception_ptr failed;
    std::mutex failMx;
    auto worker = [&] {
      for (size_t t; (t = nextTag.fetch_add(1)) < nt;) {
        try {
          sortOne(t);
        } catch (...) {  // out of memory: raised on this thread once every sort has ended
          std::lock_guard<std::mutex> l(failMx);
          if (!failed) failed = std::current_exception();
        }
      }
    };
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < std::min<size_t>(width, nt); ++w) pool.emplace_back(worker);
    for (auto& th : pool) th.join();
    if (failed) std::rethrow_exception(failed);
  }
  // the pages, one tag after another
  CdxFile::Guard g(bag, true);
  for (size_t t = 0; t < nt; ++t) {
    TagBuild& b = tags[t];
    OrderState& o = *b.o;
    int idx = bag.addTag(b.name, b.keyText, b.forText, o.keyLen, b.unique, b.descending, o.keyType == 'C' ? ' ' : '\0',
                         keys[t].buf.get(), keys[t].perm.data(), keys[t].perm.size());
    keys[t].buf.reset();
    std::vector<uint32_t>().swap(keys[t].perm);
    o.bag = &bag;
    if (idx < 0) return false;
  }
  // a tag replaced by a later one moves the others in the directory
  for (auto& b : tags) b.o->tag = bag.findTag(b.name);
  return true;
}

bool WorkArea::orderCreate(std::string_view bagName, std::string_view tagName, std::string_view keyText,
                           BlockPtr keyBlock, bool unique, std::string_view forText, BlockPtr forBlock,
                           bool descending) {
  NewTag t{std::string(tagName), std::string(keyText), unique, std::string(forText), descending, keyBlock, forBlock};
  return orderCreate(bagName, std::vector<NewTag>{t});
}

bool WorkArea::orderCreate(std::string_view bagName, const std::vector<NewTag>& specs) {
  if (specs.empty()) return true;
  return guarded(false, [&] {
    flush();
    if (table_->readOnly()) {
      raiseDb(EG_READONLY, W("La tabla está abierta sólo para lectura"), table_->path(), "ORDCREATE");
      return false;
    }
    std::string name(bagName);
    if (name.empty()) name = replaceExtension(table_->path(), ".cdx");
    else if (!hasExtension(name)) name += ".cdx";
    CdxFile* bag = nullptr;
    std::string existing = findPath(name);
    for (auto& b : bags_)
      if (!existing.empty() && b->path() == existing) bag = b.get();
    if (!bag) {
      if (existing.empty()) {
        OpenOutcome out;
        if (!CdxFile::createEmpty(pathForCreate(name), out)) {
          raiseDb(EG_CREATE, out.message, out.file, "ORDCREATE", out.osCode);
          return false;
        }
      }
      if (!orderListAdd(name)) return false;
      existing = findPath(name);
      for (auto& b : bags_)
        if (b->path() == existing) bag = b.get();
      if (!bag) return false;
    }
    std::vector<OrderState> states(specs.size());
    std::vector<TagBuild> builds;
    for (size_t i = 0; i < specs.size(); ++i) {
      const NewTag& sp = specs[i];
      OrderState& o = states[i];
      o.bag = bag;
      o.keyBlock = sp.keyBlock;
      o.forBlock = sp.forBlock;
      if (!parseOrder(o, sp.keyText, sp.forText)) return false;
      if (o.native) {
        o.keyLen = 0;
        if (o.nativeType == 'C') {
          for (auto& sl : o.plan) o.keyLen += sl.len;
        } else {
          o.keyLen = 8;
        }
      } else {
        Value v = evalOnImage(o.keyBlock, table_->blankRecord());
        o.keyLen = o.keyType == 'C' ? int(valueToKey(v, 'C', 240, true).size()) : 8;
      }
      if (o.keyLen < 1 || o.keyLen > 240) {
        raiseDb(EG_LIMIT, W("Longitud de clave no válida: ") + sp.keyText, table_->path(), "ORDCREATE");
        return false;
      }
      std::string tag = sp.tag.empty() ? fileBaseName(name) : sp.tag;
      if (tag.size() > 10) tag.resize(10);
      builds.push_back({&o, tag, sp.keyText, sp.forText, sp.unique, sp.descending || (cond.active && cond.descending)});
    }
    if (!table_->readOnly() && bag->tryExclusive()) {
      // nobody else holds the file: the tag goes into a copy, which replaces it whole
      std::string tmp = scratchName(bag->path()), err;
      bool ok = false;
      struct Restore {
        CdxFile* bag;
        const std::string& tmp;
        bool& ok;
        ~Restore() {
          bag->restoreShared();
          if (!ok) ::unlink(tmp.c_str());
        }
      } restore{bag, tmp, ok};
      {
        CdxFile::Guard g(*bag, false);
        ok = bag->copyTo(tmp, err);
      }
      OpenOutcome out;
      std::unique_ptr<CdxFile> nb = ok ? CdxFile::open(tmp, false, false, out) : nullptr;
      if (ok && !nb) err = out.message;
      ok = nb && buildTags(*nb, builds);
      if (ok) {
        table_->flush();
        CdxFile::Guard g(*nb, true);
        CdxFile::Stamp st = nb->readStamp();
        uint32_t count = table_->recCount(false);
        if (!st.present || (st.state == 0 && st.count == count) || sessionMarked_)
          nb->writeStamp(count, sessionMarked_ ? format::kStampSession : 0);
      }
      ok = ok && nb->flushToDisk() && bag->replaceWith(std::move(nb), err);
      for (auto& o : states) o.bag = bag;
      if (!ok) {
        if (!err.empty()) raiseDb(EG_WRITE, err, bag->path(), "ORDCREATE");
        return false;
      }
    } else if (!buildTags(*bag, builds)) {
      return false;
    }
    rebuildOrderList(states);
    // a file read back from disk does not know its tags' fill bytes: the orders do
    for (auto& x : orders_)
      if (x.bag == bag) bag->setFill(x.tag, x.keyType == 'C' ? ' ' : '\0');
    order_ = orderNumber(builds.back().name);
    cond = CondSet{};
    goTop();
    return true;
  });
}

}  // namespace rt::dbf
