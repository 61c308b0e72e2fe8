// Damaged files and writers stopped part-way: every walk ends, damaged headers and
// memo pointers are refused or corrected, and a table, its memo and its indexes stay
// one consistent set whenever a writer is killed.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cstdarg>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "../src/format.h"
#include "dbf/lockmap.h"
#include "testutil.h"

using namespace rt;
using namespace rt::dbf;
using namespace dbftest;

// A writer child is cut at an exact point: it arms a count of file writes (pwrite) or
// renames of a set's files (putting a rename plan in place is not counted) and is killed at
// the one the count reaches (or, renamedLeft, just after that rename). Unarmed, they pass
// straight on.
// A full disk is a count of writes that still fit (roomLeft): every write after them fails.
// A child can also be held at a point its parent waits for: before a rename to a path,
// before it waits for a lock on a byte, before it tries a lock on a byte without waiting,
// or before it takes the open marker of a file it has just opened (between the open and
// the lock).
// A rename can be refused, as a network share or a virus scanner may refuse one: renameError
// answers the errno a rename to a path fails with (0: it goes through); failRename(n, e)
// refuses the n-th rename of a set's file from now on (counted as renamesLeft counts) with e.
namespace cut {
long writesLeft = -1, renamesLeft = -1, renamedLeft = -1, roomLeft = -1;
std::function<void(const std::string& to)> beforeRename;
std::function<void(int64_t byte)> beforeLockWait;
std::function<void(int fd, int64_t byte)> beforeLockTry;
std::function<void(int fd)> beforeOpenMarker;
std::function<int(const std::string& to)> renameError;
void at(long& left) {
  if (left >= 0 && left-- == 0) ::kill(::getpid(), SIGKILL);
}
bool isPlan(std::string_view to) { return to.size() >= 5 && to.substr(to.size() - 5) == ".ren~"; }
void failRename(long n, int e) {
  renameError = [n, e](const std::string& to) mutable { return !isPlan(to) && --n == 0 ? e : 0; };
}
}  // namespace cut

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
  cut::at(cut::writesLeft);
  if (cut::roomLeft == 0) {
    errno = ENOSPC;
    return -1;
  }
  if (cut::roomLeft > 0) --cut::roomLeft;
  return ::pwrite64(fd, buf, n, off);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  bool plan = cut::isPlan(to);
  if (!plan) cut::at(cut::renamesLeft);
  if (cut::beforeRename) cut::beforeRename(to);
  if (int e = cut::renameError ? cut::renameError(to) : 0) {
    errno = e;
    return -1;
  }
  int r = ::renameat(AT_FDCWD, from, AT_FDCWD, to);
  if (!plan) cut::at(cut::renamedLeft);
  return r;
}

extern "C" int fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  if (cmd == F_OFD_SETLKW && cut::beforeLockWait) cut::beforeLockWait(static_cast<struct flock*>(arg)->l_start);
  if (cmd == F_OFD_SETLK) {
    auto* fl = static_cast<struct flock*>(arg);
    if (fl->l_type != F_UNLCK && cut::beforeLockTry) cut::beforeLockTry(fd, fl->l_start);
    if (fl->l_start == lockmap::kOpenByte && fl->l_type != F_UNLCK && cut::beforeOpenMarker) cut::beforeOpenMarker(fd);
  }
  return int(::syscall(SYS_fcntl, fd, cmd, arg));
}

namespace {

// The path a descriptor was opened by.
std::string fdPath(int fd) {
  char link[4096];
  ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
  return n > 0 ? std::string(link, size_t(n)) : std::string();
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), std::string::npos, tail) == 0;
}

std::string readBytes(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void writeBytes(const std::string& p, const std::string& b) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
}

void set32(std::string& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + size_t(i)] = char(v >> (8 * i));
}

uint32_t getBe32(const std::string& b, size_t off) {
  return uint32_t(uint8_t(b[off])) << 24 | uint32_t(uint8_t(b[off + 1])) << 16 | uint32_t(uint8_t(b[off + 2])) << 8 |
         uint32_t(uint8_t(b[off + 3]));
}

// Every node page of one tag, parents before children, leaves in key order at the end.
std::vector<uint32_t> tagPages(const std::string& cdx, uint32_t root, int keyLen, std::vector<uint32_t>* leaves) {
  std::vector<uint32_t> all, level{root};
  while (!level.empty()) {
    std::vector<uint32_t> next;
    for (uint32_t p : level) {
      all.push_back(p);
      int attr = uint8_t(cdx[p]);
      int n = uint8_t(cdx[p + 2]) | uint8_t(cdx[p + 3]) << 8;
      if (attr & format::kAttrLeaf) {
        if (leaves) leaves->push_back(p);
        continue;
      }
      for (int i = 0; i < n; ++i) next.push_back(getBe32(cdx, p + 12 + size_t(i) * size_t(keyLen + 8) + size_t(keyLen) + 4));
    }
    level.swap(next);
  }
  return all;
}

}  // namespace

