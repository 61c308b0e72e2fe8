#include "backup/archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "dbf/table.h"
#include "rt/files.h"
#include "rt/ops.h"
#include "rt/text.h"
#include "rt/value.h"
#include "internal.h"

namespace rb::backup {

using namespace detail;

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}
bool startsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && lower(s.substr(0, prefix.size())) == lower(prefix);
}

std::string withThousands(uint64_t n) {
  std::string digits = std::to_string(n), out;
  int count = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (count && count % 3 == 0) out.insert(out.begin(), ',');
    out.insert(out.begin(), *it);
    ++count;
  }
  return out;
}

// "###,###,###": eleven characters, right-aligned; larger sizes widen rather than turn to stars.
std::string sizePicture(uint64_t n) {
  std::string s = withThousands(n);
  return s.size() < 11 ? std::string(11 - s.size(), ' ') + s : s;
}

// Mask-list lines: pieces of at most 79 characters, blanks at both ends dropped, blank lines ignored.
std::vector<std::string> maskLines(const fs::path& maskList) {
  std::vector<std::string> out;
  std::ifstream in(maskList, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (size_t at = 0; at < line.size() || (at == 0 && line.empty()); at += 79) {
      std::string piece = trim(line.substr(at, 79));
      if (!piece.empty()) out.push_back(piece);
      if (line.empty()) break;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> detail::pathParts(const std::string& rel) {
  std::vector<std::string> parts;
  std::stringstream ss(rel);
  std::string part;
  while (std::getline(ss, part, '/'))
    if (!part.empty()) parts.push_back(part);
  return parts;
}
std::string detail::joinParts(const std::vector<std::string>& parts, size_t n) {
  std::string rel;
  for (size_t i = 0; i < n && i < parts.size(); ++i) rel += (i ? "/" : "") + parts[i];
  return rel;
}

namespace {

// Where a relative path leads below the program folder: each part matched without regard to
// case (the exact name first), no link followed. Neither the copy nor the restore goes through a
// link inside the program folder; the folder's own path may hold links.
struct Walk {
  enum Stop { Whole, Missing, Link, NotFolder };
  std::vector<std::string> parts;  // the names found on disk, then the others as given
  size_t found = 0;                // how many parts exist
  Stop stop = Whole;               // Link, NotFolder: parts[found - 1] is a link / no folder with parts after it
  mode_t mode = 0;                 // of parts[found - 1]
};

Walk walkBelow(const fs::path& top, const std::string& rel) {
  Walk w;
  const std::vector<std::string> given = pathParts(rel);
  std::string at = top.string();
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& part = given[i];
    std::string hit;
    struct stat st{};
    if (part != "." && part != "..") {
      if (::lstat((at + "/" + part).c_str(), &st) == 0) {
        hit = part;
      } else if (DIR* d = ::opendir(at.c_str())) {
        const std::string want = lower(part);
        while (dirent* e = ::readdir(d)) {
          std::string name = e->d_name;
          if (name != "." && name != ".." && lower(name) == want && (hit.empty() || name < hit)) hit = name;
        }
        ::closedir(d);
        if (!hit.empty() && ::lstat((at + "/" + hit).c_str(), &st) != 0) hit.clear();
      }
    }
    if (hit.empty()) {
      w.stop = Walk::Missing;
      w.parts.insert(w.parts.end(), given.begin() + long(i), given.end());
      return w;
    }
    w.parts.push_back(hit);
    w.found = i + 1;
    w.mode = st.st_mode;
    at += "/" + hit;
    if (S_ISLNK(st.st_mode) || (i + 1 < given.size() && !S_ISDIR(st.st_mode))) {
      w.stop = S_ISLNK(st.st_mode) ? Walk::Link : Walk::NotFolder;
      w.parts.insert(w.parts.end(), given.begin() + long(i) + 1, given.end());
      return w;
    }
  }
  return w;
}

// The data folders: those directly below the program folder named "DATA..." and all below them.
std::vector<std::string> dataFolders(const fs::path& top) {
  std::vector<std::string> folders;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(top, ec)) {
    std::string name = e.path().filename().string();
    if (name.rfind("DATA", 0) != 0 || e.is_symlink(ec) || !e.is_directory(ec)) continue;
    folders.push_back(name);
    fs::recursive_directory_iterator it(e.path(), fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::string sub = it->path().filename().string();
      if (!sub.empty() && sub[0] == '.') {
        if (it->is_directory(ec)) it.disable_recursion_pending();
        continue;
      }
      if (it->is_symlink(ec)) continue;
      if (it->is_directory(ec)) folders.push_back(fs::relative(it->path(), top, ec).generic_string());
    }
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

// Files of `folder` (relative to top; "" for top itself) matching a mask that may hold folder parts.
void matchMask(const fs::path& top, const std::string& folder, std::string mask,
               std::map<std::string, uint64_t>& found) {
  std::replace(mask.begin(), mask.end(), '\\', '/');
  while (!mask.empty() && mask[0] == '/') mask.erase(0, 1);
  std::string dirPart, namePart = mask;
  if (auto slash = mask.rfind('/'); slash != std::string::npos) {
    dirPart = mask.substr(0, slash);
    namePart = mask.substr(slash + 1);
  }
  std::string rel = folder;
  if (!dirPart.empty()) rel = rel.empty() ? dirPart : rel + "/" + dirPart;
  // Folder parts of a mask are matched without regard to case, like the names; a linked folder
  // is left out here as in the folder list.
  fs::path dir = top;
  std::error_code ec;
  std::string relOnDisk;
  if (!rel.empty()) {
    Walk w = walkBelow(top, rel);
    if (w.stop != Walk::Whole || (!w.parts.empty() && !S_ISDIR(w.mode))) return;
    relOnDisk = joinParts(w.parts, w.parts.size());
    dir = top / relOnDisk;
  }
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    if (name.empty() || name[0] == '.' || e.is_symlink(ec) || !e.is_regular_file(ec)) continue;
    if (!rt::wildMatch(namePart, name)) continue;
    found[relOnDisk.empty() ? name : relOnDisk + "/" + name] = e.file_size(ec);
  }
}

std::string entryText(const std::string& rel, uint64_t size) {
  std::string shown = upper(rt::utf8ToCp1252(rel));
  std::replace(shown.begin(), shown.end(), '/', '\\');
  shown.resize(36, ' ');
  return shown + "[" + sizePicture(size) + "]";
}

// Whether a path relative to the program folder ("/" between parts, a folder's ending in "/")
// fits a copy: kMaxPathBytes long at most, with at most kMaxPathFolders folders on the way.
bool fitsCopy(const std::string& rel) {
  const bool folder = !rel.empty() && rel.back() == '/';
  const size_t length = rel.size() - (folder ? 1 : 0);
  const size_t folders = size_t(std::count(rel.begin(), rel.end(), '/'));
  return length <= kMaxPathBytes && folders <= kMaxPathFolders;
}

// A name as a message shows it: a long one keeps its start and its end around "...", cut
// between UTF-8 characters.
std::string shortened(const std::string& name) {
  constexpr size_t kHead = 40, kTail = 30;
  if (name.size() <= kHead + 3 + kTail) return name;
  auto inside = [&](size_t at) { return (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80; };
  size_t head = kHead, tail = name.size() - kTail;
  while (head > 0 && inside(head)) --head;
  while (tail < name.size() && inside(tail)) ++tail;
  return name.substr(0, head) + "..." + name.substr(tail);
}

std::string sysReason(int err) { return std::to_string(rt::dosErrorOf(err)) + " (" + std::strerror(err) + ")"; }

}  // namespace

ScanResult scanData(const fs::path& top, const fs::path& maskList) {
  ScanResult r;
  std::error_code ec;
  if (!fs::is_regular_file(maskList, ec)) {
    r.maskListMissing = true;
  } else {
    std::vector<std::string> folders = dataFolders(top);
    std::map<std::string, uint64_t> work;
    std::vector<std::string> lines = maskLines(maskList);
    for (const auto& line : lines)
      if (line[0] != '-')
        for (const auto& f : folders) matchMask(top, f, line, work);
    for (const auto& line : lines)
      if (line[0] == '-') {
        std::map<std::string, uint64_t> drop;
        matchMask(top, "", line.substr(1), drop);
        for (const auto& f : folders) matchMask(top, f, line.substr(1), drop);
        for (const auto& d : drop) work.erase(d.first);
      }
    for (const auto& [rel, size] : work) {
      r.files.push_back({rel, size, entryText(rel, size)});
      r.totalBytes += size;
    }
    std::sort(r.files.begin(), r.files.end(), [](const FileItem& a, const FileItem& b) {
      return a.entry != b.entry ? a.entry < b.entry : a.rel < b.rel;
    });
  }
  r.countText = withThousands(r.files.size()) + " Archivos";
  r.sizeText = sizePicture(r.totalBytes) + " bytes";
  return r;
}

// ---------------------------------------------------------------------------------------------
// Compression

namespace {

// A libzip source over one file that counts the bytes read for the meters.
struct CountingSource {
  fs::path path;
  const FileItem* item = nullptr;
  uint64_t* doneBytes = nullptr;
  uint64_t totalBytes = 0;
  const ZipProgress* progress = nullptr;
  bool* cancelled = nullptr;
  std::ifstream in;
  uint64_t read = 0;
  int lastFile = -1, lastTotal = -1;
  zip_error_t error{};
  struct stat st{};

  static zip_int64_t cb(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<CountingSource*>(state);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        s->in.open(s->path, std::ios::binary);
        if (!s->in) {
          zip_error_set(&s->error, ZIP_ER_OPEN, errno);
          return -1;
        }
        s->read = 0;
        s->report();
        return 0;
      case ZIP_SOURCE_READ: {
        s->in.read(static_cast<char*>(data), std::streamsize(len));
        if (s->in.bad()) {
          zip_error_set(&s->error, ZIP_ER_READ, errno);
          return -1;
        }
        auto n = s->in.gcount();
        s->read += uint64_t(n);
        *s->doneBytes += uint64_t(n);
        if (!s->report()) {
          *s->cancelled = true;
          zip_error_set(&s->error, ZIP_ER_CANCELLED, 0);
          return -1;
        }
        return n;
      }
      case ZIP_SOURCE_CLOSE:
        s->in.close();
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* zs = static_cast<zip_stat_t*>(data);
        zip_stat_init(zs);
        zs->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        zs->size = zip_uint64_t(s->st.st_size);
        zs->mtime = s->st.st_mtime;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
      case ZIP_SOURCE_FREE:
        delete s;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
  // Calls the progress only on a new whole percent.
  bool report() {
    if (!progress || !*progress) return true;
    int filePct = st.st_size > 0 ? int(100 * read / uint64_t(st.st_size)) : 100;
    int totalPct = totalBytes > 0 ? int(100 * *doneBytes / totalBytes) : 100;
    filePct = std::min(filePct, 100);
    totalPct = std::min(totalPct, 100);
    if (filePct == lastFile && totalPct == lastTotal) return true;
    lastFile = filePct;
    lastTotal = totalPct;
    return (*progress)(*item, filePct, totalPct);
  }
};

bool isAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

ZipResult zipFiles(const fs::path& top, const std::vector<FileItem>& files, const fs::path& workFile,
                   const ZipProgress& progress) {
  ZipResult r;
  fs::path scratch = workFile;
  scratch += ".part";
  std::error_code ec;
  fs::remove(scratch, ec);
  int err = 0;
  zip_t* za = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) {
    r.error = "No se puede crear el archivo " + rt::utf8ToCp1252(scratch.string()) + ".";
    return r;
  }
  uint64_t total = 0, done = 0;
  std::vector<const FileItem*> present;
  for (const auto& f : files) {
    struct stat st{};
    // A file a restore would refuse is named, not copied.
    if (!fitsCopy(f.rel) || ::stat((top / f.rel).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      r.leftOut.push_back(f.rel);
      continue;
    }
    total += uint64_t(st.st_size);
    present.push_back(&f);
  }
  auto fail = [&](const std::string& why) {
    zip_discard(za);
    fs::remove(scratch, ec);
    r.ok = false;
    r.error = why;
    return r;
  };
  for (const FileItem* f : present) {
    auto* state = new CountingSource;
    state->path = top / f->rel;
    state->item = f;
    state->doneBytes = &done;
    state->totalBytes = total;
    state->progress = &progress;
    state->cancelled = &r.cancelled;
    zip_error_init(&state->error);
    if (::stat(state->path.c_str(), &state->st) != 0) {
      delete state;
      r.leftOut.push_back(f->rel);
      continue;
    }
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* src = zip_source_function_create(&CountingSource::cb, state, &zerr);
    if (!src) {
      delete state;
      return fail("No se pudo comprimir " + rt::utf8ToCp1252(f->rel) + ".");
    }
    zip_flags_t flags = ZIP_FL_OVERWRITE | (isAscii(f->rel) ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_UTF_8);
    zip_int64_t idx = zip_file_add(za, f->rel.c_str(), src, flags);
    if (idx < 0) {
      zip_source_free(src);
      return fail("No se pudo comprimir " + rt::utf8ToCp1252(f->rel) + ": " + zip_strerror(za));
    }
    // Deflate at zlib's default level 6, named: libzip's own default is the slow level 9.
    if (zip_file_set_mtime(za, zip_uint64_t(idx), state->st.st_mtime, 0) != 0 ||
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 6) != 0)
      return fail("No se pudo comprimir " + rt::utf8ToCp1252(f->rel) + ": " + zip_strerror(za));
  }
  if (zip_close(za) != 0) {
    std::string why = r.cancelled ? "Compresión cancelada." : std::string("Error al comprimir: ") + zip_strerror(za);
    return fail(why);
  }
  if (present.empty()) {
    // libzip writes no file for an empty archive.
    fs::remove(scratch, ec);
    r.error = "No hay archivos para respaldar.";
    return r;
  }
  fs::rename(scratch, workFile, ec);
  if (ec) {
    fs::remove(scratch, ec);
    r.error = "No se puede crear el archivo " + rt::utf8ToCp1252(workFile.string()) + ".";
    return r;
  }
  r.archiveSize = fs::file_size(workFile, ec);
  r.ok = true;
  return r;
}

std::string volumeMark(int volume) {
  if (volume >= 1 && volume <= 9) return std::string(1, char('0' + volume));
  if (volume >= 10 && volume <= kMaxVolumes) return std::string(1, char(55 + volume));
  return {};
}

std::string copyReplacing(const fs::path& from, const fs::path& to) {
  fs::path scratch = to;
  scratch += ".part";
  std::ifstream in(from, std::ios::binary);
  if (!in) return "Error de apertura " + sysReason(errno);
  std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
  if (!out) return "No se puede crear el archivo " + rt::utf8ToCp1252(scratch.string()) + ".";
  std::vector<char> buf(1 << 16);
  std::error_code ec;
  while (in) {
    in.read(buf.data(), std::streamsize(buf.size()));
    if (in.bad()) {
      out.close();
      fs::remove(scratch, ec);
      return "Error de lectura " + sysReason(errno);
    }
    out.write(buf.data(), in.gcount());
    if (!out) {
      out.close();
      fs::remove(scratch, ec);
      return "Error de escritura " + sysReason(errno);
    }
  }
  out.flush();
  out.close();
  if (!out) {
    fs::remove(scratch, ec);
    return "Error de escritura " + sysReason(errno);
  }
  fs::rename(scratch, to, ec);
  if (ec) {
    fs::remove(scratch, ec);
    return "No se puede crear el archivo " + rt::utf8ToCp1252(to.string()) + ".";
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Completeness: the end record and where it says the central directory lies.

namespace {
uint32_t le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
uint64_t le64(const std::string& b, size_t at) { return uint64_t(le32(b, at)) | uint64_t(le32(b, at + 4)) << 32; }

constexpr uint32_t kEndSig = 0x06054b50, kEnd64Sig = 0x06064b50, kLocator64Sig = 0x07064b50;
constexpr size_t kEndSize = 22, kLocatorSize = 20, kMaxComment = 65535;
}  // namespace

namespace {
// `tail` holds the last bytes of a file of `size` bytes (it starts at offset size - tail.size()).
bool endRecordsOk(const std::string& tail, uint64_t size) {
  if (tail.size() < kEndSize) return false;
  const uint64_t base = size - tail.size();
  size_t lowest = tail.size() > kEndSize + kMaxComment ? tail.size() - kEndSize - kMaxComment : 0;
  for (size_t pos = tail.size() - kEndSize + 1; pos-- > lowest;) {
    if (le32(tail, pos) != kEndSig) continue;
    if (pos + kEndSize + le16(tail, pos + 20) != tail.size()) continue;  // the comment ends the file
    uint64_t cdSize = le32(tail, pos + 12), cdOffset = le32(tail, pos + 16), cdEnd = base + pos;
    if ((cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) && pos >= kLocatorSize &&
        le32(tail, pos - kLocatorSize) == kLocator64Sig) {
      uint64_t rec = le64(tail, pos - kLocatorSize + 8);
      // The 56-byte record lies between the tail's start and the locator (no overflow).
      uint64_t recLimit = cdEnd - kLocatorSize;
      if (rec < base || rec > recLimit || recLimit - rec < 56) return false;
      size_t at = size_t(rec - base);
      if (le32(tail, at) != kEnd64Sig) return false;
      cdSize = le64(tail, at + 40);
      cdOffset = le64(tail, at + 48);
      cdEnd = rec;
    }
    return cdOffset <= cdEnd && cdSize == cdEnd - cdOffset;
  }
  return false;
}
}  // namespace

bool archiveComplete(const std::string& bytes) { return endRecordsOk(bytes, bytes.size()); }

int openRegular(const fs::path& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  // Not blocking: a named pipe put there since the look above would wait for a writer.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

namespace {
bool preadAll(int fd, char* data, size_t n, uint64_t at) {
  while (n > 0) {
    ssize_t r = ::pread(fd, data, n, off_t(at));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    data += r;
    n -= size_t(r);
    at += uint64_t(r);
  }
  return true;
}
// The end records lie in the tail; their offsets are checked against the whole size.
bool archiveComplete(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || st.st_size < 0) return false;
  const uint64_t size = uint64_t(st.st_size);
  uint64_t tail = std::min<uint64_t>(size, kEndSize + kMaxComment + kLocatorSize + 56);
  std::string buf(size_t(tail), '\0');
  return preadAll(fd, buf.data(), buf.size(), size - tail) && endRecordsOk(buf, size);
}
}  // namespace

bool archiveComplete(const fs::path& file) {
  int fd = openRegular(file);
  if (fd < 0) return false;
  bool complete = archiveComplete(fd);
  ::close(fd);
  return complete;
}

// ---------------------------------------------------------------------------------------------
// Restore

namespace {

// An entry name as a relative path under a data folder, or empty when it must not be restored.
std::string safeEntryPath(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name[0] == '/' || name.find(':') != std::string::npos) return {};
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return {};
  std::vector<std::string> parts;
  std::stringstream ss(name);
  std::string part;
  while (std::getline(ss, part, '/')) parts.push_back(part);
  bool dirEntry = name.back() == '/';
  if (parts.size() < (dirEntry ? 1u : 2u)) return {};
  for (const auto& p : parts)
    if (p.empty() || p == "." || p == "..") return {};
  if (!startsWithNoCase(parts[0], "DATA")) return {};
  return name;
}

bool isLinkEntry(zip_t* za, zip_uint64_t i) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) != 0) return false;
  if (opsys != ZIP_OPSYS_UNIX) return false;
  return ((attr >> 16) & S_IFMT) == S_IFLNK;
}

std::function<void(int)>& swapHook() {
  static std::function<void(int)> h;
  return h;
}

// Writes everything; on failure errno tells why (a write that takes nothing: the disk is full).
bool writeAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = ENOSPC;
    if (w <= 0) return false;
    data += w;
    n -= size_t(w);
  }
  return true;
}

bool syncAt(int dirFd, const std::string& name) {
  int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The files a restore replaces, each held through the engine's exclusive open from before the extraction until the swap is over: a file that
// another program has open refuses the restore, and no program opens one of them meanwhile.
class HeldFiles {
 public:
  HeldFiles() = default;
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;
  ~HeldFiles() {
    for (int fd : fds_) ::close(fd);
  }
  // False when `file` is open elsewhere. A file that is missing, or that cannot be opened for
  // writing (so nobody can hold it exclusively either), needs no holding.
  bool hold(const fs::path& file) {
    rt::dbf::OpenOutcome out;
    std::string path;
    int fd = rt::dbf::openForUse(file.string(), false, false, out, path);
    if (fd < 0) return out.osCode != 32;  // 32: held elsewhere
    fds_.push_back(fd);
    return true;
  }

 private:
  std::vector<int> fds_;
};

// Descriptors this process has open now (0 when they cannot be counted).
size_t openDescriptors() {
  size_t n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

}  // namespace

bool detail::safeOwnPath(const std::string& rel, bool folder) {
  if (rel.empty() || rel.back() == '/' || rel.find('\\') != std::string::npos) return false;
  std::string safe = safeEntryPath(folder ? rel + "/" : rel);
  return !safe.empty() && safe == (folder ? rel + "/" : rel);
}

bool detail::readAll(int fd, std::string& text, size_t limit) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || st.st_size < 0 || uint64_t(st.st_size) > limit) return false;
  text.assign(size_t(st.st_size), '\0');
  return preadAll(fd, text.data(), text.size(), 0);
}

