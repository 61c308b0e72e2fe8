// The runtime's own parts of ResetState(): each file puts its mutable state back.
#pragma once

namespace rt {

void resetVars();       // no variable defined, no saved private bindings
void resetFunctions();  // the table back to the program's functions (markProgramFunctions)
void resetConsole();    // keyboard buffer, last key, SET KEY actions; output files closed
void resetFileError();  // FERROR() back to 0

// Whether registerStdlib() has filled the table (a reset to a mark taken before clears it).
bool stdlibRegistered();
void setStdlibRegistered(bool on);

}  // namespace rt