class Faults : public DbfTest {
 protected:
  std::string errText() const {
    std::string t;
    for (auto& e : errors) t += errorMessageLine(*e) + " [" + e->fileName + "]\n";
    return t;
  }
  // NAME C(10), NUM N(6), NOTE M, CODE C(4); tags on NAME, NUM and CODE+NAME (all
  // !Deleted()).
  void makeTable(const std::string& name, int records, bool memo = true) {
    auto f = memo ? fields({{"NAME", 'C', 10, 0}, {"NUM", 'N', 6, 0}, {"NOTE", 'M', 10, 0}, {"CODE", 'C', 4, 0}})
                  : fields({{"NAME", 'C', 10, 0}, {"NUM", 'N', 6, 0}, {"CODE", 'C', 4, 0}});
    ASSERT_TRUE(engine().create(path(name + ".dbf"), f));
    ASSERT_TRUE(engine().use(true, path(name + ".dbf"), "T", 0, false));
    WorkArea* a = currentArea();
    for (int i = 1; i <= records; ++i) {
      ASSERT_TRUE(a->append());
      a->fieldPut(1, Value("N" + std::to_string(i * 7919 % 1000)));
      a->fieldPut(2, Value(i));
      a->fieldPut(a->fieldPos("CODE"), Value("C" + std::to_string(i % 13)));
      if (memo) a->fieldPut(3, Value(memoFor(a)));
    }
    for (auto& t : tags()) ASSERT_TRUE(a->orderCreate(path(name + ".cdx"), t[0], t[1], nullptr, false, "!Deleted()", nullptr, false));
    engine().closeAll();
  }
  // Opens table `name` with its index and marks every tenth of its first `records` records
  // deleted; the area stays open and current.
  WorkArea* openMarkingEveryTenth(const std::string& name, uint32_t records) {
    if (!engine().use(true, path(name + ".dbf"), "T", 0, false)) return nullptr;
    WorkArea* a = currentArea();
    if (!a->orderListAdd(path(name + ".cdx"))) return nullptr;
    for (uint32_t r = 10; r <= records; r += 10) {
      a->goTo(r);
      a->deleteRecord();
    }
    return a;
  }
  static std::vector<std::array<const char*, 2>> tags() {
    return {{"NAME", "NAME"}, {"NUM", "NUM"}, {"BOTH", "CODE+NAME"}};
  }
  // A record's memo starts with its own name and number, so a memo shown on another
  // record is seen at once.
  static std::string memoFor(WorkArea* a) {
    return trimRight(a->fieldGet(1).asString()) + "/" + std::to_string(a->fieldGet(2).asInt()) + ":" +
           std::string(size_t(a->fieldGet(2).asInt() % 7) * 40, 'x');
  }
  // (key, recno) of a tag walked from the top, with a bound so that a loop shows.
  static std::vector<std::pair<std::string, uint32_t>> entries(WorkArea* a, int order, size_t bound) {
    std::vector<std::pair<std::string, uint32_t>> v;
    a->setOrder(order);
    for (a->goTop(); !a->eof() && v.size() <= bound; a->skip(1)) v.push_back({a->currentKey(), a->recno()});
    return v;
  }
  void copySet(const std::string& from, const std::string& to) {
    for (const char* e : {".dbf", ".fpt", ".cdx"}) {
      std::filesystem::remove(path(to + e));
      if (std::filesystem::exists(path(from + e))) std::filesystem::copy_file(path(from + e), path(to + e));
    }
  }
  // The set k opens; the table holds as many records as its file; every tag holds the
  // keys of a fresh build (none twice, none missing); every memo is its own record's.
  void expectConsistentSet(const std::string& k, bool memo) {
    errors.clear();
    ASSERT_TRUE(engine().use(true, path(k + ".dbf"), "K", 0, false)) << errText();
    WorkArea* a = currentArea();
    ASSERT_TRUE(a->orderListAdd(path(k + ".cdx")));
    uint32_t count = a->recCount();
    auto size = std::filesystem::file_size(path(k + ".dbf"));
    EXPECT_LE(uint64_t(a->table().headerLength()) + uint64_t(count) * uint64_t(a->table().recordLength()), size);
    std::vector<std::vector<std::pair<std::string, uint32_t>>> got;
    for (auto& t : tags()) got.push_back(entries(a, a->orderNumber(t[0]), count + 1));
    a->setOrder(0);
    for (a->goTop(); memo && !a->eof(); a->skip(1)) {
      // a record appended blank and never filled has no memo yet
      bool blank = trimRight(a->fieldGet(1).asString()).empty();
      ASSERT_EQ(a->fieldGet(3).asString(), blank ? "" : memoFor(a)) << a->recno();
    }
    a->orderListClear();
    std::filesystem::remove(path("kfresh.cdx"));
    for (auto& t : tags()) ASSERT_TRUE(a->orderCreate(path("kfresh.cdx"), t[0], t[1], nullptr, false, "!Deleted()", nullptr, false));
    for (size_t t = 0; t < 3; ++t) ASSERT_EQ(entries(a, a->orderNumber(tags()[t][0]), count + 1), got[t]) << tags()[t][0];
    EXPECT_TRUE(errors.empty()) << errText();
    engine().closeAll();
  }
  // Runs child() in another process that stops once, just before it takes the open marker
  // of the folder's file `name`, until meanwhile() has run here. Answers the child's exit
  // code (-1 when it did not exit).
  int pausedBeforeOpenMarker(const std::string& name, const std::function<int()>& child,
                             const std::function<void()>& meanwhile) {
    int up[2], go[2];
    if (::pipe(up) != 0 || ::pipe(go) != 0) {
      ADD_FAILURE() << "pipe";
      return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
      ::close(up[0]);
      ::close(go[1]);
      bool armed = true;
      cut::beforeOpenMarker = [&](int fd) {
        if (!armed || !endsWith(fdPath(fd), "/" + name)) return;
        armed = false;
        char c = 'o';
        if (::write(up[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) _exit(90);
      };
      _exit(child());
    }
    ::close(up[1]);
    ::close(go[0]);
    char c = 0;
    bool paused = ::read(up[0], &c, 1) == 1;
    EXPECT_TRUE(paused) << "the other process never opened " << name;
    if (paused) meanwhile();
    c = 'g';
    EXPECT_EQ(::write(go[1], &c, 1), 1);
    int st = 0;
    waitpid(pid, &st, 0);
    ::close(up[0]);
    ::close(go[1]);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  // Marks every `step`-th record of the table `name` (with its index) deleted and packs it.
  bool deleteAndPack(const std::string& name, uint32_t step) {
    if (!engine().use(true, path(name + ".dbf"), "P", 0, false)) return false;
    WorkArea* a = currentArea();
    if (!a->orderListAdd(path(name + ".cdx"))) return false;
    for (uint32_t r = step; r <= a->recCount(); r += step) {
      a->goTo(r);
      a->deleteRecord();
    }
    bool ok = a->pack();
    engine().closeAll();
    return ok;
  }
  // The same in another process, killed just after its rename number `renames` (the memo,
  // the index, then the table): its rename plan stays beside the table.
  void packKilledAfterRename(const std::string& name, uint32_t step, long renames) {
    pid_t pid = fork();
    if (pid == 0) {
      cut::renamedLeft = renames - 1;
      deleteAndPack(name, step);
      _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st));
    ASSERT_TRUE(std::filesystem::exists(path(name + ".dbf.ren~")));
  }
  // Every file of a folder (of the test's folder when empty), by name.
  std::map<std::string, std::string> snapshot(const std::string& folder = {}) {
    std::map<std::string, std::string> m;
    for (auto& e : std::filesystem::directory_iterator(folder.empty() ? dir : path(folder)))
      m[e.path().filename().string()] = readBytes(e.path().string());
    return m;
  }
  std::pair<uint32_t, int> tagRoot(const std::string& cdx, const char* tag) {
    OpenOutcome out;
    auto f = CdxFile::open(cdx, true, true, out);
    EXPECT_TRUE(f) << out.message;
    if (!f) return {0, 0};
    const TagInfo& t = f->tags()[size_t(f->findTag(tag))];
    return {t.root, t.keyLen};
  }
};

TEST_F(Faults, LeafChainLoopIsADamagedIndexErrorAndTheAreaEndsAtEof) {
  makeTable("loop", 3000, false);
  auto [root, keyLen] = tagRoot(path("loop.cdx"), "NAME");
  std::string cdx = readBytes(path("loop.cdx"));
  std::vector<uint32_t> leaves;
  tagPages(cdx, root, keyLen, &leaves);
  ASSERT_GE(leaves.size(), 4u);
  // the third leaf leads back to the second: a chain that goes round for ever
  set32(cdx, leaves[2] + 8, leaves[1]);
  writeBytes(path("loop.cdx"), cdx);
  for (int shared = 0; shared <= 1; ++shared) {
    ASSERT_TRUE(engine().use(true, path("loop.dbf"), "T", shared, false));
    WorkArea* a = currentArea();
    ASSERT_TRUE(a->orderListAdd(path("loop.cdx")));
    a->setOrder(a->orderNumber("NAME"));
    errors.clear();
    int steps = 0;
    for (a->goTop(); !a->eof() && steps < 10000; a->skip(1)) ++steps;  // DO WHILE !EOF(); SKIP
    EXPECT_TRUE(a->eof());
    EXPECT_LT(steps, 3000);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back()->genCode, EG_CORRUPTION);
    EXPECT_EQ(errors.back()->fileName, path("loop.cdx"));
    EXPECT_EQ(errors.back()->subSystem, "ENGINE");
    // the count does not run round the loop either
    errors.clear();
    EXPECT_LE(a->keyCount(), 3000u);
    EXPECT_FALSE(errors.empty());
    // nor do moves backwards from the bottom
    errors.clear();
    steps = 0;
    for (a->goBottom(); !a->eof() && !a->bof() && steps < 10000; a->skip(-1)) ++steps;
    EXPECT_LT(steps, 10000);
    engine().closeAll();
  }
}

// A cut link (none where the tree has a further leaf) ends no walk silently either.
TEST_F(Faults, LinksOutOfTheFileOrToThePageItselfAreDamage) {
  makeTable("link", 3000, false);
  auto [root, keyLen] = tagRoot(path("link.cdx"), "NUM");
  std::string good = readBytes(path("link.cdx"));
  std::vector<uint32_t> leaves;
  tagPages(good, root, keyLen, &leaves);
  ASSERT_GE(leaves.size(), 3u);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    bool forward = true;
  } cases[] = {{"right link cut", leaves[1] + 8, format::kNoPage},
               {"left link cut", leaves[2] + 4, format::kNoPage, false},
               {"right link past the end", leaves[1] + 8, uint32_t(good.size() + 512 * 40)},
               {"right link to itself", leaves[1] + 8, leaves[1]},
               {"right link to an interior page", leaves[1] + 8, root},
               {"right link not on a page", leaves[1] + 8, leaves[2] + 3}};
  for (auto& c : cases) {
    std::string bad = good;
    set32(bad, c.at, c.value);
    writeBytes(path("link.cdx"), bad);
    ASSERT_TRUE(engine().use(true, path("link.dbf"), "T", 1, false));
    WorkArea* a = currentArea();
    ASSERT_TRUE(a->orderListAdd(path("link.cdx")));
    a->setOrder(a->orderNumber("NUM"));
    errors.clear();
    int steps = 0;
    if (c.forward)
      for (a->goTop(); !a->eof() && steps < 10000; a->skip(1)) ++steps;
    else
      for (a->goBottom(); !a->eof() && !a->bof() && steps < 10000; a->skip(-1)) ++steps;
    EXPECT_LT(steps, 3000) << c.what;
    EXPECT_TRUE(a->eof()) << c.what;
    ASSERT_FALSE(errors.empty()) << c.what;
    EXPECT_EQ(errors.back()->genCode, EG_CORRUPTION) << c.what;
    EXPECT_EQ(errors.back()->fileName, path("link.cdx")) << c.what;
    engine().closeAll();
  }
}

TEST_F(Faults, PagesAreReadByTheirRootAndLeafBitsOnly) {
  makeTable("attr", 2000, false);
  auto [root, keyLen] = tagRoot(path("attr.cdx"), "NAME");
  std::string cdx = readBytes(path("attr.cdx"));
  std::vector<uint32_t> leaves;
  for (uint32_t p : tagPages(cdx, root, keyLen, &leaves)) cdx[p] = char(uint8_t(cdx[p]) | 4);  // leaves: 6 or 7
  writeBytes(path("attr.cdx"), cdx);
  ASSERT_TRUE(engine().use(true, path("attr.dbf"), "T", 1, true));
  WorkArea* a = currentArea();
  ASSERT_TRUE(a->orderListAdd(path("attr.cdx")));
  auto v = entries(a, a->orderNumber("NAME"), 5000);
  EXPECT_EQ(v.size(), 2000u);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  EXPECT_TRUE(a->seek(Value("N7"), false, false));
  EXPECT_EQ(a->keyCount(), 2000u);
  EXPECT_TRUE(errors.empty()) << errText();
}

TEST_F(Faults, HeadersWhoseLengthsDisagreeAreDamagedTablesNamingTheFile) {
  makeTable("h", 5, false);
  engine().closeAll();
  std::string good = readBytes(path("h.dbf"));
  uint16_t hdr = uint16_t(uint8_t(good[8]) | uint8_t(good[9]) << 8);
  auto withLen = [&](int off, uint16_t v) {
    std::string b = good;
    b[size_t(off)] = char(v & 0xFF);
    b[size_t(off) + 1] = char(v >> 8);
    return b;
  };
  std::string moreRecords = good;
  set32(moreRecords, 4, 9);
  std::string cut = good.substr(0, good.size() - 30);  // the last record cut short
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"header length +7", withLen(8, uint16_t(hdr + 7))},
               {"header length -32", withLen(8, uint16_t(hdr - 32))},
               {"header length 65000", withLen(8, 65000)},
               {"record length 65535", withLen(10, 65535)},
               {"record length one short", withLen(10, uint16_t(uint8_t(good[10]) - 1))},
               {"more records than the file", moreRecords},
               {"last record cut short", cut}};
  for (auto& c : cases) {
    writeBytes(path("bad.dbf"), c.bytes);
    errors.clear();
    EXPECT_FALSE(engine().use(true, path("bad.dbf"), "B", 1, true)) << c.what;
    ASSERT_FALSE(errors.empty()) << c.what;
    EXPECT_EQ(errors.back()->genCode, EG_CORRUPTION) << c.what;
    EXPECT_EQ(errors.back()->fileName, path("bad.dbf")) << c.what;
  }
  // a filler byte after the terminator is how some writers leave it: still a table
  std::string filler = good.substr(0, hdr) + std::string(1, '\0') + good.substr(hdr);
  filler[8] = char((hdr + 1) & 0xFF);
  filler[9] = char((hdr + 1) >> 8);
  writeBytes(path("fill.dbf"), filler);
  errors.clear();
  ASSERT_TRUE(engine().use(true, path("fill.dbf"), "F", 1, true));
  EXPECT_EQ(currentArea()->recCount(), 5u);
  EXPECT_EQ(currentArea()->fieldGet(2).asInt(), 1);
  EXPECT_TRUE(errors.empty()) << errText();
}

TEST_F(Faults, AMemoNextFreePointerBelowTheBlocksInUseNeverOverwritesAMemo) {
  for (int shared = 0; shared <= 1; ++shared) {
    SCOPED_TRACE(shared ? "shared" : "exclusive");
    std::filesystem::remove(path("m.dbf"));
    std::filesystem::remove(path("m.cdx"));
    makeTable("m", 3);
    for (uint32_t bad : {0u, 1u, 5u}) {
      std::string fpt = readBytes(path("m.fpt"));
      for (int i = 0; i < 4; ++i) fpt[size_t(i)] = char(bad >> (24 - 8 * i));
      writeBytes(path("m.fpt"), fpt);
      ASSERT_TRUE(engine().use(true, path("m.dbf"), "T", shared, false));
      WorkArea* a = currentArea();
      ASSERT_TRUE(a->append());
      a->fieldPut(1, Value("NEW"));
      a->fieldPut(2, Value(100 + int(bad)));
      a->fieldPut(3, Value(memoFor(a)));
      a->commit();
      engine().closeAll();
      ASSERT_TRUE(engine().use(true, path("m.dbf"), "T", 1, true));
      a = currentArea();
      for (a->goTop(); !a->eof(); a->skip(1)) EXPECT_EQ(a->fieldGet(3).asString(), memoFor(a)) << a->recno();
      engine().closeAll();
    }
  }
  EXPECT_TRUE(errors.empty()) << errText();
}

