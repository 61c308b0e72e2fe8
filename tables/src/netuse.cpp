/*
 * Wraps table opens and locks for shared use. accionRed repeats an action every half second until
 * it succeeds, the gWait seconds pass or a key is pressed, and then asks the user whether to
 * retry. abrir and cerrar keep per-area bookkeeping in gAreas: opening an alias already in use
 * only reselects it and records its position and index list, and the matching cerrar restores
 * those instead of closing. Name helpers and script registration of all these routines complete
 * the file.
 */
#include "tables/netuse.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "dbf/engine.h"
#include "dbf/path.h"
#include "rt/clock.h"
#include "rt/console.h"
#include "rt/error.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/settings.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/prompts.h"
#include "tables/utils.h"

namespace rb {

using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

// Seconds of silent retrying before accionRed asks the user; read afresh at the start of each
// round.
double gWait = 3.0;
// The last file given to netUse, shown at the end of accionRed's prompt.
std::string gLastFile;
// Shared by all getNewAlias calls, so a prefix never gets the same number twice in one run.
long gAliasCounter = 0;
// One slot per area number from 0 to kMaxAreas.
std::vector<AreaState> gAreas(rt::dbf::kMaxAreas + 1);

const std::string kCrLf = "\r\n";

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool hasDot(std::string_view s) { return s.find('.') != std::string_view::npos; }

WorkArea* cur() { return rt::dbf::currentArea(); }

// Attaches the index file when it exists, else creates it as one tag named after the
// file with the condition "!Deleted()" when a key text is given.
void attachOrCreate(const std::string& index, const Value& key) {
  WorkArea* w = cur();
  if (!w || index.empty()) return;
  // Without a dot the existence test adds ".cdx", for example "clientes" is tested as
  // "clientes.cdx".
  std::string test = hasDot(index) ? index : index + ".cdx";
  if (rt::dbf::pathExists(test)) {
    w->orderListAdd(index);
  } else if (key.isString() && !trimRight(key.asString()).empty()) {
    w->orderCreate(index, rt::dbf::fileBaseName(test), key.asString(), nullptr, false, "!Deleted()", nullptr, false);
  }
}

}  // namespace

AreaState& areaState(int area) {
  // Numbers out of range fall back to slot 0, so a caller always gets a slot.
  if (area < 0 || area > rt::dbf::kMaxAreas) area = 0;
  return gAreas[size_t(area)];
}

const std::string& lastOpenedFile() { return gLastFile; }

double waitRed(const Value& seconds) {
  double prev = gWait;
  // A non-numeric argument leaves the wait unchanged, so waitRed can just query it.
  if (seconds.isNumber()) gWait = seconds.asDouble();
  return prev;
}

// With the default 3 seconds the action runs roughly every half second before the prompt. Answer 1
// starts a new round with a fresh deadline. Answers 2 or 0 also start a new round when always is
// set, otherwise false is returned; any other answer also starts a new round.
bool accionRed(const std::function<bool()>& action, std::string_view what, bool always) {
  rt::Clock& clock = rt::clock();
  const std::string text = "No puede Obtener un " + std::string(what) + " en este Momento." + kCrLf + gLastFile;
  for (;;) {
    auto deadline = clock.steady() + std::chrono::duration_cast<rt::Clock::Steady::duration>(std::chrono::duration<double>(gWait));
    for (;;) {
      if (action()) return true;
      int key = rt::inkey(0.5);
      if (key != 0 || clock.steady() >= deadline) break;
    }
    int answer = prompts().openRetry(text, always);
    if (answer == 1) continue;
    // Cancel, or the prompt closed (Esc): a new round with always, else give up.
    if (answer == 2 || answer == 0) {
      if (always) continue;
      return false;
    }
  }
}

bool useDbf(std::string_view file, std::string_view alias, bool newArea, bool shared, bool readOnly) {
  // Cleared first so a flag left by an earlier call is not read as this open's failure.
  engine().setNetErr(false);
  bool opened = engine().use(newArea, file, alias, shared ? 1 : 0, readOnly);
  // An open that failed for another reason went to the error handler; it is no success.
  return opened && !engine().netErr();
}

