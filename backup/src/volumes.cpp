/*
 * Saves a work archive to a folder as one file, or splits it across numbered volumes on drive A or
 * B, and joins such volumes back into one work file before a restore. A drive letter is turned
 * into a folder by the DriveFolder callback, which is asked again before each volume so that a
 * swapped disk is seen. Splitting and joining write to a ".part" scratch file and rename it only
 * after the bytes are flushed and the file is closed, so a failed run leaves no partial target.
 * preRestore checks that the first volume belongs to the chosen company, locateArchive yields
 * either a complete single archive or the joined work file, and transito restores it and maps each
 * RestoreStatus to a message. All dialogs go through prompts().
 */
#include "backup/volumes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

#include "backup/archive.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"
#include "tables/maintenance.h"

namespace rb::backup {

namespace {

// Chunk size for every read and write. Split and join each reuse one buffer of this size, and
// progress is updated and messages are pumped after each chunk.
constexpr size_t kBlock = 64000;
const char* kAtencion = "Atenci\xf3n.....";

// Lowercases bytes through unsigned char so that bytes above 127 never reach tolower as negative
// values. Names are compared case-insensitively through this.
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string shown(const fs::path& p) { return rt::utf8ToCp1252(p.string()); }

// A plain stdio file closed explicitly so that a failed close is seen.
struct File {
  // Open stream or null. The destructor closes it silently, so only close() reports a failure.
  FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
  // Clears f before closing so the destructor cannot close the stream a second time. Returns false
  // when nothing was open or fclose failed.
  bool close() {
    FILE* g = f;
    f = nullptr;
    return g && std::fclose(g) == 0;
  }
};

// Maps an errno value to the DOS-style number that errorTitle and the messages show.
int dos(int err) { return rt::dosErrorOf(err); }

}  // namespace

// Returns 'A' or 'B' only for a place that starts with that letter and a colon, optionally
// followed by a separator. Any other place returns 0, which callers treat as a plain path.
// Examples: " b:\x" gives 'B', "A:foo" gives 0, and "C:\" gives 0.
char driveLetter(const std::string& place) {
  std::string p = rt::trimSpaces(place);
  if (p.size() < 2 || p[1] != ':') return 0;
  char d = char(std::toupper(static_cast<unsigned char>(p[0])));
  if (d != 'A' && d != 'B') return 0;
  if (p.size() > 2 && p[2] != '\\' && p[2] != '/') return 0;
  return d;
}

// Beeps only when the runtime has MSGBEEP registered and stays silent otherwise.
void msgBeep() {
  if (rt::findFunction("MSGBEEP")) rt::callFunction("MSGBEEP");
}

// Returns the chosen button's index. Callers treat 1 (Continuar) as going on.
int msgAlertBackup(const std::string& text) {
  return prompts().alert(text, {"&Continuar", " C&ancelar"}, kAtencion);
}

// Only codes 4 and 5 get their own text. Any other code, such as 3, becomes "Error 3".
std::string errorTitle(int dosError) {
  if (dosError == 4) return "Hay demasiados archivos abiertos.";
  if (dosError == 5) return "Acceso denegado.";
  return "Error " + std::to_string(dosError);
}

// Tries the exact name first, then scans the folder for a case-insensitive match and returns the
// first one found in iteration order. Returns an empty path when nothing matches or the folder
// cannot be read, because ec ends the iteration.
fs::path findNoCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  if (fs::exists(folder / name, ec)) return folder / name;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (lower(e.path().filename().string()) == lower(name)) return e.path();
  return {};
}

// True only for an existing directory that this process can write and search and whose free-space
// query succeeds. The query is made only to see that the drive responds.
bool folderAnswers(const fs::path& folder) {
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return false;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
  auto probe = fs::space(folder, ec);
  (void)probe;
  return !ec;
}

// Returns 0 on error, so the caller treats an unreadable folder as a full one.
uint64_t freeBytes(const fs::path& folder) {
  std::error_code ec;
  auto s = fs::space(folder, ec);
  return ec ? 0 : uint64_t(s.available);
}