// An exclusive writer that stops without closing leaves its mark in the index: the next
// exclusive open rebuilds the tags; a shared open says so once.
TEST_F(Faults, AnIndexLeftBehindByAStoppedWriterIsRebuiltOrReportedOnce) {
  makeTable("b", 200);
  auto stopMidSession = [&] {
    pid_t pid = fork();
    if (pid == 0) {
      engine().use(true, path("b.dbf"), "T", 0, false);
      WorkArea* a = currentArea();
      a->orderListAdd(path("b.cdx"));
      for (int i = 0; i < 50; ++i) {
        a->append();
        a->fieldPut(1, Value("A" + std::to_string(i)));
        a->fieldPut(2, Value(1000 + i));
      }
      a->goTo(3);
      a->deleteRecord();
      _exit(0);  // no close, no flush: the appended records never reach the table
    }
    int st = 0;
    waitpid(pid, &st, 0);
  };
  stopMidSession();
  // shared, with another holder of the index: it cannot be rebuilt now; one message
  {
    OpenOutcome out;
    auto holder = CdxFile::open(path("b.cdx"), true, true, out);
    ASSERT_TRUE(holder);
    errors.clear();
    for (const char* alias : {"S1", "S2"}) {
      ASSERT_TRUE(engine().use(true, path("b.dbf"), alias, 1, false));
      ASSERT_TRUE(currentArea()->orderListAdd(path("b.cdx")));
    }
    ASSERT_EQ(errors.size(), 1u) << errText();
    EXPECT_EQ(errors[0]->severity, ES_WARNING);
    EXPECT_NE(errors[0]->description.find("Mantenimiento general"), std::string::npos);
    EXPECT_EQ(errors[0]->fileName, path("b.cdx"));
    engine().closeAll();
  }
  ASSERT_TRUE(engine().use(true, path("b.dbf"), "S3", 1, false));
  errors.clear();
  ASSERT_TRUE(currentArea()->orderListAdd(path("b.cdx")));
  EXPECT_TRUE(errors.empty()) << errText();  // once per file; and now nobody else held it: rebuilt
  engine().closeAll();
  // rebuilt: every tag equals a fresh build
  for (int shared = 0; shared <= 1; ++shared) {
    stopMidSession();
    ASSERT_TRUE(engine().use(true, path("b.dbf"), "T", shared, false));
    WorkArea* a = currentArea();
    errors.clear();
    ASSERT_TRUE(a->orderListAdd(path("b.cdx")));
    EXPECT_TRUE(errors.empty()) << errText();
    std::vector<std::vector<std::pair<std::string, uint32_t>>> got;
    for (int o = 1; o <= 3; ++o) got.push_back(entries(a, o, 1000));
    EXPECT_EQ(got[0].size(), 199u);  // 200 records, record 3 deleted, the 50 never written
    a->orderListClear();
    for (auto& t : tags()) ASSERT_TRUE(a->orderCreate(path("fresh.cdx"), t[0], t[1], nullptr, false, "!Deleted()", nullptr, false));
    for (int o = 1; o <= 3; ++o) EXPECT_EQ(entries(a, o, 1000), got[size_t(o - 1)]) << o;
    engine().closeAll();
    std::filesystem::remove(path("fresh.cdx"));
  }
}

// A pack stopped after its first rename: the next open finishes the set from the plan; a
// plan that open cannot read as whole keeps the table from opening.
TEST_F(Faults, APackStoppedBetweenRenamesIsFinishedByTheNextOpenOnlyFromAWholePlan) {
  makeTable("p", 300);
  const std::string names[] = {"p.dbf", "p.fpt", "p.cdx"};
  for (auto& n : names) std::filesystem::copy_file(path(n), path("old_" + n));
  ASSERT_TRUE(engine().use(true, path("p.dbf"), "T", 0, false));
  WorkArea* a = currentArea();
  ASSERT_TRUE(a->orderListAdd(path("p.cdx")));
  for (uint32_t r = 1; r <= 300; r += 3) {
    a->goTo(r);
    a->deleteRecord();
  }
  ASSERT_TRUE(a->pack());
  engine().closeAll();
  // the packed set under scratch names, the old set in place, the memo already renamed
  for (auto& n : names) std::filesystem::rename(path(n), path(n + ".tmp~"));
  for (auto& n : names) std::filesystem::copy_file(path("old_" + n), path(n));
  std::filesystem::rename(path("p.fpt.tmp~"), path("p.fpt"));
  std::string plan = path("p.fpt.tmp~") + "\t" + path("p.fpt") + "\n" + path("p.cdx.tmp~") + "\t" + path("p.cdx") +
                     "\n" + path("p.dbf.tmp~") + "\t" + path("p.dbf") + "\n.\n";
  writeBytes(path("p.dbf.ren~"), plan);
  ASSERT_TRUE(engine().use(true, path("p.dbf"), "T", 1, false));
  a = currentArea();
  ASSERT_TRUE(a->orderListAdd(path("p.cdx")));
  EXPECT_EQ(a->recCount(), 200u);
  for (a->goTop(); !a->eof(); a->skip(1)) EXPECT_EQ(a->fieldGet(3).asString(), memoFor(a));
  EXPECT_EQ(entries(a, 2, 1000).size(), 200u);
  EXPECT_FALSE(std::filesystem::exists(path("p.dbf.ren~")));
  EXPECT_FALSE(std::filesystem::exists(path("p.dbf.tmp~")));
  EXPECT_TRUE(errors.empty()) << errText();
  engine().closeAll();
  // A plan whose lines are not pairs of names tells nothing of how far its renames went:
  // the table does not open (damaged), and the plan and the files are left as they are.
  // One its writer holds is at work: the table is busy. (A plan cut short before its "."
  // line, whose lines are pairs, is one an earlier version left before renaming anything:
  // see APlanAnEarlierVersionLeftCutShortIsRemovedAndTheTableOpens.)
  std::filesystem::copy_file(path("old_p.dbf"), path("p.dbf.tmp~"));
  struct Bad {
    const char* what;
    std::string plan;
    bool held;
  } const bad[] = {
      {"a line with no pair", "p.dbf.tmp~ p.dbf\n.\n", false},
      {"a blank line", "\np.dbf.tmp~\tp.dbf\n.\n", false},
      {"a pair with no name", "p.dbf.tmp~\t\n.\n", false},
      {"cut short after a line with no pair", "p.dbf.tmp~ p.dbf\np.dbf.tm", false},
      {"held by its writer", "", true},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    writeBytes(path("p.dbf.ren~"), b.plan);
    int writer = -1;
    if (b.held) {
      writer = ::open(path("p.dbf.ren~").c_str(), O_RDWR | O_CLOEXEC);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_len = 1;
      ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &fl), 0);
    }
    const auto before = snapshot();
    errors.clear();
    EXPECT_FALSE(engine().use(true, path("p.dbf"), "T", 1, false));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->genCode, b.held ? EG_OPEN : EG_CORRUPTION);
    EXPECT_EQ(errors[0]->canRetry, b.held);
    EXPECT_EQ(errors[0]->fileName, path("p.dbf"));
    EXPECT_TRUE(snapshot() == before);
    if (writer >= 0) ::close(writer);
  }
}

// A writer child killed at a random moment of each operation; then the set must open,
// hold as many records as the file, every tag the keys of a fresh build, every memo its
// own record's text. DBF_KILL_ROUNDS sets the rounds per operation (the long run, ctest
// label manual).
TEST_F(Faults, KilledWritersLeaveAConsistentSet) {
  int rounds = 50;
  if (const char* r = std::getenv("DBF_KILL_ROUNDS")) rounds = std::max(1, std::atoi(r));
  makeTable("base", 120);
  enum Op { Append, Memo, Pack, Zap, TagBuild };
  const char* opName[] = {"append", "memo write", "pack", "zap", "tag build"};
  std::mt19937 rng(12345);
  for (int op = Append; op <= TagBuild; ++op) {
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(std::string(opName[op]) + " round " + std::to_string(round));
      copySet("base", "k");
      for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("k.", 0) == 0 && e.path().extension() != ".dbf" &&
            e.path().extension() != ".fpt" && e.path().extension() != ".cdx")
          std::filesystem::remove(e.path());
      bool shared = (op == Append || op == Memo) && round % 2 == 0;
      uint32_t seed = rng();
      pid_t pid = fork();
      if (pid == 0) {
        std::mt19937 r(seed);
        engine().use(true, path("k.dbf"), "K", shared ? 1 : 0, false);
        WorkArea* a = currentArea();
        a->orderListAdd(path("k.cdx"));
        for (int i = 0;; ++i) {
          switch (op) {
            case Append:
              a->append();
              a->fieldPut(1, Value("A" + std::to_string(r() % 500)));
              a->fieldPut(2, Value(int(2000 + i)));
              a->fieldPut(3, Value(memoFor(a)));
              if (i % 5 == 0) a->commit();
              break;
            case Memo: {
              a->goTo(1 + r() % a->recCount());
              if (!a->lockRecord(0, true)) break;
              a->fieldPut(1, Value("M" + std::to_string(r() % 500)));
              a->fieldPut(4, Value("D" + std::to_string(r() % 9)));
              a->fieldPut(3, Value(memoFor(a)));
              if (r() % 4 == 0) a->deleteRecord();
              a->unlock(0);
              break;
            }
            case Pack:
              for (int k = 0; k < 10; ++k) {
                a->append();
                a->fieldPut(1, Value("P" + std::to_string(r() % 500)));
                a->fieldPut(2, Value(int(5000 + i * 10 + k)));
                a->fieldPut(3, Value(memoFor(a)));
              }
              for (int k = 0; k < 8; ++k) {
                a->goTo(1 + r() % a->recCount());
                a->deleteRecord();
              }
              a->pack();
              break;
            case Zap:
              for (int k = 0; k < 30; ++k) {
                a->append();
                a->fieldPut(1, Value("Z" + std::to_string(r() % 500)));
                a->fieldPut(2, Value(k));
                a->fieldPut(3, Value(memoFor(a)));
              }
              a->commit();
              a->zap();
              break;
            case TagBuild:
              for (auto& t : tags()) a->orderCreate(path("k.cdx"), t[0], t[1], nullptr, false, "!Deleted()", nullptr, false);
              break;
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200 + rng() % 15000));
      kill(pid, SIGKILL);
      int st = 0;
      waitpid(pid, &st, 0);
      ASSERT_NO_FATAL_FAILURE(expectConsistentSet("k", true));
    }
  }
}

