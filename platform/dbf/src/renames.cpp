// Rename plans: the renames that put a rebuilt table, memo and indexes in place as one set
// are written beside the table first, so that a process stopped part-way, or a rename
// refused part-way, leaves them for the next open of the table to finish (layout in format.h).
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

bool planLeft(const std::string& table) {
  struct stat st;
  return ::lstat(planName(table).c_str(), &st) == 0;
}

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A plan is a few lines: one larger than this is damaged, and is not read.
constexpr int64_t kPlanLimit = 64 * 1024;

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

// Whether a file (or a link, a folder...) is there by that very name.
bool present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The name a plan is written and locked under before it is renamed to planName: an open
// meets a plan only whole and held by its writer (the lock goes with the file), or not at all.
std::string unplacedPlanName(const std::string& table) { return scratchName(planName(table)); }

// Opens a file by a plan's name, never through a link (ELOOP) nor waiting on a pipe.
int openPlan(const std::string& path, int access) {
  return ::open(path.c_str(), access | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
}

// Whether the file open at fd can be a plan, a regular file of at most kPlanLimit bytes
// (size then set): anything else is not read.
bool planShaped(int fd, int64_t& size) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kPlanLimit) return false;
  size = st.st_size;
  return true;
}

enum class PlanText { Whole, CutShort, Damaged };

// The plan: lines "from<TAB>to" naming files of the plan's own folder (names only, so a
// copied or moved folder acts on its own files), then a last line "." that says the plan
// was written whole. Pairs are renamed in order, so a stop part-way leaves the first ones
// done (source gone, target there) and the rest pending (source there).
// - Whole: it ends with the "." line, every line before it is a pair of names of the
//   folder, and the files present fit one such point; pairs holds them, as paths.
// - CutShort: no "." line at its end, and every line up to where it stops is a pair of
//   names. Only earlier versions leave one: they wrote the plan by its own name and synced
//   it whole before their first rename, so nothing was renamed (this version puts a plan in
//   place only whole).
// - Damaged: anything else (the "." line there but a line that is no pair, a name of
//   another folder, files that do not fit).
PlanText readPlan(const std::string& text, const std::string& folder, Pairs& pairs) {
  const bool whole = text.size() >= 2 && text.compare(text.size() - 2, 2, ".\n") == 0 &&
                     (text.size() == 2 || text[text.size() - 3] == '\n');
  // the lines before the "." line, or before the line a cut-short plan stops in
  const size_t end = whole ? text.size() - 2 : text.rfind('\n') + 1;  // npos + 1 == 0
  Pairs lines;
  for (size_t pos = 0; pos < end;) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) return PlanText::Damaged;
    lines.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  if (!whole) return PlanText::CutShort;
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
  for (auto& [from, to] : lines) {
    std::pair<std::string, std::string> p;
    if (!local(from, p.first) || !local(to, p.second)) return PlanText::Damaged;
    pairs.push_back(std::move(p));
  }
  size_t done = 0;
  while (done < pairs.size() && !present(pairs[done].first) && present(pairs[done].second)) ++done;
  for (size_t i = done; i < pairs.size(); ++i)
    if (!present(pairs[i].first)) return PlanText::Damaged;
  return PlanText::Whole;
}
}  // namespace

RenameResult commitRenames(const std::string& table, const Pairs& pairs, std::string& err) {
  const std::string folder = folderOf(table);
  auto inFolder = [&](const std::string& p) { return folderOf(p) == folder; };
  auto name = [](const std::string& p) { return p.substr(p.rfind('/') + 1); };
  std::string text;
  for (auto& [from, to] : pairs)
    if (inFolder(from) && inFolder(to)) text += name(from) + "\t" + name(to) + "\n";
  text += ".\n";
  if (int64_t(text.size()) > kPlanLimit) {  // the next open would not read it
    err = W("Demasiados archivos que reemplazar a la vez");
    return RenameResult::NotPlaced;
  }
  // The plan is written into a file made new, never through a link planted by its name:
  // one left by a writer that stopped goes first, unless its writer holds it.
  const std::string plan = planName(table), unplaced = unplacedPlanName(table);
  int fd = -1;
  if (removeUnplacedPlan(table))
    fd = ::open(unplaced.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    err = W("No se puede crear el archivo temporal");
    return RenameResult::NotPlaced;
  }
  // held by another that opened it meanwhile, or taken away: not ours to remove
  if (!ofdLock(fd, 0, 1, F_WRLCK, false) || !stillAt(fd, unplaced)) {
    ::close(fd);
    err = W("No se puede crear el archivo temporal");
    return RenameResult::NotPlaced;
  }
  auto fail = [&](std::string why) {
    ::unlink(unplaced.c_str());
    ::close(fd);
    err = std::move(why);
    return RenameResult::NotPlaced;
  };
  if (!pwriteAll(fd, text.data(), text.size(), 0) || ::fsync(fd) != 0)
    return fail(W("Error de escritura al reconstruir la tabla"));
  // files of another folder (an index kept elsewhere) are renamed first, outside the
  // plan: the table's own folder never names another one
  for (auto& [from, to] : pairs)
    if ((!inFolder(from) || !inFolder(to)) && ::rename(from.c_str(), to.c_str()) != 0)
      return fail(W("No se puede reemplazar el archivo ") + to);
  if (::rename(unplaced.c_str(), plan.c_str()) != 0) return fail(W("Error de escritura al reconstruir la tabla"));
  syncFolderOf(plan);
  // From here on the new set stands: a rename refused stops the renames and leaves the
  // plan, as a stop part-way would, for the next open of the table to finish.
  for (auto& [from, to] : pairs) {
    if (!inFolder(from) || !inFolder(to) || ::rename(from.c_str(), to.c_str()) == 0) continue;
    syncFolderOf(plan);
    ::close(fd);
    err = W("No se puede reemplazar el archivo ") + name(to) + W(" (se completará al abrir de nuevo la tabla)");
    return RenameResult::Pending;
  }
  syncFolderOf(plan);
  ::unlink(plan.c_str());
  ::close(fd);
  return RenameResult::Done;
}

