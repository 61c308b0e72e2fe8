/*
 * Reads and edits a compound index file holding several B-tree tags plus a directory tree, whose
 * 10-byte keys are tag names and whose record numbers are tag header offsets. load decodes pages
 * into Node objects cached by file offset: leaves store keys compressed against the previous key
 * and the tag's fill byte, while interior pages store each child's highest key and record with the
 * child's offset. Callers wrap reads and writes in a Guard, which locks the header byte of a
 * shared file and reloads the directory when the on-disk change counter has moved; markWrite bumps
 * that counter on the first write. generation_ rises when cached pages or the tag list may have
 * changed, so holders of cursors can tell they are stale. layPages builds tags in bulk, and
 * insertIn and removeIn change one entry at a time, splitting or freeing pages while keeping the
 * leaf chain and the cached leaf counts in step.
 */
#include "dbf/cdx.h"

#include <algorithm>

#include "dbf/lockmap.h"
#include "dbf/path.h"
#include "format.h"
#include "io.h"
#include "rt/error.h"
#include "rt/text.h"
#include "rt/vars.h"

namespace rt::dbf {

using namespace io;

namespace {

using namespace format;
// hop, leafCounts, allocPage and the split and unlink code treat a link of either kNone or 0 as no
// page.
constexpr uint32_t kNone = kNoPage;

// The number of bits needed to hold x: 10 needs 4, 1000 needs 10, and 0 needs none.
int bitsFor(uint64_t x) {
  int b = 0;
  while (x) {
    ++b;
    x >>= 1;
  }
  return b;
}

// Directory keys are tag names in upper case, padded with spaces or cut to the directory's 10-byte
// key length.
std::string dirKey(std::string_view name) {
  std::string k = rt::upper(name);
  k.resize(10, ' ');
  return k;
}

}  // namespace

[[noreturn]] void CdxFile::corrupt(const char* what) const {
  throw Failure{EG_CORRUPTION, W("Índice dañado (") + W(what) + ")", path_};
}

CdxFile::~CdxFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Names are compared upper-cased with trailing spaces dropped; -1 when no tag matches.
int CdxFile::findTag(std::string_view name) const {
  std::string u = rt::upper(name);
  while (!u.empty() && u.back() == ' ') u.pop_back();
  for (size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i].name == u) return int(i);
  return -1;
}

// The fill byte is not read from the file, but load writes it into each entry's trailing
// compressed bytes. A change therefore invalidates every decoded page and leaf count, and the
// generation moves on so cursors into them are dropped.
void CdxFile::setFill(int tag, char fill) {
  TagInfo& t = tagRef(tag);
  if (t.fill != fill) {
    t.fill = fill;
    dropCaches();
    ++generation_;
  }
}

void CdxFile::dropCaches() {
  cache_.clear();
  counts_.clear();
}

// An out-of-range tag number is reported as a damaged index.
TagInfo& CdxFile::tagRef(int tag) {
  if (tag < 0 || size_t(tag) >= tags_.size()) corrupt("etiqueta inexistente");
  return tags_[size_t(tag)];
}

// Returns null with out filled in when the file can't be opened, or with status Damaged and the
// failure's text when its directory can't be read.
std::unique_ptr<CdxFile> CdxFile::open(std::string_view name, bool shared, bool readOnly, OpenOutcome& out) {
  std::string path;
  int fd = openForUse(name, shared, readOnly, out, path, W(" índice"));
  if (fd < 0) return nullptr;
  if (!shared) removeScratch(path);  // left by a rebuild that stopped part-way
  std::unique_ptr<CdxFile> f(new CdxFile);
  f->path_ = path;
  f->shared_ = shared;
  f->readOnly_ = readOnly;
  f->fd_ = fd;
  try {
    Guard g(*f, false);
    f->readDirectory();
  } catch (const Failure& e) {
    out.status = OpenStatus::Damaged;
    out.message = e.description;
    return nullptr;
  }
  return f;
}

// Writes a directory tag header followed by one page holding an empty root leaf. The root pointer
// is kTagHeader, the page right after the header, and the free list starts empty.
bool CdxFile::createEmpty(const std::string& path, OpenOutcome& out) {
  out = OpenOutcome{};
  out.file = path;
  int fd = createForWrite(path, out, W(" índice"));
  if (fd < 0) return false;
  uint8_t buf[kTagHeader + kPage];
  std::memset(buf, 0, sizeof buf);
  put32(buf, kTagHeader);
  put32(buf + kFreeListOffset, kNone);
  put16(buf + 12, kDirKeyLength);
  buf[14] = kOptCompactCompound | kOptDirectory;
  buf[15] = kSignature;
  // empty root leaf
  CdxFile tmp;
  tmp.dir_.keyLen = 10;
  Node n;
  n.attr = kAttrRoot | kAttrLeaf;
  tmp.encode(tmp.dir_, n, buf + kTagHeader);
  bool ok = pwriteAll(fd, buf, sizeof buf, 0);
  if (!ok) ::unlink(path.c_str());  // still under its lock: nobody has it open
  ::close(fd);
  if (!ok) {
    out.status = OpenStatus::IoError;
    out.message = W("No se puede crear el archivo índice");
  }
  return ok;
}

namespace {
// Read guards this process holds per index file: a write guard of another work area of
// this process must not wait for them (it would wait for itself).
std::unordered_map<std::string, int>& readersHere() {
  static std::unordered_map<std::string, int> m;
  return m;
}
}  // namespace

// Guards nest through depth_, and only the outermost locks and checks for changes. A read lock
// always waits. A write lock waits only when this process holds no read guard on the same path;
// otherwise it fails at once with EG_LOCK.
CdxFile::Guard::Guard(CdxFile& f, bool write) : f_(f) {
  if (f_.depth_++ > 0) return;
  f_.wrote_ = false;
  try {
    if (f_.shared_) {
      bool wait = !write || readersHere()[f_.path_] == 0;
      if (!ofdLock(f_.fd_, lockmap::kHeaderByte, 1, write ? F_WRLCK : F_RDLCK, wait))
        throw Failure{EG_LOCK, W("El índice está en uso en esta misma estación"), f_.path_};
      f_.locked_ = true;
      f_.readLocked_ = !write;
      if (!write) ++readersHere()[f_.path_];
    }
    // an exclusive handle is the only writer: its cached state stays valid
    if (!f_.shared_ && f_.dir_.keyLen != 0) return;
    // The 4-byte change counter at offset 8 shows whether another process wrote since the last
    // guard. When it moved, or nothing is loaded yet, the caches are dropped and the directory
    // read again.
    f_.size_ = fileSize(f_.fd_);
    if (f_.size_ < kTagHeader + kPage) f_.corrupt("archivo demasiado corto");
    uint8_t b[4];
    if (!preadAll(f_.fd_, b, 4, 8)) f_.corrupt("cabecera");
    uint32_t c = le32(b);
    if (c != f_.counter_ || f_.tags_.empty() || f_.dir_.keyLen == 0) {
      if (f_.shared_ || f_.dir_.keyLen == 0) {
        f_.counter_ = c;
        f_.dropCaches();
        ++f_.generation_;
        f_.readDirectory();
      }
    }
  } catch (...) {
    // A destructor does not run for a constructor that throws, so the lock, the reader count and
    // depth_ are undone here.
    if (f_.locked_) ofdLock(f_.fd_, lockmap::kHeaderByte, 1, F_UNLCK, false);
    if (f_.locked_ && f_.readLocked_) --readersHere()[f_.path_];
    f_.locked_ = f_.readLocked_ = false;
    --f_.depth_;
    throw;
  }
}

// Only the outermost guard releases. A guard under which anything was written bumps the
// generation, so cursors taken before the write are not reused.
CdxFile::Guard::~Guard() {
  if (--f_.depth_ > 0) return;
  if (f_.wrote_) {
    ++f_.generation_;
    f_.wrote_ = false;
  }
  if (f_.locked_) ofdLock(f_.fd_, lockmap::kHeaderByte, 1, F_UNLCK, false);
  if (f_.locked_ && f_.readLocked_) --readersHere()[f_.path_];
  f_.locked_ = f_.readLocked_ = false;
}

