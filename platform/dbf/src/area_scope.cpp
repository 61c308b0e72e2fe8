// Scopes and index cursors: the bounds of the controlling order, walks inside them, key
// counts and positions, and the scan of every record in scope.
#include "area.h"
#include "rt/settings.h"
#include "rt/text.h"

namespace rt::dbf {

// True when key lies between the order's bounds. Each bound is compared only over the shorter of
// the bound and the key, so a bound acts as a prefix: with top AB, both AB and ABZ pass, and with
// bottom AB so does ABZ. In a descending tag the bottom is the physically lower bound.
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

// Finds the physically lowest entry in scope. This is the first entry at or past the lower bound,
// where record 0 sorts before every entry with that key, or the tag's first entry when there is no
// bound. False when no entry is found or it already lies past the upper bound.
bool WorkArea::physLo(OrderState& o, CdxCursor& c) {
  const TagInfo& t = o.bag->tags()[size_t(o.tag)];
  bool hasLo = t.descending ? o.hasBottom : o.hasTop;
  const std::string& lo = t.descending ? o.bottom : o.top;
  bool ok = hasLo ? o.bag->seekBound(o.tag, lo, 0, false, c) : o.bag->first(o.tag, c);
  return ok && inScope(o, o.bag->key(o.tag, c, nullptr));
}

// Seeks the first entry past every key that starts with the upper bound and steps back one; when
// nothing lies past it, the tag's last entry is taken. Example: keys A, B1, B2, C with upper bound
// B: the seek stops on C and the step back gives B2.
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

// In a descending tag the logical order starts at the physical high end, so first and last swap.
bool WorkArea::logFirst(OrderState& o, CdxCursor& c) {
  return o.bag->tags()[size_t(o.tag)].descending ? physHi(o, c) : physLo(o, c);
}

bool WorkArea::logLast(OrderState& o, CdxCursor& c) {
  return o.bag->tags()[size_t(o.tag)].descending ? physLo(o, c) : physHi(o, c);
}

// A logical step forward is a physical step backward in a descending tag. False at either end of
// the tag, or when the entry reached is outside the scope.
bool WorkArea::logStep(OrderState& o, CdxCursor& c, bool forward) {
  bool phys = forward != o.bag->tags()[size_t(o.tag)].descending;
  bool ok = phys ? o.bag->next(o.tag, c) : o.bag->prev(o.tag, c);
  return ok && inScope(o, o.bag->key(o.tag, c, nullptr));
}

// The cursor last taken is reused when it came from this bag and the generation has not moved
// since. Otherwise it seeks curKey_ and recno_, and exact tells whether the entry found is that
// very key and record. False when no entry lies at or past them.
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

// Accepts record numbers from 1 up to the larger of the two counts the table reports; 0, or a
// number above both, is reported as a damaged index.
void WorkArea::checkKeyRecord(const OrderState& o, uint32_t r) {
  if (r != 0 && (r <= table_->recCount(false) || r <= table_->recCount(true))) return;
  throw Failure{EG_CORRUPTION, W("Índice dañado (clave de un registro que la tabla no tiene)"), o.bag->path()};
}

// Makes c the current position. Its key is kept in curKey_ and its record is checked, and the
// cursor is remembered with its bag and generation so positionCursor can reuse it until the index
// changes.
void WorkArea::takeCursor(OrderState& o, const CdxCursor& c, bool ahead) {
  uint32_t r;
  curKey_ = o.bag->key(o.tag, c, &r);
  checkKeyRecord(o, r);
  if (ahead) {
    // walking the order, the records of the next entries are read next; one step on from
    // the entry before, all but the farthest of them were asked for already
    constexpr int kAhead = 8;
    const int dir = o.bag->tags()[size_t(o.tag)].descending ? -1 : 1;
    const bool stepOn = cursorBag_ == o.bag && cursorGen_ == o.bag->generation() && cursor_.leaf == c.leaf &&
                        cursor_.idx + dir == c.idx;
    // With stepOn the loop runs once, for the eighth entry only. recnoAt answers 0 past the leaf's
    // edge or for a page not in the cache, which ends the loop early.
    for (int step = stepOn ? kAhead : 1; step <= kAhead; ++step) {
      uint32_t nr = o.bag->recnoAt(o.tag, CdxCursor{c.leaf, c.idx + dir * step});
      if (!nr) break;
      table_->prefetch(nr);
    }
  }
  cursor_ = c;
  cursorBag_ = o.bag;
  cursorGen_ = o.bag->generation();
  loadRecord(r);
}

// which 0 sets the top and any other value the bottom; a nil value clears that bound. The bound is
// kept both as the value given and as a key built for the order's key type and length. Returns the
// previous value, or nil with no order.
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

// order_ counts from 1; 0 means no controlling order.
Value WorkArea::scope(int which) const {
  if (!order_) return Value();
  const OrderState& o = orders_[size_t(order_ - 1)];
  return which == 0 ? o.topValue : o.bottomValue;
}

// Calls fn for each visible record in scope, in record-number order rather than key order, and
// returns how many it saw. The area is left at end of file; without an order every record of the
// table is taken.
long WorkArea::scanScope(const std::function<void()>& fn) {
  return guardedMove(0L, [&]() -> long {
    flush();
    std::vector<uint32_t> recs;
    if (OrderState* o = ord()) {
      // The read guard lasts only while record numbers are collected; the records are read and fn
      // is called after it is released.
      CdxFile::Guard g(*o->bag, false);
      CdxCursor a, b;
      if (physLo(*o, a) && physHi(*o, b)) {
        uint32_t ra, rb;
        std::string ka(o->bag->key(o->tag, a, &ra)), kb(o->bag->key(o->tag, b, &rb));
        // The walk runs only when the lower end does not come after the upper one, comparing the
        // key first and then the record.
        if (ka < kb || (ka == kb && ra <= rb))
          for (CdxCursor x = a;;) {
            uint32_t r;
            o->bag->key(o->tag, x, &r);
            recs.push_back(r);
            if (x.leaf == b.leaf && x.idx == b.idx) break;
            if (!o->bag->next(o->tag, x)) break;
          }
      }
      // Once sorted, the first and last numbers bound all the others, so checking these two covers
      // every collected record.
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
    // A run grows while each record is at most 8 past the one before and less than 1024 past its
    // first. Example: 3, 5, 12, 40 give one read of records 3 to 12 (10 records) and a second read
    // of 40 alone.
    for (size_t i = 0; i < recs.size();) {
      size_t j = i + 1;
      while (j < recs.size() && recs[j] - recs[j - 1] <= 8 && recs[j] - recs[i] < 1024) ++j;
      uint32_t first = recs[i];
      uint32_t got = table_->readBlock(first, recs[j - 1] - first + 1, block);
      // readBlock may return fewer records than asked for; records past what it returned are
      // skipped.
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

// Counts the records in scope. When deleted records are hidden, only those whose first byte is not
// the '*' deletion mark count, which means reading each record.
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
    // When forKind is 1 or deleted records are shown, the entries between the two ends are counted
    // from the leaves without reading records; an upper end before the lower one gives 0.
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

// The 1-based place of the current record in the scope. It is 0 at end of file, or when the record
// has no exact entry in scope; without an order it is the record number.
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
    // Example: in-scope keys A B C D read D C B A in a descending tag, and B gives countBetween(B,
    // D) = 3.
    if (o->bag->tags()[size_t(o->tag)].descending) {
      if (!physHi(*o, b)) return 0;
      return o->bag->countBetween(o->tag, c, b);
    }
    if (!physLo(*o, a)) return 0;
    return o->bag->countBetween(o->tag, a, c);
  });
}

// Moves to the n-th key of the scope, counting from 1, then forward to the first visible record
// from there. Without an order, n is taken as a record number.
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
      // advance only moves toward physically higher entries, jumping whole leaves by their counts.
      // A descending tag therefore steps one entry at a time, and only the final entry is checked
      // against the scope.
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

}  // namespace rt::dbf
