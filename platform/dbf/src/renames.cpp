// Rename plans: the renames that put a rebuilt table, memo and indexes in place as one set
// are written beside the table first, so that a process stopped part-way leaves them for
// the next open of the table to finish (layout in format.h).
#include <dirent.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dbf/path.h"
#include "dbf/table.h"
#include "io.h"
#include "renames.h"
#include "rt/text.h"
#include "rt/vars.h"

namespace rt::dbf {

using namespace io;

std::string planName(const std::string& table) { return table + ".ren~"; }

namespace {
std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void syncFolderOf(const std::string& path) {
  int d = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
}

// The name a plan is written and locked under before it is renamed to planName: an open
// meets a plan only whole and held by its writer (the lock goes with the file), or not at all.
std::string unplacedPlanName(const std::string& table) { return scratchName(planName(table)); }

// The plan: lines "from<TAB>to" naming files of the plan's own folder (names only, so a
// copied or moved folder acts on its own files), then a last line "." that says the plan
// was written whole. Pairs are renamed in order, so a stop part-way leaves the first ones
// done (source gone, target there) and the rest pending (source there). Answers false for
// a plan that is not whole, has a line that is not a pair of names of the folder, or does
// not fit the files present at any such point.
bool readPlan(const std::string& text, const std::string& folder, std::vector<std::pair<std::string, std::string>>& pairs) {
  if (text.size() < 2 || text.compare(text.size() - 2, 2, ".\n") != 0 || (text.size() > 2 && text[text.size() - 3] != '\n'))
    return false;
  auto local = [&](std::string name, std::string& out) {
    // plans of earlier versions hold full paths: taken when they lie in this folder
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
      if (name.substr(0, slash) != folder) return false;
      name.erase(0, slash + 1);
    }
    if (name.empty() || name == "." || name == "..") return false;
    out = folder + "/" + name;
    return true;
  };
  const size_t end = text.size() - 2;  // the "." line
  for (size_t pos = 0; pos < end;) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    size_t tab = line.find('\t');
    std::pair<std::string, std::string> p;
    if (tab == std::string::npos || !local(line.substr(0, tab), p.first) || !local(line.substr(tab + 1), p.second))
      return false;
    pairs.push_back(std::move(p));
  }
  size_t done = 0;
  while (done < pairs.size() && !pathExists(pairs[done].first) && pathExists(pairs[done].second)) ++done;
  for (size_t i = done; i < pairs.size(); ++i)
    if (!pathExists(pairs[i].first)) return false;
  return true;
}
}  // namespace

bool commitRenames(const std::string& table, const std::vector<std::pair<std::string, std::string>>& pairs,
                   std::string& err) {
  const std::string folder = folderOf(table);
  auto inFolder = [&](const std::string& p) { return folderOf(p) == folder; };
  auto name = [](const std::string& p) { return p.substr(p.rfind('/') + 1); };
  std::string text;
  for (auto& [from, to] : pairs)
    if (inFolder(from) && inFolder(to)) text += name(from) + "\t" + name(to) + "\n";
  text += ".\n";
  const std::string plan = planName(table), unplaced = unplacedPlanName(table);
  int fd = ::open(unplaced.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    err = W("No se puede crear el archivo temporal");
    return false;
  }
  if (!ofdLock(fd, 0, 1, F_WRLCK, false)) {  // held by another: nothing is renamed
    ::close(fd);
    err = W("No se puede crear el archivo temporal");
    return false;
  }
  auto fail = [&](std::string why) {
    ::unlink(unplaced.c_str());
    ::close(fd);
    err = std::move(why);
    return false;
  };
  if (::ftruncate(fd, 0) != 0 || !pwriteAll(fd, text.data(), text.size(), 0) || ::fsync(fd) != 0)
    return fail(W("Error de escritura al reconstruir la tabla"));
  // files of another folder (an index kept elsewhere) are renamed first, outside the
  // plan: the table's own folder never names another one
  for (auto& [from, to] : pairs)
    if ((!inFolder(from) || !inFolder(to)) && ::rename(from.c_str(), to.c_str()) != 0)
      return fail(W("No se puede reemplazar el archivo ") + to);
  if (::rename(unplaced.c_str(), plan.c_str()) != 0) return fail(W("Error de escritura al reconstruir la tabla"));
  syncFolderOf(plan);
  for (auto& [from, to] : pairs)
    if (inFolder(from) && inFolder(to)) ::rename(from.c_str(), to.c_str());
  syncFolderOf(plan);
  ::unlink(plan.c_str());
  ::close(fd);
  return true;
}

