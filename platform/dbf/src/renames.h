// Private to the table sources: the rename plan of a rebuilt set (renames.cpp) and the
// file helpers of table.cpp it stands on.
#pragma once

#include <string>

namespace rt::dbf {

// "<table>.ren~": the plan of the renames that put a rebuilt set in place.
std::string planName(const std::string& table);
// Whether anything is there by the name of the plan of `table` (not finished yet).
bool planLeft(const std::string& table);
// Removes the plan a writer stopped before putting it in place, unless a writer holds it,
// and a link or other file that is no plan by its name; false when something stays there.
// The caller holds the table exclusively.
bool removeUnplacedPlan(const std::string& table);

// Whether fd still is the file at path.
bool stillAt(int fd, const std::string& path);
// Opens and takes the exclusive open marker; -1 with osCode set when refused (32 when
// another holds the file, 2 when it is missing, 5 when access is denied).
int openExclusive(const std::string& path, int* osCode);

}  // namespace rt::dbf
