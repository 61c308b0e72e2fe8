// Compound index files (.cdx) in the FoxPro compact-index layout (see src/format.h):
// 512-byte pages, a tag directory that is itself a compact index of tag names, per-tag
// headers with the key and FOR expression texts, interior pages and compressed leaf
// pages, a free-page list. Keys are stored ascending; a descending tag is walked
// backwards by the work area. The directory header's reserved word at offset 8 is a
// change counter: a handle drops its cached pages when another handle (work area or
// process) has changed the file, and with them the entry counts of the leaves it keeps
// per tag for key counts and positions (its own changes keep those counts in step).
// The counter moves before the first page of a change is written.
// A damaged file raises "Índice dañado (...)" naming the file: every walk is bounded
// (entries must ascend along the leaf chain, so no page is visited twice; the walk that
// takes the leaf counts stops after as many pages as the file holds).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbf/large_buffer.h"
#include "dbf/table.h"

namespace rt::dbf {

struct TagInfo {
  std::string name;  // upper case
  uint32_t header = 0;
  uint32_t root = 0;
  int keyLen = 0;
  uint8_t options = 0;  // 1 unique, 8 FOR clause
  bool descending = false;
  std::string keyExpr, forExpr;
  char fill = ' ';  // trailing byte dropped in leaves: blank for character keys, NUL otherwise
  bool unique() const { return options & 1; }
};

struct CdxCursor {
  uint32_t leaf = 0;
  int idx = -1;
  bool valid() const { return leaf != 0 && idx >= 0; }
};

class CdxFile {
 public:
  ~CdxFile();
  CdxFile(const CdxFile&) = delete;
  CdxFile& operator=(const CdxFile&) = delete;

  static std::unique_ptr<CdxFile> open(std::string_view name, bool shared, bool readOnly, OpenOutcome& out);
  // Creates an empty compound file (tag directory only) at path, replacing any file
  // there only under its exclusive lock.
  static bool createEmpty(const std::string& path, OpenOutcome& out);

  const std::string& path() const { return path_; }
  bool shared() const { return shared_; }
  const std::vector<TagInfo>& tags() const { return tags_; }
  int findTag(std::string_view name) const;  // -1 when none
  void setFill(int tag, char fill);

  // Index operations run inside a guard: shared handles take the index lock and drop
  // their cache when the change counter moved. Guards nest.
  class Guard {
   public:
    Guard(CdxFile& f, bool write);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
   private:
    CdxFile& f_;
  };
  // Changes whenever cached positions may be stale (cache dropped or file changed here).
  uint64_t generation() const { return generation_; }

  // Navigation. seekBound finds the first entry >= (key, recno) (upper=false) or the
  // first entry > (key, recno) (upper=true); a key shorter than the tag's key length is
  // a prefix (all entries with that prefix count as equal to it). False at the end.
  bool seekBound(int tag, std::string_view key, uint32_t recno, bool upper, CdxCursor& c);
  bool first(int tag, CdxCursor& c);
  bool last(int tag, CdxCursor& c);
  bool next(int tag, CdxCursor& c);
  bool prev(int tag, CdxCursor& c);
  // The entry under a valid cursor.
  std::string_view key(int tag, const CdxCursor& c, uint32_t* recno);
  // The record number at c when c lies within its page; 0 otherwise.
  uint32_t recnoAt(int tag, const CdxCursor& c);
  // Entries from a to b inclusive (both valid, a not after b). Answered from the leaf
  // counts, taken by one walk of the tag's leaf chain the first time they are needed.
  uint64_t countBetween(int tag, const CdxCursor& a, const CdxCursor& b);
  // Position (1-based) of the entry under c counted from the first entry.
  uint64_t positionOf(int tag, const CdxCursor& c);
  // Moves c forward by n entries; false when the end is reached first.
  bool advance(int tag, CdxCursor& c, uint64_t n);

  // Maintenance (inside a write guard).
  void insert(int tag, std::string_view key, uint32_t recno);
  bool remove(int tag, std::string_view key, uint32_t recno);

  // Where a tag's pages go as they are laid out, in order; their links count from the
  // tag's header, which the first page follows.
  class PageSink {
   public:
    virtual ~PageSink() = default;
    virtual uint8_t* nextPage() = 0;  // zeroed room for the next page
  };
  // A tag's pages laid out in memory before the tag has a place in a file.
  struct TagPages : PageSink {
    int keyLen = 0;
    char fill = ' ';
    LargeBuffer bytes;  // whole pages, `used` bytes of them
    size_t used = 0;
    uint32_t root = 0;
    bool ok = true;  // false: an entry did not fit a page
    uint8_t* nextPage() override;
  };
  // Lays out a tag from `entries`: records of keyLen key bytes followed by the record
  // number big-endian, taken in the order perm gives (ascending); perm may be null for
  // entries already in order. Touches nothing but its arguments, so the tags of a file
  // are laid out side by side.
  static TagPages layTag(int keyLen, char fill, const uint8_t* entries, const uint32_t* perm, size_t count);
  // Adds (or replaces) a tag with the pages laid out for it, written at the end of the
  // file. Answers the tag index.
  int addTag(std::string_view name, std::string_view keyExpr, std::string_view forExpr, bool unique,
             bool descending, TagPages pages);
  // The same, laying out the pages from `entries` (as layTag) straight into the file, so
  // they are never all in memory at once.
  int addTag(std::string_view name, std::string_view keyExpr, std::string_view forExpr, int keyLen, bool unique,
             bool descending, char fill, const uint8_t* entries, const uint32_t* perm, size_t count);
  void removeTag(std::string_view name);

