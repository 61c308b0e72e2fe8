// One open DBF table (with its FPT memo file): header, fields, record I/O and locks (layouts in src/format.h).
// A Table belongs to one work area; two areas on one file hold two Tables, which
// lock against each other like two processes (see dbf/lockmap.h).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt/value.h"

namespace rt::dbf {

struct FieldInfo {
  std::string name;  // upper case, up to 10 characters
  char type = 'C';   // C N D L M
  int len = 0;
  int dec = 0;
  int offset = 0;  // within the record (0 is the deletion flag)
};

enum class OpenStatus { Ok, NotFound, Busy, Damaged, IoError };

struct OpenOutcome {
  OpenStatus status = OpenStatus::Ok;
  std::string message;  // Spanish description for the error object
  std::string file;     // the file concerned
  int osCode = 0;
};

// Finds and opens a file of a table (the table itself or an index) for use and takes its
// open marker: a read lock when shared, a write lock when exclusive. The marker ends up on
// the file at the path: one renamed over it between the open and the lock is opened again.
// Answers the descriptor and its path, or -1 with `out` filled. `kind` follows "archivo" in
// the messages (" índice").
int openForUse(std::string_view name, bool shared, bool readOnly, OpenOutcome& out, std::string& path,
               std::string_view kind = {});
// Creates path empty, or empties an existing file under its exclusive open marker, and keeps
// that marker. Answers the descriptor, or -1 with `out` filled.
int createForWrite(const std::string& path, OpenOutcome& out, std::string_view kind = {});

class Table {
 public:
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Opens name (resolved through the path layer). Busy: sharing conflict (osCode 32).
  static std::unique_ptr<Table> open(std::string_view name, bool shared, bool readOnly, OpenOutcome& out);
  // Creates (or overwrites, under the exclusive lock) a table and, with memo fields,
  // its FPT. Fields are validated; false with out filled on failure.
  static bool create(std::string_view name, const std::vector<FieldInfo>& fields, OpenOutcome& out);

  const std::string& path() const { return path_; }
  const std::string& memoPath() const { return memoPath_; }
  bool shared() const { return shared_; }
  bool readOnly() const { return readOnly_; }
  const std::vector<FieldInfo>& fields() const { return fields_; }
  int fieldIndex(std::string_view name) const;  // 0-based, -1 when none
  int recordLength() const { return recLen_; }
  int headerLength() const { return hdrLen_; }
  uint8_t version() const { return version_; }
  Date lastUpdate() const;

  // Record count; refresh re-reads it from the header.
  uint32_t recCount(bool refresh = false);

  // The current record image (deletion flag + fields). readRecord loads record n;
  // n beyond the count loads the blank record. Answers false on a read failure.
  bool readRecord(uint32_t recno);
  // Hints that record n is read soon (exclusive use).
  void prefetch(uint32_t recno) const;
  uint32_t bufferRecno() const { return bufRec_; }
  std::string& buffer() { return buf_; }
  // Makes an image read elsewhere (readBlock) the current record n.
  void setBuffer(uint32_t recno, const char* image) {
    buf_.assign(image, size_t(recLen_));
    bufRec_ = recno;
  }
  const std::string& buffer() const { return buf_; }
  std::string blankRecord() const;
  // Reads records [first, first+n) into out (whole records only); answers how many.
  uint32_t readBlock(uint32_t first, uint32_t n, std::string& out);
  bool deleted() const { return !buf_.empty() && buf_[0] == '*'; }

  // Field values from an image (the current buffer by default).
  Value getField(int idx) { return getField(idx, buf_); }
  Value getField(int idx, const std::string& image);
  // Writes a value into the buffer. Answers 0 on success, else a generic error code
  // (EG_DATATYPE, EG_DATAWIDTH); the buffer is then unchanged.
  int putField(int idx, const Value& v);

  std::string readMemo(const std::string& image, int idx);
  // Stores a memo text in new blocks; answers the block number (0 for an empty text).
  uint32_t writeMemo(std::string_view text);

  // Writes an image at record n (n <= count).
  bool writeRecord(uint32_t recno, const std::string& image);
  // Appends a blank record under the header lock; answers its number, 0 when the
  // header lock could not be had.
  uint32_t appendBlank();
  // Writes the header (date, count) when it changed and flushes the descriptors.
  void flush(bool sync = false);
  // Pack (the given records kept) and zap (none), exclusive use only, in steps so that
  // index files rebuilt from the new records are replaced together with the table:
  // stageRewrite writes the new table and memo beside the originals (scratch names,
  // flushed) and reads from them from then on; the caller renames stagedRenames() (memo
  // first, table last) with commitRenames, then calls finishStage (also when the renames are
  // left to the next open); when the plan was not put in place abandonStage goes back to
  // the original files. Refused while a plan of the table is left unfinished.
  bool stageRewrite(const std::vector<uint32_t>& keep, std::string& err);
  std::vector<std::pair<std::string, std::string>> stagedRenames() const;
  void finishStage();
  void abandonStage();

