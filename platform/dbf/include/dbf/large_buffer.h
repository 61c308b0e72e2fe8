// Memory for bulk work (the keys of a whole table, the pages of a tag): mapped on demand,
// with large pages where the system gives them, so filling it faults once per 2 MB and not
// once per 4 KB. Pages never touched cost nothing; the memory starts zeroed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt::dbf {

class LargeBuffer {
 public:
  LargeBuffer() = default;
  explicit LargeBuffer(size_t bytes);  // std::bad_alloc when the system refuses
  ~LargeBuffer();
  LargeBuffer(LargeBuffer&& o) noexcept;
  LargeBuffer& operator=(LargeBuffer&& o) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  uint8_t* data() const { return p_; }
  size_t size() const { return n_; }
  void reset();

 private:
  uint8_t* p_ = nullptr;
  size_t n_ = 0;
};

}  // namespace rt::dbf
