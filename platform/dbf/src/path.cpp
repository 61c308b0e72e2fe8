/*
 * Turns dBase-style names, with backslashes, drive letters and trailing blanks, into POSIX paths,
 * and finds existing files whatever the case of each folder and file name. resolve walks the name
 * one component at a time and keeps the spelling found on disk. When creating, every component
 * after the first missing one keeps the spelling it was given. The name and extension helpers all
 * work on the normalized form.
 */
#include "dbf/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

#include "rt/vars.h"

namespace rt::dbf {

std::string normalizeSlashes(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  // A drive prefix is dropped, so "C:\DATA\X.DBF" becomes "/DATA/X.DBF".
  if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) s.erase(0, 2);
  // trailing blanks are not part of dBase file names
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

namespace {

bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// Finds `comp` in folder `dir` without regard to case; empty when missing.
std::string matchComponent(const std::string& dir, const std::string& comp) {
  std::string full = dir.empty() ? comp : (dir == "/" ? "/" + comp : dir + "/" + comp);
  // An exact-case hit skips the folder scan. Otherwise the first entry whose upper-cased name
  // matches wins, so when two names differ only in case, readdir order decides.
  if (exists(full)) return comp;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string want = rt::upper(comp), found;
  while (dirent* e = ::readdir(d)) {
    if (rt::upper(e->d_name) == want) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string resolve(std::string_view name, bool forCreate) {
  std::string s = normalizeSlashes(name);
  if (s.empty()) return {};
  std::string dir;
  size_t pos = 0;
  if (s[0] == '/') {
    dir = "/";
    pos = 1;
  }
  std::vector<std::string> comps;
  // Empty components from doubled or trailing slashes are skipped: "a//b/" gives "a" and "b".
  while (pos <= s.size()) {
    size_t e = s.find('/', pos);
    if (e == std::string::npos) e = s.size();
    if (e > pos) comps.push_back(s.substr(pos, e - pos));
    pos = e + 1;
  }
  bool missing = false;
  for (auto& c : comps) {
    std::string m;
    // Once one component is missing, which only goes on when creating, later ones are not looked
    // up, because nothing can exist below a missing folder.
    if (!missing && c != "." && c != "..") m = matchComponent(dir, c);
    else if (c == "." || c == "..") m = c;
    if (m.empty()) {
      if (!forCreate) return {};
      missing = true;
      m = c;
    }
    if (dir.empty()) dir = m;
    else if (dir == "/") dir += m;
    else dir += "/" + m;
  }
  return dir;
}

}  // namespace

std::string findPath(std::string_view name) { return resolve(name, false); }
std::string pathForCreate(std::string_view name) { return resolve(name, true); }
bool pathExists(std::string_view name) { return !findPath(name).empty(); }

std::string fileName(std::string_view path) {
  std::string s = normalizeSlashes(path);
  size_t slash = s.rfind('/');
  if (slash != std::string::npos) s.erase(0, slash + 1);
  return s;
}

std::string fileBaseName(std::string_view path) {
  std::string s = fileName(path);
  size_t dot = s.rfind('.');
  // dot > 0 keeps a name that only starts with a dot, such as ".dbf", whole.
  if (dot != std::string::npos && dot > 0) s.erase(dot);
  return s;
}

bool hasExtension(std::string_view path) {
  std::string s = normalizeSlashes(path);
  size_t slash = s.rfind('/');
  size_t dot = s.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < s.size();
}

std::string replaceExtension(std::string_view path, std::string_view ext) {
  std::string s = normalizeSlashes(path);
  size_t slash = s.rfind('/');
  size_t dot = s.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.erase(dot);
  return s + std::string(ext);
}

}  // namespace rt::dbf
