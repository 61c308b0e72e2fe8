// Key counts and positions (keyCount, keyNo, keyGoto) against a walk of the order, while
// the index changes through this work area, another work area of this process and
// another process: the leaf counts an index handle keeps must follow every change.
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <random>

#include "testutil.h"

using namespace rt;
using namespace rt::dbf;
using namespace dbftest;

namespace {

// Tags of the test table: K ascending and descending under "!Deleted()", N without FOR.
void createTags(WorkArea* a, const std::string& bag) {
  ASSERT_TRUE(a->orderCreate(bag, "K", "K", nullptr, false, "!Deleted()", nullptr, false));
  ASSERT_TRUE(a->orderCreate(bag, "KDESC", "K", nullptr, false, "!Deleted()", nullptr, true));
  ASSERT_TRUE(a->orderCreate(bag, "N", "N", nullptr, false, "", nullptr, false));
}

std::string randomKey(std::mt19937& rng) {
  std::string s;
  int n = 1 + int(rng() % 10);
  for (int i = 0; i < n; ++i) s.push_back(char('A' + rng() % 4));
  return s;
}

// Random appends, key changes, deletes and recalls; record locks taken on a shared table.
// Answers false when a write was refused.
bool change(WorkArea* a, std::mt19937& rng, int steps) {
  bool shared = a->table().shared();
  for (int i = 0; i < steps; ++i) {
    unsigned op = rng() % 100;
    uint32_t n = a->recCount();
    if (op < 40 || n == 0) {
      if (!a->append()) return false;
      a->fieldPut(1, Value(randomKey(rng)));
      a->fieldPut(2, Value(int(rng() % 500)));
    } else {
      a->goTo(1 + rng() % n);
      if (shared && !a->lockRecord(0, true)) return false;
      if (op < 70) a->fieldPut(1, Value(randomKey(rng)));
      else if (op < 75) a->fieldPut(2, Value(int(rng() % 500)));
      else if (a->deleted()) a->recall();
      else a->deleteRecord();
    }
    if (shared) a->unlock();
  }
  a->commit();
  return true;
}

std::vector<uint32_t> walkOrder(WorkArea* a) {
  std::vector<uint32_t> r;
  for (a->goTop(); !a->eof(); a->skip(1)) r.push_back(a->recno());
  return r;
}

// Every order, unscoped and scoped: the count is what a walk shows; positions and moves by
// position agree with it where the tag holds only what the walk shows.
void expectCountsMatchWalks(WorkArea* a, const std::string& where) {
  struct Probe {
    const char* tag;
    Value top, bottom;
  };
  const Probe probes[] = {{"K", {}, {}},           {"K", Value("B"), {}},      {"K", Value("AB"), Value("C")},
                          {"KDESC", {}, {}},       {"KDESC", Value("D"), Value("B")},
                          {"N", {}, {}},           {"N", Value(100), Value(300)}};
  for (const Probe& p : probes) {
    std::string at = where + " " + p.tag + (p.top.isNil() ? "" : " scoped");
    ASSERT_TRUE(a->setOrder(a->orderNumber(p.tag)));
    a->setScope(0, p.top);
    a->setScope(1, p.bottom);
    std::vector<uint32_t> w = walkOrder(a);
    EXPECT_EQ(a->keyCount(), w.size()) << at;
    // without a FOR condition the tag also holds the deleted records SET DELETED hides
    bool positions = a->orderFor(a->order()) != "" || !settings().deleted;
    for (size_t i = 0; positions && i < w.size(); i += 1 + w.size() / 29) {
      a->goTo(w[i]);
      EXPECT_EQ(a->keyNo(), i + 1) << at;
      EXPECT_TRUE(a->keyGoto(i + 1)) << at;
      EXPECT_EQ(a->recno(), w[i]) << at << " position " << i + 1;
    }
    if (positions && !w.empty()) {
      a->goTo(w.back());
      EXPECT_EQ(a->keyNo(), w.size()) << at;
      EXPECT_TRUE(a->keyGoto(w.size())) << at;
      EXPECT_EQ(a->recno(), w.back()) << at;
    }
    if (positions) {
      EXPECT_FALSE(a->keyGoto(w.size() + 1)) << at;
      EXPECT_TRUE(a->eof()) << at;
    }
    a->setScope(0, Value());
    a->setScope(1, Value());
  }
}

}  // namespace

class KeyCounts : public DbfTest {};

