#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>

#include "testutil.h"

using namespace rt;
using namespace rt::dbf;
using namespace dbftest;

class Locks : public DbfTest {};

TEST_F(Locks, TwoAreasOfOneProcessLockIndependently) {
  ASSERT_TRUE(engine().create(path("t.dbf"), fields({{"N", 'N', 6, 0}})));
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "A", 1, false));
  WorkArea* a = currentArea();
  ASSERT_TRUE(a->append());
  ASSERT_TRUE(a->append(false));
  a->unlock();
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "B", 1, false));
  WorkArea* b = currentArea();
  a->goTo(1);
  b->goTo(1);
  EXPECT_TRUE(a->lockRecord(0, true));
  EXPECT_FALSE(b->lockRecord(0, true));
  EXPECT_TRUE(b->lockRecord(2, false));
  EXPECT_FALSE(a->lockFile());  // B holds a record lock
  b->unlock();
  a->unlock();
  EXPECT_TRUE(a->lockFile());
  EXPECT_FALSE(b->lockRecord(1, true));
  EXPECT_FALSE(b->append());  // the new record cannot be locked under A's file lock
  EXPECT_TRUE(engine().netErr());
  EXPECT_EQ(lastGen(), EG_APPENDLOCK);
  EXPECT_EQ(b->recno(), 1u);  // a refused append does not move
  a->unlock();
  EXPECT_TRUE(b->append());
  EXPECT_EQ(b->recno(), 3u);
  EXPECT_EQ(a->recCount(), 3u);  // the count is re-read
  // writing an unlocked record in a shared table is refused
  b->unlock();
  EXPECT_FALSE(b->fieldPut(1, Value(5)));
  EXPECT_EQ(lastGen(), EG_UNLOCKED);
}

TEST_F(Locks, ARelatedAreaOnTheSameIndexMayWriteWhileTheParentMoves) {
  ASSERT_TRUE(engine().create(path("s.dbf"), fields({{"K", 'C', 4, 0}, {"P", 'C', 4, 0}})));
  ASSERT_TRUE(engine().use(true, path("s.dbf"), "A", 1, false));
  WorkArea* a = currentArea();
  for (auto [k, p] : {std::pair{"1", "2"}, {"2", "3"}, {"3", "1"}}) {
    a->append();
    a->fieldPut(1, Value(k));
    a->fieldPut(2, Value(p));
  }
  a->unlock();
  ASSERT_TRUE(a->orderCreate(path("sx.cdx"), "K", "K", nullptr, false, "!Deleted()", nullptr, false));
  ASSERT_TRUE(engine().use(true, path("s.dbf"), "B", 1, false));
  WorkArea* b = currentArea();
  ASSERT_TRUE(b->orderListAdd(path("sx.cdx")));
  ASSERT_TRUE(a->setRelation(b->number(), makeBlock([a](Args) { return a->fieldGet(2); }), "P"));
  // B holds an unwritten change of a key field when A's move makes it seek
  b->goTo(3);
  ASSERT_TRUE(b->lockRecord(0, true));
  b->fieldPut(1, Value("9"));
  EXPECT_TRUE(a->seek(Value("1"), false, false));
  EXPECT_EQ(b->recno(), 2u);  // P of record 1 is "2", the key of record 2
  b->unlock();
  EXPECT_EQ(a->keyCount(), 3u);
  EXPECT_TRUE(a->seek(Value("9"), false, false));
}

TEST_F(Locks, ExclusiveOpenIsRefusedWhileTheTableIsHeldAndViceVersa) {
  ASSERT_TRUE(engine().create(path("t.dbf"), fields({{"N", 'N', 6, 0}, {"M", 'M', 10, 0}})));
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "A", 1, false));
  errors.clear();
  EXPECT_FALSE(engine().use(true, path("T.DBF"), "B", 0, false));
  EXPECT_TRUE(engine().netErr());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]->genCode, EG_OPEN);
  EXPECT_EQ(errors[0]->osCode, 32);
  EXPECT_TRUE(errors[0]->canDefault);
  // erasing or overwriting a file in use is refused
  int os = 0;
  EXPECT_FALSE(eraseFile(path("t.dbf"), &os));
  EXPECT_EQ(os, 32);
  EXPECT_FALSE(eraseFile(path("t.fpt"), &os));
  EXPECT_FALSE(engine().create(path("t.dbf"), fields({{"X", 'C', 1, 0}})));
  engine().closeAll();
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "A", 0, false));
  EXPECT_FALSE(engine().netErr());
  EXPECT_FALSE(engine().use(true, path("t.dbf"), "B", 1, false));
  EXPECT_TRUE(engine().netErr());
  // in another process as well
  pid_t pid = fork();
  if (pid == 0) {
    engine().setNetErr(false);
    bool opened = engine().use(true, path("t.dbf"), "C", 1, false);
    _exit(!opened && engine().netErr() ? 0 : 1);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  engine().closeAll();
  EXPECT_TRUE(eraseFile(path("t.dbf")));
}

