#include "backup/archive.h"

#include <fcntl.h>
#include <sys/file.h>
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

namespace rb::backup {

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
  // Folder parts of a mask are matched without regard to case, like the names.
  fs::path dir = top;
  std::error_code ec;
  std::string relOnDisk;
  if (!rel.empty()) {
    std::stringstream parts(rel);
    std::string part;
    while (std::getline(parts, part, '/')) {
      if (part.empty()) continue;
      std::string hit;
      for (const auto& e : fs::directory_iterator(dir, ec))
        if (lower(e.path().filename().string()) == lower(part)) { hit = e.path().filename().string(); break; }
      if (hit.empty()) return;
      dir /= hit;
      relOnDisk = relOnDisk.empty() ? hit : relOnDisk + "/" + hit;
    }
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
    if (::stat((top / f.rel).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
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

bool archiveComplete(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  auto size = uint64_t(in.tellg());
  // The end records lie in the tail; their offsets are checked against the whole size.
  uint64_t tail = std::min<uint64_t>(size, kEndSize + kMaxComment + kLocatorSize + 56);
  std::string buf(size_t(tail), '\0');
  in.seekg(std::streamoff(size - tail));
  in.read(buf.data(), std::streamsize(tail));
  return in && endRecordsOk(buf, size);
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

// The existing path under `top` that `rel` names without regard to case; missing parts as given.
fs::path resolveNoCase(const fs::path& top, const std::string& rel) {
  fs::path at = top;
  std::stringstream ss(rel);
  std::string part;
  std::error_code ec;
  bool exists = true;
  while (std::getline(ss, part, '/')) {
    if (part.empty()) continue;
    std::string hit;
    if (exists && fs::is_directory(at, ec))
      for (const auto& e : fs::directory_iterator(at, ec))
        if (lower(e.path().filename().string()) == lower(part)) {
          hit = e.path().filename().string();
          break;
        }
    if (hit.empty()) {
      exists = false;
      hit = part;
    }
    at /= hit;
  }
  return at;
}

const char* kWorkFolder = ".restauracion";
const char* kJournal = ".restauracion.diario";

std::function<void(int)>& swapHook() {
  static std::function<void(int)> h;
  return h;
}

bool writeAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= size_t(w);
  }
  return true;
}

bool syncFile(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Journal lines: "<had old file 0/1>\t<target relative to top>", then "HECHO" once every file is in.
struct JournalEntry {
  bool hadOld;
  std::string target;
};

void removeWork(const fs::path& top) {
  std::error_code ec;
  fs::remove_all(top / kWorkFolder, ec);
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

}  // namespace

void setSwapHook(std::function<void(int)> hook) { swapHook() = std::move(hook); }

namespace {

// Checks every entry of an open archive; when every one may be restored, `plan` gets the files
// to extract (folder entries left out). `damaged` is set when an entry cannot be read.
std::string checkEntries(zip_t* za, bool& damaged, std::vector<ExtractItem>& plan) {
  std::set<std::string> seen;
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* decoded = zip_get_name(za, zip_uint64_t(i), 0);
    const char* raw = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_RAW);
    std::string name = decoded ? decoded : "";
    // Control characters are looked for in the stored bytes: decoding shows them as symbols.
    std::string safe = raw && !safeEntryPath(raw).empty() ? safeEntryPath(name) : std::string();
    if (safe.empty() || isLinkEntry(za, zip_uint64_t(i))) return name.empty() ? "(sin nombre)" : name;
    std::string key = lower(safe);
    while (!key.empty() && key.back() == '/') key.pop_back();
    if (!seen.insert(key).second) return name;
    if (safe.back() == '/') continue;
    zip_stat_t st;
    if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      damaged = true;
      return {};
    }
    plan.push_back({zip_uint64_t(i), safe, st.size, (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0});
  }
  return {};
}

// Opens an archive for reading with its end records checked first; null when damaged.
zip_t* openArchive(const fs::path& archive) {
  if (!archiveComplete(archive)) return nullptr;
  int err = 0;
  return zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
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
  std::string bad = checkEntries(za, damaged, plan);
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
  std::string bad = checkEntries(za, damaged, plan);
  zip_discard(za);
  if (damaged || !bad.empty()) plan.clear();
  return bad;
}

RestoreResult restoreArchive(const fs::path& top, const fs::path& archive, const RestoreProgress& progress) {
  RestoreResult r;
  recoverInterruptedRestore(top);
  zip_t* za = openArchive(archive);
  if (!za) {
    r.status = RestoreStatus::Damaged;
    return r;
  }
  bool damaged = false;
  std::vector<ExtractItem> items;
  std::string bad = checkEntries(za, damaged, items);
  if (damaged || !bad.empty()) {
    zip_discard(za);
    r.status = damaged ? RestoreStatus::Damaged : RestoreStatus::Foreign;
    r.detail = bad;
    return r;
  }
  // Sizes as stored may be anything: their sum stops at the largest number.
  uint64_t need = 1 << 20;
  for (const auto& it : items) need = it.size > UINT64_MAX - need ? UINT64_MAX : need + it.size;
  std::error_code ec;
  auto space = fs::space(top, ec);
  if (!ec && space.available < need) {
    zip_discard(za);
    r.status = RestoreStatus::NoSpace;
    return r;
  }
  // The files to replace, held from here on (HeldFiles).
  std::vector<fs::path> targets;
  HeldFiles held;
  for (const auto& it : items) {
    targets.push_back(resolveNoCase(top, it.rel));
    if (!held.hold(targets.back())) {
      zip_discard(za);
      r.status = RestoreStatus::InUse;
      r.detail = fs::relative(targets.back(), top, ec).generic_string();
      return r;
    }
  }
  // 1. Extract into the work folder, verifying size and CRC (libzip checks the CRC at the end).
  fs::path work = top / kWorkFolder;
  fs::remove_all(work, ec);
  fs::create_directories(work / "nuevo", ec);
  fs::create_directories(work / "anterior", ec);
  auto abandon = [&](RestoreStatus s, const std::string& detail) {
    if (za) zip_discard(za);
    removeWork(top);
    r.status = s;
    r.detail = detail;
    return r;
  };
  std::vector<char> buf(1 << 18);
  for (size_t k = 0; k < items.size(); ++k) {
    const ExtractItem& it = items[k];
    zip_file_t* zf = zip_fopen_index(za, it.index, 0);
    if (!zf) return abandon(RestoreStatus::Damaged, it.rel);
    fs::path out = work / "nuevo" / std::to_string(k);
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      zip_fclose(zf);
      return abandon(RestoreStatus::Failed, "No se puede crear el archivo " + rt::utf8ToCp1252(out.string()) + ".");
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
    if (!syncFile(work / "nuevo" / std::to_string(k)))
      return abandon(RestoreStatus::Failed, "Error de escritura " + sysReason(errno));
  // The new files are held too: each one moved in stays closed to others until the swap is over.
  for (size_t k = 0; k < items.size(); ++k) held.hold(work / "nuevo" / std::to_string(k));

  // 2. The journal, held locked while the files move.
  std::vector<JournalEntry> journal;
  for (const auto& target : targets)
    journal.push_back({fs::exists(target, ec), fs::relative(target, top, ec).generic_string()});
  // What an interrupted pack or index build left beside a file being replaced (its scratch
  // files and rename plan) would act on the restored file at the next open: it is set aside
  // with the old files, before them, and comes back only if the restore is rolled back.
  std::set<fs::path> leftovers;
  for (const auto& target : targets)
    for (const auto& left : rt::dbf::rebuildLeftovers(target.string())) leftovers.insert(left);
  for (const auto& target : targets) leftovers.erase(target);
  const size_t restored = targets.size();
  for (const auto& left : leftovers) {
    targets.push_back(left);
    journal.push_back({true, fs::relative(left, top, ec).generic_string()});
  }
  fs::path jpath = top / kJournal;
  int jfd = ::open(jpath.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
  if (jfd < 0 || ::flock(jfd, LOCK_EX) != 0) {
    if (jfd >= 0) ::close(jfd);
    removeWork(top);
    r.status = RestoreStatus::Failed;
    r.detail = "No se puede crear el archivo " + rt::utf8ToCp1252(jpath.string()) + ".";
    return r;
  }
  std::string text;
  for (const auto& j : journal) text += std::string(j.hadOld ? "1" : "0") + "\t" + j.target + "\n";
  bool written = ::write(jfd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(jfd) == 0;
  if (!written) {
    ::close(jfd);
    fs::remove(jpath, ec);
    removeWork(top);
    r.status = RestoreStatus::Failed;
    r.detail = "Error de escritura " + sysReason(errno);
    return r;
  }
  // 3. Swap: the leftovers aside, then each old file aside and the new one in. A failure
  // rolls back what moved.
  bool swapped = true;
  for (size_t k = restored; k < targets.size() && swapped; ++k) {
    fs::rename(targets[k], work / "anterior" / std::to_string(k), ec);
    if (ec && fs::exists(targets[k], ec)) swapped = false;  // one gone meanwhile needs no moving
  }
  for (size_t k = 0; k < restored && swapped; ++k) {
    fs::create_directories(targets[k].parent_path(), ec);
    if (journal[k].hadOld) {
      fs::rename(targets[k], work / "anterior" / std::to_string(k), ec);
      if (ec) { swapped = false; break; }
    }
    fs::rename(work / "nuevo" / std::to_string(k), targets[k], ec);
    if (ec) { swapped = false; break; }
    if (swapHook()) swapHook()(int(k));
  }
  if (!swapped) {
    ::close(jfd);  // frees the lock: the rollback below takes it
    recoverInterruptedRestore(top);
    r.status = RestoreStatus::Failed;
    r.detail = "No se pudieron reemplazar los archivos de datos.";
    return r;
  }
  const char done[] = "HECHO\n";
  if (::write(jfd, done, sizeof done - 1) != ssize_t(sizeof done - 1) || ::fsync(jfd) != 0) {
    ::close(jfd);
    recoverInterruptedRestore(top);
    r.status = RestoreStatus::Failed;
    r.detail = "Error de escritura " + sysReason(errno);
    return r;
  }
  // 4. Done: the old copies, the work folder and the journal go.
  removeWork(top);
  fs::remove(jpath, ec);
  ::close(jfd);
  r.status = RestoreStatus::Done;
  r.filesReplaced = int(items.size());
  return r;
}

bool recoverInterruptedRestore(const fs::path& top) {
  fs::path jpath = top / kJournal;
  std::error_code ec;
  if (!fs::exists(jpath, ec)) {
    if (fs::exists(top / kWorkFolder, ec)) removeWork(top);  // extraction stopped before the swap
    return false;
  }
  int jfd = ::open(jpath.c_str(), O_RDWR);
  if (jfd < 0) return false;
  if (::flock(jfd, LOCK_EX | LOCK_NB) != 0) {  // another program is restoring now
    ::close(jfd);
    return false;
  }
  std::ifstream in(jpath);
  std::vector<JournalEntry> journal;
  std::string line;
  bool finished = false;
  while (std::getline(in, line)) {
    if (line == "HECHO") {
      finished = true;
      break;
    }
    if (line.size() < 2 || line[1] != '\t') continue;
    journal.push_back({line[0] == '1', line.substr(2)});
  }
  fs::path work = top / kWorkFolder;
  if (!finished) {
    // Put every old file back; a new file whose slot had none is removed.
    for (size_t k = journal.size(); k-- > 0;) {
      fs::path target = top / journal[k].target;
      fs::path old = work / "anterior" / std::to_string(k);
      fs::path fresh = work / "nuevo" / std::to_string(k);
      bool moved = !fs::exists(fresh, ec);
      if (journal[k].hadOld) {
        if (fs::exists(old, ec)) fs::rename(old, target, ec);
      } else if (moved) {
        fs::remove(target, ec);
      }
    }
  }
  removeWork(top);
  fs::remove(jpath, ec);
  ::close(jfd);
  return !finished;
}

}  // namespace rb::backup
