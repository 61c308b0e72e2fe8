/*
 * Coordinates maintenance of a shared set of tables. A one-byte semaphore file under the G_CAMINO
 * prefix marks maintenance as running, and rows in zqUsers let maintenance refuse to start while
 * other running programs hold theirs. A maintenance run first passes maintenanceAllowed, which
 * takes the semaphore through verifUsua. It then checks each table, repairing a torn record count
 * or setting the table aside, and packs and reindexes, skipping set-aside tables. Last it clears
 * the set-aside list and releases the semaphore. registerMaintenanceFunctions exposes these
 * routines to scripts by name.
 */
#include "tables/maintenance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "dbf/engine.h"
#include "dbf/lockmap.h"
#include "dbf/path.h"
#include "dbf/table.h"
#include "rt/error.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/dictionary.h"
#include "tables/netuse.h"
#include "tables/utils.h"

namespace rb {

using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

// Only a G_CAMINO variable holding a string is used; otherwise the prefix is empty and the
// semaphore and INI names stay relative.
std::string gCamino() {
  if (rt::varExists("G_CAMINO") && rt::getVar("G_CAMINO").isString()) return rt::getVar("G_CAMINO").asString();
  return {};
}

std::string semaphorePath() { return rt::dbf::pathForCreate(gCamino() + "ZQSemaph"); }

// Opens the semaphore read-write and alone: -1 when it cannot be had.
int openSemaphore(bool create) {
  std::string p = semaphorePath();
  // O_CREAT is added only on request, so semStatus and semCrash never create the file.
  int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  if (fd < 0) return -1;
  // The exclusive flock is non-blocking: when another open description holds it, the call fails at
  // once and the caller counts one failed try. The semaphore is held for as long as this
  // descriptor stays open.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Six core tables, in processing order; indexBases and packBases set their meter totals to 6 to
// match this count.
const std::vector<const char*>& mainNames() {
  static const std::vector<const char*> n = {"DatVehic", "DatPropi", "DatCondu", "CondxVeh", "DatEgre1", "DatIngr1"};
  return n;
}

// Terminal registration.
std::string gTerminal = "SERVIDOR.000";
// Descriptor on zqUsers kept open after registration; the row lock it carries lasts only while it
// stays open, and -1 means not registered.
int gTerminalFd = -1;

// Open-file-description locks belong to the descriptor rather than the process, so this lock
// survives the work area closing and ends only when fd is closed. F_OFD_SETLK fails at once
// instead of waiting.
bool ofdLock(int fd, int64_t start, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// A field name not in the table gives an empty Value instead of a read at position 0.
Value field(WorkArea* w, const char* name) {
  int p = w->fieldPos(name);
  return p > 0 ? w->fieldGet(p) : Value();
}

}  // namespace

// Answers the open descriptor as the handle. Each round allows tries attempts with no pause
// between them, and every open, lock or write failure costs one. When a round runs out the user
// chooses: answer 1 returns -1, any other answer starts a new round. With tries of 0 or less, the
// question comes at once.
long semLock(int tries) {
  for (;;) {
    int remaining = tries;
    while (remaining > 0) {
      bool exists = rt::dbf::pathExists(gCamino() + "ZQSemaph");
      int fd = openSemaphore(!exists);
      if (fd < 0) {
        --remaining;
        continue;
      }
      char c = 0;
      if (::pread(fd, &c, 1, 0) == 1 && c == '%')
        // A live holder keeps the file locked, so its mark is never read here: this one was
        // left by a run that stopped.
        prompts().msgInfo(rt::W("Un proceso anterior (automantenimiento o restauración) se detuvo sin terminar "
                                "y dejó el Semáforo en rojo.\r\nSe libera ahora para continuar."),
                          rt::W("Atención....."));
      // The '%' mark stays in the file if this process stops before semUnlock, which is what the
      // check above detects on the next run.
      c = '%';
      if (::pwrite(fd, &c, 1, 0) != 1) {
        ::close(fd);
        --remaining;
        continue;
      }
      return fd;
    }
    int answer = prompts().alert(rt::W("El Semáforo está en rojo"), {"Abandonar", "Seguir"}, rt::W("Atención....."), 1);
    if (answer == 1) return -1;
  }
}

// Clears the mark before closing so the next semLock finds none; closing releases the flock. Only
// the close result is answered, and negative handles (such as -1 from an abandoned semLock) answer
// false.
bool semUnlock(long handle) {
  if (handle < 0) return false;
  char c = 0;
  ssize_t w = ::pwrite(int(handle), &c, 1, 0);
  (void)w;
  return ::close(int(handle)) == 0;
}

// True means free. A missing file is free; a file whose flock cannot be had means a live holder
// and answers false; otherwise a '%' left by a stopped run also counts as taken.
bool semStatus() {
  if (!rt::dbf::pathExists(gCamino() + "ZQSemaph")) return true;
  int fd = openSemaphore(false);
  if (fd < 0) return false;
  char c = 0;
  bool taken = ::pread(fd, &c, 1, 0) == 1 && c == '%';
  ::close(fd);
  return !taken;
}

// Clears a leftover mark, only when no live holder has the flock; a missing file counts as done.
bool semCrash() {
  if (!rt::dbf::pathExists(gCamino() + "ZQSemaph")) return true;
  int fd = openSemaphore(false);
  if (fd < 0) return false;
  char c = 0;
  bool ok = ::pwrite(fd, &c, 1, 0) == 1;
  return ::close(fd) == 0 && ok;
}

const std::string& terminalName() { return gTerminal; }

// Claims a zqUsers row for this program and keeps it locked through gTerminalFd, answering the
// row's name or empty on failure. Once registered it just answers the current name.
std::string registerTerminal() {
  if (gTerminalFd >= 0) return gTerminal;
  const TableLayout* l = findLayout("zqUsers");
  std::string file = tableFileOf(*l);
  // held open shared, as a work area holds it, for the row locks below
  std::string path;
  rt::dbf::OpenOutcome out;
  int fd = rt::dbf::openForUse(file, true, false, out, path);
  if (fd < 0) return {};
  char host[64] = {};
  ::gethostname(host, sizeof host - 1);
  // This workstation's rows are named after the host: "HOSTNAM.0001", ".0002" for a second
  // program running at once on the same host.
  std::string base = rt::upper(std::string(host).substr(0, 7)) + ".";
  std::string name;

  int prev = engine().current();
  bool done = false;
  if (engine().use(true, file, "TERMREG", 1, false)) {
    WorkArea* w = rt::dbf::currentArea();
    // The file lock keeps other programs from claiming a row while this one chooses.
    bool locked = false;
    // Up to 100 tries 20 ms apart, about two seconds, before giving up on this registration.
    for (int i = 0; i < 100 && !(locked = w->lockFile()); ++i) ::usleep(20000);
    if (locked) {
      uint32_t mine = 0;
      uint32_t n = w->recCount();
      std::set<std::string> taken;
      // Stops at the first reusable row; every matching name seen before that goes into taken so a
      // new name will not clash.
      for (uint32_t r = 1; r <= n && !mine; ++r) {
        w->goTo(r);
        std::string t = rt::trimSpaces(field(w, "TERMINAL").asString());
        if (t.compare(0, base.size(), base) != 0) continue;
        taken.insert(t);
        // A row of this host whose lock can be had belongs to no running program: reuse it.
        if (ofdLock(fd, rt::dbf::lockmap::kRecordBase + r, F_WRLCK)) {
          mine = r;
          name = t;
        }
      }
      if (!mine) {
        // Picks the lowest unused four-digit suffix: with "WORKSTA.0001" taken it gives
        // "WORKSTA.0002". The cut to 12 characters matches 7 + 1 + 4.
        for (int i = 1; i <= 9999 && name.empty(); ++i) {
          char suffix[16];
          std::snprintf(suffix, sizeof suffix, "%04d", i);
          std::string candidate = (base + suffix).substr(0, 12);
          if (!taken.count(candidate)) name = candidate;
        }
        w->append(false);
        mine = w->recno();
        // The work area's own hold on the new row is let go so the separate descriptor can lock
        // it; if that lock still fails, registration fails.
        w->unlock(mine);
        if (!ofdLock(fd, rt::dbf::lockmap::kRecordBase + mine, F_WRLCK)) mine = 0;
      }
      if (mine) {
        w->goTo(mine);
        w->fieldPut(w->fieldPos("TERMINAL"), Value(name));
        w->fieldPut(w->fieldPos("ACTIVO"), Value("S"));
        w->commit();
        done = true;
      }
    }
    // Closing the work area ends its file lock; the row lock held through fd remains.
    engine().close(0);
  }
  engine().select(prev);
  // On failure the descriptor is closed and gTerminal keeps its previous value.
  if (!done) {
    ::close(fd);
    return {};
  }
  gTerminalFd = fd;
  gTerminal = name;
  return name;
}

// Drops the registration without touching the table: the row keeps ACTIVO "S" but is no longer
// locked, so otherTerminalActive ignores it and a later registerTerminal on this host can reuse
// it.
void detachTerminal() {
  if (gTerminalFd >= 0) ::close(gTerminalFd);
  gTerminalFd = -1;
  gTerminal = "SERVIDOR.000";
}

// Marks every row carrying this terminal's name inactive under one file-lock attempt, then closes
// the descriptor whether or not the table could be updated.
void unregisterTerminal() {
  if (gTerminalFd < 0) return;
  const TableLayout* l = findLayout("zqUsers");
  int prev = engine().current();
  if (engine().use(true, tableFileOf(*l), "TERMREG", 1, false)) {
    WorkArea* w = rt::dbf::currentArea();
    if (w->lockFile()) {
      for (w->goTop(); !w->eof(); w->skip(1))
        if (rt::trimSpaces(field(w, "TERMINAL").asString()) == gTerminal)
          w->fieldPut(w->fieldPos("ACTIVO"), Value("N"));
      w->commit();
    }
    engine().close(0);
  }
  engine().select(prev);
  ::close(gTerminalFd);
  gTerminalFd = -1;
  gTerminal = "SERVIDOR.000";
}

// Scans the current area, which verifUsua has opened on zqUsers, and moves its record pointer. It
// skips its own name, the unregistered default and rows not marked "S". A row whose lock can be
// taken is released at once and ignored; one whose lock fails counts as a running program.
bool otherTerminalActive() {
  WorkArea* w = rt::dbf::currentArea();
  if (!w) return false;
  std::string own = gTerminal.substr(0, 12);
  for (w->goTop(); !w->eof(); w->skip(1)) {
    std::string t = rt::trimSpaces(field(w, "TERMINAL").asString());
    if (t == own || t == "SERVIDOR.000") continue;
    if (rt::trimSpaces(field(w, "ACTIVO").asString()) != "S") continue;
    // A row nobody holds was left by a program that stopped: not an active terminal.
    uint32_t r = w->recno();
    if (w->lockRecord(r, false)) {
      w->unlock(r);
      continue;
    }
    return true;
  }
  return false;
}

void tellUsersActive() {
  prompts().alert(rt::W("Por favor reintente más tarde.;En el momento hay Usuarios usando el Sistema."), {"&Aceptar"},
                  rt::W("Atención....."), 1);
}

// Sets the public ZQUSERS variable, then refuses with kTerminalsRefused when zqUsers cannot be
// opened or another terminal is active. Otherwise it answers semLock with five tries per round: a
// descriptor, or -1 when abandoned.
long verifUsua() {
  rt::declarePublic("ZQUSERS");
  rt::setVar("ZQUSERS", Value("zqUsers"));
  if (!abrir("Tmp", "zqUsers", "S")) return kTerminalsRefused;
  if (otherTerminalActive()) {
    tellUsersActive();
    cerrar();
    return kTerminalsRefused;
  }
  cerrar();
  return semLock(5);
}

// Opens the table in a new area with mode 0 and builds one tag with condition "!Deleted()". It
// restores the previous selection and always answers 0, even when the open fails.
int indexa(const std::string& table, const std::string& indexFile, const std::string& key, const std::string& tag,
           bool unique) {
  int prev = engine().current();
  if (engine().use(true, table, "EL_FILE", 0, false) && !engine().netErr()) {
    if (WorkArea* w = rt::dbf::currentArea())
      w->orderCreate(indexFile, tag, key, nullptr, unique, "!Deleted()", nullptr, false);
    engine().close(0);
  }
  engine().select(prev);
  return 0;
}

namespace {
// Opens through netUse in the current area, with the file's base name as alias and shared set to
// false. The table is left open in that area and 0 is always answered.
int indexaVia(const std::string& table, const std::string& indexFile, const std::string& key, const std::string& tag,
              bool unique) {
  if (!netUse(table, rt::dbf::fileBaseName(rt::dbf::normalizeSlashes(table)), false, false, false, false)) return 0;
  if (WorkArea* w = rt::dbf::currentArea())
    w->orderCreate(indexFile, tag, key, nullptr, unique, "!Deleted()", nullptr, false);
  return 0;
}
}  // namespace

int indexaU(const std::string& table, const std::string& indexFile, const std::string& key, bool unique) {
  return indexaVia(table, indexFile, key, "", unique);
}

int indexaT(const std::string& table, const std::string& indexFile, const std::string& key, const std::string& tag,
            bool unique) {
  return indexaVia(table, indexFile, key, tag, unique);
}

void rebuildIndex(const TableLayout& layout) {
  std::string index = indexFileOf(layout);
  // Tables without an index file, or set aside by checkTables, are left untouched.
  if (index.empty() || setAside(tableFileOf(layout))) return;
  // The tags are built into a file beside the index, which replaces it only when whole:
  // a stop part-way leaves the old index as it was.
  std::string scratch = index + ".tmp~";
  std::string table = tableFileOf(layout);
  std::vector<WorkArea::NewTag> tags;
  // Each layout tag keeps its name, key and uniqueness and gets the condition "!Deleted()".
  for (const auto& t : layout.tags) tags.push_back({std::string(t.name), std::string(t.key), t.unique, "!Deleted()", false, nullptr, nullptr});
  int prev = engine().current();
  bool replaced = true;
  int os = 0;
  if (engine().use(true, table, "EL_FILE", 0, false) && !engine().netErr()) {
    // a scratch file left behind goes only now: the open has first finished the renames a
    // pack left pending, which may still name it
    if (rt::dbf::pathExists(scratch)) rt::dbf::eraseFile(scratch);
    if (WorkArea* w = rt::dbf::currentArea()) {
      w->orderCreate(scratch, tags);  // every tag from one read
      w->orderListClear();            // the scratch file is let go; the table stays held
    }
    // the new index replaces the old one before the table is let go: nobody writes to the
    // table in between, and whoever opens it afterwards finds the new index
    if (rt::dbf::pathExists(scratch) && !rt::dbf::renameFile(scratch, index, &os)) {
      rt::dbf::eraseFile(scratch);
      replaced = false;
    }
    engine().close(0);
  }
  engine().select(prev);
  // The error is raised only after the previous area is selected again, carrying the index path
  // and the OS code from renameFile.
  if (!replaced) {
    auto e = rt::makeError(rt::EG_WRITE, 1000 + rt::EG_WRITE, rt::W("No se puede reemplazar el archivo índice"),
                           "INDEXBASES", rt::dbf::driverName());
    e->fileName = index;
    e->osCode = os;
    e->canDefault = true;
    rt::raise(e);
  }
}

// Selects area 0, then rebuilds the six core tables' indexes in order, moving the meter from 1 to
// 6. Window messages are let through before each table so the display keeps updating.
Value indexBases(Meter& meter) {
  meter.setTotal(6);
  int prev = engine().current();
  engine().select(0);
  int i = 0;
  for (const char* n : mainNames()) {
    const TableLayout* l = findLayout(n);
    meter.set(++i);
    meter.setText("Reindexando " + tableFileOf(*l));
    prompts().letMessagesThrough();
    rebuildIndex(*l);
  }
  engine().select(prev);
  return Value();
}

// Packs the six core tables in order with the same meter steps; each pack result is not checked
// here.
Value packBases(Meter& meter) {
  meter.setTotal(6);
  int prev = engine().current();
  int i = 0;
  for (const char* n : mainNames()) {
    const TableLayout* l = findLayout(n);
    meter.set(++i);
    meter.setText("Compactando " + tableFileOf(*l));
    prompts().letMessagesThrough();
    paca(tableFileOf(*l));
  }
  engine().select(prev);
  return Value();
}

bool paca(const std::string& table) {
  // Mode "E" asks abrir for an exclusive open; a set-aside table or a failed open answers false
  // without a pack.
  if (setAside(table) || !abrir("EL_ALIAS", table, "E")) return false;
  bool packed = true;  // a pack that fails has said why through the error handler
  if (WorkArea* w = rt::dbf::currentArea()) packed = w->pack();
  cerrar();
  return packed;
}

// areaOf gives 0 when no area carries the alias, and then nothing is closed.
void regulaArea(std::string_view alias) {
  int a = engine().areaOf(rt::upper(alias));
  if (!a) return;
  prompts().msgInfo("Cierra", rt::W("Atención"));
  engine().close(a);
}

// Used after a seek: true when a record was found that is not the one being edited, whose number
// is in LREG. Example: LREG 12 and found record 30 gives true, found 12 gives false; LREG -1
// treats any match as a duplicate.
bool duplica() {
  WorkArea* w = rt::dbf::currentArea();
  if (!w || !w->found()) return false;
  Value lreg = rt::varExists("LREG") ? rt::getVar("LREG") : Value();
  return lreg.asInt() == -1 || int64_t(w->recno()) != lreg.asInt();
}

// Seeks the key in the current order, warns when duplica reports a clash and returns to the
// starting record either way; with no area it answers true.
bool chkDup(const Value& key, const std::string& label) {
  WorkArea* w = rt::dbf::currentArea();
  if (!w) return true;
  uint32_t start = w->recno();
  bool ok = true;
  w->seek(key, false, false);
  if (duplica()) {
    prompts().msgStop(label + " ya existe", rt::W("Atención.....!!!"));
    ok = false;
  }
  w->goTo(start);
  return ok;
}

// Works on the header fields at fixed offsets: a little-endian record count at byte 4, header
// length at 8 and record length at 10. It answers the number of records dropped, or -1 when
// nothing was repaired or the repair was undone.
long repairRecordCount(const std::string& table) {
  rt::dbf::OpenOutcome out;
  std::string path;
  int fd = rt::dbf::openForUse(table, false, false, out, path);
  if (fd < 0) return -1;
  auto le = [](const uint8_t* b, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[i];
    return v;
  };
  uint8_t h[12];
  struct stat st {};
  long lost = -1;
  uint32_t count = 0, whole = 0;
  int64_t end = 0;
  std::string tail;
  if (::pread(fd, h, sizeof h, 0) == ssize_t(sizeof h) && ::fstat(fd, &st) == 0) {
    count = le(h + 4, 4);
    uint32_t hdrLen = le(h + 8, 2), recLen = le(h + 10, 2);
    if (hdrLen > 32 && recLen > 1 && st.st_size >= int64_t(hdrLen)) {
      // Example: header length 322, record length 100, file size 1372 gives whole 10 and end 1322.
      // A count of 11 then gives lost 1 and keeps the 50 trailing bytes.
      whole = uint32_t((st.st_size - hdrLen) / recLen);
      end = int64_t(hdrLen) + int64_t(whole) * recLen;
      if (count > whole) {
        tail.resize(size_t(st.st_size - end));
        if (::pread(fd, tail.data(), tail.size(), end) == ssize_t(tail.size())) lost = long(count - whole);
      }
    }
  }
  auto writeCount = [&](uint32_t n) {
    uint8_t b[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    return ::pwrite(fd, b, 4, 4) == 4;
  };
  if (lost > 0) {
    // The whole records stay; the torn one after them goes, and the end-of-file mark follows them.
    const char eofMark = 0x1A;
    // The count is rewritten to whole, the file is cut to end and a 0x1A byte is written there, so
    // the example file becomes 1323 bytes.
    if (!writeCount(whole) || ::ftruncate(fd, end) != 0 || ::pwrite(fd, &eofMark, 1, end) != 1) lost = -1;
  }
  ::close(fd);
  if (lost <= 0) return lost < 0 ? -1 : 0;
  // The count was the only fault when the table now opens; otherwise it is put back as it was.
  if (rt::dbf::Table::open(table, false, false, out)) return lost;
  fd = rt::dbf::openForUse(table, false, false, out, path);
  if (fd >= 0) {
    // The original count, size and trailing bytes are written back over the end-of-file mark, so
    // the file returns to its former state.
    bool back = writeCount(count) && ::ftruncate(fd, end) == 0 &&
                ::pwrite(fd, tail.data(), tail.size(), end) == ssize_t(tail.size());
    (void)back;  // nothing more to try: the table stays set aside either way
    ::close(fd);
  }
  return -1;
}

namespace {
// Tables the running maintenance found damaged beyond repair: its steps pass them by.
std::set<std::string> gSetAside;
}  // namespace

// Comparison is case-insensitive because names are stored and looked up uppercased.
bool setAside(const std::string& table) { return gSetAside.count(rt::upper(table)) > 0; }

namespace {

// Opens each table alone before anything else touches it. A table whose header counts more
// records than the file holds is cut back to its whole records; any other damage is reported
// once and the table is set aside. Answers false when a table was set aside.
bool checkTables(const std::vector<const char*>& names) {
  // The list is rebuilt on each run, so tables set aside earlier get a fresh check.
  gSetAside.clear();
  for (const char* n : names) {
    const TableLayout* l = findLayout(n);
    std::string file = tableFileOf(*l);
    if (!rt::dbf::pathExists(file)) continue;
    rt::dbf::OpenOutcome out;
    // Only a Damaged outcome is handled; a table that opens, or fails for another reason, is left
    // to the later steps.
    if (rt::dbf::Table::open(file, false, false, out) || out.status != rt::dbf::OpenStatus::Damaged) continue;
    long lost = repairRecordCount(file);
    if (lost > 0) {
      prompts().msgInfo(rt::W("La tabla ") + file + rt::W(" estaba dañada: se conservaron sus registros completos y ") +
                            (lost == 1 ? rt::W("se perdió 1 registro incompleto")
                                       : rt::W("se perdieron ") + std::to_string(lost) + " registros incompletos") +
                            rt::W(". Sus índices se reconstruyen."),
                        rt::W("Atención....."));
      continue;
    }
    gSetAside.insert(rt::upper(file));
    std::string why = out.message.empty() ? std::string() : ":\r\n" + out.message;
    prompts().msgStop(rt::W("No se puede reparar el archivo ") + file + why + "\r\n\r\n" +
                          rt::W("Recupere la tabla desde una copia de seguridad con \"Recuperar Copia\" (Utilitarios, \"Respaldo de datos\")."),
                      rt::W("Atención....."));
  }
  return gSetAside.empty();
}

// The six core tables plus lookup tables, thirteen in all; these are the ones checked and packed
// by autoMantenNew.
const std::vector<const char*>& maintainedNames() {
  static const std::vector<const char*> n = {"DatVehic", "DatPropi", "DatCondu", "CondxVeh", "DatEgre1",
                                             "DatIngr1", "DatMarca", "DatLinea", "TipoIngr", "TipoEgre",
                                             "DatAsegu", "ClasifVh", "DatColor"};
  return n;
}

// Requires that areas 1 to 15 are all empty, that the user confirms, and that verifUsua yields a
// semaphore handle; handle is meaningful only when this answers true.
bool maintenanceAllowed(long& handle) {
  if (anyTableOpen()) {
    prompts().msgStop(rt::W("Cierre todos los procesos que estén en uso para proceder con automantenimiento."),
                      rt::W("Atención....."));
    return false;
  }
  if (prompts().alert("Proceder con Automantenimiento General ?", {"&Continuar", " &Salir  "}, rt::W("Atención"), 1) !=
      1)
    return false;
  handle = verifUsua();
  return handle != kTerminalsRefused && handle != -1;
}
}  // namespace

void autoMantenNew(Meter& meter) {
  long handle = 0;
  if (!maintenanceAllowed(handle)) return;
  bool whole = checkTables(maintainedNames());
  meter.show(true);
  // Thirty steps: 6 INI passes, 13 packs and 11 reindexes.
  meter.setTotal(30);
  int step = 0;
  auto next = [&](const std::string& label) {
    meter.set(++step);
    meter.setText(label);
    prompts().letMessagesThrough();
  };
  for (const char* n : mainNames()) {
    const TableLayout* l = findLayout(n);
    next("Procesando " + tableFileOf(*l));
    if (setAside(tableFileOf(*l))) continue;
    std::string ini = std::string(l->name) + ".INI";
    // creaFic is given the INI name, the table file and the path prefix; afterwards that INI file
    // and a .fpt file named after the layout are erased when present.
    creaFic(Value(ini), tableFileOf(*l), gCamino());
    if (rt::dbf::pathExists(ini)) rt::dbf::eraseFile(ini);
    if (rt::dbf::pathExists(std::string(l->name) + ".fpt")) rt::dbf::eraseFile(std::string(l->name) + ".fpt");
  }
  for (const char* n : maintainedNames()) {
    const TableLayout* l = findLayout(n);
    next("Compactando " + tableFileOf(*l));
    // A failed pack makes the run incomplete unless the table was already set aside, since
    // checkTables has reported those.
    if (!paca(tableFileOf(*l)) && !setAside(tableFileOf(*l))) whole = false;
  }
  // The reindex list is the maintained list without DatAsegu and ClasifVh.
  for (const char* n : {"DatVehic", "DatPropi", "DatCondu", "CondxVeh", "DatEgre1", "DatIngr1", "DatMarca", "DatLinea",
                        "TipoIngr", "TipoEgre", "DatColor"}) {
    const TableLayout* l = findLayout(n);
    next("Reindexando " + tableFileOf(*l));
    rebuildIndex(*l);
  }
  // The list is cleared before the semaphore is released, so later standalone packs and reindexes
  // do not skip tables.
  gSetAside.clear();
  semUnlock(handle);
  meter.setText(whole ? "Proceso terminado....." : rt::W("Proceso incompleto: vea los avisos de las tablas no tratadas."));
  meter.show(false);
}

void autoManten() {
  long handle = 0;
  if (!maintenanceAllowed(handle)) return;
  // Only the six core tables are checked here, and the outcome does not change the steps that
  // follow.
  checkTables(mainNames());
  msgMeter([](Meter& m) { return iniBases(m); }, "Procesando datos...", "Por favor espere");
  msgMeter([](Meter& m) { return packBases(m); }, "Procesando datos...", "Por favor espere.....");
  msgMeter([](Meter& m) { return indexBases(m); }, "Reindexando datos...", "Por favor espere.....");
  gSetAside.clear();
  semUnlock(handle);
}

void registerMaintenanceFunctions() {
  using rt::Args;
  // Without a numeric argument, each round of SEMLOCK allows 200 tries.
  rt::registerFunction("SEMLOCK", [](Args a) { return Value(semLock(a[0].isNumber() ? int(a[0].asInt()) : 200)); });
  rt::registerFunction("SEMUNLOCK", [](Args a) { return Value(semUnlock(long(a[0].asInt()))); });
  rt::registerFunction("SEMSTATUS", [](Args) { return Value(semStatus()); });
  rt::registerFunction("SEMCRASH", [](Args) { return Value(semCrash()); });
  rt::registerFunction("VERIFUSUA", [](Args) { return Value(verifUsua()); });
  rt::registerFunction("INDEXA", [](Args a) {
    return Value(indexa(a[0].asString(), a[1].asString(), a[2].asString(), a[3].asString(), a[4].asBool()));
  });
  rt::registerFunction("INDEXAU", [](Args a) {
    return Value(indexaU(a[0].asString(), a[1].asString(), a[2].asString(), a[3].asBool()));
  });
  rt::registerFunction("INDEXAT", [](Args a) {
    return Value(indexaT(a[0].asString(), a[1].asString(), a[2].asString(), a[3].asString(), a[4].asBool()));
  });
  rt::registerFunction("INDEXBASES", [](Args a) {
    return withMeter(a[0], a[1], [](Meter& m) { return indexBases(m); }, "Reindexando datos...", "Por favor espere.....");
  });
  rt::registerFunction("PACKBASES", [](Args a) {
    return withMeter(a[0], a[1], [](Meter& m) { return packBases(m); }, "Procesando datos...", "Por favor espere.....");
  });
  rt::registerFunction("PACA", [](Args a) { paca(a[0].asString()); return Value(); });
  rt::registerFunction("REGULAAREA", [](Args a) { regulaArea(a[0].asString()); return Value(); });
  rt::registerFunction("CHKDUP", [](Args a) { return Value(chkDup(a[0], a[1].asString())); });
  rt::registerFunction("DUPLICA", [](Args) { return Value(duplica()); });
  rt::registerFunction("AUTOMANTEN", [](Args) { autoManten(); return Value(); });
  rt::registerFunction("AUTOMANTENNEW", [](Args a) {
    // The maintenance page's meter; without one, the progress dialog stands in for it.
    return withMeter(a[0], Value(), [](Meter& m) { autoMantenNew(m); return Value(); }, "Procesando datos...",
                     "Por favor espere");
  });
}

}  // namespace rb
