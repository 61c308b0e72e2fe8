// Index building: the keys of every tag taken from one read of the table, sorted and laid
// out in pages side by side, written one tag after another; tag creation in place or into
// a copy that replaces the file.
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "area.h"
#include "dbf/large_buffer.h"
#include "dbf/lockmap.h"
#include "dbf/path.h"
#include "format.h"
#include "rt/text.h"

namespace rt::dbf {

namespace {

unsigned sortThreads = 0;

// An entry being sorted: eight of its bytes as a number that orders as they do, and where
// the entry is. Packed: the sort room holds two of these for every key.
struct __attribute__((packed)) SortEl {
  uint64_t chunk;
  uint32_t idx;
};

// Sorts a[0..n) by chunk, equal chunks keeping their order, through tmp (room for n): one
// counting pass, then a pass for each byte in which the chunks differ, the lowest first.
void radixSort(SortEl* a, SortEl* tmp, size_t n) {
  size_t count[8][256] = {};
  uint64_t all = ~uint64_t(0), any = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t c = a[i].chunk;
    all &= c;
    any |= c;
    for (int b = 0; b < 8; ++b) ++count[b][(c >> (8 * b)) & 255];
  }
  const uint64_t differ = all ^ any;
  SortEl *src = a, *dst = tmp;
  for (int b = 0; b < 8; ++b) {
    if (((differ >> (8 * b)) & 255) == 0) continue;
    size_t* at = count[b];
    for (size_t v = 0, sum = 0; v < 256; ++v) {
      const size_t k = at[v];
      at[v] = sum;
      sum += k;
    }
    for (size_t i = 0; i < n; ++i) dst[at[(src[i].chunk >> (8 * b)) & 255]++] = src[i];
    std::swap(src, dst);
  }
  if (src != a) std::memcpy(a, src, n * sizeof(SortEl));
}

// Sorts entries (keyLen key bytes, then the big-endian record number), ordered bytewise.
// The entries lie in ascending record order, and every sort below leaves equal chunks in
// entry order: runs of keys alike so far stay in record order. Keys go by eight bytes at a
// time, runs of equal bytes then by the next ones; the pass that takes a run's eight bytes
// also finds how far all its keys agree, so a stretch they share (a common prefix, fill)
// is passed over at once. Answers the entry indexes in order; a unique tag keeps the first
// entry of each key. `room` is scratch, grown when too small. Touches nothing but its
// arguments, so tags are sorted side by side.
std::vector<uint32_t> sortEntries(const uint8_t* base, size_t count, size_t kl, bool unique, LargeBuffer& room) {
  const size_t es = kl + 4;
  std::vector<uint32_t> perm(count);
  {
    if (room.size() < 2 * count * sizeof(SortEl)) room = LargeBuffer(2 * count * sizeof(SortEl));
    SortEl* el = reinterpret_cast<SortEl*>(room.data());
    SortEl* tmp = el + count;
    for (size_t i = 0; i < count; ++i) el[i].idx = uint32_t(i);
    auto at = [&](size_t i) { return base + size_t(el[i].idx) * es; };
    // the entry's bytes [off, off + 8), those past its end taken as 0
    auto chunkOf = [&](const uint8_t* e, size_t off) {
      if (off + 8 <= es) return io::be64(e + off);
      uint64_t c = 0;
      for (size_t j = off; j < off + 8; ++j) c = c << 8 | (j < es ? e[j] : 0);
      return c;
    };
    // once sorted, a run's entries lie all over the buffer: those a few places on are
    // asked for ahead of their turn
    constexpr size_t kAhead = 16;
    // shorter runs are sorted by comparison
    constexpr size_t kRadixFrom = 128;
    struct Run {
      size_t lo, hi, off;
    };
    std::vector<Run> todo;
    if (count > 1) todo.push_back({0, count, 0});
    while (!todo.empty()) {
      Run r = todo.back();
      todo.pop_back();
      const uint8_t* head = at(r.lo);
      size_t shared = kl - r.off;  // key bytes from off every entry so far shares with the first
      for (size_t i = r.lo; i < r.hi; ++i) {
        if (i + kAhead < r.hi) __builtin_prefetch(at(i + kAhead) + r.off);
        const uint8_t* e = at(i);
        el[i].chunk = chunkOf(e, r.off);
        if (shared >= 8) shared = io::sameBytes(e + r.off, head + r.off, shared);
      }
      if (shared >= 8) {
        // one chunk for all: the run goes on from the first byte where its keys differ
        if (r.off + shared < kl) todo.push_back({r.lo, r.hi, r.off + shared});
        continue;
      }
      if (r.hi - r.lo >= kRadixFrom) {
        radixSort(el + r.lo, tmp, r.hi - r.lo);
      } else {
        std::sort(el + r.lo, el + r.hi, [](const SortEl& x, const SortEl& y) {
          return x.chunk < y.chunk || (x.chunk == y.chunk && x.idx < y.idx);
        });
      }
      if (r.off + 8 >= kl) continue;  // the chunk held the rest of the key
      for (size_t i = r.lo; i < r.hi;) {
        size_t j = i + 1;
        while (j < r.hi && el[j].chunk == el[i].chunk) ++j;
        if (j - i > 1) todo.push_back({i, j, r.off + 8});
        i = j;
      }
    }
    for (size_t i = 0; i < count; ++i) perm[i] = el[i].idx;
  }
  if (unique && count > 1) {
    size_t w = 1;
    for (size_t i = 1; i < count; ++i) {
      if (std::memcmp(base + size_t(perm[w - 1]) * es, base + size_t(perm[i]) * es, kl) == 0) continue;
      perm[w++] = perm[i];
    }
    perm.resize(w);
  }
  return perm;
}

// The table's turn at putting a missing index file in place (see dbf/lockmap.h), waited for.
class CreationLock {
 public:
  explicit CreationLock(int fd) : fd_(fd) { io::ofdLock(fd_, lockmap::kIndexCreateByte, 1, F_WRLCK, true); }
  ~CreationLock() { io::ofdLock(fd_, lockmap::kIndexCreateByte, 1, F_UNLCK, false); }
  CreationLock(const CreationLock&) = delete;
  CreationLock& operator=(const CreationLock&) = delete;

