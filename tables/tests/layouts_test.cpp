/*
 * Checks the table layout catalogue against the table set and against itself. Every table in the
 * set must have a layout found by its variable name and, without regard to case, by its own name.
 * Each field must keep dBase type and width rules, and each tag must be ascending, filtered by
 * `!Deleted()` and keyed only on fields of its table. Further tests pin the tag order and field
 * shapes of particular tables, the widths that must agree across tables, and the document-type
 * lookups that fall back to code "1".
 */
#include <gtest/gtest.h>

#include <set>

#include "rt/runtime.h"
#include "tables/bases.h"
#include "tables/layouts.h"

using namespace rb;

namespace {
// Field names a key expression uses: "PLACA+DtoS(FECH_EGR)" -> PLACA, FECH_EGR.
std::vector<std::string> keyFields(std::string_view key) {
  // Splits on '+' and unwraps "DtoS(...)". For "PLACA+TIP_EGR+DtoS(FECH_EGR)" it gives PLACA,
  // TIP_EGR and FECH_EGR. A trailing '+' yields one empty name, so a malformed key fails the field
  // check.
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= key.size()) {
    size_t plus = key.find('+', i);
    std::string_view part = key.substr(i, plus == std::string_view::npos ? std::string_view::npos : plus - i);
    // The prefix test comes first, so `back()` is never called on an empty part.
    if (part.substr(0, 5) == "DtoS(" && part.back() == ')') part = part.substr(5, part.size() - 6);
    out.emplace_back(part);
    if (plus == std::string_view::npos) break;
    i = plus + 1;
  }
  return out;
}

// Returns -1 when either the table or the field is unknown, so a missing field never matches a
// real width.
int width(std::string_view table, std::string_view field) {
  const TableLayout* t = findLayout(table);
  if (!t) return -1;
  const FieldDef* f = t->field(field);
  return f ? f->width : -1;
}
}  // namespace

TEST(Layouts, EveryTableOfTheSetHasItsLayout) {
  ASSERT_EQ(tableLayouts().size(), tableSet().size());
  for (const auto& files : tableSet()) {
    const TableLayout* l = findLayout(files.tableVar);
    ASSERT_TRUE(l) << files.tableVar;
    EXPECT_EQ(l->indexVar, files.indexVar);
    // A layout counts as a main table exactly when its file path starts with "DATA\".
    EXPECT_EQ(l->mainTable, files.tableFile.substr(0, 5) == "DATA\\") << l->name;
    // A layout has tags exactly when the set names an index variable for it.
    EXPECT_EQ(l->tags.empty(), files.indexVar.empty()) << l->name;
    EXPECT_EQ(findLayout(l->name), l);
  }
  // Layout lookup by name ignores case.
  EXPECT_EQ(findLayout("datvehic"), findLayout("DatVehic"));
  EXPECT_EQ(findLayout("Nada"), nullptr);
}

TEST(Layouts, FieldsAndTagsAreWellFormed) {
  for (const auto& l : tableLayouts()) {
    SCOPED_TRACE(std::string(l.name));
    std::set<std::string> names;
    for (const auto& f : l.fields) {
      EXPECT_TRUE(names.insert(std::string(f.name)).second) << "duplicate " << f.name;
      EXPECT_LE(f.name.size(), 10u) << f.name;  // dBase field names
      switch (f.type) {
        case 'D': EXPECT_EQ(f.width, 8); break;
        case 'L': EXPECT_EQ(f.width, 1); break;
        case 'M': EXPECT_EQ(f.width, 10); break;
        case 'C': EXPECT_GT(f.width, 0); EXPECT_EQ(f.decimals, 0); break;
        // The width must exceed the decimals plus the decimal point. With 2 decimals the width
        // must be above 3; with 0 decimals, above 0.
        case 'N': EXPECT_GT(f.width, f.decimals + (f.decimals ? 1 : 0)); break;
        default: ADD_FAILURE() << "type " << f.type;
      }
    }
    std::set<std::string> tags;
    for (const auto& t : l.tags) {
      // Every tag filters `!Deleted()` and is ascending. Tag names must differ even when case is
      // ignored, and each field used in a key must exist in the same table.
      EXPECT_EQ(t.forCond, "!Deleted()") << t.name;
      EXPECT_FALSE(t.descending);
      EXPECT_TRUE(tags.insert(rt::upper(t.name)).second) << "duplicate tag " << t.name;
      for (const auto& k : keyFields(t.key)) EXPECT_TRUE(l.field(k)) << t.name << ": " << k;
    }
  }
}