  // Locks (immediate, never waiting).
  bool lockRecord(uint32_t recno);
  void unlockRecord(uint32_t recno);
  bool lockFile();
  void unlockAll();
  bool recordLocked(uint32_t recno) const { return fileLocked_ || locks_.count(recno); }
  bool fileLocked() const { return fileLocked_; }
  const std::set<uint32_t>& lockedRecords() const { return locks_; }

  int fd() const { return fd_; }

 private:
  Table() = default;
  bool loadHeader(OpenOutcome& out);
  bool openMemo(OpenOutcome& out);
  void writeHeaderNow();
  void loadCount();
  struct Stage {
    int fd = -1, memoFd = -1;  // the original files while the new ones are staged
    std::string table, memo;   // the scratch names of the new ones
  } stage_;
  void flushTail();
  // Exclusive use reads through a read-only mapping of the table file.
  const char* mapped(int64_t offset, size_t len);
  void unmap();

  std::string path_, memoPath_;
  int fd_ = -1, memoFd_ = -1;
  bool shared_ = true, readOnly_ = false;
  uint8_t version_ = 0x03;
  uint8_t hdrDate_[3] = {0, 0, 0};
  int hdrLen_ = 0, recLen_ = 0;
  uint32_t count_ = 0;
  bool headerDirty_ = false;
  std::vector<FieldInfo> fields_;
  std::string buf_;
  std::string blank_;
  uint32_t bufRec_ = 0;
  uint32_t memoBlock_ = 64;
  bool memoBinaryRef_ = false;
  // exclusive use: appended records gathered here and written in large pieces
  std::string tail_;
  uint32_t tailFirst_ = 0;
  char* map_ = nullptr;
  size_t mapLen_ = 0;
  uint32_t memoNext_ = 0;  // exclusive use: next free memo block, written at flush
  bool memoDirty_ = false;
  std::string memoTail_;  // exclusive use: new memo blocks not yet written
  uint32_t memoTailFirst_ = 0;
  void flushMemoTail();
  std::set<uint32_t> locks_;
  bool fileLocked_ = false;
  bool fileByteRead_ = false;  // read lock on kFileByte held for our record locks
};

// The name a file is built under before it replaces `path`.
std::string scratchName(const std::string& path);
// Removes the scratch file of path left by a build that stopped, unless a build holds it.
void removeScratch(const std::string& path);
// How commitRenames ended.
enum class RenameResult {
  Done,       // every pair renamed
  NotPlaced,  // stopped before its plan was in place: nothing of the table's folder renamed
  Pending,    // a rename refused once the plan was in place: the next open finishes them
};
// Renames each pair in order. A plan beside the table lists them by name within the
// table's folder: written whole, flushed and locked under another name (a file made new,
// never one a link by that name leads to), then renamed into place before the first
// rename, so an open meets it only whole and held by its writer. Once the plan is in
// place the new set stands: a process killed part-way, or a rename refused (Pending, err
// says which), leaves the plan, and the next open of the table (finishInterruptedRenames)
// finishes the renames, so the table, its memo and its indexes always end up as one set.
// NotPlaced when the plan cannot be written or its lock is held by another, or when a file
// of another folder cannot be renamed: those are renamed before the plan is put in place,
// outside it, so the ones before the refused one stay renamed (an index of the new set,
// whose count no longer fits the table: rebuilt, or reported, when next attached). The
// caller holds every file renamed over exclusively.
RenameResult commitRenames(const std::string& table, const std::vector<std::pair<std::string, std::string>>& pairs,
                           std::string& err);
// Finishes the plan left beside `table`, if any, holding each file it renames over
// exclusively meanwhile. Ok when no plan is left, also when the plan was one an earlier
// version left cut short (its "." line missing: nothing was renamed), removed once nobody
// holds the table; Busy, with nothing renamed, while its writer is at it or anyone holds
// one of those files (the table itself when nothing is left to rename); Damaged when the
// plan is not a regular file (a link, say), is larger than any plan, cannot be parsed or
// the files present do not fit it (the plan and the files are then left as they are);
// IoError when the plan cannot be read, a file cannot be opened for writing or a rename is
// refused (the renames before it stay done and the plan stays for the next open).
OpenStatus finishInterruptedRenames(const std::string& table);

// The files an interrupted rebuild left in the folder of `file` that could later act on
// it: its scratch file and every rename plan that names it (the plan of its own table, or
// of the table whose memo or index it is), in place or still under the name it is written
// under. Whoever puts another `file` in place (a restore) takes these away with the old
// one, or the next open of the table would rename the old scratch files over it.
std::vector<std::string> rebuildLeftovers(const std::string& file);

// "YYYYMMDD" (8 blanks for the empty date).
std::string dateToDtos(Date d);
Date dtosToDate(std::string_view s);

// Erases / renames a table-family file through the exclusive lock: refused (false,
// osCode 32) while another work area or process holds it open.
bool eraseFile(std::string_view name, int* osCode = nullptr);
// True when a work area (of any process) holds the file open.
bool fileInUse(std::string_view name);
bool renameFile(std::string_view from, std::string_view to, int* osCode = nullptr);

}  // namespace rt::dbf
