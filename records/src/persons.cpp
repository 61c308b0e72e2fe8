// The owners and drivers pages and the twin dialogs "Ficha Propietario" and "Ficha Conductor".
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
#include "rt/func.h"
#include "state.h"
#include "tables/fieldvars.h"
#include "tables/layouts.h"
#include "tables/loaders.h"
#include "tables/netuse.h"

namespace rb {

using namespace rec;
using rt::dbf::engine;

namespace rec {
// Each dialog kind has one function-local static slot. openPerson fills it while its dialog runs
// and puts the previous value back afterwards. Because the function returns a reference, assigning
// to the result replaces the slot itself.
std::shared_ptr<DialogState>& ownerState() {
  static std::shared_ptr<DialogState> s;
  return s;
}
std::shared_ptr<DialogState>& driverState() {
  static std::shared_ptr<DialogState> s;
  return s;
}
}  // namespace rec

namespace {

// What tells the two dialogs apart.
struct Kind {
  // Chooses the state slot and alias through stateOf, and chooses how grabaPerson writes: field by
  // field for owners, through replVar for drivers.
  bool owner;
  const char* table;
  const char* nameField;
  const char* nameVar;
  // Declared private for each dialog and set by its buttons. The dialog's valid block answers this
  // variable.
  const char* exitVar;
  const char* resource;
  const char* title;
  const char* header;
  // The tag handed to buscaNit together with the two aliases when a number is looked up.
  const char* lookupTag;
  const char* deleteText;
  const char* existsText;
  std::vector<std::string> fields;  // the fields the dialog edits
};

// The owner list has DIR_OFI and TEL_OFI, which the driver list lacks. salePerson compares exactly
// these fields and the owner save writes exactly these.
const Kind& ownerKind() {
  static const Kind k{true, "DatPropi", "PROPIET", "MPROPIET", "LSALIRF2", "DLG_FICHPRO", "Ficha Propietario", "HMARCO202",
                      "NewPropietar", "Seguro desea borrar ficha de Propietario  ",
                      "Ya existe un propietario con el documento ",
                      {"DOC_TIP", "DOC_NUM", "PROPIET", "DIR_OFI", "TEL_OFI", "DIR_DOM", "TEL_DOM", "CIUDAD", "EMAIL",
                       "LIC_COND", "CATEG", "GR_SANGR", "OBSERV1"}};
  return k;
}
const Kind& driverKind() {
  static const Kind k{false, "DatCondu", "CONDUCT", "MCONDUCT", "LSALIRF3", "DLG_FICHCON", "Ficha Conductor", "HMARCO203",
                      "NewConductor", "Seguro desea borrar ficha de Conductor  ",
                      "Ya existe un conductor con el documento ",
                      {"DOC_TIP", "DOC_NUM", "CONDUCT", "DIR_DOM", "TEL_DOM", "CIUDAD", "EMAIL", "LIC_COND", "CATEG",
                       "GR_SANGR", "OBSERV1"}};
  return k;
}
// Returns a reference, so `stateOf(k) = st` swaps the static slot of that kind.
std::shared_ptr<DialogState>& stateOf(const Kind& k) { return k.owner ? ownerState() : driverState(); }

std::string textVar(const std::string& name) { return var(name).asString(); }

std::string typeText(const std::string& code) { return std::string(docTypeOfCode(code).text); }
// Trailing blanks of the shown text are dropped before the text is looked up.
std::string typeCode(const std::string& text) { return std::string(docCodeOfText(trimR(text))); }

// The same three values that the type, number and name controls require in their valid blocks.
bool personIncomplete(const Kind& k) {
  return blank(var("MDOC_TIP")) || blank(var("MDOC_NUM")) || blank(var(k.nameVar));
}

// The dialog's entry controls in the order the document look-up fills them.
Value lookupControls(const DialogState& s) {
  // Ids 200 and 201 are the save and exit buttons, and 210 is the driver-only import button.
  // Leaving them out keeps only the entry controls, in tab order.
  std::vector<Value> v;
  for (auto& c : s.controls)
    if (c->nId != 200 && c->nId != 201 && c->nId != 210) v.push_back(obj(c));
  return Value::array(v);
}

// BUSCANIT with the type as its code, so that a number found nowhere keeps the typed type.
bool lookUp(DialogState& s, const Kind& k) {
  // The choice box variable holds the type's text. It becomes its code for the look-up.
  putVar("MDOC_TIP", Value(typeCode(textVar("MDOC_TIP"))));
  bool own = buscaNit(lookupControls(s), s.ownAlias, s.drvAlias, k.lookupTag);
  // The choice box shows the text; the variable follows it.
  if (!var("MDOC_TIP").isString() || trimR(textVar("MDOC_TIP")).size() <= 1)
    putVar("MDOC_TIP", Value(typeText(textVar("MDOC_TIP"))));
  // The dialog has now shown what the look-up found for this number (the other kind's data
  // when the number is in both tables): a save of it writes, over the record of this table as
  // it stood now (none when the number is not in it).
  s.lookedUpDoc = trimR(textVar("MDOC_NUM"));
  // The stored snapshot is cleared first, so a number absent from the main table leaves no stale
  // record for writeOverStored to compare with.
  s.read = StoredRecord{};
  int prev = engine().current();
  if (WorkArea* w = select(s.mainAlias)) {
    Spot spot(w);
    // The key is padded to 15 characters. readStored reads the main table, which select made
    // current just above, and Spot puts its position back afterwards.
    if (w->seek(Value(pad(textVar("MDOC_NUM"), 15)), false, false)) s.read = readStored();
    spot.back();
  }
  // The caller's area is re-selected only if it still exists.
  if (engine().area(prev)) engine().select(prev);
  return own;
}

// The dialog shows the stored person its variables were filled from again.
void showStoredPerson(DialogState& s) {
  // Passed to writeOverStored as its way to reshow a record. The variables hold the stored type
  // code, so it is turned back into text, and the number is marked as shown so the next save does
  // not look it up again.
  putVar("MDOC_TIP", Value(typeText(textVar("MDOC_TIP"))));
  s.lookedUpDoc = trimR(textVar("MDOC_NUM"));
  s.refreshAll();
}

// The confirmation reads the kind's deleteText, then the trimmed stored name, then "  ?".
void deletePerson(const Kind& k, const std::string& alias, const Value& oBrw) {
  deleteCurrent(alias, oBrw, [&](WorkArea* w) { return askDelete(k.deleteText + trim(fieldText(w, k.nameField)) + "  ?"); });
}

// The state's own or driver alias is used when a dialog of this kind is open; otherwise the
// current area is used. Answers true after a write, or when the record had been deleted meanwhile.
// Answers false when nothing was written.
bool grabaPerson(const Kind& k, const Value& oBrw, const std::string& cMode, bool withBrowse) {
  auto st = stateOf(k);
  std::string alias = st ? (k.owner ? st->ownAlias : st->drvAlias) : std::string();
  WorkArea* w = alias.empty() ? rt::dbf::currentArea() : select(alias);
  if (!w) return false;
  std::string number = pad(textVar("MDOC_NUM"), 15);
  Spot spot(w);
  // Compares the trimmed number, because `number` is padded to 15. For example, typed "123" with
  // lookedUpDoc "123" skips the seek. Typed "456" after showing "123" seeks, and if 456 is stored,
  // the dialog shows it instead of saving.
  if (cMode == "N" && st && !blank(Value(number)) && st->lookedUpDoc != trimR(number)) {
    bool found = w->seek(Value(number), false, false);
    // The position is restored before lookUp runs, so the look-up and the later save start from
    // where the table was.
    spot.back();
    if (found) {
      // A number of this table the dialog has not shown: show it, write nothing.
      lookUp(*st, k);
      st->refreshAll();
      return false;
    }
  }
  if (personIncomplete(k)) {
    stopBox(kIncomplete);
    return false;
  }
  bool deleted = false, appended = false;
  if (cMode == "N") {
    // In new mode, appendOrLock reports through its flags whether it appended a blank record or
    // locked one already holding the number, and whether that one was deleted.
    if (!appendOrLock(w, number, deleted, appended)) return false;
  } else {
    // Only a changed number is checked against the others. Keeping the record's own number passes,
    // and id 102 is the number field.
    if (!w->eof() && trimR(fieldText(w, "DOC_NUM")) != trimR(number) && keyTaken(w, number)) {
      stopBox(k.existsText + trimR(number) + ".");
      if (st) st->focus(102);
      return false;
    }
    // A failed lock still goes on when it reports the record as deleted, so the deleted branch
    // below can handle it.
    if (!lockCurrent(deleted) && !deleted) return false;
  }
  // The record vanished meanwhile. The user is told, the browse is re-stabilised, and true is
  // answered although nothing was written.
  if (deleted) {
    stopBox(kDeletedMeanwhile);
    if (withBrowse) estabilInc(oBrw);
    return true;
  }
  // A freshly appended record has no earlier stored state to compare with. Otherwise a stored
  // change made elsewhere stops the save and reshows the record through showStoredPerson.
  if (st && !appended && !writeOverStored(st->read, [&] { showStoredPerson(*st); })) return false;
  Value mail = var("MEMAIL");
  // The email is stored lowercased, through the runtime's LOWER.
  putVar("MEMAIL", rt::callFunction("LOWER", std::vector<Value>{Value(mail.asString())}));
  // The write goes to whatever area is current after the lock and comparison steps.
  w = rt::dbf::currentArea();
  std::string typed = textVar("MDOC_TIP");
  if (k.owner) {
    for (const auto& f : k.fields) {
      // Only the type is converted. Every other field takes its "M"-prefixed variable as it
      // stands.
      Value v = f == "DOC_TIP" ? Value(typeCode(typed)) : var("M" + f);
      w->fieldPut(w->fieldPos(f), v);
    }
    unlockCurrent();
  } else {
    // The lock is held already, so REPL_VAR's wait succeeds at once; the type goes as its code.
    putVar("MDOC_TIP", Value(typeCode(typed)));
    replVar();
    // Put back as text so the choice box keeps showing it after the save.
    putVar("MDOC_TIP", Value(typed));
    unlockCurrent();
  }
  if (st) {
    st->saved = true;
    // newPropietar hands these two values to its caller, for example the vehicle's owner check.
    st->savedDoc = textVar("MDOC_NUM");
    st->savedName = textVar(k.nameVar);
  }
  if (withBrowse) estabilInc(oBrw);
  return true;
}

// Answers what leaveDialog answers. The close action sets the exit variable to true and ends the
// dialog. When the table cannot be selected, the dialog just closes and true is answered.
bool salePerson(const Kind& k, const Value& oDlg, const std::string& alias, const Value& oBrw, const std::string& cMode,
                bool withBrowse) {
  auto end = [&] {
    putVar(k.exitVar, Value(true));
    if (auto d = oDlg.as<TDialog>()) d->End();
  };
  // A blank observation becomes an empty text before the comparison, so it compares as text.
  if (blank(var("MOBSERV1"))) putVar("MOBSERV1", Value(""));
  WorkArea* w = select(alias);
  if (!w) {
    end();
    return true;
  }
  Spot spot(w);
  bool found = w->seek(Value(pad(textVar("MDOC_NUM"), 15)), false, false);
  bool differs = false;
  for (const auto& f : k.fields) {
    // When the number is not stored, every stored value is nil, so any filled edited field counts
    // as a change.
    Value stored = found ? field(w, f) : Value();
    Value edited = f == "DOC_TIP" ? Value(typeCode(textVar("MDOC_TIP"))) : var("M" + f);
    // A new number compares its type code with "". Because new mode starts with the type of code
    // "1", an untouched new record still differs there.
    if (f == "DOC_TIP" && !found) stored = Value("");
    if (!sameValue(stored, edited)) {
      differs = true;
      break;
    }
  }
  spot.back();
  auto save = [&] {
    if (personIncomplete(k)) {
      stopBox(kIncomplete);
      return false;
    }
    // The position is restored again inside the save, right before grabaPerson runs.
    spot.back();
    return grabaPerson(k, oBrw, cMode, withBrowse);
  };
  return leaveDialog(differs, save, [&] {
    if (withBrowse) estabilizar(oBrw);
    end();
  });
}

// Opens the dialog of an owner or a driver; answers the state it ran with (null when none opened).
std::shared_ptr<DialogState> openPerson(const Kind& k, const std::string& cMode, const std::string& alias,
                                        const std::string& ownAlias, const std::string& drvAlias, const Value& oBrw,
                                        const std::string& caller) {
  int prev = engine().current();
  // The private scope bounds the exit variable to this call, so nested dialogs each get their own.
  rt::PrivateScope scope;
  rt::declarePrivate(k.exitVar, Value(false));
  // Answers null, with no dialog, when the table cannot be opened.
  if (!tableOpenOrSay(alias, k.owner ? "propietarios" : "conductores")) return nullptr;
  WorkArea* w = select(alias);
  // An owner opened from the vehicle dialog has no owner browse to re-stabilise. For every other
  // caller the given browse is used.
  bool withBrowse = !(k.owner && caller == "Vehiculos");
  auto reselect = [prev] {
    if (engine().area(prev)) engine().select(prev);
  };
  // Mode "B" deletes the current record at once and opens no dialog.
  if (cMode == "B") {
    deletePerson(k, alias, oBrw);
    reselect();
    return nullptr;
  }
  putVar("_ME", Value());
  if (cMode == "N") {
    // Read before inicVar resets the per-field variables, so an owner created from the vehicle
    // dialog starts with the vehicle's owner document as its number.
    Value fromVehicle = var("MDOC_PROP");
    inicVar();
    putVar("MOBSERV1", Value(std::string(10, ' ')));
    putVar("MDOC_TIP", Value(typeText("1")));
    if (k.owner && caller == "Vehiculos") putVar("MDOC_NUM", Value(pad(fromVehicle.asString(), 15)));
  } else {
    // Modify mode on an empty table, or on a record no longer at its key, opens nothing.
    if (w->eof()) {
      reselect();
      return nullptr;
    }
    if (!stillThere(w, keyPosition(), oBrw, withBrowse)) {
      reselect();
      return nullptr;
    }
    // igualVar loads the type as its stored code. It is shown as text.
    igualVar();
    putVar("MDOC_TIP", Value(typeText(textVar("MDOC_TIP"))));
  }
  auto st = std::make_shared<DialogState>();
  st->mode = cMode;
  st->mainAlias = alias;
  st->ownAlias = ownAlias;
  st->drvAlias = drvAlias;
  st->brw = withBrowse ? oBrw : Value();
  st->caller = caller;
  // Modify mode marks the opened number as already shown and keeps its stored snapshot. The first
  // save then neither re-runs the look-up nor misses a change made elsewhere.
  if (cMode == "M") {
    st->lookedUpDoc = trimR(textVar("MDOC_NUM"));
    st->read = readStored();
  }

  auto dlg = recordDialog(k.title, k.resource);
  st->dlg = dlg;
  Value d = obj(dlg);
  // The controls' blocks hold the state weakly. The state owns the controls, so a strong reference
  // would form a cycle.
  std::weak_ptr<DialogState> ws = st;
  const Kind* kp = &k;
  auto add = [&](int id, TControlPtr c) {
    st->controls.push_back(c);
    st->byId[id] = c;
  };
  auto get = [&](int id, const std::string& v, const char* pict, Value valid) {
    add(id, TGet::ReDefine(args({Value(id), varBlock(v), d, Value(), Value(pict), valid}, 20)));
  };
  std::vector<Value> types;
  for (const auto& t : docTypes()) types.emplace_back(std::string(t.text));
  // Positional arguments: id, binding, item texts and dialog, with the valid block in slot 5
  // requiring a chosen type.
  std::vector<Value> typeBox(17);
  typeBox[0] = Value(101);
  typeBox[1] = varBlock("MDOC_TIP");
  typeBox[2] = Value::array(types);
  typeBox[3] = d;
  typeBox[5] = block([](Args) { return Value(!blank(var("MDOC_TIP"))); });
  add(101, TComboBox::ReDefine(Args(typeBox)));
  get(102, "MDOC_NUM", "@!", block([ws, kp](Args) {
        if (blank(var("MDOC_TIP")) || blank(var("MDOC_NUM"))) return Value(false);
        auto s = ws.lock();
        if (s && s->mode == "N") lookUp(*s, *kp);
        return Value(true);
      }));
  get(103, k.nameVar, "@!", block([kp](Args) { return Value(!blank(var(kp->nameVar))); }));
  // Ids run on from 104, so each field's id depends on the kind. For example, MDIR_DOM is 106 for
  // an owner and 104 for a driver.
  int id = 104;
  if (k.owner) {
    get(id++, "MDIR_OFI", "@!", Value());
    get(id++, "MTEL_OFI", "@!", Value());
  }
  get(id++, "MDIR_DOM", "@!", Value());
  get(id++, "MTEL_DOM", "@!", Value());
  get(id++, "MCIUDAD", "@!", Value());
  get(id++, "MEMAIL", "@", Value());
  get(id++, "MLIC_COND", "@!", Value());
  get(id++, "MCATEG", "@!", Value());
  get(id++, "MGR_SANGR", "@!", Value());
  if (!k.owner) {
    // The driver dialog alone can copy an owner's data, through buscaProp2.
    std::vector<Value> imp = {Value(210), block([ws](Args) {
                                if (auto s = ws.lock()) buscaProp2(s->ownAlias, s->aControls());
                                return Value();
                              }),
                              d, Value(), Value(), Value(), Value(), Value(), Value("      Importar Ficha Propietario"),
                              Value(), Value("TEXTRIGHT"), Value("NEW2")};
    add(210, TButtonBmp::ReDefine(args(imp, 13)));
  }
  add(130, notesMemo(130, d));
  auto button = [&](int bid, Value action) {
    add(bid, dialogButton(bid, action, d));
  };
  // Saves with a browse only when the dialog was given one. The exit variable gets the save's
  // result, and the dialog ends either way.
  button(200, block([ws, kp](Args) {
    auto s = ws.lock();
    if (!s) return Value();
    bool ok = grabaPerson(*kp, s->brw, s->mode, !s->brw.isNil());
    putVar(kp->exitVar, Value(ok));
    s->dlg->End();
    return Value();
  }));
  button(201, block([ws, kp](Args) {
    auto s = ws.lock();
    if (!s) return Value();
    // An incomplete person closes without the unsaved-changes question.
    if (personIncomplete(*kp)) {
      putVar(kp->exitVar, Value(true));
      s->dlg->End();
    } else {
      putVar(kp->exitVar, Value(salePerson(*kp, obj(s->dlg), s->mainAlias, s->brw, s->mode, !s->brw.isNil())));
    }
    return Value();
  }));
  // The header bitmap handle comes from a global variable. When that is not a number, the handle
  // is 0 and nothing is drawn.
  kit::HGDI header = var(k.header).isNumber() ? kit::HGDI(var(k.header).asInt()) : 0;
  Value painted = block([header](Args a) {
    kit::HDC dc = a[0].asInt();
    if (dc && header) kit::DrawBitmap(dc, header, 0, 0, 706, 60);
    return Value();
  });
  // Whatever state this kind held before is restored after the modal run, so an enclosing dialog
  // of the same kind gets its state back.
  auto previous = stateOf(k);
  stateOf(k) = st;
  std::string exitVar = k.exitVar;
  dlg->ActivateDlg({}, {}, painted, true, block([exitVar](Args) { return var(exitVar); }), true);
  stateOf(k) = previous;
  putVar("_ME", Value());
  reselect();
  // Returned even after the dialog closed, so newPropietar can read the saved flag, document and
  // name.
  return st;
}

// The table is rewound before the page's browse is built on it.
TDialogPtr personPage(TPages& pages, const Kind& k, const std::string& alias, std::function<void(const char*, Value)> open) {
  WorkArea* w = select(alias);
  if (w) w->goTop();
  TDialogPtr page = pages.AddPage();
  page->SetColor(Value(0LL), Value(kLightGrey));
  Value p = obj(page);
  auto b = recordBrowse(page, alias, 62, 8, 455, 310);
  b->AddCol("CC/NIT", Value("DOC_NUM"), 125);
  b->AddCol("Nombre", Value(k.nameField), 324);
  std::weak_ptr<TXBrowse> wb = b;
  // One block per mode. After a delete, the browse gets the focus back if its window still exists.
  auto action = [open, wb](const char* mode) {
    return block([open, wb, mode](Args) {
      auto br = wb.lock();
      open(mode, obj(br));
      if (br && std::string(mode) == "B" && br->hWnd) br->SetFocus();
      return Value();
    });
  };
  b->bLDblClick = action("M");
  b->bEnter = action("M");
  pageButtons(p, action);
  TSTSay::New(args({Value(18), Value(200), p, Value(k.owner ? "Propietarios" : "Conductores"), Value(220), Value(30),
                    Value(rt::ObjectPtr(font("Arial", 16, true))), Value(0LL), Value(), Value(true)},
                   13));
  // The page frame is drawn only when HMARCO1 holds a number.
  kit::HGDI frame = var("HMARCO1").isNumber() ? kit::HGDI(var("HMARCO1").asInt()) : 0;
  page->bPainted = block([frame](Args a) {
    kit::HDC dc = a[0].asInt();
    if (dc && frame) kit::DrawBitmap(dc, frame, 0, 0);
    return Value();
  });
  // The page passes its focus to the browse.
  page->bGotFocus = block([wb](Args) {
    if (auto br = wb.lock(); br && br->hWnd) br->SetFocus();
    return Value();
  });
  return page;
}

}  // namespace

// Answers the saved document and name, or nothing when no dialog opened or nothing was saved.
std::optional<std::pair<std::string, std::string>> newPropietar(const std::string& cMode, const std::string& cOwnAlias,
                                                                 const Value& oBrw, const std::string& cCaller,
                                                                 const std::string& cDrvAlias) {
  auto st = openPerson(ownerKind(), cMode, cOwnAlias, cOwnAlias, cDrvAlias, oBrw, cCaller);
  if (st && st->saved) return std::make_pair(st->savedDoc, st->savedName);
  return std::nullopt;
}

void newConductor(const std::string& cMode, const std::string& cDrvAlias, const Value& oBrw, const std::string& cOwnAlias) {
  openPerson(driverKind(), cMode, cDrvAlias, cOwnAlias, cDrvAlias, oBrw, "");
}

// Re-stabilises the browse only for the owners page's own caller "Propiet" when a browse is given.
bool grabaPropi(const Value& oBrw, const std::string& cMode, const std::string& cCaller) {
  return grabaPerson(ownerKind(), oBrw, cMode, cCaller == "Propiet" && !oBrw.isNil());
}
bool grabaCondu(const Value& oBrw, const std::string& cMode) {
  return grabaPerson(driverKind(), oBrw, cMode, !oBrw.isNil());
}
bool salePropi(const Value& oDlg, const std::string& cOwnAlias, const Value& oBrw, const std::string& cMode,
               const std::string& cCaller) {
  // Here every caller except "Vehiculos" uses a given browse, which is wider than grabaPropi's
  // rule.
  return salePerson(ownerKind(), oDlg, cOwnAlias, oBrw, cMode, cCaller != "Vehiculos" && !oBrw.isNil());
}
bool saleCondu(const Value& oDlg, const std::string& cDrvAlias, const Value& oBrw, const std::string& cMode) {
  return salePerson(driverKind(), oDlg, cDrvAlias, oBrw, cMode, !oBrw.isNil());
}

// Copies a picked owner into the driver's variables: the type code becomes text, and PROPIET goes
// into MCONDUCT. The other fields keep their names. Nothing changes when no row is picked or the
// table is at its end.
void buscaProp2(const std::string& cOwnAlias, const Value& aControls) {
  WorkArea* o = area(cOwnAlias);
  if (o) o->goTop();
  if (ownerPicker(cOwnAlias) && (o = area(cOwnAlias)) && !o->eof()) {
    putVar("MDOC_TIP", Value(typeText(fieldText(o, "DOC_TIP"))));
    putVar("MDOC_NUM", field(o, "DOC_NUM"));
    putVar("MCONDUCT", field(o, "PROPIET"));
    for (const char* f : {"DIR_DOM", "TEL_DOM", "CIUDAD", "EMAIL", "LIC_COND", "CATEG", "GR_SANGR", "OBSERV1"})
      putVar(std::string("M") + f, field(o, f));
    // An open driver dialog refreshes its own controls; otherwise the array the caller passed is
    // refreshed.
    if (auto s = driverState()) {
      s->refreshAll();
    } else {
      refreshAll(aControls);
    }
  }
  if ((o = area(cOwnAlias))) o->goTop();
  // The owner table is rewound, and the type box, id 101, takes the focus.
  if (auto s = driverState()) s->focus(101);
}

// Non-null only while a dialog of that kind is running.
TDialogPtr openPersonDialog(bool owner) {
  auto s = owner ? ownerState() : driverState();
  return s ? s->dlg : nullptr;
}

TDialogPtr paginaPro1(TPages& pages, const std::string& cOwnAlias, const std::string& cVehAlias,
                      const std::string& cDrvAlias) {
  (void)cVehAlias;
  // Opens with caller "Propiet", so saves from this page re-stabilise its browse.
  return personPage(pages, ownerKind(), cOwnAlias, [=](const char* mode, Value brw) {
    newPropietar(mode, cOwnAlias, brw, "Propiet", cDrvAlias);
  });
}

TDialogPtr paginaCon1(TPages& pages, const std::string& cDrvAlias, const std::string& cVehAlias,
                      const std::string& cOwnAlias) {
  (void)cVehAlias;
  return personPage(pages, driverKind(), cDrvAlias, [=](const char* mode, Value brw) {
    newConductor(mode, cDrvAlias, brw, cOwnAlias);
  });
}

}  // namespace rb