// Eight processes append and edit under record locks; nothing is lost. The work is counted,
// not timed: all start together once every one has the table open, and each keeps going
// until every one has done its rounds, so they contend from first to last on any machine.
TEST_F(Locks, EightProcessesAppendAndEditWithoutLosingUpdates) {
  ASSERT_TRUE(engine().create(path("c.dbf"), fields({{"OWNER", 'N', 3, 0}, {"HITS", 'N', 8, 0}, {"TXT", 'C', 8, 0}})));
  ASSERT_TRUE(engine().use(true, path("c.dbf"), "C", 0, false));
  ASSERT_TRUE(currentArea()->orderCreate(path("cx.cdx"), "TXT", "TXT", nullptr, false, "!Deleted()", nullptr, false));
  ASSERT_TRUE(currentArea()->orderCreate(path("cx.cdx"), "OWN", "STR(OWNER)", makeBlock([](Args) {
    return Value(std::to_string(currentArea()->fieldGet(1).asInt()) + "   ");
  }), false, "", nullptr, false));
  engine().closeAll();
  const int kProcs = 8, kRounds = 500;
  // Each process counts itself once as ready and once as done; a process that ends early is
  // counted by the parent, so the others never wait for it.
  struct Shared {
    std::atomic<int> ready{0}, done{0};
    std::atomic<bool> wasReady[kProcs], wasDone[kProcs];
    void mark(std::atomic<bool>& flag, std::atomic<int>& count) {
      if (!flag.exchange(true)) count.fetch_add(1);
    }
  };
  void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  Shared* shared = new (mem) Shared;
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      long appends = 0, hits = 0;
      setExprCompiler([](std::string_view) {
        return makeBlock([](Args) { return Value(std::to_string(currentArea()->fieldGet(1).asInt()) + "   "); });
      });
      bool opened = engine().use(true, path("c.dbf"), "C", 1, false) && currentArea()->orderListAdd(path("cx.cdx"));
      if (!opened) _exit(2);
      WorkArea* a = currentArea();
      std::mt19937 rng(unsigned(p) * 7919u);
      shared->mark(shared->wasReady[p], shared->ready);
      while (shared->ready.load() < kProcs) sched_yield();
      for (long round = 1; shared->done.load() < kProcs; ++round) {
        if (round == kRounds) shared->mark(shared->wasDone[p], shared->done);
        if (rng() % 3 == 0) {
          if (a->append()) {
            a->fieldPut(1, Value(p));
            a->fieldPut(3, Value("T" + std::to_string(rng() % 1000)));
            a->unlock();
            ++appends;
          }
        } else {
          uint32_t n = a->recCount();
          if (!n) continue;
          a->goTo(1 + rng() % n);
          if (a->lockRecord(0, true)) {
            a->fieldPut(2, Value(a->fieldGet(2).asInt() + 1));
            if (rng() % 4 == 0) a->fieldPut(3, Value("E" + std::to_string(rng() % 1000)));
            a->unlock();
            ++hits;
          }
        }
        if (rng() % 50 == 0) {
          a->setOrder(1 + int(rng() % 2));
          a->goTop();
          a->skip(long(rng() % 20));
        }
      }
      engine().closeAll();
      std::ofstream(path("res" + std::to_string(p))) << appends << " " << hits;
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (size_t left = pids.size(); left > 0; --left) {
    int st = 0;
    pid_t pid = waitpid(-1, &st, 0);
    ASSERT_GT(pid, 0);
    size_t p = size_t(std::find(pids.begin(), pids.end(), pid) - pids.begin());
    ASSERT_LT(p, pids.size());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "process " << p << ": " << st;
    shared->mark(shared->wasReady[p], shared->ready);
    shared->mark(shared->wasDone[p], shared->done);
  }
  munmap(mem, sizeof(Shared));
  long appends = 0, hits = 0;
  std::vector<long> perOwner(kProcs);
  for (int p = 0; p < kProcs; ++p) {
    long x = 0, y = 0;
    std::ifstream(path("res" + std::to_string(p))) >> x >> y;
    appends += x;
    hits += y;
    perOwner[size_t(p)] = x;
  }
  EXPECT_GT(appends, 100);
  ASSERT_TRUE(engine().use(true, path("c.dbf"), "C", 0, false));
  WorkArea* a = currentArea();
  EXPECT_EQ(a->recCount(), uint32_t(appends));
  long total = 0;
  std::vector<long> owners(kProcs);
  for (a->goTop(); !a->eof(); a->skip(1)) {
    total += long(a->fieldGet(2).asInt());
    owners[size_t(a->fieldGet(1).asInt())]++;
  }
  EXPECT_EQ(total, hits);
  EXPECT_EQ(owners, perOwner);
  setExprCompiler([](std::string_view) {
    return makeBlock([](Args) { return Value(std::to_string(currentArea()->fieldGet(1).asInt()) + "   "); });
  });
  ASSERT_TRUE(a->orderListAdd(path("cx.cdx")));
  setExprCompiler(nullptr);
  for (int o = 1; o <= 2; ++o) {
    a->setOrder(o);
    std::vector<std::pair<std::string, uint32_t>> v;
    for (uint32_t r = 1; r <= a->recCount(); ++r) {
      a->goTo(r);
      v.push_back({o == 1 ? a->fieldGet(3).asString() : std::to_string(a->fieldGet(1).asInt()), r});
    }
    std::sort(v.begin(), v.end(), [](auto& x, auto& y) {
      std::string a = x.first, b = y.first;
      a.resize(8, ' ');
      b.resize(8, ' ');
      return a != b ? a < b : x.second < y.second;
    });
    std::vector<uint32_t> want, got;
    for (auto& p : v) want.push_back(p.second);
    for (a->goTop(); !a->eof(); a->skip(1)) got.push_back(a->recno());
    EXPECT_EQ(got, want) << "order " << o;
  }
}