// Saves the whole work file as base + ".PK1" in one folder. Trailing separators are stripped, but
// one character is always kept so that a root "/" survives. A missing folder is reported with
// errorTitle(3). copyReplacing returns an empty string on success and the message text otherwise.
// The completion sound plays LASER.WAV only when SNDPLAYSOUND exists and reports success; in every
// other case it falls back to a beep.
bool saveToFolder(const fs::path& workFile, const std::string& folderText, const std::string& base, Meter& meter,
                  const StatusText& status) {
  std::string folder = rt::cp1252ToUtf8(rt::trimSpaces(folderText));
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  fs::path target = fs::path(folder) / (rt::trimSpaces(base) + ".PK1");
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    msgBeep();
    prompts().msgStop("No se puede crear el archivo " + shown(target) + ".", errorTitle(3));
    return false;
  }
  std::string why = copyReplacing(workFile, target);
  if (!why.empty()) {
    msgBeep();
    prompts().msgStop(why, errorTitle(dos(errno ? errno : EIO)));
    return false;
  }
  if (!(rt::findFunction("SNDPLAYSOUND") &&
        rt::callFunction("SNDPLAYSOUND", std::vector<rt::Value>{rt::Value(rt::hostPath("LASER.WAV")), rt::Value(1)})
            .asBool()))
    msgBeep();
  meter.set(100);
  if (status) status("Copia terminada");
  return true;
}