bool netUse(std::string_view file, std::string_view alias, bool shared, bool newArea, bool readOnly, bool always) {
  gLastFile = std::string(file);
  std::string f(file), al(alias);
  // Only a sharing conflict is worth waiting for: a damaged or missing table went to the error
  // handler, and asking to retry its open would name a cause that is not there.
  bool hopeless = false;
  bool opened = accionRed(
      [&] {
        if (useDbf(f, al, newArea, shared, readOnly)) return true;
        // Returning true here stops the retrying for a failure that is not a sharing conflict;
        // hopeless then makes the result false.
        hopeless = !engine().netErr();
        return hopeless;
      },
      "Archivo Abierto", always);
  return opened && !hopeless;
}

bool appendLock() {
  return accionRed(
      [] {
        WorkArea* w = cur();
        if (!w) return false;
        // Success is judged by the net error flag the append leaves.
        w->append(true);
        return !engine().netErr();
      },
      "Nuevo Registro", false);
}

bool lockR() {
  return accionRed([] { WorkArea* w = cur(); return w && w->lockRecord(0, true); }, "Bloqueo de Registro", false);
}

bool lockF() {
  return accionRed([] { WorkArea* w = cur(); return w && w->lockFile(); }, "Bloqueo de Archivo", false);
}

// Arguments: 0 file, 1 alias, 2 index name or list, 3 present to choose the single-open path, 4
// keys, 5 structure, 6 pack or zap, 7 close afterwards, 8 sharing override, 9 keep retrying.
void dbUse(rt::Args a) {
  std::string file = trimRight(a[0].asString());
  std::string alias = a[1].asString();
  const Value& index = a[2];
  bool always = a[9].isLogical() && a[9].asBool();
  // A name without a dot gets ".dbf", so "vehic" becomes "vehic.dbf".
  if (!hasDot(file)) file += ".dbf";
  // 2: a missing table is created from the structure given.
  if (!rt::dbf::pathExists(file) && a[5].isArray()) {
    std::vector<rt::dbf::FieldInfo> fields;
    if (rt::dbf::structureFromValue(a[5], fields)) engine().create(file, fields);
  }
  if (a.has(3)) {
    // 3: with pass: one open with the defaults, then the index list.
    if (netUse(file, alias, true, true, false, always) && cur()) {
      cur()->orderListClear();
      if (index.isString()) cur()->orderListAdd(index.asString());
      else if (index.isArray())
        for (const auto& i : index.asArray()->items) cur()->orderListAdd(i.asString());
    }
  } else {
    // 4: open shared in a free area, then one or two passes in that same area.
    if (!netUse(file, alias, true, true, false, always)) return;
    // With a numeric argument 6 the first pass opens exclusive to pack (0) or zap (other values),
    // and the second reopens shared. Argument 8 overrides the sharing of both passes.
    int passes = a[6].isNumber() ? 2 : 1;
    for (int p = 1; p <= passes; ++p) {
      bool shared = !(passes == 2 && p == 1);
      if (a[8].isLogical()) shared = a[8].asBool();
      // newArea false reopens in the area the first open chose, replacing what it holds.
      if (!netUse(file, alias, shared, false, false, always) || !cur()) return;
      if (index.isArray()) {
        const auto& names = index.asArray()->items;
        for (size_t i = 0; i < names.size(); ++i) {
          Value key;
          // Keys pair with index names by position; missing keys stay empty, so those indexes are
          // only attached.
          if (a[4].isArray() && i < a[4].asArray()->items.size()) key = a[4].asArray()->items[i];
          attachOrCreate(trimRight(names[i].asString()), key);
        }
      } else if (index.isString()) {
        attachOrCreate(trimRight(index.asString()), a[4]);
      }
      if (passes == 2 && p == 1 && cur()) {
        if (a[6].asInt() == 0) cur()->pack();
        else cur()->zap();
      }
    }
  }
  // 6: close requested.
  if (a[7].isNumber()) engine().close(0);
}

// Reads NETER and resets it to false; the variable is never created when absent.
bool netError() {
  bool v = rt::varExists("NETER") && rt::getVar("NETER").asBool();
  if (rt::varExists("NETER")) rt::setVar("NETER", Value(false));
  return v;
}

