/*
 * Fills global lists from catalogue tables, looks up an owner or driver by document number into
 * the M variables and a dialog's controls, checks whether a plate has expense or income records,
 * and resizes browse objects after inserts and deletes. Catalogue reads and temporary opens note
 * the selected area first, close what they opened and select the noted area again. Messages to
 * script objects go through sendIfKnown, which sends only what the object's class declares.
 */
#include "tables/loaders.h"

#include <algorithm>

#include "dbf/engine.h"
#include "rt/error.h"
#include "rt/func.h"
#include "rt/object.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/bases.h"
#include "tables/dictionary.h"
#include "tables/fieldvars.h"
#include "tables/layouts.h"
#include "tables/netuse.h"

namespace rb {

using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

// The list held by a global, emptied in place (controls may hold the same list).
std::vector<Value>& emptied(const char* name) {
  // A global that is missing or holds no array first becomes a new public empty array; the
  // returned reference is to that array's items.
  Value v = rt::varExists(name) ? rt::getVar(name) : Value();
  if (!v.isArray()) {
    v = Value::array();
    rt::declarePublic(name);
    rt::setVar(name, v);
  }
  auto& items = v.asArray()->items;
  items.clear();
  return items;
}

// Wraps a value in a one-item array, the row form the "2" lists use.
Value one(const Value& v) { return Value::array({v}); }

}  // namespace

// The net-error flag is cleared before each attempt so that a stale flag cannot keep the loop
// going.
bool useCatalogue(const std::string& file, const std::string& alias) {
  engine().setNetErr(false);
  bool opened = engine().use(true, file, alias, 1, false);
  // The handler keeps a sharing conflict quiet for callers that wait and retry; a catalogue is
  // read once, so the conflict is raised again, as an error the user sees.
  while (!opened && engine().netErr()) {
    // The error is marked retryable and carries the file name; when raiseRetry declines, the loop
    // stops and false is returned.
    auto e = rt::makeError(rt::EG_OPEN, 1000 + rt::EG_OPEN,
                           rt::W("El archivo está en uso exclusivo en otra terminal"), "DBUSEAREA",
                           rt::dbf::driverName());
    e->fileName = file;
    e->osCode = 32;
    e->canRetry = true;
    if (!rt::raiseRetry(e)) break;
    engine().setNetErr(false);
    opened = engine().use(true, file, alias, 1, false);
  }
  return opened;
}

namespace {

// Reads a catalogue from the first to the last record under a fixed alias.
template <class F>
void readCatalogue(const char* table, const char* alias, const char* index, F each) {
  // The selected area is restored only when one existed; table must name a layout, since its
  // layout is dereferenced to get the file.
  int prev = engine().current();
  bool hadArea = engine().area(prev) != nullptr;
  const TableLayout* l = findLayout(table);
  if (useCatalogue(tableFileOf(*l), alias)) {
    int here = engine().current();
    WorkArea* w = engine().area(here);
    if (index) w->orderListAdd(index);
    for (w->goTop(); !w->eof(); w->skip(1)) each(w);
    engine().close(here);
  }
  if (hadArea) engine().select(prev);
}

// NIL for a field the area does not have.
Value field(WorkArea* w, const char* name) {
  int p = w->fieldPos(name);
  return p > 0 ? w->fieldGet(p) : Value();
}

}  // namespace

// Returns NIL without sending when target is not a live object or its class declares no method or
// getter by the upper-cased name, nor, for a name starting with '_', a setter of the rest; e.g.
// "_nLen" is sent only when nLen has a setter.
Value sendIfKnown(const Value& target, std::string_view msg, rt::Args args) {
  if (!target.isObject() || !target.asObject()) return Value();
  rt::Object& o = *target.asObject();
  std::string up = rt::upper(msg);
  const rt::ClassInfo& ci = o.classInfo();
  bool known = ci.findMethod(up) || ci.findGetter(up) || (up[0] == '_' && ci.findSetter(up.substr(1)));
  if (!known) return Value();
  return o.send(msg, args);
}