 private:
  int fd_;
};

}  // namespace

void setSortThreads(unsigned n) { sortThreads = n; }

bool WorkArea::buildTag(CdxFile& bag, OrderState& o, std::string_view name, std::string_view keyText,
                        std::string_view forText, bool unique, bool descending) {
  std::vector<TagBuild> one{{&o, std::string(name), std::string(keyText), std::string(forText), unique, descending}};
  return buildTags(bag, one);
}

bool WorkArea::buildTags(CdxFile& bag, std::vector<TagBuild>& tags) {
  const size_t nt = tags.size();
  if (nt == 0) return true;
  struct Keys {
    size_t kl = 0, used = 0;
    LargeBuffer buf;  // room for every record, not filled ahead: untouched pages cost nothing
    std::vector<uint32_t> perm;
    CdxFile::TagPages pages;
  };
  std::vector<Keys> keys(nt);
  uint32_t n = table_->recCount(true);
  for (size_t t = 0; t < nt; ++t) {
    keys[t].kl = size_t(tags[t].o->keyLen);
    keys[t].buf = LargeBuffer(std::max<size_t>(1, size_t(n) * (keys[t].kl + 4)));
  }
  // one read of the table: each block of records gives the keys of every tag
  std::string block;
  const size_t rl = size_t(table_->recordLength());
  for (uint32_t first = 1; first <= n; first += 1024) {
    uint32_t got = table_->readBlock(first, 1024, block);
    got = std::min(got, n - first + 1);  // records appended meanwhile are not in the room
    for (size_t t = 0; t < nt; ++t) {
      OrderState& o = *tags[t].o;
      const size_t kl = keys[t].kl, es = kl + 4;
      const bool plain = o.native && o.nativeType == 'C';
      for (uint32_t i = 0; i < got; ++i) {
        std::string_view img(block.data() + i * rl, rl);
        if (!forOf(o, img)) continue;
        uint8_t* dst = keys[t].buf.data() + keys[t].used++ * es;
        if (plain) {
          size_t used = 0;
          for (auto& sl : o.plan) {
            size_t len = std::min(size_t(sl.len), kl - used);
            std::memcpy(dst + used, img.data() + sl.offset, len);
            used += len;
          }
          std::memset(dst + used, ' ', kl - used);
        } else {
          std::string k = keyOf(o, img);
          std::memcpy(dst, k.data(), kl);
        }
        io::putBe32(dst + kl, first + i);
      }
    }
    if (!got) break;
  }
  unsigned width = sortThreads ? sortThreads : std::max(1u, std::thread::hardware_concurrency());
  // each tag's keys sorted in a thread of its own (at most as many at once as allowed);
  // several tags at once are also laid out in pages there, to be written one after another,
  // while a single tag streams its pages into the file as they are laid out
  const bool apart = width > 1 && nt > 1;
  auto sortOne = [&](size_t t, LargeBuffer& room) {
    Keys& k = keys[t];
    k.perm = sortEntries(k.buf.data(), k.used, k.kl, tags[t].unique, room);
    if (!apart) return;
    room.reset();  // before the pages take their room
    k.pages = CdxFile::layTag(int(k.kl), tags[t].o->fill(), k.buf.data(), k.perm.data(), k.perm.size());
    k.buf.reset();
    std::vector<uint32_t>().swap(k.perm);
  };
  if (!apart) {
    LargeBuffer room;  // one sort room for every tag in turn
    for (size_t t = 0; t < nt; ++t) sortOne(t, room);
  } else {
    std::atomic<size_t> nextTag{0};
    std::exception_ptr failed;
    std::mutex failMx;
    auto worker = [&] {
      for (size_t t; (t = nextTag.fetch_add(1)) < nt;) {
        try {
          LargeBuffer room;
          sortOne(t, room);
        } catch (...) {  // out of memory: raised on this thread once every sort has ended
          std::lock_guard<std::mutex> l(failMx);
          if (!failed) failed = std::current_exception();
        }
      }
    };
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < std::min<size_t>(width, nt); ++w) pool.emplace_back(worker);
    for (auto& th : pool) th.join();
    if (failed) std::rethrow_exception(failed);
  }
  // the pages, one tag after another
  CdxFile::Guard g(bag, true);
  for (size_t t = 0; t < nt; ++t) {
    TagBuild& b = tags[t];
    OrderState& o = *b.o;
    Keys& k = keys[t];
    int idx = apart ? bag.addTag(b.name, b.keyText, b.forText, b.unique, b.descending, std::move(k.pages))
                    : bag.addTag(b.name, b.keyText, b.forText, o.keyLen, b.unique, b.descending,
                                 o.fill(), k.buf.data(), k.perm.data(), k.perm.size());
    k.buf.reset();
    std::vector<uint32_t>().swap(k.perm);
    o.bag = &bag;
    if (idx < 0) return false;
  }
  // a tag replaced by a later one moves the others in the directory
  for (auto& b : tags) b.o->tag = bag.findTag(b.name);
  return true;
}