// A tag is added to or replaced in an index file only while no other handle has that file
// attached: those handles would go on writing keys into the file they hold and never into
// the new tag. Another process is refused with an error that names the table.
TEST_F(Locks, ATagIsNotCreatedInAnIndexAnotherProcessHasAttached) {
  ASSERT_TRUE(engine().create(path("t.dbf"), fields({{"NOMBRE", 'C', 10, 0}, {"NUM", 'N', 8, 0}})));
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "A", 1, false));
  WorkArea* a = currentArea();
  auto add = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      ASSERT_TRUE(a->append());
      a->fieldPut(1, Value("N" + std::to_string(i * 7919 % 1000)));
      a->fieldPut(2, Value(i * 37 % 1000));
    }
    a->unlock();
  };
  add(0, 600);
  ASSERT_TRUE(a->orderCreate(path("t.cdx"), "NOMBRE", "NOMBRE", nullptr, false, "!Deleted()", nullptr, false));
  auto readIndex = [&] {
    std::ifstream in(path("t.cdx"), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const std::string index = readIndex();
  // B, in another process, opens the table shared after A and tries a new tag and the old one again
  pid_t pid = fork();
  if (pid == 0) {
    errors.clear();
    bool opened = engine().use(true, path("t.dbf"), "B", 1, false) && currentArea()->orderListAdd(path("t.cdx"));
    if (!opened) _exit(2);
    WorkArea* b = currentArea();
    for (const char* tag : {"NUM", "NOMBRE"}) {
      size_t before = errors.size();
      if (b->orderCreate(path("t.cdx"), tag, tag, nullptr, false, "!Deleted()", nullptr, false)) _exit(3);
      if (errors.size() != before + 1 || errors.back()->genCode != EG_SHARED ||
          errors.back()->fileName != path("t.dbf") || errors.back()->operation != "ORDCREATE" ||
          errors.back()->description.find("exclusivo") == std::string::npos)
        _exit(4);
    }
    if (b->orderCount() != 1 || b->orderName(b->order()) != "NOMBRE") _exit(5);
    if (b->reindex()) _exit(6);
    _exit(errors.size() == 3 && errors.back()->operation == "REINDEX" ? 0 : 7);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  EXPECT_TRUE(readIndex() == index);  // untouched
  // A goes on appending and changing records
  add(600, 700);
  for (uint32_t r = 1; r <= 50; ++r) {
    a->goTo(r * 7);
    ASSERT_TRUE(a->lockRecord(0, true));
    a->fieldPut(2, Value(5000 + int(r)));
  }
  a->unlock();
  engine().closeAll();
  // whatever the file holds is a tag of every record's current key
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "C", 1, false));
  WorkArea* c = currentArea();
  ASSERT_TRUE(c->orderListAdd(path("t.cdx")));
  EXPECT_EQ(c->orderCount(), 1);
  for (int o = 1; o <= c->orderCount(); ++o) {
    c->setOrder(o);
    std::vector<std::pair<std::string, uint32_t>> want, got;
    for (uint32_t r = 1; r <= c->recCount(); ++r) {
      c->goTo(r);
      want.push_back({c->currentKey(), r});
    }
    std::sort(want.begin(), want.end());
    for (c->goTop(); !c->eof(); c->skip(1)) got.push_back({c->currentKey(), c->recno()});
    EXPECT_EQ(got, want) << c->orderName(o);
  }
  // with nobody else on the file the tag is added, shared as the table is
  errors.clear();
  ASSERT_TRUE(c->orderCreate(path("t.cdx"), "NUM", "NUM", nullptr, false, "!Deleted()", nullptr, false));
  EXPECT_EQ(c->keyCount(), 700u);
  EXPECT_TRUE(errors.empty());
}

