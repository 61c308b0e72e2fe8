// Brand and line, classification, insurer and income-type editors.
#include <algorithm>

#include "catalogues/catalogues.h"
#include "common.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/fieldvars.h"
#include "tables/loaders.h"
#include "tables/netuse.h"
#include "tables/prompts.h"

namespace rb {

using rt::Value;
using rt::W;
using rt::dbf::engine;
using namespace cat;

namespace {

std::string tableVar(const char* name) { return rt::varExists(name) ? trim(rt::getVar(name).asString()) : std::string(); }

void openShared(const char* tableVarName, const char* alias, const char* indexVarName) {
  Value v[10];
  v[0] = Value(tableVar(tableVarName)), v[1] = Value(alias);
  if (indexVarName) v[2] = Value(tableVar(indexVarName));
  dbUse(rt::Args(v, 10));
}

void writeField(WorkArea* w, const char* name, const Value& v) {
  int p = w->fieldPos(name);
  if (p > 0) w->fieldPut(p, v);
}

// Unlocks and commits the current record of w.
void release(WorkArea* w) {
  w->commit();
  w->unlock(0);
}

}  // namespace

// ======================================================================== brands and lines

namespace {
TXBrowsePtr g_linesBrowse;  // the lines list of the brand editor while it runs

// Restricts "Lineas" to the selected brand and goes to its first line.
void scopeLines() {
  WorkArea* m = area("Marcas");
  WorkArea* l = area("Lineas");
  if (!m || !l) return;
  Value brand(m->eof() ? std::string(23, '\xFF') : fieldText(m, "MARCA"));
  l->setScope(0, brand);
  l->setScope(1, brand);
  l->goTop();
}

void refreshLines() {
  if (!g_linesBrowse) return;
  WorkArea* l = area("Lineas");
  g_linesBrowse->nLen = l ? (long long)l->keyCount() : 0;
  g_linesBrowse->Reset();
  g_linesBrowse->Refresh();
}

// A brand or line at key position pos deleted on another workstation: the list moving off it
// (told unless `quiet`).
void listedGone(const TXBrowsePtr& browse, long long pos, bool brand, bool quiet = false) {
  if (!quiet) recordGoneBox();
  estabilDel(Value(browse), Value(pos));
  if (brand) {
    scopeLines();
    refreshLines();
  }
}

// The brand or line under the cursor (the current record of w, the current area), read again
// and shown as stored: false when another workstation deleted it (told).
bool stillListed(WorkArea* w, const TXBrowsePtr& browse, bool brand) {
  long long pos = (long long)w->keyNo();
  w->goTo(w->recno());
  if (w->deleted()) {
    listedGone(browse, pos, brand);
    return false;
  }
  estabilInc(Value(browse));
  return true;
}

// After a modify that wrote nothing: the record read (at key position pos when read) shown as
// stored now, or the list off it when it was deleted meanwhile.
void showAsStored(WorkArea* w, uint32_t recno, long long pos, const TXBrowsePtr& browse, bool brand) {
  w->goTo(recno);
  if (w->deleted()) {
    listedGone(browse, pos, brand, true);
    return;
  }
  estabilInc(Value(browse));
}
}  // namespace

void editaMarcas(const std::string& mode, const std::string& kind, const TXBrowsePtr& browse) {
  int entryArea = engine().current();
  bool brand = kind == "1";
  WorkArea* m = area("Marcas");
  WorkArea* l = area("Lineas");
  if (!m || !l) return;
  auto back = [&] { engine().select(entryArea); };
  // A line needs a selected brand, whatever the mode.
  if (!brand && m->eof()) return back();
  WorkArea* w = selectArea(brand ? "Marcas" : "Lineas");
  if ((mode == "M" || mode == "B") && w->eof()) return back();
  if ((mode == "M" || mode == "B") && !stillListed(w, browse, brand)) return back();
  std::string marca = fieldText(m, "MARCA");
  std::string linea = brand ? std::string() : fieldText(l, "LINEA");
  std::string desc = brand ? "la marca  " + trim(marca) : W("la línea  ") + trim(linea) + "  de la marca  " + trim(marca);
  bool hasLines = l->keyCount() > 0;
  if (mode == "B") {
    if (brand && hasLines) {
      prompts().msgStop(W("No se puede borrar una marca que tenga líneas incluídas."), kAtencion);
      return back();
    }
    if (!askDelete("Seguro desea borrar " + desc + "  ?")) return back();
    long long pos = (long long)w->keyNo();
    if (!lockR()) return back();
    if (w->deleted()) {
      w->unlock(0);
      listedGone(browse, pos, brand);
      return back();
    }
    w->deleteRecord();
    release(w);
    estabilDel(Value(browse), Value(pos));
    if (brand) {
      scopeLines();
      refreshLines();
    }
    return back();
  }
  if (mode == "M" && brand && hasLines) {
    prompts().msgStop(W("No se puede modificar una marca que tenga líneas incluídas."), kAtencion);
    return back();
  }
  // Modify: the entry as stored when the entry dialog opens.
  StoredRecord read;
  long long readPos = 0;
  if (mode == "M") read = readStored(), readPos = (long long)w->keyNo();
  auto unwritten = [&] {
    if (mode == "M") showAsStored(w, read.recno, readPos, browse, brand);
    back();
  };
  EntryRequest req;
  req.title = brand ? std::string("Digite Marca") : W("Digite Línea para marca  ") + marca;
  req.length = brand ? 20 : 30;
  if (mode == "M") req.initial = brand ? marca : linea;
  auto got = askEntry(req);
  if (!got || trim(*got).empty()) return unwritten();
  std::string name = trim(*got);
  uint32_t self = read.recno;
  // The name must not be taken already (same brand for a line).
  bool taken = brand ? tableHas(tableVar("DATMARCA"), [&](WorkArea* t) { return trim(fieldText(t, "MARCA")) == name; }, self)
                     : tableHas(tableVar("DATLINEA"), [&](WorkArea* t) {
                         return trim(fieldText(t, "MARCA")) == trim(marca) && trim(fieldText(t, "LINEA")) == name;
                       }, self);
  if (taken) {
    duplicateBox(brand ? "Marca" : W("Línea"), name);
    return unwritten();
  }
  if (mode == "N") {
    if (!appendLock()) {
      if (!brand) scopeLines();
      return back();
    }
  } else {
    // The record the dialog read: written over only as it was read, or when the user keeps the
    // typed name.
    w->goTo(read.recno);
    if (!lockR()) return back();
    bool gone = false;
    StoredCheck check = rowAsRead(w, read, gone);
    if (check != StoredCheck::Write) {
      if (gone) {
        recordGoneBox();
        // off the deleted record, to the first one of the list
        if (brand) w->goTop();
        else scopeLines();
      }
      if (gone || check == StoredCheck::TakeStored) {
        estabilInc(Value(browse));
        if (!brand) refreshLines();
      }
      return back();
    }
  }
  if (brand) {
    writeField(w, "MARCA", Value(name));
  } else {
    writeField(w, "MARCA", Value(trim(marca)));
    writeField(w, "LINEA", Value(name));
  }
  uint32_t rec = w->recno();
  release(w);
  if (!brand) {
    scopeLines();
    w->goTo(rec);
  }
  estabilInc(Value(browse));
  back();
}

void marcaLineaVh() {
  openShared("DATMARCA", "Marcas", "DATMARCX");
  openShared("DATLINEA", "Lineas", "DATLINEX");
  if (!area("Marcas") || !area("Lineas")) {
    rt::callFunction("DBCLOSEALL");
    return;
  }
  area("Marcas")->goTop();  // the list starts at the first brand by name, not the first stored
  auto dlg = newEditorDialog("DLG_EDITVH", W("Edición Base de Marcas y Líneas de Vehículos"), kEditorBack);
  dlg->bPainted = bandPainter("BaseAux02", 642, 60);
  auto brands = TXBrowse::ReDefine(110, dlg, "Marcas");
  brands->AddCol("Marca", Value("MARCA"), 276);
  catalogueBrowseLook(*brands);
  auto lines = TXBrowse::ReDefine(111, dlg, "Lineas");
  lines->AddCol("Lineas", Value("LINEA"), 276);
  catalogueBrowseLook(*lines);
  g_linesBrowse = lines;
  scopeLines();
  brands->bChange = Value(rt::makeBlock([](rt::Args) {
    scopeLines();
    refreshLines();
    return Value();
  }));
  const char* modes[] = {"N", "M", "B"};
  for (int i = 0; i < 3; ++i) {
    std::string md = modes[i];
    button(dlg, 200 + i, [md, brands] { editaMarcas(md, "1", brands); });
    button(dlg, 203 + i, [md, lines] { editaMarcas(md, "2", lines); });
  }
  std::weak_ptr<TDialog> wd = dlg;
  button(dlg, 210, [wd] { if (auto d = wd.lock()) d->End(); });
  runEditorDialog(dlg, brands);
  g_linesBrowse.reset();
  rt::callFunction("DBCLOSEALL");
}

// ======================================================================== list catalogues

namespace {

// One list of an array-list catalogue: how its rows match records and are written.
struct ListSpec {
  const char* listVar;
  const char* tableVar;
  const char* alias;
  const char* field;  // the field holding the entry's text
  std::string dupKind;
  std::function<bool(WorkArea*, const std::string&)> matches;  // the record holds this entry (trimmed)
  std::function<void(WorkArea*, const std::string&)> write;
  std::function<void()> reload;  // the loader of the lists
  bool sorted = false;           // sorted after each save
};

// Locates from the top, in file order, the first record of the entry.
bool locate(WorkArea* w, const ListSpec& s, const std::string& text) {
  for (w->goTop(); !w->eof(); w->skip(1))
    if (s.matches(w, trim(text))) return true;
  return false;
}

// An entry gone from the table as listed: renamed or deleted on another workstation (only
// `deleted` is known for sure). The lists are read again, the cursor staying on its row (within
// the list), then it is told.
void entryGone(const ListSpec& s, const TXBrowsePtr& browse, bool deleted = false) {
  const long long row = browse ? browse->nArrayAt : 1;
  s.reload();
  if (browse) {
    bindList(*browse, globalList(s.listVar));
    selectListRow(browse, "", row);
  }
  deleted ? recordGoneBox() : entryChangedBox();
}

// The record of the entry as stored now; recno 0 when it is gone (told).
StoredRecord entryRecord(const ListSpec& s, const TXBrowsePtr& browse, const std::string& current) {
  int prev = engine().current();
  StoredRecord r;
  WorkArea* w = selectArea(s.alias);
  if (w && locate(w, s, current)) r = readStored();
  if (w && !r.recno) entryGone(s, browse);
  engine().select(prev);
  return r;
}

void deleteEntry(const ListSpec& s, const TXBrowsePtr& browse, const std::string& current) {
  int prev = engine().current();
  WorkArea* w = selectArea(s.alias);
  if (!w) return;
  bool gone = !locate(w, s, current), deleted = false;
  if (!gone) {
    if (!lockR()) {
      engine().select(prev);
      return;
    }
    gone = deleted = w->deleted();
    if (gone) w->unlock(0);
    else w->deleteRecord();
    release(w);
  }
  if (gone) {
    entryGone(s, browse, deleted);
    engine().select(prev);
    return;
  }
  auto list = globalList(s.listVar);
  removeRow(list, current);
  if (browse) bindList(*browse, list);
  engine().select(prev);
}

// The lists read again, the browse on the row of `text` (or on row `row`).
void showListed(const ListSpec& s, const TXBrowsePtr& browse, const std::string& text, long long row) {
  s.reload();
  if (!browse) return;
  bindList(*browse, globalList(s.listVar));
  selectListRow(browse, text, row);
}

// After a modify that wrote nothing: when the entry's record (`read`, listed as `current` on
// row `row`) no longer holds that text, the lists show it as stored.
void showEntryAsStored(const ListSpec& s, const TXBrowsePtr& browse, const StoredRecord& read, const std::string& current,
                       long long row) {
  int prev = engine().current();
  if (WorkArea* w = selectArea(s.alias)) {
    w->goTo(read.recno);
    bool gone = w->eof() || w->deleted();
    std::string stored = gone ? std::string() : trim(fieldText(w, s.field));
    if (gone || !s.matches(w, trim(current))) showListed(s, browse, stored, row);
  }
  engine().select(prev);
}

// Asks for the entry and writes it; mode "N" or "M" (current = the old text).
void saveEntry(const ListSpec& s, const std::string& mode, const TXBrowsePtr& browse, const std::string& current,
               EntryRequest req) {
  // Modify: the entry's record as stored when the entry dialog opens.
  StoredRecord read;
  if (mode == "M") {
    read = entryRecord(s, browse, current);
    if (!read.recno) return;
    req.initial = current;
  }
  const long long row = browse ? browse->nArrayAt : 1;
  auto got = askEntry(req);
  if (!got || trim(*got).empty()) {
    if (mode == "M") showEntryAsStored(s, browse, read, current, row);
    return;
  }
  std::string name = trim(*got);
  int prev = engine().current();
  WorkArea* w = selectArea(s.alias);
  if (!w) return;
  auto list = globalList(s.listVar);
  if (tableHas(tableVar(s.tableVar), [&](WorkArea* t) { return s.matches(t, name); }, read.recno)) {
    duplicateBox(s.dupKind, name);
    engine().select(prev);
    if (mode == "M") showEntryAsStored(s, browse, read, current, row);
    return;
  }
  if (mode == "M") w->goTo(read.recno);
  if (mode == "N" ? !appendLock() : !lockR()) {
    engine().select(prev);
    return;
  }
  if (mode == "M") {
    // Written over only as it was read, or when the user keeps the typed name.
    bool gone = false;
    StoredCheck check = rowAsRead(w, read, gone);
    if (check != StoredCheck::Write) {
      if (gone) entryGone(s, browse, true);
      else showListed(s, browse, trim(fieldText(w, s.field)), row);
      engine().select(prev);
      return;
    }
  }
  s.write(w, name);
  release(w);
  if (listEmpty(list)) list->items.clear();
  if (mode == "N") {
    list->items.push_back(oneRow(name));
  } else {
    for (auto& r : list->items)
      if (trim(rowText(r)) == trim(current)) r = oneRow(name);
  }
  if (s.sorted) sortList(list);
  if (browse) {
    bindList(*browse, list);
    browse->SeekRow(1, Value(name));
  }
  engine().select(prev);
}

ListSpec classSpec(const std::string& kind) {
  static const char* lists[] = {"ACLASES2", "ASERVICIO2", "ACARRTIPO2"};
  static const char* kinds[] = {"Clase", "Tipo de Servicio", "Tipo de Carrocer\xED" "a"};
  int k = std::clamp(kind.empty() ? 1 : kind[0] - '0', 1, 3);
  std::string code(1, char('0' + k));
  ListSpec s;
  s.listVar = lists[k - 1];
  s.tableVar = "CLASIFVH";
  s.alias = "ClasifVh";
  s.field = "CONCEPTO";
  s.dupKind = kinds[k - 1];
  s.matches = [code](WorkArea* w, const std::string& t) {
    return trim(fieldText(w, "CONCEPTO")) == t && trim(fieldText(w, "GRUPO")) == code;
  };
  s.write = [code](WorkArea* w, const std::string& t) {
    writeField(w, "CONCEPTO", Value(t));
    writeField(w, "GRUPO", Value(code));
  };
  s.reload = [] { cargaClasif(); };
  return s;
}

ListSpec insurerSpec(const std::string& kind) {
  bool soat = kind == "1";
  ListSpec s;
  s.listVar = soat ? "AASEGURAD2" : "AASEGURADOPC2";
  s.tableVar = "DATASEGU";
  s.alias = "Asegurad";
  s.field = "ASEGURAD";
  s.dupKind = soat ? "Aseguradora SOAT" : "Aseguradora general";
  s.matches = [soat](WorkArea* w, const std::string& t) {
    int p = w->fieldPos("SOAT");
    bool isSoat = p > 0 && w->fieldGet(p).asBool();
    return trim(fieldText(w, "ASEGURAD")) == t && isSoat == soat;
  };
  s.write = [soat](WorkArea* w, const std::string& t) {
    writeField(w, "ASEGURAD", Value(t));
    writeField(w, "SOAT", Value(soat));
  };
  s.reload = [] { cargaAsegurad(); };
  return s;
}

ListSpec incomeSpec() {
  ListSpec s;
  s.listVar = "ATIPINGRE2";
  s.tableVar = "TIPOINGR";
  s.alias = "TipIngre";
  s.field = "GRUPO";
  s.dupKind = "Tipo de Ingreso";
  s.matches = [](WorkArea* w, const std::string& t) { return trim(fieldText(w, "GRUPO")) == t; };
  s.write = [](WorkArea* w, const std::string& t) { writeField(w, "GRUPO", Value(t)); };
  s.reload = [] { cargaIngresos(); };
  s.sorted = true;
  return s;
}

}  // namespace

void editaClasifVh(const std::string& mode, const std::string& kind, const TXBrowsePtr& browse) {
  ListSpec s = classSpec(kind);
  auto list = globalList(s.listVar);
  if ((mode == "M" || mode == "B") && listEmpty(list)) return;
  static const char* words[] = {"de la Clase", "del Tipo de Servicio", "del Tipo de Carrocer\xED" "a"};
  int k = std::clamp(kind.empty() ? 1 : kind[0] - '0', 1, 3);
  std::string current = mode == "N" ? std::string() : trim(selectedText(browse));
  if (mode == "B") {
    if (entryRecord(s, browse, current).recno && askDelete("Seguro desea borrar  " + s.dupKind + "  " + current + "  ?"))
      deleteEntry(s, browse, current);
    return;
  }
  EntryRequest req;
  req.title = std::string("Digite nombre ") + words[k - 1];
  req.length = 20;
  saveEntry(s, mode, browse, current, req);
}

void editaAsegur(const std::string& mode, const std::string& kind, const TXBrowsePtr& browse) {
  ListSpec s = insurerSpec(kind);
  auto list = globalList(s.listVar);
  if ((mode == "M" || mode == "B") && listEmpty(list)) return;
  std::string current = mode == "N" ? std::string() : selectedText(browse);
  if (mode == "B") {
    if (entryRecord(s, browse, current).recno &&
        askDelete("Seguro desea borrar  " + s.dupKind + "\r\n\r\n" + trim(current) + "  ?"))
      deleteEntry(s, browse, current);
    return;
  }
  EntryRequest req;
  req.title = "Digite nombre " + std::string(kind == "1" ? "de Aseguradora SOAT" : "de Aseguradora general");
  req.length = 60;
  req.width = 378;
  req.wide = true;
  saveEntry(s, mode, browse, current, req);
}

bool buscaMovim4Ing(const std::string& type) {
  int prev = engine().current();
  std::string alias = getNewAlias("IngTmp");
  Value v[10];
  v[0] = Value(tableVar("DATINGR1")), v[1] = Value(alias), v[2] = Value(tableVar("DATING1X"));
  dbUse(rt::Args(v, 10));
  bool used = false;
  if (WorkArea* w = area(alias)) {
    int tag = w->orderNumber("TipoIngre");
    if (tag) {
      w->setOrder(tag);
      w->setScope(0, Value(type));
      w->setScope(1, Value(type));
      w->goTop();
      used = !w->eof();
    } else {
      for (w->goTop(); !w->eof() && !used; w->skip(1)) used = fieldText(w, "TIP_ING") == type;
    }
    engine().close(w->number());
  }
  engine().select(prev);
  return used;
}

void editaIngr(const std::string& mode, const std::string& kind, const TXBrowsePtr& browse) {
  ListSpec s = incomeSpec();
  auto list = globalList(s.listVar);
  if ((mode == "M" || mode == "B") && listEmpty(list)) return;
  std::string current = mode == "N" ? std::string() : selectedText(browse);
  if (mode == "B") {
    if (!entryRecord(s, browse, current).recno) return;
    if (!askDelete("Seguro desea borrar Ingreso  \r\n\r\n" + trim(current) + "  ?")) return;
    if (buscaMovim4Ing(padTo(current, 60))) {
      prompts().msgStop("El Tipo de Ingreso que desea eliminar tiene movimientos asociados.\r\n"
                        "Elim\xEDnelos primero del registro de Ingresos.",
                        "ATenci\xF3n....");
      return;
    }
    deleteEntry(s, browse, current);
    return;
  }
  EntryRequest req;
  req.title = "Digite Tipo de Ingreso";
  req.length = 60;
  req.width = 378;
  req.wide = true;
  saveEntry(s, mode, browse, current, req);
}

// ======================================================================== the list editors

namespace {
TXBrowsePtr listBrowse(const TDialogPtr& dlg, int id, const char* header, int width, const char* listVar) {
  auto b = TXBrowse::ReDefine(id, dlg);
  b->AddCol(header, Value(1), width);
  catalogueBrowseLook(*b);
  bindList(*b, globalList(listVar));
  return b;
}

void salir(const TDialogPtr& dlg) {
  std::weak_ptr<TDialog> wd = dlg;
  button(dlg, 210, [wd] { if (auto d = wd.lock()) d->End(); });
}
}  // namespace

void clasificVh() {
  openShared("CLASIFVH", "ClasifVh", nullptr);
  if (!area("ClasifVh")) return;
  cargaClasif();
  auto dlg = newEditorDialog("DLG_EDITCLAS", W("Edición Base de Datos Clasificación Vehículos"), kEditorBack);
  dlg->bPainted = bandPainter("BaseAux02", 520, 60);
  TXBrowsePtr b[3] = {listBrowse(dlg, 110, "Clase", 218, "ACLASES2"),
                      listBrowse(dlg, 111, "Tipo de Servicio", 218, "ASERVICIO2"),
                      listBrowse(dlg, 112, W("Tipo de Carrocería").c_str(), 218, "ACARRTIPO2")};
  const char* modes[] = {"N", "M", "B"};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) {
      std::string md = modes[i], kind(1, char('1' + k));
      TXBrowsePtr br = b[k];
      button(dlg, 200 + k * 3 + i, [md, kind, br] { editaClasifVh(md, kind, br); });
    }
  salir(dlg);
  runEditorDialog(dlg, b[0]);
  // Only its own work area closes.
  if (WorkArea* w = area("ClasifVh")) engine().close(w->number());
}

