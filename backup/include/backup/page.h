// The page "Respaldo de Datos" of the Utilities window and the backup functions called by
// name (SCANDAT, ZIPFILES, FSAVEFILE, FCHANGEDES, CONTRUNIDAD, MSGALERTBACKUP, ACTIVASAYSD,
// PRERESTORE, GETZIPFILES, FDISKETTE, TRANSITO), over the headless core of archive.h and volumes.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "controls/dialog.h"
#include "controls/widgets.h"

namespace rb::backup {

// The folder standing for drive "A:" or "B:", remembered per user in the kit's registry
// stand-in (HKEY_CURRENT_USER "Software\Rodavantis Brunelvast\Respaldo", value "Unidad A");
// asked once with the folder chooser "Cambiar carpeta". Nothing when the user cancelled.
std::optional<std::filesystem::path> driveFolder(char drive);
// The volume size kept in the same key (value "Volumen A"), 1,457,664 by default.
uint64_t driveVolumeSize(char drive);

// PAGINABACKU: the page, added to `pages`; `labels` are the window's menu labels ("Salir" last).
TDialogPtr paginaBackup(const std::shared_ptr<TPages>& pages, const std::vector<std::shared_ptr<TControl>>& labels);

// Rolls back an interrupted restore of the program folder (call before any table opens) and,
// when it did, tells the user once the message loop runs.
void recoverAtStart();

void registerBackupFunctions();

}  // namespace rb::backup
