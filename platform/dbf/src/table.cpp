/*
 * Reads and writes dBase-style tables: a header, fixed-length records and an optional block-based
 * memo file, with processes coordinated through open-file-description locks on marker bytes.
 * Table::open first finishes any rename plan left beside the table, then takes the open marker
 * through openMarked, which reopens when the file was replaced underneath, then loads header and
 * memo. Exclusive opens gather appended records and memo blocks in memory tails that flush()
 * writes out, while shared opens write through under header-byte locks. stageRewrite copies kept
 * records into scratch files and swaps descriptors until the stage is finished or abandoned.
 */
#include "dbf/table.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "dbf/lockmap.h"
#include "dbf/path.h"
#include "format.h"
#include "io.h"
#include "renames.h"
#include "rt/clock.h"
#include "rt/error.h"
#include "rt/ops.h"
#include "rt/text.h"
#include "rt/vars.h"

namespace rt::dbf {

using namespace io;
using namespace format;

std::string dateToDtos(Date dt) { return rt::dtos(dt); }

// Only the first eight characters count. Any non-digit among them, as in a blank date field, gives
// an empty Date. Digits 0-3 give the year, 4-5 the month and 6-7 the day.
Date dtosToDate(std::string_view s) {
  if (s.size() < 8) return {};
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (s[i] < '0' || s[i] > '9') return {};
    v[i] = s[i] - '0';
  }
  int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], m = v[4] * 10 + v[5], d = v[6] * 10 + v[7];
  return Value::date(y, m, d).asDate();
}

namespace {

std::string memoNameFor(const std::string& tablePath) {
  // Existing memo file of any case wins; a new one follows the case of the table's extension.
  std::string found = findPath(replaceExtension(tablePath, ".fpt"));
  if (!found.empty()) return found;
  std::string ext;
  size_t dot = tablePath.rfind('.'), slash = tablePath.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = tablePath.substr(dot + 1);
  // Extension case: ".DBF" gives ".FPT", while ".dbf", a mixed ".Dbf" or no extension at all give
  // ".fpt".
  bool upperExt = !ext.empty();
  for (char c : ext)
    if (c >= 'a' && c <= 'z') upperExt = false;
  return pathForCreate(replaceExtension(tablePath, upperExt ? ".FPT" : ".fpt"));
}

// Writes n with dec decimals as printf's "%.*f" would, when that is certain without
// printf (integers; decimals whose scaled value is far from a rounding tie). NUL-ended.
bool formatFixed(const Number& n, int dec, char* out) {
  static const double kPow[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  int64_t units;
  if (n.isInt) {
    if (dec > 9 || n.i > int64_t(1e12) || n.i < -int64_t(1e12)) return false;
    units = n.i * int64_t(kPow[dec]);
  } else {
    if (dec > 9 || !std::isfinite(n.d)) return false;
    double x = n.d * kPow[dec];
    // Below 1e13 the scaled value fits int64 and lies where a double holds every integer exactly.
    if (std::fabs(x) >= 1e13) return false;
    double r = std::nearbyint(x);
    // Within 0.49 of an integer, every correct rounding gives the same digits. With dec 2, 2.675
    // scales to about 267.49999, which is 0.49999 from 267, so it is left to printf.
    if (std::fabs(x - r) > 0.49) return false;
    units = int64_t(r);
  }
  bool neg = units < 0;
  uint64_t u = neg ? uint64_t(-units) : uint64_t(units);
  char digits[32];
  int nd = 0;
  do {
    digits[nd++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  while (nd <= dec) digits[nd++] = '0';
  char* p = out;
  if (neg) *p++ = '-';
  for (int i = nd - 1; i >= 0; --i) {
    *p++ = digits[i];
    if (i == dec && dec > 0) *p++ = '.';
  }
  *p = 0;
  return true;
}

// Header date bytes: years since 1900 (tm_year), then month 1-12, then day of the month.
void today(uint8_t out[3]) {
  std::tm tm = rt::localTime();
  out[0] = uint8_t(tm.tm_year);
  out[1] = uint8_t(tm.tm_mon + 1);
  out[2] = uint8_t(tm.tm_mday);
}

bool validName(const std::string& n) {
  // Names are 1-10 characters of upper-case letters, digits and underscore, and do not start with
  // a digit. Callers upper-case them first.
  if (n.empty() || n.size() > 10) return false;
  if (!((n[0] >= 'A' && n[0] <= 'Z') || n[0] == '_')) return false;
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::string buildHeader(const std::vector<FieldInfo>& fields, bool memo, uint32_t count, int recLen) {
  // The fixed part, one descriptor per field and the terminator byte: 3 fields give kTableHeader +
  // 3 * kFieldDescriptor + 1.
  int hdrLen = kTableHeader + kFieldDescriptor * int(fields.size()) + 1;
  std::string h(size_t(hdrLen), '\0');
  auto* p = reinterpret_cast<uint8_t*>(h.data());
  p[0] = memo ? kVersionMemo : kVersionPlain;
  today(p + 1);
  put32(p + kCountOffset, count);
  put16(p + 8, uint16_t(hdrLen));
  put16(p + 10, uint16_t(recLen));
  p[kLanguageDriverOffset] = kLanguageWindowsAnsi;
  for (size_t i = 0; i < fields.size(); ++i) {
    uint8_t* f = p + kTableHeader + kFieldDescriptor * i;
    // Names are copied unpadded into a zeroed descriptor, so NUL bytes follow them up to the type
    // byte at offset 11.
    std::memcpy(f, fields[i].name.data(), fields[i].name.size());
    f[11] = uint8_t(fields[i].type);
    put32(f + 12, uint32_t(fields[i].offset));
    f[16] = uint8_t(fields[i].len);
    f[17] = uint8_t(fields[i].dec);
  }
  p[hdrLen - 1] = kHeaderEnd;
  return h;
}

// The first block after the memo file's header.
uint32_t firstMemoBlock(uint32_t blockSize) { return (kMemoHeader + blockSize - 1) / blockSize; }

// One memo as it is stored: type, length, text, padded to whole blocks.
std::string memoBlocks(std::string_view text, uint32_t blockSize) {
  // Rounds prefix plus text up to whole blocks: with 64-byte blocks, 108 bytes of prefix and text
  // take 128.
  uint64_t need = kMemoBlockPrefix + text.size();
  std::string data(size_t((need + blockSize - 1) / blockSize * blockSize), '\0');
  auto* d = reinterpret_cast<uint8_t*>(data.data());
  putBe32(d, kMemoTypeText);
  putBe32(d + 4, uint32_t(text.size()));
  std::memcpy(d + kMemoBlockPrefix, text.data(), text.size());
  return data;
}

std::string memoHeader(uint32_t blockSize) {
  std::string h(kMemoHeader, '\0');
  auto* p = reinterpret_cast<uint8_t*>(h.data());
  // The first free block is the one just past kMemoHeader bytes. The block size goes big-endian
  // into bytes 6-7.
  putBe32(p, firstMemoBlock(blockSize));
  p[6] = uint8_t(blockSize >> 8);
  p[7] = uint8_t(blockSize);
  return h;
}

// Bounds both the reopen attempts in openMarked and the plan-finishing rounds in Table::open.
constexpr int kOpenAttempts = 20;
// Why openMarked failed, beside the open's own errno values.
constexpr int kMarkerHeld = -1, kKeptReplaced = -2;

// Opens path (with flags, else with fallback when that is not 0) and takes its open marker
// (lock type `type`). A file renamed over path between the open and the lock (a rebuilt
// index, a packed, restructured or restored table) would leave the marker on a file nobody
// opens any more, and everything written through it lost: the open is then made again on
// the file now at path, which resolve() names. Answers the descriptor, or -1 with `why`:
// the open's errno, kMarkerHeld when the marker is held elsewhere, kKeptReplaced when the
// file was replaced at every attempt.
template <class Resolve>
int openMarked(std::string& path, Resolve&& resolve, int flags, int fallback, short type, int& why) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    // Each retry opens whatever file is now at the path as resolve() names it. An empty answer
    // means the file is gone.
    if (attempt > 0 && (path = resolve()).empty()) {
      why = ENOENT;
      return -1;
    }
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    // fallback lets a read-only open succeed where read-write access is refused.
    if (fd < 0 && fallback) fd = ::open(path.c_str(), fallback | O_CLOEXEC);
    if (fd < 0) {
      why = errno;
      return -1;
    }
    if (!ofdLock(fd, lockmap::kOpenByte, 1, type, false)) {
      ::close(fd);
      why = kMarkerHeld;
      return -1;
    }
    // Comparing device and inode of the descriptor and of the path catches a rename over the path
    // between the open and the lock. The descriptor is then closed and the loop tries again.
    if (stillAt(fd, path)) return fd;
    ::close(fd);
  }
  why = kKeptReplaced;
  return -1;
}

// The status, OS code and message match those of openForUse for a held marker.
void busyTable(OpenOutcome& out, const std::string& path) {
  out = OpenOutcome{};
  out.status = OpenStatus::Busy;
  out.file = path;
  out.osCode = 32;
  out.message = W("El archivo está en uso por otro usuario");
}

}  // namespace

// Also false when the path no longer exists or either stat fails.
bool stillAt(int fd, const std::string& path) {
  struct stat held, there;
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &there) == 0 && held.st_dev == there.st_dev &&
         held.st_ino == there.st_ino;
}

// resolve always answers the same name, so a retry after a replacement reopens that very path.
// EACCES maps to 5, a held or repeatedly replaced file to 32, and every other error to 2.
int openExclusive(const std::string& path, int* osCode) {
  std::string at = path;
  int why = 0;
  int fd = openMarked(at, [&] { return path; }, O_RDWR, 0, F_WRLCK, why);
  if (fd < 0 && osCode) *osCode = why == EACCES ? 5 : why == kMarkerHeld || why == kKeptReplaced ? 32 : 2;
  return fd;
}

Table::~Table() {
  // The stage is dropped first, so flush() writes to the original files. Flush errors are
  // swallowed because a destructor must not throw.
  abandonStage();
  if (fd_ >= 0) {
    try {
      flush();
    } catch (const Failure&) {
    }
    unmap();
    ::close(fd_);
  }
  if (memoFd_ >= 0) ::close(memoFd_);
}

void Table::prefetch(uint32_t recno) const {
  if (!map_ || recno == 0) return;
  size_t off = size_t(hdrLen_) + size_t(recno - 1) * size_t(recLen_);
  if (off + size_t(recLen_) > mapLen_) return;
  for (size_t i = 0; i < size_t(recLen_); i += 64) __builtin_prefetch(map_ + off + i);
}

void Table::unmap() {
  if (map_) ::munmap(map_, mapLen_);
  map_ = nullptr;
  mapLen_ = 0;
}

const char* Table::mapped(int64_t offset, size_t len) {
  // Shared tables never read through a map and always fall back to pread.
  if (shared_) return nullptr;
  // A request past the current mapping remaps the whole file at its current size. nullptr means
  // even the file is too short.
  if (!map_ || size_t(offset) + len > mapLen_) {
    unmap();
    int64_t size = fileSize(fd_);
    if (size <= 0 || offset + int64_t(len) > size) return nullptr;
    void* p = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return nullptr;
    map_ = static_cast<char*>(p);
    mapLen_ = size_t(size);
  }
  return map_ + offset;
}

int Table::fieldIndex(std::string_view name) const {
  // Stored names are upper-case without trailing blanks, so the lookup normalizes the same way:
  // "name  " finds NAME.
  std::string u = rt::upper(name);
  while (!u.empty() && u.back() == ' ') u.pop_back();
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].name == u) return int(i);
  return -1;
}

