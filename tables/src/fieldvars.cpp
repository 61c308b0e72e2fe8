/*
 * Keeps public memory variables named "M" plus a field name in step with the fields of the current
 * table, driven by the structure array held in _ME. inicVar blanks them by type, igualVar copies
 * the current record into them, replVar writes them back between proteger and desproteger, and
 * libVar releases them; the first three fill _ME from the current table when it is undefined or
 * NIL. readStored, changedSince, checkStored and writeOverStored snapshot a record, detect whether
 * it changed since, and ask the user whether to write over it or take the stored data.
 */
#include "tables/fieldvars.h"

#include <string>

#include "dbf/engine.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/netuse.h"
#include "tables/prompts.h"

namespace rb {

using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

// _ME, taken from the current table when undefined or NIL.
Value meStructure() {
  if (!rt::varExists("_ME") || rt::getVar("_ME").isNil()) {
    WorkArea* w = rt::dbf::currentArea();
    publica("_ME", w ? rt::dbf::structureToValue(w->table().fields()) : Value::array());
  }
  return rt::getVar("_ME");
}

// One row of _ME reduced to what the variable routines use: upper-cased name, upper-cased first
// letter of the type ('U' when the type is empty) and length.
struct MeField {
  std::string name;
  char type;
  int len;
};

// A non-array _ME yields no fields, and rows that are not arrays or hold fewer than three items
// are skipped; e.g. {"placa","c",7} becomes {"PLACA",'C',7}.
std::vector<MeField> meFields(const Value& me) {
  std::vector<MeField> v;
  if (!me.isArray()) return v;
  for (const auto& f : me.asArray()->items) {
    if (!f.isArray() || f.asArray()->items.size() < 3) continue;
    const auto& it = f.asArray()->items;
    std::string t = it[1].asString();
    v.push_back({rt::upper(it[0].asString()), t.empty() ? 'U' : char(rt::upper(t)[0]), int(it[2].asInt())});
  }
  return v;
}

// Declares before setting so the variable is public even when it did not exist yet.
void setGlobal(const std::string& name, const Value& v) {
  rt::declarePublic(name);
  rt::setVar(name, v);
}

// Gives NIL when there is no area or the area lacks the field (fieldPos not above 0), so field
// lists may name fields a table does not have.
Value fieldOf(WorkArea* w, const std::string& field) {
  if (!w) return Value();
  int pos = w->fieldPos(field);
  return pos > 0 ? w->fieldGet(pos) : Value();
}

// Each listed field F becomes the public MF, read from the area of alias; with an unknown alias
// every listed variable is set to NIL.
void copyFields(std::string_view alias, std::initializer_list<const char*> fields, const char* nameField,
                const char* nameVar) {
  WorkArea* w = engine().area(engine().areaOf(alias));
  for (const char* f : fields) setGlobal(std::string("M") + f, fieldOf(w, f));
  // The caller's own copy of the name (a private of its run when it declared one).
  rt::setVar(nameVar, fieldOf(w, nameField));
}

}  // namespace

void publica(std::string_view name, const Value& v) {
  rt::declarePublic(name);
  rt::setVar(name, v);
}

void privada(std::string_view name, const Value& v) {
  // The variable belongs to this call and ends with it.
  rt::PrivateScope scope;
  rt::declarePrivate(name, v);
}

// Fields whose type is not C, N, D, L or M are left untouched; a C field of length 5 gets five
// spaces, and a negative length gives an empty string.
void inicVar() {
  for (const auto& f : meFields(meStructure())) {
    std::string var = "M" + f.name;
    Value v;
    switch (f.type) {
      case 'C': v = Value(std::string(size_t(std::max(0, f.len)), ' ')); break;
      case 'N': v = Value(0); break;
      case 'D': v = Value(rt::Date{}); break;
      case 'L': v = Value(false); break;
      case 'M': v = Value(" "); break;
      default: continue;
    }
    setGlobal(var, v);
  }
}

// Fields missing from the current area, or every field when there is no area, become NIL.
void igualVar() {
  WorkArea* w = rt::dbf::currentArea();
  for (const auto& f : meFields(meStructure())) setGlobal("M" + f.name, fieldOf(w, f.name));
}

// desproteger runs even when there is no area, pairing the proteger(0) call. Undefined or NIL
// variables are not written, and nothing is written while the area is at end of file.
void replVar() {
  proteger(0);
  WorkArea* w = rt::dbf::currentArea();
  if (w)
    for (const auto& f : meFields(meStructure())) {
      std::string var = "M" + f.name;
      if (!rt::varExists(var)) continue;
      Value v = rt::getVar(var);
      if (v.isNil() || w->eof()) continue;
      int pos = w->fieldPos(f.name);
      if (pos > 0) w->fieldPut(pos, v);
    }
  desproteger();
}

// Unlike the other routines this never builds _ME: it releases nothing unless _ME already holds an
// array, and it keeps memo ('M') variables.
void libVar() {
  if (!rt::varExists("_ME")) return;
  Value me = rt::getVar("_ME");
  if (!me.isArray()) return;
  for (const auto& f : meFields(me))
    if (f.type != 'M' && rt::varExists("M" + f.name)) rt::releaseVar("M" + f.name);
}

