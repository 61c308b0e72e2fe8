// Fields and records: reads and writes of the current record, appends, deletions, and
// the pack and zap that rewrite the table with its memo and indexes as one set.
#include "area.h"
#include "format.h"
#include "rt/text.h"

namespace rt::dbf {

// pos is 1-based; fields are stored 0-based.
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
  // At EOF the put is refused silently, before the read-only and lock checks.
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
    // The before image is taken only on the first change of a clean, non-appended record, so flush
    // can remove its old keys.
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
  // The dirty state is cleared before any write, so an exception part-way through does not lead to
  // a second flush of the same change.
  dirty_ = false;
  bool wasAppend = appended_;
  appended_ = false;
  std::string old = std::move(orig_);
  orig_.clear();
  // Record 0 and records past the cached count are not written.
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
    // An appended record has no old keys, so nullptr is passed. A shared append instead kept the
    // blank image in orig_, so its blank keys are replaced here.
    for (auto& o : orders_) maintain(o, wasAppend ? nullptr : &old, img, recno_);
    g.settle(table_->recCount(false));
  } else {
    markSession();
    table_->writeRecord(recno_, img);
    for (auto& o : orders_) maintain(o, wasAppend ? nullptr : &old, img, recno_);
  }
  // The record's key may have changed, so the cached key is recomputed and the cursor is dropped.
  if (OrderState* o = ord()) {
    curKey_ = keyOf(*o, img);
    cursor_ = CdxCursor{};
  }
}

// Example: an old key "A" and a new key "A" that are both in the FOR set cause no index I/O. A
// unique tag keeps one entry per key, held by the lowest record number: an insert loses to a lower
// holder and displaces a higher one.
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
    // When a unique key's holder leaves, another record with that key takes its place.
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

// Scans the table from record 1 in blocks of 512 records. It inserts the first record, other than
// except, whose FOR passes and whose key equals key, so the lowest record number wins.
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
      // raiseRetry returning true loops back to try again. False sets the network error and fails
      // the append.
      if (!raiseRetry(e)) {
        engine().setNetErr(true);
        return false;
      }
    }
    engine().setNetErr(false);
    recno_ = r;
    table_->readRecord(r);
    eof_ = bof_ = found_ = false;
    // dirty_ forces the new record to be written at the next flush even if no field changes. That
    // flush also puts its real keys in place.
    dirty_ = true;
    // With keys already inserted, appended_ stays false and orig_ holds the blank image. Without
    // them, flush adds keys with no old image.
    appended_ = !keysNow;
    orig_.clear();
    if (keysNow) orig_ = table_->buffer();
    cursor_ = CdxCursor{};
    if (OrderState* o = ord()) curKey_ = keyOf(*o, table_->buffer());
    return true;
  });
}

// The lock is checked before read-only.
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
  return writeDeletionFlag(true);
}

bool WorkArea::recall() {
  if (eof_) return false;
  if (table_->shared() && !table_->recordLocked(recno_)) {
    raiseDb(EG_UNLOCKED, W("El registro no está bloqueado"), table_->path(), "DBRECALL");
    return false;
  }
  return writeDeletionFlag(false);
}

bool WorkArea::writeDeletionFlag(bool deleted) {
  return guarded(false, [&] {
    if (!dirty_) {
      if (!appended_) orig_ = table_->buffer();
      dirty_ = true;
    }
    // Byte 0 carries the deletion mark. The immediate flush writes it and updates every order, so
    // a not-deleted FOR drops the key.
    table_->buffer()[0] = deleted ? '*' : ' ';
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

// New indexes are built from the staged records. Each bag's pair is inserted before the last
// element of pairs, so the table is renamed after the memo and indexes. pairs must not be empty.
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
  RenameResult renamed = commitRenames(table_->path(), pairs, err);
  if (renamed == RenameResult::NotPlaced) {
    dropFresh();
    table_->abandonStage();
    raiseDb(EG_WRITE, err, table_->path(), op);
    return false;
  }
  // the new set stands, renamed now or by the next open of the table: the area goes on with it
  table_->finishStage();
  // fresh[i] was built from bags_[i], so the two line up by position.
  for (size_t i = 0; i < bags_.size(); ++i) bags_[i]->adopt(std::move(fresh[i]));
  cursor_ = CdxCursor{};
  // Pending means the new set will be renamed at the next open. The area already uses it, yet the
  // call reports the error.
  if (renamed == RenameResult::Pending) {
    raiseDb(EG_WRITE, err, table_->path(), op);
    return false;
  }
  return true;
}

// Requires exclusive use. Records whose first byte is not '*' are kept, read 1024 at a time. goTop
// runs whatever rewriteTable returns.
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
    // Pending changes are discarded rather than flushed, since the empty keep list removes every
    // record.
    dirty_ = false;
    appended_ = false;
    bool ok = rewriteTable({}, "ZAP");
    goTop();
    return ok;
  });
}

}  // namespace rt::dbf
