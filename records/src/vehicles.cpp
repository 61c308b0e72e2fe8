// The vehicles page, the vehicle dialog "Ficha Veh\xED" "culo", its checks, save, question and delete,
// and the owner picker.
#include <QTimer>
#include <QWidget>

#include "browse/labels.h"
#include "browse/xbrowse.h"
#include "common.h"
#include "controls/button.h"
#include "controls/combobox.h"
#include "controls/get.h"
#include "controls/say.h"
#include "controls/widgets.h"
#include "kit/gdi.h"
#include "kit/winapi.h"
#include "records/records.h"
#include "state.h"
#include "tables/fieldvars.h"
#include "tables/layouts.h"
#include "tables/dictionary.h"
#include "tables/loaders.h"
#include "tables/netuse.h"

namespace rb {

using namespace rec;
using rt::dbf::engine;

namespace rec {

// Wraps the controls in tab order, the form that refreshAll, buscaNit and buscaProp2 take.
Value DialogState::aControls() const {
  std::vector<Value> v;
  for (auto& c : controls) v.push_back(obj(c));
  return Value::array(v);
}
void DialogState::refresh(int id) const {
  if (auto c = ctl(id)) c->Refresh();
}
void DialogState::refreshAll() const {
  for (auto& c : controls) c->Refresh();
}
// Does nothing when the id is unknown or the control has no window yet.
void DialogState::focus(int id) const {
  auto c = ctl(id);
  if (!c || !c->hWnd) return;
  c->SetFocus();
  // Once a nested window has closed, the dialog gives the focus back to where it was: ask again.
  std::weak_ptr<TControl> wc = c;
  kit::HWND dlgWnd = dlg ? dlg->hWnd : 0;
  // A zero-delay timer repeats the focus after the event loop has turned. The weak pointer skips a
  // control destroyed by then.
  QTimer::singleShot(0, [wc, dlgWnd] {
    auto x = wc.lock();
    if (!x || !x->hWnd) return;
    if (dlgWnd) kit::SetActiveWindow(dlgWnd);
    x->SetFocus();
  });
}

// Set by newVehiculo for the dialog's lifetime and cleared after. Look-ups use it to reach the
// open dialog.
std::shared_ptr<DialogState>& vehicleState() {
  static std::shared_ptr<DialogState> s;
  return s;
}
// The slot pickRow receives for the owner picker's dialog.
TDialogPtr& pickerDialog() {
  static TDialogPtr d;
  return d;
}

// The order of the exit comparison in saleVehic. The same list fills openedValues.
const std::vector<std::string>& vehicleSaveFields() {
  static const std::vector<std::string> f = {
      "PLACA",    "MARCA",     "LINEA",    "MODELO",    "CLASE",   "COLOR",    "SERVICIO", "TIPO",
      "NU_MOTOR", "NU_SERIE",  "NU_CHASIS", "NU_LICENC", "FEC_LIC", "LUG_EXP",  "FEC_CMP",  "KILOM_CMP",
      "DOC_PROP", "PROPIET",   "FEC_PROPI", "OBSERV1",  "ASEGURAD", "POLIZA",  "VENC_POL", "GASES_NO",
      "VENC_GAS", "KILXGAL",   "ASEG_OPC", "POLIZ_OPC", "VENC_OPC"};
  return f;
}

// Cuts or blank-fills to exactly n characters. For example, pad("ABC", 7) gives "ABC    ", and a
// 20-character text padded to 15 loses its last 5.
std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// The type of either side decides the comparison. A date against a non-date compares with an empty
// date, and numbers compare through asDouble, so nil against 0 is equal. Text ignores trailing
// blanks, so "ABC   " equals "ABC".
bool sameValue(const Value& stored, const Value& edited) {
  if (stored.isDate() || edited.isDate()) {
    rt::Date a = stored.isDate() ? stored.asDate() : rt::Date{};
    rt::Date b = edited.isDate() ? edited.asDate() : rt::Date{};
    return a == b;
  }
  if (stored.isNumber() || edited.isNumber()) return stored.asDouble() == edited.asDouble();
  if (stored.isLogical() || edited.isLogical()) return stored.asBool() == edited.asBool();
  return trimR(stored.asString()) == trimR(edited.asString());
}

}  // namespace rec

namespace {

std::string textVar(const char* name) { return var(name).asString(); }

// The plate is read as NNN-NNN, with characters 0 to 2 and 4 to 6 as the halves. For example,
// "ABC-   " is blank with either set to true, but not with either set to false.
bool plateHalvesBlank(const std::string& plate, bool either) {
  std::string p = pad(plate, 7);
  bool a = trim(p.substr(0, 3)).empty(), b = trim(p.substr(4, 3)).empty();
  return either ? (a || b) : (a && b);
}
bool isSelect(const Value& v) { return trim(v.asString()) == kSelect; }

// The insurers: blank while none is chosen. Their boxes show "Seleccione..." for blank, and
// older saves stored "Seleccione..." itself; both mean no insurer.
constexpr const char* kInsurerVars[] = {"MASEGURAD", "MASEG_OPC"};
void blankUnchosenInsurers() {
  for (const char* v : kInsurerVars)
    if (isSelect(var(v))) putVar(v, Value(std::string()));
}
// The box's binding maps the placeholder to blank when written, and shows blank as the placeholder
// when read.
Value insurerBlock(const std::string& name) {
  return block([name](Args a) {
    if (a.size() > 0) putVar(name, isSelect(a[0]) ? Value(std::string()) : a[0]);
    Value v = var(name);
    return blank(v) ? Value(kSelect) : v;
  });
}

// The names of every per-field variable of the vehicle table.
std::vector<std::string> vehicleVarNames() {
  std::vector<std::string> v;
  if (const TableLayout* l = findLayout("DatVehic"))
    for (const auto& f : l->fields) v.push_back("M" + std::string(f.name));
  return v;
}

// The optional placeholder comes first. The list is read in order 1 with trailing blanks trimmed,
// the catalogue's area is closed, and the caller's area is re-selected. When the table cannot
// open, only the placeholder, if asked for, is answered.
std::vector<std::string> readList(const char* table, const char* alias, const char* fieldName, bool withSelect) {
  std::vector<std::string> out;
  if (withSelect) out.push_back(kSelect);
  int prev = engine().current();
  const TableLayout* l = findLayout(table);
  if (l && useCatalogue(tableFileOf(*l), alias)) {
    WorkArea* w = rt::dbf::currentArea();
    w->orderListAdd(indexFileOf(*l));
    w->setOrder(1);
    for (w->goTop(); !w->eof(); w->skip(1)) out.push_back(trimR(fieldText(w, fieldName)));
    engine().close(w->number());
  }
  if (engine().area(prev)) engine().select(prev);
  return out;
}

void deleteVehicle(const std::string& veh, const Value& oBrw) {
  deleteCurrent(veh, oBrw, [&](WorkArea* w) {
    // A vehicle with recorded movements is refused before any question is asked.
    if (buscaMovim(veh)) {
      stopBox(std::string("Ficha no puede borrarse.") + "\r\n\r\n" +
              "Hay Movimientos de Ingresos o Egresos registrados al veh\xED" "culo");
      return false;
    }
    return askDelete("Seguro desea borrar ficha del veh\xED" "culo  " + trim(fieldText(w, "MARCA")) + "  Placa: " +
                     trim(fieldText(w, "PLACA")) + "  ?");
  });
}

// Modify mode: the owner's name looked up by the stored document, blank when no owner has it,
// shown and written into the record when the record can be locked at once (a record held by
// another workstation keeps its stored name).
void refreshOwnerName(const std::string& veh, const std::string& own) {
  WorkArea* o = area(own);
  std::string doc = textVar("MDOC_PROP");
  std::string name;
  if (o && !blank(Value(doc))) {
    // The owner table's record number is restored after the seek, so the owner browse keeps its
    // row.
    uint32_t at = o->recno();
    if (o->seek(Value(pad(doc, 15)), false, false)) name = fieldText(o, "PROPIET");
    o->goTo(at);
  }
  // The variable gets the name padded to 60 characters, and the record gets it unpadded.
  putVar("MPROPIET", Value(pad(name, 60)));
  WorkArea* w = area(veh);
  if (w && !w->eof() && w->lockRecord(0, true)) {
    w->fieldPut(w->fieldPos("PROPIET"), Value(name));
    w->commit();
    w->unlock(0);
  }
}

}  // namespace

// Either blank plate half makes the vehicle incomplete, as do a blank or placeholder brand and any
// of the listed fields left blank.
bool vehicleIncomplete() {
  if (plateHalvesBlank(textVar("MPLACA"), true)) return true;
  Value brand = var("MMARCA");
  if (blank(brand) || isSelect(brand)) return true;
  // A colour must be chosen only when the colour table (which has no editor) offers one: while
  // it is empty, stored vehicles have a blank colour and new ones keep the placeholder.
  Value colour = var("MCOLOR");
  // The colour list is read without the placeholder, so it is empty only when the colour table has
  // no rows.
  if ((blank(colour) || isSelect(colour)) && !readList("DatColor", "Colores", "NOM_COLR", false).empty()) return true;
  for (const char* v : {"MMODELO", "MCLASE", "MSERVICIO", "MTIPO", "MNU_MOTOR", "MNU_SERIE", "MNU_LICENC",
                        "MFEC_LIC", "MLUG_EXP", "MPROPIET"})
    if (blank(var(v))) return true;
  return false;
}

// The placeholder brand answers an empty list. A real brand that has no lines answers just
// kNoLine.
std::vector<std::string> linesOfBrand(const std::string& brand) {
  std::vector<std::string> out;
  if (trim(brand) == kSelect) return out;
  int prev = engine().current();
  const TableLayout* l = findLayout("DatLinea");
  if (l && useCatalogue(tableFileOf(*l), "Lineas")) {
    WorkArea* w = rt::dbf::currentArea();
    w->orderListAdd(indexFileOf(*l));
    w->setOrder(w->orderNumber("MARCALIN"));
    // The key is the trimmed brand padded to 23 characters. Rows are taken while their MARCA text
    // equals that key exactly.
    std::string key = pad(trimR(brand), 23);
    for (w->seek(Value(key), true, false); !w->eof() && fieldText(w, "MARCA") == key; w->skip(1))
      out.push_back(trimR(fieldText(w, "LINEA")));
    engine().close(w->number());
  }
  if (engine().area(prev)) engine().select(prev);
  if (out.empty()) out.push_back(kNoLine);
  return out;
}

namespace {

// The line list of the brand in MMARCA for the vehicle just loaded into the variables, its line
// kept ("SIN LINEA....." for a brand without lines); a line box already made takes the list and
// shows that line.
void loadVehicleLines(DialogState& st) {
  // A brand without lines forces the line to kNoLine. Otherwise the loaded line is kept.
  st.lines = linesOfBrand(textVar("MMARCA"));
  if (st.lines.size() == 1 && st.lines[0] == kNoLine) putVar("MLINEA", Value(kNoLine));
  // Id 112 is the line box. It exists only once the dialog's controls have been made.
  if (auto box = std::dynamic_pointer_cast<TComboBox>(st.ctl(112))) {
    Value line = var("MLINEA");
    box->SetItems(st.lines);  // empties its binding while it takes the list
    putVar("MLINEA", line);
    box->Refresh();
  }
}

}  // namespace

// The brand box, id 111, and the line box, id 112, are found through the open dialog's state, or
// else at items 1 and 2 of the given array. The box's shown text wins over MMARCA when the box has
// a window. Answers the new line list.
Value cargaLineas(const Value& aControls, const Value& aLines) {
  (void)aLines;
  auto st = vehicleState();
  std::string brand = textVar("MMARCA");
  auto brandBox = st ? std::dynamic_pointer_cast<TComboBox>(st->ctl(111)) : nullptr;
  auto lineBox = st ? std::dynamic_pointer_cast<TComboBox>(st->ctl(112)) : nullptr;
  if (!brandBox && aControls.isArray() && aControls.asArray()->items.size() > 2) {
    brandBox = aControls.asArray()->items[1].as<TComboBox>();
    lineBox = aControls.asArray()->items[2].as<TComboBox>();
  }
  if (brandBox && brandBox->hWnd) brand = brandBox->VarGetText();
  std::vector<std::string> lines;
  // The placeholder brand leaves an empty list and a blank line.
  if (trim(brand) == kSelect) {
    putVar("MLINEA", Value(""));
  } else {
    lines = linesOfBrand(brand);
    putVar("MLINEA", Value(lines.front()));
  }
  if (lineBox) {
    // The box empties its binding while it takes the new list: the line is put back after.
    lineBox->SetItems(lines);
    // For lines {"A","B"}, MLINEA becomes "A" and item 1 is selected to match.
    putVar("MLINEA", Value(lines.empty() ? std::string() : lines.front()));
    if (!lines.empty()) lineBox->Select(1);
    lineBox->Refresh();
  }
  if (st) st->lines = lines;
  std::vector<Value> v;
  for (auto& s : lines) v.push_back(Value(s));
  return Value::array(v);
}

// Only new mode checks. A plate already stored is loaded into the variables, and its record
// number, snapshot, owner document and lines are recorded. Every path answers true, so the plate's
// valid block never fails here.
bool plateCheck(const std::string& cMode, const std::string& cVehAlias, const Value& aControls) {
  if (cMode != "N") return true;
  WorkArea* w = area(cVehAlias);
  if (!w) return true;
  Spot spot(w);
  if (w->seek(Value(pad(textVar("MPLACA"), 7)), false, false)) {
    int prev = engine().current();
    engine().select(w->number());
    igualVar();
    StoredRecord read = readStored();
    engine().select(prev);
    // The insurer placeholder from older saves is blanked before the controls refresh.
    blankUnchosenInsurers();
    if (auto st = vehicleState()) {
      st->loadedRec = w->recno();
      st->read = read;
      st->lastOwnerDoc = trimR(textVar("MDOC_PROP"));
      loadVehicleLines(*st);
      st->refreshAll();
    } else {
      refreshAll(aControls);
    }
  }
  spot.back();
  return true;
}

// A blank document answers false. A stored one brings its name. Otherwise the owner dialog opens
// in new mode, prefilled with this document.
bool ownerCheck(const std::string& cOwnAlias, const std::string& cDrvAlias, const Value& aControls) {
  (void)aControls;
  std::string doc = textVar("MDOC_PROP");
  if (blank(Value(doc))) return false;
  auto st = vehicleState();
  if (st) st->lastOwnerDoc = trimR(doc);
  int prev = engine().current();
  WorkArea* o = area(cOwnAlias);
  if (o && o->seek(Value(pad(doc, 15)), false, false)) {
    putVar("MPROPIET", Value(fieldText(o, "PROPIET")));
  } else {
    // The owner dialog shares the per-field names: the vehicle's values are kept aside.
    SavedVars saved;
    // The owner dialog's inicVar resets variables that share names with the vehicle's, so all
    // vehicle variables are saved around it.
    saved.save(vehicleVarNames());
    auto got = newPropietar("N", cOwnAlias, Value(), "Vehiculos", cDrvAlias);
    saved.restore();
    if (got) {
      putVar("MDOC_PROP", Value(got->first));
      putVar("MPROPIET", Value(got->second));
    } else {
      // No owner saved, so the name is cleared to 60 blanks and the typed document stays.
      putVar("MPROPIET", Value(std::string(60, ' ')));
    }
    if (st) {
      st->lastOwnerDoc = trimR(textVar("MDOC_PROP"));
      st->refresh(126);
    }
  }
  if (st) st->refresh(127);
  if (engine().area(prev)) engine().select(prev);
  return true;
}

namespace {
// The dialog shows the stored vehicle its variables were filled from again: the lines of its
// brand, and the values the exit question compares with.
void showStoredVehicle(DialogState& s) {
  // openedValues are renewed only when the reshown record is the one opened for modifying.
  s.lastOwnerDoc = trimR(textVar("MDOC_PROP"));
  loadVehicleLines(s);
  if (s.openedRec && s.openedRec == s.read.recno)
    for (const auto& f : vehicleSaveFields()) s.openedValues[f] = var("M" + f);
  s.refreshAll();
}
}  // namespace

// Answers true after a write, or after a record deleted meanwhile. Answers false when nothing was
// written, including when another plate's record is shown instead.
bool grabaVehic(const Value& oBrw, const std::string& cMode, const std::string& cVehAlias) {
  auto st = vehicleState();
  // An owner document typed and saved straight away is looked up first.
  if (st && trimR(textVar("MDOC_PROP")) != st->lastOwnerDoc && !blank(var("MDOC_PROP")))
    ownerCheck(st->ownAlias, st->drvAlias, st->aControls());
  WorkArea* w = select(cVehAlias);
  if (!w) return false;
  std::string plate = pad(textVar("MPLACA"), 7);
  if (cMode == "N" && st && !plateHalvesBlank(plate, true)) {
    Spot spot(w);
    // With loadedRec 0, a plate found at record 5 is not shown yet, so the dialog loads record 5
    // and false is answered. The same plate found again at 5 after that load is saved.
    bool shownAlready = w->seek(Value(plate), false, false) && st->loadedRec == w->recno();
    bool found = w->found();
    spot.back();
    if (found && !shownAlready) {
      // A plate of a vehicle the dialog has not shown: show it, write nothing.
      plateCheck(cMode, cVehAlias, st->aControls());
      return false;
    }
  }
  if (vehicleIncomplete()) {
    stopBox(kIncomplete);
    return false;
  }
  bool deleted = false, appended = false;
  if (cMode == "N") {
    if (!appendOrLock(w, plate, deleted, appended)) return false;
  } else {
    // Only a changed plate is checked against the others. Id 110 is the plate field.
    if (!w->eof() && trimR(fieldText(w, "PLACA")) != trimR(plate) && keyTaken(w, plate)) {
      stopBox("Ya existe un veh\xED" "culo con la placa " + trimR(plate) + ".");
      if (st) st->focus(110);
      return false;
    }
    // A failed lock still goes on when it reports the record as deleted.
    if (!lockCurrent(deleted) && !deleted) return false;
  }
  if (deleted) {
    stopBox(kDeletedMeanwhile);
    if (!oBrw.isNil()) estabilInc(oBrw);
    return true;
  }
  // A stored change made elsewhere stops the save and reshows the record through
  // showStoredVehicle.
  if (st && !appended && !writeOverStored(st->read, [&] { showStoredVehicle(*st); })) return false;
  // With no colour to choose (an empty colour table) the placeholder is not stored.
  if (isSelect(var("MCOLOR"))) putVar("MCOLOR", Value(std::string()));
  blankUnchosenInsurers();
  replVarVeh(cVehAlias);
  unlockCurrent();
  // The browse is resynchronised to the saved record.
  resyncInsert(oBrw);
  return true;
}

// Answers what leaveDialog answers. When the dialog stays open, LSALIRF1 is set to false.
bool saleVehic(const Value& oDlg, const std::string& cVehAlias, const Value& oBrw, const std::string& cMode) {
  auto end = [&] {
    putVar("LSALIRF1", Value(true));
    if (auto d = oDlg.as<TDialog>()) d->End();
  };
  // A placeholder brand becomes 20 blanks before the comparison.
  if (isSelect(var("MMARCA"))) putVar("MMARCA", Value(std::string(20, ' ')));
  if (blank(var("MOBSERV1"))) putVar("MOBSERV1", Value(""));
  WorkArea* w = select(cVehAlias);
  if (!w) {
    end();
    return true;
  }
  Spot spot(w);
  bool found = w->seek(Value(pad(textVar("MPLACA"), 7)), false, false);
  // The record opened for modifying compares with its values as they stood once it was open.
  auto st = vehicleState();
  const bool opened = found && st && st->openedRec && st->openedRec == w->recno();
  bool differs = false;
  for (const auto& f : vehicleSaveFields()) {
    // The opened record compares with its snapshot. Another stored plate compares with the record
    // itself, and an unknown plate compares with nil.
    Value stored = opened ? st->openedValues[f] : found ? field(w, f) : Value();
    if (found && !opened && f == "PLACA") {
      std::string s = pad(stored.asString(), 7);
      // Character 3 of the stored plate is replaced by "-". For example, "ABC 123" becomes
      // "ABC-123", matching the entry picture.
      stored = Value(s.substr(0, 3) + "-" + s.substr(4, 3));
    }
    if ((f == "ASEGURAD" || f == "ASEG_OPC") && isSelect(stored)) stored = Value(std::string());
    if (!sameValue(stored, var("M" + f))) {
      differs = true;
      break;
    }
  }
  spot.back();
  auto save = [&] {
    // The save from the exit question also requires MFEC_CMP, which the save button does not.
    if (vehicleIncomplete() || blank(var("MFEC_CMP"))) {
      stopBox(kIncomplete);
      return false;
    }
    spot.back();
    return grabaVehic(oBrw, cMode, cVehAlias);
  };
  if (leaveDialog(differs, save, [&] {
        estabilizar(oBrw);
        end();
      }))
    return true;
  putVar("LSALIRF1", Value(false));
  return false;
}

// Answers false when the owners table cannot be opened.
bool rec::ownerPicker(const std::string& cOwnAlias) {
  if (!tableOpenOrSay(cOwnAlias, "propietarios")) return false;
  return pickRow(cOwnAlias, "Propietarios", "CC/NIT", "DOC_NUM", "Nombre", "PROPIET", 345, pickerDialog());
}

// The owner document and name are put back when no owner is picked.
void buscaProp(const std::string& cOwnAlias, const Value& aControls) {
  (void)aControls;
  Value doc = var("MDOC_PROP"), name = var("MPROPIET");
  WorkArea* o = area(cOwnAlias);
  if (o) o->goTop();
  if (ownerPicker(cOwnAlias) && (o = area(cOwnAlias)) && !o->eof()) {
    putVar("MDOC_PROP", field(o, "DOC_NUM"));
    putVar("MPROPIET", field(o, "PROPIET"));
  } else {
    putVar("MDOC_PROP", doc);
    putVar("MPROPIET", name);
  }
  auto st = vehicleState();
  if (st) {
    st->refresh(126);
    st->refresh(127);
  }
  // The owner table is rewound, and the owner document field, id 126, takes the focus.
  if (o) o->goTop();
  if (st) st->focus(126);
}

void newVehiculo(const std::string& cMode, const std::string& cVehAlias, const Value& oBrw, const std::string& cOwnAlias,
                 const std::string& cDrvAlias) {
  // LSALIRF1 is private to this call, so only this dialog sets it.
  rt::PrivateScope scope;
  rt::declarePrivate("LSALIRF1", Value(false));
  if (!tableOpenOrSay(cVehAlias, "veh\xED" "culos")) return;
  cargaClasif();
  cargaAsegurad();
  WorkArea* w = select(cVehAlias);
  // Mode "B" deletes at once and opens no dialog.
  if (cMode == "B") {
    deleteVehicle(cVehAlias, oBrw);
    return;
  }
  std::vector<std::string> brands = readList("DatMarca", "DatMarca", "MARCA", true);
  std::vector<std::string> colours = readList("DatColor", "Colores", "NOM_COLR", true);
  // Re-selected because readList re-selects only the caller's area, which may not be this one.
  w = select(cVehAlias);
  auto st = std::make_shared<DialogState>();
  st->mode = cMode;
  st->mainAlias = st->vehAlias = cVehAlias;
  st->ownAlias = cOwnAlias;
  st->drvAlias = cDrvAlias;
  st->brw = oBrw;
  putVar("_ME", Value());
  if (cMode == "N") {
    inicVar();
    // A new vehicle starts on the brand and colour placeholders, with fixed class, service and
    // type defaults.
    for (const char* v : {"MMARCA", "MCOLOR"}) putVar(v, Value(kSelect));
    putVar("MCLASE", Value("AUTOMOVIL"));
    putVar("MSERVICIO", Value("PARTICULAR"));
    putVar("MTIPO", Value("SEDAN"));
  } else {
    // Nothing opens on an empty table, or when the record is no longer at its key.
    if (w->eof()) return;
    if (!stillThere(w, keyPosition(), oBrw)) return;
    igualVar();
    blankUnchosenInsurers();
    // In modify mode the owner's current name is looked up and written back before the snapshot,
    // so the exit question sees it as unchanged.
    refreshOwnerName(cVehAlias, cOwnAlias);
    st->lastOwnerDoc = trimR(textVar("MDOC_PROP"));
    loadVehicleLines(*st);
    // Re-selected so recno and readStored use the vehicle table.
    w = select(cVehAlias);
    st->openedRec = w->recno();
    st->read = readStored();
    // These values are what saleVehic compares with for the opened record.
    for (const auto& f : vehicleSaveFields()) st->openedValues[f] = var("M" + f);
  }

  auto dlg = recordDialog("Ficha Veh\xED" "culo", "DLG_FICHVEH");
  st->dlg = dlg;
  Value d = obj(dlg);
  std::weak_ptr<DialogState> ws = st;
  auto add = [&](int id, TControlPtr c) {
    st->controls.push_back(c);
    st->byId[id] = c;
  };
  auto items = [](const std::vector<std::string>& v) {
    std::vector<Value> x;
    for (auto& s : v) x.push_back(Value(s));
    return Value::array(x);
  };
  // Gives an empty list when the global is not an array.
  auto globalItems = [](const char* name) { return var(name).isArray() ? var(name) : Value::array(); };
  auto get = [&](int id, const char* v, const char* pict, Value valid) {
    add(id, TGet::ReDefine(args({Value(id), varBlock(v), d, Value(), Value(pict), valid}, 20)));
  };
  // An explicit binding replaces the plain variable block. The insurer boxes use this.
  auto combo = [&](int id, const char* v, Value list, Value valid, Value change, Value bind = Value()) {
    add(id, TComboBox::ReDefine(
                args({Value(id), bind.isNil() ? varBlock(v) : bind, list, d, Value(), valid, change}, 17)));
  };
  auto notBlank = [](const char* v) { return block([v](Args) { return Value(!blank(var(v))); }); };
  // Requires a value that is neither blank nor the placeholder.
  auto chosen = [](const char* v) { return block([v](Args) { return Value(!blank(var(v)) && !isSelect(var(v))); }); };

  get(110, "MPLACA", "@! NNN-NNN", block([ws](Args) {
        auto s = ws.lock();
        // Either blank plate half fails the plate field. Otherwise plateCheck runs and loads a
        // stored plate in new mode.
        if (plateHalvesBlank(textVar("MPLACA"), true)) return Value(false);
        return Value(s ? plateCheck(s->mode, s->vehAlias, s->aControls()) : true);
      }));
  // Changing the brand reloads the line box.
  combo(111, "MMARCA", items(brands), chosen("MMARCA"), block([ws](Args) {
          if (auto s = ws.lock()) cargaLineas(s->aControls(), Value());
          return Value();
        }));
  // Starts with the lines loaded in modify mode. In new mode the list is empty until a brand is
  // chosen.
  combo(112, "MLINEA", items(st->lines), Value(), Value());
  get(113, "MMODELO", "@! 9999", notBlank("MMODELO"));
  combo(114, "MCLASE", globalItems("ACLASES"), Value(), Value());
  // The colour table has no editor in the program: while it holds no colour the box has
  // nothing to choose, and the focus must not stay trapped in it.
  combo(115, "MCOLOR", items(colours), colours.size() > 1 ? chosen("MCOLOR") : Value(), Value());
  combo(116, "MSERVICIO", globalItems("ASERVICIO"), Value(), Value());
  combo(117, "MTIPO", globalItems("ACARRTIPO"), Value(), Value());
  get(118, "MNU_MOTOR", "@!", notBlank("MNU_MOTOR"));
  get(119, "MNU_SERIE", "@!", notBlank("MNU_SERIE"));
  get(120, "MNU_CHASIS", "@!", Value());
  get(121, "MNU_LICENC", "@!", notBlank("MNU_LICENC"));
  get(122, "MFEC_LIC", "@ 99-99-9999", notBlank("MFEC_LIC"));
  get(123, "MLUG_EXP", "@!", notBlank("MLUG_EXP"));
  get(124, "MFEC_CMP", "@ 99-99-9999", Value());
  get(125, "MKILOM_CMP", "@ 99,999,999", Value());
  get(128, "MKILXGAL", "@ 99,999", Value());
  get(126, "MDOC_PROP", "@!", block([ws](Args) {
        // Leaving the field always runs the owner check, and a blank document fails it.
        auto s = ws.lock();
        if (s) ownerCheck(s->ownAlias, s->drvAlias, s->aControls());
        return Value(!blank(var("MDOC_PROP")));
      }));
  // Id 127 shows the owner's name, MPROPIET, and is refreshed on each paint.
  add(127, TSay::ReDefine(args({Value(127), varBlock("MPROPIET"), d, Value(), Value(7864320LL), Value(), Value(true),
                                Value(rt::ObjectPtr(font("Arial", 12, true)))},
                               8)));
  combo(129, "MASEGURAD", globalItems("AASEGURAD"), Value(), Value(), insurerBlock("MASEGURAD"));
  get(130, "MPOLIZA", "@!", Value());
  get(131, "MVENC_POL", "@ 99-99-9999", Value());
  get(132, "MGASES_NO", "@!", Value());
  get(133, "MVENC_GAS", "@ 99-99-9999", Value());
  combo(134, "MASEG_OPC", globalItems("AASEGURADOPC"), Value(), Value(), insurerBlock("MASEG_OPC"));
  get(135, "MPOLIZ_OPC", "@!", Value());
  get(136, "MVENC_OPC", "@ 99-99-9999", Value());
  add(150, notesMemo(150, d));
  auto button = [&](int id, Value action) {
    add(id, dialogButton(id, action, d));
  };
  button(200, block([ws](Args) {
    auto s = ws.lock();
    if (!s) return Value();
    // The exit variable gets the save's result, and the dialog ends either way.
    bool ok = grabaVehic(s->brw, s->mode, s->vehAlias);
    putVar("LSALIRF1", Value(ok));
    s->dlg->End();
    return Value();
  }));
  button(201, block([ws](Args) {
    auto s = ws.lock();
    if (!s) return Value();
    // Any blank essential closes without the question. Here the plate counts as blank only when
    // both halves are blank.
    bool any = plateHalvesBlank(textVar("MPLACA"), false) || blank(var("MMARCA")) || blank(var("MLINEA")) ||
               blank(var("MMODELO"));
    if (!any) {
      putVar("LSALIRF1", Value(saleVehic(obj(s->dlg), s->vehAlias, s->brw, s->mode)));
    } else {
      putVar("LSALIRF1", Value(true));
      s->dlg->End();
    }
    return Value();
  }));
  add(210, TButtonBmp::ReDefine(args({Value(210), block([ws](Args) {
                                        if (auto s = ws.lock()) buscaProp(s->ownAlias, s->aControls());
                                        return Value();
                                      }),
                                      d, Value(), Value(), Value(), Value(), Value(), Value(), Value(true), Value(),
                                      Value("BUSCAR2"), Value("Buscar Ficha Propietario")},
                                     13)));

  kit::HGDI header = var("HMARCO201").isNumber() ? kit::HGDI(var("HMARCO201").asInt()) : 0;
  Value painted = block([header, ws](Args a) {
    kit::HDC dc = a[0].asInt();
    if (dc && header) kit::DrawBitmap(dc, header, 0, 0, 585, 60);
    // The name display is refreshed on every paint, so an owner looked up elsewhere shows.
    if (auto s = ws.lock()) s->refresh(127);
    return Value();
  });
  // Runs once the dialog is up, giving the class, service and type boxes, ids 114, 116 and 117,
  // their option tooltips.
  Value init = block([ws](Args) {
    auto s = ws.lock();
    if (!s) return Value();
    const std::pair<int, const char*> tips[] = {{114, "- AUTOMOVIL\n- CARGA\n- PASAJEROS\n- MOTO"},
                                                {116, "- PARTICULAR\n- PUBLICO\n- OFICIAL\n- DIPLOMATICO"},
                                                {117, "- SEDAN\n- COUPE\n- CONVERTIBLE\n- STATION WAGON"}};
    for (auto& [id, tip] : tips)
      if (auto c = s->ctl(id))
        if (QWidget* q = kit::WidgetOf(c->hWnd)) q->setToolTip(QString::fromLatin1(tip));
    return Value();
  });
  // The state is published for the modal run and set to null afterwards, not restored.
  vehicleState() = st;
  dlg->ActivateDlg({}, {}, painted, true, block([](Args) { return var("LSALIRF1"); }), true, init);
  vehicleState() = nullptr;
  putVar("_ME", Value());
  // The vehicle area is re-selected if it still exists.
  if (engine().area(w->number())) engine().select(w->number());
}

// Non-null only while the vehicle dialog is running.
TDialogPtr openVehicleDialog() {
  auto s = vehicleState();
  return s ? s->dlg : nullptr;
}
TDialogPtr openPicker() { return pickerDialog(); }

TDialogPtr paginaVeh1(TPages& pages, const std::string& cVehAlias, const std::string& cOwnAlias,
                      const std::string& cDrvAlias) {
  // The vehicle area is selected before the browse is built on it.
  select(cVehAlias);
  TDialogPtr page = pages.AddPage();
  page->SetColor(Value(0LL), Value(kLightGrey));
  Value p = obj(page);
  auto brw = recordBrowse(page, cVehAlias, 62, 8, 455, 310);
  brw->AddCol("Placa", Value("PLACA"), 80);
  brw->AddCol("Marca", Value("MARCA"), 165);
  brw->AddCol("Linea", Value("LINEA"), 145);
  brw->AddCol("Modelo", Value("MODELO"), 59, 1);
  std::weak_ptr<TXBrowse> wb = brw;
  auto open = [=](const char* mode) {
    return block([=](Args) {
      auto b = wb.lock();
      newVehiculo(mode, cVehAlias, obj(b), cOwnAlias, cDrvAlias);
      // After a delete, the browse gets the focus back if its window exists.
      if (b && std::string(mode) == "B" && b->hWnd) b->SetFocus();
      return Value();
    });
  };
  brw->bLDblClick = open("M");
  brw->bEnter = open("M");
  pageButtons(p, open);
  TSTSay::New(args({Value(18), Value(200), p, Value("Veh\xED" "culos"), Value(200), Value(30),
                    Value(rt::ObjectPtr(font("Arial", 16, true))), Value(0LL), Value(), Value(true)},
                   13));
  // The page frame is drawn only when HMARCO1 holds a number.
  kit::HGDI frame = var("HMARCO1").isNumber() ? kit::HGDI(var("HMARCO1").asInt()) : 0;
  page->bPainted = block([frame, wb](Args a) {
    kit::HDC dc = a[0].asInt();
    if (dc && frame) kit::DrawBitmap(dc, frame, 0, 0);
    return Value();
  });
  // The page passes its focus to the vehicle browse.
  page->bGotFocus = block([wb](Args) {
    if (auto b = wb.lock(); b && b->hWnd) b->SetFocus();
    return Value();
  });
  return page;
}

}  // namespace rb
