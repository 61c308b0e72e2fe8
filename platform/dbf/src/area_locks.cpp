// Record and file locks of a work area.
#include "area.h"

namespace rt::dbf {

// r 0 means the current record. The current record is reread once locked, so the buffer and key
// reflect other users' writes. The cursor is reset so the next index move repositions from that
// key.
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
    // Refreshes the record count from the file now that it is locked, then rereads the current
    // record.
    table_->recCount(true);
    if (!eof_) table_->readRecord(recno_);
    return true;
  });
}

// r 0 releases every lock; any other value releases only that record.
void WorkArea::unlock(uint32_t r) {
  guarded(0, [&] {
    flush();
    if (r == 0) table_->unlockAll();
    else table_->unlockRecord(r);
    return 0;
  });
}

}  // namespace rt::dbf
