/*
 * Builds and repairs the program's tables from a structure dictionary. The dictionary table keeps
 * one entry per main-table layout, keyed "<NAME>.INI", whose memo holds the field list as literal
 * array text. writeDictionary writes the dictionary from tableLayouts, and crearDbf reads one
 * entry back, or the structure of an existing table, then creates a file from it. creaFic compares
 * an existing table with the wanted structure and, when they differ, rebuilds it through a scratch
 * table and a marker file, so recoverRestructure can finish or undo an interrupted swap at the
 * next start. Most functions note the current work area and select it again before returning.
 */
#include "tables/dictionary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "dbf/engine.h"
#include "dbf/path.h"
#include "rt/error.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/bases.h"
#include "tables/loaders.h"
#include "tables/maintenance.h"
#include "tables/netuse.h"
#include "tables/utils.h"

namespace rb {

using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

// Character fields come back padded with spaces, and the marker file may end with a line break;
// both are cut off here before texts are compared or used as paths.
std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '\t')) s.pop_back();
  return s;
}

// A missing variable, or one holding anything but a string (NIL, a number), falls back to the
// given default.
std::string varText(std::string_view name, std::string_view fallback) {
  if (rt::varExists(name)) {
    Value v = rt::getVar(name);
    if (v.isString()) return v.asString();
  }
  return std::string(fallback);
}

std::string gCamino() { return varText("G_CAMINO", ""); }

