// The records' tables started in the current folder as the program starts them: the shipped
// structure dictionary, every table, the bitmap paths and the colour list; no table is left
// open. For the records fixture and the records benchmark.
#pragma once

#include "dbf/engine.h"
#include "shell_ui/look.h"
#include "tables/dictionary.h"

namespace rectest {

inline void startRecordsFolder() {
  rb::writeDictionary("");  // shipped with the program
  rb::startTables();
  rb::creaIniPathBmps();
  rb::ponePathsBmps();
  rb::cargaColorIni();
  rt::dbf::engine().closeAll();
}

}  // namespace rectest
