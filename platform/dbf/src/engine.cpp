/*
 * Implements the table engine: one process-wide Engine owns a fixed array of numbered work areas,
 * each holding an open table, and tracks the current area, a stamp per slot and a network-error
 * flag. WorkArea methods here rebuild index files beside the originals and swap them in, hold
 * filters and relations, and run LOCATE and EVAL-style scans through goTop, skip and evalHere.
 * Open, create and write failures become runtime errors through makeError and raise, tagged with
 * the registered driver name. Free functions convert field structures to and from array values and
 * append records from another table by matching field name and type.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>

#include "area.h"
#include "dbf/engine.h"
#include "dbf/path.h"
#include "format.h"
#include "io.h"
#include "rt/error.h"
#include "rt/settings.h"
#include "rt/text.h"
#include "rt/vars.h"

namespace rt::dbf {

using io::Failure;

namespace {
// A function-local static, so the name is initialised on first use and starts as kDriverName until
// registerDriver replaces it.
std::string& driverSlot() {
  static std::string name = kDriverName;
  return name;
}
}  // namespace

// Stored upper-cased; every error raised afterwards carries this name.
void registerDriver(std::string_view name) { driverSlot() = rt::upper(name); }
const std::string& driverName() { return driverSlot(); }

namespace {
// The sub-code is always 1000 plus the generic code, and canDefault is always set; the result of
// raise is handed back to the caller.
Value raiseOpen(int gen, const OpenOutcome& out, const std::string& op, bool canRetry) {
  auto e = makeError(gen, 1000 + gen, out.message, op, driverName());
  e->fileName = out.file;
  e->osCode = out.osCode;
  e->canDefault = true;
  e->canRetry = canRetry;
  return raise(e);
}
}  // namespace

// ---------------------------------------------------------------- WorkArea: reindex, filter, relations

std::unique_ptr<CdxFile> WorkArea::buildBeside(CdxFile& b, std::vector<OrderState>& states, const char* op) {
  // Flushed first so the scratch build reads the table's current records.
  table_->flush();
  std::string tmp = scratchName(b.path());
  OpenOutcome out;
  if (!CdxFile::createEmpty(tmp, out)) {
    raiseOpen(EG_CREATE, out, op, false);
    return nullptr;
  }
  // Marked done only after the new file is built, stamped and flushed; every earlier return leaves
  // it unmarked.
  ScratchFile scratch{tmp};
  auto nb = CdxFile::open(tmp, false, false, out);
  if (!nb) {
    raiseOpen(EG_OPEN, out, op, false);
    return nullptr;
  }
  // the bag's tags from one read of the table, in their order in the old file
  std::vector<OrderState> copies;
  // Each build keeps a pointer into copies, so copies must not grow once the loop at the next
  // lines starts.
  std::vector<TagBuild> builds;
  for (auto& o : states)
    if (o.bag == &b) copies.push_back(o);
  builds.reserve(copies.size());
  for (auto& c : copies) {
    const TagInfo& t = b.tags()[size_t(c.tag)];
    builds.push_back({&c, t.name, t.keyExpr, t.forExpr, t.unique(), t.descending});
  }
  if (!buildTags(*nb, builds)) return nullptr;
  {
    CdxFile::Guard g(*nb, true);
    // Scoped so the guard is released before the flush below; the stamp records the record count
    // and the session flag.
    nb->writeStamp(table_->recCount(false), sessionMarked_ ? format::kStampSession : 0);
  }
  // A failed flush is raised as a write error naming the scratch file, not the original.
  if (!nb->flushToDisk()) {
    OpenOutcome o2;
    o2.message = W("Error de escritura del índice");
    o2.file = tmp;
    raiseOpen(EG_WRITE, o2, op, false);
    return nullptr;
  }
  scratch.done = true;
  return nb;
}

// All bags are made exclusive before any is rebuilt, so a refusal on any bag leaves every index
// untouched.
bool WorkArea::reindex() {
  try {
    flush();
    // every file is rebuilt beside and renamed over: only while no other handle has one
    // attached, as those would go on keeping the file they hold
    std::list<SharedAgain> held;
    for (auto& b : bags_) {
      if (!b->tryExclusive()) {
        raiseDb(EG_SHARED,
                W("Se requiere uso exclusivo de la tabla para reconstruir su índice ") + fileName(b->path()) +
                    W(": está abierto en otra estación o ventana"),
                table_->path(), "REINDEX");
        return false;
      }
      // One SharedAgain per bag is kept in held for the rest of the call.
      held.emplace_back(*b);
    }
    for (auto& b : bags_) {
      auto nb = buildBeside(*b, orders_, "REINDEX");
      if (!nb) return false;
      // The scratch path is copied before nb is moved into replaceWith, so it can still be removed
      // on failure.
      std::string tmp = nb->path(), err;
      if (!b->replaceWith(std::move(nb), err)) {
        ::unlink(tmp.c_str());
        OpenOutcome o2;
        o2.message = err;
        o2.file = b->path();
        raiseOpen(EG_WRITE, o2, "REINDEX", false);
        return false;
      }
    }
    // The cursor is reset because it pointed into the replaced index files.
    cursor_ = CdxCursor{};
    return true;
  } catch (const Failure& e) {
    OpenOutcome o2;
    o2.message = e.description;
    o2.file = e.file;
    raiseOpen(e.genCode, o2, "REINDEX", false);
    return false;
  }
}

// A null block with text compiles the text; a null block with empty text clears the filter. If
// compiling fails the old filter stays.
bool WorkArea::setFilter(BlockPtr block, std::string_view text) {
  if (!block && !text.empty()) {
    block = compileExpression(text);
    if (!block) return false;
  }
  filter_ = std::move(block);
  filterText_ = std::string(text);
  return true;
}

void WorkArea::clearFilter() {
  filter_.reset();
  filterText_.clear();
}

// The child must be open and differ from this area; relations are added, not replaced, and
// syncRelations positions children at once.
bool WorkArea::setRelation(int child, BlockPtr expr, std::string_view text) {
  if (!engine().area(child) || child == number_) return false;
  if (!expr) expr = compileExpression(text);
  if (!expr) return false;
  relations_.push_back(Relation{child, std::move(expr), std::string(text)});
  syncRelations();
  return true;
}

void WorkArea::clearRelations() { relations_.clear(); }

// A nonzero rec tests that one record only. Otherwise the scan starts at the top unless rest is
// set or a NEXT count is given; with next 3 at most three records are tested.
bool WorkArea::locate(BlockPtr cond, BlockPtr whileCond, long next, uint32_t rec, bool rest) {
  locateFor_ = cond;
  locateWhile_ = whileCond;
  if (rec) {
    goTo(rec);
    found_ = !eof_ && (!cond || evalHere(cond).asBool());
    return found_;
  }
  if (!rest && next <= 0) goTop();
  long seen = 0;
  while (!eof_) {
    if (next > 0 && seen >= next) break;
    if (whileCond && !evalHere(whileCond).asBool()) break;
    if (!cond || evalHere(cond).asBool()) {
      found_ = true;
      return true;
    }
    ++seen;
    skip(1);
  }
  // A scan cut short by the WHILE condition or the NEXT count keeps its position; only running off
  // the end calls setEof.
  bool stoppedEarly = !eof_;
  found_ = false;
  if (!stoppedEarly) setEof();
  return false;
}

// Reuses the FOR and WHILE blocks saved by locate; the NEXT count is not saved, so continuing
// ignores it.
bool WorkArea::locateContinue() {
  if (!locateFor_ || eof_) {
    found_ = false;
    return false;
  }
  skip(1);
  while (!eof_) {
    if (locateWhile_ && !evalHere(locateWhile_).asBool()) break;
    if (evalHere(locateFor_).asBool()) {
      found_ = true;
      return true;
    }
    skip(1);
  }
  found_ = false;
  return false;
}

// Same scope rules as locate; returns how many records the block ran on, e.g. next 5 with the FOR
// condition true on two of them returns 2.
long WorkArea::eval(BlockPtr block, BlockPtr forCond, BlockPtr whileCond, long next, uint32_t rec, bool rest) {
  long done = 0;
  if (rec) {
    goTo(rec);
    if (!eof_ && (!forCond || evalHere(forCond).asBool())) {
      evalHere(block);
      ++done;
    }
    return done;
  }
  if (!rest && next <= 0) goTop();
  long seen = 0;
  while (!eof_) {
    if (next > 0 && seen >= next) break;
    if (whileCond && !evalHere(whileCond).asBool()) break;
    if (!forCond || evalHere(forCond).asBool()) {
      evalHere(block);
      ++done;
    }
    ++seen;
    skip(1);
  }
  return done;
}

// ---------------------------------------------------------------- Engine

Engine::Engine() { areas_.resize(size_t(kMaxAreas) + 1); stamps_.assign(size_t(kMaxAreas) + 1, 0); setFieldHost(this); }

// Allocated once and never deleted; the atexit handler closes every open area at exit.
Engine& Engine::instance() {
  // lives for the process; open tables are written and closed at exit
  static Engine* e = [] {
    auto* en = new Engine;
    std::atexit([] { Engine::instance().closeAll(); });
    return en;
  }();
  return *e;
}

Engine& engine() { return Engine::instance(); }
WorkArea* currentArea() { return engine().currentWorkArea(); }

WorkArea* Engine::area(int n) const {
  if (n < 1 || n > kMaxAreas) return nullptr;
  return areas_[size_t(n)].get();
}

int Engine::freeArea() const {
  for (int i = 1; i <= kMaxAreas; ++i)
    if (!areas_[size_t(i)]) return i;
  return 0;
}

// Zero picks the lowest free area; if none is free, freeArea gives 0 and the current area is
// unchanged. The previous area is returned.
int Engine::select(int n) {
  int prev = current_;
  if (n == 0) n = freeArea();
  if (n >= 1 && n <= kMaxAreas) current_ = n;
  return prev;
}

// The match ignores case and surrounding spaces; a blank or unknown alias gives 0.
int Engine::areaOf(std::string_view alias) const {
  std::string u = rt::upper(alias);
  while (!u.empty() && u.back() == ' ') u.pop_back();
  while (!u.empty() && u.front() == ' ') u.erase(0, 1);
  if (u.empty()) return 0;
  for (int i = 1; i <= kMaxAreas; ++i)
    if (areas_[size_t(i)] && areas_[size_t(i)]->alias() == u) return i;
  return 0;
}

int Engine::selectAlias(std::string_view alias) {
  int n = areaOf(alias);
  if (n) current_ = n;
  return n;
}

// The target area is emptied before the duplicate-alias check, so reopening the same alias in the
// same area passes.
bool Engine::use(bool newArea, std::string_view file, std::string_view alias, int shared, bool readOnly) {
  if (newArea) select(0);
  if (area(current_)) close(current_);
  std::string name(file);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (!hasExtension(name)) name += ".dbf";
  std::string al = rt::upper(alias.empty() ? fileBaseName(name) : std::string(alias));
  while (!al.empty() && al.back() == ' ') al.pop_back();
  int other = areaOf(al);
  if (other) {
    auto e = makeError(EG_DUPALIAS, 1011, W("El alias ya está en uso: ") + al, "DBUSEAREA", driverName());
    e->fileName = name;
    e->canDefault = true;
    raise(e);
    return false;
  }
  // A negative shared follows the exclusive setting; any other value is a plain flag.
  bool sh = shared < 0 ? !settings().exclusive : shared != 0;
  for (;;) {
    OpenOutcome out;
    auto t = Table::open(name, sh, readOnly, out);
    if (t) {
      netErr_ = false;
      areas_[size_t(current_)] = std::make_unique<WorkArea>(current_, std::move(t), al);
      stamps_[size_t(current_)] = nextStamp_++;
      areas_[size_t(current_)]->goTop();
      return true;
    }
    int gen = out.status == OpenStatus::Damaged ? EG_CORRUPTION : EG_OPEN;
    bool busy = out.status == OpenStatus::Busy;
    auto e = makeError(gen, 1000 + gen, out.message, "DBUSEAREA", driverName());
    e->fileName = out.file;
    e->osCode = out.osCode;
    e->canDefault = true;
    e->canRetry = busy;
    // Only a busy file can be retried, and only while raiseRetry agrees; a busy failure is not
    // raised through raise.
    if (busy && raiseRetry(e)) continue;
    if (!busy) raise(e);
    // netErr_ is set for a busy file or OS code 5, and cleared by any successful open.
    if (busy || out.osCode == 5) netErr_ = true;
    return false;
  }
}

// Relations in every area that point at n are removed first, and the slot's stamp changes so
// holders of the old stamp can tell.
void Engine::close(int n) {
  if (n == 0) n = current_;
  if (!area(n)) return;
  for (auto& a : areas_)
    if (a) {
      // relations() returns a const reference, so the cast is needed to edit the list in place.
      auto& rel = const_cast<std::vector<Relation>&>(a->relations());
      rel.erase(std::remove_if(rel.begin(), rel.end(), [n](const Relation& r) { return r.child == n; }), rel.end());
    }
  areas_[size_t(n)].reset();
  stamps_[size_t(n)] = nextStamp_++;
}

void Engine::closeAll() {
  for (int i = 1; i <= kMaxAreas; ++i)
    if (areas_[size_t(i)]) close(i);
  // After closing all areas, area 1 becomes current again.
  current_ = 1;
}

void Engine::commitAll() {
  for (auto& a : areas_)
    if (a) a->commit();
}

void Engine::unlockAll() {
  for (auto& a : areas_)
    if (a) a->unlock(0);
}

bool Engine::create(std::string_view file, const std::vector<FieldInfo>& fields) {
  std::string name(file);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (!hasExtension(name)) name += ".dbf";
  OpenOutcome out;
  if (Table::create(name, fields, out)) return true;
  raiseOpen(EG_CREATE, out, "DBCREATE", false);
  return false;
}

// Unlike select, zero does not pick a free area; out-of-range numbers leave the current area
// unchanged.
int Engine::selectArea(int n) {
  int prev = current_;
  if (n >= 1 && n <= kMaxAreas) current_ = n;
  return prev;
}

// With keyArea set, _FIELD, FIELD, its table's file base name or its alias resolve to it before
// the normal lookup; these names are compared without trimming.
int Engine::areaOfAlias(std::string_view alias) {
  if (keyArea) {
    std::string u = rt::upper(alias);
    if (u == "_FIELD" || u == "FIELD" || u == rt::upper(fileBaseName(keyArea->table().path())) ||
        u == keyArea->alias())
      return keyArea->number();
  }
  return areaOf(alias);
}

// Out-of-range numbers give 0.
uint64_t Engine::areaStamp(int n) {
  if (n < 1 || n > kMaxAreas) return 0;
  return stamps_[size_t(n)];
}

int Engine::fieldPos(int n, std::string_view name) {
  WorkArea* a = area(n);
  return a ? a->fieldPos(name) : 0;
}

// With no table in area n the no-alias error is raised and its result returned.
Value Engine::fieldGet(int n, int pos) {
  WorkArea* a = area(n);
  if (!a) {
    auto e = makeError(EG_NOALIAS, 1002, W("Área de trabajo sin tabla"), "FIELDGET", driverName());
    e->canDefault = true;
    return raise(e);
  }
  return a->fieldGet(pos);
}

void Engine::fieldPut(int n, int pos, const Value& v) {
  WorkArea* a = area(n);
  if (!a) {
    auto e = makeError(EG_NOALIAS, 1002, W("Área de trabajo sin tabla"), "FIELDPUT", driverName());
    e->canDefault = true;
    raise(e);
    return;
  }
  a->fieldPut(pos, v);
}

// pos is 1-based; a missing area or out-of-range position gives 0.
char Engine::fieldType(int n, int pos) {
  WorkArea* a = area(n);
  if (!a || pos < 1 || pos > a->fieldCount()) return 0;
  return a->table().fields()[size_t(pos - 1)].type;
}

// ---------------------------------------------------------------- structures, append from

bool structureFromValue(const Value& v, std::vector<FieldInfo>& out) {
  out.clear();
  if (!v.isArray()) return false;
  for (auto& item : v.asArray()->items) {
    if (!item.isArray() || item.asArray()->items.size() < 3) return false;
    auto& it = item.asArray()->items;
    FieldInfo f;
    f.name = it[0].asString();
    std::string t = it[1].asString();
    f.type = t.empty() ? '?' : t[0];
    f.len = int(it[2].asInt());
    f.dec = it.size() > 3 ? int(it[3].asInt()) : 0;
    out.push_back(f);
  }
  return !out.empty();
}

Value structureToValue(const std::vector<FieldInfo>& fields) {
  std::vector<Value> items;
  for (auto& f : fields)
    items.push_back(Value::array({Value(f.name), Value(std::string(1, f.type)), Value(f.len), Value(f.dec)}));
  return Value::array(std::move(items));
}

// The source is opened shared and read-only, and only fields with the same name and type in both
// tables are copied.
long appendFrom(std::string_view file) {
  WorkArea* dst = currentArea();
  if (!dst) {
    auto e = makeError(EG_NOTABLE, 1035, W("No hay tabla en el área actual"), "__DBAPP", driverName());
    e->canDefault = true;
    raise(e);
    return 0;
  }
  std::string name(file);
  if (!hasExtension(name)) name += ".dbf";
  OpenOutcome out;
  auto src = Table::open(name, true, true, out);
  if (!src) {
    raiseOpen(out.status == OpenStatus::Damaged ? EG_CORRUPTION : EG_OPEN, out, "__DBAPP", false);
    return 0;
  }
  std::vector<std::pair<int, int>> map;  // source index, destination position
  for (size_t i = 0; i < src->fields().size(); ++i) {
    int d = dst->fieldPos(src->fields()[i].name);
    if (d && dst->table().fields()[size_t(d - 1)].type == src->fields()[i].type) map.push_back({int(i), d});
  }
  long n = 0;
  try {
    uint32_t count = src->recCount(true);
    // Deleted source records are skipped, so 10 records with 2 deleted give 8 appends; a failed
    // append stops the loop.
    for (uint32_t r = 1; r <= count; ++r) {
      src->readRecord(r);
      if (src->deleted()) continue;
      if (!dst->append(false)) break;
      for (auto [s, d] : map) dst->fieldPut(d, src->getField(s));
      ++n;
    }
  } catch (const Failure& e) {
    OpenOutcome o2;
    o2.message = e.description;
    o2.file = e.file;
    raiseOpen(e.genCode, o2, "__DBAPP", false);
  }
  // Records appended before a Failure are still committed and counted in the result.
  dst->commit();
  return n;
}

}  // namespace rt::dbf
