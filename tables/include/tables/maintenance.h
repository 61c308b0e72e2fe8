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
long semLock(int tries = 200);  // SEMLOCK: the open handle, or -1 when abandoned
bool semUnlock(long handle);    // SEMUNLOCK
bool semStatus();               // SEMSTATUS
bool semCrash();                // SEMCRASH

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
long verifUsua();  // VERIFUSUA

int indexa(const std::string& table, const std::string& indexFile, const std::string& key, const std::string& tag,
           bool unique);  // INDEXA
int indexaU(const std::string& table, const std::string& indexFile, const std::string& key, bool unique);
int indexaT(const std::string& table, const std::string& indexFile, const std::string& key, const std::string& tag,
            bool unique);
// Erases a table's index file and creates its tags in order.
void rebuildIndex(const TableLayout& layout);
rt::Value indexBases(Meter& meter);  // INDEXBASES
rt::Value packBases(Meter& meter);   // PACKBASES
bool paca(const std::string& table);      // PACA: false when the table was not packed
// A table whose header counts more records than the file holds whole keeps its whole records:
// the count is mended and the torn tail cut off. Answers the records lost, 0 when the count
// was right, -1 when the table cannot be mended so (it is left as it was).
long repairRecordCount(const std::string& table);
// True for a table the running maintenance found damaged beyond repair and passes by.
bool setAside(const std::string& table);
void regulaArea(std::string_view alias);  // REGULAAREA
bool chkDup(const rt::Value& key, const std::string& label);  // CHKDUP
bool duplica();                                                // DUPLICA

void autoMantenNew(Meter& meter);  // AUTOMANTENNEW: meter and label of the maintenance page
void autoManten();                 // AUTOMANTEN

void registerMaintenanceFunctions();

}  // namespace rb