// Writer A gives its appended record its keys and is cut at every write in turn; writer
// B read the pages before and then appends: it never writes back a page A changed.
TEST_F(Faults, AWriterCutAtAnyWriteNeverLetsASecondWriterBringBackOldPages) {
  makeTable("two", 300, false);
  for (long at = 0;; ++at) {
    SCOPED_TRACE("cut at write " + std::to_string(at));
    copySet("two", "k");
    ASSERT_TRUE(engine().use(true, path("k.dbf"), "B", 1, false));
    WorkArea* b = currentArea();
    ASSERT_TRUE(b->orderListAdd(path("k.cdx")));
    int up[2], go[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t pid = fork();
    if (pid == 0) {
      char c = 'a';
      engine().use(true, path("k.dbf"), "A", 1, false);
      WorkArea* a = currentArea();
      a->orderListAdd(path("k.cdx"));
      a->append();  // blank keys in every tag
      a->fieldPut(1, Value("AAA"));
      a->fieldPut(2, Value(9001));
      a->fieldPut(3, Value("A1"));
      if (write(up[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(1);
      cut::writesLeft = at;
      a->commit();  // the blank keys out, the record's own in
      cut::writesLeft = -1;
      _exit(write(up[1], &c, 1) == 1 ? 0 : 1);
    }
    ::close(up[1]);
    ::close(go[0]);
    char c = 'g';
    ASSERT_EQ(read(up[0], &c, 1), 1);
    for (auto& t : tags()) entries(b, b->orderNumber(t[0]), 1000);  // B caches A's blank keys
    ASSERT_EQ(write(go[1], &c, 1), 1);
    bool finished = read(up[0], &c, 1) == 1;
    int st = 0;
    waitpid(pid, &st, 0);
    ::close(up[0]);
    ::close(go[1]);
    ASSERT_TRUE(b->append());
    b->fieldPut(1, Value("BBB"));
    b->fieldPut(2, Value(9002));
    b->fieldPut(3, Value("B1"));
    b->commit();
    engine().closeAll();
    ASSERT_NO_FATAL_FAILURE(expectConsistentSet("k", false));
    if (finished) break;
  }
}

// Two live writers (appends and key changes) on one shared set; one is killed at a random
// point, the other goes on and then closes: no key twice, none missing.
TEST_F(Faults, KilledWritersBesideALiveWriterLeaveAConsistentSet) {
  int rounds = 40;
  if (const char* r = std::getenv("DBF_KILL_ROUNDS")) rounds = std::max(1, std::atoi(r));
  makeTable("base", 200, false);
  std::mt19937 rng(777);
  // one step of a writer: an append with its keys, or a key change of some record
  auto step = [](WorkArea* a, std::mt19937& r, const std::string& tag, int i) {
    if (r() % 2) {
      if (!a->append()) return;
      a->fieldPut(1, Value(tag + std::to_string(r() % 500)));
      a->fieldPut(2, Value(int(10000 + i)));
      a->fieldPut(3, Value(tag + std::to_string(r() % 9)));
      a->commit();
    } else {
      a->goTo(1 + r() % a->recCount());
      if (!a->lockRecord(0, true)) return;
      a->fieldPut(1, Value(tag + std::to_string(r() % 500)));
      a->fieldPut(3, Value(tag + std::to_string(r() % 9)));
      a->unlock(0);
    }
  };
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    copySet("base", "k");
    int ctl[2], up[2];
    ASSERT_EQ(pipe(ctl), 0);
    ASSERT_EQ(pipe(up), 0);
    uint32_t seedA = rng(), seedB = rng();
    pid_t live = fork();
    if (live == 0) {  // B: until its control pipe closes, then five steps more
      ::close(ctl[1]);
      ::close(up[0]);
      ::close(up[1]);
      fcntl(ctl[0], F_SETFL, O_NONBLOCK);
      std::mt19937 r(seedB);
      engine().use(true, path("k.dbf"), "B", 1, false);
      WorkArea* a = currentArea();
      a->orderListAdd(path("k.cdx"));
      int more = -1;
      char c;
      for (int i = 0; more != 0; ++i) {
        step(a, r, "B", i);
        if (more > 0) --more;
        else if (more < 0 && read(ctl[0], &c, 1) == 0) more = 5;
      }
      engine().closeAll();
      _exit(0);
    }
    pid_t killed = fork();
    if (killed == 0) {  // A: one byte up after each step
      ::close(ctl[0]);
      ::close(ctl[1]);
      ::close(up[0]);
      std::mt19937 r(seedA);
      engine().use(true, path("k.dbf"), "A", 1, false);
      WorkArea* a = currentArea();
      a->orderListAdd(path("k.cdx"));
      char c = 's';
      for (int i = 0;; ++i) {
        step(a, r, "A", i);
        if (write(up[1], &c, 1) != 1) _exit(1);
      }
    }
    ::close(ctl[0]);
    ::close(up[1]);
    int steps = 1 + int(rng() % 12);
    char c;
    for (int i = 0; i < steps; ++i) ASSERT_EQ(read(up[0], &c, 1), 1);
    kill(killed, SIGKILL);
    int st = 0;
    waitpid(killed, &st, 0);
    ::close(ctl[1]);
    waitpid(live, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    ::close(up[0]);
    ASSERT_NO_FATAL_FAILURE(expectConsistentSet("k", false));
  }
}

TEST_F(Faults, ARefusedAppendLeavesTheIndexStampSettled) {
  makeTable("ra", 20, false);
  ASSERT_TRUE(engine().use(true, path("ra.dbf"), "L", 1, false));
  ASSERT_TRUE(currentArea()->lockFile());  // another user's file lock
  ASSERT_TRUE(engine().use(true, path("ra.dbf"), "W", 1, false));
  WorkArea* w = currentArea();
  ASSERT_TRUE(w->orderListAdd(path("ra.cdx")));
  errors.clear();
  EXPECT_FALSE(w->append());
  EXPECT_EQ(lastGen(), EG_APPENDLOCK);
  engine().closeAll();
  OpenOutcome out;
  auto f = CdxFile::open(path("ra.cdx"), true, true, out);
  ASSERT_TRUE(f);
  CdxFile::Guard g(*f, false);
  CdxFile::Stamp st = f->readStamp();
  EXPECT_TRUE(st.present);
  EXPECT_EQ(st.state, 0u);
  EXPECT_EQ(st.count, 20u);
}

// Memo pointers into the memo file's header: a pointer below the first data block, or a
// block size damaged so that the pointers fall there.
TEST_F(Faults, MemoPointersIntoTheMemoHeaderAreDamagedMemoErrors) {
  makeTable("mh", 3);
  const std::string dbf = readBytes(path("mh.dbf")), fpt = readBytes(path("mh.fpt"));
  const size_t hdr = size_t(uint8_t(dbf[8]) | uint8_t(dbf[9]) << 8), noteAt = hdr + 1 + 10 + 6;
  std::string low = dbf;
  low.replace(noteAt, 10, "         3");  // block 3 of a 64-byte-block file: inside the header
  std::string smallBlocks = fpt;
  smallBlocks[6] = 0;
  smallBlocks[7] = 2;
  struct Case {
    const char* what;
    std::string dbf, fpt;
  } cases[] = {{"pointer to block 3", low, fpt}, {"block size 2", dbf, smallBlocks}};
  for (auto& c : cases) {
    writeBytes(path("mh.dbf"), c.dbf);
    writeBytes(path("mh.fpt"), c.fpt);
    ASSERT_TRUE(engine().use(true, path("mh.dbf"), "T", 1, true)) << c.what;
    errors.clear();
    currentArea()->fieldGet(3);
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_EQ(errors[0]->genCode, EG_CORRUPTION) << c.what;
    EXPECT_EQ(errors[0]->fileName, path("mh.fpt")) << c.what;
    engine().closeAll();
  }
}

TEST_F(Faults, ADBaseMemoFileIsNamedAsAFormatNotRead) {
  makeTable("d3", 2);
  std::filesystem::rename(path("d3.fpt"), path("d3.dbt"));
  errors.clear();
  EXPECT_FALSE(engine().use(true, path("d3.dbf"), "T", 1, true));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]->fileName, path("d3.dbt"));
  EXPECT_NE(errors[0]->description.find("d3.dbt"), std::string::npos) << errors[0]->description;
  EXPECT_NE(errors[0]->description.find("no se lee"), std::string::npos) << errors[0]->description;
}

// An index made elsewhere (no stamp of this engine) with keys for records the table does
// not hold: every way onto such a key is a damaged-index error, ending at end of file.
TEST_F(Faults, KeysForRecordsPastTheTablesEndAreDamagedIndexErrors) {
  makeTable("pe", 50, false);
  std::string cdx = readBytes(path("pe.cdx"));
  std::fill(cdx.begin() + format::kStampOffset, cdx.begin() + format::kStampOffset + 12, '\0');
  writeBytes(path("pe.cdx"), cdx);
  std::string dbf = readBytes(path("pe.dbf"));
  const size_t hdr = size_t(uint8_t(dbf[8]) | uint8_t(dbf[9]) << 8), rl = size_t(uint8_t(dbf[10]) | uint8_t(dbf[11]) << 8);
  set32(dbf, 4, 40);
  writeBytes(path("pe.dbf"), dbf.substr(0, hdr + 40 * rl) + "\x1a");
  ASSERT_TRUE(engine().use(true, path("pe.dbf"), "T", 1, true));
  WorkArea* a = currentArea();
  errors.clear();
  ASSERT_TRUE(a->orderListAdd(path("pe.cdx")));
  ASSERT_TRUE(errors.empty()) << errText();
  a->setOrder(a->orderNumber("NUM"));
  struct Case {
    const char* what;
    std::function<void()> go;
  } cases[] = {{"walk", [&] { for (a->goTop(); !a->eof(); a->skip(1)) {} }},
               {"bottom", [&] { a->goBottom(); }},
               {"seek", [&] { a->seek(Value(45), false, false); }},
               {"scan", [&] { a->scanScope([] {}); }}};
  for (auto& c : cases) {
    errors.clear();
    c.go();
    EXPECT_TRUE(a->eof()) << c.what;
    ASSERT_FALSE(errors.empty()) << c.what;
    EXPECT_EQ(errors.back()->genCode, EG_CORRUPTION) << c.what;
    EXPECT_EQ(errors.back()->fileName, path("pe.cdx")) << c.what;
  }
}

TEST_F(Faults, ScratchFilesOfStoppedRebuildsGoAtTheNextExclusiveOpen) {
  makeTable("s", 10);
  for (const char* n : {"s.dbf.tmp~", "s.fpt.tmp~", "s.cdx.tmp~"}) writeBytes(path(n), "half a rebuild");
  OpenOutcome out;
  int held = createForWrite(path("busy.cdx.tmp~"), out);  // a build writing it now
  ASSERT_GE(held, 0);
  writeBytes(path("busy.cdx"), readBytes(path("s.cdx")));
  // shared use leaves them: someone may be at work
  ASSERT_TRUE(engine().use(true, path("s.dbf"), "T", 1, false));
  ASSERT_TRUE(currentArea()->orderListAdd(path("s.cdx")));
  engine().closeAll();
  EXPECT_TRUE(std::filesystem::exists(path("s.dbf.tmp~")));
  EXPECT_TRUE(std::filesystem::exists(path("s.cdx.tmp~")));
  ASSERT_TRUE(engine().use(true, path("s.dbf"), "T", 0, false));
  ASSERT_TRUE(currentArea()->orderListAdd(path("s.cdx")));
  ASSERT_TRUE(currentArea()->orderListAdd(path("busy.cdx")));
  engine().closeAll();
  for (const char* n : {"s.dbf.tmp~", "s.fpt.tmp~", "s.cdx.tmp~"}) EXPECT_FALSE(std::filesystem::exists(path(n))) << n;
  EXPECT_TRUE(std::filesystem::exists(path("busy.cdx.tmp~")));
  ::close(held);
  EXPECT_TRUE(errors.empty()) << errText();
}

// A pack killed after its first rename leaves a plan. A copy of the folder finishes its
// own files and never touches the original; a plan whose files are not all there, or
// that names another folder, is a damaged table and nothing is touched.
TEST_F(Faults, APackPlanActsOnItsOwnFolderOnly) {
  namespace fs = std::filesystem;
  fs::create_directory(path("A"));
  makeTable("A/p", 300);
  ASSERT_NO_FATAL_FAILURE(packKilledAfterRename("A/p", 3, 1));  // the memo is renamed, then the process dies
  const auto original = snapshot("A");
  fs::copy(path("A"), path("B"));
  ASSERT_TRUE(engine().use(true, path("B/p.dbf"), "T", 1, false)) << errText();
  WorkArea* a = currentArea();
  ASSERT_TRUE(a->orderListAdd(path("B/p.cdx")));
  EXPECT_EQ(a->recCount(), 200u);
  for (a->goTop(); !a->eof(); a->skip(1)) ASSERT_EQ(a->fieldGet(3).asString(), memoFor(a)) << a->recno();
  EXPECT_EQ(entries(a, 2, 1000).size(), 200u);
  EXPECT_TRUE(errors.empty()) << errText();
  engine().closeAll();
  EXPECT_FALSE(fs::exists(path("B/p.dbf.ren~")));
  EXPECT_TRUE(snapshot("A") == original);

  fs::copy(path("A"), path("C"));
  fs::remove(path("C/p.dbf.tmp~"));
  fs::copy(path("A"), path("D"));
  // as an earlier version wrote it: full paths, here those of the original folder
  writeBytes(path("D/p.dbf.ren~"), path("A/p.cdx.tmp~") + "\t" + path("A/p.cdx") + "\n" + path("A/p.dbf.tmp~") + "\t" +
                                       path("A/p.dbf") + "\n.\n");
  for (const char* folder : {"C", "D"}) {
    SCOPED_TRACE(folder);
    const auto before = snapshot(folder);
    errors.clear();
    EXPECT_FALSE(engine().use(true, path(std::string(folder) + "/p.dbf"), "T", 1, false));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->genCode, EG_CORRUPTION);
    EXPECT_EQ(errors[0]->fileName, path(std::string(folder) + "/p.dbf"));
    EXPECT_TRUE(snapshot(folder) == before);
    EXPECT_TRUE(snapshot("A") == original);
  }
  // the original folder finishes its own pack
  errors.clear();
  ASSERT_TRUE(engine().use(true, path("A/p.dbf"), "T", 1, false)) << errText();
  EXPECT_EQ(currentArea()->recCount(), 200u);
}

// A disk that fills up at any write of a tag build or of an index file's replacement
// leaves the files as they were and no scratch file behind.
TEST_F(Faults, ATagBuildCutShortByAFullDiskLeavesTheFilesAsTheyWereAndNoScratch) {
  makeTable("f", 1200);
  struct Op {
    const char* what;
    bool exclusive;
    std::function<bool(WorkArea*)> run;
  };
  const Op ops[] = {
      {"a numeric tag created again", false,
       [&](WorkArea* a) { return a->orderCreate(path("w.cdx"), "NUM", "NUM", nullptr, false, "!Deleted()", nullptr, false); }},
      {"a tag added", false,
       [&](WorkArea* a) { return a->orderCreate(path("w.cdx"), "NUEVA", "CODE", nullptr, false, "", nullptr, true); }},
      {"a new index file", false,
       [&](WorkArea* a) { return a->orderCreate(path("g.cdx"), "G", "NUM", nullptr, false, "", nullptr, false); }},
      {"reindex", false, [](WorkArea* a) { return a->reindex(); }},
      {"pack", true, [](WorkArea* a) { return a->pack(); }},
  };
  auto scratchLeft = [&] {
    std::string found;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
      std::string n = e.path().filename().string();
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".tmp~") == 0) found += n + " ";
    }
    return found;
  };
  for (const Op& op : ops) {
    // every write of the index work; the table's and memo's own writes of a pack more sparsely
    for (long room = 0;; room += 1 + room / 16) {
      ASSERT_LT(room, 10000) << op.what << " never ends";
      std::string where = std::string(op.what) + ", disk full after " + std::to_string(room) + " writes";
      copySet("f", "w");
      std::filesystem::remove(path("g.cdx"));
      errors.clear();
      ASSERT_TRUE(engine().use(true, path("w.dbf"), "W", op.exclusive ? 0 : 1, false));
      WorkArea* a = currentArea();
      ASSERT_TRUE(a->orderListAdd(path("w.cdx")));
      if (op.exclusive) {
        a->goTo(5);
        ASSERT_TRUE(a->deleteRecord());
        a->commit();
      }
      std::map<std::string, std::string> before;
      for (const char* f : {"w.dbf", "w.fpt", "w.cdx"}) before[f] = readBytes(path(f));
      cut::roomLeft = room;
      bool ok = op.run(a);
      cut::roomLeft = -1;
      EXPECT_EQ(scratchLeft(), "") << where;
      if (ok) {
        EXPECT_TRUE(errors.empty()) << where << ": " << errText();
        engine().closeAll();
        break;
      }
      EXPECT_FALSE(errors.empty()) << where;
      for (auto& [f, bytes] : before) EXPECT_TRUE(readBytes(path(f)) == bytes) << where << ": " << f << " changed";
      EXPECT_FALSE(std::filesystem::exists(path("g.cdx"))) << where;
      // the area goes on with the files it had
      a->setOrder(a->orderNumber("NUM"));
      EXPECT_EQ(a->keyCount(), op.exclusive ? 1199u : 1200u) << where;
      engine().closeAll();
      if (HasFailure()) return;
    }
  }
}

