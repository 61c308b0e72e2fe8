// Damaged files and writers stopped part-way: every walk ends, damaged headers and
// memo pointers are refused or corrected, and a table, its memo and its indexes stay
// one consistent set whenever a writer is killed.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "../src/format.h"
#include "testutil.h"

using namespace rt;
using namespace rt::dbf;
using namespace dbftest;

namespace {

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
  } cases[] = {{"right link past the end", leaves[1] + 8, uint32_t(good.size() + 512 * 40)},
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
    for (a->goTop(); !a->eof() && steps < 10000; a->skip(1)) ++steps;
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

// A pack stopped after its first rename: the next open finishes the set from the plan.
TEST_F(Faults, APackStoppedBetweenRenamesIsFinishedByTheNextOpen) {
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
  // a plan cut short was never acted on: the files stand as they are
  writeBytes(path("p.dbf.ren~"), path("p.dbf.tmp~") + "\t" + path("p.dbf") + "\n");
  std::filesystem::copy_file(path("old_p.dbf"), path("p.dbf.tmp~"));
  ASSERT_TRUE(engine().use(true, path("p.dbf"), "T", 1, false));
  EXPECT_EQ(currentArea()->recCount(), 200u);
  EXPECT_FALSE(std::filesystem::exists(path("p.dbf.ren~")));
}

// A writer child killed at a random moment of each operation; then the set must open,
// hold as many records as the file, every tag the keys of a fresh build, every memo its
// own record's text. DBF_KILL_ROUNDS sets the rounds per operation (the long run, ctest
// label manual).
TEST_F(Faults, KilledWritersLeaveAConsistentSet) {
  int rounds = 50;
  if (const char* r = std::getenv("DBF_KILL_ROUNDS")) rounds = std::max(1, std::atoi(r));
  makeTable("base", 120);
  const std::string files[] = {"dbf", "fpt", "cdx"};
  enum Op { Append, Memo, Pack, Zap, TagBuild };
  const char* opName[] = {"append", "memo write", "pack", "zap", "tag build"};
  std::mt19937 rng(12345);
  for (int op = Append; op <= TagBuild; ++op) {
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(std::string(opName[op]) + " round " + std::to_string(round));
      for (auto& e : files) {
        std::filesystem::remove(path("k." + e));
        std::filesystem::copy_file(path("base." + e), path("k." + e));
      }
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
      // check
      errors.clear();
      ASSERT_TRUE(engine().use(true, path("k.dbf"), "K", 0, false));
      WorkArea* a = currentArea();
      ASSERT_TRUE(a->orderListAdd(path("k.cdx")));
      uint32_t count = a->recCount();
      auto size = std::filesystem::file_size(path("k.dbf"));
      EXPECT_LE(uint64_t(a->table().headerLength()) + uint64_t(count) * uint64_t(a->table().recordLength()), size);
      std::vector<std::vector<std::pair<std::string, uint32_t>>> got;
      for (auto& t : tags()) got.push_back(entries(a, a->orderNumber(t[0]), count + 1));
      a->setOrder(0);
      for (a->goTop(); !a->eof(); a->skip(1)) {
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
  }
}