void fsyncFile(const std::string& name) {
  std::string p = rt::dbf::findPath(name);
  if (p.empty()) return;
  int fd = ::open(p.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void eraseIfExists(const std::string& name) {
  if (rt::dbf::pathExists(name)) rt::dbf::eraseFile(name);
}

std::string memoOf(const std::string& tableFile) { return rt::dbf::replaceExtension(tableFile, ".fpt"); }

}  // namespace

// A layout whose tableVar appears in tableSet uses that variable's current path, or its default
// path. Any other layout maps to its name plus ".dbf", e.g. "Foo" gives "Foo.dbf".
std::string tableFileOf(const TableLayout& l) {
  for (const auto& t : tableSet())
    if (t.tableVar == l.tableVar) return varText(t.tableVar, t.tableFile);
  return std::string(l.name) + ".dbf";
}

// Empty when the layout has no entry in tableSet or when its entry has no index.
std::string indexFileOf(const TableLayout& l) {
  for (const auto& t : tableSet())
    if (t.tableVar == l.tableVar) return t.indexVar.empty() ? std::string() : varText(t.indexVar, t.indexFile);
  return {};
}

// Produces literal array text that parseStructureText reads back. For example, fields NOMBRE C 30
// 0 and VALOR N 10 2 give {{"NOMBRE","C",30,0},{"VALOR","N",10,2}}.
std::string structureText(const TableLayout& layout) {
  std::string s = "{";
  bool first = true;
  for (const auto& f : layout.fields) {
    if (!first) s += ',';
    first = false;
    s += "{\"" + std::string(f.name) + "\",\"" + std::string(1, f.type) + "\"," + std::to_string(f.width) + "," +
         std::to_string(f.decimals) + "}";
  }
  return s + "}";
}

// Recreates the dictionary from scratch. Only main-table layouts get an entry, keyed by the
// upper-cased name plus ".INI", which is the key iniBases later hands to crearDbf. The index file
// is erased before the table is opened, so the index built at the end is the only one. Answers
// false when the create or the open fails; after a failed open the previous area is selected
// again.
bool writeDictionary(const std::string& folder) {
  std::string base = folder.empty() ? std::string() : folder + "/";
  std::string file = base + kDictionaryFile;
  std::vector<rt::dbf::FieldInfo> fields(2);
  fields[0].name = "ARCHIVO";
  fields[0].type = 'C';
  fields[0].len = 12;
  fields[1].name = "ESTRUCTURA";
  fields[1].type = 'M';
  fields[1].len = 10;
  int prev = engine().current();
  if (!engine().create(file, fields)) return false;
  eraseIfExists(base + kDictionaryIndex);
  if (!engine().use(true, file, "KWZBASESNEW", 0, false)) {
    engine().select(prev);
    return false;
  }
  WorkArea* w = rt::dbf::currentArea();
  for (const auto& l : tableLayouts()) {
    if (!l.mainTable) continue;
    w->append(true);
    w->fieldPut(1, Value(rt::upper(std::string(l.name)) + ".INI"));
    w->fieldPut(2, Value(structureText(l)));
  }
  w->commit();
  // The index is built only after every append and the commit, so it covers every entry. It is
  // keyed on Archivo, the field crearDbf seeks.
  w->orderCreate(base + kDictionaryIndex, "Archivo", "_Field->Archivo", nullptr, false, "", nullptr, false);
  engine().close(0);
  engine().select(prev);
  return true;
}

// A text shorter than 498 characters is evaluated whole as one array expression. A longer text is
// cut at each closing brace, and each piece is evaluated as one field array. For example,
// {{"A","C",5,0},{"B","N",3,0}} first yields {"A","C",5,0}, then, after the leading comma,
// {"B","N",3,0}. The loop stops at the outer '}' or when no '}' remains.
Value parseStructureText(const std::string& raw) {
  std::string text = trimRight(raw);
  if (text.size() < 498) return evalua(Value(text));
  std::vector<Value> items;
  std::string rest = text;
  while (!rest.empty() && rest[0] != '}') {
    size_t close = rest.find('}');
    if (close == std::string::npos) break;
    items.push_back(rt::evalText(rest.substr(1, close)));
    rest.erase(0, close + 1);
  }
  return Value::array(std::move(items));
}

// Looks up the upper-cased structureName in the dictionary and, if it is found, parses its memo.
// Otherwise it opens structureName as a table and takes that table's structure and record count. A
// file named structureName is then created from a dictionary entry, or from a table that was read
// but holds no records. Answers the structure array, or an empty array when the dictionary cannot
// be opened or nothing is found.
Value crearDbf(const std::string& structureName) {
  int prev = engine().current();
  Value structure;
  bool fromDictionary = false;
  long records = 0;
  if (!abrir("KWZBASES", kDictionaryFile, "S")) {
    engine().select(prev);
    return Value::array();
  }
  WorkArea* w = rt::dbf::currentArea();
  // The dictionary index is built when its .cdx file is absent, before setIndex attaches it.
  if (!rt::dbf::pathExists("KWZBASES.CDX"))
    w->orderCreate(kDictionaryIndex, "Archivo", "_Field->Archivo", nullptr, false, "", nullptr, false);
  setIndex(1, {kDictionaryIndex});
  // The area pointer is read again after setIndex and checked for null before the seek.
  w = rt::dbf::currentArea();
  std::string text;
  if (w && w->seek(Value(rt::upper(structureName)), false, false)) {
    text = trimRight(w->fieldGet(w->fieldPos("ESTRUCTURA")).asString());
    fromDictionary = true;
  }
  cerrar();
  if (fromDictionary) {
    structure = parseStructureText(text);
  } else {
    if (abrir("Z", structureName, "S")) {
      WorkArea* z = rt::dbf::currentArea();
      structure = rt::dbf::structureToValue(z->table().fields());
      records = long(z->recCount());
      cerrar();
    }
  }
  if (structure.isArray() && (fromDictionary || records == 0)) {
    std::vector<rt::dbf::FieldInfo> fields;
    if (rt::dbf::structureFromValue(structure, fields)) engine().create(structureName, fields);
  }
  engine().select(prev);
  return structure.isArray() ? structure : Value::array();
}

// Compares two structure arrays row by row, in order. Names ignore case and trailing blanks, and
// types ignore case. Width and decimals must match exactly. Different lengths, or any row that is
// not an array of at least four items, make the structures unequal.
bool igualEst(const Value& a, const Value& b) {
  if (!a.isArray() || !b.isArray()) return false;
  const auto& x = a.asArray()->items;
  const auto& y = b.asArray()->items;
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (!x[i].isArray() || !y[i].isArray()) return false;
    const auto& p = x[i].asArray()->items;
    const auto& q = y[i].asArray()->items;
    if (p.size() < 4 || q.size() < 4) return false;
    if (rt::upper(trimRight(p[0].asString())) != rt::upper(trimRight(q[0].asString()))) return false;
    if (rt::upper(p[1].asString()) != rt::upper(q[1].asString())) return false;
    if (p[2].asInt() != q[2].asInt() || p[3].asInt() != q[3].asInt()) return false;
  }
  return true;
}

