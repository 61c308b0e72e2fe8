// Navigation: top, bottom, go to, skip and seek, in natural or index order, with the
// deleted setting, the filter and the relations applied.
#include <optional>

#include "area.h"
#include "rt/settings.h"
#include "rt/text.h"

namespace rt::dbf {

// The count is reread from the file only when r lies beyond the cached count.
bool WorkArea::loadRecord(uint32_t r) {
  if (r > table_->recCount(false)) table_->recCount(true);
  recno_ = r;
  eof_ = false;
  return table_->readRecord(r);
}

// Recovery when a move throws. If setEof also fails, the area falls back to the phantom position
// count+1 with a blank buffer, without touching the file again.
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

// EOF is record count+1, using a count freshly read from the file.
void WorkArea::setEof() {
  recno_ = table_->recCount(true) + 1;
  table_->readRecord(recno_);
  eof_ = true;
  curKey_.clear();
  cursor_ = CdxCursor{};
}

// Checks run in this order: EOF, then the deleted setting, then the filter.
bool WorkArea::visible() {
  if (eof_) return false;
  if (settings().deleted && table_->deleted()) return false;
  if (filter_) return evalHere(filter_).asBool();
  return true;
}

void WorkArea::syncRelations() {
  // depth is static, so it is shared by all areas and caps nested relation syncing at nine levels.
  // D lowers it again even when a child move throws.
  static int depth = 0;
  if (relations_.empty() || depth > 8) return;
  ++depth;
  struct D {
    ~D() { --depth; }
  } d;
  for (auto& r : relations_) {
    WorkArea* child = engine().area(r.child);
    if (!child) continue;
    // A child follows its parent to EOF. A child with an order does a hard seek. Otherwise it goes
    // to the record number; a negative value becomes 0, which puts the child at EOF.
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

// Walks from the top or bottom in the active order until a visible record appears. If there is
// none, the area is left at EOF.
void WorkArea::firstVisible(bool fromTop) {
  if (OrderState* o = ord()) {
    CdxCursor c;
    bool ok = fromTop ? logFirst(*o, c) : logLast(*o, c);
    while (ok) {
      takeCursor(*o, c);
      if (visible()) return;
      ok = logStep(*o, c, fromTop);
    }
  } else {
    uint32_t n = table_->recCount(true);
    for (uint32_t i = 1; i <= n; ++i) {
      loadRecord(fromTop ? i : n + 1 - i);
      if (visible()) return;
    }
  }
  setEof();
}

void WorkArea::goEdge(bool top) {
  guardedMove(0, [&] {
    flush();
    found_ = false;
    bof_ = false;
    {
      // The read guard covers only the walk, so syncRelations runs after it is released.
      std::optional<CdxFile::Guard> g;
      if (OrderState* o = ord()) g.emplace(*o->bag, false);
      firstVisible(top);
    }
    // An empty or fully hidden table sets both BOF and EOF.
    if (eof_) bof_ = true;
    syncRelations();
    return 0;
  }, [&] { failToEof(); });
}

void WorkArea::goTop() { goEdge(true); }
void WorkArea::goBottom() { goEdge(false); }

void WorkArea::goTo(uint32_t r) {
  guarded(0, [&] {
    flush();
    found_ = false;
    bof_ = false;
    uint32_t n = table_->recCount(true);
    // Record 0 and numbers past the end both land on EOF.
    if (r == 0 || r > n) {
      setEof();
    } else {
      loadRecord(r);
      // goTo moves by record number, so the index cursor is dropped and only the key is
      // recomputed.
      cursor_ = CdxCursor{};
      if (OrderState* o = ord()) curKey_ = keyOf(*o, table_->buffer());
    }
    syncRelations();
    return 0;
  });
}

// A backward skip past the start settles on the first visible record with BOF set. A forward skip
// past the end goes to EOF.
void WorkArea::passedEnd(bool forward) {
  if (forward) {
    setEof();
    return;
  }
  // stay on the first visible record, with BOF set
  firstVisible(true);
  bof_ = true;
}

// Example: at record 3 of 10, all visible, skip(-5) visits 2 and 1, stops at r=0 with 3 remaining,
// calls passedEnd(false), and returns -2.
long WorkArea::skipNatural(long n) {
  long moved = 0;
  int dir = n > 0 ? 1 : -1;
  long remaining = n > 0 ? n : -n;
  uint32_t count = table_->recCount(false);
  int64_t r = eof_ ? int64_t(count) + 1 : int64_t(recno_);
  // Going backward from EOF starts at a freshly read count+1, so the first step lands on the last
  // record.
  if (eof_ && dir < 0) r = int64_t(table_->recCount(true)) + 1;
  while (remaining > 0) {
    r += dir;
    // Crossing the cached count rereads it, which picks up records appended by others.
    if (r > int64_t(count)) count = table_->recCount(true);
    if (r < 1 || r > int64_t(count)) break;
    loadRecord(uint32_t(r));
    if (visible()) {
      --remaining;
      ++moved;
    }
  }
  if (remaining > 0) passedEnd(dir > 0);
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
    // A forward skip from EOF moves nothing and returns 0 without calling passedEnd.
    if (dir > 0) return 0;
    have = logLast(o, c);
  } else {
    bool exact;
    // physForward is true when the logical direction matches the tag's physical order.
    bool physForward = (dir > 0) != desc;
    bool ok = positionCursor(o, c, exact);
    // On an exact match the cursor stands on the current entry, so the walk steps away from it.
    // Otherwise the entry found is itself the first candidate when moving physically forward.
    // Moving backward, the candidate is the entry before it, or the tag's last entry.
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
  if (remaining > 0) passedEnd(dir > 0);
  return dir * moved;
}

long WorkArea::skip(long n) {
  return guardedMove(0L, [&] {
    flush();
    found_ = false;
    // A zero skip only rereads the current record, refreshing the buffer.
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

// The search key is built as a prefix, so a partial value matches entries that begin with it.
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
    // last XOR descending decides whether the bound sought is the physically last entry. For
    // example, a descending tag with last=false searches from the upper bound backward.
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
      // The highest record number with the true flag places ub past every entry carrying this key.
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
      // A match means the landed key begins with the search key.
      if (have) matched = curKey_.compare(0, key.size(), key) == 0;
      isIn = have;
    }
    bof_ = false;
    found_ = matched;
    // A soft seek keeps the nearest in-scope visible entry; a hard miss goes to EOF. found_ is set
    // only on a match.
    if (!matched && !(soft && isIn)) setEof();
    }
    syncRelations();  // outside the index guard: the related areas may write
    return matched;
  }, [&] { failToEof(); });
}

}  // namespace rt::dbf