// Another work area of this process holding the index counts as another handle; a new
// index file nobody else has attached is created while the table is shared.
TEST_F(Locks, AnotherWorkAreaHoldingTheIndexRefusesANewTagButNotANewFile) {
  ASSERT_TRUE(engine().create(path("t.dbf"), fields({{"NOMBRE", 'C', 10, 0}, {"NUM", 'N', 8, 0}})));
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "X", 1, false));
  WorkArea* x = currentArea();
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(x->append());
    x->fieldPut(1, Value("N" + std::to_string(i * 7919 % 1000)));
    x->fieldPut(2, Value(i * 37 % 1000));
  }
  x->unlock();
  ASSERT_TRUE(x->orderCreate(path("t.cdx"), "NOMBRE", "NOMBRE", nullptr, false, "!Deleted()", nullptr, false));
  ASSERT_TRUE(engine().use(true, path("t.dbf"), "Y", 1, false));
  WorkArea* y = currentArea();
  errors.clear();
  EXPECT_FALSE(y->orderCreate(path("t.cdx"), "NUM", "NUM", nullptr, false, "", nullptr, false));
  EXPECT_EQ(lastGen(), EG_SHARED);
  EXPECT_FALSE(x->orderCreate(path("t.cdx"), "NUM", "NUM", nullptr, false, "", nullptr, false));  // Y has it now
  EXPECT_FALSE(y->reindex());
  EXPECT_EQ(errors.size(), 3u);
  EXPECT_EQ(x->orderCount(), 1);
  // a file of its own: Y alone has it attached, so it may add to it and rebuild it
  ASSERT_TRUE(y->orderCreate(path("y.cdx"), "NUM", "NUM", nullptr, false, "", nullptr, false));
  ASSERT_TRUE(y->orderCreate(path("y.cdx"), "NUM2", "NUM", nullptr, false, "", nullptr, true));
  EXPECT_EQ(y->keyCount(), 300u);
  engine().close(x->number());
  y->orderListClear();
  ASSERT_TRUE(y->orderListAdd(path("t.cdx")));
  errors.clear();
  EXPECT_TRUE(y->orderCreate(path("t.cdx"), "NUM", "NUM", nullptr, false, "", nullptr, false));
  EXPECT_TRUE(y->reindex());
  EXPECT_EQ(y->orderCount(), 2);
  EXPECT_EQ(y->keyCount(), 300u);
  EXPECT_TRUE(errors.empty());
}