bool WorkArea::orderCreate(std::string_view bagName, std::string_view tagName, std::string_view keyText,
                           BlockPtr keyBlock, bool unique, std::string_view forText, BlockPtr forBlock,
                           bool descending) {
  NewTag t{std::string(tagName), std::string(keyText), unique, std::string(forText), descending, keyBlock, forBlock};
  return orderCreate(bagName, std::vector<NewTag>{t});
}

bool WorkArea::orderCreate(std::string_view bagName, const std::vector<NewTag>& specs) {
  if (specs.empty()) return true;
  return guarded(false, [&] {
    flush();
    if (table_->readOnly()) {
      raiseDb(EG_READONLY, W("La tabla está abierta sólo para lectura"), table_->path(), "ORDCREATE");
      return false;
    }
    std::string name(bagName);
    if (name.empty()) name = replaceExtension(table_->path(), ".cdx");
    else if (!hasExtension(name)) name += ".cdx";
    std::vector<OrderState> states(specs.size());
    std::vector<TagBuild> builds;
    for (size_t i = 0; i < specs.size(); ++i) {
      const NewTag& sp = specs[i];
      OrderState& o = states[i];
      o.keyBlock = sp.keyBlock;
      o.forBlock = sp.forBlock;
      if (!parseOrder(o, sp.keyText, sp.forText)) return false;
      if (o.native) {
        o.keyLen = 0;
        if (o.nativeType == 'C') {
          for (auto& sl : o.plan) o.keyLen += sl.len;
        } else {
          o.keyLen = 8;
        }
      } else {
        Value v = evalOnImage(o.keyBlock, table_->blankRecord());
        o.keyLen = o.keyType == 'C' ? int(valueToKey(v, 'C', 240, true).size()) : 8;
      }
      if (o.keyLen < 1 || o.keyLen > 240) {
        raiseDb(EG_LIMIT, W("Longitud de clave no válida: ") + sp.keyText, table_->path(), "ORDCREATE");
        return false;
      }
      std::string tag = sp.tag.empty() ? fileBaseName(name) : sp.tag;
      if (tag.size() > 10) tag.resize(10);
      builds.push_back({&o, tag, sp.keyText, sp.forText, sp.unique, sp.descending || (cond.active && cond.descending)});
    }
    auto attached = [&]() -> CdxFile* {
      std::string existing = findPath(name);
      for (auto& b : bags_)
        if (!existing.empty() && b->path() == existing) return b.get();
      return nullptr;
    };
    CdxFile* bag = attached();
    bool done = false;
    if (!bag && !pathExists(name)) {
      // a missing file is built whole under its scratch name and put in place, so no other
      // handle ever attaches it without its tags; creators of one file take turns
      CreationLock lock(table_->fd());
      if (!pathExists(name)) {
        if (!createBag(pathForCreate(name), builds)) return false;
        bag = bags_.back().get();
        done = true;
      } else {
        // another handle put it in place while this one waited: tags just like the ones
        // asked for are taken as they stand
        if (!orderListAdd(name) || !(bag = attached())) return false;
        done = holdsTags(*bag, builds);
      }
    }
    if (!bag) {
      if (!orderListAdd(name) || !(bag = attached())) return false;
    }
    if (!done) {
      std::vector<std::string> before;
      for (const TagInfo& t : bag->tags()) before.push_back(t.name);
      if (!replaceTags(*bag, builds)) return false;
      // a tag created again moves to the end of the file and the ones after it move up:
      // the area's orders follow their tags by name
      for (auto& o : orders_)
        if (o.bag == bag) o.tag = bag->findTag(before[size_t(o.tag)]);
    }
    for (auto& o : states) o.bag = bag;
    rebuildOrderList(states);
    // a file read back from disk does not know its tags' fill bytes: the orders do
    for (auto& x : orders_)
      if (x.bag == bag) bag->setFill(x.tag, x.fill());
    order_ = orderNumber(builds.back().name);
    cond = CondSet{};
    goTop();
    return true;
  });
}

