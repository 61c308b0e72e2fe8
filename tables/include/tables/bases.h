// The table set: one global per table file and per index file.
#pragma once

#include <string_view>
#include <vector>

namespace rb {

struct TableFiles {
  std::string_view tableVar, tableFile;
  std::string_view indexVar, indexFile;  // empty when the table has no index file
};

// The fourteen tables in their fixed order.
const std::vector<TableFiles>& tableSet();

// PUBLIBASES: declares the table and index variables and assigns them (NOMBBASES).
void publiBases();
// NOMBBASES: assigns (or restores) the file names.
void nombBases();

}  // namespace rb