// Reads the work file sequentially and writes it as volumes 1, 2 and so on. Each volume gets
// min(free space, volumeSize, remaining) bytes. The user is asked to insert a disk before each
// volume, and answering anything but Continuar stops with the volumes already written left in
// place.
bool splitToVolumes(const fs::path& workFile, char drive, const DriveFolder& folderOf, uint64_t volumeSize,
                    const std::string& base, Meter& meter, const StatusText& status) {
  const std::string d(1, drive);
  const std::string name = rt::trimSpaces(base);
  File in;
  in.f = std::fopen(workFile.c_str(), "rb");
  if (!in.f) {
    prompts().msgStop("Error de apertura " + std::to_string(dos(errno)), shown(workFile.filename()));
    return false;
  }
  std::error_code ec;
  const uint64_t fileSize = fs::file_size(workFile, ec);
  // A zero size would divide by zero in the estimate below, so the default is used instead.
  if (volumeSize == 0) volumeSize = kDefaultVolumeSize;
  // Ceiling division gives the volume count needed if every volume were full. For example,
  // fileSize 100 and volumeSize 30 give (100+29)/30 = 4.
  if ((fileSize + volumeSize - 1) / volumeSize > uint64_t(kMaxVolumes)) {
    prompts().msgStop(rt::W("La copia necesita más de 35 volúmenes. Elija una carpeta de destino."), kAtencion);
    return false;
  }
  meter.setTotal(100);
  meter.set(0);
  uint64_t remaining = fileSize, written = 0;
  std::set<std::string> ours;  // volumes this run wrote (lower-case names)
  std::vector<char> buf(kBlock);
  int volume = 0;
  while (remaining > 0) {
    prompts().tone(900, 2);
    ++volume;
    // Checked again because a disk with less free space gets a smaller volume, so more volumes may
    // be needed than the estimate allowed for.
    if (volume > kMaxVolumes) {
      prompts().msgStop(rt::W("La copia necesita más de 35 volúmenes. Elija una carpeta de destino."), kAtencion);
      return false;
    }
    const std::string mark = volumeMark(volume);
    if (prompts().alert("Introduzca el diskette de COPIA " + mark + ";     En la unidad " + d + ":",
                        {"&Continuar", "&Salir"}, rt::W("Seleccione una opción")) != 1)
      return false;
    // CONTRUNIDAD: the mapping is read again, the folder must answer.
    std::optional<fs::path> folder = folderOf ? folderOf(drive) : std::nullopt;
    // This also fails when there is no callback or the letter maps to nothing.
    if (!folder || !folderAnswers(*folder)) {
      prompts().msgInfo("Verifique que el diskette se encuentre en la unidad", "Error.....");
      return false;
    }
    // Files other than this run's volumes: ask, then erase only earlier volumes of a copy.
    std::vector<fs::path> others, oldVolumes;
    for (const auto& e : fs::directory_iterator(*folder, ec)) {
      std::string fname = lower(e.path().filename().string());
      // Volumes written earlier in this run (the same disk inserted again) and entries that are
      // not regular files do not count as existing data.
      if (ours.count(fname) || !e.is_regular_file(ec)) continue;
      others.push_back(e.path());
      // Matches base + ".pk" + exactly one character, ignoring case. With base "emp", "emp.pk7"
      // matches, but "emp.pk10" and "emp.part" do not.
      if (fname.size() == name.size() + 4 && fname.compare(0, name.size() + 3, lower(name) + ".pk") == 0)
        oldVolumes.push_back(e.path());
    }
    if (!others.empty()) {
      for (int i = 0; i < 3; ++i) prompts().tone(900, 2);
      if (prompts().alert("El diskette de la unidad " + d + " ya contiene datos.",
                          {"&Sobreescribirlos", "&Salir sin respaldar"}, rt::W("Seleccione una opción")) != 1)
        return false;
      // Only earlier volumes are erased; other files on the disk stay.
      for (const auto& p : oldVolumes) fs::remove(p, ec);
    }
    // For example, 30000 bytes free, volumeSize 50000 and remaining 80000 put 30000 bytes on this
    // volume.
    uint64_t size = std::min({freeBytes(*folder), volumeSize, remaining});
    const std::string volName = name + ".PK" + mark;
    fs::path target = *folder / volName, scratch = *folder / (volName + ".part");
    if (size == 0) {
      msgBeep();
      prompts().msgStop("Error de escritura " + std::to_string(dos(ENOSPC)), errorTitle(dos(ENOSPC)));
      return false;
    }
    File out;
    out.f = std::fopen(scratch.c_str(), "wb");
    if (!out.f) {
      int e = dos(errno);
      msgBeep();
      prompts().msgStop("No se puede crear el archivo en diskette.", errorTitle(e));
      return false;
    }
    // Closes and deletes the scratch file before reporting, so the target name is never created
    // for a failed volume.
    auto failWith = [&](const std::string& text, int e) {
      out.close();
      fs::remove(scratch, ec);
      prompts().msgStop(text + std::to_string(e), errorTitle(e));
      return false;
    };
    uint64_t left = size;
    while (left > 0) {
      if (status) status("Guardando archivo " + volName + " en unidad de destino");
      size_t n = size_t(std::min<uint64_t>(left, kBlock));
      if (std::fread(buf.data(), 1, n, in.f) != n) return failWith("Error de lectura ", dos(errno ? errno : EIO));
      if (std::fwrite(buf.data(), 1, n, out.f) != n) return failWith("Error de escritura ", dos(errno ? errno : EIO));
      left -= n;
      remaining -= n;
      written += n;
      // Percent of the whole file, truncated by integer division. For example, 64000 written of
      // 256000 shows 25. fileSize is nonzero here because the loop runs only while bytes remain.
      meter.set(double(100 * written / fileSize));
      prompts().letMessagesThrough();
    }
    // Flush, fsync and a checked close come before the rename, so a volume gets its final name
    // only once its bytes reached the disk. When flush fails, close is skipped here and the
    // destructor closes the stream.
    if (std::fflush(out.f) != 0 || ::fsync(fileno(out.f)) != 0 || !out.close()) {
      int e = dos(errno ? errno : EIO);
      fs::remove(scratch, ec);
      prompts().msgStop("No se pudo cerrar correctamente el archivo", "Error " + std::to_string(e));
      return false;
    }
    fs::rename(scratch, target, ec);
    if (ec) {
      fs::remove(scratch, ec);
      prompts().msgStop("No se puede crear el archivo en diskette.", errorTitle(5));
      return false;
    }
    // Recorded so that inserting this disk again later does not treat this volume as foreign data
    // or erase it.
    ours.insert(lower(volName));
  }
  if (!in.close()) {
    prompts().msgStop("Error al cerrar FWBACKUP.TMP", "Error " + std::to_string(dos(errno ? errno : EIO)));
    return false;
  }
  if (status) status("Copia terminada");
  return true;
}

