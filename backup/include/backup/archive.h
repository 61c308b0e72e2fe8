// Backup copies of the data folders: the file scan driven by the mask list, the ZIP working
// file, copy volumes, and the checked restore that replaces the data files as one set.
// Nothing here opens a window: questions go through the table layer's Prompts, progress
// through plain callbacks, so the GUI page and tests share the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace rb::backup {

namespace fs = std::filesystem;

// One file of the copy: its path relative to the program folder ("DATA/DatVehic.dbf", as on
// disk, UTF-8), its size, and the list entry the page shows (Windows-1252): the path in upper
// case with backslashes, padded or cut to 36, then "[" + size as "###,###,###" + "]".
struct FileItem {
  std::string rel;
  uint64_t size = 0;
  std::string entry;
};

struct ScanResult {
  bool maskListMissing = false;
  std::vector<FileItem> files;  // sorted by entry, each file once
  uint64_t totalBytes = 0;      // every file counted once
  std::string countText;        // "1,234 Archivos"
  std::string sizeText;         // "    123,456 bytes"
};

// Scans the folders directly below `programFolder` whose names begin with "DATA" (case
// respected) and every folder below them (names beginning with "." skipped, links to folders
// not followed), keeping the files the inclusion lines of `maskList` match and dropping those
// an exclusion line ("-" + mask) matches. Masks compare without regard to case; "\" reads as "/".
ScanResult scanData(const fs::path& programFolder, const fs::path& maskList);

// Progress of the compression: the entry being compressed, percent of that file and percent
// of all bytes. Answer false to cancel.
using ZipProgress = std::function<bool(const FileItem& item, int filePercent, int totalPercent)>;

struct ZipResult {
  bool ok = false;
  bool cancelled = false;
  std::string error;                 // Spanish, when not ok
  std::vector<std::string> leftOut;  // files gone since the scan, or beyond a copy's bounds (relative paths)
  uint64_t archiveSize = 0;
};

// Bounds of a path in a copy, relative to the program folder: the program's copies hold the
// data folders' files a few levels down. The path as stored (UTF-8, "/" between parts) is at
// most kMaxPathBytes long, with at most kMaxPathFolders folders on the way to a file, the data
// folder counted (a folder entry counts itself).
constexpr size_t kMaxPathBytes = 255;
constexpr size_t kMaxPathFolders = 16;

// Compresses the files into the ZIP archive `workFile`, each under its relative path; a file
// beyond the bounds above is left out, as one gone since the scan. The
// archive is written under a scratch name beside it and renamed over `workFile` only when
// complete, so a failed or cancelled run keeps the earlier working file.
ZipResult zipFiles(const fs::path& programFolder, const std::vector<FileItem>& files, const fs::path& workFile,
                   const ZipProgress& progress = {});

// Volume marks of a copy split over volumes: "1".."9", then "A".."Z" (volumes 10 to 35);
// empty past 35.
std::string volumeMark(int volume);
constexpr int kMaxVolumes = 35;

// Copies `from` to `to` through a scratch file renamed into place when complete; the old
// `to` survives a failure. Answers an empty text or the Spanish reason of the failure.
std::string copyReplacing(const fs::path& from, const fs::path& to);

// True when `bytes` end in a ZIP end record whose central directory lies inside them.
bool archiveComplete(const std::string& bytes);
// The same for a regular file (a named pipe or a device is never opened).
bool archiveComplete(const fs::path& file);

// Opens `file` for reading when it is a regular file (a link to one is followed), without
// waiting on a named pipe or a device put in its place. The descriptor, or -1 (errno set).
int openRegular(const fs::path& file);

// Checks every entry of an archive before anything is extracted: relative, no "..", no drive,
// no empty inner part, no control character, under a folder directly below the program folder
// whose name begins with "DATA" (any case), within the bounds of a copy, no links, no two
// entries on one file. Answers an empty text when the archive may be restored, else the
// offending entry's name (a long one shortened to its start and end around "..."); `damaged`
// is set when the archive cannot be read at all.
std::string checkArchive(const fs::path& archive, bool& damaged);

// One file a restore extracts: its entry's index in the archive, its path relative to the
// program folder (as stored, "/" between parts), its size and modification time.
struct ExtractItem {
  uint64_t index = 0;
  std::string rel;
  uint64_t size = 0;
  time_t mtime = 0;
};
// checkArchive over an archive held in memory; when it may be restored, `plan` gets the files
// a restore would extract, in archive order (folder entries left out), else it is emptied.
std::string checkArchiveBytes(const std::string& bytes, bool& damaged, std::vector<ExtractItem>& plan);

// Progress of a restore: entry name, percent of the entries done.
using RestoreProgress = std::function<void(const std::string& entry, int percent)>;

// InUse: a file to replace is open in another program (detail names it); nothing was replaced.
// Linked: a folder or file on the way to a target is a symbolic link (detail: its path relative
// to the program folder). FileOverFolder / FolderOverFile: an entry (detail) that is a file where
// the program folder has a folder, or that needs a folder where it has a file. Empty: no file.
// Foreign, TooLong: an entry (detail, shortened as by checkArchive) outside the data folders,
// or longer or deeper than the bounds of a copy. FileAndFolder: a file entry (detail) that other
// entries of the copy have as a folder.
enum class RestoreStatus { Done, Damaged, Foreign, NoSpace, Failed, InUse, Linked, FileOverFolder, FolderOverFile, Empty,
                           TooLong, FileAndFolder };
struct RestoreResult {
  RestoreStatus status = RestoreStatus::Failed;
  std::string detail;  // offending entry, link, file in use or Spanish reason
  int filesReplaced = 0;
};

// Restores an archive into the program folder: checks it, extracts every entry into a work
// folder inside the program folder (CRC and size verified), then swaps the files in under a
// journal, so an interruption at any moment leaves either the old files or the new ones.
// The files it replaces are held as an exclusive open holds a table, from before the
// extraction to the end of the swap: none may be open elsewhere, and none opens meanwhile.
// Two files are held open for each one replaced: a copy of more files than the soft limit of
// open files allows is refused (Failed) before anything is written.
// Targets are matched without regard to case ("DATA\DATVEHIC.DBF" replaces "DATA/DatVehic.dbf").
RestoreResult restoreArchive(const fs::path& programFolder, const fs::path& archive,
                             const RestoreProgress& progress = {});

// Rolls back a restore that was interrupted (its journal's lock is free): the old files are
// put back and the work folder removed. Answers true when something was rolled back.
bool recoverInterruptedRestore(const fs::path& programFolder);

// Test hook: called after each file moved during the swap (index of the file).
void setSwapHook(std::function<void(int)> hook);

}  // namespace rb::backup
