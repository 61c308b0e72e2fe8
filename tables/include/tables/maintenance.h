// Index build, pack, general maintenance, the terminals check and the semaphore file.
#pragma once

#include <string>
#include <string_view>

#include "rt/value.h"
#include "tables/layouts.h"
#include "tables/prompts.h"

namespace rb {

inline constexpr long kTerminalsRefused = 999999999;

// Semaphore "ZQSemaph" in the data path.
// SEMLOCK: the open handle, or -1 when abandoned. The holder keeps the file locked while it
// runs: a taken mark whose lock is free was left by a run that stopped, and is taken over
// after telling the user.
long semLock(int tries = 200);
// Clears the taken mark and closes the handle semLock gave; false for -1 or a failed close.
bool semUnlock(long handle);
// True when the semaphore is free (or has no file); false when taken or unreadable.
bool semStatus();
// Clears a mark a stopped program left on the semaphore; true when there is no semaphore file.
bool semCrash();

// This program's own row in zqUsers: a name of its own, ACTIVO "S", and a lock on the
// row held while the program runs, so a row left by a program that stopped is told
// from a live one. registerTerminal answers the name ("" when it could not register).
std::string registerTerminal();
void unregisterTerminal();
// Forgets the registration without touching the row (a forked child process).
void detachTerminal();
const std::string& terminalName();  // "SERVIDOR.000" while not registered

// True when the terminals table, open in the current area, has a row "S" of another
// terminal that a running program holds (a row "S" nobody holds is left by a crash).
// The test of general maintenance and of the standalone backup and restore.
bool otherTerminalActive();
// Refuses (kTerminalsRefused, after telling the user) while another terminal is active; else the semaphore
// handle of semLock(5), -1 when abandoned. General maintenance and the restore of the backup page.
long verifUsua();
// The refusal verifUsua shows: other terminals are using the program.
void tellUsersActive();

// Opens table exclusively and creates the tag over the non-deleted records; the caller's area stays current.
// Always 0.
int indexa(const std::string& table, const std::string& indexFile, const std::string& key, const std::string& tag,
           bool unique);
int indexaU(const std::string& table, const std::string& indexFile, const std::string& key, bool unique);
int indexaT(const std::string& table, const std::string& indexFile, const std::string& key, const std::string& tag,
            bool unique);
// Erases a table's index file and creates its tags in order.
void rebuildIndex(const TableLayout& layout);
// Rebuilds the indexes of the six main tables, one meter step each.
rt::Value indexBases(Meter& meter);
// Packs the six main tables, one meter step each; tables set aside are passed by.
rt::Value packBases(Meter& meter);
bool paca(const std::string& table);      // PACA: false when the table was not packed
// A table whose header counts more records than the file holds whole keeps its whole records:
// the count is mended and the torn tail cut off. Answers the records lost, 0 when the count
// was right, -1 when the table cannot be mended so (it is left as it was).
long repairRecordCount(const std::string& table);
// True for a table the running maintenance found damaged beyond repair and passes by.
bool setAside(const std::string& table);
// Closes the area open under alias, telling the user; nothing when the alias is not open.
void regulaArea(std::string_view alias);
// Seeks key in the current order; false, after telling the user that label exists, when another record holds
// it. The record pointer is put back.
bool chkDup(const rt::Value& key, const std::string& label);
// True after a found seek when the found record is not the one being edited (LREG; -1 for a new record).
bool duplica();

void autoMantenNew(Meter& meter);  // AUTOMANTENNEW: meter and label of the maintenance page
// General maintenance with its own meters: with all tables closed, the user's consent and no other terminal,
// restructures, packs and reindexes the main tables.
void autoManten();

void registerMaintenanceFunctions();

}  // namespace rb