OpenStatus finishInterruptedRenames(const std::string& table) {
  std::string plan = planName(table);
  if (!pathExists(plan)) return OpenStatus::Ok;
  int fd = ::open(plan.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? OpenStatus::Ok : OpenStatus::IoError;
  std::vector<int> held;
  auto end = [&](OpenStatus s) {
    for (int h : held) ::close(h);
    ::close(fd);
    return s;
  };
  if (!ofdLock(fd, 0, 1, F_WRLCK, false)) return end(OpenStatus::Busy);  // its writer, or a finisher, is at it
  // finished and removed meanwhile by another open: the caller looks again
  if (!stillAt(fd, plan)) return end(OpenStatus::Ok);
  std::string text(size_t(std::max<int64_t>(0, fileSize(fd))), '\0');
  if (!preadAll(fd, text.data(), text.size(), 0)) return end(OpenStatus::IoError);
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!readPlan(text, folderOf(plan), pairs)) return end(OpenStatus::Damaged);  // left as it is, for whoever repairs the table
  // Whoever holds a file about to be renamed over would go on with it unseen: every one is
  // held exclusively until the renames are done. With none left to rename, the table itself.
  std::vector<std::string> over;
  for (auto& [from, to] : pairs)
    if (pathExists(from)) over.push_back(to);
  if (over.empty()) over.push_back(table);
  for (auto& file : over) {
    int os = 0;
    int h = openExclusive(file, &os);
    if (h >= 0) held.push_back(h);
    else if (os == 32) return end(OpenStatus::Busy);
    else if (os != 2) return end(OpenStatus::IoError);  // missing: nobody holds it
  }
  for (auto& [from, to] : pairs)
    if (pathExists(from)) ::rename(from.c_str(), to.c_str());
  syncFolderOf(plan);
  ::unlink(plan.c_str());
  return end(OpenStatus::Ok);
}

void removeUnplacedPlan(const std::string& table) {
  std::string unplaced = unplacedPlanName(table);
  int fd = ::open(unplaced.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (ofdLock(fd, 0, 1, F_WRLCK, false)) ::unlink(unplaced.c_str());  // held: its writer is at it
  ::close(fd);
}

std::vector<std::string> rebuildLeftovers(const std::string& file) {
  std::vector<std::string> found;
  const std::string folder = folderOf(file);
  const std::string own = rt::upper(file.substr(file.rfind('/') + 1));
  auto namesFile = [&](const std::string& planPath) {
    // not waiting on a pipe or device that bears the name
    int fd = ::open(planPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return false;
    }
    std::string text(size_t(std::max<int64_t>(0, fileSize(fd))), '\0');
    bool read = preadAll(fd, text.data(), text.size(), 0);
    ::close(fd);
    if (!read) return false;
    // "from<TAB>to" lines; names with a folder come from plans of earlier versions
    for (size_t pos = 0; pos < text.size();) {
      size_t nl = std::min(text.find('\n', pos), text.size());
      std::string line = text.substr(pos, nl - pos);
      pos = nl + 1;
      for (size_t start = 0; start <= line.size();) {
        size_t tab = std::min(line.find('\t', start), line.size());
        std::string name = line.substr(start, tab - start);
        if (rt::upper(name.substr(name.rfind('/') + 1)) == own) return true;
        start = tab + 1;
      }
    }
    return false;
  };
  DIR* d = ::opendir(folder.c_str());
  if (!d) return found;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name, up = rt::upper(name), full = folder + "/" + name;
    auto endsWith = [&](std::string_view tail) {
      return up.size() > tail.size() && up.compare(up.size() - tail.size(), tail.size(), tail) == 0;
    };
    // plans in place, and those whose writer stopped before putting them in place
    bool plan = endsWith(".REN~") || endsWith(".REN~.TMP~");
    if (up == own + ".TMP~" || (plan && (up == own + ".REN~" || up == own + ".REN~.TMP~" || namesFile(full))))
      found.push_back(full);
  }
  ::closedir(d);
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace rt::dbf
