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

// The structure of structureName from the dictionary, else from the existing table; creates the table when
// the structure came from the dictionary or the table is empty. An empty array when neither is found.
rt::Value crearDbf(const std::string& structureName);
// Brings tableFile to structure (a dictionary name or a structure list), copying its records through a
// scratch table in tempFolder; nothing when the structure already matches.
void creaFic(const rt::Value& structure, const std::string& tableFile, const std::string& tempFolder);
// True when both structure lists have the same fields in order: name (case and trailing blanks aside), type,
// length and decimals.
bool igualEst(const rt::Value& a, const rt::Value& b);
// Restructures and reindexes the main tables under the progress dialog; the current area is kept.
void iniArc();
// Brings each main table to its dictionary structure, one meter step each; tables set aside are passed by.
rt::Value iniBases(Meter& meter);
// Creates the catalogue tables that are missing, with their index tags.
void creaOtrasBases();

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