// off must be page-aligned with the whole header inside the file. Read here are the root page, key
// length (1 to 240), option byte and descending flag. From byte 512 come the key expression and,
// after its terminating zero, the for expression, kept only when option bit 8 is set.
TagInfo CdxFile::readTagHeader(uint32_t off, std::string name) {
  if (off % kPage || int64_t(off) + kTagHeader > size_) corrupt("cabecera de etiqueta");
  uint8_t h[kTagHeader];
  if (!preadAll(fd_, h, sizeof h, off)) corrupt("cabecera de etiqueta");
  TagInfo t;
  t.name = std::move(name);
  t.header = off;
  t.root = le32(h);
  t.keyLen = le16(h + 12);
  t.options = h[14];
  t.descending = le16(h + kDescendingOffset) != 0;
  if (t.keyLen < 1 || t.keyLen > 240) corrupt("longitud de clave");
  const char* pool = reinterpret_cast<const char*>(h + 512);
  size_t klen = strnlen(pool, 512);
  t.keyExpr.assign(pool, klen);
  if (klen + 1 < 512) t.forExpr.assign(pool + klen + 1, strnlen(pool + klen + 1, 512 - klen - 1));
  if (!(t.options & 8)) t.forExpr.clear();
  return t;
}

// Rebuilds tags_ by walking the directory tree from its first entry. Each key, with trailing
// spaces and zeros cut, is a tag name, and its record number is the offset of that tag's header.
void CdxFile::readDirectory() {
  size_ = fileSize(fd_);
  if (size_ < kTagHeader + kPage) corrupt("archivo demasiado corto");
  uint8_t h[16];
  if (!preadAll(fd_, h, 16, 0)) corrupt("cabecera");
  dir_ = TagInfo{};
  dir_.root = le32(h);
  dir_.keyLen = le16(h + 12);
  dir_.fill = ' ';
  if (dir_.keyLen != 10) corrupt("directorio de etiquetas");
  std::vector<TagInfo> old = std::move(tags_);
  tags_.clear();
  CdxCursor c;
  // More tags than the file has pages means a damaged directory, which bounds the walk.
  size_t guard = size_t(size_ / kPage) + 1;
  if (seekIn(dir_, "", 0, false, c, nullptr)) {
    do {
      uint32_t rec;
      std::string_view k = key(-1, c, &rec);
      std::string name(k);
      while (!name.empty() && (name.back() == ' ' || name.back() == 0)) name.pop_back();
      TagInfo t = readTagHeader(rec, name);
      // readTagHeader sets no fill, so each tag keeps the fill chosen earlier for a tag of the
      // same name.
      for (auto& o : old)
        if (o.name == t.name) t.fill = o.fill;
      tags_.push_back(std::move(t));
      if (tags_.size() > guard) corrupt("directorio de etiquetas");
    } while (next(-1, c));
  }
  // Tags are numbered by their header's place in the file, not by name, so adding or removing a
  // tag can change other tags' numbers.
  std::sort(tags_.begin(), tags_.end(), [](const TagInfo& a, const TagInfo& b) { return a.header < b.header; });
}

// The first write under a guard bumps the change counter on disk ahead of the write it comes with,
// so the next guard of another shared handle reloads. Later writes under the same guard skip this.
void CdxFile::markWrite() {
  if (wrote_) return;
  ++counter_;
  uint8_t b[4];
  put32(b, counter_);
  if (!pwriteAll(fd_, b, 4, kCounterOffset)) throw Failure{EG_WRITE, W("Error de escritura del índice"), path_};
  wrote_ = true;
}

// The directory keeps only its root pointer, at offset 0.
void CdxFile::writeTagHeader(const TagInfo& t) {
  markWrite();
  if (&t == &dir_) {
    uint8_t b[4];
    put32(b, t.root);
    if (!pwriteAll(fd_, b, 4, 0)) throw Failure{EG_WRITE, W("Error de escritura del índice"), path_};
    return;
  }
  // Only the unique and for options are kept beside the compact compound flag. The key expression
  // is cut to 250 bytes and the for expression to what fits after it in the pool; each stored
  // length counts its terminating zero.
  uint8_t h[kTagHeader];
  std::memset(h, 0, sizeof h);
  put32(h, t.root);
  put32(h + 4, kNone);
  put16(h + 12, uint16_t(t.keyLen));
  h[14] = uint8_t(kOptCompactCompound | (t.options & (kOptUnique | kOptFor)));
  h[15] = kSignature;
  put16(h + kDescendingOffset, t.descending ? 1 : 0);
  size_t kl = std::min(t.keyExpr.size(), size_t(250));
  size_t fl = std::min(t.forExpr.size(), size_t(kExprPool - 2 - kl - 1));
  std::memcpy(h + kExprPool, t.keyExpr.data(), kl);
  std::memcpy(h + kExprPool + kl + 1, t.forExpr.data(), fl);
  put16(h + kForLengthOffset, uint16_t(fl + 1));
  put16(h + kKeyLengthOffset, uint16_t(kl + 1));
  if (!pwriteAll(fd_, h, sizeof h, t.header)) throw Failure{EG_WRITE, W("Error de escritura del índice"), path_};
}

// Returns the decoded page at off, taken from the cache only when it was decoded with this tag's
// key length and fill. Offsets must be page-aligned, past the first header and inside the file.
CdxFile::NodePtr CdxFile::load(const TagInfo& t, uint32_t off) {
  auto it = cache_.find(off);
  // a damaged file may lead two tags to one page: a page is only reused with its layout
  if (it != cache_.end() && it->second->keyLen == t.keyLen && it->second->fill == t.fill) return it->second;
  if (off % kPage || off < uint32_t(kTagHeader) || int64_t(off) + kPage > size_) corrupt("puntero de página");
  uint8_t p[kPage];
  if (!preadAll(fd_, p, kPage, off)) corrupt("lectura de página");
  auto n = std::make_shared<Node>();
  n->keyLen = t.keyLen;
  n->fill = t.fill;
  // only the root and leaf bits mean anything here; other writers set further bits
  n->attr = le16(p) & (kAttrRoot | kAttrLeaf);
  n->n = le16(p + 2);
  n->left = le32(p + 4);
  n->right = le32(p + 8);
  const int kl = t.keyLen;
  if (n->leaf()) {
    // Bytes 20 to 23 give the bit widths of the record number, duplicate count and trailing count,
    // and the bytes each entry takes; bytes 14, 18 and 19 hold their masks.
    int bytesPer = p[23], recBits = p[20], dupBits = p[21], trailBits = p[22];
    if (bytesPer < 1 || bytesPer > 8 || recBits > 32 || dupBits > 16 || trailBits > 16 ||
        recBits + dupBits + trailBits > bytesPer * 8 || kLeafHeader + n->n * bytesPer > kPage)
      corrupt("página hoja");
    uint64_t recMask = le32(p + 14), dupMask = p[18], trailMask = p[19];
    // A mask byte holds at most 8 bits, so wider counts get their mask from the bit count.
    if (dupBits > 8) dupMask = (uint64_t(1) << dupBits) - 1;
    if (trailBits > 8) trailMask = (uint64_t(1) << trailBits) - 1;
    n->keys.resize(size_t(n->n) * size_t(kl));
    n->recs.resize(size_t(n->n));
    // Entry infos follow the leaf header, while key bytes are packed from the page's end toward
    // them. Example: key length 6, fill space, previous key ABCD plus two spaces, dup 3 and trail
    // 2: one byte X is stored and the key becomes ABCX plus two spaces.
    int pos = kPage;
    const int infoEnd = kLeafHeader + n->n * bytesPer;
    for (int i = 0; i < n->n; ++i) {
      uint64_t info = 0;
      for (int b = 0; b < bytesPer; ++b) info |= uint64_t(p[kLeafHeader + i * bytesPer + b]) << (8 * b);
      uint32_t rec = uint32_t(info & recMask);
      int dup = int((info >> recBits) & dupMask);
      int trail = int((info >> (recBits + dupBits)) & trailMask);
      if (dup + trail > kl || (i == 0 && dup > 0)) corrupt("clave comprimida");
      int stored = kl - dup - trail;
      pos -= stored;
      if (pos < infoEnd) corrupt("clave comprimida");
      char* k = n->keys.data() + size_t(i) * size_t(kl);
      if (dup) std::memcpy(k, k - kl, size_t(dup));
      std::memcpy(k + dup, p + pos, size_t(stored));
      std::memset(k + dup + stored, t.fill, size_t(trail));
      n->recs[size_t(i)] = rec;
      // entries ascend strictly (key, then record): what keeps every walk finite
      if (i > 0) {
        int r = std::memcmp(k - kl, k, size_t(kl));
        if (r > 0 || (r == 0 && n->recs[size_t(i) - 1] >= rec)) corrupt("orden de claves");
      }
    }
  } else {
    // Interior entries hold the full key, then the record number and the child offset, both
    // big-endian.
    int es = kl + 8;
    if (n->n * es > kInteriorRoom) corrupt("página interior");
    n->keys.resize(size_t(n->n) * size_t(kl));
    n->recs.resize(size_t(n->n));
    n->child.resize(size_t(n->n));
    for (int i = 0; i < n->n; ++i) {
      const uint8_t* e = p + kNodeHeader + i * es;
      std::memcpy(n->keys.data() + size_t(i) * size_t(kl), e, size_t(kl));
      n->recs[size_t(i)] = be32(e + kl);
      n->child[size_t(i)] = be32(e + kl + 4);
    }
  }
  // Past 50000 pages the whole cache is dropped at once; nodes already handed out stay alive
  // through their shared pointers.
  if (cache_.size() > 50000) cache_.clear();
  cache_[off] = n;
  return n;
}

