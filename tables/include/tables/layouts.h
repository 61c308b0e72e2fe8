// Record layouts of every table: fields and index tags, the reference tables are built from.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace rb {

struct FieldDef {
  std::string_view name;
  char type;  // C N D L M
  int width;
  int decimals;
};

struct TagDef {
  std::string_view name;
  std::string_view key;
  std::string_view forCond;  // every tag of the program carries "!Deleted()"
  bool unique;
  bool descending;
};

struct TableLayout {
  std::string_view name;      // "DatVehic"
  std::string_view tableVar;  // global holding the table file name
  std::string_view indexVar;  // global holding the index file name; empty when none
  bool mainTable;             // user data in DATA; structure from the dictionary
  std::vector<FieldDef> fields;
  std::vector<TagDef> tags;   // in creation order

  const FieldDef* field(std::string_view fieldName) const;  // case-insensitive
  const TagDef* tag(std::string_view tagName) const;        // case-insensitive
};

inline constexpr std::string_view kTagCondition = "!Deleted()";

// The six main tables first, then the catalogue and control tables.
const std::vector<TableLayout>& tableLayouts();
const TableLayout* findLayout(std::string_view name);  // by table name or table variable

// Document types of owners and drivers (field DOC_TIP).
struct DocType {
  std::string_view code, text, abbrev;  // text in Windows-1252
};
const std::array<DocType, 7>& docTypes();
// A stored code: "1" to "7"; anything else reads as "1".
const DocType& docTypeOfCode(std::string_view stored);
// The code to store for a text shown in the dialogs; a text outside the list stores "1".
std::string_view docCodeOfText(std::string_view text);

}  // namespace rb