bool WorkArea::createBag(const std::string& path, std::vector<TagBuild>& builds) {
  std::string tmp = scratchName(path);
  OpenOutcome out;
  if (!CdxFile::createEmpty(tmp, out)) {
    raiseDb(EG_CREATE, out.message, path, "ORDCREATE", out.osCode);
    return false;
  }
  ScratchFile scratch{tmp};
  std::unique_ptr<CdxFile> nb = CdxFile::open(tmp, false, false, out);
  if (!nb) {
    raiseDb(EG_CREATE, out.message, path, "ORDCREATE", out.osCode);
    return false;
  }
  if (!buildTags(*nb, builds)) return false;
  table_->flush();
  {
    CdxFile::Guard g(*nb, true);
    nb->writeStamp(table_->recCount(false), sessionMarked_ ? format::kStampSession : 0);
  }
  std::string err;
  if (!nb->putInPlace(path, table_->shared(), err)) {
    raiseDb(EG_CREATE, err, path, "ORDCREATE");
    return false;
  }
  scratch.done = true;
  bags_.push_back(std::move(nb));
  return true;
}

bool WorkArea::holdsTags(CdxFile& bag, std::vector<TagBuild>& builds) {
  CdxFile::Guard g(bag, false);
  for (auto& b : builds) {
    int t = bag.findTag(b.name);
    if (t < 0) return false;
    const TagInfo& ti = bag.tags()[size_t(t)];
    if (ti.keyExpr != b.keyText || ti.forExpr != b.forText || ti.unique() != b.unique ||
        ti.descending != b.descending || ti.keyLen != b.o->keyLen)
      return false;
  }
  for (auto& b : builds) b.o->tag = bag.findTag(b.name);
  return true;
}

bool WorkArea::replaceTags(CdxFile& bag, std::vector<TagBuild>& builds) {
  // the tags go into a copy, which replaces the file whole: only while no other handle has
  // it attached, as those would go on keeping the file they hold
  if (!bag.tryExclusive()) {
    raiseDb(EG_SHARED,
            W("Se requiere uso exclusivo de la tabla para crear la etiqueta ") + builds.front().name +
                W(": su índice ") + fileName(bag.path()) + W(" está abierto en otra estación o ventana"),
            table_->path(), "ORDCREATE");
    return false;
  }
  SharedAgain shared{bag};
  std::string tmp = scratchName(bag.path()), err;
  std::unique_ptr<CdxFile> nb;
  {
    CdxFile::Guard g(bag, false);
    if (!bag.copyTo(tmp, err)) {
      raiseDb(EG_WRITE, err, bag.path(), "ORDCREATE");
      return false;
    }
  }
  ScratchFile scratch{tmp};
  OpenOutcome out;
  nb = CdxFile::open(tmp, false, false, out);
  if (!nb) {
    raiseDb(EG_WRITE, out.message, bag.path(), "ORDCREATE");
    return false;
  }
  // the copy read back does not know its tags' fill bytes: a tag replaced is read to free its pages
  for (const TagInfo& t : bag.tags())
    if (int i = nb->findTag(t.name); i >= 0) nb->setFill(i, t.fill);
  if (!buildTags(*nb, builds)) return false;
  table_->flush();
  {
    CdxFile::Guard g(*nb, true);
    CdxFile::Stamp st = nb->readStamp();
    uint32_t count = table_->recCount(false);
    if (!st.present || (st.state == 0 && st.count == count) || sessionMarked_)
      nb->writeStamp(count, sessionMarked_ ? format::kStampSession : 0);
  }
  if (!nb->flushToDisk() || !bag.replaceWith(std::move(nb), err)) {
    raiseDb(EG_WRITE, err.empty() ? W("Error de escritura del índice") : err, bag.path(), "ORDCREATE");
    return false;
  }
  scratch.done = true;
  return true;
}

}  // namespace rt::dbf
