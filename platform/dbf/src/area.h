// Private to the work-area sources: the error helpers every operation runs under, the key
// encoding of numbers and dates, and the write guards of a changing table.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbf/engine.h"
#include "io.h"
#include "rt/error.h"

namespace rt::dbf {

using io::Failure;

// A number or date as eight key bytes that compare bytewise in numeric order.
inline void putKeyDouble(std::string& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  if (bits & (uint64_t(1) << 63)) bits = ~bits;
  else bits |= uint64_t(1) << 63;
  for (int i = 7; i >= 0; --i) out.push_back(char(uint8_t(bits >> (8 * i))));
}

// A scratch file, removed when this goes out of scope unless the work that wrote it was done.
struct ScratchFile {
  std::string path;
  bool done = false;
  ~ScratchFile() {
    if (!done) ::unlink(path.c_str());
  }
};

// An index file held exclusively (tryExclusive) goes back to shared use when this goes out of
// scope.
class SharedAgain {
 public:
  explicit SharedAgain(CdxFile& bag) : bag_(bag) {}
  ~SharedAgain() { bag_.restoreShared(); }
  SharedAgain(const SharedAgain&) = delete;
  SharedAgain& operator=(const SharedAgain&) = delete;

 private:
  CdxFile& bag_;
};

// A failure of the file code raised as a run-time error of the engine.
inline void raiseFailure(const Failure& e) {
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

inline Value raiseDb(int gen, const std::string& desc, const std::string& file, const std::string& op = {}, int os = 0,
                    bool canRetry = false) {
  auto e = makeError(gen, 1000 + gen, desc, op, driverName());
  e->fileName = file;
  e->osCode = os;
  e->canDefault = true;
  e->canRetry = canRetry;
  return raise(e);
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

}  // namespace rt::dbf