// Mode 2 or more makes one file-lock attempt, which also fails when NETER was set. Mode 1 retries
// the file lock and mode 0 the record lock, without limit, showing the in-use box between
// attempts. With no area it answers true.
bool proteger(int mode) {
  WorkArea* w = cur();
  if (!w) return true;
  if (mode >= 2) {
    bool ok = w->lockFile();
    return ok && !netError();
  }
  const std::string wait = rt::W("Por favor espere. Si transcurre demasiado tiempo verifique ") + kCrLf +
                           "que la terminal que detiene el proceso no se encuentre en  " + kCrLf +
                           "un estado de espera inoficioso.";
  const std::string text = (mode == 1 ? std::string("El archivo solicitado se encuentra en uso en otra terminal.")
                                      : std::string("El registro solicitado se encuentra en uso en otra terminal.")) +
                           kCrLf + wait;
  for (;;) {
    w = cur();
    if (!w) return true;
    // At end of file there is no record to hold: one attempt, nothing to wait for.
    if (mode == 0 && w->eof()) {
      w->lockRecord(0, true);
      return true;
    }
    bool ok = mode == 1 ? w->lockFile() : w->lockRecord(0, true);
    if (ok) return true;
    prompts().inUseBox(text);
  }
}

void desproteger() {
  if (WorkArea* w = cur()) w->unlock(0);
}

std::string getNewAlias(std::string_view prefix) {
  ++gAliasCounter;
  char buf[32];
  // Example: prefix "T" on the third call gives "T0003"; past 9999 the number grows to five
  // digits.
  std::snprintf(buf, sizeof buf, "%04ld", gAliasCounter);
  return std::string(prefix) + buf;
}

void checkAlias(const std::string& title) {
  std::string text;
  if (!title.empty()) text = title + kCrLf;
  for (int i = 1; i <= 20; ++i)
    if (WorkArea* w = engine().area(i)) {
      char num[16];
      // Area numbers are right-aligned to a width of ten.
      std::snprintf(num, sizeof num, "%10d", i);
      text += std::string("Area #: ") + num + " - " + w->alias() + kCrLf;
    }
  prompts().msgInfo(text, rt::W("Atención"));
}

// Closes every area from 1 to 20 whose alias starts with the text, case-sensitively; an empty text
// matches them all. Area 20 is then selected.
void checkUseArea(std::string_view alias) {
  std::string a(alias);
  for (int i = 1; i <= 20; ++i)
    if (WorkArea* w = engine().area(i))
      if (w->alias().compare(0, a.size(), a) == 0) engine().close(i);
  engine().select(20);
}

bool usada(std::string_view alias) {
  std::string a = rt::upper(trimRight(std::string(alias)));
  // The scan stops at the first empty area among 1 to 15 and answers false there.
  for (int i = 1; i <= 15; ++i) {
    WorkArea* w = engine().area(i);
    if (!w) return false;
    if (w->alias() == a) return true;
  }
  return false;
}

bool setIndex(int count, const std::vector<std::string>& indexes) {
  WorkArea* w = cur();
  if (!w) return false;
  w->orderListClear();
  std::string joined;
  bool ok = true;
  // At most six names and at most count are taken; blank names are skipped. Every name is tried
  // even after a failure, and any failure makes the result false.
  for (int i = 0; i < count && i < int(indexes.size()) && i < 6; ++i) {
    std::string n = trimRight(indexes[size_t(i)]);
    if (n.empty()) continue;
    ok = w->orderListAdd(n) && ok;
    if (!joined.empty()) joined += ' ';
    joined += n;
  }
  // The space-joined list is what abrir saves in ultInd for recuInd to split again.
  areaState(w->number()).indices = joined;
  return ok;
}