TEST_F(KeyCounts, FollowEveryChangeOfThisWorkArea) {
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "exclusive");
    std::string table = path(shared ? "s.dbf" : "e.dbf"), bag = path(shared ? "sx.cdx" : "ex.cdx");
    ASSERT_TRUE(engine().create(table, fields({{"K", 'C', 10, 0}, {"N", 'N', 6, 0}})));
    ASSERT_TRUE(engine().use(true, table, "T", shared ? 1 : 0, false));
    WorkArea* a = currentArea();
    createTags(a, bag);
    std::mt19937 rng(shared ? 7 : 11);
    ASSERT_TRUE(change(a, rng, 1500));
    for (int round = 0; round < 24; ++round) {
      settings().deleted = round % 3 == 1;
      std::string where = "round " + std::to_string(round);
      // long runs of appends split leaves; mixed changes empty some
      ASSERT_TRUE(change(a, rng, round % 4 == 0 ? 400 : 40));
      if (!shared && round == 8) {
        ASSERT_TRUE(a->pack());
      }
      if (!shared && round == 12) {
        ASSERT_TRUE(a->reindex());
      }
      if (!shared && round == 16) {
        ASSERT_TRUE(a->zap());
        expectCountsMatchWalks(a, where + " zapped");
        ASSERT_TRUE(change(a, rng, 300));
      }
      expectCountsMatchWalks(a, where);
      if (HasFatalFailure()) return;
    }
    // every entry deleted: the tags empty, then fill again
    settings().deleted = false;
    for (uint32_t r = 1; r <= a->recCount(); ++r) {
      a->goTo(r);
      if (shared) {
        ASSERT_TRUE(a->lockRecord(0, true));
      }
      a->deleteRecord();
    }
    a->unlock();
    expectCountsMatchWalks(a, "all deleted");
    ASSERT_TRUE(change(a, rng, 200));
    expectCountsMatchWalks(a, "filled again");
    engine().closeAll();
  }
}

TEST_F(KeyCounts, FollowChangesOfAnotherWorkAreaAndAnotherProcess) {
  ASSERT_TRUE(engine().create(path("t.dbf"), fields({{"K", 'C', 10, 0}, {"N", 'N', 6, 0}})));
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "T", 0, false));
  createTags(currentArea(), path("tx.cdx"));
  std::mt19937 seedRng(3);
  ASSERT_TRUE(change(currentArea(), seedRng, 2000));
  engine().closeAll();
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "A", 1, false));
  WorkArea* a = currentArea();
  ASSERT_TRUE(a->orderListAdd(path("tx.cdx")));
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "B", 1, false));
  WorkArea* b = currentArea();
  ASSERT_TRUE(b->orderListAdd(path("tx.cdx")));
  for (int round = 0; round < 8; ++round) {
    settings().deleted = round % 2 == 1;
    // A has taken its counts; the other writer changes the file under it
    expectCountsMatchWalks(a, "before round " + std::to_string(round));
    int steps = round % 4 == 0 ? 300 : 30;
    if (round % 2 == 0) {
      std::mt19937 rng(unsigned(100 + round));
      ASSERT_TRUE(change(b, rng, steps));
    } else {
      pid_t pid = fork();
      if (pid == 0) {
        // a table of its own; the inherited areas share their descriptors with the parent
        if (!engine().use(true, path("t.dbf"), "C", 1, false)) _exit(2);
        WorkArea* c = currentArea();
        if (!c->orderListAdd(path("tx.cdx"))) _exit(3);
        std::mt19937 rng(unsigned(200 + round));
        bool ok = change(c, rng, steps);
        engine().close(c->number());
        _exit(ok ? 0 : 4);
      }
      int st = 0;
      waitpid(pid, &st, 0);
      ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    }
    expectCountsMatchWalks(a, "after round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST_F(KeyCounts, ALeafChainThatTurnsBackIsReportedNotWalkedForever) {
  ASSERT_TRUE(engine().create(path("t.dbf"), fields({{"K", 'C', 10, 0}, {"N", 'N', 6, 0}})));
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "T", 0, false));
  WorkArea* a = currentArea();
  ASSERT_TRUE(a->orderCreate(path("tx.cdx"), "K", "K", nullptr, false, "!Deleted()", nullptr, false));
  std::mt19937 rng(5);
  ASSERT_TRUE(change(a, rng, 3000));
  engine().closeAll();
  // a leaf in the middle of the chain links back to the leaf before it
  std::string bytes;
  {
    std::ifstream in(path("tx.cdx"), std::ios::binary);
    bytes.assign((std::istreambuf_iterator<char>(in)), {});
  }
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
  };
  bool patched = false;
  for (size_t page = 1024; page + 512 <= bytes.size() && !patched; page += 512) {
    uint32_t entries = u32(page) >> 16, left = u32(page + 4), right = u32(page + 8);
    auto isPage = [&](uint32_t off) { return off >= 1024 && off % 512 == 0 && off < bytes.size(); };
    if (!(bytes[page] & 2) || entries == 0 || entries > 488 || !isPage(left) || !isPage(right)) continue;
    std::memcpy(&bytes[page + 8], &bytes[page + 4], 4);
    patched = true;
  }
  ASSERT_TRUE(patched);
  std::ofstream(path("tx.cdx"), std::ios::binary | std::ios::trunc) << bytes;
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "T", 1, false));
  a = currentArea();
  ASSERT_TRUE(a->orderListAdd(path("tx.cdx")));
  a->setOrder(1);
  errors.clear();
  EXPECT_EQ(a->keyCount(), 0u);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back()->genCode, EG_CORRUPTION);
  EXPECT_NE(errors.back()->description.find(W("Índice dañado")), std::string::npos) << errors.back()->description;
}