// Two processes find one index file missing at once. The first builds it and puts it in
// place whole while the second waits for its turn; the second then takes the tag as it
// stands, and both keep it up to date.
TEST_F(Faults, TwoProcessesCreatingOneMissingIndexTakeTurns) {
  makeTable("m", 800, false);
  int placing[2], waiting[2], go[2];
  ASSERT_EQ(::pipe(placing), 0);
  ASSERT_EQ(::pipe(waiting), 0);
  ASSERT_EQ(::pipe(go), 0);
  auto create = [&](int first, int count) {
    errors.clear();
    if (!engine().use(true, path("m.dbf"), "M", 1, false)) return false;
    WorkArea* a = currentArea();
    if (!a->orderCreate(path("n.cdx"), "N", "NUM", nullptr, false, "!Deleted()", nullptr, false)) return false;
    if (a->orderName(a->order()) != "N") return false;
    for (int i = 0; i < count; ++i) {
      if (!a->append()) return false;
      a->fieldPut(2, Value(first + i));
    }
    engine().closeAll();
    return errors.empty();
  };
  pid_t first = fork();
  if (first == 0) {
    for (int fd : {placing[0], go[1], waiting[0], waiting[1]}) ::close(fd);
    cut::beforeRename = [&](const std::string& to) {
      if (to != path("n.cdx")) return;
      char c = 'P';
      if (::write(placing[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) _exit(9);
    };
    _exit(create(5000, 30) ? 0 : 1);
  }
  ::close(placing[1]);
  char c;
  // the first holds its turn with the file built, about to put it in place (or it ended)
  ASSERT_GE(::read(placing[0], &c, 1), 0);
  pid_t second = fork();
  if (second == 0) {
    for (int fd : {waiting[0], placing[0], go[0], go[1]}) ::close(fd);
    cut::beforeLockWait = [&](int64_t byte) {
      if (byte != lockmap::kIndexCreateByte) return;
      char w = 'W';
      if (::write(waiting[1], &w, 1) != 1) _exit(9);
    };
    _exit(create(6000, 30) ? 0 : 1);
  }
  ::close(waiting[1]);
  ASSERT_GE(::read(waiting[0], &c, 1), 0);  // the second waits for its turn (or it ended)
  c = 'G';
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  for (pid_t pid : {first, second}) {
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << (pid == first ? "first " : "second ") << st;
  }
  for (int fd : {placing[0], waiting[0], go[0], go[1]}) ::close(fd);
  for (auto& e : std::filesystem::directory_iterator(dir)) EXPECT_NE(e.path().extension(), ".tmp~") << e.path();
  // one tag, with every record's key
  ASSERT_TRUE(engine().use(true, path("m.dbf"), "M", 0, false));
  WorkArea* a = currentArea();
  ASSERT_TRUE(a->orderListAdd(path("n.cdx")));
  EXPECT_EQ(a->orderCount(), 1);
  std::vector<std::pair<std::string, uint32_t>> got = entries(a, 1, 1000);
  EXPECT_EQ(got.size(), 860u);
  a->orderListClear();
  ASSERT_TRUE(a->orderCreate(path("fresh.cdx"), "N", "NUM", nullptr, false, "!Deleted()", nullptr, false));
  EXPECT_EQ(entries(a, 1, 1000), got);
  EXPECT_TRUE(errors.empty()) << errText();
}

// A process opens an index by name just before another replaces that file (a tag created
// again, a rebuild) and takes its marker just after: it goes on with the new file, and every
// key it changes is in the index on disk.
TEST_F(Faults, AnIndexReplacedBetweenItsOpenAndItsMarkerIsOpenedAgain) {
  struct Case {
    const char* what;
    std::function<bool(WorkArea*)> replace;
  };
  const Case cases[] = {
      {"tag created again",
       [&](WorkArea* b) { return b->orderCreate(path("t.cdx"), "NAME", "NAME", nullptr, false, "!Deleted()", nullptr, false); }},
      {"rebuilt", [](WorkArea* b) { return b->reindex(); }},
  };
  makeTable("base", 300, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    copySet("base", "t");
    int rc = pausedBeforeOpenMarker(
        "t.cdx",
        [&] {
          errors.clear();
          if (!engine().use(true, path("t.dbf"), "A", 1, false)) return 2;
          WorkArea* a = currentArea();
          if (!a->orderListAdd(path("t.cdx"))) return 3;
          // a key change in every tag on every third record (no appends: the record count
          // the index is stamped with stays right)
          for (uint32_t r = 1; r <= 300; r += 3) {
            a->goTo(r);
            if (!a->lockRecord(0, true)) return 4;
            a->fieldPut(1, Value("A" + std::to_string(r)));
            a->fieldPut(2, Value(int(500000 + r)));
            a->fieldPut(3, Value("Z" + std::to_string(r % 7)));
          }
          engine().closeAll();
          return errors.empty() ? 0 : 5;
        },
        [&] {
          ASSERT_TRUE(engine().use(true, path("t.dbf"), "B", 1, false));
          ASSERT_TRUE(currentArea()->orderListAdd(path("t.cdx")));
          ASSERT_TRUE(c.replace(currentArea())) << errText();
          engine().closeAll();
        });
    EXPECT_EQ(rc, 0);
    ASSERT_NO_FATAL_FAILURE(expectConsistentSet("t", false));
  }
}

// The same for a table or memo file replaced by a rename: by a pack, by another copy put
// in its place file by file as a restore does, or by a pack killed after any of its
// renames (the old table still in place beside the new memo or index). The process works
// on the new files and what it writes is there.
TEST_F(Faults, ATableOrMemoReplacedBetweenItsOpenAndItsMarkerIsOpenedAgain) {
  makeTable("base", 300, true);
  // the other copy: other names, so other memos, written after the old ones; more records
  copySet("base", "n");
  ASSERT_TRUE(engine().use(true, path("n.dbf"), "N", 0, false));
  WorkArea* n = currentArea();
  ASSERT_TRUE(n->orderListAdd(path("n.cdx")));
  for (uint32_t r = 1; r <= 340; ++r) {
    if (r > 300) ASSERT_TRUE(n->append());
    else n->goTo(r);
    n->fieldPut(1, Value("O" + std::to_string(r)));
    n->fieldPut(2, Value(int(r)));
    n->fieldPut(3, Value(memoFor(n)));
  }
  engine().closeAll();
  copySet("n", "n0");  // each case takes its own copy: a rename uses it up
  auto renameOver = [&](std::initializer_list<const char*> exts) {
    for (const char* e : exts) ASSERT_EQ(::rename(path(std::string("n") + e).c_str(), path(std::string("t") + e).c_str()), 0);
  };
  struct Case {
    const char* what;
    const char* paused;  // the file whose marker waits
    uint32_t records;    // the records of the new table
    std::function<void()> before, meanwhile;
  };
  const Case cases[] = {
      {"packed", "t.dbf", 270, [] {}, [&] { ASSERT_TRUE(deleteAndPack("t", 10)); }},
      {"pack killed after renaming the memo", "t.dbf", 270, [] {}, [&] { packKilledAfterRename("t", 10, 1); }},
      {"pack killed after renaming the index", "t.dbf", 270, [] {}, [&] { packKilledAfterRename("t", 10, 2); }},
      {"pack killed after renaming the table", "t.dbf", 270, [] {}, [&] { packKilledAfterRename("t", 10, 3); }},
      {"another table put in place", "t.dbf", 340, [] {}, [&] { renameOver({".fpt", ".cdx", ".dbf"}); }},
      {"the table put in place before, the memo after", "t.fpt", 340, [&] { renameOver({".dbf", ".cdx"}); },
       [&] { renameOver({".fpt"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    copySet("base", "t");
    copySet("n0", "n");
    ASSERT_NO_FATAL_FAILURE(c.before());
    int rc = pausedBeforeOpenMarker(
        c.paused,
        [&] {
          errors.clear();
          if (!engine().use(true, path("t.dbf"), "A", 1, false)) return 2;
          WorkArea* a = currentArea();
          if (!a->orderListAdd(path("t.cdx"))) return 3;
          if (a->recCount() != c.records) return 4;
          for (uint32_t r = 1; r <= c.records; ++r) {
            a->goTo(r);
            if (a->fieldGet(3).asString() != memoFor(a)) return 5;
          }
          a->goTo(1);
          if (!a->lockRecord(0, true)) return 6;
          a->fieldPut(1, Value("CAMBIO"));
          a->fieldPut(3, Value(memoFor(a)));
          engine().closeAll();
          return errors.empty() ? 0 : 7;
        },
        c.meanwhile);
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(engine().use(true, path("t.dbf"), "T", 1, false));
    WorkArea* t = currentArea();
    EXPECT_EQ(t->recCount(), c.records);
    t->goTo(1);
    EXPECT_EQ(trimRight(t->fieldGet(1).asString()), "CAMBIO");
    engine().closeAll();
    ASSERT_NO_FATAL_FAILURE(expectConsistentSet("t", true));
  }
}

// A plan left by a pack killed part-way is not finished over a file someone holds (the table,
// or an index not yet renamed), as a program that opened the table before the pack began
// would: the table is busy, nothing is renamed, and once the file is let go the next open
// finishes the set.
TEST_F(Faults, APackPlanIsNotFinishedOverAFileSomeoneHolds) {
  makeTable("base", 300);
  struct Case {
    const char* what;
    long renames;
    const char* held;
  } cases[] = {{"memo renamed, table held", 1, "t.dbf"},
               {"memo renamed, index held", 1, "t.cdx"},
               {"memo and index renamed, table held", 2, "t.dbf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    copySet("base", "t");
    ASSERT_NO_FATAL_FAILURE(packKilledAfterRename("t", 10, c.renames));
    OpenOutcome out;
    std::string at;
    int holder = openForUse(path(c.held), true, false, out, at);
    ASSERT_GE(holder, 0) << out.message;
    const auto before = snapshot();
    errors.clear();
    EXPECT_FALSE(engine().use(true, path("t.dbf"), "T", 1, false));
    EXPECT_TRUE(engine().netErr());
    ASSERT_EQ(errors.size(), 1u) << errText();
    EXPECT_EQ(errors[0]->genCode, EG_OPEN);
    EXPECT_EQ(errors[0]->osCode, 32);
    EXPECT_EQ(errors[0]->fileName, path("t.dbf"));
    EXPECT_TRUE(snapshot() == before);
    ::close(holder);
    ASSERT_NO_FATAL_FAILURE(expectConsistentSet("t", true));
    ASSERT_TRUE(engine().use(true, path("t.dbf"), "T", 1, false));
    EXPECT_EQ(currentArea()->recCount(), 270u);
    engine().closeAll();
    EXPECT_FALSE(std::filesystem::exists(path("t.dbf.ren~")));
  }
}

// Another process opens the table and writes while a pack is held at each point around its
// rename plan (before it locks the plan, before it puts it in place, once it is in place),
// and the packer is then killed after renaming the memo, or the memo and the index: that
// process meets the plan only whole and held, so the set it opens, and writes in, is the
// packed one (the old one when the packer died before its plan was in place), every memo
// its own record's and every tag a fresh build's. A plan never put in place is removed by
// the next exclusive open and a pack after it goes through.
TEST_F(Faults, AnOpenMeetsAPackPlanOnlyWholeAndHeldByThePacker) {
  makeTable("base", 300);
  enum Point { BeforeLock, BeforePlacing, Placed };
  struct Case {
    const char* what;
    Point at;
    long killedAfter;  // renames of the set's files; 0: killed at the point instead of held
    bool opens;        // the other process opens the table at once, else finds it busy
    uint32_t records;
  } const cases[] = {
      {"held before locking its plan, killed after the memo", BeforeLock, 1, true, 271},
      {"held before locking its plan, killed after the memo and index", BeforeLock, 2, true, 271},
      {"held before putting its plan in place, killed after the memo", BeforePlacing, 1, true, 271},
      {"held before putting its plan in place, killed after the memo and index", BeforePlacing, 2, true, 271},
      {"held with its plan in place, killed after the memo", Placed, 1, false, 271},
      {"held with its plan in place, killed after the memo and index", Placed, 2, false, 271},
      {"killed before putting its plan in place", BeforePlacing, 0, true, 301},
  };
  // the other process: a record appended and the first one changed, each with its memo;
  // 1 when the table is busy
  auto writeAsAnother = [&] {
    errors.clear();
    if (!engine().use(true, path("t.dbf"), "A", 1, false))
      return errors.size() == 1 && errors[0]->genCode == EG_OPEN && errors[0]->osCode == 32 ? 1 : 2;
    WorkArea* a = currentArea();
    if (!a->orderListAdd(path("t.cdx")) || !a->append()) return 3;
    a->fieldPut(1, Value("OTRO"));
    a->fieldPut(2, Value(9000));
    a->fieldPut(3, Value(memoFor(a)));
    a->goTo(1);
    if (!a->lockRecord(0, true)) return 4;
    a->fieldPut(1, Value("CAMBIO"));
    a->fieldPut(3, Value(memoFor(a)));
    engine().closeAll();
    return errors.empty() ? 0 : 5;
  };
  auto leftovers = [&] {
    std::vector<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(dir))
      if (std::string n = e.path().filename().string(); n.rfind("t.", 0) == 0 && n.back() == '~') left.push_back(n);
    return left;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& n : leftovers()) std::filesystem::remove(path(n));
    copySet("base", "t");
    int packerUp[2], packerGo[2];
    ASSERT_EQ(::pipe(packerUp), 0);
    ASSERT_EQ(::pipe(packerGo), 0);
    pid_t packer = fork();
    if (packer == 0) {
      ::close(packerUp[0]);
      ::close(packerGo[1]);
      bool armed = true;
      auto hold = [&] {
        armed = false;
        if (c.killedAfter == 0) ::kill(::getpid(), SIGKILL);
        char ch = 'p';
        if (::write(packerUp[1], &ch, 1) != 1 || ::read(packerGo[0], &ch, 1) != 1) _exit(90);
      };
      if (c.at == BeforeLock)
        cut::beforeLockTry = [&](int fd, int64_t byte) {
          if (armed && byte == 0 && fdPath(fd).find("/t.dbf.ren~") != std::string::npos) hold();
        };
      else
        cut::beforeRename = [&](const std::string& to) {
          if (armed && endsWith(to, ".ren~") == (c.at == BeforePlacing)) hold();
        };
      cut::renamedLeft = c.killedAfter - 1;
      deleteAndPack("t", 10);
      _exit(0);
    }
    ::close(packerUp[1]);
    ::close(packerGo[0]);
    char ch = 0;
    const bool packerHeld = ::read(packerUp[0], &ch, 1) == 1;
    EXPECT_EQ(packerHeld, c.killedAfter > 0);
    int otherUp[2], otherGo[2];
    ASSERT_EQ(::pipe(otherUp), 0);
    ASSERT_EQ(::pipe(otherGo), 0);
    pid_t other = fork();
    if (other == 0) {  // held once, just before it takes the table's open marker
      ::close(otherUp[0]);
      ::close(otherGo[1]);
      bool armed = true;
      cut::beforeOpenMarker = [&](int fd) {
        if (!armed || !endsWith(fdPath(fd), "/t.dbf")) return;
        armed = false;
        char ch = 'o';
        if (::write(otherUp[1], &ch, 1) != 1 || ::read(otherGo[0], &ch, 1) != 1) _exit(90);
      };
      _exit(writeAsAnother());
    }
    ::close(otherUp[1]);
    ::close(otherGo[0]);
    const bool otherHeld = ::read(otherUp[0], &ch, 1) == 1;
    // the packer goes on, and dies
    if (packerHeld) {
      EXPECT_EQ(::write(packerGo[1], "g", 1), 1);
    }
    int st = 0;
    waitpid(packer, &st, 0);
    EXPECT_TRUE(WIFSIGNALED(st));
    if (otherHeld) {
      EXPECT_EQ(::write(otherGo[1], "g", 1), 1);
    }
    waitpid(other, &st, 0);
    int rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    EXPECT_EQ(rc, c.opens ? 0 : 1);
    for (int fd : {packerUp[0], packerGo[1], otherUp[0], otherGo[1]}) ::close(fd);
    if (rc == 1) {  // now that the packer is gone
      ASSERT_EQ(writeAsAnother(), 0) << errText();
    }
    ASSERT_NO_FATAL_FAILURE(expectConsistentSet("t", true));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    ASSERT_TRUE(engine().use(true, path("t.dbf"), "T", 1, false));
    WorkArea* t = currentArea();
    EXPECT_EQ(t->recCount(), c.records);
    t->goTo(1);
    EXPECT_EQ(trimRight(t->fieldGet(1).asString()), "CAMBIO");
    engine().closeAll();
    ASSERT_TRUE(deleteAndPack("t", 10)) << errText();
    ASSERT_NO_FATAL_FAILURE(expectConsistentSet("t", true));
  }
}

// A packer refused the lock on the plan it writes stops with an error before any rename:
// the set stays as it was; once the plan is let go, the next exclusive open removes it and
// the pack goes through.
TEST_F(Faults, APackRefusedTheLockOnItsPlanRenamesNothing) {
  makeTable("t", 300);
  ASSERT_NE(openMarkingEveryTenth("t", 300), nullptr);
  engine().closeAll();
  int holder = ::open(path("t.dbf.ren~.tmp~").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(holder, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &fl), 0);
  const auto before = snapshot();
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "T", 0, false));
  WorkArea* a = currentArea();
  ASSERT_TRUE(a->orderListAdd(path("t.cdx")));
  errors.clear();
  EXPECT_FALSE(a->pack());
  ASSERT_EQ(errors.size(), 1u) << errText();
  EXPECT_EQ(errors[0]->genCode, EG_WRITE);
  EXPECT_EQ(a->recCount(), 300u);
  engine().closeAll();
  EXPECT_TRUE(snapshot() == before);
  ::close(holder);
  ASSERT_NO_FATAL_FAILURE(expectConsistentSet("t", true));
  EXPECT_FALSE(std::filesystem::exists(path("t.dbf.ren~.tmp~")));
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "T", 0, false));
  EXPECT_TRUE(currentArea()->pack());
  EXPECT_EQ(currentArea()->recCount(), 270u);
  engine().closeAll();
}

// The leftovers of a rebuild that act on a file: its scratch file and the plans that name
// it, in place or not yet put in place; a pipe by a plan's name is passed over unread.
TEST_F(Faults, RebuildLeftoversNameTheScratchFilesAndPlansOfAFile) {
  const std::string plan = "t.fpt.tmp~\tt.fpt\nt.dbf.tmp~\tt.dbf\n.\n";
  for (const char* n : {"t.dbf", "t.fpt", "t.dbf.tmp~", "t.fpt.tmp~", "u.dbf.ren~", "u.dbf.ren~.tmp~"})
    writeBytes(path(n), "x");
  writeBytes(path("t.dbf.ren~"), plan);
  writeBytes(path("t.dbf.ren~.tmp~"), plan);
  writeBytes(path("s.dbf.ren~.tmp~"), "s.fpt.tmp~\tT.FPT\n");  // another table's, naming the memo by its case
  ASSERT_EQ(::mkfifo(path("p.dbf.ren~").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo(path("p.dbf.ren~.tmp~").c_str(), 0666), 0);
  EXPECT_EQ(rebuildLeftovers(path("t.dbf")),
            (std::vector<std::string>{path("t.dbf.ren~"), path("t.dbf.ren~.tmp~"), path("t.dbf.tmp~")}));
  EXPECT_EQ(rebuildLeftovers(path("t.fpt")), (std::vector<std::string>{path("s.dbf.ren~.tmp~"), path("t.dbf.ren~"),
                                                                         path("t.dbf.ren~.tmp~"), path("t.fpt.tmp~")}));
}

// A file replaced again at every attempt is given up after a few with an error that says so.
TEST_F(Faults, AFileReplacedAtEveryAttemptToOpenItIsARunTimeError) {
  makeTable("base", 20, false);
  copySet("base", "t");
  int replaced = 0;
  cut::beforeOpenMarker = [&](int) {
    std::filesystem::copy_file(path("base.dbf"), path("x.dbf"), std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(::rename(path("x.dbf").c_str(), path("t.dbf").c_str()), 0);
    ++replaced;
  };
  errors.clear();
  bool opened = engine().use(true, path("t.dbf"), "T", 1, false);
  cut::beforeOpenMarker = nullptr;
  EXPECT_FALSE(opened);
  EXPECT_GT(replaced, 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]->genCode, EG_OPEN);
  EXPECT_EQ(errors[0]->fileName, path("t.dbf"));
  EXPECT_NE(errors[0]->description.find(W("reemplazó")), std::string::npos) << errors[0]->description;
  EXPECT_FALSE(engine().netErr());
  // once it stands still it opens
  EXPECT_TRUE(engine().use(true, path("t.dbf"), "T", 1, false));
  EXPECT_EQ(currentArea()->recCount(), 20u);
}

// The files of the folder (or of a folder in it) whose names start with `prefix` and end
// in "~": scratch files and plans.
static std::vector<std::string> tildeFiles(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(folder))
    if (std::string n = e.path().filename().string(); n.rfind(prefix, 0) == 0 && n.back() == '~') left.push_back(n);
  std::sort(left.begin(), left.end());
  return left;
}

// A rename refused part-way (EIO, EBUSY, EACCES: a network share or a virus scanner may
// refuse one step) stops the renames of a pack, which fails saying so. The plan stays, the
// area goes on with the packed set, and a second pack there is refused. The next open
// finishes the renames (one refused again says so and leaves the plan as it was): every
// memo its own record's, every tag a fresh build's.
TEST_F(Faults, ARenameRefusedPartWayFailsThePackAndTheNextOpenFinishesTheSet) {
  namespace fs = std::filesystem;
  struct Reset {
    ~Reset() { cut::renameError = nullptr; }
  } reset;
  makeTable("base", 400);
  const char* const renamed[] = {"memo", "index", "table"};
  for (long nth = 1; nth <= 3; ++nth)
    for (int err : {EIO, EBUSY, EACCES}) {
      SCOPED_TRACE(std::string(renamed[nth - 1]) + " refused: " + std::strerror(err));
      for (auto& n : tildeFiles(dir, "t.")) fs::remove(path(n));
      copySet("base", "t");
      WorkArea* a = openMarkingEveryTenth("t", 400);
      ASSERT_NE(a, nullptr);
      errors.clear();
      cut::failRename(nth, err);
      EXPECT_FALSE(a->pack());
      cut::renameError = nullptr;
      ASSERT_EQ(errors.size(), 1u) << errText();
      EXPECT_EQ(errors[0]->genCode, EG_WRITE);
      EXPECT_EQ(errors[0]->fileName, path("t.dbf"));
      EXPECT_NE(errors[0]->description.find(W("se completará al abrir de nuevo la tabla")), std::string::npos)
          << errors[0]->description;
      EXPECT_TRUE(fs::exists(path("t.dbf.ren~")));
      EXPECT_EQ(a->recCount(), 360u);
      for (a->goTop(); !a->eof(); a->skip(1)) ASSERT_EQ(a->fieldGet(3).asString(), memoFor(a)) << a->recno();
      EXPECT_EQ(entries(a, 2, 1000).size(), 360u);
      // a second pack would build its new files by the names the plan still renames
      const auto pending = snapshot();
      errors.clear();
      EXPECT_FALSE(a->pack());
      ASSERT_EQ(errors.size(), 1u) << errText();
      EXPECT_EQ(errors[0]->genCode, EG_WRITE);
      EXPECT_EQ(a->recCount(), 360u);
      EXPECT_TRUE(snapshot() == pending);
      engine().closeAll();
      EXPECT_TRUE(fs::exists(path("t.dbf.ren~")));
      // the next open refused the same rename: it says so, and the files and plan stay
      const auto left = snapshot();
      cut::failRename(1, err);
      errors.clear();
      EXPECT_FALSE(engine().use(true, path("t.dbf"), "T", 1, false));
      cut::renameError = nullptr;
      ASSERT_EQ(errors.size(), 1u) << errText();
      EXPECT_EQ(errors[0]->genCode, EG_OPEN);
      EXPECT_EQ(errors[0]->osCode, 5);
      EXPECT_EQ(errors[0]->fileName, path("t.dbf"));
      EXPECT_TRUE(snapshot() == left);
      // and the one after finishes them
      ASSERT_NO_FATAL_FAILURE(expectConsistentSet("t", true));
      EXPECT_EQ(tildeFiles(dir, "t."), std::vector<std::string>{});
      ASSERT_TRUE(engine().use(true, path("t.dbf"), "T", 1, false));
      EXPECT_EQ(currentArea()->recCount(), 360u);
      engine().closeAll();
    }
}

// A plan that cannot be put in place stops the pack before any rename: it fails, the set
// stays as it was and no plan is left.
TEST_F(Faults, APackWhosePlanCannotBePutInPlaceRenamesNothing) {
  struct Reset {
    ~Reset() { cut::renameError = nullptr; }
  } reset;
  makeTable("t", 300);
  ASSERT_NE(openMarkingEveryTenth("t", 300), nullptr);
  engine().closeAll();
  const auto before = snapshot();
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "T", 0, false));
  WorkArea* a = currentArea();
  ASSERT_TRUE(a->orderListAdd(path("t.cdx")));
  errors.clear();
  cut::renameError = [](const std::string& to) { return cut::isPlan(to) ? EIO : 0; };
  EXPECT_FALSE(a->pack());
  cut::renameError = nullptr;
  ASSERT_EQ(errors.size(), 1u) << errText();
  EXPECT_EQ(errors[0]->genCode, EG_WRITE);
  EXPECT_EQ(a->recCount(), 300u);
  engine().closeAll();
  EXPECT_TRUE(snapshot() == before);
  ASSERT_NO_FATAL_FAILURE(expectConsistentSet("t", true));
}

