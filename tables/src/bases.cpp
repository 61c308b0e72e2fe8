/*
 * Declares and fills the public variables that hold each table's file path and index path.
 * tableSet lists, for each table, the variable names and default paths. publiBases declares every
 * variable public and then calls nombBases, which writes the default paths into them. A table
 * whose index variable is empty gets only its table variable.
 */
#include "tables/bases.h"

#include <string>

#include "rt/vars.h"

namespace rb {

const std::vector<TableFiles>& tableSet() {
  static const std::vector<TableFiles> set = {
      {"DATVEHIC", "DATA\\DatVehic.dbf", "DATVEHIX", "DATA\\DatVehix.cdx"},
      {"DATPROPI", "DATA\\DatPropi.dbf", "DATPROPX", "DATA\\DatPropx.cdx"},
      {"DATCONDU", "DATA\\DatCondu.dbf", "DATCONDX", "DATA\\DatCondx.cdx"},
      {"ZQUSERS", "zqUsers.dbf", "", ""},
      {"DATMARCA", "DatMarca.dbf", "DATMARCX", "DatMarcx.cdx"},
      {"DATLINEA", "DatLinea.dbf", "DATLINEX", "DatLinex.cdx"},
      {"CONDXVEH", "DATA\\CondxVeh.dbf", "CONDXVEX", "DATA\\CondxVex.cdx"},
      {"DATASEGU", "DatAsegu.dbf", "", ""},
      {"TIPOEGRE", "TipoEgre.dbf", "TIPOEGRX", "TipoEgrx.cdx"},
      {"TIPOINGR", "TipoIngr.dbf", "TIPOINGX", "TipoIngx.cdx"},
      {"DATEGRE1", "DATA\\DatEgre1.dbf", "DATEGR1X", "DATA\\DatEgr1x.cdx"},
      {"DATINGR1", "DATA\\DatIngr1.dbf", "DATING1X", "DATA\\DatIng1x.cdx"},
      {"CLASIFVH", "ClasifVh.dbf", "", ""},
      {"DATCOLOR", "DatColor.dbf", "DATCOLOX", "DatColox.cdx"},
  };
  return set;
}

namespace {
// An existing variable is overwritten with setVar and is not declared a second time, so calling
// nombBases again only resets every path to its default.
void assign(std::string_view name, std::string_view value) {
  rt::Value v{std::string(value)};
  if (rt::varExists(name)) rt::setVar(name, v);
  else rt::declarePublic(name, v);
}
}  // namespace

void publiBases() {
  for (const auto& t : tableSet()) {
    rt::declarePublic(t.tableVar);
    if (!t.indexVar.empty()) rt::declarePublic(t.indexVar);
  }
  nombBases();
}

void nombBases() {
  for (const auto& t : tableSet()) {
    assign(t.tableVar, t.tableFile);
    if (!t.indexVar.empty()) assign(t.indexVar, t.indexFile);
  }
}

}  // namespace rb
