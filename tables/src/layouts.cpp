/*
 * Builds once and then serves a fixed list of table layouts: each has two names that findLayout
 * matches, a third name left empty exactly for the layouts without tags, a flag, fields as name,
 * type, width and decimals, and index tags. Every tag shares one condition and is built through
 * tag(). A separate table of document types maps stored codes to display text and abbreviations,
 * with its first entry as the fallback both ways. All name lookups ignore case.
 */
#include "tables/layouts.h"

#include "rt/text.h"
#include "rt/vars.h"

namespace rb {

namespace {

// Every tag built in this file carries this same condition.
constexpr std::string_view kDel = kTagCondition;

// The unique flag passes through as given and the last member is always false here.
TagDef tag(std::string_view name, std::string_view key, bool unique = false) {
  return TagDef{name, key, kDel, unique, false};
}

// Widths that come with the structure dictionary are chosen to hold what the
// catalogues and entry pictures supply: catalogue copies as wide as the catalogue
// field, plates 7 and document numbers 15 in every table, whole numbers of up to
// 8 digits in 10, amounts of 9 integer digits with 2 decimals in 14.
std::vector<TableLayout> build() {
  std::vector<TableLayout> t;
  // The vehicle layout pairs three tags with unique twins over the same keys (MarLin and MarLinU,
  // PlaMarLin and PlaMarLinU, Propietar and PropietarU).
  t.push_back({"DatVehic", "DATVEHIC", "DATVEHIX", true,
               {{"PLACA", 'C', 7, 0},      {"MARCA", 'C', 23, 0},     {"LINEA", 'C', 30, 0},
                {"MODELO", 'C', 4, 0},     {"CLASE", 'C', 20, 0},     {"COLOR", 'C', 20, 0},
                {"SERVICIO", 'C', 20, 0},  {"TIPO", 'C', 20, 0},      {"NU_MOTOR", 'C', 25, 0},
                {"NU_SERIE", 'C', 25, 0},  {"NU_CHASIS", 'C', 25, 0}, {"NU_LICENC", 'C', 20, 0},
                {"FEC_LIC", 'D', 8, 0},    {"LUG_EXP", 'C', 25, 0},   {"FEC_CMP", 'D', 8, 0},
                {"KILOM_CMP", 'N', 10, 0}, {"DOC_PROP", 'C', 15, 0},  {"PROPIET", 'C', 60, 0},
                {"FEC_PROPI", 'D', 8, 0},  {"OBSERV1", 'M', 10, 0},   {"ASEGURAD", 'C', 60, 0},
                {"POLIZA", 'C', 20, 0},    {"VENC_POL", 'D', 8, 0},   {"GASES_NO", 'C', 20, 0},
                {"VENC_GAS", 'D', 8, 0},   {"KILXGAL", 'N', 6, 0},    {"ASEG_OPC", 'C', 60, 0},
                {"POLIZ_OPC", 'C', 20, 0}, {"VENC_OPC", 'D', 8, 0},   {"CONDUCT", 'C', 60, 0},
                {"FEC_COND", 'D', 8, 0}},
               {tag("Placa", "PLACA"), tag("MarLin", "MARCA+LINEA"), tag("PlaMarLin", "MODELO+MARCA+LINEA"),
                tag("Propietar", "PROPIET"), tag("MarLinU", "MARCA+LINEA", true),
                tag("PlaMarLinU", "MODELO+MARCA+LINEA", true), tag("PropietarU", "PROPIET", true)}});
  // The owner layout holds the thirteen fields that igualVarPro copies and that buscaNit hands to
  // the owner dialog's controls.
  t.push_back({"DatPropi", "DATPROPI", "DATPROPX", true,
               {{"DOC_TIP", 'C', 1, 0},
                {"DOC_NUM", 'C', 15, 0},
                {"PROPIET", 'C', 60, 0},
                {"DIR_OFI", 'C', 60, 0},
                {"TEL_OFI", 'C', 17, 0},
                {"DIR_DOM", 'C', 60, 0},
                {"TEL_DOM", 'C', 17, 0},
                {"CIUDAD", 'C', 25, 0},
                {"EMAIL", 'C', 120, 0},
                {"LIC_COND", 'C', 15, 0},
                {"CATEG", 'C', 3, 0},
                {"GR_SANGR", 'C', 3, 0},
                {"OBSERV1", 'M', 10, 0}},
               {tag("Nit", "DOC_NUM"), tag("Propiet", "PROPIET")}});
  // The driver layout is the owner one without DIR_OFI and TEL_OFI; buscaNit fills those with 60
  // and 17 spaces, the widths set in the owner layout, when a driver is taken as an owner.
  t.push_back({"DatCondu", "DATCONDU", "DATCONDX", true,
               {{"DOC_TIP", 'C', 1, 0},
                {"DOC_NUM", 'C', 15, 0},
                {"CONDUCT", 'C', 60, 0},
                {"DIR_DOM", 'C', 60, 0},
                {"TEL_DOM", 'C', 17, 0},
                {"CIUDAD", 'C', 25, 0},
                {"EMAIL", 'C', 120, 0},
                {"LIC_COND", 'C', 15, 0},
                {"CATEG", 'C', 3, 0},
                {"GR_SANGR", 'C', 3, 0},
                {"OBSERV1", 'M', 10, 0}},
               {tag("Nit", "DOC_NUM"), tag("Conduct", "CONDUCT")}});
  // Two tags over the same pair in both orders let a lookup start from the plate or from the
  // document number.
  t.push_back({"CondxVeh", "CONDXVEH", "CONDXVEX", true,
               {{"DOC_NUM", 'C', 15, 0},
                {"CONDUCT", 'C', 60, 0},
                {"PLACA", 'C', 7, 0},
                {"MARCA", 'C', 23, 0},
                {"CHOF_DES", 'D', 8, 0},
                {"CHOF_HAS", 'D', 8, 0},
                {"DIA_DES", 'C', 10, 0},
                {"DIA_HAS", 'C', 10, 0},
                {"HORA_DES", 'C', 5, 0},
                {"HORA_HAS", 'C', 5, 0},
                {"OBSERV1", 'M', 10, 0}},
               {tag("PlacaNit", "PLACA+DOC_NUM"), tag("NitPlaca", "DOC_NUM+PLACA")}});
  // Dates enter keys through DtoS so they sort as text in date order; PlaTipFec, led by PLACA, is
  // the order hasMovements uses to seek a plate.
  t.push_back({"DatEgre1", "DATEGRE1", "DATEGR1X", true,
               {{"FECH_EGR", 'D', 8, 0},
                {"PLACA", 'C', 7, 0},
                {"TIP_EGR", 'C', 60, 0},
                {"SUBT_EGR", 'C', 60, 0},
                {"DETALLE", 'C', 60, 0},
                {"KILOMETR", 'N', 10, 0},
                {"BENEFICIAR", 'C', 60, 0},
                {"VALOR", 'N', 14, 2},
                {"GALONES", 'N', 9, 2},
                {"FORM_PAG", 'C', 10, 0},
                {"OBSERV1", 'M', 10, 0}},
               {tag("FechEgre", "DtoS(FECH_EGR)"), tag("FechTipEgr", "DtoS(FECH_EGR)+TIP_EGR"),
                tag("TipoFech", "TIP_EGR+DtoS(FECH_EGR)"), tag("PlacaFech", "PLACA+DtoS(FECH_EGR)"),
                tag("FechPlca", "DtoS(FECH_EGR)+PLACA"), tag("PlaTipFec", "PLACA+TIP_EGR+DtoS(FECH_EGR)"),
                tag("TipoEgreso", "TIP_EGR"), tag("SubTEgreso", "SUBT_EGR")}});
  // Income mirrors expenses without SUBT_EGR, GALONES and FORM_PAG; its tag keeps the name
  // PlaTipFec so hasMovements uses one tag name for both tables.
  t.push_back({"DatIngr1", "DATINGR1", "DATING1X", true,
               {{"FECH_ING", 'D', 8, 0},
                {"PLACA", 'C', 7, 0},
                {"TIP_ING", 'C', 60, 0},
                {"DETALLE", 'C', 60, 0},
                {"KILOMETR", 'N', 10, 0},
                {"BENEFICIAR", 'C', 60, 0},
                {"VALOR", 'N', 14, 2},
                {"OBSERV1", 'M', 10, 0}},
               {tag("FechIngr", "DtoS(FECH_ING)"), tag("FechTipIng", "DtoS(FECH_ING)+TIP_ING"),
                tag("TipoFech", "TIP_ING+DtoS(FECH_ING)"), tag("PlacaFech", "PLACA+DtoS(FECH_ING)"),
                tag("FechPlca", "DtoS(FECH_ING)+PLACA"), tag("PlaTipFec", "PLACA+TIP_ING+DtoS(FECH_ING)"),
                tag("TipoIngre", "TIP_ING")}});

  // Catalogue and control tables: structures fixed by the program.
  t.push_back({"DatMarca", "DATMARCA", "DATMARCX", false,
               {{"CODMAR_MT", 'C', 7, 0}, {"MARCA", 'C', 23, 0}},
               {tag("MARCA", "MARCA")}});
  // MARCA 23 and LINEA 30 match the vehicle layout's widths, so a MARCA+LINEA key has the same
  // length in both tables.
  t.push_back({"DatLinea", "DATLINEA", "DATLINEX", false,
               {{"CODMAR_MT", 'C', 7, 0}, {"CODLIN_MT", 'N', 6, 0}, {"MARCA", 'C', 23, 0}, {"LINEA", 'C', 30, 0}},
               {tag("MARCALIN", "MARCA+LINEA")}});
  // Layouts without tags and with an empty third name; cargaAsegurad reads DatAsegu in record
  // order and splits it on SOAT.
  t.push_back({"DatAsegu", "DATASEGU", "", false, {{"ASEGURAD", 'C', 60, 0}, {"SOAT", 'L', 1, 0}}, {}});
  t.push_back({"zqUsers", "ZQUSERS", "", false, {{"TERMINAL", 'C', 12, 0}, {"ACTIVO", 'C', 1, 0}}, {}});
  t.push_back({"TipoEgre", "TIPOEGRE", "TIPOEGRX", false,
               {{"CODIGO", 'C', 6, 0},
                {"GRUPO", 'C', 60, 0},
                {"SUBGRUPO", 'C', 60, 0},
                {"DURAC", 'N', 10, 0},
                {"COD_GRUPO", 'C', 20, 0},
                {"LGRUPO", 'L', 1, 0}},
               {tag("GRUSUBGRU", "GRUPO+SUBGRUPO")}});
  // cargaClasif splits these rows on GRUPO values "1", "2" and "3".
  t.push_back({"ClasifVh", "CLASIFVH", "", false, {{"CONCEPTO", 'C', 20, 0}, {"GRUPO", 'C', 1, 0}}, {}});
  // cargaIngresos opens this catalogue together with its index file.
  t.push_back({"TipoIngr", "TIPOINGR", "TIPOINGX", false,
               {{"CODIGO", 'C', 6, 0}, {"GRUPO", 'C', 60, 0}, {"SUBGRUPO", 'C', 60, 0}},
               {tag("GRUSUBGRU", "GRUPO+SUBGRUPO")}});
  t.push_back({"DatColor", "DATCOLOR", "DATCOLOX", false,
               {{"COD_COLR", 'N', 8, 0}, {"NOM_COLR", 'C', 20, 0}},
               {tag("COLORES", "NOM_COLR")}});
  return t;
}

// Compares upper-cased copies, so "placa" and "PLACA" are the same name.
bool sameName(std::string_view a, std::string_view b) { return rt::upper(a) == rt::upper(b); }

}  // namespace

// Linear search; the first case-insensitive match wins, nullptr when none.
const FieldDef* TableLayout::field(std::string_view n) const {
  for (const auto& f : fields)
    if (sameName(f.name, n)) return &f;
  return nullptr;
}

const TagDef* TableLayout::tag(std::string_view n) const {
  for (const auto& t : tags)
    if (sameName(t.name, n)) return &t;
  return nullptr;
}

// Built on the first call and shared after; pointers from field, tag and findLayout stay valid for
// the life of the program.
const std::vector<TableLayout>& tableLayouts() {
  static const std::vector<TableLayout> layouts = build();
  return layouts;
}

// Matches the layout name or its tableVar; e.g. "datpropi" finds the owner layout.
const TableLayout* findLayout(std::string_view name) {
  for (const auto& l : tableLayouts())
    if (sameName(l.name, name) || sameName(l.tableVar, name)) return &l;
  return nullptr;
}

// The first three texts are converted once through rt::W and kept in statics that live as long as
// the table.
const std::array<DocType, 7>& docTypes() {
  static const std::string t1 = rt::W("Cédula Ciudadanía"), t2 = rt::W("Cédula Extranjería"),
                           t3 = rt::W("Tarjeta Extranjería");
  static const std::array<DocType, 7> types = {{
      {"1", t1, "CC"},
      {"2", t2, "CE"},
      {"3", t3, "TE"},
      {"4", "NIT", "NIT"},
      {"5", "Pasaporte", "PSP"},
      {"6", "Doc.Identid.Extranjero", "DIE"},
      {"7", "Tarjeta Identidad", "TI"},
  }};
  return types;
}

// The stored code is trimmed before matching; e.g. " 4 " gives the NIT entry, while "9" or blank
// gives the first entry.
const DocType& docTypeOfCode(std::string_view stored) {
  std::string c = rt::trimSpaces(stored);
  for (const auto& d : docTypes())
    if (d.code == c) return d;
  return docTypes()[0];
}

// The reverse lookup, text to code, also falls back to the first entry's code "1".
std::string_view docCodeOfText(std::string_view text) {
  std::string t = rt::trimSpaces(text);
  for (const auto& d : docTypes())
    if (d.text == t) return d.code;
  return docTypes()[0].code;
}

}  // namespace rb
