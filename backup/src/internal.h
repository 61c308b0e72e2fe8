// What the restore and the recovery of an interrupted one share: the names of the work folder
// and the journal, paths split into parts, and descriptor-relative folder walks that follow no
// link. Internal to rb_backup.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rb::backup::detail {

namespace fs = std::filesystem;

// In the program folder: the work folder ("nuevo" holds the extracted files, "anterior" the
// old ones set aside, each under its journal line's number) and the journal beside it.
inline const char* const kWorkFolder = ".restauracion";
inline const char* const kJournal = ".restauracion.diario";
// In the work folder: the folders the swap makes for new files, one a line, parents first.
inline const char* const kFoldersMade = "carpetas";

// Journal lines: "<had old file 0/1>\t<target relative to top>", then "HECHO" once every file is in.
struct JournalEntry {
  bool hadOld;
  std::vector<std::string> parts;  // of the target, its name last
};

// "/"-separated parts of a relative path, empty ones left out.
std::vector<std::string> pathParts(const std::string& rel);
// The first `n` parts joined with "/".
std::string joinParts(const std::vector<std::string>& parts, size_t n);

// A path read back from the restore's own files (journal, folders made): accepted only as the
// program writes them, a file (or, `folder`, a folder) inside a data folder, "/" between parts.
bool safeOwnPath(const std::string& rel, bool folder);

// A descriptor closed on scope exit.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(int f) {
    if (fd >= 0) ::close(fd);
    fd = f;
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A file's whole text from an open descriptor; false when it cannot be read or exceeds `limit`.
bool readAll(int fd, std::string& text, size_t limit);
int openFolderAt(int dirFd, const std::string& name);
// The folder of the first `n` parts below the program folder, walked part by part from the
// program folder's descriptor without following a link, so that a link put in place of a
// folder meanwhile is not followed either. With `make`, missing folders are made. -1 when it
// cannot be opened: `link` then names a link met on the way, else errno tells why.
int openBelow(int topFd, const std::vector<std::string>& parts, size_t n, bool make, std::string& link);
bool existsAt(int dirFd, const std::string& name);
void removeWork(const fs::path& top);

// What recovery found.
enum class Recovery { None, RolledBack, Finished, Busy, Refused };

// Rolls back what an interrupted restore's journal tells, when the journal and its work folder
// are the restore's own (journal.cpp).
Recovery recover(const fs::path& top);

}  // namespace rb::backup::detail
