// Recovery of an interrupted restore. The journal (".restauracion.diario" in the program
// folder) lists, one a line, "<had old file 0/1>\t<target relative to the program folder>";
// the line's number names the target's slots in the work folder: "nuevo/<n>" the extracted
// file, "anterior/<n>" the old one set aside. "HECHO" ends a journal whose every file is in.
// The journal is held locked by the restore that writes it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "backup/archive.h"
#include "internal.h"
#include "rt/text.h"
#include "tables/errorsys.h"

namespace rb::backup {

using namespace detail;

namespace {

// Tells the error log that a journal was left as it is, and why.
void logJournalLeft(const fs::path& top, const std::string& why) {
  rb::logNote(rt::W("Restauración interrumpida no deshecha"),
              rt::W("El diario de restauración ") + rt::utf8ToCp1252((top / kJournal).string()) + " " + why +
                  rt::W(". Se dejó como está, con la carpeta ") + kWorkFolder +
                  rt::W(", y no se recuperó ningún archivo con él."));
}

}  // namespace

// Every line of the journal must name a file inside a data folder, reached without a link.
// Any other journal is left as it is, with its work folder, and the error log tells why.
Recovery detail::recover(const fs::path& top) {
  Fd topFd(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (topFd.fd < 0) return Recovery::None;
  if (!existsAt(topFd.fd, kJournal)) {
    if (existsAt(topFd.fd, kWorkFolder)) removeWork(top);  // extraction stopped before the swap
    return Recovery::None;
  }
  auto leave = [&](const std::string& why) {
    logJournalLeft(top, why);
    return Recovery::Refused;
  };
  Fd jfd(::openat(topFd.fd, kJournal, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st{};
  if (jfd.fd < 0 && errno == ELOOP) return leave(rt::W("es un enlace simbólico"));
  if (jfd.fd < 0) return leave(rt::W("no se puede abrir: ") + std::strerror(errno));
  if (::fstat(jfd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return leave(rt::W("no es un archivo común"));
  if (::flock(jfd.fd, LOCK_EX | LOCK_NB) != 0) return Recovery::Busy;  // another program is restoring now
  std::string text;
  if (!readAll(jfd.fd, text, 64u << 20)) return leave(rt::W("no se puede leer"));
  // Complete lines only: a last one cut short was being written, before any file moved.
  std::vector<JournalEntry> journal;
  bool finished = false;
  for (size_t at = 0, nl; !finished && (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    std::string line = text.substr(at, nl - at);
    if (line == "HECHO") {
      finished = true;
    } else if (line.size() > 2 && (line[0] == '0' || line[0] == '1') && line[1] == '\t' &&
               safeOwnPath(line.substr(2), false)) {
      journal.push_back({line[0] == '1', pathParts(line.substr(2))});
    } else {
      return leave(rt::W("nombra algo que no es un archivo de las carpetas de datos: ") + line);
    }
  }
  auto finish = [&] {
    removeWork(top);
    ::unlinkat(topFd.fd, kJournal, 0);
  };
  if (finished) {
    finish();
    return Recovery::Finished;
  }
  Fd workFd(openFolderAt(topFd.fd, kWorkFolder)), oldFd, newFd;
  if (workFd.fd < 0 && errno != ENOENT) return leave(rt::W("tiene una carpeta ") + kWorkFolder + rt::W(" que no es una carpeta común"));
  if (workFd.fd >= 0) {
    oldFd = openFolderAt(workFd.fd, "anterior");
    if (oldFd.fd < 0 && errno != ENOENT) return leave(rt::W("tiene una carpeta anterior que no es una carpeta común"));
    newFd = openFolderAt(workFd.fd, "nuevo");
    if (newFd.fd < 0 && errno != ENOENT) return leave(rt::W("tiene una carpeta nuevo que no es una carpeta común"));
  }
  // No work folder: the rollback went through to its end but for the journal.
  if (workFd.fd < 0) {
    finish();
    return Recovery::RolledBack;
  }
  // Every folder on the way to a file that moves must be a folder, not a link, before anything
  // moves.
  for (size_t k = 0; k < journal.size(); ++k) {
    const JournalEntry& j = journal[k];
    const std::string slot = std::to_string(k);
    if (!(j.hadOld ? existsAt(oldFd.fd, slot) : !existsAt(newFd.fd, slot))) continue;
    std::string link;
    Fd dir(openBelow(topFd.fd, j.parts, j.parts.size() - 1, false, link));
    if (!link.empty()) return leave(rt::W("nombra un archivo tras el enlace simbólico ") + link);
    if (dir.fd < 0 && errno != ENOENT)
      return leave(rt::W("nombra un archivo de una carpeta que no se puede abrir: ") + joinParts(j.parts, j.parts.size()));
  }
  // Put every old file back; a new file whose slot had none is removed.
  std::string failed;
  for (size_t k = journal.size(); k-- > 0;) {
    const auto& parts = journal[k].parts;
    const std::string slot = std::to_string(k), rel = joinParts(parts, parts.size());
    bool moved = !existsAt(newFd.fd, slot);
    bool oldAside = existsAt(oldFd.fd, slot);
    if (!(journal[k].hadOld ? oldAside : moved)) continue;
    std::string link;
    Fd dir(openBelow(topFd.fd, parts, parts.size() - 1, false, link));
    if (journal[k].hadOld) {
      if (dir.fd < 0 || ::renameat(oldFd.fd, slot.c_str(), dir.fd, parts.back().c_str()) != 0) failed = rel;
    } else if (dir.fd >= 0) {
      ::unlinkat(dir.fd, parts.back().c_str(), 0);
    }
  }
  // An old file that could not go back stays in the work folder, with the journal.
  if (!failed.empty()) return leave(rt::W("no se pudo deshacer del todo: ") + failed + rt::W(" no volvió a su lugar"));
  // The folders the restore made, when empty again.
  std::string made;
  if (Fd fd(::openat(workFd.fd, kFoldersMade, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      fd.fd >= 0 && readAll(fd.fd, made, 1u << 20)) {
    std::vector<std::string> folders;
    for (size_t at = 0, nl; (nl = made.find('\n', at)) != std::string::npos; at = nl + 1)
      if (std::string folder = made.substr(at, nl - at); safeOwnPath(folder, true)) folders.push_back(folder);
    for (size_t k = folders.size(); k-- > 0;) {
      std::vector<std::string> parts = pathParts(folders[k]);
      std::string link;
      Fd dir(openBelow(topFd.fd, parts, parts.size() - 1, false, link));
      if (dir.fd >= 0) ::unlinkat(dir.fd, parts.back().c_str(), AT_REMOVEDIR);
    }
  }
  finish();
  return Recovery::RolledBack;
}

bool recoverInterruptedRestore(const fs::path& top) { return recover(top) == Recovery::RolledBack; }

}  // namespace rb::backup