Date Table::lastUpdate() const {
  // hdrDate_[0] counts years since 1900, as today() writes it.
  int y = hdrDate_[0] + 1900;
  return Value::date(y, hdrDate_[1], hdrDate_[2]).asDate();
}

int openForUse(std::string_view name, bool shared, bool readOnly, OpenOutcome& out, std::string& path,
               std::string_view kind) {
  // out.file gets the resolved path, or the normalized name when nothing was found. path follows
  // wherever openMarked last looked.
  out = OpenOutcome{};
  path = findPath(name);
  out.file = path.empty() ? normalizeSlashes(name) : path;
  std::string what = "archivo" + std::string(kind);
  if (path.empty()) {
    out.status = OpenStatus::NotFound;
    out.osCode = 2;
    out.message = "No existe el " + what;
    return -1;
  }
  int why = 0;
  // Shared opens take a read lock on the marker and exclusive opens a write lock. An exclusive
  // open therefore conflicts with any other marked open, and shared opens conflict only with
  // exclusive ones.
  int fd = openMarked(path, [&] { return findPath(name); }, O_RDWR, readOnly ? O_RDONLY : 0,
                      shared ? F_RDLCK : F_WRLCK, why);
  if (fd >= 0) return fd;
  // openMarked may have re-resolved path. An empty path here means the file vanished between
  // attempts.
  if (!path.empty()) out.file = path;
  if (why == kMarkerHeld) {
    out.status = OpenStatus::Busy;
    out.osCode = 32;
    out.message = "El " + what + W(" está en uso por otro usuario");
  } else if (why == kKeptReplaced) {
    out.status = OpenStatus::IoError;
    out.osCode = 32;
    out.message = "No se puede abrir el " + what + W(": otro proceso lo reemplazó mientras se abría");
  } else if (path.empty()) {
    out.status = OpenStatus::NotFound;
    out.osCode = 2;
    out.message = "No existe el " + what;
  } else {
    out.status = OpenStatus::IoError;
    out.osCode = why == EACCES ? 5 : 2;
    out.message = "No se puede abrir el " + what;
  }
  return -1;
}