// Compares tag names in creation order for the main tables. Tag lookup ignores case, as "marlinu"
// and "MARLIN" show.
TEST(Layouts, MainTableTagsInCreationOrder) {
  auto names = [](std::string_view table) {
    std::vector<std::string> n;
    for (const auto& t : findLayout(table)->tags) n.emplace_back(t.name);
    return n;
  };
  EXPECT_EQ(names("DatVehic"), (std::vector<std::string>{"Placa", "MarLin", "PlaMarLin", "Propietar", "MarLinU",
                                                         "PlaMarLinU", "PropietarU"}));
  EXPECT_EQ(names("DatEgre1"), (std::vector<std::string>{"FechEgre", "FechTipEgr", "TipoFech", "PlacaFech",
                                                         "FechPlca", "PlaTipFec", "TipoEgreso", "SubTEgreso"}));
  EXPECT_EQ(names("DatIngr1").size(), 7u);
  const TableLayout* v = findLayout("DatVehic");
  EXPECT_TRUE(v->tag("marlinu")->unique);
  EXPECT_FALSE(v->tag("MARLIN")->unique);
  EXPECT_EQ(v->tag("PlaMarLinU")->key, "MODELO+MARCA+LINEA");
  EXPECT_EQ(findLayout("DatEgre1")->tag("PlaTipFec")->key, "PLACA+TIP_EGR+DtoS(FECH_EGR)");
  EXPECT_EQ(findLayout("DatLinea")->tag("MARCALIN")->key, "MARCA+LINEA");
}

TEST(Layouts, CatalogueStructuresAreFixed) {
  // Flattens a layout into "NAME TYPE WIDTH;" entries in field order, so one string comparison
  // fixes the whole structure.
  auto shape = [](std::string_view table) {
    std::string s;
    for (const auto& f : findLayout(table)->fields)
      s += std::string(f.name) + " " + f.type + " " + std::to_string(f.width) + ";";
    return s;
  };
  EXPECT_EQ(shape("DatMarca"), "CODMAR_MT C 7;MARCA C 23;");
  EXPECT_EQ(shape("DatLinea"), "CODMAR_MT C 7;CODLIN_MT N 6;MARCA C 23;LINEA C 30;");
  EXPECT_EQ(shape("DatAsegu"), "ASEGURAD C 60;SOAT L 1;");
  EXPECT_EQ(shape("zqUsers"), "TERMINAL C 12;ACTIVO C 1;");
  EXPECT_EQ(shape("TipoEgre"), "CODIGO C 6;GRUPO C 60;SUBGRUPO C 60;DURAC N 10;COD_GRUPO C 20;LGRUPO L 1;");
  EXPECT_EQ(shape("ClasifVh"), "CONCEPTO C 20;GRUPO C 1;");
  EXPECT_EQ(shape("TipoIngr"), "CODIGO C 6;GRUPO C 60;SUBGRUPO C 60;");
  EXPECT_EQ(shape("DatColor"), "COD_COLR N 8;NOM_COLR C 20;");
}