// Lays n out into p; false when it doesn't fit. In a leaf, the duplicate and trailing counts take
// kb bits each, enough for values up to the key length. Record numbers take the rest of the fewest
// whole bytes that hold the highest record, up to 32 bits. Example: key length 10 gives kb 4;
// record 1000 needs 10 bits, so entries take 3 bytes and recBits is 16.
bool CdxFile::encode(const TagInfo& t, const Node& n, uint8_t* p) {
  std::memset(p, 0, kPage);
  put16(p, n.attr);
  put16(p + 2, uint16_t(n.n));
  put32(p + 4, n.left);
  put32(p + 8, n.right);
  const int kl = t.keyLen;
  if (!n.leaf()) {
    if (n.n * (kl + 8) > kInteriorRoom) return false;
    for (int i = 0; i < n.n; ++i) {
      uint8_t* e = p + kNodeHeader + i * (kl + 8);
      std::memcpy(e, n.keys.data() + size_t(i) * size_t(kl), size_t(kl));
      putBe32(e + kl, n.recs[size_t(i)]);
      putBe32(e + kl + 4, n.child[size_t(i)]);
    }
    return true;
  }
  int kb = bitsFor(uint64_t(kl));
  uint32_t maxRec = 1;
  for (uint32_t r : n.recs) maxRec = std::max(maxRec, r);
  int rb = bitsFor(maxRec);
  int bytesPer = (rb + 2 * kb + 7) / 8;
  int recBits = std::min(32, bytesPer * 8 - 2 * kb);
  if (bytesPer > 8) return false;
  int pos = kPage;
  const int infoEnd = kLeafHeader + n.n * bytesPer;
  if (infoEnd > kPage) return false;
  for (int i = 0; i < n.n; ++i) {
    const char* k = n.keys.data() + size_t(i) * size_t(kl);
    // Trailing fill is counted first and the shared prefix is then limited to what is left, so the
    // stored part is never negative.
    int trail = 0;
    while (trail < kl && k[kl - 1 - trail] == t.fill) ++trail;
    int dup = 0;
    if (i > 0) {
      const char* pk = k - kl;
      while (dup < kl && pk[dup] == k[dup]) ++dup;
    }
    dup = std::min(dup, kl - trail);
    int stored = kl - dup - trail;
    pos -= stored;
    if (pos < infoEnd) return false;
    std::memcpy(p + pos, k + dup, size_t(stored));
    uint64_t info = uint64_t(n.recs[size_t(i)]) | (uint64_t(dup) << recBits) | (uint64_t(trail) << (recBits + kb));
    for (int b = 0; b < bytesPer; ++b) p[kLeafHeader + i * bytesPer + b] = uint8_t(info >> (8 * b));
  }
  // Bytes 12 and 13 hold the free room left between the entry infos and the packed keys.
  put16(p + 12, uint16_t(pos - infoEnd));
  put32(p + 14, recBits >= 32 ? 0xFFFFFFFFu : ((1u << recBits) - 1));
  p[18] = uint8_t((1u << kb) - 1);
  p[19] = uint8_t((1u << kb) - 1);
  p[20] = uint8_t(recBits);
  p[21] = uint8_t(kb);
  p[22] = uint8_t(kb);
  p[23] = uint8_t(bytesPer);
  return true;
}

// A node that won't encode is reported as a damaged index. The node itself becomes the cached
// page, so it must not change afterwards; each edit below works on a copy of a loaded node.
void CdxFile::store(const TagInfo& t, uint32_t off, const NodePtr& n) {
  uint8_t p[kPage];
  if (!encode(t, *n, p)) corrupt("página llena");
  markWrite();
  if (!pwriteAll(fd_, p, kPage, off)) throw Failure{EG_WRITE, W("Error de escritura del índice"), path_};
  if (int64_t(off) + kPage > size_) size_ = int64_t(off) + kPage;
  n->keyLen = t.keyLen;
  n->fill = t.fill;
  cache_[off] = n;
}

// The head of the free list at offset 4 is taken when it names a usable page, and the link in that
// page's first bytes becomes the new head. Otherwise the page at the page-rounded end of the file
// is handed out, which only moves size_ until that page is stored.
uint32_t CdxFile::allocPage() {
  uint8_t b[4];
  if (!preadAll(fd_, b, 4, 4)) corrupt("cabecera");
  uint32_t head = le32(b);
  if (head != kNone && head != 0 && head % kPage == 0 && head >= uint32_t(kTagHeader) && int64_t(head) + kPage <= size_) {
    uint8_t nb[4];
    if (!preadAll(fd_, nb, 4, head)) corrupt("lista libre");
    markWrite();
    if (!pwriteAll(fd_, nb, 4, 4)) throw Failure{EG_WRITE, W("Error de escritura del índice"), path_};
    cache_.erase(head);
    return head;
  }
  uint32_t off = uint32_t((size_ + kPage - 1) / kPage * kPage);
  size_ = int64_t(off) + kPage;
  return off;
}

// The page is cleared and given the old head as its link, then becomes the head itself. The page
// is written before the head, and the head is not written when the page write fails.
void CdxFile::freePage(uint32_t off) {
  uint8_t b[4];
  if (!preadAll(fd_, b, 4, 4)) corrupt("cabecera");
  uint8_t p[kPage];
  std::memset(p, 0, kPage);
  std::memcpy(p, b, 4);
  markWrite();
  uint8_t h[4];
  put32(h, off);
  if (!pwriteAll(fd_, p, kPage, off) || !pwriteAll(fd_, h, 4, 4))
    throw Failure{EG_WRITE, W("Error de escritura del índice"), path_};
  cache_.erase(off);
}

// Frees a subtree's pages, children before parent; the depth limit turns a looping tree into a
// damaged index.
void CdxFile::freeTree(const TagInfo& t, uint32_t off, int depth) {
  if (depth > kMaxDepth) corrupt("profundidad");
  NodePtr n = load(t, off);
  if (!n->leaf())
    for (uint32_t c : n->child) freeTree(t, c, depth + 1);
  freePage(off);
}

