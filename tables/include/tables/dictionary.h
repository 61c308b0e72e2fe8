// The structure dictionary "KWZBASES.INI", table creation and restructure, and the
// creation of the data folder's tables and of the catalogue tables.
#pragma once

#include <string>
#include <string_view>

#include "rt/value.h"
#include "tables/layouts.h"
#include "tables/prompts.h"

namespace rb {

inline constexpr const char* kDictionaryFile = "KWZBASES.INI";
inline constexpr const char* kDictionaryIndex = "KwzBases.cdx";

// The structure text of a layout in the dictionary's array syntax, without blanks.
std::string structureText(const TableLayout& layout);
// Writes the dictionary (table, memo and index) into folder with the six structures.
// Answers false when it could not be written.
bool writeDictionary(const std::string& folder);

// A structure text as a structure list (the whole-text and the item-by-item forms).
rt::Value parseStructureText(const std::string& text);

rt::Value crearDbf(const std::string& structureName);                                      // CREARDBF
void creaFic(const rt::Value& structure, const std::string& tableFile, const std::string& tempFolder);  // CREA_FIC
bool igualEst(const rt::Value& a, const rt::Value& b);                                     // IGUALEST
void iniArc();                                                                              // INIARC
rt::Value iniBases(Meter& meter);                                                           // INIBASES
void creaOtrasBases();                                                                      // CREAOTRASBASES

// A restructure stopped between erasing the old table and renaming the scratch table
// leaves the marker "TEMPORAL.DST" naming the table: the finished scratch table is put
// in its place. Leftover scratch files of an unfinished build are removed.
void recoverRestructure(const std::string& tempFolder);

// The file name held by a table variable (its fixed value when the variable is not set).
std::string tableFileOf(const TableLayout& layout);
std::string indexFileOf(const TableLayout& layout);

// Start-up of the table layer: dictionary, restructure recovery, folder "DATA", the
// main tables when the vehicle, owner or driver table is missing, the catalogues, and
// this program's row in the terminals table (unregisterTerminal at exit).
void startTables();

void registerDictionaryFunctions();

}  // namespace rb