// A link planted by the name a plan is written under leads the pack nowhere: the plan is
// made new beside the table, the file the link leads to is left as it was (or never made),
// and the pack goes through. One there before the exclusive open is taken away by it.
TEST_F(Faults, ALinkByTheNameAPlanIsWrittenUnderLeadsNowhere) {
  namespace fs = std::filesystem;
  fs::create_directory(path("A"));
  fs::create_directory(path("out"));
  makeTable("A/t", 300);
  writeBytes(path("out/kept"), "not a plan");
  const auto outside = snapshot("out");
  const std::string unplaced = path("A/t.dbf.ren~.tmp~");
  struct Case {
    const char* what;
    std::string target;
  } const cases[] = {{"to a file outside the folder", path("out/kept")}, {"to no file yet", path("out/made")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(engine().use(true, path("A/t.dbf"), "T", 0, false));
    WorkArea* a = currentArea();
    ASSERT_TRUE(a->orderListAdd(path("A/t.cdx")));
    uint32_t n = a->recCount(), deleted = 0;
    for (uint32_t r = 7; r <= n; r += 7, ++deleted) {
      a->goTo(r);
      a->deleteRecord();
    }
    fs::create_symlink(c.target, unplaced);
    errors.clear();
    EXPECT_TRUE(a->pack()) << errText();
    EXPECT_EQ(a->recCount(), n - deleted);
    engine().closeAll();
    EXPECT_TRUE(snapshot("out") == outside);
    EXPECT_FALSE(fs::exists(fs::symlink_status(unplaced)));
    EXPECT_EQ(tildeFiles(path("A"), "t."), std::vector<std::string>{});
    ASSERT_NO_FATAL_FAILURE(expectConsistentSet("A/t", true));
  }
  fs::create_symlink(path("out/kept"), unplaced);
  ASSERT_TRUE(engine().use(true, path("A/t.dbf"), "T", 0, false));
  engine().closeAll();
  EXPECT_FALSE(fs::exists(fs::symlink_status(unplaced)));
  EXPECT_TRUE(snapshot("out") == outside);
}

// By the plan's name, something that is no plan this engine wrote: a link (dangling, or
// to a plan that would fit the files), a folder, a pipe. The table is damaged, said at
// once (not busy for ever), and nothing is followed or renamed; once the real plan is back
// the next open finishes the set.
TEST_F(Faults, APlanThatIsNoRegularFileIsADamagedTable) {
  namespace fs = std::filesystem;
  makeTable("base", 300);
  copySet("base", "t");
  ASSERT_NO_FATAL_FAILURE(packKilledAfterRename("t", 10, 1));  // the memo renamed, then the packer dies
  fs::create_directory(path("out"));
  fs::rename(path("t.dbf.ren~"), path("out/plan"));
  // the regular files of the folder (a pipe is not read)
  auto files = [&] {
    std::map<std::string, std::string> m;
    for (auto& e : fs::directory_iterator(dir))
      if (fs::is_regular_file(fs::symlink_status(e.path()))) m[e.path().filename().string()] = readBytes(e.path().string());
    return m;
  };
  const std::string plan = path("t.dbf.ren~");
  struct Case {
    const char* what;
    std::function<void()> make;
  } const cases[] = {
      {"a dangling link", [&] { fs::create_symlink(path("out/none"), plan); }},
      {"a link to a plan that fits", [&] { fs::create_symlink(path("out/plan"), plan); }},
      {"a folder", [&] { fs::create_directory(plan); }},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(plan.c_str(), 0666), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const auto before = files();
    const auto outside = snapshot("out");
    errors.clear();
    EXPECT_FALSE(engine().use(true, path("t.dbf"), "T", 1, false));
    ASSERT_EQ(errors.size(), 1u) << errText();
    EXPECT_EQ(errors[0]->genCode, EG_CORRUPTION);
    EXPECT_EQ(errors[0]->fileName, path("t.dbf"));
    EXPECT_FALSE(engine().netErr());
    EXPECT_TRUE(files() == before);
    EXPECT_TRUE(snapshot("out") == outside);
    EXPECT_TRUE(fs::exists(fs::symlink_status(plan)));
    fs::remove(plan);
  }
  fs::rename(path("out/plan"), plan);
  ASSERT_NO_FATAL_FAILURE(expectConsistentSet("t", true));
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "T", 1, false));
  EXPECT_EQ(currentArea()->recCount(), 270u);
  engine().closeAll();
  EXPECT_EQ(tildeFiles(dir, "t."), std::vector<std::string>{});
}