namespace {
// First index in [0, n) whose entry satisfies pred (monotonic), n when none.
template <class P>
int lowerIndex(int n, P pred) {
  int lo = 0, hi = n;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (pred(mid)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}
}  // namespace

// Finds the first entry at or past (key, recno), or with upper the first entry past them. A key
// shorter than the key length compares as a prefix: entries starting with it count as at the
// target when seeking lower and before it when seeking upper, whatever their record. Example:
// entries ABC/5 and ABD/2 with key AB: lower stops at ABC/5, upper goes past ABD/2.
bool CdxFile::seekIn(TagInfo& t, std::string_view key, uint32_t recno, bool upper, CdxCursor& c,
                     std::vector<std::pair<uint32_t, int>>* path) {
  const int kl = t.keyLen;
  const size_t L = std::min(key.size(), size_t(kl));
  uint32_t off = t.root;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    NodePtr n = load(t, off);
    auto pred = [&](int i) {
      int r = L ? std::memcmp(n->keys.data() + size_t(i) * size_t(kl), key.data(), L) : 0;
      if (r != 0) return r > 0;
      if (L < size_t(kl)) return !upper;
      return upper ? n->recs[size_t(i)] > recno : n->recs[size_t(i)] >= recno;
    };
    int i = lowerIndex(n->n, pred);
    if (n->leaf()) {
      c = CdxCursor{off, i};
      // With a path, as in insert and remove, the place may be one past the leaf's last entry.
      // Otherwise the search moves on to the next leaf, since removeIn leaves a parent's high key
      // as it was and it can exceed the leaf's last key.
      if (path || i < n->n) return true;
      return hop(t, c, true);
    }
    if (n->n == 0) corrupt("página interior vacía");
    // Past every high key no entry lies at or after the target. Insert and remove go down the last
    // child instead, so a new largest key is added at its end.
    if (i == n->n) {
      if (!path) return false;
      i = n->n - 1;
    }
    if (path) path->push_back({off, i});
    off = n->child[size_t(i)];
  }
  corrupt("profundidad");
}

bool CdxFile::seekBound(int tag, std::string_view key, uint32_t recno, bool upper, CdxCursor& c) {
  return seekIn(tagRef(tag), key, recno, upper, c, nullptr);
}

bool CdxFile::first(int tag, CdxCursor& c) { return seekIn(tagRef(tag), "", 0, false, c, nullptr); }

// When the rightmost leaf is empty, idx is -1 and hop looks left; false when the tag has no entry
// at all.
bool CdxFile::last(int tag, CdxCursor& c) {
  TagInfo& t = tagRef(tag);
  uint32_t off = edgeLeaf(t, true);
  c = CdxCursor{off, load(t, off)->n - 1};
  return c.idx >= 0 || hop(t, c, false);
}

// Follows the first or last child down to the leftmost or rightmost leaf.
uint32_t CdxFile::edgeLeaf(const TagInfo& t, bool last) {
  uint32_t off = t.root;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    NodePtr n = load(t, off);
    if (n->leaf()) return off;
    if (n->n == 0) corrupt("página interior vacía");
    off = last ? n->child.back() : n->child.front();
  }
  corrupt("profundidad");
}

// Moves c along the leaf chain to the nearest entry of the next leaf to the right or to
// the left, passing empty leaves; false past the tag's edge. A chain cut short, looping or
// out of key order is a damaged file.
bool CdxFile::hop(const TagInfo& t, CdxCursor& c, bool right) {
  NodePtr from = load(t, c.leaf);
  NodePtr seen = from->n ? from : nullptr;  // the page holding the entry hopped from
  uint32_t off = c.leaf;
  // The page count bounds the walk, and a link back to the page itself is caught at once.
  size_t budget = size_t(size_ / kPage) + 1;
  for (;;) {
    uint32_t to = right ? from->right : from->left;
    if (to == kNone || to == 0) {
      // the chain ends only at the tree's edge leaf: a cut link is not the end
      if (off != edgeLeaf(t, right)) corrupt("cadena de páginas cortada");
      return false;
    }
    if (to == off || --budget == 0) corrupt("cadena de páginas");
    NodePtr n = load(t, to);
    if (!n->leaf()) corrupt("cadena de páginas");
    if (n->n) {
      // Order is checked against the page the hop started from, when it holds entries; the empty
      // pages passed in between hold nothing to compare.
      bool inOrder = !seen || (right ? ascends(t, *seen, seen->n - 1, *n, 0) : ascends(t, *n, n->n - 1, *seen, 0));
      if (!inOrder) corrupt("cadena de páginas");
      c = CdxCursor{to, right ? 0 : n->n - 1};
      return true;
    }
    off = to;
    from = n;
  }
}

bool CdxFile::ascends(const TagInfo& t, const Node& a, int i, const Node& b, int j) const {
  const size_t kl = size_t(t.keyLen);
  int r = std::memcmp(a.keys.data() + size_t(i) * kl, b.keys.data() + size_t(j) * kl, kl);
  return r < 0 || (r == 0 && a.recs[size_t(i)] < b.recs[size_t(j)]);
}

// tag -1 walks the directory tree instead of a tag.
bool CdxFile::step(int tag, CdxCursor& c, bool forward) {
  TagInfo& t = tag < 0 ? dir_ : tagRef(tag);
  c.idx += forward ? 1 : -1;
  if (c.idx >= 0 && c.idx < load(t, c.leaf)->n) return true;
  return hop(t, c, forward);
}

bool CdxFile::next(int tag, CdxCursor& c) { return step(tag, c, true); }
bool CdxFile::prev(int tag, CdxCursor& c) { return step(tag, c, false); }

std::string_view CdxFile::key(int tag, const CdxCursor& c, uint32_t* recno) {
  TagInfo& t = tag < 0 ? dir_ : tagRef(tag);
  NodePtr n = load(t, c.leaf);
  if (c.idx < 0 || c.idx >= n->n) corrupt("cursor");
  if (recno) *recno = n->recs[size_t(c.idx)];
  // the node stays alive in the cache for the caller's immediate use
  return std::string_view(n->keys.data() + size_t(c.idx) * size_t(t.keyLen), size_t(t.keyLen));
}

// Reads only a page already in the cache and never touches the file. It returns 0 when the page is
// absent, not a leaf, of another key length, or when the index is off the page.
uint32_t CdxFile::recnoAt(int tag, const CdxCursor& c) {
  auto it = cache_.find(c.leaf);
  if (it == cache_.end() || c.idx < 0 || c.idx >= it->second->n || !it->second->leaf() ||
      it->second->keyLen != tagRef(tag).keyLen)
    return 0;
  return it->second->recs[size_t(c.idx)];
}

size_t CdxFile::LeafCounts::find(uint32_t leaf) const {
  return size_t(std::find(off.begin(), off.end(), leaf) - off.begin());
}

