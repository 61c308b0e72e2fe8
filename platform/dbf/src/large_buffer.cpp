/*
 * Owns one large anonymous private memory mapping, asking for huge pages where the platform
 * defines them. A move hands the mapping over and leaves the source empty, and reset or
 * destruction unmaps it.
 */
#include "dbf/large_buffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace rt::dbf {

LargeBuffer::LargeBuffer(size_t bytes) : n_(bytes) {
  // A zero size maps nothing and leaves p_ null, so reset() has nothing to unmap.
  if (!bytes) return;
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(p, bytes, MADV_HUGEPAGE);  // advice only: without it the buffer works the same
#endif
  p_ = static_cast<uint8_t*>(p);
}

LargeBuffer::~LargeBuffer() { reset(); }

LargeBuffer::LargeBuffer(LargeBuffer&& o) noexcept
    : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& o) noexcept {
  if (this != &o) {
    reset();
    p_ = std::exchange(o.p_, nullptr);
    n_ = std::exchange(o.n_, 0);
  }
  return *this;
}

void LargeBuffer::reset() {
  if (p_) ::munmap(p_, n_);
  p_ = nullptr;
  n_ = 0;
}

}  // namespace rt::dbf