// Each GRUPO code feeds one pair of lists, "1" the ACLASES pair, "2" ASERVICIO and "3" ACARRTIPO;
// other codes are dropped. Row lists get one empty row when they stay empty, plain lists may stay
// empty.
void cargaClasif() {
  auto& c1 = emptied("ACLASES");
  auto& c2 = emptied("ACLASES2");
  auto& s1 = emptied("ASERVICIO");
  auto& s2 = emptied("ASERVICIO2");
  auto& t1 = emptied("ACARRTIPO");
  auto& t2 = emptied("ACARRTIPO2");
  readCatalogue("ClasifVh", "TemClasif", nullptr, [&](WorkArea* w) {
    std::string g = rt::trimSpaces(field(w, "GRUPO").asString());
    Value c(rt::trimSpaces(field(w, "CONCEPTO").asString()));
    if (g == "1") c1.push_back(c), c2.push_back(one(c));
    else if (g == "2") s1.push_back(c), s2.push_back(one(c));
    else if (g == "3") t1.push_back(c), t2.push_back(one(c));
  });
  for (auto* l : {&c2, &s2, &t2})
    if (l->empty()) l->push_back(one(Value("")));
}

// Rows with SOAT true go to the AASEGURAD pair, the others to the AASEGURADOPC pair.
void cargaAsegurad() {
  auto& a1 = emptied("AASEGURAD");
  auto& a2 = emptied("AASEGURAD2");
  auto& o1 = emptied("AASEGURADOPC");
  auto& o2 = emptied("AASEGURADOPC2");
  readCatalogue("DatAsegu", "TemAsegur", nullptr, [&](WorkArea* w) {
    Value name = field(w, "ASEGURAD");
    if (field(w, "SOAT").asBool()) a1.push_back(name), a2.push_back(one(name));
    else o1.push_back(name), o2.push_back(one(name));
  });
  auto byName = [](const Value& a, const Value& b) { return a.asString() < b.asString(); };
  auto rowByName = [](const Value& a, const Value& b) {
    return a.asArray()->items[0].asString() < b.asArray()->items[0].asString();
  };
  // Sorting comes before the insert so "Seleccione..." stays first; stable_sort keeps equal names
  // in file order.
  for (auto* l : {&a1, &o1}) {
    std::stable_sort(l->begin(), l->end(), byName);
    l->insert(l->begin(), Value("Seleccione..."));
  }
  for (auto* l : {&a2, &o2}) {
    std::stable_sort(l->begin(), l->end(), rowByName);
    if (l->empty()) l->push_back(one(Value("")));
  }
}

// Every record adds its GRUPO, so a group with several subgroups appears once per record; both
// lists get one empty entry when the catalogue is empty.
void cargaIngresos() {
  auto& t1 = emptied("ATIPINGRE");
  auto& t2 = emptied("ATIPINGRE2");
  const TableLayout* l = findLayout("TipoIngr");
  readCatalogue("TipoIngr", "TipIngTmp", indexFileOf(*l).c_str(), [&](WorkArea* w) {
    Value g = field(w, "GRUPO");
    t1.push_back(g);
    t2.push_back(one(g));
  });
  if (t1.empty()) t1.push_back(Value(""));
  if (t2.empty()) t2.push_back(one(Value("")));
}

void cargaMarcas() {}