OpenStatus finishInterruptedRenames(const std::string& table) {
  const std::string plan = planName(table);
  int fd = openPlan(plan, O_RDWR);
  if (fd < 0) {
    if (errno == ENOENT) return OpenStatus::Ok;
    // a link, a folder or a socket by the plan's name: no plan this engine wrote
    return errno == ELOOP || errno == EISDIR || errno == ENXIO ? OpenStatus::Damaged : OpenStatus::IoError;
  }
  std::vector<int> held;
  auto end = [&](OpenStatus s) {
    for (int h : held) ::close(h);
    ::close(fd);
    return s;
  };
  int64_t size = 0;
  if (!planShaped(fd, size)) return end(OpenStatus::Damaged);
  if (!ofdLock(fd, 0, 1, F_WRLCK, false)) return end(OpenStatus::Busy);  // its writer, or a finisher, is at it
  // finished and removed meanwhile by another open: the caller looks again
  if (!stillAt(fd, plan)) return end(OpenStatus::Ok);
  std::string text(size_t(size), '\0');
  if (!preadAll(fd, text.data(), text.size(), 0)) return end(OpenStatus::IoError);
  // A plan cut short renamed nothing (pairs stays empty): it goes, once nobody holds the
  // table. A damaged one is left as it is, for whoever repairs the table.
  Pairs pairs;
  if (readPlan(text, folderOf(plan), pairs) == PlanText::Damaged) return end(OpenStatus::Damaged);
  // Whoever holds a file about to be renamed over would go on with it unseen: every one is
  // held exclusively until the renames are done. With none left to rename, the table itself.
  std::vector<std::string> over;
  for (auto& [from, to] : pairs)
    if (present(from)) over.push_back(to);
  if (over.empty()) over.push_back(table);
  for (auto& file : over) {
    int os = 0;
    int h = openExclusive(file, &os);
    if (h >= 0) held.push_back(h);
    else if (os == 32) return end(OpenStatus::Busy);
    else if (os != 2) return end(OpenStatus::IoError);  // missing: nobody holds it
  }
  // a rename refused stops the renames: the plan stays, fitting the files, for the next open
  for (auto& [from, to] : pairs)
    if (present(from) && ::rename(from.c_str(), to.c_str()) != 0) {
      syncFolderOf(plan);
      return end(OpenStatus::IoError);
    }
  syncFolderOf(plan);
  ::unlink(plan.c_str());
  return end(OpenStatus::Ok);
}

bool removeUnplacedPlan(const std::string& table) {
  const std::string unplaced = unplacedPlanName(table);
  int fd = openPlan(unplaced, O_RDWR);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    // a link by its name (no writer's): the link goes, whatever it leads to
    return errno == ELOOP && (::unlink(unplaced.c_str()) == 0 || errno == ENOENT);
  }
  struct stat st;
  bool gone = false;
  // a regular file only while no writer holds it
  if (::fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || ofdLock(fd, 0, 1, F_WRLCK, false)))
    gone = ::unlink(unplaced.c_str()) == 0 || errno == ENOENT;
  ::close(fd);
  return gone;
}

std::vector<std::string> rebuildLeftovers(const std::string& file) {
  std::vector<std::string> found;
  const std::string folder = folderOf(file);
  const std::string own = rt::upper(file.substr(file.rfind('/') + 1));
  auto namesFile = [&](const std::string& planPath) {
    // no link followed, no pipe or device waited on, nothing larger than a plan read
    int fd = openPlan(planPath, O_RDONLY);
    if (fd < 0) return false;
    int64_t size = 0;
    std::string text;
    bool read = planShaped(fd, size);
    if (read) {
      text.resize(size_t(size));
      read = preadAll(fd, text.data(), text.size(), 0);
    }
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
