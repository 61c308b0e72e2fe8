// Table engine against SQLite on the expense layout: bulk append, building the eight
// expense tags, random seeks, an ordered scan and monthly sums per group.
// Usage: dbf_bench [rows] [folder]   (defaults: 1000000, /tmp). Prints each phase with
// the ratio ours/SQLite against SQLite as it comes and with synchronous=OFF, whether
// the goals hold, then the peak memory of rebuilding the largest tag and of rebuilding
// the eight tags in one pass.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dbf/engine.h"
#include "rt/error.h"

using namespace rt;
using namespace rt::dbf;

namespace {

// Each pair is a tag name and its key expression. All eight go into one compound index file, and
// the monthly sums read the FechTipEgr key by character position.
const char* kTags[][2] = {{"FechEgre", "DtoS(FECH_EGR)"},
                          {"FechTipEgr", "DtoS(FECH_EGR)+TIP_EGR"},
                          {"TipoFech", "TIP_EGR+DtoS(FECH_EGR)"},
                          {"PlacaFech", "PLACA+DtoS(FECH_EGR)"},
                          {"FechPlca", "DtoS(FECH_EGR)+PLACA"},
                          {"PlaTipFec", "PLACA+TIP_EGR+DtoS(FECH_EGR)"},
                          {"TipoEgreso", "TIP_EGR"},
                          {"SubTEgreso", "SUBT_EGR"}};
// These are SQLite column lists in the same order as kTags, so index i answers the same question
// as tag i.
const char* kSqlIndexes[] = {"fech", "fech, tip", "tip, fech", "placa, fech", "fech, placa", "placa, tip, fech", "tip", "subt"};

// One generated expense. Its members fill the eleven table fields and the SQLite columns in the
// same order.
struct Row {
  int y, m, d;
  std::string placa, tip, subt, detalle, benef, formPag, obs;
  long km;
  double valor, galones;
};

// The fixed seed gives the same rows on every run, and both engines load this one vector. Days
// stop at 28, so every year, month and day drawn is a real date. Only every tenth row has an
// observation.
std::vector<Row> makeRows(long n) {
  std::mt19937 rng(42);
  std::vector<Row> rows;
  rows.reserve(size_t(n));
  const char* forms[] = {"Contado", "Cheque", "Tarjeta", "Credito"};
  for (long i = 0; i < n; ++i) {
    Row r;
    r.y = 2015 + int(rng() % 10);
    r.m = 1 + int(rng() % 12);
    r.d = 1 + int(rng() % 28);
    char b[16];
    // "%03u-%03u" always makes 7 characters, for example "042-317", which fits the buffer and the
    // 7-character PLACA field.
    std::snprintf(b, sizeof b, "%03u-%03u", unsigned(rng() % 1000), unsigned(rng() % 500));
    r.placa = b;
    unsigned g = rng() % 20;
    r.tip = "GRUPO DE GASTO " + std::to_string(g);
    r.subt = "SUBGRUPO " + std::to_string(g) + "-" + std::to_string(rng() % 5);
    r.detalle = "DETALLE DEL GASTO NUMERO " + std::to_string(i);
    r.benef = "BENEFICIARIO " + std::to_string(rng() % 3000);
    r.formPag = forms[rng() % 4];
    r.km = long(rng() % 900000);
    // Whole cents divided by 100 give two decimals, from 0.00 to 99999.99, within VALOR's N(12,2).
    r.valor = double(rng() % 10000000) / 100;
    r.galones = double(rng() % 100000) / 100;
    if (i % 10 == 0) r.obs = "Observaciones del gasto " + std::to_string(i) + ": revisar factura y soportes.";
    rows.push_back(std::move(r));
  }
  return rows;
}

// Returns seconds on the steady clock; only differences between two calls are used.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void check(int rc, sqlite3* db) {
  // SQLITE_DONE and SQLITE_ROW pass because step results go through here too. Any other code
  // prints SQLite's message and ends the whole process.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

void exec(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

// Builds the date as YYYYMMDD, so the text column sorts by date and its first six characters are
// the year and month used by GROUP BY.
std::string dtos(const Row& r) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d%02d%02d", r.y, r.m, r.d);
  return b;
}

// SQLite's commit syncs to disk by default; the engine's does not. Each phase is
// reported against SQLite as it comes and with PRAGMA synchronous=OFF (the same
// durability as ours); the goal, every ratio at most 1.0, is judged against the second.
struct Phase {
  const char* what;
  // Durations in seconds: ours, SQLite with its default syncing, and SQLite with synchronous=OFF.
  double ours, sql, sqlOff;
};

void report(const Phase& p) {
  // When SQLite's time is zero, the ratio prints as 0 instead of dividing by zero.
  std::printf("%-30s ours %8.3f s   sqlite %8.3f s  ratio %5.2f   sqlite sync off %8.3f s  ratio %5.2f\n", p.what,
              p.ours, p.sql, p.sql > 0 ? p.ours / p.sql : 0.0, p.sqlOff, p.sqlOff > 0 ? p.ours / p.sqlOff : 0.0);
  std::fflush(stdout);
}

// Runs f three times and keeps the shortest wall time. f must reset whatever it counts, because
// every pass writes the same captured variables.
double bestOf3(const std::function<void()>& f) {
  double t = 1e30;
  for (int pass = 0; pass < 3; ++pass) {
    double t0 = now();
    f();
    t = std::min(t, now() - t0);
  }
  return t;
}

struct SqlRun {
  // The counts and the sums map are kept so that the results can be compared with the engine's
  // after the run.
  double append = 0, tags = 0, seek = 0, scan = 0, sums = 0;
  long hits = 0, count = 0;
  // Each key is the six-digit year and month followed by the group text, the same form as the
  // engine's sums map.
  std::map<std::string, double> sums_;
};

// The same phases on SQLite, in a fresh database file.
SqlRun runSqlite(const std::string& file, bool syncOff, const std::vector<Row>& rows,
                 const std::vector<size_t>& picks) {
  SqlRun out;
  sqlite3* db;
  // Deleting the file first means every run starts from an empty database.
  std::filesystem::remove(file);
  check(sqlite3_open(file.c_str(), &db), db);
  exec(db, "PRAGMA journal_mode=DELETE");
  if (syncOff) exec(db, "PRAGMA synchronous=OFF");
  // Append time includes CREATE TABLE and the final COMMIT, matching the engine's timing, which
  // includes creating the table and its commit.
  double t0 = now();
  exec(db,
       "CREATE TABLE egre(fech TEXT, placa TEXT, tip TEXT, subt TEXT, detalle TEXT, kilometr INTEGER, benef TEXT, "
       "valor REAL, galones REAL, form_pag TEXT, observ TEXT)");
  // One transaction holds all inserts, so SQLite commits once rather than once per row.
  exec(db, "BEGIN");
  sqlite3_stmt* ins;
  check(sqlite3_prepare_v2(db, "INSERT INTO egre VALUES(?,?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db);
  for (auto& r : rows) {
    std::string d = dtos(r);
    // The date string d dies at the end of each iteration, so SQLITE_TRANSIENT makes SQLite copy
    // it. The row's own strings outlive the step, so SQLITE_STATIC binds them without a copy.
    sqlite3_bind_text(ins, 1, d.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, r.placa.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 3, r.tip.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 4, r.subt.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 5, r.detalle.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(ins, 6, r.km);
    sqlite3_bind_text(ins, 7, r.benef.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_double(ins, 8, r.valor);
    sqlite3_bind_double(ins, 9, r.galones);
    sqlite3_bind_text(ins, 10, r.formPag.c_str(), -1, SQLITE_STATIC);
    // A missing observation becomes NULL, as the engine leaves the memo field unwritten for those
    // rows.
    if (r.obs.empty()) sqlite3_bind_null(ins, 11);
    else sqlite3_bind_text(ins, 11, r.obs.c_str(), -1, SQLITE_STATIC);
    check(sqlite3_step(ins), db);
    // Resetting lets the same statement run for the next row; the next loop pass rebinds every
    // parameter.
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  exec(db, "COMMIT");
  out.append = now() - t0;

  t0 = now();
  exec(db, "BEGIN");
  for (int i = 0; i < 8; ++i) {
    // Index i is named "i" followed by its number and takes the column list kSqlIndexes[i].
    std::string sql = "CREATE INDEX i" + std::to_string(i) + " ON egre(" + kSqlIndexes[i] + ")";
    exec(db, sql.c_str());
  }
  exec(db, "COMMIT");
  out.tags = now() - t0;

  // reads inside one transaction too, so SQLite does not lock the file per statement
  exec(db, "BEGIN");
  sqlite3_stmt* sel;
  // This lookup on placa and date matches the engine's seek on PlacaFech. The "placa, fech" index
  // can serve it.
  check(sqlite3_prepare_v2(db, "SELECT rowid, valor FROM egre WHERE placa=? AND fech=? LIMIT 1", -1, &sel, nullptr), db);
  out.seek = bestOf3([&] {
    out.hits = 0;
    for (size_t p : picks) {
      const Row& r = rows[p];
      std::string d = dtos(r);
      sqlite3_bind_text(sel, 1, r.placa.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(sel, 2, d.c_str(), -1, SQLITE_TRANSIENT);
      // A row coming back counts as one hit. The picks are drawn from the inserted rows, so every
      // lookup should find one.
      if (sqlite3_step(sel) == SQLITE_ROW) ++out.hits;
      sqlite3_reset(sel);
    }
  });
  sqlite3_finalize(sel);
  double sum = 0;
  out.scan = bestOf3([&] {
    sum = 0;
    out.count = 0;
    // The statement is prepared inside each timed pass, so preparation counts in the scan time.
    check(sqlite3_prepare_v2(db, "SELECT valor FROM egre ORDER BY fech", -1, &sel, nullptr), db);
    while (sqlite3_step(sel) == SQLITE_ROW) {
      sum += sqlite3_column_double(sel, 0);
      ++out.count;
    }
    sqlite3_finalize(sel);
  });
  out.sums = bestOf3([&] {
    out.sums_.clear();
    // substr(fech,1,6) is the year and month, so each result row is one group in one month, sorted
    // by month and then group.
    check(sqlite3_prepare_v2(db,
                             "SELECT substr(fech,1,6), tip, sum(valor) FROM egre GROUP BY substr(fech,1,6), tip "
                             "ORDER BY 1, 2",
                             -1, &sel, nullptr),
          db);
    // The key is the month text joined to the group text; a repeated key would overwrite the
    // earlier value.
    while (sqlite3_step(sel) == SQLITE_ROW)
      out.sums_[std::string(reinterpret_cast<const char*>(sqlite3_column_text(sel, 0))) +
                reinterpret_cast<const char*>(sqlite3_column_text(sel, 1))] = sqlite3_column_double(sel, 2);
    sqlite3_finalize(sel);
  });
  // This ends the read transaction opened before the seeks.
  exec(db, "COMMIT");
  sqlite3_close(db);
  std::filesystem::remove(file);
  return out;
}

// Child mode: rebuild one tag from scratch and print the peak resident memory in KB.
long vmHwmKb() {
  // Reads the VmHWM line of /proc/self/status, the process's peak resident memory in KB. The
  // result stays 0 if the file cannot be opened or the line is missing.
  FILE* f = std::fopen("/proc/self/status", "r");
  long kb = 0;
  char line[256];
  while (f && std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
  if (f) std::fclose(f);
  return kb;
}

int rebuildChild(const std::string& dir) {
  // Prints each engine error's description to stderr; the handler returns false as its Value.
  setErrorHandler([](const ErrorPtr& e) -> Value {
    std::fprintf(stderr, "error: %s\n", e->description.c_str());
    return Value(false);
  });
  // Returns 1 without printing if the table cannot be opened, so the parent's sscanf finds nothing
  // and no memory line appears.
  if (!engine().use(true, dir + "/DatEgre1.dbf", "EG", 0, false)) return 1;
  // The peak is read after opening the table, so the difference from the second reading is the
  // growth caused by the index build.
  long before = vmHwmKb();
  // The index is built into its own Rebuild.cdx, with the same key and "!Deleted()" condition as
  // the PlaTipFec tag in DatEgr1x.cdx.
  currentArea()->orderCreate(dir + "/Rebuild.cdx", "PlaTipFec", "PLACA+TIP_EGR+DtoS(FECH_EGR)", nullptr, false,
                             "!Deleted()", nullptr, false);
  // The two figures go on one line in KB, before and after, for the parent to parse.
  std::printf("%ld %ld\n", before, vmHwmKb());
  engine().closeAll();
  return 0;
}

// Child mode: rebuild the eight tags in one pass and print the peak resident memory in KB.
int reindexChild(const std::string& dir) {
  setErrorHandler([](const ErrorPtr& e) -> Value {
    std::fprintf(stderr, "error: %s\n", e->description.c_str());
    return Value(false);
  });
  if (!engine().use(true, dir + "/DatEgre1.dbf", "EG", 0, false)) return 1;
  // Opening the compound file the parent built gives reindex all eight tags to rebuild.
  if (!currentArea()->orderListAdd(dir + "/DatEgr1x.cdx")) return 1;
  long before = vmHwmKb();
  currentArea()->reindex();
  std::printf("%ld %ld\n", before, vmHwmKb());
  engine().closeAll();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The parent reaches these child modes by running this same program again with the mode flag and
  // the folder.
  if (argc > 2 && std::string(argv[1]) == "--rebuild") return rebuildChild(argv[2]);
  if (argc > 2 && std::string(argv[1]) == "--reindex") return reindexChild(argv[2]);
  long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  std::string base = argc > 2 ? argv[2] : "/tmp";
  // The process id in the folder name keeps concurrent runs from sharing files.
  std::string dir = base + "/dbf_bench_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  setErrorHandler([](const ErrorPtr& e) -> Value {
    std::fprintf(stderr, "error: %s %s\n", e->description.c_str(), e->fileName.c_str());
    return Value(false);
  });
  std::printf("rows: %ld  folder: %s\n", n, dir.c_str());
  std::vector<Row> rows = makeRows(n);

  // ---- bulk append ----
  std::vector<FieldInfo> f = {{"FECH_EGR", 'D', 8, 0, 0},  {"PLACA", 'C', 7, 0, 0},      {"TIP_EGR", 'C', 60, 0, 0},
                              {"SUBT_EGR", 'C', 60, 0, 0}, {"DETALLE", 'C', 60, 0, 0},   {"KILOMETR", 'N', 10, 0, 0},
                              {"BENEFICIAR", 'C', 40, 0, 0}, {"VALOR", 'N', 12, 2, 0},  {"GALONES", 'N', 8, 2, 0},
                              {"FORM_PAG", 'C', 10, 0, 0}, {"OBSERV1", 'M', 10, 0, 0}};
  // Append time includes creating and opening the table and the final commit.
  double t0 = now();
  engine().create(dir + "/DatEgre1.dbf", f);
  engine().use(true, dir + "/DatEgre1.dbf", "EG", 0, false);
  WorkArea* a = currentArea();
  for (auto& r : rows) {
    a->append();
    // Field numbers 1 to 11 follow the order of f; field 11 is the memo.
    a->fieldPut(1, Value::date(r.y, r.m, r.d));
    a->fieldPut(2, Value(r.placa));
    a->fieldPut(3, Value(r.tip));
    a->fieldPut(4, Value(r.subt));
    a->fieldPut(5, Value(r.detalle));
    a->fieldPut(6, Value(static_cast<long long>(r.km)));
    a->fieldPut(7, Value(r.benef));
    a->fieldPut(8, Value::num(r.valor, 2));
    a->fieldPut(9, Value::num(r.galones, 2));
    a->fieldPut(10, Value(r.formPag));
    // The memo is written only for rows that have an observation.
    if (!r.obs.empty()) a->fieldPut(11, Value(r.obs));
  }
  a->commit();
  double oursAppend = now() - t0;

  // ---- the eight tags ----
  t0 = now();
  // Each call adds one tag to the same DatEgr1x.cdx; the timing covers all eight calls in turn.
  for (auto& t : kTags) a->orderCreate(dir + "/DatEgr1x.cdx", t[0], t[1], nullptr, false, "!Deleted()", nullptr, false);
  double oursTags = now() - t0;
  // the same eight tags rebuilt from one read of the table, sorted on one core and on all
  setSortThreads(1);
  t0 = now();
  a->reindex();
  double oursOnePass1 = now() - t0;
  setSortThreads(0);
  t0 = now();
  a->reindex();
  double oursOnePassAll = now() - t0;

  // The read phases run three times each, for both engines; the best time counts
  // (the machine is shared, single runs are noisy).
  // ---- random seeks on PlacaFech ----
  std::mt19937 rng(99);
  // 100,000 row indexes from seed 99, repeats allowed; the same picks are passed to both SQLite
  // runs.
  std::vector<size_t> picks(100000);
  for (auto& p : picks) p = rng() % rows.size();
  a->setOrder(a->orderNumber("PlacaFech"));
  long hits = 0;
  double oursSeek = bestOf3([&] {
    hits = 0;
    for (size_t p : picks) {
      const Row& r = rows[p];
      // The key is the plate followed by YYYYMMDD, the layout of PlacaFech's key. The seek's
      // result is added to hits, so each found key adds one.
      hits += a->seek(Value(r.placa + dtos(r)), false, false);
    }
  });

  // ---- ordered scan on FechEgre ----
  a->setOrder(a->orderNumber("FechEgre"));
  long count = 0;
  double sum = 0;
  double oursScan = bestOf3([&] {
    sum = 0;
    count = 0;
    for (a->goTop(); !a->eof(); a->skip(1)) {
      // Field 8 is VALOR.
      sum += a->fieldGet(8).asDouble();
      ++count;
    }
  });

  // ---- monthly sums per group over FechTipEgr ----
  a->setOrder(a->orderNumber("FechTipEgr"));
  std::map<std::string, double> sums;
  // The position is looked up by name here, while the scan above uses field number 8.
  int fVal = a->fieldPos("VALOR");
  double oursSums = bestOf3([&] {
    sums.clear();
    // the order runs by date: gather one month's groups, then move them to the result;
    // month and group come from the order's key (DtoS + TIP_EGR), the amount from the record
    int month = -1;
    // std::less<> lets find take the string_view key below without first building a std::string.
    std::map<std::string, double, std::less<>> cur;
    // Writes the current month as six digits ahead of each group's text and adds that group's
    // total into sums, then empties cur for the next month.
    auto spill = [&] {
      char b[8];
      // For example, month 201503 prints as "201503"; 8 bytes hold the six digits and the
      // terminator.
      std::snprintf(b, sizeof b, "%06d", month);
      for (auto& [tip, v] : cur) sums[b + tip] += v;
      cur.clear();
    };
    for (a->goTop(); !a->eof(); a->skip(1)) {
      const std::string& k = a->currentKey();
      int ym = 0;
      // The first six key characters are the year and month; for example, "20150317..." gives ym =
      // 201503.
      for (int i = 0; i < 6; ++i) ym = ym * 10 + (k[size_t(i)] - '0');
      if (ym != month) {
        // month is -1 only before the first record, so nothing is written until a month has been
        // gathered.
        if (month >= 0) spill();
        month = ym;
      }
      // Everything after the eight date characters is the group part of the key, exactly as the
      // key stores it.
      std::string_view tip(k.data() + 8, k.size() - 8);
      auto it = cur.find(tip);
      if (it == cur.end()) it = cur.emplace(std::string(tip), 0.0).first;
      it->second += a->fieldGet(fVal).asDouble();
    }
    // The last month is still in cur when the scan ends, so it is written here.
    if (month >= 0) spill();
  });
  // Closes the table and its index before SQLite runs and before the child processes reopen the
  // same files.
  engine().closeAll();

  // Both runs get a fresh database file and the same rows and picks; only "full" keeps SQLite's
  // default syncing.
  SqlRun full = runSqlite(dir + "/egresos.sqlite", false, rows, picks);
  SqlRun off = runSqlite(dir + "/egresos_off.sqlite", true, rows, picks);
  // The three tag-building rows are all compared with SQLite's one CREATE INDEX phase.
  Phase phases[] = {{"bulk append", oursAppend, full.append, off.append},
                    {"build 8 tags / indexes", oursTags, full.tags, off.tags},
                    {"8 tags in one pass, 1 core", oursOnePass1, full.tags, off.tags},
                    {"8 tags in one pass, all cores", oursOnePassAll, full.tags, off.tags},
                    {"100,000 seeks on PlacaFech", oursSeek, full.seek, off.seek},
                    {"ordered scan on FechEgre", oursScan, full.scan, off.scan},
                    {"monthly sums per group", oursSums, full.sums, off.sums}};
  std::string missed;
  for (auto& p : phases) {
    report(p);
    // A phase counts as missed only against the synchronous=OFF run; a zero SQLite time skips the
    // check.
    if (p.sqlOff > 0 && p.ours / p.sqlOff > 1.0) missed += std::string(missed.empty() ? "" : ", ") + p.what;
  }
  // These lines print only when the engines disagree. Hits are also checked against the number of
  // picks, since every pick names an existing row.
  if (hits != full.hits || hits != long(picks.size())) std::printf("  (hits: ours %ld, sqlite %ld)\n", hits, full.hits);
  if (count != full.count) std::printf("  (rows: ours %ld, sqlite %ld)\n", count, full.count);
  if (sums.size() != full.sums_.size()) std::printf("  (groups: ours %zu, sqlite %zu)\n", sums.size(), full.sums_.size());
  std::printf("goal, every ratio against SQLite with synchronous=OFF at most 1.0: %s%s\n", missed.empty() ? "met" : "missed in ",
              missed.c_str());

  // Each one-pass time must be at most half of SQLite's index time; for example, 4.0 s for SQLite
  // allows up to 2.0 s.
  for (auto [cores, secs] : {std::pair<const char*, double>{"1 core", oursOnePass1}, {"all cores", oursOnePassAll}})
    std::printf("goal, the one-pass build of the 8 tags (%s) at most 0.5 x SQLite with synchronous=OFF: %s "
                "(ratio %.2f)\n",
                cores, secs <= 0.5 * off.tags ? "met" : "missed", off.tags > 0 ? secs / off.tags : 0.0);

  // ---- peak memory of a rebuild, in a fresh process ----
  auto peakOf = [&](const char* mode, const char* what, double keyBytes) {
    int pfd[2];
    // If the pipe cannot be made, this measurement is skipped with no output.
    if (pipe(pfd) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
      // The child's stdout becomes the pipe. Re-running /proc/self/exe starts a fresh process
      // image, so its peak memory does not include the parent's rows. _exit(127) runs only if
      // execl fails.
      dup2(pfd[1], 1);
      execl("/proc/self/exe", argv[0], mode, dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // The parent closes its write end so that read returns 0 rather than blocking when the child
    // exits without writing.
    close(pfd[1]);
    char buf[128] = {0};
    // One read of at most 127 bytes, which leaves the final zero of buf as the terminator.
    ssize_t got = read(pfd[0], buf, sizeof buf - 1);
    close(pfd[0]);
    waitpid(pid, nullptr, 0);
    long before = 0, after = 0;
    if (got > 0 && std::sscanf(buf, "%ld %ld", &before, &after) == 2) {
      // Peak KB times 1024 over key bytes; for example, 150,000 KB against 1,000,000 rows of 75
      // key bytes gives 153.6 MB / 75 MB = 2.05.
      std::printf("%s: peak RSS %.1f MB (%.1f MB before it), key bytes %.1f MB, "
                  "ratio peak/keys %.2f, growth/keys %.2f\n",
                  what, after / 1024.0, before / 1024.0, keyBytes / 1048576.0, (after * 1024.0) / keyBytes,
                  ((after - before) * 1024.0) / keyBytes);
    }
  };
  // PlaTipFec's key is PLACA (7) + TIP_EGR (60) + the date text (8), or 75 bytes per row.
  peakOf("--rebuild", "rebuild of PlaTipFec", double(n) * (7 + 60 + 8));
  // key lengths of the eight tags: 8, 68, 68, 15, 15, 75, 60, 60
  peakOf("--reindex", "one-pass rebuild of the 8 tags", double(n) * (8 + 68 + 68 + 15 + 15 + 75 + 60 + 60));
  std::filesystem::remove_all(dir);
  return 0;
}
