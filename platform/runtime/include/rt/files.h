// Files and folders as the program names them, and the FOpen family of handles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rt/value.h"

namespace rt {

// A program path ("DATA\\Vehic.dbf", "C:\\x") as a host path: backslashes become
// slashes, a drive letter is dropped, and a component that does not exist with
// that spelling is matched against the folder's entries without regard to case.
std::string hostPath(std::string_view path);
// Wildcard match of a file name (* and ?), without regard to case; "*.*" matches every name.
bool wildMatch(std::string_view mask, std::string_view name);
// The DOS-style error code of an errno value (2 not found, 5 access denied, 32 sharing ...).
int dosErrorOf(int errnum);

// Handles of the FOpen family: -1 on failure, with fileError() telling why.
// Open modes: 0 read, 1 write, 2 read/write (sharing bits are accepted and ignored).
int fileOpen(std::string_view name, int mode = 0);
int fileCreate(std::string_view name, int attr = 0);
int64_t fileRead(int h, char* buf, int64_t n);
int64_t fileWrite(int h, const char* buf, int64_t n);
int64_t fileSeek(int h, int64_t offset, int whence = 0);  // 0 start, 1 current, 2 end
bool fileClose(int h);
int fileError();  // of the last file operation, 0 when it succeeded

bool fileExists(std::string_view mask);  // wildcards allowed in the name
bool readWholeFile(std::string_view name, std::string& out);
bool writeWholeFile(std::string_view name, std::string_view data);
std::string programPath();               // full path of the running program file

struct DirEntry {
  std::string name;
  int64_t size = 0;
  Date date;
  std::string time;  // "hh:mm:ss"
  std::string attr;  // "A" file, "D" folder, "H" hidden (name starting with ".")
};
// Entries matching a mask ("DATA\\*.DBF"); attrs "D" adds folders, "H" hidden entries.
std::vector<DirEntry> directory(std::string_view mask, std::string_view attrs = {});

}  // namespace rt