  // This engine's stamp in the file header: the table's record count the index matches
  // and the writer state (0 when no change is under way). Read and written inside a guard.
  struct Stamp {
    bool present = false;
    uint32_t count = 0;
    uint32_t state = 0;
  };
  Stamp readStamp();
  void writeStamp(uint32_t count, uint32_t state);
  // True when the open marker could be made exclusive: no other handle holds the file.
  // The marker goes back to shared with restoreShared().
  bool tryExclusive();
  void restoreShared();

  // Replaces the file by `other` (a rebuilt copy written beside it): renames it over
  // this file's path and takes its descriptor.
  bool replaceWith(std::unique_ptr<CdxFile> other, std::string& err);
  // Takes the file and state of `other` once it has been renamed over this file's path.
  void adopt(std::unique_ptr<CdxFile> other);
  // Puts this file, built whole under a scratch name and held exclusively, at path, where
  // no file is, and holds it from then on as opened shared or exclusive.
  bool putInPlace(const std::string& path, bool shared, std::string& err);
  bool flushToDisk();
  // Copies the file as it stands to path (a scratch copy a tag is then added to).
  bool copyTo(const std::string& path, std::string& err);

 private:
  struct Node {
    uint16_t attr = 0;
    uint32_t left = 0xFFFFFFFF, right = 0xFFFFFFFF;
    int n = 0;
    std::string keys;  // n * keyLen
    std::vector<uint32_t> recs;
    std::vector<uint32_t> child;  // interior only
    int keyLen = 0;               // the tag layout it was decoded with
    char fill = ' ';
    bool leaf() const { return attr & 2; }
    bool root() const { return attr & 1; }
  };
  using NodePtr = std::shared_ptr<Node>;

  CdxFile() = default;
  void readDirectory();
  TagInfo readTagHeader(uint32_t off, std::string name);
  void writeTagHeader(const TagInfo& t);
  NodePtr load(const TagInfo& t, uint32_t off);
  void store(const TagInfo& t, uint32_t off, const NodePtr& n);
  static bool encode(const TagInfo& t, const Node& n, uint8_t* page);
  static bool layPages(int keyLen, char fill, const uint8_t* entries, const uint32_t* perm, size_t count,
                       PageSink& sink, uint32_t& root);
  // A new tag's header fields, placed at the end of the file (a tag of that name removed);
  // then, once its pages are written, its header and directory entry.
  TagInfo startTag(std::string_view name, std::string_view keyExpr, std::string_view forExpr, int keyLen, bool unique,
                   bool descending, char fill);
  int finishTag(TagInfo& t, uint32_t root, size_t pageBytes);
  uint32_t allocPage();
  void freePage(uint32_t off);
  void freeTree(const TagInfo& t, uint32_t off, int depth);
  TagInfo& tagRef(int tag);
  // Every change moves the change counter on disk before its first write, so a handle
  // stopped part-way still makes the others drop the pages they cached.
  void markWrite();
  // Entry counts of one tag's leaves in chain order.
  struct LeafCounts {
    std::vector<uint32_t> off, n;
    size_t find(uint32_t leaf) const;  // off.size() when the page is not in the chain
  };
  const LeafCounts& leafCounts(const TagInfo& t);
  // Takes a tag's counts out while a change runs: put back by the change once it is done,
  // they are dropped when it fails part-way.
  std::unique_ptr<LeafCounts> takeCounts(const TagInfo& t);
  void putCounts(const TagInfo& t, std::unique_ptr<LeafCounts> c);
  void dropCaches();
  void insertIn(TagInfo& t, std::string_view key, uint32_t recno);
  bool removeIn(TagInfo& t, std::string_view key, uint32_t recno);
  bool seekIn(TagInfo& t, std::string_view key, uint32_t recno, bool upper, CdxCursor& c,
              std::vector<std::pair<uint32_t, int>>* path);
  void fixHighKeys(TagInfo& t, std::vector<std::pair<uint32_t, int>>& path, size_t level, const Node& child);
  void insertInterior(TagInfo& t, std::vector<std::pair<uint32_t, int>>& path, size_t level, uint32_t leftOff,
                      const Node& leftNode, uint32_t rightOff, const Node& rightNode);
  // The first or last leaf of a tag, down the tree from its root.
  uint32_t edgeLeaf(const TagInfo& t, bool last);
  bool hop(const TagInfo& t, CdxCursor& c, bool right);
  // One entry forward or back in a tag (tag < 0: the tag directory).
  bool step(int tag, CdxCursor& c, bool forward);
  bool ascends(const TagInfo& t, const Node& a, int i, const Node& b, int j) const;
  [[noreturn]] void corrupt(const char* what) const;

  std::string path_;
  int fd_ = -1;
  bool shared_ = true, readOnly_ = false;
  TagInfo dir_;
  std::vector<TagInfo> tags_;
  std::unordered_map<uint32_t, NodePtr> cache_;
  std::unordered_map<uint32_t, LeafCounts> counts_;  // by tag header
  uint32_t counter_ = 0;
  uint64_t generation_ = 1;
  int depth_ = 0;
  bool locked_ = false, readLocked_ = false, wrote_ = false;
  int64_t size_ = 0;
};

}  // namespace rt::dbf