int createForWrite(const std::string& path, OpenOutcome& out, std::string_view kind) {
  std::string what = "archivo" + std::string(kind);
  int fd;
  if (pathExists(path)) {  // an existing file is only overwritten under its exclusive lock
    fd = openExclusive(path, &out.osCode);
    if (fd < 0) {
      out.status = OpenStatus::Busy;
      out.message = "El " + what + W(" está en uso por otro usuario");
      return -1;
    }
    // Truncation happens only once the exclusive marker is held, which no other marked open can
    // hold at the same time.
    if (::ftruncate(fd, 0) != 0) {
      ::close(fd);
      out.status = OpenStatus::IoError;
      out.message = "No se puede crear el " + what;
      return -1;
    }
    return fd;
  }
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    out.status = OpenStatus::IoError;
    // 3 reports a failed create for any reason other than denied access.
    out.osCode = errno == EACCES ? 5 : 3;
    out.message = "No se puede crear el " + what;
    return -1;
  }
  ofdLock(fd, lockmap::kOpenByte, 1, F_WRLCK, false);
  return fd;
}

std::unique_ptr<Table> Table::open(std::string_view name, bool shared, bool readOnly, OpenOutcome& out) {
  // A rename plan left beside the table is finished before the table is used. One found once
  // the marker is held was left by a rebuild that stopped while this open was under way (the
  // table at the path about to be replaced, its memo or index maybe already): the marker
  // goes back and the plan is finished first.
  std::string path;
  int fd = -1;
  // Loops until the marker is held with no plan beside the table, finishing any plan at the start
  // of each round. After kOpenAttempts rounds the table is reported busy.
  for (int attempt = 0; fd < 0; ++attempt) {
    if (attempt == kOpenAttempts) {
      busyTable(out, path);
      return nullptr;
    }
    path = findPath(name);
    if (!path.empty()) {
      switch (finishInterruptedRenames(path)) {
        case OpenStatus::Ok:
          break;
        case OpenStatus::Damaged:
          out = OpenOutcome{};
          out.status = OpenStatus::Damaged;
          out.file = path;
          out.message =
              W("Tabla dañada (un reemplazo interrumpido de sus archivos no se puede completar)");
          return nullptr;
        case OpenStatus::Busy:
          busyTable(out, path);
          return nullptr;
        default:
          out = OpenOutcome{};
          out.status = OpenStatus::IoError;
          out.file = path;
          out.osCode = 5;
          out.message = W("No se puede completar el reemplazo interrumpido de los archivos de la tabla");
          return nullptr;
      }
    }
    fd = openForUse(name, shared, readOnly, out, path);
    if (fd < 0) return nullptr;
    // A plan that appeared after the check means a rebuild is renaming files now. Closing the
    // descriptor releases the marker and the loop starts over.
    if (planLeft(path)) {
      ::close(fd);
      fd = -1;
    }
  }
  std::unique_ptr<Table> t(new Table);
  t->path_ = path;
  t->shared_ = shared;
  t->readOnly_ = readOnly;
  t->fd_ = fd;
  struct stat st;
  // A folder or device by the table's name is refused before any header read. Destroying t closes
  // fd_.
  if (::fstat(t->fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    out.status = OpenStatus::Damaged;
    out.message = W("No es un archivo de tabla");
    return nullptr;
  }
  if (!t->loadHeader(out)) return nullptr;
  if (!t->openMemo(out)) return nullptr;
  if (!shared) {  // scratch files of a pack stopped part-way
    removeScratch(t->path_);
    if (!t->memoPath_.empty()) removeScratch(t->memoPath_);
    removeUnplacedPlan(t->path_);
  }
  // blank_ is computed once here. Later blankRecord() calls return this copy, since its size
  // already matches.
  t->blank_ = t->blankRecord();
  t->buf_ = t->blank_;
  return t;
}

bool Table::loadHeader(OpenOutcome& out) {
  auto damaged = [&](const char* what) {
    out.status = OpenStatus::Damaged;
    out.message = W(what);
    return false;
  };
  uint8_t h[32];
  if (!preadAll(fd_, h, 32, 0)) return damaged("Cabecera de tabla dañada (archivo demasiado corto)");
  version_ = h[0];
  switch (version_) {
    // The version bytes accepted. Any other first byte marks the file as no table.
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x30: case 0x31: case 0x32: case 0x83: case 0x8B:
    case 0xCB: case 0xE5: case 0xF5: case 0xFB:
      break;
    default:
      return damaged("Cabecera de tabla dañada (versión desconocida)");
  }
  std::memcpy(hdrDate_, h + 1, 3);
  count_ = le32(h + 4);
  hdrLen_ = le16(h + 8);
  recLen_ = le16(h + 10);
  // offset starts at 1, so byte 0 of each record lies outside the fields. A record needs that byte
  // and at least one field byte.
  if (hdrLen_ < kTableHeader + 1 || recLen_ < 2) return damaged("Cabecera de tabla dañada (longitudes)");
  int64_t size = fileSize(fd_);
  if (size < hdrLen_) return damaged("Cabecera de tabla dañada (archivo truncado)");
  std::string desc(size_t(hdrLen_ - kTableHeader), '\0');
  if (!preadAll(fd_, desc.data(), desc.size(), kTableHeader)) return damaged("Cabecera de tabla dañada (campos)");
  int offset = 1;
  size_t pos = 0;
  // Descriptors are read until the terminator byte, or until no whole descriptor remains.
  for (; pos + kFieldDescriptor <= desc.size() && uint8_t(desc[pos]) != kHeaderEnd; pos += kFieldDescriptor) {
    const auto* f = reinterpret_cast<const uint8_t*>(desc.data() + pos);
    FieldInfo fi;
    size_t n = 0;
    while (n < 11 && f[n]) ++n;
    fi.name = rt::upper(std::string_view(reinterpret_cast<const char*>(f), n));
    while (!fi.name.empty() && fi.name.back() == ' ') fi.name.pop_back();
    fi.type = char(f[11]);
    if (fi.type >= 'a' && fi.type <= 'z') fi.type = char(fi.type - 32);
    fi.len = f[16];
    fi.dec = f[17];
    // Example: bytes 16-17 of 0 and 1 give a 256-wide character field.
    if (fi.type == 'C') fi.len += f[17] * 256, fi.dec = 0;  // long character fields
    fi.offset = offset;
    if (fi.len <= 0 || fi.name.empty()) return damaged("Cabecera de tabla dañada (descriptor de campo)");
    if (fi.type == 'D' && fi.len != 8) return damaged("Cabecera de tabla dañada (campo fecha)");
    if (fi.type == 'M' && fi.len != 10 && fi.len != 4) return damaged("Cabecera de tabla dañada (campo memo)");
    offset += fi.len;
    fields_.push_back(std::move(fi));
  }
  if (fields_.empty()) return damaged("Cabecera de tabla dañada (sin campos)");
  // the lengths must agree with the descriptors: the terminator, then at most a filler
  // byte or a backlink area, and records exactly as long as their fields
  size_t extra = pos < desc.size() ? desc.size() - pos - 1 : size_t(-1);
  // With pos at the terminator, extra counts the bytes after it: 0, 1 or kBacklinkArea are
  // accepted. A missing terminator makes extra npos, which fails too.
  if (pos >= desc.size() || (extra != 0 && extra != 1 && extra != size_t(kBacklinkArea)))
    return damaged("Cabecera de tabla dañada (longitud de cabecera)");
  if (offset != recLen_) return damaged("Cabecera de tabla dañada (longitud de registro)");
  // The count is checked against the whole records that fit after the header, so a short last
  // record is not counted.
  uint64_t room = uint64_t(size - hdrLen_) / uint64_t(recLen_);
  if (count_ > room) return damaged("Cabecera de tabla dañada (más registros que el archivo)");
  return true;
}

bool Table::openMemo(OpenOutcome& out) {
  bool hasMemo = false;
  for (auto& f : fields_)
    if (f.type == 'M') {
      // Any M field requires the memo. memoBinaryRef_ takes the width of the last memo field seen:
      // 4 means a binary block number.
      hasMemo = true;
      memoBinaryRef_ = f.len == 4;
    }
  if (!hasMemo) return true;
  memoPath_ = findPath(replaceExtension(path_, ".fpt"));
  if (memoPath_.empty()) {
    // Only .fpt memos are read. A .dbt found instead gets its own error rather than "missing".
    std::string dbt = findPath(replaceExtension(path_, ".dbt"));
    if (!dbt.empty()) {
      out.status = OpenStatus::IoError;
      out.file = dbt;
      out.message = W("El archivo memo ") + dbt.substr(dbt.rfind('/') + 1) +
                    W(" es de dBase III/IV (.dbt): este formato de memo no se lee");
      return false;
    }
    out.status = OpenStatus::Damaged;
    out.file = replaceExtension(path_, ".fpt");
    out.osCode = 2;
    out.message = W("Falta el archivo memo de la tabla");
    return false;
  }
  int why = 0;
  // The memo marker follows the table's: a read lock when shared, a write lock when exclusive.
  memoFd_ = openMarked(memoPath_, [&] { return findPath(replaceExtension(path_, ".fpt")); },
                       readOnly_ ? O_RDONLY : O_RDWR, 0, shared_ ? F_RDLCK : F_WRLCK, why);
  if (memoFd_ < 0) {
    out.file = memoPath_.empty() ? replaceExtension(path_, ".fpt") : memoPath_;
    if (why == kMarkerHeld) {
      out.status = OpenStatus::Busy;
      out.osCode = 32;
      out.message = W("El archivo memo está en uso por otro usuario");
    } else {
      out.status = OpenStatus::IoError;
      out.osCode = why == EACCES ? 5 : why == kKeptReplaced ? 32 : 2;
      out.message = W("No se puede abrir el archivo memo");
      if (why == kKeptReplaced) out.message += W(": otro proceso lo reemplazó mientras se abría");
    }
    return false;
  }
  uint8_t h[8];
  if (!preadAll(memoFd_, h, 8, 0)) {
    out.status = OpenStatus::Damaged;
    out.file = memoPath_;
    out.message = W("Cabecera del archivo memo dañada");
    return false;
  }
  // The block size is big-endian in bytes 6-7. 0 is taken as 512.
  memoBlock_ = uint32_t(h[6]) << 8 | h[7];
  if (memoBlock_ == 0) memoBlock_ = 512;
  return true;
}

uint32_t Table::recCount(bool refresh) {
  // Only shared opens reread the count, since others may append. It is capped to the whole records
  // the file holds, as loadHeader checks.
  if (refresh && shared_) {
    uint8_t b[4];
    if (preadAll(fd_, b, 4, 4)) {
      uint32_t c = le32(b);
      int64_t size = fileSize(fd_);
      uint64_t room = size > hdrLen_ ? uint64_t(size - hdrLen_) / uint64_t(recLen_) : 0;
      count_ = c > room ? uint32_t(room) : c;
    }
  }
  return count_;
}

std::string Table::blankRecord() const {
  if (blank_.size() == size_t(recLen_)) return blank_;
  // Blanks are spaces, except binary memo references, which are four zero bytes that readMemo
  // reads as no memo.
  std::string r(size_t(recLen_), ' ');
  for (auto& f : fields_)
    if (f.type == 'M' && f.len == 4) std::memset(r.data() + f.offset, 0, 4);
  return r;
}

bool Table::readRecord(uint32_t recno) {
  bufRec_ = recno;
  // Record 0 or one past the count yields the blank record and counts as a success.
  if (recno == 0 || recno > count_) {
    buf_ = blank_;
    return true;
  }
  // Appended records still in tail_ are newer than the file, so they are served before the map or
  // the disk.
  if (!tail_.empty() && recno >= tailFirst_) {
    buf_.assign(tail_, size_t(recno - tailFirst_) * size_t(recLen_), size_t(recLen_));
    return true;
  }
  if (const char* m = mapped(hdrLen_ + int64_t(recno - 1) * recLen_, size_t(recLen_))) {
    buf_.assign(m, size_t(recLen_));
    return true;
  }
  buf_.resize(size_t(recLen_));
  if (!preadAll(fd_, buf_.data(), buf_.size(), hdrLen_ + int64_t(recno - 1) * recLen_)) {
    // On a read failure buf_ is left blank rather than half-read.
    buf_ = blankRecord();
    return false;
  }
  return true;
}

uint32_t Table::readBlock(uint32_t first, uint32_t n, std::string& out) {
  // The tail goes to disk first so pread sees appended records.
  flushTail();
  if (first == 0 || first > count_) {
    out.clear();
    return 0;
  }
  // Clipped to the records left: first 9 and n 5 with count 10 read 2. A short read keeps only
  // whole records.
  n = std::min(n, count_ - first + 1);
  // read, not mapped: bulk passes (tag builds, pack) should not keep the table resident
  out.resize(size_t(n) * size_t(recLen_));
  size_t got = preadSome(fd_, out.data(), out.size(), hdrLen_ + int64_t(first - 1) * recLen_);
  n = uint32_t(got / size_t(recLen_));
  out.resize(size_t(n) * size_t(recLen_));
  return n;
}

Value Table::getField(int idx, const std::string& image) {
  const FieldInfo& f = fields_[size_t(idx)];
  std::string_view raw(image.data() + f.offset, size_t(f.len));
  switch (f.type) {
    case 'C':
      return Value(std::string(raw));
    case 'N':
    case 'F': {
      std::string t = rt::trimSpaces(raw);
      // Fast path for integers: no decimals and at most 18 characters, which long long always
      // holds. "-42" becomes an integer Number, while "1.5" goes to strtod.
      if (f.dec == 0 && t.size() <= 18 && t.find_first_not_of("-0123456789") == std::string::npos) {
        long long x = t.empty() ? 0 : std::strtoll(t.c_str(), nullptr, 10);
        Number n = Number::ofInt(x);
        return Value(n);
      }
      double d = t.empty() ? 0.0 : std::strtod(t.c_str(), nullptr);
      // A non-finite parse reads as zero.
      if (!std::isfinite(d)) d = 0;
      return Value::num(d, f.dec, f.len);
    }
    case 'D':
      return Value(dtosToDate(raw));
    case 'L':
      // T, t, Y or y read as true. Anything else, a blank too, reads as false.
      return Value(raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
    case 'M':
      return Value(readMemo(image, idx));
    default:
      return Value(std::string(raw));
  }
}

int Table::putField(int idx, const Value& v) {
  // Returns 0, EG_DATATYPE when the value's type does not suit the field, or EG_DATAWIDTH when a
  // number does not fit.
  const FieldInfo& f = fields_[size_t(idx)];
  char* dst = buf_.data() + f.offset;
  switch (f.type) {
    case 'C': {
      if (!v.isString()) return EG_DATATYPE;
      const std::string& s = v.asString();
      // Longer strings are cut to the field width, and shorter ones padded with spaces.
      size_t n = std::min(s.size(), size_t(f.len));
      std::memcpy(dst, s.data(), n);
      std::memset(dst + n, ' ', size_t(f.len) - n);
      return 0;
    }
    case 'N':
    case 'F': {
      if (!v.isNumber()) return EG_DATATYPE;
      const Number& n = v.asNumber();
      char tmp[400];
      if (formatFixed(n, f.dec, tmp)) {
        // done without printf
      } else if (n.isInt && f.dec == 0) {
        // Integers formatFixed declined, those past its range, go through printf.
        std::snprintf(tmp, sizeof tmp, "%lld", static_cast<long long>(n.i));
      } else {
        double d = n.asDouble();
        if (!std::isfinite(d) || std::fabs(d) > 1e300) return EG_DATAWIDTH;
        std::snprintf(tmp, sizeof tmp, "%.*f", f.dec, d);
        // no negative zero
        bool allZero = true;
        for (const char* p = tmp; *p; ++p)
          if (*p >= '1' && *p <= '9') allZero = false;
        // "-0.00" becomes "0.00": the move shifts the rest of the string, NUL included, over the
        // sign.
        if (allZero && tmp[0] == '-') std::memmove(tmp, tmp + 1, std::strlen(tmp));
      }
      size_t len = std::strlen(tmp);
      // Numbers are right-aligned, and one wider than the field is refused, never cut. 1234.5 in
      // N(6,2) formats as "1234.50", 7 characters, so it gives EG_DATAWIDTH.
      if (len > size_t(f.len)) return EG_DATAWIDTH;
      std::memset(dst, ' ', size_t(f.len) - len);
      std::memcpy(dst + (size_t(f.len) - len), tmp, len);
      return 0;
    }
    case 'D': {
      if (!v.isDate()) return EG_DATATYPE;
      std::string s = dateToDtos(v.asDate());
      std::memcpy(dst, s.data(), 8);
      return 0;
    }
    case 'L':
      if (!v.isLogical()) return EG_DATATYPE;
      dst[0] = v.asBool() ? 'T' : 'F';
      return 0;
    case 'M': {
      if (!v.isString()) return EG_DATATYPE;
      // Each write stores the text in new blocks and points the field at them. An empty string
      // gives block 0, which is stored as blanks or four zero bytes.
      uint32_t blk = writeMemo(v.asString());
      if (f.len == 4) {
        put32(reinterpret_cast<uint8_t*>(dst), blk);
      } else if (blk == 0) {
        std::memset(dst, ' ', size_t(f.len));
      } else {
        char tmp[16];
        // Character references hold the block number right-aligned in ten columns.
        std::snprintf(tmp, sizeof tmp, "%10u", blk);
        std::memcpy(dst, tmp, 10);
      }
      return 0;
    }
    default:
      return EG_DATATYPE;
  }
}

std::string Table::readMemo(const std::string& image, int idx) {
  const FieldInfo& f = fields_[size_t(idx)];
  if (memoFd_ < 0) return {};
  uint32_t blk = 0;
  const char* p = image.data() + f.offset;
  if (f.len == 4) {
    blk = le32(reinterpret_cast<const uint8_t*>(p));
  } else {
    // Digits accumulate, blanks and NULs are skipped, and anything else, or a value past
    // 0x7FFFFFFF, stops the parse.
    for (int i = 0; i < f.len; ++i) {
      if (p[i] >= '0' && p[i] <= '9') blk = blk * 10 + uint32_t(p[i] - '0');
      else if (p[i] != ' ' && p[i] != 0) break;
      if (blk > 0x7FFFFFFF) break;
    }
  }
  if (blk == 0) return {};
  // the header's blocks never hold text: a pointer into them (or a damaged block size
  // that puts it there) is damage, not an empty memo
  if (blk < firstMemoBlock(memoBlock_))
    throw Failure{EG_CORRUPTION, W("Referencia de memo dentro de la cabecera del archivo memo"), memoPath_};
  // Pending memo blocks are written first, so a reference to them reads from disk.
  flushMemoTail();
  uint8_t h[8];
  // Block 3 of 64-byte blocks starts at byte 192. Its prefix holds the length big-endian at offset
  // 4, and the text follows at offset 8.
  int64_t off = int64_t(blk) * memoBlock_;
  int64_t size = fileSize(memoFd_);
  if (off + 8 > size || !preadAll(memoFd_, h, 8, off))
    throw Failure{EG_CORRUPTION, W("Referencia de memo fuera del archivo"), memoPath_};
  uint32_t len = be32(h + 4);
  // A length reaching past the file is damage, not a short memo.
  if (off + 8 + int64_t(len) > size) throw Failure{EG_CORRUPTION, W("Bloque de memo dañado"), memoPath_};
  std::string s(len, '\0');
  if (len && !preadAll(memoFd_, s.data(), len, off + 8)) throw Failure{EG_READ, W("Error de lectura del memo"), memoPath_};
  return s;
}

uint32_t Table::writeMemo(std::string_view text) {
  // Returns the first block of the new text, or 0 for empty text or no memo file. A shared open
  // rereads the next-free pointer under the memo header lock each time. An exclusive open keeps it
  // in memoNext_ and batches blocks in memoTail_.
  if (text.empty() || memoFd_ < 0) return 0;
  if (shared_) ofdLock(memoFd_, lockmap::kHeaderByte, 1, F_WRLCK, true);
  uint8_t h[4];
  uint32_t next = memoNext_;
  if (shared_ || !next) {
    next = 0;
    if (preadAll(memoFd_, h, 4, 0)) next = be32(h);
    // a damaged next-free pointer (below the header or inside the blocks in use) would
    // put the text over another record's memo: new blocks never start before the end
    int64_t size = fileSize(memoFd_);
    uint64_t end = size > 0 ? (uint64_t(size) + memoBlock_ - 1) / memoBlock_ : 0;
    if (end > 0xFFFFFFF0u) throw Failure{EG_LIMIT, W("Archivo memo demasiado grande"), memoPath_};
    // With 64-byte blocks, a 1000-byte file ends at block 16 after rounding up, so a stored
    // pointer of 5 becomes 16.
    next = std::max({next, firstMemoBlock(memoBlock_), uint32_t(end)});
  }
  std::string data = memoBlocks(text, memoBlock_);
  uint32_t blocks = uint32_t(data.size() / memoBlock_);
  bool ok = true;
  if (!shared_) {
    // A tail that does not end at next cannot be extended, so it is written out first.
    if (!memoTail_.empty() && memoTailFirst_ + memoTail_.size() / memoBlock_ != next) flushMemoTail();
    if (memoTail_.empty()) memoTailFirst_ = next;
    memoTail_ += data;
    // Tails are written out at 1 MiB.
    if (memoTail_.size() >= (size_t(1) << 20)) flushMemoTail();
  } else {
    ok = pwriteAll(memoFd_, data.data(), data.size(), int64_t(next) * memoBlock_);
  }
  if (shared_) {
    uint8_t nh[4];
    putBe32(nh, next + blocks);
    ok = ok && pwriteAll(memoFd_, nh, 4, 0);
    ofdLock(memoFd_, lockmap::kHeaderByte, 1, F_UNLCK, false);
  } else {
    memoNext_ = next + blocks;
    memoDirty_ = true;
  }
  if (!ok) throw Failure{EG_WRITE, W("Error de escritura del memo"), memoPath_};
  return next;
}

bool Table::writeRecord(uint32_t recno, const std::string& image) {
  // False for record 0, past the count, or an image of the wrong size. Records still in tail_ are
  // updated there.
  if (recno == 0 || recno > count_ || image.size() != size_t(recLen_)) return false;
  if (!tail_.empty() && recno >= tailFirst_) {
    std::memcpy(tail_.data() + size_t(recno - tailFirst_) * size_t(recLen_), image.data(), image.size());
    return true;
  }
  flushMemoTail();  // the memo blocks a record points to are on disk before it
  if (!pwriteAll(fd_, image.data(), image.size(), hdrLen_ + int64_t(recno - 1) * recLen_))
    throw Failure{EG_WRITE, W("Error de escritura en la tabla"), path_};
  // Makes the next flush stamp the header date.
  headerDirty_ = true;
  return true;
}

uint32_t Table::appendBlank() {
  if (shared_) {
    // Shared: under the header lock the count is reread, so the new number follows every other
    // process's appends.
    ofdLock(fd_, lockmap::kHeaderByte, 1, F_WRLCK, true);
    recCount(true);
  }
  uint32_t n = count_ + 1;
  if (!shared_) {
    // nobody else sees the file: gather appended records in memory
    if (tail_.empty()) tailFirst_ = n;
    tail_ += blank_;
    count_ = n;
    headerDirty_ = true;
    // The new record counts as locked by this table.
    locks_.insert(n);
    if (tail_.size() >= (size_t(1) << 20)) flushTail();
    return n;
  }
  if (shared_ && !lockRecord(n)) {
    ofdLock(fd_, lockmap::kHeaderByte, 1, F_UNLCK, false);
    // A refused record lock returns 0 with nothing written.
    return 0;
  }
  if (!shared_) locks_.insert(n);
  std::string img = blankRecord();
  // The end-of-file byte after the record is overwritten by the next append.
  img.push_back(0x1A);
  bool ok = pwriteAll(fd_, img.data(), img.size(), hdrLen_ + int64_t(n - 1) * recLen_);
  if (ok) {
    count_ = n;
    if (shared_) {
      uint8_t c[4];
      put32(c, n);
      ok = pwriteAll(fd_, c, 4, 4);
    }
    headerDirty_ = true;
  }
  if (shared_) ofdLock(fd_, lockmap::kHeaderByte, 1, F_UNLCK, false);
  if (!ok) throw Failure{EG_WRITE, W("Error de escritura en la tabla"), path_};
  return n;
}

void Table::writeHeaderNow() {
  if (readOnly_) return;
  uint8_t h[8];
  today(h + 1);
  std::memcpy(hdrDate_, h + 1, 3);
  if (shared_) {
    // the count belongs to the append path (under the header lock): only the date here
    pwriteAll(fd_, h + 1, 3, 1);
    return;
  }
  h[0] = version_;
  put32(h + 4, count_);
  // Bytes 0-7 are version, date and count, written together.
  pwriteAll(fd_, h, 8, 0);
}

void Table::flushTail() {
  if (tail_.empty()) return;
  // Memo blocks go first, so records never point at unwritten blocks. The tail ends with the
  // end-of-file byte right after the last record.
  flushMemoTail();
  tail_.push_back(char(kFileEnd));
  bool ok = pwriteAll(fd_, tail_.data(), tail_.size(), hdrLen_ + int64_t(tailFirst_ - 1) * recLen_);
  tail_.clear();
  if (!ok) throw Failure{EG_WRITE, W("Error de escritura en la tabla"), path_};
}

void Table::flushMemoTail() {
  if (memoTail_.empty()) return;
  bool ok = pwriteAll(memoFd_, memoTail_.data(), memoTail_.size(), int64_t(memoTailFirst_) * memoBlock_);
  memoTail_.clear();
  if (!ok) throw Failure{EG_WRITE, W("Error de escritura del memo"), memoPath_};
}

void Table::flush(bool sync) {
  // Order: records, memo blocks, the memo next-free pointer, then the header. With sync, both
  // files' data are pushed to disk.
  flushTail();
  flushMemoTail();
  if (memoDirty_) {
    uint8_t nh[4];
    putBe32(nh, memoNext_);
    pwriteAll(memoFd_, nh, 4, 0);
    memoDirty_ = false;
  }
  if (headerDirty_) {
    writeHeaderNow();
    headerDirty_ = false;
  }
  if (sync) {
    ::fdatasync(fd_);
    if (memoFd_ >= 0) ::fdatasync(memoFd_);
  }
}

// Copies the records numbered in keep, in that order, into scratch files and switches the table to
// them. Memo texts are copied into a fresh memo file, so blocks no kept record points at are left
// behind. The originals stay open in stage_.
bool Table::stageRewrite(const std::vector<uint32_t>& keep, std::string& err) {
  flush();
  abandonStage();
  // the renames of a rebuild left to the next open name the scratch files used here
  if (planLeft(path_)) {
    err = W("Reemplazo de archivos pendiente: cierre la tabla y ábrala de nuevo");
    return false;
  }
  std::string tmp = scratchName(path_);
  std::string tmpMemo = memoPath_.empty() ? std::string() : scratchName(memoPath_);
  int nfd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (nfd < 0) {
    err = W("No se puede crear el archivo temporal");
    return false;
  }
  // Scratch files take the open marker, which removeScratch uses to tell a build at work from a
  // leftover.
  ofdLock(nfd, lockmap::kOpenByte, 1, F_WRLCK, false);
  int nmfd = -1;
  uint32_t nextBlock = 0;
  auto fail = [&](const char* what) {
    ::close(nfd);
    ::unlink(tmp.c_str());
    if (nmfd >= 0) {
      ::close(nmfd);
      ::unlink(tmpMemo.c_str());
    }
    err = W(what);
    return false;
  };
  if (!tmpMemo.empty()) {
    nmfd = ::open(tmpMemo.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (nmfd < 0) return fail("No se puede crear el archivo temporal");
    ofdLock(nmfd, lockmap::kOpenByte, 1, F_WRLCK, false);
    std::string mh = memoHeader(memoBlock_);
    if (!pwriteAll(nmfd, mh.data(), mh.size(), 0)) return fail("Error de escritura al reconstruir la tabla");
    nextBlock = firstMemoBlock(memoBlock_);
  }
  // header: the original field area, the new count, the Windows ANSI mark
  std::string hdr(size_t(hdrLen_), '\0');
  bool ok = preadAll(fd_, hdr.data(), hdr.size(), 0);
  auto* hp = reinterpret_cast<uint8_t*>(hdr.data());
  today(hp + 1);
  put32(hp + kCountOffset, uint32_t(keep.size()));
  hp[kLanguageDriverOffset] = kLanguageWindowsAnsi;
  ok = ok && pwriteAll(nfd, hdr.data(), hdr.size(), 0);
  std::string out;
  out.reserve(size_t(recLen_) * 256);
  int64_t outPos = hdrLen_;
  std::string img;
  try {
    for (size_t i = 0; ok && i < keep.size(); ++i) {
      img.resize(size_t(recLen_));
      // keep holds 1-based record numbers. One past the file makes the read fail and the stage
      // fail.
      if (!preadAll(fd_, img.data(), img.size(), hdrLen_ + int64_t(keep[i] - 1) * recLen_)) {
        ok = false;
        break;
      }
      if (nmfd >= 0) {
        for (size_t f = 0; f < fields_.size(); ++f) {
          if (fields_[f].type != 'M') continue;
          std::string text = readMemo(img, int(f));
          char* dst = img.data() + fields_[f].offset;
          uint32_t blk = 0;
          if (!text.empty()) {
            std::string data = memoBlocks(text, memoBlock_);
            ok = ok && pwriteAll(nmfd, data.data(), data.size(), int64_t(nextBlock) * memoBlock_);
            blk = nextBlock;
            nextBlock += uint32_t(data.size() / memoBlock_);
          }
          if (fields_[f].len == 4) put32(reinterpret_cast<uint8_t*>(dst), blk);
          else if (!blk) std::memset(dst, ' ', size_t(fields_[f].len));
          else {
            char t[16];
            std::snprintf(t, sizeof t, "%10u", blk);
            std::memcpy(dst, t, 10);
          }
        }
      }
      out += img;
      // Output is written in batches of about 255 records.
      if (out.size() >= size_t(recLen_) * 255) {
        ok = ok && pwriteAll(nfd, out.data(), out.size(), outPos);
        outPos += int64_t(out.size());
        out.clear();
      }
    }
  } catch (const Failure&) {
    // readMemo throws on a damaged reference: the scratch files are removed and the error passes
    // on.
    fail("Error de lectura al reconstruir la tabla");
    throw;
  }
  out.push_back(char(kFileEnd));
  ok = ok && pwriteAll(nfd, out.data(), out.size(), outPos);
  if (nmfd >= 0) {
    uint8_t nh[4];
    putBe32(nh, nextBlock);
    ok = ok && pwriteAll(nmfd, nh, 4, 0);
    ok = ok && ::fsync(nmfd) == 0;
  }
  ok = ok && ::fsync(nfd) == 0;
  if (!ok) return fail("Error de escritura al reconstruir la tabla");
  // from here on the table reads the new files; the originals stay until commitStage
  unmap();
  // stage_ keeps the original descriptors and scratch names until finishStage or abandonStage.
  stage_ = Stage{fd_, memoFd_, tmp, tmpMemo};
  fd_ = nfd;
  memoFd_ = nmfd;
  // 0 makes the next memo write read the next-free pointer from the new memo file.
  memoNext_ = 0;
  memoDirty_ = false;
  count_ = uint32_t(keep.size());
  headerDirty_ = false;
  buf_ = blankRecord();
  bufRec_ = 0;
  return true;
}

std::vector<std::pair<std::string, std::string>> Table::stagedRenames() const {
  std::vector<std::pair<std::string, std::string>> r;
  if (stage_.fd < 0) return r;
  // The memo pair comes first and the table's last.
  if (!stage_.memo.empty()) r.push_back({stage_.memo, memoPath_});
  r.push_back({stage_.table, path_});
  return r;
}

void Table::abandonStage() {
  // Closes and deletes the scratch files and goes back to the original descriptors. The count is
  // reread from the original header, dropping the staged one.
  if (stage_.fd < 0) return;
  unmap();
  ::close(fd_);
  if (memoFd_ >= 0) ::close(memoFd_);
  ::unlink(stage_.table.c_str());
  if (!stage_.memo.empty()) ::unlink(stage_.memo.c_str());
  fd_ = stage_.fd;
  memoFd_ = stage_.memoFd;
  stage_ = Stage{};
  loadCount();
}

void Table::finishStage() {
  if (stage_.fd < 0) return;
  ::close(stage_.fd);
  if (stage_.memoFd >= 0) ::close(stage_.memoFd);
  stage_ = Stage{};
  locks_.clear();
  fileLocked_ = false;
}

void Table::loadCount() {
  uint8_t b[4];
  if (preadAll(fd_, b, 4, kCountOffset)) count_ = le32(b);
  buf_ = blankRecord();
  bufRec_ = 0;
}

// "X.DBF" gives "X.DBF.tmp~".
std::string scratchName(const std::string& path) { return path + ".tmp~"; }

void removeScratch(const std::string& path) {
  std::string scratch = scratchName(path);
  if (!pathExists(scratch)) return;
  int fd = openExclusive(scratch, nullptr);  // held: a build is writing it now
  if (fd < 0) return;
  ::unlink(scratch.c_str());
  ::close(fd);
}

bool Table::lockRecord(uint32_t recno) {
  // Exclusive or file-locked tables only note the record.
  if (!shared_ || fileLocked_) {
    locks_.insert(recno);
    return true;
  }
  if (locks_.count(recno)) return true;
  if (!fileByteRead_) {
    // Shared: a read lock on the file byte, taken once, makes another table's lockFile fail while
    // this table holds any record lock.
    if (!ofdLock(fd_, lockmap::kFileByte, 1, F_RDLCK, false)) return false;
    fileByteRead_ = true;
  }
  if (!ofdLock(fd_, lockmap::kRecordBase + recno, 1, F_WRLCK, false)) {
    // With no other record held, the file byte goes back too.
    if (locks_.empty()) {
      ofdLock(fd_, lockmap::kFileByte, 1, F_UNLCK, false);
      fileByteRead_ = false;
    }
    return false;
  }
  locks_.insert(recno);
  return true;
}

void Table::unlockRecord(uint32_t recno) {
  if (!locks_.erase(recno)) return;
  if (!shared_) return;
  ofdLock(fd_, lockmap::kRecordBase + recno, 1, F_UNLCK, false);
  // The file byte's read lock goes once the last record lock does, unless the whole file is
  // locked.
  if (locks_.empty() && fileByteRead_ && !fileLocked_) {
    ofdLock(fd_, lockmap::kFileByte, 1, F_UNLCK, false);
    fileByteRead_ = false;
  }
}

bool Table::lockFile() {
  if (fileLocked_) return true;
  // Fails while other tables hold record locks, through their read locks on the file byte. Once it
  // is held, record locks are redundant and are released.
  if (shared_ && !ofdLock(fd_, lockmap::kFileByte, 1, F_WRLCK, false)) return false;
  fileLocked_ = true;
  fileByteRead_ = false;
  if (shared_)
    for (uint32_t r : locks_) ofdLock(fd_, lockmap::kRecordBase + r, 1, F_UNLCK, false);
  locks_.clear();
  return true;
}

void Table::unlockAll() {
  if (shared_) {
    // Shared tables flush before releasing, so others see the writes once the locks go.
    flush();
    for (uint32_t r : locks_) ofdLock(fd_, lockmap::kRecordBase + r, 1, F_UNLCK, false);
    if (fileLocked_ || fileByteRead_) ofdLock(fd_, lockmap::kFileByte, 1, F_UNLCK, false);
  }
  locks_.clear();
  fileLocked_ = false;
  fileByteRead_ = false;
}

bool Table::create(std::string_view name, const std::vector<FieldInfo>& in, OpenOutcome& out) {
  out = OpenOutcome{};
  std::string path = pathForCreate(name);
  out.file = path;
  auto bad = [&](const std::string& msg) {
    out.status = OpenStatus::Damaged;
    out.message = msg;
    return false;
  };
  if (in.empty()) return bad(W("Estructura vacía"));
  std::vector<FieldInfo> fields;
  int offset = 1;
  bool memo = false;
  for (auto f : in) {
    f.name = rt::upper(f.name);
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    if (f.type >= 'a' && f.type <= 'z') f.type = char(f.type - 32);
    if (!validName(f.name)) return bad(W("Nombre de campo no válido: ") + f.name);
    for (auto& g : fields)
      if (g.name == f.name) return bad(W("Nombre de campo repetido: ") + f.name);
    switch (f.type) {
      case 'C':
        if (f.len < 1 || f.len > 254) return bad(W("Ancho no válido del campo ") + f.name);
        f.dec = 0;
        break;
      case 'N':
      case 'F':
        // Widths are 1-20, and decimals leave room for a digit and the point: N(5,3) is allowed,
        // N(5,4) is not.
        if (f.len < 1 || f.len > 20 || f.dec < 0 || (f.dec > 0 && f.dec > f.len - 2))
          return bad(W("Ancho no válido del campo ") + f.name);
        break;
      case 'D': f.len = 8; f.dec = 0; break;
      case 'L': f.len = 1; f.dec = 0; break;
      // Memo fields are created as ten-character references.
      case 'M': f.len = 10; f.dec = 0; memo = true; break;
      default:
        return bad(W("Tipo de campo no válido: ") + f.name);
    }
    f.offset = offset;
    offset += f.len;
    fields.push_back(f);
  }
  // The record length must fit the header's 16-bit field.
  if (offset > 65535) return bad(W("Registro demasiado largo"));
  int fd = createForWrite(path, out);
  if (fd < 0) return false;
  std::string h = buildHeader(fields, memo, 0, offset);
  h.push_back(0x1A);
  bool ok = pwriteAll(fd, h.data(), h.size(), 0);
  if (ok && memo) {
    std::string mp = memoNameFor(path);
    int mfd;
    if (pathExists(mp)) {
      mfd = openExclusive(mp, &out.osCode);
      if (mfd >= 0 && ::ftruncate(mfd, 0) != 0) ok = false;
    } else {
      mfd = ::open(mp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (mfd < 0) {
      ok = false;
    } else {
      // New memo files use 64-byte blocks.
      std::string mh = memoHeader(64);
      ok = ok && pwriteAll(mfd, mh.data(), mh.size(), 0);
      ::close(mfd);
    }
  }
  ::close(fd);
  if (!ok) {
    out.status = OpenStatus::IoError;
    out.message = W("No se puede crear el archivo");
    return false;
  }
  return true;
}

bool eraseFile(std::string_view name, int* osCode) {
  std::string path = findPath(name);
  if (path.empty()) {
    if (osCode) *osCode = 2;
    return false;
  }
  // The file is unlinked only under its exclusive marker. A failed unlink reports 5.
  int fd = openExclusive(path, osCode);
  if (fd < 0) return false;
  bool ok = ::unlink(path.c_str()) == 0;
  ::close(fd);
  if (!ok && osCode) *osCode = 5;
  return ok;
}

bool fileInUse(std::string_view name) {
  std::string path = findPath(name);
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = lockmap::kOpenByte;
  fl.l_len = 1;
  // F_OFD_GETLK asks whether a write lock on the marker would conflict, so any marked open, shared
  // or exclusive, in this process or another, counts as in use.
  bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

bool renameFile(std::string_view from, std::string_view to, int* osCode) {
  std::string src = findPath(from);
  if (src.empty()) {
    if (osCode) *osCode = 2;
    return false;
  }
  // The source, and a target that exists, are held exclusively across the rename, so neither is
  // renamed or overwritten while a marked open holds it.
  int fd = openExclusive(src, osCode);
  if (fd < 0) return false;
  std::string dst = pathForCreate(to);
  int dfd = -1;
  if (pathExists(dst)) {
    dfd = openExclusive(dst, osCode);
    if (dfd < 0) {
      ::close(fd);
      return false;
    }
  }
  bool ok = ::rename(src.c_str(), dst.c_str()) == 0;
  ::close(fd);
  if (dfd >= 0) ::close(dfd);
  if (!ok && osCode) *osCode = 5;
  return ok;
}

}  // namespace rt::dbf