// Appends volumes in order to workFile + ".part". Each volume name comes from the first volume's
// name with its last character replaced by the first character of volumeMark(volume). The loop
// stops after the volume whose bytes make the scratch file a complete archive; only then does the
// scratch file replace workFile.
bool joinVolumes(const std::string& firstVolume, char drive, const DriveFolder& folderOf, const fs::path& workFile,
                 Meter& meter) {
  std::string first = rt::trimSpaces(firstVolume);
  std::replace(first.begin(), first.end(), '\\', '/');
  fs::path firstPath = rt::cp1252ToUtf8(first);
  std::string volName = firstPath.filename().string();
  // Without a file name there is no character to replace, so the call fails before anything is
  // created.
  if (volName.empty()) return false;
  const std::string d(1, drive);
  fs::path scratch = workFile;
  scratch += ".part";
  std::error_code ec;
  File out;
  // Every failure after the scratch file may exist goes through this, so no partial work file is
  // left.
  auto abandon = [&] {
    out.close();
    fs::remove(scratch, ec);
    return false;
  };
  std::vector<char> buf(kBlock);
  // The volume number advances only after a volume has been fully copied; each continue retries
  // the same number.
  for (int volume = 1;; ) {
    const std::string mark = volumeMark(volume);
    if (mark.empty()) return abandon();  // past 35 volumes and still no end record
    volName.back() = mark[0];
    // With a drive, the mapping is asked again each time. Without one, volumes are looked for
    // beside the first volume, or in the current directory when it has no parent.
    auto folderNow = [&]() -> std::optional<fs::path> {
      if (drive) return folderOf ? folderOf(drive) : std::nullopt;
      return firstPath.has_parent_path() ? firstPath.parent_path() : fs::path(".");
    };
    if (volume == 2) {
      // A first volume that does not end the copy, with no second volume beside it, is a copy
      // cut short, not the start of a set: no volume is asked for.
      std::optional<fs::path> here = folderNow();
      if (!here || findNoCase(*here, volName).empty()) return abandon();
    }
    // Only drive volumes after the first ask for a disk swap, and the meter restarts for each
    // volume.
    if (volume > 1 && drive) {
      msgBeep();
      prompts().letMessagesThrough();
      if (prompts().alert("Inserte el diskette de COPIA " + mark + ";En la unidad " + d + ":",
                          {"&Continuar", "&Salir"}, rt::W("Selecciona una opción")) != 1)
        return abandon();
      meter.set(0);
    } else if (volume == 1 && !out.f) {
      out.f = std::fopen(scratch.c_str(), "wb");
      if (!out.f) {
        int e = dos(errno);
        msgBeep();
        prompts().msgStop("No se puede crear el archivo de trabajo.", errorTitle(e));
        return false;
      }
    }
    std::optional<fs::path> folder = folderNow();
    fs::path source = folder ? findNoCase(*folder, volName) : fs::path();
    // A missing volume is reported; Continuar retries the same number, and any other answer
    // abandons the join.
    if (source.empty() || !fs::is_regular_file(source, ec)) {
      msgBeep();
      if (msgAlertBackup("Disquete fuera de secuencia. REEMPLAZALO por el disquete " + mark) != 1) return abandon();
      continue;  // the same volume again
    }
    File in;
    // If fdopen fails, the descriptor from openRegular is closed here. A negative descriptor
    // leaves in.f null, and the same volume is then retried.
    if (int fd = openRegular(source); fd >= 0 && !(in.f = ::fdopen(fd, "rb"))) ::close(fd);
    if (!in.f) {
      prompts().msgStop("Error de apertura " + std::to_string(dos(errno)), shown(source.filename()));
      prompts().letMessagesThrough();
      continue;
    }
    // The size is used only for this volume's percent; a zero-size volume shows 100.
    uint64_t size = fs::file_size(source, ec), copied = 0;
    for (;;) {
      size_t n = std::fread(buf.data(), 1, buf.size(), in.f);
      // A zero-byte read is either an error or the end of the volume, and ferror tells the two
      // apart.
      if (n == 0) {
        if (std::ferror(in.f)) {
          int e = dos(errno ? errno : EIO);
          prompts().msgStop("Error de lectura " + std::to_string(e), errorTitle(e));
          return abandon();
        }
        break;
      }
      if (std::fwrite(buf.data(), 1, n, out.f) != n) {
        int e = dos(errno ? errno : EIO);
        prompts().msgStop("Error de escritura " + std::to_string(e), errorTitle(e));
        return abandon();
      }
      copied += n;
      meter.set(size ? double(100 * copied / size) : 100.0);
      prompts().letMessagesThrough();
    }
    if (!in.close()) {
      prompts().msgStop("Error al cerrar " + shown(source.filename()), "Error " + std::to_string(dos(errno)));
      return abandon();
    }
    // Flushed so that archiveComplete, which reads the scratch file by path, sees this volume's
    // bytes.
    if (std::fflush(out.f) != 0) {
      int e = dos(errno ? errno : EIO);
      prompts().msgStop("Error de escritura " + std::to_string(e), errorTitle(e));
      return abandon();
    }
    // The last volume is the one after which the bytes end in a complete end record.
    if (archiveComplete(scratch)) break;
    ++volume;
  }
  if (!out.close()) {
    fs::remove(scratch, ec);
    prompts().msgStop("Error al cerrar FWBACKUP.TMP", "Error " + std::to_string(dos(errno ? errno : EIO)));
    return false;
  }
  // workFile is replaced only here, after every volume has been joined and the scratch file
  // closed.
  fs::rename(scratch, workFile, ec);
  if (ec) {
    fs::remove(scratch, ec);
    prompts().msgStop("No se puede crear el archivo de trabajo.", errorTitle(5));
    return false;
  }
  return true;
}

}  // namespace rb::backup