// Runs at start to settle a restructure that creaFic left half done; the marker file holds the
// target table's name. When the marker names a target that no longer exists and the scratch table
// is present, the old table had already been erased, so the scratch memo and table are renamed
// into place. In every other case the scratch files are discarded and the target stays as it is.
// The marker is removed last, so a stop during this recovery repeats it at the next start.
void recoverRestructure(const std::string& tempFolder) {
  std::string scratch = tempFolder + "TEMPORAL.DBF", scratchMemo = tempFolder + "TEMPORAL.FPT";
  std::string marker = tempFolder + "TEMPORAL.DST";
  std::string target;
  if (rt::dbf::pathExists(marker)) {
    rt::readWholeFile(marker, target);
    target = trimRight(target);
  }
  if (!target.empty() && !rt::dbf::pathExists(target) && rt::dbf::pathExists(scratch)) {
    // The old table was already erased: the finished scratch table takes its place.
    if (rt::dbf::pathExists(scratchMemo)) {
      eraseIfExists(memoOf(target));
      rt::dbf::renameFile(scratchMemo, memoOf(target));
    }
    rt::dbf::renameFile(scratch, target);
  } else {
    eraseIfExists(scratch);
    eraseIfExists(scratchMemo);
  }
  if (rt::dbf::pathExists(marker)) rt::dbf::eraseFile(marker);
}

// structure is either a dictionary key, which goes to crearDbf, or a structure array. A missing
// tableFile is simply created, and an existing one with an equal structure is left alone.
// Otherwise the steps run in this order: build and fill the scratch table, flush it, write and
// flush the marker naming the target, erase the old table, rename the scratch memo and table into
// its place, and erase the marker. A stop before the erase keeps the old table; a stop after it is
// finished by recoverRestructure.
void creaFic(const Value& structure, const std::string& tableFile, const std::string& tempFolder) {
  int prev = engine().current();
  std::string scratch = tempFolder + "TEMPORAL.DBF", scratchMemo = tempFolder + "TEMPORAL.FPT";
  std::string marker = tempFolder + "TEMPORAL.DST";
  Value wanted = structure.isString() ? crearDbf(structure.asString()) : structure;
  std::vector<rt::dbf::FieldInfo> fields;
  if (!rt::dbf::structureFromValue(wanted, fields) || fields.empty()) {
    engine().select(prev);
    return;
  }
  if (rt::dbf::pathExists(tableFile)) {
    // If the existing table cannot be opened, nothing is changed.
    if (!engine().use(true, tableFile, "Destino", 1, false)) {
      engine().select(prev);
      return;
    }
    Value have = rt::dbf::structureToValue(rt::dbf::currentArea()->table().fields());
    engine().close(0);
    if (igualEst(have, wanted)) {
      engine().select(prev);
      return;
    }
    // Build the new table completely beside the old one; the old files are replaced
    // only once the scratch table is on disk, so a stop at any moment keeps the data.
    eraseIfExists(scratch);
    eraseIfExists(scratchMemo);
    eraseIfExists(marker);
    if (!engine().create(scratch, fields) || !engine().use(true, scratch, "bb", 1, false)) {
      engine().select(prev);
      return;
    }
    // Copies the old table's records into the scratch table, which is still the current area.
    rt::dbf::appendFrom(tableFile);
    rt::dbf::currentArea()->commit();
    engine().close(0);
    fsyncFile(scratch);
    fsyncFile(scratchMemo);
    // The target's resolved path is taken before the old file is erased, because afterwards there
    // is nothing left to find. The renames below fall back to the plain name when the path could
    // not be resolved.
    std::string targetPath = rt::dbf::findPath(tableFile);
    if (!rt::writeWholeFile(marker, tableFile)) {
      engine().select(prev);
      return;
    }
    fsyncFile(marker);
    int os = 0;
    if (!rt::dbf::eraseFile(tableFile, &os)) {
      // Held by someone else: leave the old table as it is.
      rt::dbf::eraseFile(marker);
      eraseIfExists(scratch);
      eraseIfExists(scratchMemo);
      // Raised through the error handler with canDefault set, so the dialog offers "&Omitir"; the
      // function then returns with the old table in place.
      auto e = rt::makeError(rt::EG_WRITE, 1024, rt::W("No se pudo reemplazar la tabla"), "CREA_FIC");
      e->fileName = tableFile;
      e->osCode = os;
      e->canDefault = true;
      rt::raise(e);
      engine().select(prev);
      return;
    }
    eraseIfExists(memoOf(tableFile));
    if (rt::dbf::pathExists(scratchMemo)) rt::dbf::renameFile(scratchMemo, memoOf(targetPath.empty() ? tableFile : targetPath));
    rt::dbf::renameFile(scratch, targetPath.empty() ? tableFile : targetPath);
    rt::dbf::eraseFile(marker);
  } else {
    engine().create(tableFile, fields);
  }
  engine().select(prev);
}