// Lists the tag's leaves in chain order with their entry counts, cached by header offset until
// dropCaches. Only each page's header is read, and the chain is checked as in hop: leaves only, no
// self link, bounded length, and an end only at the rightmost leaf.
const CdxFile::LeafCounts& CdxFile::leafCounts(const TagInfo& t) {
  auto it = counts_.find(t.header);
  if (it != counts_.end()) return it->second;
  uint32_t off = edgeLeaf(t, false);
  // Along the chain only the page headers are read, many pages at a time: the leaves
  // of a tag mostly follow one another in the file.
  constexpr int64_t kChunk = 128 * kPage;
  LeafCounts lc;
  std::string buf;
  int64_t at = -1;
  size_t budget = size_t(size_ / kPage) + 1;
  for (;;) {
    if (off % kPage || off < uint32_t(kTagHeader) || int64_t(off) + kPage > size_) corrupt("puntero de página");
    // A new chunk is read when the next leaf lies outside the buffer; it starts at that leaf and
    // stops at the file's end.
    if (at < 0 || int64_t(off) < at || int64_t(off) + kPage > at + int64_t(buf.size())) {
      buf.resize(size_t(std::min(kChunk, size_ - int64_t(off))));
      if (!preadAll(fd_, buf.data(), buf.size(), off)) corrupt("lectura de página");
      at = off;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(buf.data()) + (int64_t(off) - at);
    uint32_t n = le16(p + 2);
    if (!(le16(p) & kAttrLeaf) || kLeafHeader + n > uint32_t(kPage)) corrupt("cadena de páginas");
    lc.off.push_back(off);
    lc.n.push_back(n);
    uint32_t r = le32(p + 8);
    if (r == kNone || r == 0) {
      if (off != edgeLeaf(t, true)) corrupt("cadena de páginas cortada");
      break;
    }
    if (r == off || --budget == 0) corrupt("cadena de páginas");
    off = r;
  }
  return counts_[t.header] = std::move(lc);
}

// Takes the tag's cached counts out of the map for an edit to adjust, and putCounts puts them
// back. Counts an edit can't follow are left out and built again on their next use.
std::unique_ptr<CdxFile::LeafCounts> CdxFile::takeCounts(const TagInfo& t) {
  auto it = counts_.find(t.header);
  if (it == counts_.end()) return nullptr;
  auto c = std::make_unique<LeafCounts>(std::move(it->second));
  counts_.erase(it);
  return c;
}

void CdxFile::putCounts(const TagInfo& t, std::unique_ptr<LeafCounts> c) {
  if (c) counts_[t.header] = std::move(*c);
}

// Counts entries from a to b, both included; b must lie in a's leaf or in a leaf to its right.
// Example: a at index 3 of a 10-entry leaf, one 7-entry leaf between, b at index 1: 7 + 7 + 2 =
// 16. Within one leaf, b before a gives 0.
uint64_t CdxFile::countBetween(int tag, const CdxCursor& a, const CdxCursor& b) {
  TagInfo& t = tagRef(tag);
  if (a.leaf == b.leaf) return b.idx >= a.idx ? uint64_t(b.idx - a.idx + 1) : 0;
  const LeafCounts& lc = leafCounts(t);
  size_t i = lc.find(a.leaf);
  if (i == lc.off.size() || a.idx < 0 || uint32_t(a.idx) >= lc.n[i]) corrupt("cadena de páginas");
  uint64_t n = uint64_t(lc.n[i] - uint32_t(a.idx));
  for (++i; i < lc.off.size(); ++i) {
    if (lc.off[i] == b.leaf) return n + uint64_t(b.idx + 1);
    n += lc.n[i];
  }
  corrupt("cadena de páginas");
}

// c's 1-based place in the whole tag; 0 when the tag is empty.
uint64_t CdxFile::positionOf(int tag, const CdxCursor& c) {
  CdxCursor f;
  if (!first(tag, f)) return 0;
  return countBetween(tag, f, c);
}

// Moves c count entries to the right, passing whole leaves by their counts. Example: at index 7 of
// a 10-entry leaf, moving 5 spends 3 to reach the next leaf's first entry, leaving 2. c ends at
// index 2 there when that leaf holds more than 2 entries.
bool CdxFile::advance(int tag, CdxCursor& c, uint64_t count) {
  TagInfo& t = tagRef(tag);
  NodePtr n = load(t, c.leaf);
  uint64_t avail = uint64_t(n->n - 1 - c.idx);
  if (count <= avail) {
    c.idx += int(count);
    return true;
  }
  const LeafCounts& lc = leafCounts(t);
  size_t i = lc.find(c.leaf);
  if (i == lc.off.size()) corrupt("cadena de páginas");
  count -= avail + 1;  // entries to pass in the leaves after this one
  for (++i; i < lc.off.size(); ++i) {
    if (count < lc.n[i]) {
      c = CdxCursor{lc.off[i], int(count)};
      return true;
    }
    count -= lc.n[i];
  }
  // the end: the cursor stays on the last entry
  for (i = lc.off.size(); i-- > 0;)
    if (lc.n[i]) {
      c = CdxCursor{lc.off[i], int(lc.n[i]) - 1};
      break;
    }
  return false;
}

// Copies child's last key and record into the parent entry that path[level] points at. It climbs
// while the changed entry is its page's last, since that page's high key changed too, and stops as
// soon as an entry already matches.
void CdxFile::fixHighKeys(TagInfo& t, std::vector<std::pair<uint32_t, int>>& path, size_t level, const Node& child) {
  const size_t kl = size_t(t.keyLen);
  const Node* ch = &child;
  NodePtr keep;
  for (size_t lv = level + 1; lv-- > 0;) {
    if (ch->n == 0) return;
    auto [pOff, idx] = path[lv];
    auto p = std::make_shared<Node>(*load(t, pOff));
    const char* hk = ch->keys.data() + size_t(ch->n - 1) * kl;
    uint32_t hr = ch->recs[size_t(ch->n - 1)];
    char* pk = p->keys.data() + size_t(idx) * kl;
    if (std::memcmp(pk, hk, kl) == 0 && p->recs[size_t(idx)] == hr) return;
    std::memcpy(pk, hk, kl);
    p->recs[size_t(idx)] = hr;
    store(t, pOff, p);
    if (idx != p->n - 1) return;
    keep = p;
    ch = keep.get();
  }
}

// After the child at path[level] splits, the parent's entry for it points at the left half with
// that half's high key, and an entry for the right half goes just after it.
void CdxFile::insertInterior(TagInfo& t, std::vector<std::pair<uint32_t, int>>& path, size_t level, uint32_t leftOff,
                             const Node& leftNode, uint32_t rightOff, const Node& rightNode) {
  const size_t kl = size_t(t.keyLen);
  auto hk = [&](const Node& n) { return std::string(n.keys.data() + size_t(n.n - 1) * kl, kl); };
  auto [pOff, idx] = path[level];
  auto p = std::make_shared<Node>(*load(t, pOff));
  std::memcpy(p->keys.data() + size_t(idx) * kl, hk(leftNode).data(), kl);
  p->recs[size_t(idx)] = leftNode.recs.back();
  p->child[size_t(idx)] = leftOff;
  p->keys.insert(size_t(idx + 1) * kl, hk(rightNode));
  p->recs.insert(p->recs.begin() + idx + 1, rightNode.recs.back());
  p->child.insert(p->child.begin() + idx + 1, rightOff);
  p->n++;
  // An overfull parent splits by count: the old page keeps the left half and loses its root bit,
  // and the split climbs. Splitting the root puts a new two-entry root above it, recorded in the
  // tag header.
  int cap = kInteriorRoom / (t.keyLen + 8);
  if (p->n <= cap) {
    store(t, pOff, p);
    // A new last entry changes this page's high key, which the pages above must show.
    if (idx + 1 == p->n - 1 && level > 0) fixHighKeys(t, path, level - 1, *p);
    return;
  }
  int mid = p->n / 2;
  auto l = std::make_shared<Node>(), r = std::make_shared<Node>();
  l->attr = r->attr = 0;
  l->n = mid;
  r->n = p->n - mid;
  l->keys = p->keys.substr(0, size_t(mid) * kl);
  r->keys = p->keys.substr(size_t(mid) * kl);
  l->recs.assign(p->recs.begin(), p->recs.begin() + mid);
  r->recs.assign(p->recs.begin() + mid, p->recs.end());
  l->child.assign(p->child.begin(), p->child.begin() + mid);
  r->child.assign(p->child.begin() + mid, p->child.end());
  uint32_t rOff = allocPage();
  l->left = p->left;
  l->right = rOff;
  r->left = pOff;
  r->right = p->right;
  // the new page first, then the page that links it in, then the back link: a kill
  // between two writes leaves a chain that still ascends
  store(t, rOff, r);
  store(t, pOff, l);
  if (r->right != kNone && r->right != 0) {
    auto rn = std::make_shared<Node>(*load(t, r->right));
    rn->left = rOff;
    store(t, r->right, rn);
  }
  if (level == 0) {
    uint32_t newRoot = allocPage();
    auto root = std::make_shared<Node>();
    root->attr = kAttrRoot;
    root->n = 2;
    root->keys = hk(*l) + hk(*r);
    root->recs = {l->recs.back(), r->recs.back()};
    root->child = {pOff, rOff};
    store(t, newRoot, root);
    t.root = newRoot;
    writeTagHeader(t);
  } else {
    insertInterior(t, path, level - 1, pOff, *l, rOff, *r);
  }
}

// Adds (key, recno), with the key cut or padded with fill to the key length, at the place the seek
// finds. The leaf is stored as is when it still encodes; otherwise it splits into two halves by
// entry count.
void CdxFile::insertIn(TagInfo& t, std::string_view key, uint32_t recno) {
  const size_t kl = size_t(t.keyLen);
  std::string k(key.substr(0, kl));
  k.resize(kl, t.fill);
  std::vector<std::pair<uint32_t, int>> path;
  CdxCursor c;
  seekIn(t, k, recno, false, c, &path);
  auto counts = takeCounts(t);
  size_t at = counts ? counts->find(c.leaf) : 0;
  // Leaf counts that don't list this leaf are dropped rather than corrected.
  if (counts && at == counts->off.size()) counts.reset();
  auto n = std::make_shared<Node>(*load(t, c.leaf));
  int i = c.idx;
  bool atEnd = i == n->n;
  n->keys.insert(size_t(i) * kl, k);
  n->recs.insert(n->recs.begin() + i, recno);
  n->n++;
  uint8_t page[kPage];
  if (encode(t, *n, page)) {
    store(t, c.leaf, n);
    // An entry added at the leaf's end is its new high key.
    if (atEnd && !path.empty()) fixHighKeys(t, path, path.size() - 1, *n);
    if (counts) counts->n[at]++;
    putCounts(t, std::move(counts));
    return;
  }
  int mid = n->n / 2;
  auto l = std::make_shared<Node>(), r = std::make_shared<Node>();
  l->attr = r->attr = kAttrLeaf;
  l->n = mid;
  r->n = n->n - mid;
  l->keys = n->keys.substr(0, size_t(mid) * kl);
  r->keys = n->keys.substr(size_t(mid) * kl);
  l->recs.assign(n->recs.begin(), n->recs.begin() + mid);
  r->recs.assign(n->recs.begin() + mid, n->recs.end());
  uint32_t rOff = allocPage();
  // The halves of a split root leaf start a new chain, whatever links the old root held.
  l->left = n->root() ? kNone : n->left;
  l->right = rOff;
  r->left = c.leaf;
  r->right = n->root() ? kNone : n->right;
  // the new page first, then the page that links it in, then the back link
  store(t, rOff, r);
  store(t, c.leaf, l);
  if (r->right != kNone && r->right != 0) {
    auto rn = std::make_shared<Node>(*load(t, r->right));
    rn->left = rOff;
    store(t, r->right, rn);
  }
  if (path.empty()) {
    uint32_t newRoot = allocPage();
    auto root = std::make_shared<Node>();
    root->attr = kAttrRoot;
    root->n = 2;
    root->keys = l->keys.substr(size_t(l->n - 1) * kl) + r->keys.substr(size_t(r->n - 1) * kl);
    root->recs = {l->recs.back(), r->recs.back()};
    root->child = {c.leaf, rOff};
    store(t, newRoot, root);
    t.root = newRoot;
    writeTagHeader(t);
  } else {
    insertInterior(t, path, path.size() - 1, c.leaf, *l, rOff, *r);
  }
  // The counts keep chain order: the left half stays in the leaf's slot and the right half comes
  // right after it.
  if (counts) {
    counts->n[at] = uint32_t(l->n);
    counts->off.insert(counts->off.begin() + std::ptrdiff_t(at + 1), rOff);
    counts->n.insert(counts->n.begin() + std::ptrdiff_t(at + 1), uint32_t(r->n));
  }
  putCounts(t, std::move(counts));
}

// Removes the entry exactly matching the key, cut or padded as in insertIn, and recno; false when
// there is none. Parents keep their high keys, which still lie at or above every entry below them.
bool CdxFile::removeIn(TagInfo& t, std::string_view key, uint32_t recno) {
  const size_t kl = size_t(t.keyLen);
  std::string k(key.substr(0, kl));
  k.resize(kl, t.fill);
  std::vector<std::pair<uint32_t, int>> path;
  CdxCursor c;
  seekIn(t, k, recno, false, c, &path);
  NodePtr cur = load(t, c.leaf);
  if (c.idx >= cur->n || cur->recs[size_t(c.idx)] != recno ||
      std::memcmp(cur->keys.data() + size_t(c.idx) * kl, k.data(), kl) != 0)
    return false;
  auto counts = takeCounts(t);
  size_t at = counts ? counts->find(c.leaf) : 0;
  // Counts are dropped when they don't list the leaf or already show it empty.
  if (counts && (at == counts->off.size() || counts->n[at] == 0)) counts.reset();
  auto n = std::make_shared<Node>(*cur);
  n->keys.erase(size_t(c.idx) * kl, kl);
  n->recs.erase(n->recs.begin() + c.idx);
  n->n--;
  if (n->n > 0 || path.empty()) {
    store(t, c.leaf, n);
    if (counts) counts->n[at]--;
    putCounts(t, std::move(counts));
    return true;
  }
  // the leaf is empty: unlink it and drop it from its parents
  uint32_t off = c.leaf;
  // Links the pages on each side of x to each other, dropping x from its chain.
  auto unlinkNode = [&](const Node& x) {
    if (x.left != kNone && x.left != 0) {
      auto ln = std::make_shared<Node>(*load(t, x.left));
      ln->right = x.right;
      store(t, x.left, ln);
    }
    if (x.right != kNone && x.right != 0) {
      auto rn = std::make_shared<Node>(*load(t, x.right));
      rn->left = x.left;
      store(t, x.right, rn);
    }
  };
  unlinkNode(*n);
  freePage(off);
  if (counts) {
    counts->off.erase(counts->off.begin() + std::ptrdiff_t(at));
    counts->n.erase(counts->n.begin() + std::ptrdiff_t(at));
  }
  // Each parent loses the entry for the page freed below it. A parent left empty is unlinked and
  // freed in turn, up to the root.
  for (size_t lv = path.size(); lv-- > 0;) {
    auto [pOff, idx] = path[lv];
    auto p = std::make_shared<Node>(*load(t, pOff));
    p->keys.erase(size_t(idx) * kl, kl);
    p->recs.erase(p->recs.begin() + idx);
    p->child.erase(p->child.begin() + idx);
    p->n--;
    if (p->n > 0) {
      store(t, pOff, p);
      putCounts(t, std::move(counts));
      return true;
    }
    if (lv == 0) {
      // the root is an empty leaf now: the counts are taken again when needed
      p->attr = kAttrRoot | kAttrLeaf;
      p->left = p->right = kNone;
      store(t, pOff, p);
      return true;
    }
    unlinkNode(*p);
    freePage(pOff);
  }
  return true;
}

void CdxFile::insert(int tag, std::string_view key, uint32_t recno) { insertIn(tagRef(tag), key, recno); }
bool CdxFile::remove(int tag, std::string_view key, uint32_t recno) { return removeIn(tagRef(tag), key, recno); }

// Builds a whole tag from count entries, each holding key bytes then a big-endian record number.
// They are taken in buffer order, or in the order perm lists, and keep that order in the tree.
// Pages go to sink one after another, leaves first and then each interior level. Links, children
// and root are counted from the tag header for placePage to move later.
bool CdxFile::layPages(int keyLen, char fill, const uint8_t* entries, const uint32_t* perm, size_t count,
                       PageSink& sink, uint32_t& root) {
  const int kl = keyLen;
  const size_t es = size_t(kl) + 4;
  auto entryAt = [&](size_t i) { return entries + (perm ? size_t(perm[i]) : i) * es; };
  auto recAt = [&](size_t i) { return be32(entryAt(i) + size_t(kl)); };
  // entries taken through perm lie all over the buffer: those a few places on are asked
  // for ahead of their turn
  constexpr size_t kAhead = 16;
  uint32_t maxRec = 1;
  for (size_t i = 0; i < count; ++i) {
    if (perm && i + kAhead < count) __builtin_prefetch(entryAt(i + kAhead) + kl);
    maxRec = std::max(maxRec, recAt(i));
  }
  const int kb = bitsFor(uint64_t(kl));
  // leaves are filled as if every entry took the widest record number; each leaf is then
  // written with the width its own entries need
  const int bytesPer = (bitsFor(maxRec) + 2 * kb + 7) / 8;
  // offsets count from the tag header: the first page follows it
  auto offOf = [](size_t page) { return uint32_t(kTagHeader + page * size_t(kPage)); };
  size_t pages = 0;
  struct Up {
    const uint8_t* key;
    uint32_t rec, off;
  };
  std::vector<Up> level;
  TagInfo t;
  t.keyLen = kl;
  t.fill = fill;
  if (count == 0) {
    Node n;
    n.attr = kAttrRoot | kAttrLeaf;
    encode(t, n, sink.nextPage());
    root = offOf(pages++);
  }
  // leaves, written straight into their pages
  uint8_t dups[kPage], trails[kPage];
  size_t i = 0;
  uint32_t prevOff = kNone;
  while (i < count) {
    const size_t first = i;
    int n = 0, used = 0;
    uint32_t pageMax = 1;
    const uint8_t* prevKey = nullptr;
    while (i < count) {
      if (perm && i + kAhead < count) {
        const uint8_t* ahead = entryAt(i + kAhead);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + es - 1);
      }
      const uint8_t* k = entryAt(i);
      const int trail = int(fillTail(k, size_t(kl), uint8_t(fill)));
      const int dup = prevKey ? int(sameBytes(prevKey, k, size_t(kl - trail))) : 0;
      int need = bytesPer + kl - dup - trail;
      // A leaf takes entries while their infos and stored key bytes fit in kLeafRoom, and always
      // takes at least one.
      if (used + need > kLeafRoom && n > 0) break;
      used += need;
      dups[n] = uint8_t(dup);
      trails[n] = uint8_t(trail);
      pageMax = std::max(pageMax, recAt(i));
      prevKey = k;
      ++n;
      ++i;
    }
    const uint32_t off = offOf(pages);
    uint8_t* p = sink.nextPage();
    ++pages;
    // The leaf's own highest record sets its entry width, never wider than bytesPer, so a leaf
    // filled under the widest size still fits.
    const int bp = (bitsFor(pageMax) + 2 * kb + 7) / 8;
    const int recBits = std::min(32, bp * 8 - 2 * kb);
    const int infoEnd = kLeafHeader + n * bp;
    if (bp > 8 || infoEnd > kPage) return false;
    // A single leaf holding every entry is the root.
    put16(p, uint16_t(level.empty() && i >= count ? kAttrRoot | kAttrLeaf : kAttrLeaf));
    put16(p + 2, uint16_t(n));
    put32(p + 4, prevOff);
    put32(p + 8, i < count ? offOf(pages) : kNone);
    int pos = kPage;
    for (int e = 0; e < n; ++e) {
      const uint8_t* k = entryAt(first + size_t(e));
      const int stored = kl - dups[e] - trails[e];
      pos -= stored;
      if (pos < infoEnd) return false;
      std::memcpy(p + pos, k + dups[e], size_t(stored));
      uint64_t info = uint64_t(be32(k + kl)) | (uint64_t(dups[e]) << recBits) | (uint64_t(trails[e]) << (recBits + kb));
      for (int b = 0; b < bp; ++b) p[kLeafHeader + e * bp + b] = uint8_t(info >> (8 * b));
    }
    put16(p + 12, uint16_t(pos - infoEnd));
    put32(p + 14, recBits >= 32 ? 0xFFFFFFFFu : ((1u << recBits) - 1));
    p[18] = p[19] = uint8_t((1u << kb) - 1);
    p[20] = uint8_t(recBits);
    p[21] = p[22] = uint8_t(kb);
    p[23] = uint8_t(bp);
    // Each finished page passes its last key, record and offset up as its entry in the level
    // above.
    level.push_back(Up{prevKey, be32(prevKey + kl), off});
    prevOff = off;
  }
  if (count) root = level.back().off;
  // interior levels
  const size_t cap = size_t(kInteriorRoom / (kl + 8));
  while (level.size() > 1) {
    std::vector<Up> up;
    prevOff = kNone;
    for (size_t s = 0; s < level.size(); s += cap) {
      size_t e = std::min(level.size(), s + cap);
      Node n;
      // Interior pages take up to cap entries each; when one page can hold the whole level, it is
      // the root.
      n.attr = level.size() <= cap ? kAttrRoot : 0;
      for (size_t j = s; j < e; ++j) {
        n.keys.append(reinterpret_cast<const char*>(level[j].key), size_t(kl));
        n.recs.push_back(level[j].rec);
        n.child.push_back(level[j].off);
        n.n++;
      }
      const uint32_t off = offOf(pages);
      n.left = prevOff;
      // Pages of a level are consecutive, so the right link is the next page's offset, and the
      // last page has none.
      n.right = e < level.size() ? offOf(pages + 1) : kNone;
      encode(t, n, sink.nextPage());
      ++pages;
      up.push_back(Up{level[e - 1].key, level[e - 1].rec, off});
      prevOff = off;
    }
    level.swap(up);
    root = level.back().off;
  }
  return true;
}

