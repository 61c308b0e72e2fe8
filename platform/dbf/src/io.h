// Low-level file helpers shared by the table, memo and index code.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace rt::dbf::io {

// Internal: raised by deep file code, turned into a run-time error at the API edge.
struct Failure {
  int genCode;
  std::string description;
  std::string file;
  int osCode = 0;
};

inline bool ofdLock(int fd, int64_t off, int64_t len, short type, bool wait) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = off;
  fl.l_len = len;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    return false;
  }
}

inline bool preadAll(int fd, void* buf, size_t n, int64_t off) {
  char* p = static_cast<char*>(buf);
  while (n) {
    ssize_t r = ::pread(fd, p, n, off);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
    off += r;
  }
  return true;
}

// Reads what is there; answers the count read (short at end of file).
inline size_t preadSome(int fd, void* buf, size_t n, int64_t off) {
  char* p = static_cast<char*>(buf);
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, p + got, n - got, off + int64_t(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += size_t(r);
  }
  return got;
}

inline bool pwriteAll(int fd, const void* buf, size_t n, int64_t off) {
  const char* p = static_cast<const char*>(buf);
  while (n) {
    ssize_t r = ::pwrite(fd, p, n, off);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
    off += r;
  }
  return true;
}

inline int64_t fileSize(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
inline uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]); }
inline void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
inline void putBe32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i)); }

// Byte runs of keys, compared eight bytes at a time.
inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
// Eight bytes as a number that orders as the bytes do.
inline uint64_t be64(const uint8_t* p) {
  uint64_t v = load64(p);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}
// How many leading bytes a and b share, at most n.
inline size_t sameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8)
      if (uint64_t x = load64(a + i) ^ load64(b + i)) return i + size_t(std::countr_zero(x) / 8);
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}
// How many of the n bytes at p are `fill` at their end.
inline size_t fillTail(const uint8_t* p, size_t n, uint8_t fill) {
  size_t t = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t f = 0x0101010101010101ull * fill;
    for (; t + 8 <= n; t += 8)
      if (uint64_t x = load64(p + n - t - 8) ^ f) return t + size_t(std::countl_zero(x) / 8);
  }
  while (t < n && p[n - 1 - t] == fill) ++t;
  return t;
}

}  // namespace rt::dbf::io
