// Write guards and index stamps: what a writer marks in every bag before it changes the
// table, and settles after.
#include "area.h"
#include "format.h"

namespace rt::dbf {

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

}  // namespace rt::dbf