namespace {
// Moves the links of a page laid out from its tag's header to where the header is.
void placePage(uint8_t* p, uint32_t base, int keyLen) {
  auto place = [base](uint8_t* at) {
    uint32_t v = le32(at);
    if (v != kNone) put32(at, v + base);
  };
  place(p + 4);
  place(p + 8);
  // Leaves hold no child offsets; on an interior page each entry's child offset is moved too.
  if (le16(p) & kAttrLeaf) return;
  for (int e = 0, n = le16(p + 2); e < n; ++e) {
    uint8_t* c = p + kNodeHeader + e * (keyLen + 8) + keyLen + 4;
    putBe32(c, be32(c) + base);
  }
}
}  // namespace

uint8_t* CdxFile::TagPages::nextPage() {
  if (used + kPage > bytes.size()) throw std::length_error("tag pages");  // the room is a proven bound
  used += kPage;
  return bytes.data() + used - kPage;
}

// Lays a tag out in memory for the first addTag to write.
CdxFile::TagPages CdxFile::layTag(int keyLen, char fill, const uint8_t* entries, const uint32_t* perm, size_t count) {
  TagPages out;
  out.keyLen = keyLen;
  out.fill = fill;
  // room: every leaf but the last holds at least one entry of the widest size, and each
  // interior level has at most half the pages of the one below
  const size_t perLeaf = size_t(std::max(1, kLeafRoom / (keyLen + 8)));
  out.bytes = LargeBuffer((2 * (count / perLeaf + 2) + 64) * size_t(kPage));
  out.ok = layPages(keyLen, fill, entries, perm, count, out, out.root);
  return out;
}