void aseguradoras() {
  openShared("DATASEGU", "Asegurad", nullptr);
  if (!area("Asegurad")) {
    rt::callFunction("DBCLOSEALL");
    return;
  }
  cargaAsegurad();
  auto dlg = newEditorDialog("DLG_ASEGUR", W("Edición Base de Datos Aseguradoras SOAT y General"), kEditorBack);
  dlg->bPainted = bandPainter("BaseAux03", 642, 60);
  TXBrowsePtr b[2] = {listBrowse(dlg, 110, "Nombre", 274, "AASEGURAD2"), listBrowse(dlg, 111, "Nombre", 274, "AASEGURADOPC2")};
  const char* modes[] = {"N", "M", "B"};
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 3; ++i) {
      std::string md = modes[i], kind(1, char('1' + k));
      TXBrowsePtr br = b[k];
      button(dlg, 200 + k * 3 + i, [md, kind, br] { editaAsegur(md, kind, br); });
    }
  salir(dlg);
  runEditorDialog(dlg, b[0]);
  rt::callFunction("DBCLOSEALL");
}

void tipoIngreso() {
  openShared("TIPOINGR", "TipIngre", "TIPOINGX");
  if (!area("TipIngre")) {
    rt::callFunction("DBCLOSEALL");
    return;
  }
  cargaIngresos();
  auto dlg = newEditorDialog("DLG_TIPINGRE", "Edici\xF3n Base de Datos Tipos de Ingresos", kEditorBack);
  dlg->bPainted = bandPainter("BaseAux04", 366, 60);
  auto b = listBrowse(dlg, 110, "Tipo de Ingreso", 274, "ATIPINGRE2");
  const char* modes[] = {"N", "M", "B"};
  for (int i = 0; i < 3; ++i) {
    std::string md = modes[i];
    button(dlg, 200 + i, [md, b] { editaIngr(md, "1", b); });
  }
  salir(dlg);
  runEditorDialog(dlg, b);
  rt::callFunction("DBCLOSEALL");
}

}  // namespace rb