int detail::openFolderAt(int dirFd, const std::string& name) {
  return ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int detail::openBelow(int topFd, const std::vector<std::string>& parts, size_t n, bool make, std::string& link) {
  int fd = ::fcntl(topFd, F_DUPFD_CLOEXEC, 0);
  for (size_t i = 0; fd >= 0 && i < n; ++i) {
    int next = openFolderAt(fd, parts[i]);
    if (next < 0 && errno == ENOENT && make && (::mkdirat(fd, parts[i].c_str(), 0777) == 0 || errno == EEXIST))
      next = openFolderAt(fd, parts[i]);
    if (next < 0) {
      int e = errno;
      struct stat st{};
      if (::fstatat(fd, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        link = joinParts(parts, i + 1);
      ::close(fd);
      errno = e;
      return -1;
    }
    ::close(fd);
    fd = next;
  }
  return fd;
}

bool detail::existsAt(int dirFd, const std::string& name) {
  struct stat st{};
  return dirFd >= 0 && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void detail::removeWork(const fs::path& top) {
  std::error_code ec;
  fs::remove_all(top / kWorkFolder, ec);  // a link in its place goes, not what it leads to
}

void setSwapHook(std::function<void(int)> hook) { swapHook() = std::move(hook); }

namespace {

// Checks every entry of an open archive; when every one may be restored, `plan` gets the files
// to extract and `folders` the folder entries. `damaged` is set when an entry cannot be read;
// an entry refused is named (shortened) and `refusal` tells why: Foreign, TooLong or
// FileAndFolder.
std::string checkEntries(zip_t* za, bool& damaged, RestoreStatus& refusal, std::vector<ExtractItem>& plan,
                         std::vector<std::string>* folders = nullptr) {
  auto refuse = [&](RestoreStatus why, const std::string& name) {
    refusal = why;
    return shortened(name);
  };
  std::set<std::string> seen;
  std::map<std::string, std::string> fileNames;  // of each file entry: its key, its name
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* decoded = zip_get_name(za, zip_uint64_t(i), 0);
    const char* raw = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_RAW);
    std::string name = decoded ? decoded : "";
    // Control characters are looked for in the stored bytes: decoding shows them as symbols.
    std::string safe = raw && !safeEntryPath(raw).empty() ? safeEntryPath(name) : std::string();
    if (safe.empty() || isLinkEntry(za, zip_uint64_t(i)))
      return refuse(RestoreStatus::Foreign, name.empty() ? "(sin nombre)" : name);
    if (!fitsCopy(safe)) return refuse(RestoreStatus::TooLong, name);
    std::string key = lower(safe);
    while (!key.empty() && key.back() == '/') key.pop_back();
    if (!seen.insert(key).second) return refuse(RestoreStatus::Foreign, name);
    if (safe.back() == '/') {
      if (folders) folders->push_back(safe);
      continue;
    }
    zip_stat_t st;
    if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      damaged = true;
      return {};
    }
    plan.push_back({zip_uint64_t(i), safe, st.size, (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0});
    fileNames.emplace(key, name);
  }
  // A file may not also be a folder of another entry (keys hold at most a few folders).
  for (const auto& key : seen)
    for (size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
      if (auto f = fileNames.find(key.substr(0, slash)); f != fileNames.end())
        return refuse(RestoreStatus::FileAndFolder, f->second);
  return {};
}

// Opens an archive for reading with its end records checked first; null when damaged or when
// it is no regular file.
zip_t* openArchive(const fs::path& archive) {
  int fd = openRegular(archive);
  if (fd < 0) return nullptr;
  if (!archiveComplete(fd)) {
    ::close(fd);
    return nullptr;
  }
  int err = 0;
  zip_t* za = zip_fdopen(fd, ZIP_CHECKCONS, &err);  // takes the descriptor when it opens
  if (!za) ::close(fd);
  return za;
}

// What stands at an entry's place in the program folder. Done when the entry may be written
// there (`w` tells where), else the refusal with its detail.
RestoreStatus checkPlace(const fs::path& top, const std::string& entry, bool folder, Walk& w, std::string& detail) {
  w = walkBelow(top, entry);
  if (w.stop == Walk::Link) {
    detail = joinParts(w.parts, w.found);
    return RestoreStatus::Linked;
  }
  detail = entry;
  if (w.stop == Walk::NotFolder) return RestoreStatus::FolderOverFile;
  if (w.stop == Walk::Whole) {
    if (folder && !S_ISDIR(w.mode)) return RestoreStatus::FolderOverFile;
    if (!folder && S_ISDIR(w.mode)) return RestoreStatus::FileOverFolder;
    if (!folder && !S_ISREG(w.mode)) {
      detail = rt::utf8ToCp1252(joinParts(w.parts, w.found)) + rt::W(" no es un archivo común en la carpeta del programa.");
      return RestoreStatus::Failed;
    }
  }
  detail.clear();
  return RestoreStatus::Done;
}

}  // namespace

std::string checkArchive(const fs::path& archive, bool& damaged) {
  damaged = false;
  zip_t* za = openArchive(archive);
  if (!za) {
    damaged = true;
    return {};
  }
  std::vector<ExtractItem> plan;
  RestoreStatus refusal = RestoreStatus::Foreign;
  std::string bad = checkEntries(za, damaged, refusal, plan);
  zip_discard(za);
  return bad;
}

std::string checkArchiveBytes(const std::string& bytes, bool& damaged, std::vector<ExtractItem>& plan) {
  damaged = false;
  plan.clear();
  zip_t* za = nullptr;
  if (archiveComplete(bytes)) {
    zip_error_t zerr;
    zip_error_init(&zerr);
    if (zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerr)) {
      za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
      if (!za) zip_source_free(src);
    }
    zip_error_fini(&zerr);
  }
  if (!za) {
    damaged = true;
    return {};
  }
  RestoreStatus refusal = RestoreStatus::Foreign;
  std::string bad = checkEntries(za, damaged, refusal, plan);
  zip_discard(za);
  if (damaged || !bad.empty()) plan.clear();
  return bad;
}

RestoreResult restoreArchive(const fs::path& top, const fs::path& archive, const RestoreProgress& progress) {
  RestoreResult r;
  auto refuse = [&](RestoreStatus s, const std::string& detail) {
    r.status = s;
    r.detail = detail;
    return r;
  };
  // A journal left in place is either another restore running now or one that could not be
  // undone: its work folder holds the old files, and no restore may run over it.
  switch (recover(top)) {
    case Recovery::Busy:
      return refuse(RestoreStatus::Failed, rt::W("Otra terminal está restaurando una copia en este momento."));
    case Recovery::Refused:
      return refuse(RestoreStatus::Failed,
                    rt::W("Quedó una restauración interrumpida que no se pudo deshacer (vea el registro de errores)."));
    default:
      break;
  }
  zip_t* za = openArchive(archive);
  if (!za) return refuse(RestoreStatus::Damaged, {});
  struct Discard {
    zip_t*& za;
    ~Discard() {
      if (za) zip_discard(za);
    }
  } discard{za};
  bool damaged = false;
  std::vector<ExtractItem> items;
  std::vector<std::string> folderEntries;
  RestoreStatus refusal = RestoreStatus::Foreign;
  std::string bad = checkEntries(za, damaged, refusal, items, &folderEntries);
  if (damaged || !bad.empty()) return refuse(damaged ? RestoreStatus::Damaged : refusal, bad);
  if (items.empty()) return refuse(RestoreStatus::Empty, {});

  // Where each file goes: nothing is written through a link inside the program folder, no
  // file takes the place of a folder (the files of that folder the copy does not hold stay),
  // and none needs a folder where a file is.
  std::vector<std::vector<std::string>> places;  // of each file, its name last
  std::vector<bool> hadOld;
  // Missing folders are made once, in the spelling of the first entry that needs them. Each is
  // recorded once, by its own name and the folder it goes in: a folder that exists (its path as
  // name, parent npos) or another one to make.
  struct Folder {
    size_t parent;
    std::string name;
  };
  constexpr size_t npos = std::string::npos;
  std::vector<Folder> folders;
  std::map<std::pair<size_t, std::string>, size_t> folderAt;  // (parent, name in lower case or path)
  std::vector<size_t> made;                                   // folders to make, parents first
  for (const auto& it : items) {
    Walk w;
    std::string detail;
    RestoreStatus s = checkPlace(top, it.rel, false, w, detail);
    if (s != RestoreStatus::Done) return refuse(s, detail);
    size_t at = npos;
    for (size_t j = w.found; j + 1 < w.parts.size(); ++j) {
      if (at == npos) {
        std::string base = joinParts(w.parts, j);
        at = folderAt.emplace(std::pair(npos, base), folders.size()).first->second;
        if (at == folders.size()) folders.push_back({npos, std::move(base)});
      }
      auto [found, added] = folderAt.emplace(std::pair(at, lower(w.parts[j])), folders.size());
      if (added) {
        folders.push_back({at, w.parts[j]});
        made.push_back(found->second);
      }
      at = found->second;
      w.parts[j] = folders[at].name;
    }
    places.push_back(w.parts);
    hadOld.push_back(w.stop == Walk::Whole);
  }
  for (const auto& folder : folderEntries) {
    Walk w;
    std::string detail;
    RestoreStatus s = checkPlace(top, folder, true, w, detail);
    if (s != RestoreStatus::Done) return refuse(s, detail);
  }
  // Sizes as stored may be anything: their sum stops at the largest number.
  uint64_t need = 1 << 20;
  for (const auto& it : items) need = it.size > UINT64_MAX - need ? UINT64_MAX : need + it.size;
  std::error_code ec;
  auto space = fs::space(top, ec);
  if (!ec && space.available < need) return refuse(RestoreStatus::NoSpace, {});
  // Two files are held open for each one replaced (HeldFiles), besides those open now.
  struct rlimit rl{};
  if (size_t open = openDescriptors(); open && ::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
                                       open + 2 * items.size() + 16 > rl.rlim_cur)
    return refuse(RestoreStatus::Failed, "Hay demasiados archivos abiertos: la copia tiene " +
                                             withThousands(items.size()) + " archivos y el sistema permite tener " +
                                             withThousands(uint64_t(rl.rlim_cur)) + " abiertos a la vez.");
  // The files to replace, held from here on (HeldFiles).
  HeldFiles held;
  for (const auto& place : places)
    if (!held.hold(top / joinParts(place, place.size())))
      return refuse(RestoreStatus::InUse, joinParts(place, place.size()));

  // 1. Extract into the work folder, verifying size and CRC (libzip checks the CRC at the end).
  // The work folder is reached through its descriptor only.
  Fd topFd(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (topFd.fd < 0) return refuse(RestoreStatus::Failed, "No se puede abrir la carpeta " + rt::utf8ToCp1252(top.string()) + ".");
  removeWork(top);
  Fd workFd, newFd, oldFd;
  const std::string cantMake = "No se puede crear la carpeta " + rt::utf8ToCp1252((top / kWorkFolder).string()) + ".";
  if (::mkdirat(topFd.fd, kWorkFolder, 0777) != 0) return refuse(RestoreStatus::Failed, cantMake);
  auto abandon = [&](RestoreStatus s, const std::string& detail) {
    removeWork(top);
    return refuse(s, detail);
  };
  workFd = openFolderAt(topFd.fd, kWorkFolder);
  if (workFd.fd < 0 || ::mkdirat(workFd.fd, "nuevo", 0777) != 0 || ::mkdirat(workFd.fd, "anterior", 0777) != 0)
    return abandon(RestoreStatus::Failed, cantMake);
  newFd = openFolderAt(workFd.fd, "nuevo");
  oldFd = openFolderAt(workFd.fd, "anterior");
  if (newFd.fd < 0 || oldFd.fd < 0) return abandon(RestoreStatus::Failed, cantMake);
  std::vector<char> buf(1 << 18);
  for (size_t k = 0; k < items.size(); ++k) {
    const ExtractItem& it = items[k];
    zip_file_t* zf = zip_fopen_index(za, it.index, 0);
    if (!zf) return abandon(RestoreStatus::Damaged, it.rel);
    const std::string slot = std::to_string(k);
    int fd = ::openat(newFd.fd, slot.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      zip_fclose(zf);
      return abandon(RestoreStatus::Failed, "No se puede crear el archivo " +
                                                rt::utf8ToCp1252((top / kWorkFolder / "nuevo" / slot).string()) + ".");
    }
    uint64_t got = 0;
    bool ok = true;
    for (;;) {
      zip_int64_t m = zip_fread(zf, buf.data(), buf.size());
      if (m < 0) {
        ok = false;
        break;
      }
      if (m == 0) break;
      got += uint64_t(m);
      if (got > it.size) {
        ok = false;
        break;
      }
      if (!writeAll(fd, buf.data(), size_t(m))) {
        int e = errno;
        ::close(fd);
        zip_fclose(zf);
        return abandon(RestoreStatus::Failed, "Error de escritura " + sysReason(e));
      }
    }
    zip_fclose(zf);
    // The disk starts writing this file while the next ones are extracted; all are made
    // durable before the swap below.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    struct timespec times[2] = {{it.mtime, 0}, {it.mtime, 0}};
    ::futimens(fd, times);
    int closed = ::close(fd), e = errno;
    if (!ok || got != it.size) return abandon(RestoreStatus::Damaged, it.rel);
    if (closed != 0) return abandon(RestoreStatus::Failed, "Error de escritura " + sysReason(e));
    if (progress) progress(it.rel, int(100 * (k + 1) / items.size()));
  }
  zip_discard(za);
  za = nullptr;
  for (size_t k = 0; k < items.size(); ++k)
    if (!syncAt(newFd.fd, std::to_string(k)))
      return abandon(RestoreStatus::Failed, "Error de escritura " + sysReason(errno));
  // The new files are held too: each one moved in stays closed to others until the swap is over.
  for (size_t k = 0; k < items.size(); ++k) held.hold(top / kWorkFolder / "nuevo" / std::to_string(k));

  // 2. The journal, held locked while the files move.
  std::vector<JournalEntry> journal;
  for (size_t k = 0; k < places.size(); ++k) journal.push_back({hadOld[k], places[k]});
  // What an interrupted pack or index build left beside a file being replaced (its scratch
  // files and rename plan) would act on the restored file at the next open: it is set aside
  // with the old files, before them, and comes back only if the restore is rolled back.
  std::set<std::string> targets, leftovers;
  for (const auto& place : places) targets.insert(joinParts(place, place.size()));
  for (const auto& place : places)
    for (const auto& left : rt::dbf::rebuildLeftovers((top / joinParts(place, place.size())).string())) {
      std::string rel = joinParts(place, place.size() - 1) + "/" + fs::path(left).filename().string();
      if (targets.count(rel)) continue;
      // The journal names only what it can name again at the next start.
      if (!safeOwnPath(rel, false))
        return abandon(RestoreStatus::Failed, "No se puede apartar el archivo " + rt::utf8ToCp1252(rel) + ".");
      leftovers.insert(rel);
    }
  const size_t restored = journal.size();
  for (const auto& left : leftovers) journal.push_back({true, pathParts(left)});
  // The failure of a write names its own reason.
  auto writeFailed = [&](int fd, int e) {
    if (fd >= 0) ::close(fd);
    return abandon(RestoreStatus::Failed, "Error de escritura " + sysReason(e));
  };
  if (!made.empty()) {
    std::string text;
    std::vector<const std::string*> names;
    for (size_t k : made) {
      names.clear();
      for (size_t f = k; f != npos; f = folders[f].parent) names.push_back(&folders[f].name);
      for (size_t i = names.size(); i-- > 0;)
        if (!names[i]->empty()) text += *names[i] + (i ? "/" : "\n");
    }
    int fd = ::openat(workFd.fd, kFoldersMade, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 || !writeAll(fd, text.data(), text.size()) || ::fsync(fd) != 0) return writeFailed(fd, errno);
    ::close(fd);
  }
  int jfd = ::openat(topFd.fd, kJournal, O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (jfd < 0 || ::flock(jfd, LOCK_EX) != 0) {
    if (jfd >= 0) ::close(jfd);
    return abandon(RestoreStatus::Failed,
                   "No se puede crear el archivo " + rt::utf8ToCp1252((top / kJournal).string()) + ".");
  }
  std::string text;
  for (const auto& j : journal) text += std::string(j.hadOld ? "1" : "0") + "\t" + joinParts(j.parts, j.parts.size()) + "\n";
  if (!writeAll(jfd, text.data(), text.size()) || ::fsync(jfd) != 0) {
    int e = errno;
    ::unlinkat(topFd.fd, kJournal, 0);
    return writeFailed(jfd, e);
  }
  // 3. Swap: the leftovers aside, then each old file aside and the new one in, every folder
  // on the way opened without following a link. A failure rolls back what moved.
  std::string link;
  bool swapped = true;
  for (size_t k = restored; k < journal.size() && swapped; ++k) {
    const auto& parts = journal[k].parts;
    Fd dir(openBelow(topFd.fd, parts, parts.size() - 1, false, link));
    if (dir.fd < 0) {
      swapped = link.empty() && errno == ENOENT;  // one gone meanwhile needs no moving
      continue;
    }
    if (::renameat(dir.fd, parts.back().c_str(), oldFd.fd, std::to_string(k).c_str()) != 0 && errno != ENOENT)
      swapped = false;
  }
  for (size_t k = 0; k < restored && swapped; ++k) {
    const auto& parts = journal[k].parts;
    const std::string slot = std::to_string(k);
    Fd dir(openBelow(topFd.fd, parts, parts.size() - 1, true, link));
    struct stat st{};
    if (dir.fd < 0 ||
        (journal[k].hadOld && (::fstatat(dir.fd, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                               !S_ISREG(st.st_mode) ||
                               ::renameat(dir.fd, parts.back().c_str(), oldFd.fd, slot.c_str()) != 0)) ||
        ::renameat(newFd.fd, slot.c_str(), dir.fd, parts.back().c_str()) != 0) {
      swapped = false;
      break;
    }
    if (swapHook()) swapHook()(int(k));
  }
  if (!swapped) {
    ::close(jfd);  // frees the lock: the rollback below takes it
    recover(top);
    if (!link.empty()) return refuse(RestoreStatus::Linked, link);
    return refuse(RestoreStatus::Failed, "No se pudieron reemplazar los archivos de datos.");
  }
  const char done[] = "HECHO\n";
  if (!writeAll(jfd, done, sizeof done - 1) || ::fsync(jfd) != 0) {
    int e = errno;
    ::close(jfd);
    recover(top);
    return refuse(RestoreStatus::Failed, "Error de escritura " + sysReason(e));
  }
  // 4. Done: the old copies, the work folder and the journal go.
  removeWork(top);
  ::unlinkat(topFd.fd, kJournal, 0);
  ::close(jfd);
  r.status = RestoreStatus::Done;
  r.filesReplaced = int(items.size());
  return r;
}

}  // namespace rb::backup