namespace rb::backup {

namespace {
// Closes all tables only when the runtime has DBCLOSEALL registered; every failure path in
// preRestore calls this.
void closeAllTables() {
  if (rt::findFunction("DBCLOSEALL")) rt::callFunction("DBCLOSEALL");
}
std::string lowered(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

// Fills found with the first volume's name. For a drive, it lists every *.PK1 file in the mapped
// folder; for a path, it checks that the file exists. The name's stem must equal company, ignoring
// case and surrounding spaces, so "EMP.PK1" matches " emp ". found is cleared first, so it holds
// only this call's results. When ask is false, a match returns true without a confirmation dialog.
bool preRestore(const std::string& originText, const std::string& company, const DriveFolder& folderOf,
                std::vector<std::string>& found, bool ask) {
  found.clear();
  std::string origin = rt::trimSpaces(originText);
  char drive = driveLetter(origin);
  std::error_code ec;
  if (drive == 'A')
    prompts().msgInfo("Inserte el disquete No. 1 de la copia en la unidad A: de su sistema y pulse Aceptar para continuar",
                      rt::W("Restauración de datos"));
  if (drive) {
    std::optional<fs::path> folder = folderOf ? folderOf(drive) : std::nullopt;
    if (folder)
      for (const auto& e : fs::directory_iterator(*folder, ec))
        if (e.is_regular_file(ec) && rt::wildMatch("*.PK1", e.path().filename().string()))
          found.push_back(rt::utf8ToCp1252(e.path().filename().string()));
    // Sorting makes the first entry the same whatever the directory order is.
    std::sort(found.begin(), found.end());
  } else {
    std::string p = rt::cp1252ToUtf8(origin);
    std::replace(p.begin(), p.end(), '\\', '/');
    fs::path path = p;
    fs::path hit = findNoCase(path.has_parent_path() ? path.parent_path() : fs::path("."), path.filename().string());
    if (!hit.empty() && fs::is_regular_file(hit, ec)) found.push_back(rt::utf8ToCp1252(hit.filename().string()));
  }
  if (found.empty()) {
    msgBeep();
    prompts().msgStop("Diskette no es el primero de la serie o no es del tipo Zip\r\nPor favor verifique el orden....",
                      "Error");
    closeAllTables();
    return false;
  }
  // A name without a dot gives npos, and substr then takes the whole name.
  std::string stem = found.front().substr(0, found.front().find('.'));
  if (lowered(rt::trimSpaces(stem)) != lowered(rt::trimSpaces(company))) {
    msgBeep();
    prompts().msgStop("Datos a restaurar no corresponden a la empresa seleccionada", "Error");
    closeAllTables();
    return false;
  }
  if (!ask) return true;
  return prompts().alert("Recuperando datos desde  " + origin + ".....", {"  &Continuar  ", "  C&ancelar  "},
                         kAtencion) == 1;
}

// Returns an empty path for empty input or any failure. A named file that is already a complete
// archive is returned as is, and workFile is left untouched. Anything else, including every drive
// source, is joined into workFile, which is then returned.
fs::path locateArchive(const std::string& sourceText, const DriveFolder& folderOf, const fs::path& workFile,
                       Meter& meter) {
  std::string source = rt::trimSpaces(sourceText);
  if (source.empty()) return {};
  char drive = driveLetter(source);
  fs::path archive;
  if (!drive) {
    std::string p = rt::cp1252ToUtf8(source);
    std::replace(p.begin(), p.end(), '\\', '/');
    fs::path path = p;
    archive = findNoCase(path.has_parent_path() ? path.parent_path() : fs::path("."), path.filename().string());
    std::error_code ec;
    if (archive.empty() || !fs::is_regular_file(archive, ec)) return {};
    if (archiveComplete(archive)) return archive;
    // Converted back to cp1252 because joinVolumes converts its argument to UTF-8 again.
    source = rt::utf8ToCp1252(archive.string());  // the volumes follow from its own folder
  }
  meter.setText("Leyendo diskette...");
  meter.set(0);
  prompts().letMessagesThrough();
  if (!joinVolumes(source, drive, folderOf, workFile, meter)) return {};
  return workFile;
}

// Runs restoreArchive with a callback that shows each entry's name and percent and pumps messages.
// Only Done returns true. Every other status shows its message, or calls tellUsersActive for
// InUse, and returns false.
bool transito(const fs::path& top, const fs::path& archive, Meter& meter) {
  meter.setTotal(100);
  RestoreResult r = restoreArchive(top, archive, [&](const std::string& entry, int percent) {
    meter.set(percent);
    meter.setText(rt::utf8ToCp1252(entry));
    prompts().letMessagesThrough();
  });
  switch (r.status) {
    case RestoreStatus::Done:
      return true;
    case RestoreStatus::Damaged:
      prompts().msgStop(rt::W("La copia está dañada o incompleta. No se restauró ningún archivo."), "Error");
      break;
    case RestoreStatus::Foreign:
      prompts().msgStop(rt::W("La copia contiene archivos fuera de la carpeta de datos: ") + rt::utf8ToCp1252(r.detail) +
                            rt::W(". No se restauró ningún archivo."),
                        "Error");
      break;
    case RestoreStatus::TooLong:
      prompts().msgStop(rt::W("La copia tiene un nombre demasiado largo (más de ") + std::to_string(kMaxPathBytes) +
                            rt::W(" bytes) o con demasiadas carpetas (más de ") + std::to_string(kMaxPathFolders) +
                            "): " + rt::utf8ToCp1252(r.detail) + rt::W(". No se restauró ningún archivo."),
                        "Error");
      break;
    case RestoreStatus::NoSpace:
      prompts().msgStop(rt::W("No hay espacio suficiente para restaurar la copia."), "Error");
      break;
    case RestoreStatus::Failed:
      prompts().msgStop(r.detail + rt::W(" No se restauró ningún archivo."), "Error");
      break;
    case RestoreStatus::InUse:  // another workstation has a table open
      tellUsersActive();
      break;
    case RestoreStatus::Linked:
      prompts().msgStop(rt::W("La carpeta del programa tiene un enlace simbólico donde la copia escribe: ") +
                            rt::utf8ToCp1252(r.detail) + rt::W(". No se restauró ningún archivo."),
                        "Error");
      break;
    case RestoreStatus::FileOverFolder:
      prompts().msgStop("La copia tiene un archivo donde la carpeta del programa tiene una carpeta: " +
                            rt::utf8ToCp1252(r.detail) + rt::W(". No se restauró ningún archivo."),
                        "Error");
      break;
    case RestoreStatus::FolderOverFile:
      prompts().msgStop("La copia tiene una carpeta donde la carpeta del programa tiene un archivo: " +
                            rt::utf8ToCp1252(r.detail) + rt::W(". No se restauró ningún archivo."),
                        "Error");
      break;
    case RestoreStatus::FileAndFolder:
      prompts().msgStop(rt::W("La copia tiene un archivo y una carpeta con el mismo nombre: ") + rt::utf8ToCp1252(r.detail) +
                            rt::W(". No se restauró ningún archivo."),
                        "Error");
      break;
    case RestoreStatus::Empty:
      prompts().msgStop(rt::W("La copia no contiene archivos. No se restauró ningún archivo."), "Error");
      break;
  }
  return false;
}

}  // namespace rb::backup