TEST(Layouts, WidthsHoldWhatIsCopiedAndCompared) {
  // Fields compared across tables have one width everywhere.
  for (const auto& l : tableLayouts()) {
    // PLACA is 7 wide in every table that has it. DOC_NUM must be 15 wide only in main tables.
    if (auto f = l.field("PLACA")) {
      EXPECT_EQ(f->width, 7) << l.name;
    }
    if (auto f = l.field("DOC_NUM"); f && l.mainTable) {
      EXPECT_EQ(f->width, 15) << l.name;
    }
  }
  EXPECT_EQ(width("DatVehic", "DOC_PROP"), width("DatPropi", "DOC_NUM"));
  EXPECT_EQ(width("DatCondu", "CONDUCT"), width("DatPropi", "PROPIET"));
  for (const char* f : {"DOC_TIP", "DOC_NUM", "DIR_DOM", "TEL_DOM", "CIUDAD", "EMAIL", "LIC_COND", "CATEG", "GR_SANGR"})
    EXPECT_EQ(width("DatCondu", f), width("DatPropi", f)) << f;

  // Each case gives a field and the least width it needs: either a fixed number or the width of
  // the catalogue field whose values are copied into it.
  struct AtLeast {
    const char* table;
    const char* field;
    int min;
  } cases[] = {
      {"DatVehic", "MARCA", width("DatMarca", "MARCA")},     {"DatVehic", "LINEA", width("DatLinea", "LINEA")},
      {"DatVehic", "CLASE", width("ClasifVh", "CONCEPTO")},  {"DatVehic", "SERVICIO", width("ClasifVh", "CONCEPTO")},
      {"DatVehic", "TIPO", width("ClasifVh", "CONCEPTO")},   {"DatVehic", "COLOR", width("DatColor", "NOM_COLR")},
      {"DatVehic", "ASEGURAD", width("DatAsegu", "ASEGURAD")}, {"DatVehic", "ASEG_OPC", width("DatAsegu", "ASEGURAD")},
      {"DatVehic", "PROPIET", width("DatPropi", "PROPIET")}, {"DatVehic", "CONDUCT", width("DatCondu", "CONDUCT")},
      {"DatVehic", "KILOM_CMP", 8},                          {"DatVehic", "KILXGAL", 5},
      {"DatVehic", "MODELO", 4},
      {"CondxVeh", "CONDUCT", width("DatCondu", "CONDUCT")}, {"CondxVeh", "MARCA", width("DatMarca", "MARCA")},
      {"CondxVeh", "DIA_DES", 9},                            {"CondxVeh", "DIA_HAS", 9},
      {"DatEgre1", "TIP_EGR", width("TipoEgre", "GRUPO")},   {"DatEgre1", "SUBT_EGR", width("TipoEgre", "SUBGRUPO")},
      {"DatEgre1", "KILOMETR", 8},                           {"DatEgre1", "VALOR", 12},
      {"DatEgre1", "GALONES", 8},                            {"DatEgre1", "FORM_PAG", 7},
      {"DatIngr1", "TIP_ING", width("TipoIngr", "GRUPO")},   {"DatIngr1", "VALOR", 12},
      {"DatIngr1", "KILOMETR", 8},
  };
  for (const auto& c : cases) EXPECT_GE(width(c.table, c.field), c.min) << c.table << "." << c.field;
  // The money and gallon fields of both movement tables keep 2 decimals.
  EXPECT_EQ(findLayout("DatEgre1")->field("VALOR")->decimals, 2);
  EXPECT_EQ(findLayout("DatEgre1")->field("GALONES")->decimals, 2);
  EXPECT_EQ(findLayout("DatIngr1")->field("VALOR")->decimals, 2);
}

TEST(DocTypes, CodesTextsAndAbbreviations) {
  // There are seven document types, coded "1" to "7". Any other stored value ("8", "0", a blank,
  // the empty string or a letter) reads as code "1", CC.
  ASSERT_EQ(docTypes().size(), 7u);
  EXPECT_EQ(docTypes()[0].text, rt::W("Cédula Ciudadanía"));
  EXPECT_EQ(docTypes()[5].text, "Doc.Identid.Extranjero");
  struct Read {
    const char* stored;
    const char* code;
    const char* abbrev;
  } reads[] = {{"1", "1", "CC"}, {"2", "2", "CE"}, {"3", "3", "TE"}, {"4", "4", "NIT"}, {"5", "5", "PSP"},
               {"6", "6", "DIE"}, {"7", "7", "TI"}, {"8", "1", "CC"}, {"0", "1", "CC"}, {" ", "1", "CC"},
               {"", "1", "CC"}, {"A", "1", "CC"}};
  for (const auto& r : reads) {
    EXPECT_EQ(docTypeOfCode(r.stored).code, r.code) << "'" << r.stored << "'";
    EXPECT_EQ(docTypeOfCode(r.stored).abbrev, r.abbrev) << "'" << r.stored << "'";
  }
  // Every type's text maps back to its own code, and an unknown or empty text gives "1".
  for (const auto& d : docTypes()) EXPECT_EQ(docCodeOfText(d.text), d.code);
  EXPECT_EQ(docCodeOfText("Pasaporte"), "5");
  EXPECT_EQ(docCodeOfText("Otro documento"), "1");
  EXPECT_EQ(docCodeOfText(""), "1");
}
