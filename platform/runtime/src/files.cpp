// Files and folders.
#include "rt/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "rt/vars.h"
#include "state.h"
#include "stdlib_util.h"

namespace fs = std::filesystem;

namespace rt {

namespace {
// The DOS-style code of the last primitive on this thread, 0 after success.
thread_local int g_fileError = 0;

bool ieq(std::string_view a, std::string_view b) { return a.size() == b.size() && upper(a) == upper(b); }

// Case-insensitive match where '?' takes one character and '*' any run. On a mismatch it returns
// to the last star and lets it swallow one more character: "A*C" against "ABBC" retries twice,
// then matches.
bool matchFrom(std::string_view m, std::string_view n) {
  size_t mi = 0, ni = 0, star = std::string_view::npos, back = 0;
  while (ni < n.size()) {
    if (mi < m.size() && (m[mi] == '?' || upper(m.substr(mi, 1)) == upper(n.substr(ni, 1)))) {
      ++mi, ++ni;
    } else if (mi < m.size() && m[mi] == '*') {
      star = mi++;
      back = ni;
    } else if (star != std::string_view::npos) {
      mi = star + 1;
      ni = ++back;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  return mi == m.size();
}

// Splits at the last slash: "/data/" gives "/data" and "*.*", "x.dbf" gives "." and "x.dbf", and
// "/x" keeps "/" as the folder.
void splitMask(const std::string& path, std::string& dir, std::string& mask) {
  size_t p = path.rfind('/');
  if (p == std::string::npos) {
    dir = ".";
    mask = path;
  } else {
    dir = p == 0 ? "/" : path.substr(0, p);
    mask = path.substr(p + 1);
  }
  if (mask.empty()) mask = "*.*";
}

// Uses local time and fills hms as "HH:MM:SS".
Date dateOf(std::time_t t, std::string& hms) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  hms = buf;
  return Value::date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).asDate();
}

bool hasWild(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }
}  // namespace

// Backslashes become slashes and a drive letter is dropped, so "C:\DATA\Cli.dbf" becomes
// "/DATA/Cli.dbf". A path that does not exist is then matched component by component without
// regard to case, and from the first component that cannot be found the rest keeps the caller's
// spelling.
std::string hostPath(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) p.erase(0, 2);
  if (p.empty()) return p;
  std::error_code ec;
  if (fs::exists(p, ec)) return p;
  // Resolve each component without regard to case.
  std::string out = p[0] == '/' ? "/" : "";
  size_t i = p[0] == '/' ? 1 : 0;
  bool resolving = true;
  // Runs to p.size() inclusive so the last component is handled.
  while (i <= p.size()) {
    size_t e = p.find('/', i);
    if (e == std::string::npos) e = p.size();
    std::string comp = p.substr(i, e - i);
    if (!comp.empty()) {
      std::string base = out.empty() ? "." : out;
      std::string cand = out + comp;
      if (resolving && !fs::exists(cand, ec)) {
        bool found = false;
        // Wildcard components are not resolved here; directory matching handles them.
        if (!hasWild(comp)) {
          for (auto it = fs::directory_iterator(base, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (ieq(name, comp)) {
              cand = out + name;
              found = true;
              break;
            }
          }
        }
        if (!found) resolving = false;
      }
      out = cand;
      if (e < p.size()) out += '/';
    } else if (e < p.size() && !out.empty() && out.back() != '/') {
      out += '/';
    }
    i = e + 1;
  }
  return out;
}

// "*" and "*.*" match every name, even one without a dot; for example, "README" matches "README.*"
// through the retry below.
bool wildMatch(std::string_view mask, std::string_view name) {
  if (mask == "*.*" || mask == "*") return true;
  if (matchFrom(mask, name)) return true;
  // "NAME.*" also matches a name without extension.
  if (mask.size() > 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
    return matchFrom(mask.substr(0, mask.size() - 2), name);
  return false;
}

// Maps errno values to DOS codes; unknown values give 29.
int dosErrorOf(int e) {
  switch (e) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EISDIR: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EROFS: return 19;
    case EBUSY: case ETXTBSY: return 32;
    case EAGAIN: return 33;
    case EEXIST: return 80;
    case ENOSPC: return 112;
    default: return 29;
  }
}

int fileOpen(std::string_view name, int mode) {
  // Only the low two bits count: 1 writes, 2 reads and writes, and 0 or 3 read.
  int flags = (mode & 3) == 1 ? O_WRONLY : (mode & 3) == 2 ? O_RDWR : O_RDONLY;
  // O_CLOEXEC keeps handles out of child processes.
  int h = ::open(hostPath(name).c_str(), flags | O_CLOEXEC);
  g_fileError = h < 0 ? dosErrorOf(errno) : 0;
  return h;
}

int fileCreate(std::string_view name, int attr) {
  // Attribute bit 0 creates the file without write permission; an existing file is truncated.
  int h = ::open(hostPath(name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, (attr & 1) ? 0444 : 0666);
  g_fileError = h < 0 ? dosErrorOf(errno) : 0;
  return h;
}

// A failed read answers 0 like end of file, so callers tell them apart through fileError; n of
// zero or less leaves the error unchanged.
int64_t fileRead(int h, char* buf, int64_t n) {
  if (n <= 0) return 0;
  ssize_t r = ::read(h, buf, size_t(n));
  g_fileError = r < 0 ? dosErrorOf(errno) : 0;
  return r < 0 ? 0 : r;
}

int64_t fileWrite(int h, const char* buf, int64_t n) {
  if (n <= 0) return 0;
  ssize_t r = ::write(h, buf, size_t(n));
  g_fileError = r < 0 ? dosErrorOf(errno) : 0;
  return r < 0 ? 0 : r;
}

int64_t fileSeek(int h, int64_t offset, int whence) {
  // whence 1 is relative to the current position, 2 to the end, and anything else to the start;
  // failure answers 0.
  off_t r = ::lseek(h, off_t(offset), whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET);
  g_fileError = r < 0 ? dosErrorOf(errno) : 0;
  return r < 0 ? 0 : r;
}

bool fileClose(int h) {
  // A negative handle reports EBADF without a system call.
  int r = h < 0 ? -1 : ::close(h);
  g_fileError = r < 0 ? dosErrorOf(h < 0 ? EBADF : errno) : 0;
  return r == 0;
}

int fileError() { return g_fileError; }
void resetFileError() { g_fileError = 0; }

bool fileExists(std::string_view mask) {
  std::string p = hostPath(mask);
  if (!hasWild(p)) {
    std::error_code ec;
    return fs::exists(p, ec);
  }
  // Wildcard masks count directories and dot-files too.
  return !directory(mask, "DH").empty();
}

// Reads 64 KiB chunks until end of file; on a read error out keeps what was read and false is
// returned.
bool readWholeFile(std::string_view name, std::string& out) {
  int h = fileOpen(name, 0);
  if (h < 0) return false;
  out.clear();
  char buf[65536];
  while (true) {
    ssize_t r = ::read(h, buf, sizeof buf);
    if (r < 0) {
      g_fileError = dosErrorOf(errno);
      ::close(h);
      return false;
    }
    if (r == 0) break;
    out.append(buf, size_t(r));
  }
  ::close(h);
  return true;
}

// Succeeds only if one write stores every byte.
bool writeWholeFile(std::string_view name, std::string_view data) {
  int h = fileCreate(name, 0);
  if (h < 0) return false;
  bool ok = fileWrite(h, data.data(), int64_t(data.size())) == int64_t(data.size());
  ::close(h);
  return ok;
}

std::string programPath() {
  std::error_code ec;
  // Linux only; an empty string on failure.
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

// Attribute letters D and H admit directories and dot-files. A mask without wildcards is a single
// existence check; otherwise "." and ".." come first and the rest follow in case-insensitive name
// order.
std::vector<DirEntry> directory(std::string_view maskText, std::string_view attrs) {
  std::vector<DirEntry> out;
  std::string dir, mask;
  splitMask(hostPath(maskText.empty() ? std::string_view("*.*") : maskText), dir, mask);
  std::string a = upper(attrs);
  bool wantDirs = a.find('D') != std::string::npos;
  bool wantHidden = a.find('H') != std::string::npos;
  std::error_code ec;
  auto add = [&](const std::string& name, const fs::path& full) {
    struct stat st{};
    // stat follows links; entries it cannot stat are skipped.
    if (::stat(full.c_str(), &st) != 0) return;
    bool isDir = S_ISDIR(st.st_mode);
    bool hidden = !name.empty() && name[0] == '.' && name != "." && name != "..";
    if (isDir && !wantDirs) return;
    if (hidden && !wantHidden) return;
    if (!wildMatch(mask, name)) return;
    DirEntry e;
    e.name = name;
    e.size = isDir ? 0 : int64_t(st.st_size);
    e.date = dateOf(st.st_mtime, e.time);
    e.attr = isDir ? "D" : "A";
    if (hidden) e.attr += "H";
    // R marks a missing owner write bit.
    if (!(st.st_mode & S_IWUSR)) e.attr += "R";
    out.push_back(std::move(e));
  };
  if (!hasWild(mask)) {
    fs::path full = fs::path(dir) / mask;
    if (fs::exists(full, ec)) add(mask, full);
    return out;
  }
  // directory_iterator never yields "." or "..", so they are added by hand and must still match
  // the mask.
  if (wantDirs && dir != "/") {
    add(".", fs::path(dir) / ".");
    add("..", fs::path(dir) / "..");
  }
  // An iteration error ends the listing quietly with what was gathered.
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    add(it->path().filename().string(), it->path());
  std::stable_sort(out.begin(), out.end(), [](const DirEntry& x, const DirEntry& y) {
    bool xd = x.name == "." || x.name == "..", yd = y.name == "." || y.name == "..";
    if (xd != yd) return xd;
    return upper(x.name) < upper(y.name);
  });
  return out;
}

namespace lib {

void registerFiles() {
  registerFunction("FILE", [](Args a) -> Value { return Value(a[0].isString() && fileExists(a[0].asString())); });
  registerFunction("FERASE", [](Args a) -> Value {
    if (!a[0].isString()) return Value(-1);
    int r = ::unlink(hostPath(a[0].asString()).c_str());
    g_fileError = r ? dosErrorOf(errno) : 0;
    return Value(r ? -1 : 0);
  });
  registerFunction("FRENAME", [](Args a) -> Value {
    if (!a[0].isString() || !a[1].isString()) return Value(-1);
    std::string from = hostPath(a[0].asString()), to = hostPath(a[1].asString());
    std::error_code ec;
    // An existing target is never overwritten; error 5 is set.
    if (fs::exists(to, ec)) {
      g_fileError = 5;
      return Value(-1);
    }
    int r = ::rename(from.c_str(), to.c_str());
    g_fileError = r ? dosErrorOf(errno) : 0;
    return Value(r ? -1 : 0);
  });
  registerFunction("FILECOPY", [](Args a) -> Value {
    if (!a[0].isString() || !a[1].isString()) return Value(false);
    std::error_code ec;
    fs::copy_file(hostPath(a[0].asString()), hostPath(a[1].asString()), fs::copy_options::overwrite_existing, ec);
    // The error_code value is mapped as if it were an errno.
    g_fileError = ec ? dosErrorOf(ec.value()) : 0;
    return Value(!ec);
  });
  registerFunction("__COPYFILE", [](Args a) -> Value { return callFunction("FILECOPY", a); });
  registerFunction("FOPEN", [](Args a) -> Value {
    if (!a[0].isString()) return argErr("FOPEN", a);
    return Value(fileOpen(a[0].asString(), int(intArg(a, 1, 0))));
  });
  registerFunction("FCREATE", [](Args a) -> Value {
    if (!a[0].isString()) return argErr("FCREATE", a);
    return Value(fileCreate(a[0].asString(), int(intArg(a, 1, 0))));
  });
  // FReadStr(handle, count): the bytes read as text.
  registerFunction("FREADSTR", [](Args a) -> Value {
    // Count clamped to 0..67,108,864 bytes; a missing handle becomes -1 and the read fails.
    int64_t n = std::clamp<int64_t>(intArg(a, 1, 0), 0, 1 << 26);
    std::string buf(size_t(n), '\0');
    int64_t r = fileRead(int(intArg(a, 0, -1)), buf.data(), n);
    buf.resize(size_t(r));
    return Value(std::move(buf));
  });
  // FRead(handle, @buffer, count): reads into the variable passed by reference; answers the bytes read.
  registerFunction("FREAD", [](Args a) -> Value {
    // Count defaults to the buffer's length. The bytes overwrite the start of the old string,
    // which grows only when needed: ten "X" plus "abcd" read gives "abcdXXXXXX".
    int64_t n = std::clamp<int64_t>(intArg(a, 2, int64_t(a[1].asString().size())), 0, 1 << 26);
    std::string buf(size_t(n), '\0');
    int64_t r = fileRead(int(intArg(a, 0, -1)), buf.data(), n);
    std::string into = a[1].asString();
    if (into.size() < size_t(r)) into.resize(size_t(r));
    into.replace(0, size_t(r), buf, 0, size_t(r));
    setByRef(1, Value(std::move(into)));
    return Value((long long)r);
  });
  registerFunction("FWRITE", [](Args a) -> Value {
    if (!a[1].isString()) return argErr("FWRITE", a);
    const std::string& s = a[1].asString();
    // The count is clamped to the string length.
    int64_t n = a.has(2) ? std::clamp<int64_t>(a[2].asInt(), 0, int64_t(s.size())) : int64_t(s.size());
    return Value((long long)fileWrite(int(intArg(a, 0, -1)), s.data(), n));
  });
  registerFunction("FSEEK", [](Args a) -> Value {
    return Value((long long)fileSeek(int(intArg(a, 0, -1)), intArg(a, 1, 0), int(intArg(a, 2, 0))));
  });
  registerFunction("FCLOSE", [](Args a) -> Value { return Value(fileClose(int(intArg(a, 0, -1)))); });
  registerFunction("FERROR", [](Args) { return Value(fileError()); });
  registerFunction("MEMOREAD", [](Args a) -> Value {
    std::string s;
    // Failure and an empty file both answer an empty string.
    if (!a[0].isString() || !readWholeFile(a[0].asString(), s)) return Value(std::string());
    return Value(std::move(s));
  });
  registerFunction("MEMOWRIT", [](Args a) -> Value {
    if (!a[0].isString()) return Value(false);
    return Value(writeWholeFile(a[0].asString(), a[1].asString()));
  });
  registerFunction("DIRECTORY", [](Args a) -> Value {
    std::vector<Value> rows;
    for (auto& e : directory(a[0].asString(), a[1].asString()))
      rows.push_back(Value::array({Value(e.name), Value((long long)e.size), Value(e.date), Value(e.time), Value(e.attr)}));
    return Value::array(std::move(rows));
  });
  registerFunction("MAKEDIR", [](Args a) -> Value {
    if (!a[0].isString()) return Value(-1);
    int r = ::mkdir(hostPath(a[0].asString()).c_str(), 0777);
    g_fileError = r ? dosErrorOf(errno) : 0;
    // Answers the DOS error code, not -1.
    return Value(r ? g_fileError : 0);
  });
  registerFunction("DIRMAKE", [](Args a) -> Value { return callFunction("MAKEDIR", a); });
  registerFunction("ISDIRECTORY", [](Args a) -> Value {
    std::error_code ec;
    return Value(a[0].isString() && fs::is_directory(hostPath(a[0].asString()), ec));
  });
  registerFunction("DIREXISTS", [](Args a) -> Value { return callFunction("ISDIRECTORY", a); });
  registerFunction("CURDIR", [](Args) -> Value {
    std::error_code ec;
    std::string p = fs::current_path(ec).string();
    // The leading slash is dropped: "/home/x" gives "home/x".
    if (!p.empty() && p[0] == '/') p.erase(0, 1);
    return Value(p);
  });
  registerFunction("DIRCHANGE", [](Args a) -> Value {
    int r = a[0].isString() ? ::chdir(hostPath(a[0].asString()).c_str()) : -1;
    return Value(r ? dosErrorOf(errno) : 0);
  });
  registerFunction("DISKSPACE", [](Args) -> Value {
    struct statvfs s{};
    if (::statvfs(".", &s) != 0) return Value(0);
    // Free space available to the current user on the filesystem of the current folder.
    return Value((long long)(uint64_t(s.f_bavail) * s.f_frsize));
  });
  registerFunction("GETENV", [](Args a) -> Value {
    const char* v = a[0].isString() ? std::getenv(a[0].asString().c_str()) : nullptr;
    return Value(std::string(v ? v : ""));
  });
  // TempFile([folder], [extension]): a name that does not exist yet.
  registerFunction("TEMPFILE", [](Args a) -> Value {
    std::string dir = a[0].isString() && !a[0].asString().empty() ? a[0].asString() : fs::temp_directory_path().string();
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    std::string ext = a[1].isString() ? a[1].asString() : ".tmp";
    // A leading dot is added; an empty extension stays empty.
    if (!ext.empty() && ext[0] != '.') ext.insert(0, ".");
    static uint64_t counter = 0;
    for (int i = 0; i < 1000; ++i) {
      auto t = std::chrono::steady_clock::now().time_since_epoch().count();
      // Names are "rb" plus a number below 100,000,000 mixed from the clock, a shared counter and
      // the process id; after 1000 taken names an empty string is answered.
      std::string name = dir + "rb" + std::to_string((uint64_t(t) + ++counter + uint64_t(::getpid())) % 100000000) + ext;
      if (!fileExists(name)) return Value(name);
    }
    return Value(std::string());
  });
  registerFunction("EXENAME", [](Args) { return Value(programPath()); });
  registerFunction("FILESIZE", [](Args a) -> Value {
    std::error_code ec;
    auto n = a[0].isString() ? fs::file_size(hostPath(a[0].asString()), ec) : 0;
    // -1 on error; a non-string argument answers 0.
    return Value(ec ? -1LL : (long long)n);
  });
}

}  // namespace lib
}  // namespace rt
