// The entry dialog of both registers: the expense dialog with its group and subgroup lists
// and the fuel rule, the income dialog with its type list; the save with its checks.
#include "controls/button.h"
#include "controls/combobox.h"
#include "controls/get.h"
#include "dbf/engine.h"
#include "internal.h"
#include "kit/gdi.h"
#include "registers/registers.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/fieldvars.h"
#include "tables/loaders.h"
#include "tables/netuse.h"
#include "tables/prompts.h"

namespace rb {

using rt::Args;
using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;
using namespace reg;

void editMovementDelete(const RegisterKind& kind, const std::string& alias, const Value& browse);

FuelLook fuelLook(const std::string& group) {
  FuelLook f;
  if (group.rfind("COMBUSTIBLE", 0) != 0) return f;
  f.fuel = true;
  if (group.find("GAS VEH.") != std::string::npos) {
    f.label = rt::W("Mts.Cúbicos:");
    f.unit = rt::W("Metros Cúbicos de Gas.");
  } else if (group.find("GASOLINA") != std::string::npos) {
    f.label = "Galones:";
    f.unit = "Galones de Combustible.";
  } else {
    f.keepsLabel = true;
  }
  return f;
}

namespace {

EntryDialog* g_entry = nullptr;

const char* kIncomplete = "Datos incompletos. Por favor complete la informaci\xF3n solicitada.";

std::string var(const std::string& name) {
  Value v = rt::varExists(name) ? rt::getVar(name) : Value();
  return v.isString() ? v.asString() : std::string();
}

// The text of the first element of row n (1-based) of a list of rows.
std::string rowText(const Value& list, long long n, size_t element = 0) {
  if (!list.isArray() || n < 1 || n > (long long)list.asArray()->items.size()) return {};
  const Value& r = list.asArray()->items[size_t(n - 1)];
  if (r.isArray()) return element < r.asArray()->items.size() ? r.asArray()->items[element].asString() : std::string();
  return r.asString();
}

// 1-based row whose first element equals text exactly; 0 when none.
long long rowOf(const Value& list, const std::string& text) {
  if (!list.isArray()) return 0;
  const auto& items = list.asArray()->items;
  for (size_t i = 0; i < items.size(); ++i)
    if (rowText(list, (long long)i + 1) == text) return (long long)i + 1;
  return 0;
}

// A list browse's logical length: 0 when its first name is empty.
void listLength(TXBrowse& b) {
  Value list = b.aArrayData ? Value(b.aArrayData) : Value::array();
  b.nLen = rowText(list, 1).empty() ? 0 : (long long)list.asArray()->items.size();
}

Value bindVar(const std::string& name) {
  return blockOf([name](Args a) {
    if (a.size() > 0 && !a[0].isNil()) {
      rt::declarePublic(name);
      rt::setVar(name, a[0]);
    }
    return rt::varExists(name) ? rt::getVar(name) : Value();
  });
}

TGetPtr get(const TDialogPtr& dlg, int id, const std::string& name, const char* picture, Value valid = {}) {
  std::vector<Value> a = {Value(id), bindVar(name), objectValue(dlg), Value(), Value(picture), valid};
  return TGet::ReDefine(Args(a));
}

std::shared_ptr<TSay> say(const TDialogPtr& dlg, int id, Value text, long long colour, kit::TFontPtr f) {
  std::vector<Value> a = {Value(id), text, objectValue(dlg), Value(), Value(colour), Value(15790320), Value(), objectValue(f)};
  return TSay::ReDefine(Args(a));
}

TXBrowsePtr list(EntryDialog& ed, int id, const Value& rows, const char* title, int width, int rowDelta,
                 long long focusText, long long focusBack) {
  auto b = TXBrowse::ReDefine(id, ed.dlg);
  b->SetArray(rows.isArray() ? rows.asArray() : std::make_shared<rt::Array>());
  b->AddCol(title, Value(1), width);
  b->lHeader = false;
  b->oFont = kit::TFont::New("Arial", 0, -11);
  b->nLineStyle = 0;
  b->lColMovable = false;
  b->Set3DLook(true);
  b->lHScroll = false;
  b->nRowDelta = rowDelta;
  b->nHeaderDelta = 4;
  listColours(*b, focusText, focusBack);
  listLength(*b);
  return b;
}

void showFuel(EntryDialog& ed, bool on) {
  for (kit::TWindow* w : {static_cast<kit::TWindow*>(ed.fuelLabel.get()), static_cast<kit::TWindow*>(ed.quantity.get())})
    if (w) on ? w->Show() : w->Hide();
}

}  // namespace

EntryDialog* openEntryDialog() { return g_entry; }

// ---------------------------------------------------------------- the group-change rule
void EntryDialog::groupChanged() {
  if (!kind->expense || !groupList) return;
  std::string group = rowText(listVar("AGRUPO"), groupList->nArrayAt);
  // 1. The fuel rule, on the stored group while it is kept.
  FuelLook f = fuelLook(rt::trimSpaces(kept ? storedGroup : group));
  if (f.fuel) {
    if (!f.keepsLabel) fuelText = f.label;
    if (fuelLabel) fuelLabel->Refresh();
    showFuel(*this, true);
  } else {
    showFuel(*this, false);
  }
  // 2. The subgroups of the group under the cursor.
  auto rows = std::make_shared<rt::Array>();
  Value all = listVar("ASUBGRUPO");
  for (auto& r : all.asArray()->items)
    if (r.isArray() && r.asArray()->items.size() >= 2 && rt::trimSpaces(r.asArray()->items[0].asString()) == rt::trimSpaces(group))
      rows->items.push_back(Value::array({r.asArray()->items[1]}));
  bool noSubgroups = rows->items.empty();
  if (noSubgroups) rows->items.push_back(Value::array({Value("")}));
  rt::setVar("ASUBGRUPO2", Value(rows));
  // 3, 4. Handed to the subgroup list; in mode "M" the movement's subgroup under the cursor.
  bool was = placing;
  placing = true;
  if (subList) {
    subList->SetArray(rows);
    listLength(*subList);
    subList->Refresh();
    if (mode == "M" && rt::trimSpaces(group) == rt::trimSpaces(storedGroup)) {
      long long pos = rowOf(Value(rows), storedSub);
      subList->GoToBook(pos > 0 && subList->nLen > 0 ? pos : 1);
    }
    subRow = subList->nArrayAt;
  }
  placing = was;
  // 5. A group without subgroups closes the dialog unsaved.
  if (noSubgroups) {
    prompts().msgStop(rt::W("El grupo que seleccionó no tiene SubGrupos asociados.") + kCrLf +
                          rt::W("Por favor defínale como mínimo un SubGrupo."),
                      rt::W("Atención...."));
    closeFlag = true;
    if (dlg) dlg->End();
  }
}

// ---------------------------------------------------------------- the stored movement
namespace {

// Mode "M", the per-field variables filled from the movement: its vehicle's description, its
// group and subgroup (kept, with a word, when they left the catalogue) and the subgroups of its
// group. Answers the group's row in the type list (0 when it is not there).
long long storedMovement(EntryDialog& ed, std::string& description) {
  const bool exp = ed.kind->expense;
  const std::string typeVar = std::string("M") + ed.kind->typeField;
  Value types = exp ? listVar("AGRUPO") : listVar("ATIPINGRE2");
  Value vehicles = listVar("AVEHICULOS1");
  description.clear();
  std::string plate = var("MPLACA");
  for (size_t i = 0; i < vehicles.asArray()->items.size(); ++i)
    if (rowText(vehicles, (long long)i + 1, 0) == plate) {
      description = rowText(vehicles, (long long)i + 1, 1);
      break;
    }
  ed.storedGroup = var(typeVar);
  long long typePos = rowOf(types, ed.storedGroup);
  bool subGone = false;
  if (exp) {
    ed.storedSub = var("MSUBT_EGR");
    auto rows = std::make_shared<rt::Array>();
    Value all = listVar("ASUBGRUPO");
    for (auto& r : all.asArray()->items)
      if (r.isArray() && r.asArray()->items.size() >= 2 && rt::trimSpaces(r.asArray()->items[0].asString()) == rt::trimSpaces(ed.storedGroup))
        rows->items.push_back(Value::array({r.asArray()->items[1]}));
    rt::setVar("ASUBGRUPO2", Value(rows));
    ed.subPosition = int(rowOf(Value(rows), ed.storedSub));
    subGone = ed.subPosition == 0;
  }
  // A type that left the catalogue is kept until the user picks another.
  ed.kept = false;
  if (!rt::trimSpaces(ed.storedGroup).empty() && (typePos == 0 || subGone)) {
    ed.kept = true;
    std::string what = exp ? rt::W("El tipo de egreso registrado (") + rt::trimSpaces(ed.storedGroup) + " / " + rt::trimSpaces(ed.storedSub)
                           : rt::W("El tipo de ingreso registrado (") + rt::trimSpaces(ed.storedGroup);
    prompts().msgStop(what + rt::W(") ya no está en el catálogo.") + kCrLf +
                          "Se conserva mientras no elija otro en las listas.",
                      attention());
  }
  return typePos;
}

// The dialog shows the stored movement its variables were filled from again.
void showStoredMovement(EntryDialog& ed) {
  std::string description;
  long long typePos = storedMovement(ed, description);
  if (ed.description) ed.description->SetText(description);
  bool was = ed.placing;
  ed.placing = true;
  if (ed.groupList && ed.groupList->nLen > 0) ed.groupList->GoToBook(typePos > 0 ? typePos : 1);
  if (ed.groupList) ed.groupRow = ed.groupList->nArrayAt;
  ed.groupChanged();
  if (ed.dlg)
    for (auto& c : ed.dlg->aControls) c->Refresh();
  ed.placing = was;
}

}  // namespace

// ---------------------------------------------------------------- saving
bool EntryDialog::save() {
  const bool exp = kind->expense;
  const std::string dateVar = std::string("M") + kind->dateField;
  const std::string typeVar = std::string("M") + kind->typeField;
  // 1. The opening values must be there.
  Value date = rt::varExists(dateVar) ? rt::getVar(dateVar) : Value();
  bool complete = date.isDate() && !date.asDate().empty() && !rt::trimSpaces(var("MPLACA")).empty() && !rt::trimSpaces(var(typeVar)).empty();
  if (exp) complete = complete && !rt::trimSpaces(var("MSUBT_EGR")).empty();
  if (!complete) {
    prompts().msgStop(kIncomplete, attention());
    return false;
  }
  // 2. The rows under the list cursors, unless the stored names are kept.
  if (!kept && groupList) {
    Value groups = exp ? listVar("AGRUPO") : listVar("ATIPINGRE2");
    publica(typeVar, Value(rowText(groups, groupList->nArrayAt)));
    if (exp && subList) publica("MSUBT_EGR", Value(rowText(listVar("ASUBGRUPO2"), subList->nArrayAt)));
  }
  // 3. A fuel group needs the quantity and the odometer.
  if (exp) {
    FuelLook f = fuelLook(rt::trimSpaces(var(typeVar)));
    double qty = rt::varExists("MGALONES") ? rt::getVar("MGALONES").asDouble() : 0;
    double km = rt::varExists("MKILOMETR") ? rt::getVar("MKILOMETR").asDouble() : 0;
    if (f.fuel && (qty <= 0 || km <= 0)) {
      prompts().msgStop(rt::W("Debe indicar kilometraje y número de ") + f.unit + kCrLf + kCrLf +
                            rt::W("Por favor complete la información solicitada."),
                        attention());
      return false;
    }
  }
  // 4, 5. The append or the lock, then the write.
  WorkArea* w = registerArea(alias);
  if (!w) return false;
  engine().select(w->number());
  if (mode == "N") {
    if (!appendLock()) return false;
  } else {
    if (w->eof()) return false;
    long long position = (long long)w->keyNo();
    if (!lockR()) return false;
    if (w->deleted()) {
      w->unlock(0);
      prompts().msgStop("La ficha fue borrada en otra terminal. No se grabaron los cambios.", attention());
      closeFlag = true;
      resyncAfterDelete(registerBrowse, position);
      if (dlg) dlg->End();
      return false;
    }
    // Changed elsewhere since the dialog read it: written over only when the user keeps the
    // dialog's values.
    if (!writeOverStored(read, [this] { showStoredMovement(*this); })) return false;
  }
  replVar();
  w->commit();
  // 6. The register browse shows the movement.
  estabilInc(registerBrowse);
  saved = true;
  return true;
}

void EntryDialog::salir() {
  closeFlag = true;
  if (dlg) dlg->End();
}

// ---------------------------------------------------------------- opening
// The entry dialog of an expense or income: mode "N" starts from blank fields with the first
// vehicle and type, "M" loads the movement under the cursor (a type gone from the catalogue is
// kept until another is picked); "B" deletes. Needs at least one vehicle, and for expenses a
// subgroup in every group. Runs modal; saving goes through EntryDialog::save.
void editMovement(const RegisterKind& kind, const std::string& mode, const std::string& alias, const Value& browse) {
  if (mode == "B") {
    editMovementDelete(kind, alias, browse);
    return;
  }
  if (mode != "N" && mode != "M") return;
  RT_FRAME(kind.editFn);
  // 1. Vehicles are needed.
  Value plates = listVar("AVEHICULOS2");
  Value vehicles = listVar("AVEHICULOS1");
  if (plates.asArray()->items.empty()) {
    prompts().msgStop(rt::W("No se han definido vehículos."), attention());
    return;
  }
  if (!tableOpenOrSay(alias, registerTableText(kind))) return;
  WorkArea* w = registerArea(alias);
  engine().select(w->number());
  const bool exp = kind.expense;
  const std::string dateVar = std::string("M") + kind.dateField;
  const std::string typeVar = std::string("M") + kind.typeField;
  Value types = exp ? listVar("AGRUPO") : listVar("ATIPINGRE2");

  EntryDialog ed;
  ed.kind = &kind;
  ed.mode = mode;
  ed.alias = alias;
  ed.registerBrowse = browse;
  ed.fuelText = "Galones:";
  std::string description;
  long long typePos = 0;

  if (mode == "N") {
    publica("_ME", Value());
    inicVar();
    publica(dateVar, Value(rt::today()));
    publica("MPLACA", plates.asArray()->items[0]);
    description = rowText(vehicles, 1, 1);
    std::string first = rowText(types, 1);
    publica(typeVar, Value(first));
    if (exp) {
      Value subs = listVar("ASUBGRUPO");
      long long found = 0;
      for (size_t i = 0; i < subs.asArray()->items.size() && !found; ++i)
        if (rowText(subs, (long long)i + 1, 0) == first) found = (long long)i + 1;
      if (!found) {
        prompts().msgStop(rt::W("Hay Grupos que no tienen definidos SubGrupos.") + kCrLf +
                              "Por favor adicione por lo menos un SubGrupo al Grupo.",
                          attention());
        publica("_ME", Value());
        return;
      }
      publica("MSUBT_EGR", Value(rowText(subs, found, 1)));
      publica("MFORM_PAG", Value("Contado"));
    }
  } else {
    // 3. Nothing under the cursor: nothing to modify.
    if (w->eof()) return;
    long long position = (long long)w->keyNo();
    if (deletedMeanwhile(w)) {
      prompts().msgStop("La ficha ya fue borrada en otra terminal.", attention());
      resyncAfterDelete(browse, position);
      return;
    }
    publica("_ME", Value());
    igualVar();
    ed.read = readStored();
    typePos = storedMovement(ed, description);
  }

  // 4. The dialog and its controls.
  ed.dlg = TDialog::New(0, 0, 10, 40, kind.dialogTitle, kind.dialogName);
  ed.dlg->SetColor(Value(0), Value(15790320));
  auto& dlg = ed.dlg;
  ed.placing = true;
  get(dlg, 101, dateVar, "@ 99-99-9999", blockOf([dateVar](Args) {
        Value d = rt::varExists(dateVar) ? rt::getVar(dateVar) : Value();
        return Value(d.isDate() && !d.asDate().empty());
      }));
  EntryDialog* self = &ed;
  {
    std::vector<Value> a(7);
    a[0] = Value(102), a[1] = bindVar("MPLACA"), a[2] = plates, a[3] = objectValue(dlg);
    a[6] = blockOf([self, vehicles](Args a) {
      auto c = a[0].as<TComboBox>();
      if (c && self->description) {
        self->description->SetText(rowText(vehicles, c->nAt, 1));
        self->description->Refresh();
      }
      return Value();
    });
    TComboBox::ReDefine(Args(a));
  }
  auto bold8 = kit::TFont::New("MS Sans Serif", 0, -8, true);
  ed.description = say(dlg, 115, Value(description), 8388608, bold8);
  ed.groupList = list(ed, 103, types, "Grupo", exp ? 220 : 313, exp ? -5 : -2, 0, 58368);
  if (exp) {
    say(dlg, 116, Value(rt::W("Ejemplos guía dentro de cada Tipo de Egreso:")), 250,
        kit::TFont::New("MS Sans Serif", 0, -8, true, false, 0, 0, 0, true));
    ed.subList = list(ed, 104, listVar("ASUBGRUPO2"), "SubGrupo", 220, -2, 16777215, 16724530);
    ed.subList->SetColor(Value(0), Value(15790320));
  }
  get(dlg, 105, "MDETALLE", "@!");
  get(dlg, 106, "MKILOMETR", "@ 99,999,999");
  get(dlg, 107, "MBENEFICIAR", "@!");
  get(dlg, 108, "MVALOR", "@ 999,999,999.99");
  if (exp) {
    ed.fuelLabel = say(dlg, 117, blockOf([self](Args) { return Value(self->fuelText); }), 0, nullptr);
    ed.quantity = get(dlg, 109, "MGALONES", "@ 99,999.99");
    std::vector<Value> a = {Value(110), bindVar("MFORM_PAG"),
                            Value::array({Value("Contado"), Value("Cheque"), Value("Tarjeta"), Value(rt::W("Crédito"))}),
                            objectValue(dlg)};
    TComboBox::ReDefine(Args(a));
  }
  {
    std::vector<Value> a(12);
    a[0] = Value(120), a[1] = bindVar("MOBSERV1"), a[2] = objectValue(dlg), a[11] = Value(true);
    auto m = TMultiGet::ReDefine(Args(a));
    m->lCaretTop = true;
  }
  {
    std::vector<Value> a(10);
    a[0] = Value(200), a[2] = objectValue(dlg), a[9] = Value(true);
    a[1] = blockOf([self](Args) {
      if (self->save()) {
        self->closeFlag = true;
        self->dlg->End(Value(1));
      }
      return Value();
    });
    TButton::ReDefine(Args(a));
    a[0] = Value(201);
    a[1] = blockOf([self](Args) {
      self->salir();
      return Value();
    });
    TButton::ReDefine(Args(a));
  }
  // The user's moves of the list cursors (not the program's placing) drop a kept type.
  ed.groupList->bChange = blockOf([self](Args) {
    if (self->placing || !self->groupList) return Value();
    if (self->groupList->nArrayAt != self->groupRow) {
      self->groupRow = self->groupList->nArrayAt;
      self->kept = false;
      self->groupChanged();
    }
    return Value();
  });
  if (ed.subList)
    ed.subList->bChange = blockOf([self](Args) {
      if (self->placing || !self->subList) return Value();
      if (self->subList->nArrayAt != self->subRow) {
        self->subRow = self->subList->nArrayAt;
        self->kept = false;
      }
      return Value();
    });

  // 5. At initialisation: fuel controls hidden, the lists placed, the rule run.
  Value init = blockOf([self, typePos](Args) {
    self->placing = true;
    showFuel(*self, false);
    if (typePos > 0 && self->groupList->nLen > 0) self->groupList->GoToBook(typePos);
    self->groupRow = self->groupList->nArrayAt;
    self->groupChanged();
    self->placing = false;
    return Value();
  });
  const char* header = kind.headerGlobal;
  Value painted = blockOf([header](Args a) {
    kit::HDC dc = a[0].asInt();
    Value h = rt::varExists(header) ? rt::getVar(header) : Value();
    if (dc && h.asInt()) kit::DrawBitmap(dc, h.asInt(), 0, 0, 582, 60);
    return Value();
  });
  Value valid = blockOf([self](Args) { return Value(self->closeFlag); });
  EntryDialog* outer = g_entry;
  g_entry = &ed;
  // 6. Modal; afterwards the per-field variable list is discarded.
  dlg->ActivateDlg({}, {}, painted, false, valid, true, init);
  g_entry = outer;
  publica("_ME", Value());
  if (WorkArea* again = registerArea(alias)) engine().select(again->number());
}

// ---------------------------------------------------------------- names for scripts
void registerEntryFunctions() {
  rt::registerFunction("CAMBIAARREGEGR", [](Args) {
    if (g_entry && g_entry->kind->expense) {
      g_entry->groupChanged();
      rt::setByRef(5, Value(g_entry->fuelText));
      rt::setByRef(7, Value(g_entry->closeFlag));
    }
    return Value();
  });
  for (const char* name : {"GRABAEGRE", "GRABAINGR"})
    rt::registerFunction(name, [](Args) { return Value(g_entry ? g_entry->save() : false); });
}

}  // namespace rb
