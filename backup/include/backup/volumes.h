// Copies of the working file: into a folder as "<base>.PK1", or cut into volumes "<base>.PK1",
// "<base>.PK2" ... "<base>.PKZ" on a removable drive, and the volumes joined back. The drive
// "A:" or "B:" is a folder the GUI maps it to (kit registry stand-in); the functions here ask
// it through `DriveFolder`, so "&Continuar" reads the mapping again. Questions go through
// rb::prompts(), progress through a Meter and a status callback.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tables/prompts.h"

namespace rb::backup {

namespace fs = std::filesystem;

constexpr uint64_t kDefaultVolumeSize = 1457664;

// "A:" / "b:" / "A:\" / "A:\KWZRODAL.PK1": the drive letter (upper case), else 0 (a folder path).
char driveLetter(const std::string& place);

// The folder a drive letter stands for now; nothing when the user cancelled its choice.
using DriveFolder = std::function<std::optional<fs::path>(char drive)>;

// The status text of the copy (status label 11 of the page).
using StatusText = std::function<void(const std::string&)>;

// MSGBEEP through its registered name (the GUI registers it over the kit's sound).
void msgBeep();

// MSGALERTBACKUP: "&Continuar" / " C&ancelar" titled "Atención.....": the button (0 closed).
int msgAlertBackup(const std::string& text);

// "Error " + DOS number, or the Part's titles for 4 and 5 ("Hay demasiados archivos abiertos.",
// "Acceso denegado.").
std::string errorTitle(int dosError);

// The hard-disk copy: `workFile` to folder + "/" + base + ".PK1" (one separator; a trailing one
// is not doubled), written under a scratch name and renamed over the old copy when complete.
// Failures are reported through prompts() and answer false; the old copy stays.
bool saveToFolder(const fs::path& workFile, const std::string& folder, const std::string& base, Meter& meter,
                  const StatusText& status);

// CONTRUNIDAD over a folder: it exists, is a folder, is writable and its storage answers.
bool folderAnswers(const fs::path& folder);

// The free bytes of the folder's storage (0 when it does not answer).
uint64_t freeBytes(const fs::path& folder);

// The diskette copy: `workFile` cut into volumes of at most `volumeSize` bytes (and at most the
// free space) with the Part's prompts. Only "<base>.PK?" files this run did not write are erased
// after "&Sobreescribirlos"; more than 35 volumes are refused before writing. Each volume is
// written under a scratch name and renamed when complete.
bool splitToVolumes(const fs::path& workFile, char drive, const DriveFolder& folderOf, uint64_t volumeSize,
                    const std::string& base, Meter& meter, const StatusText& status);

// FDISKETTE: joins "<name>.PK1", "<name>.PK2" ... into `workFile` until the bytes end in a
// complete ZIP end record. `drive` is the drive letter for a diskette source (each volume from
// the second on is asked for) or 0 for a folder source (volumes taken from the first's folder).
// `firstVolume` names the first volume (its folder part is ignored for a drive). Answers true
// when the working file holds the whole copy; on false the working file is removed.
bool joinVolumes(const std::string& firstVolume, char drive, const DriveFolder& folderOf, const fs::path& workFile,
                 Meter& meter);

// The entry of `folder` named `name` without regard to case; empty when there is none.
fs::path findNoCase(const fs::path& folder, const std::string& name);

}  // namespace rb::backup

namespace rb::backup {

// PRERESTORE: `origin` is CORIGEN, `company` CEMPRERES. Finds the first volume (a drive's
// "*.PK1" files, else the named file, both without regard to case) into `found`, checks its
// name against the company and asks "Recuperando datos desde  ...". Refusals show the Part's
// messages and close every table (DBCLOSEALL when registered). True when the restore may go on.
// `ask` false leaves the question out (the standalone restore asks with its own dialog).
bool preRestore(const std::string& origin, const std::string& company, const DriveFolder& folderOf,
                std::vector<std::string>& found, bool ask = true);

// GETZIPFILES without its list: the archive to extract from. A drive source, or a folder source
// that is not complete alone, is joined into `workFile`; the answer is empty when that failed
// or was abandoned.
fs::path locateArchive(const std::string& source, const DriveFolder& folderOf, const fs::path& workFile,
                       Meter& meter);

// TRANSITO: the checked restore of `archive` into `programFolder`, the meter following the
// entries; each refusal is told ("Error"; a table open in another program as general
// maintenance tells that other terminals are active). True only after a finished swap.
bool transito(const fs::path& programFolder, const fs::path& archive, Meter& meter);

}  // namespace rb::backup