// Fills the owner variables from the area of alias; MMPROPIET gets the owner name.
void igualVarPro(std::string_view alias) {
  copyFields(alias,
             {"DOC_TIP", "DOC_NUM", "PROPIET", "DIR_OFI", "TEL_OFI", "DIR_DOM", "TEL_DOM", "CIUDAD", "EMAIL",
              "LIC_COND", "CATEG", "GR_SANGR", "OBSERV1"},
             "PROPIET", "MMPROPIET");
}

// Fills the driver variables from the area of alias; MMCONDUCT gets the driver name.
void igualVarCon(std::string_view alias) {
  copyFields(alias,
             {"DOC_TIP", "DOC_NUM", "CONDUCT", "DIR_DOM", "TEL_DOM", "CIUDAD", "EMAIL", "LIC_COND", "CATEG",
              "GR_SANGR", "OBSERV1"},
             "CONDUCT", "MMCONDUCT");
}

// Writes each listed M variable into the matching field of the alias's area, skipping fields the
// table lacks; unlike replVar it neither protects nor checks end of file.
void replVarVeh(std::string_view alias) {
  WorkArea* w = engine().area(engine().areaOf(alias));
  if (!w) return;
  for (const char* f : {"PLACA",     "MARCA",    "LINEA",    "MODELO",   "CLASE",     "COLOR",    "SERVICIO",
                        "TIPO",      "NU_MOTOR", "NU_SERIE", "NU_CHASIS", "NU_LICENC", "FEC_LIC", "LUG_EXP",
                        "FEC_CMP",   "KILOM_CMP", "DOC_PROP", "PROPIET",  "FEC_PROPI", "OBSERV1",  "ASEGURAD",
                        "POLIZA",    "VENC_POL", "GASES_NO", "VENC_GAS", "KILXGAL",   "ASEG_OPC", "POLIZ_OPC",
                        "VENC_OPC"}) {
    int pos = w->fieldPos(f);
    if (pos > 0) w->fieldPut(pos, rt::getVar(std::string("M") + f));
  }
}

// Going to its own record number re-reads the record; a missing area or end of file, before or
// after that move, returns the default record.
StoredRecord readStored() {
  StoredRecord r;
  WorkArea* w = rt::dbf::currentArea();
  if (!w || w->eof()) return r;
  w->goTo(w->recno());
  if (w->eof()) return r;
  r.recno = w->recno();
  for (int i = 1; i <= w->fieldCount(); ++i) r.values.push_back(w->fieldGet(i));
  return r;
}

// Counts as changed when the record number, the field count, or any field's type or exact value
// differs; e.g. "ABC" read and "ABD" now is a change.
bool changedSince(const StoredRecord& read) {
  StoredRecord now = readStored();
  if (now.recno != read.recno || now.values.size() != read.values.size()) return true;
  for (size_t i = 0; i < now.values.size(); ++i)
    if (now.values[i].type() != read.values[i].type() || !rt::valuesExactEqual(now.values[i], read.values[i]))
      return true;
  return false;
}

// Returns Write without asking when nothing changed; entry only picks the wording. Button 1 gives
// Write, 2 gives TakeStored, any other answer gives Undecided.
StoredCheck checkStored(const StoredRecord& read, bool entry) {
  if (!changedSince(read)) return StoredCheck::Write;
  std::string text = entry ? rt::W("El registro fue modificado en otra terminal mientras usted lo editaba.")
                           : rt::W("La ficha fue modificada en otra terminal mientras usted la editaba.");
  text += "\r\n" + rt::W("¿Desea conservar sus datos (se graban sobre esos cambios) o tomar los datos grabados?");
  int answer = prompts().alert(text, {rt::W(" &Conservar los míos "), " &Tomar los grabados "}, rt::W("Atención....."), 2);
  if (answer == 1) return StoredCheck::Write;
  return answer == 2 ? StoredCheck::TakeStored : StoredCheck::Undecided;
}

// Returns true only for Write. On TakeStored the M variables and the caller's snapshot are
// reloaded before the unlock and shown runs after it; on Undecided the record is only unlocked.
bool writeOverStored(StoredRecord& read, const std::function<void()>& shown) {
  StoredCheck check = checkStored(read);
  if (check == StoredCheck::Write) return true;
  if (check == StoredCheck::TakeStored) {
    igualVar();
    read = readStored();
  }
  if (WorkArea* w = rt::dbf::currentArea()) w->unlock(0);
  if (check == StoredCheck::TakeStored) shown();
  return false;
}

// Each registered function returns NIL; those taking an alias or name pass their first argument as
// a string.
void registerFieldVarFunctions() {
  using rt::Args;
  rt::registerFunction("INIC_VAR", [](Args) { inicVar(); return Value(); });
  rt::registerFunction("IGUAL_VAR", [](Args) { igualVar(); return Value(); });
  rt::registerFunction("REPL_VAR", [](Args) { replVar(); return Value(); });
  rt::registerFunction("LIB_VAR", [](Args) { libVar(); return Value(); });
  rt::registerFunction("IGUAL_VARPRO", [](Args a) { igualVarPro(a[0].asString()); return Value(); });
  rt::registerFunction("IGUAL_VARCON", [](Args a) { igualVarCon(a[0].asString()); return Value(); });
  rt::registerFunction("REPL_VARVEH", [](Args a) { replVarVeh(a[0].asString()); return Value(); });
  rt::registerFunction("PUBLICA", [](Args a) { publica(a[0].asString(), a[1]); return Value(); });
  rt::registerFunction("PRIVADA", [](Args a) { privada(a[0].asString(), a[1]); return Value(); });
}

}  // namespace rb