// Seeks the typed document among owners, then drivers; the result is true only when it is found in
// the table the mode edits ("NewPropietar" meaning owners). E.g. in owner mode with a match only
// among drivers, the driver data is copied, MPROPIET takes MCONDUCT, office fields are blanked and
// false is returned. MDOC_NUM defaults to "" and MDOC_TIP to "1" when undefined.
bool buscaNit(const Value& gets, std::string_view ownerAlias, std::string_view driverAlias, std::string_view mode) {
  RT_FRAME("BUSCANIT");
  int prev = engine().current();
  Value docNum = rt::varExists("MDOC_NUM") ? rt::getVar("MDOC_NUM") : Value("");
  Value docTip = rt::varExists("MDOC_TIP") ? rt::getVar("MDOC_TIP") : Value("1");
  // Declared private here so copyFields sets this call's own copies.
  rt::declarePrivate("MMPROPIET");
  rt::declarePrivate("MMCONDUCT");
  bool owner = mode == "NewPropietar";
  WorkArea* ow = engine().area(engine().areaOf(ownerAlias));
  WorkArea* dw = engine().area(engine().areaOf(driverAlias));
  bool result = false;
  if (ow && ow->seek(docNum, false, false)) {
    result = owner;
    igualVarPro(ownerAlias);
    if (!owner) publica("MCONDUCT", rt::getVar("MPROPIET"));
  } else if (dw && dw->seek(docNum, false, false)) {
    result = !owner;
    igualVarCon(driverAlias);
    if (owner) {
      publica("MPROPIET", rt::getVar("MCONDUCT"));
      publica("MDIR_OFI", Value(std::string(60, ' ')));
      publica("MTEL_OFI", Value(std::string(17, ' ')));
    }
  } else {
    // Nobody: the blank record of the table the dialog edits, with the typed document.
    engine().selectAlias(owner ? ownerAlias : driverAlias);
    // Clearing _ME makes igualVar rebuild it from the table just selected; reading at recCount()+1
    // yields blank values, then the earlier record is restored unless it was 0.
    publica("_ME", Value());
    if (WorkArea* w = rt::dbf::currentArea()) {
      uint32_t at = w->recno();
      w->goTo(w->recCount() + 1);
      igualVar();
      if (at) w->goTo(at);
    }
    publica("MDOC_TIP", docTip);
    publica("MDOC_NUM", docNum);
  }
  // The dialog's controls: the document type as its text, then the fields.
  if (gets.isArray()) {
    std::vector<const char*> vars =
        owner ? std::vector<const char*>{"MDOC_TIP", "MDOC_NUM", "MPROPIET", "MDIR_OFI", "MTEL_OFI", "MDIR_DOM",
                                         "MTEL_DOM", "MCIUDAD", "MEMAIL", "MLIC_COND", "MCATEG", "MGR_SANGR",
                                         "MOBSERV1"}
              : std::vector<const char*>{"MDOC_TIP", "MDOC_NUM", "MCONDUCT", "MDIR_DOM", "MTEL_DOM", "MCIUDAD",
                                         "MEMAIL", "MLIC_COND", "MCATEG", "MGR_SANGR", "MOBSERV1"};
    const auto& ctl = gets.asArray()->items;
    for (size_t i = 0; i < vars.size() && i < ctl.size(); ++i) {
      Value v = rt::getVar(vars[i]);
      if (i == 0) v = Value(std::string(docTypeOfCode(v.asString()).text));
      Value args[] = {v};
      sendIfKnown(ctl[i], "VarPut", rt::Args(args, 1));
      sendIfKnown(ctl[i], "Refresh");
    }
  }
  // Both lookup areas are left at their top record and the caller's area is selected again.
  if (ow) ow->goTop();
  if (dw) dw->goTop();
  engine().select(prev);
  return result;
}

namespace {
// Opens the table under a fresh alias with its index, seeks the plate as the leading part of the
// PlaTipFec key, restores the earlier order by name and closes the area; false when the open gave
// no area.
bool hasMovements(const char* table, const char* prefix, const std::string& plate) {
  const TableLayout* l = findLayout(table);
  std::string alias = getNewAlias(prefix);
  std::vector<Value> args = {Value(tableFileOf(*l)), Value(alias), Value(indexFileOf(*l))};
  dbUse(rt::Args(args));
  WorkArea* w = engine().area(engine().areaOf(alias));
  if (!w) return false;
  std::string was = w->orderName(w->order());
  w->setOrder(w->orderNumber("PlaTipFec"));
  bool found = w->seek(Value(plate), false, false);
  w->setOrder(w->orderNumber(was));
  engine().close(w->number());
  return found;
}
}  // namespace

// Without an area for alias the plate is empty; both tables are always checked because both calls
// run before the result is combined.
bool buscaMovim(std::string_view alias) {
  int prev = engine().current();
  WorkArea* src = engine().area(engine().areaOf(alias));
  std::string plate = src ? field(src, "PLACA").asString() : std::string();
  bool e = hasMovements("DatEgre1", "EgTm", plate);
  bool i = hasMovements("DatIngr1", "InTm", plate);
  engine().select(prev);
  return e || i;
}

// The ODATPROP members are first set to "" and then, when the document is found, filled from the
// fields, with TIPNIT taking the abbreviation, e.g. "4" gives "NIT". CPRTMP holds the temporary
// alias; without an object the lookup still runs but sets nothing.
void datosPropi(const std::string& document) {
  int prev = engine().current();
  const TableLayout* l = findLayout("DatPropi");
  std::string alias = getNewAlias("PrTm");
  std::vector<Value> args = {Value(tableFileOf(*l)), Value(alias), Value(indexFileOf(*l))};
  dbUse(rt::Args(args));
  rt::setVar("CPRTMP", Value(alias));
  Value obj = rt::varExists("ODATPROP") ? rt::getVar("ODATPROP") : Value();
  static const std::pair<const char*, const char*> members[] = {
      {"TIPNIT", "DOC_TIP"}, {"NUMNIT", "DOC_NUM"},  {"NOMBRE", "PROPIET"}, {"DIROFI", "DIR_OFI"},
      {"TELOFI", "TEL_OFI"}, {"DIRDOM", "DIR_DOM"},  {"TELDOM", "TEL_DOM"}, {"CIUDAD", "CIUDAD"},
      {"EMAIL", "EMAIL"},    {"LICCON", "LIC_COND"}, {"CATEG", "CATEG"},    {"GRSANG", "GR_SANGR"}};
  auto set = [&](const char* m, const Value& v) {
    if (obj.isObject() && obj.asObject()) obj.asObject()->set(m, v);
  };
  for (auto& [m, f] : members) set(m, Value(""));
  WorkArea* w = engine().area(engine().areaOf(alias));
  if (w && w->seek(Value(document), false, false)) {
    for (auto& [m, f] : members) {
      Value v = field(w, f);
      if (std::string_view(m) == "TIPNIT") v = Value(std::string(docTypeOfCode(v.asString()).abbrev));
      set(m, v);
    }
  }
  if (w) engine().close(w->number());
  engine().select(prev);
}