// Brings every main table from tableLayouts to its dictionary structure, moving the meter one step
// per table against a fixed total of 6. Tables for which setAside answers true are skipped. The
// scratch folder is the G_CAMINO path. The file crearDbf creates under the name "<NAME>.INI", and
// "<NAME>.fpt", are erased after each table.
Value iniBases(Meter& meter) {
  meter.setTotal(6);
  int prev = engine().current();
  engine().select(0);
  int i = 0;
  for (const auto& l : tableLayouts()) {
    if (!l.mainTable) continue;
    ++i;
    meter.set(i);
    std::string file = tableFileOf(l);
    meter.setText("Procesando " + file);
    // Lets the dialog repaint and answer between tables, since each restructure can take long.
    prompts().letMessagesThrough();
    if (setAside(file)) continue;
    std::string ini = std::string(l.name) + ".INI";
    creaFic(Value(ini), file, gCamino());
    eraseIfExists(ini);
    eraseIfExists(std::string(l.name) + ".fpt");
  }
  engine().select(prev);
  return Value();
}

// Two separate progress dialogs run in sequence: the table pass first, then indexBases, so the
// index pass starts only after every table has been processed.
void iniArc() {
  int prev = engine().current();
  msgMeter([](Meter& m) { return iniBases(m); }, "Procesando datos...", "Por favor espere");
  msgMeter([](Meter& m) { return indexBases(m); }, "Procesando datos...", "Por favor espere");
  engine().select(prev);
}

// Each auxiliary table is created only when its file is missing, from its layout's fields, and the
// layout's first tag is built in the table's index file. cargaAsegurad runs once DatAsegu may
// exist, and cargaClasif once ClasifVh may exist.
void creaOtrasBases() {
  auto create = [](const char* name, const char* alias) {
    const TableLayout* l = findLayout(name);
    std::string file = tableFileOf(*l);
    if (rt::dbf::pathExists(file)) return;
    std::vector<rt::dbf::FieldInfo> fields;
    for (const auto& f : l->fields) {
      rt::dbf::FieldInfo fi;
      fi.name = std::string(f.name);
      fi.type = f.type;
      fi.len = f.width;
      fi.dec = f.decimals;
      fields.push_back(fi);
    }
    engine().create(file, fields);
    if (l->tags.empty()) return;
    std::vector<Value> args = {Value(file), Value(alias)};
    // Opened through dbUse so the area carries the given alias, e.g. "Colores" for DatColor.
    dbUse(rt::Args(args));
    if (WorkArea* w = rt::dbf::currentArea()) {
      const TagDef& t = l->tags.front();
      w->orderCreate(indexFileOf(*l), t.name, t.key, nullptr, t.unique, t.forCond, nullptr, false);
      engine().close(0);
    }
  };
  int prev = engine().current();
  create("DatMarca", "DatMarca");
  create("DatLinea", "DatLinea");
  create("DatAsegu", "DatAsegu");
  engine().select(prev);
  cargaAsegurad();
  create("zqUsers", "zqUsers");
  create("TipoEgre", "TipoEgre");
  create("ClasifVh", "ClasifVh");
  engine().select(prev);
  cargaClasif();
  create("TipoIngr", "TipoIngr");
  create("DatColor", "Colores");
  engine().select(prev);
}

// Order matters. An interrupted restructure is settled before any table's existence is checked,
// and the DATA folder exists before tables are created in it. iniArc runs only when at least one
// of DatVehic, DatPropi and DatCondu is missing.
void startTables() {
  // The dictionary ships with the program; a missing one fails the first table creation
  // through the error handler.
  recoverRestructure(gCamino());
  if (!std::filesystem::is_directory(rt::hostPath("DATA"))) std::filesystem::create_directories(rt::hostPath("DATA"));
  bool missing = false;
  for (const char* n : {"DatVehic", "DatPropi", "DatCondu"})
    if (!rt::dbf::pathExists(tableFileOf(*findLayout(n)))) missing = true;
  if (missing) iniArc();
  creaOtrasBases();
  registerTerminal();
}

void registerDictionaryFunctions() {
  using rt::Args;
  rt::registerFunction("CREARDBF", [](Args a) { return crearDbf(a[0].asString()); });
  rt::registerFunction("CREA_FIC", [](Args a) {
    creaFic(a[0], a[1].asString(), a[2].asString());
    return Value();
  });
  rt::registerFunction("IGUALEST", [](Args a) { return Value(igualEst(a[0], a[1])); });
  rt::registerFunction("INIARC", [](Args) { iniArc(); return Value(); });
  // Uses the meter object the script passes, or MSGMETER's own dialog when there is none.
  rt::registerFunction("INIBASES", [](Args a) {
    return withMeter(a[0], a[1], [](Meter& m) { return iniBases(m); }, "Procesando datos...", "Por favor espere");
  });
  rt::registerFunction("CREAOTRASBASES", [](Args) { creaOtrasBases(); return Value(); });
}

}  // namespace rb