bool abrir(std::string_view alias, std::string_view file, std::string_view mode,
           const std::vector<std::string>& indexes) {
  int count = int(indexes.size());
  // An alias already open is only reselected: its record, index list and area stamp are saved for
  // cerrar, the pointer moves to the top, and false is answered.
  if (usada(alias)) {
    zqBell();
    prompts().alert(rt::W("Atención..... Alias   << ") + std::string(alias) + rt::W(" >>   ya está en uso....."),
                    {"&Aceptar"}, rt::W("Atención.... Error"), 1);
    engine().selectAlias(alias);
    WorkArea* w = cur();
    AreaState& st = areaState(engine().current());
    st.ultRec = w ? w->recno() : 0;
    st.ultInd = st.indices;
    st.abierta = true;
    st.stamp = engine().areaStamp(engine().current());
    if (w) w->goTop();
    return false;
  }
  // The mode is exclusive only when its first letter is E, in either case.
  bool exclusive = !mode.empty() && (mode[0] == 'E' || mode[0] == 'e');
  for (;;) {
    // Two attempts with a one-second pause after each failure, then the user is asked; only the
    // answer "S" starts two more.
    for (int attempt = 1; attempt <= 2; ++attempt) {
      engine().select(0);
      // A missing file is not a sharing conflict: it goes to the error handler once.
      if (!rt::dbf::pathExists(hasDot(file) ? std::string(file) : std::string(file) + ".dbf")) {
        engine().use(false, file, alias, exclusive ? 0 : 1, false);
        if (cur()) return setIndex(count, indexes);
        return false;
      }
      engine().use(false, file, alias, exclusive ? 0 : 1, false);
      if (cur() && !engine().netErr()) return setIndex(count, indexes);
      // One second after each failure, windows answering meanwhile.
      rt::Clock& clock = rt::clock();
      auto until = clock.steady() + std::chrono::seconds(1);
      while (clock.steady() < until) {
        prompts().letMessagesThrough();
        clock.sleepFor(std::chrono::milliseconds(10));
      }
    }
    zqBell();
    std::string n = nameOf(file);
    // Trims the padding nameOf added; an all-blank name becomes empty.
    n.erase(n.find_last_not_of(' ') + 1);
    if (decis("FICHERO " + n + rt::W(" NO ESTA DISPONIBLE. ¿ Desea reintentar ?")) != "S") return false;
  }
}

void recuInd() {
  WorkArea* w = cur();
  if (!w) return;
  AreaState& st = areaState(w->number());
  std::vector<std::string> names;
  std::string s = st.ultInd;
  size_t p = 0;
  // Splits on single spaces, keeping at most six names, the same limit setIndex applies.
  while (p < s.size() && names.size() < 6) {
    size_t q = s.find(' ', p);
    if (q == std::string::npos) q = s.size();
    if (q > p) names.push_back(s.substr(p, q - p));
    p = q + 1;
  }
  setIndex(int(names.size()), names);
  // A saved record number of 0 leaves the pointer where it is.
  if (st.ultRec) w->goTo(st.ultRec);
}

void cerrar(std::string_view alias) {
  // An empty alias means the current area; an alias that cannot be selected closes nothing.
  if (!alias.empty() && !engine().selectAlias(alias)) return;
  int n = engine().current();
  AreaState& st = areaState(n);
  // Only while the area still holds the table that was opened twice.
  if (st.abierta && st.stamp == engine().areaStamp(n)) {
    recuInd();
    st.abierta = false;
    return;
  }
  st.indices.clear();
  st.abierta = false;
  engine().close(n);
}

// A tries value of 0 retries without limit; otherwise each failure shows a notice and, after tries
// failures, pare is called and false is answered.
bool recLock(int tries) {
  int left = tries;
  for (;;) {
    if (tries != 0 && left <= 0) break;
    WorkArea* w = cur();
    if (w && w->lockRecord(0, true)) return true;
    prompts().alert("Registro bloqueado en " + (w ? w->alias() : std::string()) + ". Por favor espere ...",
                    {"&Aceptar"}, rt::W("Atención....."), 1);
    --left;
  }
  pare(rt::W("Registro no está disponible."));
  return false;
}