// Any tag of the same name is removed first. The name is upper-cased and cut to 10 characters;
// option bit 1 marks unique and bit 8 a for expression. The header goes at the page-rounded end of
// the file, with the tag's pages right after it.
TagInfo CdxFile::startTag(std::string_view name, std::string_view keyExpr, std::string_view forExpr, int keyLen,
                          bool unique, bool descending, char fill) {
  if (keyLen < 1 || keyLen > 240) throw Failure{EG_LIMIT, W("Longitud de clave no válida"), path_};
  removeTag(name);
  TagInfo t;
  t.name = rt::upper(name);
  t.name.resize(std::min(t.name.size(), size_t(10)));
  t.keyLen = keyLen;
  t.options = uint8_t((unique ? 1 : 0) | (forExpr.empty() ? 0 : 8));
  t.descending = descending;
  t.keyExpr = std::string(keyExpr);
  t.forExpr = std::string(forExpr);
  t.fill = fill;
  size_ = fileSize(fd_);
  t.header = uint32_t((size_ + kPage - 1) / kPage * kPage);
  return t;
}

// root comes counted from the header and is turned into a file offset. size_ moves past the tag's
// pages first, so pages the directory insert appends land after them. The directory entry is added
// only once the header and pages are written. Returns the tag's number after re-sorting.
int CdxFile::finishTag(TagInfo& t, uint32_t root, size_t pageBytes) {
  t.root = root + t.header;
  size_ = int64_t(t.header) + kTagHeader + int64_t(pageBytes);
  writeTagHeader(t);
  dropCaches();
  insertIn(dir_, dirKey(t.name), t.header);
  ++generation_;
  tags_.push_back(t);
  std::sort(tags_.begin(), tags_.end(), [](const TagInfo& a, const TagInfo& b) { return a.header < b.header; });
  return findTag(t.name);
}