namespace {
// 0 when there is no current area or it is at end of file.
long keyCountHere() {
  WorkArea* w = rt::dbf::currentArea();
  return w && !w->eof() ? long(w->keyCount()) : 0;
}
// Sets the browse length and a vertical scroll range of 1 to n; with n 0 the range is 1 to 0.
void setLength(const Value& browse, long n) {
  Value len[] = {Value(n)};
  sendIfKnown(browse, "_nLen", rt::Args(len, 1));
  Value vs = sendIfKnown(browse, "oVScroll");
  Value range[] = {Value(1), Value(n)};
  sendIfKnown(vs, "SetRange", rt::Args(range, 2));
}
}  // namespace

// Reset, resize, stabilise and refresh, in that order, after an insert.
void estabilInc(const Value& browse) {
  sendIfKnown(browse, "Reset");
  setLength(browse, keyCountHere());
  sendIfKnown(browse, "UpStable");
  sendIfKnown(browse, "Refresh");
}

// The step is -1 when the remembered position exceeds the key count, else 1; e.g. position 10 with
// 9 keys left steps back. total skips the end-of-file check, so at end of file the length is 0
// while total may not be.
void estabilDel(const Value& browse, const Value& position) {
  long n = keyCountHere();
  setLength(browse, n);
  WorkArea* w = rt::dbf::currentArea();
  long total = w ? long(w->keyCount()) : 0;
  Value step[] = {Value(position.asInt() > total ? -1 : 1)};
  sendIfKnown(browse, "Skip", rt::Args(step, 1));
  sendIfKnown(browse, "Reset");
  sendIfKnown(browse, "UpStable");
  Value full[] = {Value(true)};
  sendIfKnown(browse, "Refresh", rt::Args(full, 1));
}

// Maps 96 to 105 onto 48 to 57 and leaves other codes; e.g. 100 becomes 52.
int keyNumPad(int key) { return key >= 96 && key <= 105 ? key - 48 : key; }

namespace {
// The finder lives in a function-local static; buscaObj returns NIL until setWindowFinder installs
// one.
std::function<Value()>& windowFinder() {
  static std::function<Value()> f;
  return f;
}
}  // namespace

void setWindowFinder(std::function<Value()> finder) { windowFinder() = std::move(finder); }

Value buscaObj() { return windowFinder() ? windowFinder()() : Value(); }

// Scripts call these by name; BUSCANIT and BUSCAMOVIM return their boolean result, KEYNUMPAD the
// mapped code and BUSCAOBJ the finder's value.
void registerLoaderFunctions() {
  using rt::Args;
  rt::registerFunction("CARGACLASIF", [](Args) { cargaClasif(); return Value(); });
  rt::registerFunction("CARGAASEGURAD", [](Args) { cargaAsegurad(); return Value(); });
  rt::registerFunction("CARGAINGRESOS", [](Args) { cargaIngresos(); return Value(); });
  rt::registerFunction("CARGAMARCAS", [](Args) { cargaMarcas(); return Value(); });
  rt::registerFunction("BUSCANIT", [](Args a) {
    return Value(buscaNit(a[0], a[1].asString(), a[2].asString(), a[3].asString()));
  });
  rt::registerFunction("BUSCAMOVIM", [](Args a) { return Value(buscaMovim(a[0].asString())); });
  rt::registerFunction("DATOSPROPI", [](Args a) { datosPropi(a[0].asString()); return Value(); });
  rt::registerFunction("ESTABILINC", [](Args a) { estabilInc(a[0]); return Value(); });
  rt::registerFunction("ESTABILDEL", [](Args a) { estabilDel(a[0], a[1]); return Value(); });
  rt::registerFunction("KEYNUMPAD", [](Args a) { return Value(keyNumPad(int(a[0].asInt()))); });
  rt::registerFunction("BUSCAOBJ", [](Args) { return buscaObj(); });
}

}  // namespace rb