std::string quitarCam(std::string_view path) {
  // Only backslashes count as separators.
  size_t p = path.rfind('\\');
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string quitarExt(std::string_view name) {
  // Cuts at the first dot, so "a.b.dbf" gives "a".
  size_t p = name.find('.');
  return std::string(p == std::string_view::npos ? name : name.substr(0, p));
}

std::string nameOf(std::string_view path) {
  std::string n = quitarExt(quitarCam(path));
  // Padded or cut to eight characters: "X\\ab.dbf" gives "ab" plus six spaces.
  n.resize(8, ' ');
  return n;
}

bool anyTableOpen() {
  // Checks areas 1 to 15 only.
  for (int i = 1; i <= 15; ++i)
    if (engine().area(i)) return true;
  return false;
}

bool tableOpenOrSay(std::string_view alias, std::string_view what) {
  if (!alias.empty() && engine().areaOf(alias) > 0) return true;
  prompts().msgStop(rt::W("La tabla de ") + std::string(what) +
                        rt::W(" no está abierta: está dañada o no se pudo abrir.\r\n"
                              "Cierre esta ventana y ejecute \"Mantenimiento general\" "
                              "(Utilitarios - Automantenimiento) para repararla."),
                    rt::W("Atención....."));
  return false;
}

namespace {
// Arguments that are not strings are skipped rather than passed as empty names.
std::vector<std::string> indexArgs(rt::Args a, size_t from) {
  std::vector<std::string> v;
  for (size_t i = from; i < a.size(); ++i)
    if (a[i].isString()) v.push_back(a[i].asString());
  return v;
}
}  // namespace

void registerNetUseFunctions() {
  using rt::Args;
  rt::registerFunction("DBUSE", [](Args a) { dbUse(a); return Value(); });
  rt::registerFunction("NETUSE", [](Args a) {
    // Sharing and the new-area choice default to true when those arguments are not logical.
    return Value(netUse(a[0].asString(), a[1].asString(), a[2].isLogical() ? a[2].asBool() : true,
                        a[3].isLogical() ? a[3].asBool() : true, a[5].asBool(), a[6].asBool()));
  });
  rt::registerFunction("USEDBF", [](Args a) {
    // Without a logical argument 4, sharing follows the opposite of the exclusive setting.
    return Value(useDbf(a[0].asString(), a[1].asString(), a[2].isLogical() ? a[2].asBool() : true,
                        a[4].isLogical() ? a[4].asBool() : !rt::settings().exclusive, a[5].asBool()));
  });
  rt::registerFunction("APPENDLOCK", [](Args) { return Value(appendLock()); });
  rt::registerFunction("LOCKR", [](Args) { return Value(lockR()); });
  rt::registerFunction("LOCKF", [](Args) { return Value(lockF()); });
  rt::registerFunction("ACCIONRED", [](Args a) {
    Value act = a[0];
    return Value(accionRed([act] { return rt::evalIfBlock(act).asBool(); }, a[1].asString(),
                           a[2].isLogical() && a[2].asBool()));
  });
  rt::registerFunction("WAITRED", [](Args a) {
    double prev = waitRed(a[0]);
    // A whole previous wait is answered as an integer, any other as a number with one decimal.
    return prev == std::floor(prev) ? Value((long long)prev) : Value::num(prev, 1);
  });
  rt::registerFunction("PROTEGER", [](Args a) { return Value(proteger(int(a[0].asInt()))); });
  rt::registerFunction("DESPROTEGER", [](Args) { desproteger(); return Value(); });
  rt::registerFunction("NETERROR", [](Args) { return Value(netError()); });
  rt::registerFunction("GETNEWALIAS", [](Args a) { return Value(getNewAlias(a[0].asString())); });
  rt::registerFunction("CHECKALIAS", [](Args a) { checkAlias(a[0].isString() ? a[0].asString() : ""); return Value(); });
  rt::registerFunction("CHECKUSEAREA", [](Args a) { checkUseArea(a[0].asString()); return Value(); });
  rt::registerFunction("ABRIR", [](Args a) {
    return Value(abrir(a[0].asString(), a[1].asString(), a[2].asString(), indexArgs(a, 3)));
  });
  rt::registerFunction("SET_INDEX", [](Args a) {
    return Value(setIndex(int(a[0].asInt()), indexArgs(a, 1)));
  });
  rt::registerFunction("USADA", [](Args a) { return Value(usada(a[0].asString())); });
  rt::registerFunction("CERRAR", [](Args a) { cerrar(a[0].isString() ? a[0].asString() : ""); return Value(0); });
  rt::registerFunction("RECU_IND", [](Args) { recuInd(); return Value(); });
  // Without a numeric argument REC_LOCK allows 10 tries.
  rt::registerFunction("REC_LOCK", [](Args a) { return Value(recLock(a[0].isNumber() ? int(a[0].asInt()) : 10)); });
  rt::registerFunction("NAME", [](Args a) { return Value(nameOf(a[0].asString())); });
  rt::registerFunction("QUITAR_CAM", [](Args a) { return Value(quitarCam(a[0].asString())); });
  rt::registerFunction("QUITAR_EXT", [](Args a) { return Value(quitarExt(a[0].asString())); });
}

}  // namespace rb