// Each page is moved to the header's place, all go to the file in one write, and the buffer is
// freed before the directory changes.
int CdxFile::addTag(std::string_view name, std::string_view keyExpr, std::string_view forExpr, bool unique,
                    bool descending, TagPages pages) {
  if (pages.keyLen < 1 || pages.keyLen > 240) throw Failure{EG_LIMIT, W("Longitud de clave no válida"), path_};
  if (!pages.ok) corrupt("construcción de hoja");
  TagInfo t = startTag(name, keyExpr, forExpr, pages.keyLen, unique, descending, pages.fill);
  for (size_t off = 0; off < pages.used; off += kPage) placePage(pages.bytes.data() + off, t.header, t.keyLen);
  if (pages.used && !pwriteAll(fd_, pages.bytes.data(), pages.used, int64_t(t.header) + kTagHeader))
    throw Failure{EG_WRITE, W("Error de escritura del índice"), path_};
  pages.bytes.reset();
  return finishTag(t, pages.root, pages.used);
}

int CdxFile::addTag(std::string_view name, std::string_view keyExpr, std::string_view forExpr, int keyLen, bool unique,
                    bool descending, char fill, const uint8_t* entries, const uint32_t* perm, size_t count) {
  TagInfo t = startTag(name, keyExpr, forExpr, keyLen, unique, descending, fill);
  // the pages go to the file in batches as they are laid out
  struct FileSink : PageSink {
    CdxFile& f;
    const TagInfo& t;
    std::string batch;
    size_t written = 0;
    FileSink(CdxFile& file, const TagInfo& tag) : f(file), t(tag) {}
    uint8_t* nextPage() override {
      // A full batch of 256 pages is moved and written at the tag's next free place before a new
      // page starts.
      if (batch.size() >= 256 * kPage) flush();
      batch.append(kPage, '\0');
      return reinterpret_cast<uint8_t*>(batch.data()) + batch.size() - kPage;
    }
    void flush() {
      for (size_t off = 0; off < batch.size(); off += kPage)
        placePage(reinterpret_cast<uint8_t*>(batch.data()) + off, t.header, t.keyLen);
      if (!pwriteAll(f.fd_, batch.data(), batch.size(), int64_t(t.header) + kTagHeader + int64_t(written)))
        throw Failure{EG_WRITE, W("Error de escritura del índice"), f.path_};
      written += batch.size();
      batch.clear();
    }
  } sink(*this, t);
  uint32_t root = 0;
  if (!layPages(keyLen, fill, entries, perm, count, sink, root)) corrupt("construcción de hoja");
  if (!sink.batch.empty()) sink.flush();
  return finishTag(t, root, sink.written);
}

void CdxFile::removeTag(std::string_view name) {
  int i = findTag(name);
  if (i < 0) return;
  TagInfo t = tags_[size_t(i)];
  // out of the directory first: a stop part-way leaves unused pages, never a tag whose
  // pages are on the free list
  removeIn(dir_, dirKey(t.name), t.header);
  // The tree's pages and the two pages at the header offset go to the free list; tags after this
  // one move down a number.
  freeTree(t, t.root, 0);
  freePage(t.header);
  freePage(t.header + kPage);
  tags_.erase(tags_.begin() + i);
  dropCaches();
  ++generation_;
}

// A failed read or a different magic leaves present false.
CdxFile::Stamp CdxFile::readStamp() {
  uint8_t b[12];
  Stamp st;
  if (!preadAll(fd_, b, sizeof b, kStampOffset) || le32(b) != kStampMagic) return st;
  st.present = true;
  st.count = le32(b + 4);
  st.state = le32(b + 8);
  return st;
}

// Skipped on a read-only handle. It bypasses markWrite, so the change counter other handles watch
// stays as it was.
void CdxFile::writeStamp(uint32_t count, uint32_t state) {
  if (readOnly_) return;
  uint8_t b[12];
  put32(b, kStampMagic);
  put32(b + 4, count);
  put32(b + 8, state);
  if (!pwriteAll(fd_, b, sizeof b, kStampOffset))
    throw Failure{EG_WRITE, W("Error de escritura del índice"), path_};
}

// An exclusive handle already holds the file alone. A shared one tries, without waiting, to turn
// its open-byte lock into a write lock, and restoreShared turns it back.
bool CdxFile::tryExclusive() {
  if (!shared_) return true;
  return ofdLock(fd_, lockmap::kOpenByte, 1, F_WRLCK, false);
}

void CdxFile::restoreShared() {
  if (shared_) ofdLock(fd_, lockmap::kOpenByte, 1, F_RDLCK, false);
}

// Flushes the other file, renames it over this path and takes over its descriptor and state; after
// a failed rename this handle is left as it was.
bool CdxFile::replaceWith(std::unique_ptr<CdxFile> other, std::string& err) {
  ::fsync(other->fd_);
  if (::rename(other->path_.c_str(), path_.c_str()) != 0) {
    err = W("No se puede reemplazar el archivo índice");
    return false;
  }
  adopt(std::move(other));
  return true;
}

// Closes this handle's descriptor and takes the other's, setting the other's to -1 so its
// destructor leaves the file open. Caches are dropped and the generation moves on, since every
// page may differ.
void CdxFile::adopt(std::unique_ptr<CdxFile> other) {
  ::close(fd_);
  fd_ = other->fd_;
  other->fd_ = -1;
  // the new file is held with the lock mode of this handle
  ofdLock(fd_, lockmap::kOpenByte, 1, shared_ ? F_RDLCK : F_WRLCK, false);
  tags_ = other->tags_;
  dir_ = other->dir_;
  dropCaches();
  counter_ = other->counter_;
  ++generation_;
  size_ = fileSize(fd_);
}

// Flushes this file, lowers the open-byte lock to a read lock on a shared handle, then renames the
// file to path, which the handle answers to from then on.
bool CdxFile::putInPlace(const std::string& path, bool shared, std::string& err) {
  if (::fsync(fd_) != 0 || (shared && !ofdLock(fd_, lockmap::kOpenByte, 1, F_RDLCK, false)) ||
      ::rename(path_.c_str(), path.c_str()) != 0) {
    err = W("No se puede crear el archivo índice");
    return false;
  }
  path_ = path;
  shared_ = shared;
  return true;
}

bool CdxFile::flushToDisk() { return ::fsync(fd_) == 0; }

// Copies the file in 1 MiB pieces to a newly created path; a partial copy is removed on failure.
bool CdxFile::copyTo(const std::string& path, std::string& err) {
  OpenOutcome out;
  int fd = createForWrite(path, out, W(" índice"));
  if (fd < 0) {
    err = out.message;
    return false;
  }
  std::string buf(size_t(1) << 20, '\0');
  int64_t size = fileSize(fd_), off = 0;
  bool ok = size >= 0;
  while (ok && off < size) {
    size_t n = size_t(std::min<int64_t>(int64_t(buf.size()), size - off));
    ok = preadAll(fd_, buf.data(), n, off) && pwriteAll(fd, buf.data(), n, off);
    off += int64_t(n);
  }
  ::close(fd);
  if (!ok) {
    ::unlink(path.c_str());
    err = W("Error de escritura del índice");
  }
  return ok;
}

}  // namespace rt::dbf