// A plan is a few lines. A file by its name far larger than that (a sparse one of 8 GB,
// 4 MB of short lines naming files that are there) is a damaged table at once, read no
// further and acted on in no part; the leftovers of a file pass it over.
TEST_F(Faults, APlanFarLargerThanAnyIsADamagedTableReadNoFurther) {
  namespace fs = std::filesystem;
  makeTable("t", 50);
  writeBytes(path("t.dbf.tmp~"), readBytes(path("t.dbf")) + "a longer scratch file");
  std::string lines;
  while (lines.size() < (4u << 20)) lines += "t.dbf.tmp~\tt.dbf\n";
  lines += ".\n";
  const std::string plan = path("t.dbf.ren~");
  struct Case {
    const char* what;
    std::function<void(const std::string& at)> make;
  } const cases[] = {
      {"4 MB of short lines", [&](const std::string& at) { writeBytes(at, lines); }},
      {"a sparse file of 8 GB", [&](const std::string& at) {
         writeBytes(at, "t.dbf.tmp~\tt.dbf\n");
         fs::resize_file(at, uintmax_t(8) << 30);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(plan);
    const auto size = fs::file_size(plan);
    const std::string table = readBytes(path("t.dbf")), scratch = readBytes(path("t.dbf.tmp~"));
    errors.clear();
    EXPECT_FALSE(engine().use(true, path("t.dbf"), "T", 1, false));
    ASSERT_EQ(errors.size(), 1u) << errText();
    EXPECT_EQ(errors[0]->genCode, EG_CORRUPTION);
    EXPECT_FALSE(engine().netErr());
    EXPECT_EQ(readBytes(path("t.dbf")), table);
    EXPECT_EQ(readBytes(path("t.dbf.tmp~")), scratch);
    EXPECT_EQ(fs::file_size(plan), size);
    // another table's plan as large names nothing; the table's own is named by its name
    c.make(path("u.dbf.ren~"));
    EXPECT_EQ(rebuildLeftovers(path("t.dbf")), (std::vector<std::string>{plan, path("t.dbf.tmp~")}));
    fs::remove(path("u.dbf.ren~"));
    fs::remove(plan);
  }
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "T", 1, false)) << errText();
  EXPECT_EQ(currentArea()->recCount(), 50u);
}

// Earlier versions wrote their plan by its own name and synced it whole before their first
// rename: one they left without its "." line (cut anywhere, even empty) renamed nothing.
// It is removed, once nobody holds the table, and the table opens as it was; the scratch
// files it named are left to the next exclusive open. One cut short after a line that is
// no pair stays a damaged table.
TEST_F(Faults, APlanAnEarlierVersionLeftCutShortIsRemovedAndTheTableOpens) {
  namespace fs = std::filesystem;
  makeTable("base", 300);
  copySet("base", "p");
  ASSERT_TRUE(deleteAndPack("p", 10)) << errText();
  const std::string plan = path("t.dbf.ren~");
  const std::string all = "t.fpt.tmp~\tt.fpt\nt.cdx.tmp~\tt.cdx\nt.dbf.tmp~\tt.dbf\n";
  struct Case {
    const char* what;
    std::string text;
  } const cases[] = {
      {"empty", ""},
      {"cut in a name", "t.fpt.tmp~\tt.fpt\nt.cdx.tm"},
      {"cut after a line", "t.fpt.tmp~\tt.fpt\n"},
      {"cut after its last pair", all},
      {"cut in its last line", all + "."},
      {"with full paths, cut after the tab", path("t.fpt.tmp~") + "\t" + path("t.fpt") + "\n" + path("t.cdx.tmp~") + "\t"},
  };
  const char* const exts[] = {".dbf", ".fpt", ".cdx"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    copySet("base", "t");
    for (const char* e : exts) fs::copy_file(path(std::string("p") + e), path(std::string("t") + e + ".tmp~"), fs::copy_options::overwrite_existing);
    writeBytes(plan, c.text);
    const auto before = snapshot();
    errors.clear();
    ASSERT_TRUE(engine().use(true, path("t.dbf"), "T", 1, false)) << errText();
    EXPECT_EQ(currentArea()->recCount(), 300u);
    engine().closeAll();
    auto after = before;
    after.erase("t.dbf.ren~");
    EXPECT_TRUE(snapshot() == after);
    ASSERT_NO_FATAL_FAILURE(expectConsistentSet("t", true));
  }
  // while someone holds the table it stays, the table busy
  writeBytes(plan, "t.fpt.tmp~\tt.fpt\n");
  OpenOutcome out;
  std::string at;
  int holder = openForUse(path("t.dbf"), true, false, out, at);
  ASSERT_GE(holder, 0) << out.message;
  errors.clear();
  EXPECT_FALSE(engine().use(true, path("t.dbf"), "T", 1, false));
  ASSERT_EQ(errors.size(), 1u) << errText();
  EXPECT_EQ(errors[0]->genCode, EG_OPEN);
  EXPECT_EQ(errors[0]->osCode, 32);
  EXPECT_TRUE(fs::exists(plan));
  ::close(holder);
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "T", 0, false)) << errText();
  engine().closeAll();
  EXPECT_EQ(tildeFiles(dir, "t."), std::vector<std::string>{});
  // cut short, but after a line that is no pair: no plan any version wrote
  writeBytes(plan, "t.fpt.tmp~ t.fpt\nt.cdx.tm");
  errors.clear();
  EXPECT_FALSE(engine().use(true, path("t.dbf"), "T", 1, false));
  ASSERT_EQ(errors.size(), 1u) << errText();
  EXPECT_EQ(errors[0]->genCode, EG_CORRUPTION);
  EXPECT_TRUE(fs::exists(plan));
}
