/*
 * Installs the program's error handler and keeps the error log. errorDialog answers some errors
 * quietly: division by zero, and refused opens or append locks that may default. For the rest it
 * builds a text report of the program, call stack, system, open tables, classes and memory,
 * appends it to the Error table, and shows the error dialog through prompts(). The user's choice
 * becomes the handler's answer: retry, omit, or commit everything, close it and exit. File-level
 * hooks let the GUI replace the exit, the printer, the trace writer and the message-loop query.
 */
#include "tables/errorsys.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dbf/engine.h"
#include "dbf/path.h"
#include "rt/clock.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/object.h"
#include "rt/ops.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/loaders.h"
#include "tables/netuse.h"
#include "tables/prompts.h"
#include "tables/varpubli.h"

namespace rb {

using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

// Either this flag or a true answer from gLoopQuery makes messageLoopRunning true, and only then
// can a retry continue instead of ending the program.
bool gLoopRunning = false;
std::function<bool()> gLoopQuery;  // the GUI's own answer, once installed
// True while errorDialog builds and shows its dialog, so an error raised inside that work ends the
// program instead of opening a second dialog.
bool gInHandler = false;
// Replaceable through setProgramExit; both exit paths in this file go through it.
std::function<void(int)> gExit = [](int code) { std::exit(code); };
// Empty until setErrorPrinter is called; until then impError prints nothing and goes straight to
// finRep.
std::function<void(const std::string&, const std::vector<std::string>&)> gPrinter;
std::function<void(const std::string&)> gTrace = [](const std::string& s) {
  std::fprintf(stderr, "%s\n", rt::cp1252ToUtf8(s).c_str());
};

const char* kCrLf = "\r\n";

// Right-aligns v in width columns without ever cutting it: 1234 at width 3 stays "1234".
std::string num(long long v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*lld", width, v);
  return buf;
}

// Pads or cuts s to exactly w characters.
std::string padR(std::string s, size_t w) {
  s.resize(std::max(s.size(), w), ' ');
  return s.substr(0, w);
}

// Picture "9,999,999" / "99999": right-aligned, thousands separated when asked.
std::string picture(long long v, int digits, bool commas) {
  // Digits are grouped from the right, and the sign is never separated: -123 stays "-123", and
  // -1234567 gives "-1,234,567". With commas the width gains one column per group, so 7 digits
  // give 9 columns. A number that does not fit is printed as that many asterisks, e.g. 12345678 at
  // 7 digits.
  std::string d = std::to_string(v);
  if (commas) {
    std::string g;
    int c = 0;
    for (auto it = d.rbegin(); it != d.rend(); ++it) {
      if (c && c % 3 == 0 && *it != '-') g.insert(g.begin(), ',');
      g.insert(g.begin(), *it);
      ++c;
    }
    d = g;
  }
  int width = commas ? digits + (digits - 1) / 3 : digits;
  if (int(d.size()) > width) return std::string(size_t(width), '*');
  return std::string(size_t(width) - d.size(), ' ') + d;
}

// Day-month-year with four-digit year, e.g. "05-03-2024" style ordering.
std::string nowDate() {
  std::tm tm = rt::localTime();
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return buf;
}

rt::Date todayDate() {
  std::tm tm = rt::localTime();
  return Value::date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).asDate();
}

std::string nowTime() { return rt::timeOfDay(); }

// Strings are quoted, objects shown by class name (NIL for a null object), arrays by their length,
// and everything else through valueText.
std::string describe(const Value& v) {
  switch (v.type()) {
    case rt::Type::String: return "\"" + v.asString() + "\"";
    case rt::Type::Object: return "Class: " + (v.asObject() ? v.asObject()->className() : std::string("NIL"));
    case rt::Type::Array: return "Len: " + num(long(v.asArray()->items.size()), 4);
    default: return valueText(v);
  }
}

std::string letter(const Value& v) { return std::string(1, v.typeLetter()); }

// Answers the number after key on the matching line of /proc/self/status, in the kB the kernel
// reports there; 0 when the key is missing.
long long statusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key));
  return 0;
}

long long meminfoKb(const char* key) {
  std::ifstream f("/proc/meminfo");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key));
  return 0;
}

// Answers the model name from /proc/cpuinfo, or the machine field of uname when no such line
// exists.
std::string cpuType() {
  std::ifstream f("/proc/cpuinfo");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("model name", 0) == 0) {
      size_t p = line.find(':');
      return p == std::string::npos ? line : line.substr(p + 2);
    }
  struct utsname u {};
  uname(&u);
  return u.machine;
}

// Every numeric entry of /proc, paired with its command name and sorted by pid. An entry whose
// comm file cannot be read, for example a process that has just ended, is left out.
std::vector<std::pair<int, std::string>> processes() {
  std::vector<std::pair<int, std::string>> out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream f(std::string("/proc/") + e->d_name + "/comm");
    std::string name;
    if (std::getline(f, name)) out.push_back({pid, name});
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// The call frames from the function where the error arose outwards.
std::vector<rt::CallFrame> frames(int skip) {
  // Walks from the innermost frame outwards after leaving out skip frames. It covers at most 72
  // positions (levels 2 to 73) and drops unnamed frames.
  const auto& st = rt::callStack();
  std::vector<rt::CallFrame> v;
  for (int i = int(st.size()) - 1 - skip, level = 2; i >= 0 && level <= 73; --i, ++level)
    if (!st[size_t(i)].name.empty()) v.push_back(st[size_t(i)]);
  return v;
}

std::string stackLine(const rt::CallFrame& f) {
  std::string s = "   Llamado por " + f.name + "(" + std::to_string(f.line) + ")";
  // For a frame whose name contains EJECUTAR, the line comes from the nLinEjec of the object in
  // OAPEJEC, read under protect. A positive line adds the report name from G_REP and that line
  // number; 0 or less adds nothing.
  if (f.name.find("EJECUTAR") != std::string::npos && rt::varExists("OAPEJEC")) {
    Value ap = rt::getVar("OAPEJEC");
    long long line = 0;
    if (ap.isObject() && ap.asObject()) {
      Value n;
      rt::protect([&] { n = ap.asObject()->get("nLinEjec"); });
      line = n.asInt();
    }
    if (line > 0) {
      std::string rep = rt::varExists("G_REP") ? rt::getVar("G_REP").asString() : std::string();
      s += "  : " + rep + " - Lin.: " + num(line, 10);
    }
  }
  return s;
}

void commitAll() { engine().commitAll(); }

// Commits, then closes every area and selects area 1 before exiting with code 1 through gExit.
void closeAllAndExit() {
  commitAll();
  engine().closeAll();
  engine().select(1);
  gExit(1);
}

// Appends an entry to the log: its name (ANSI) and its text (OEM). Any error on the way only
// abandons the logging.
bool appendLog(const std::string& name, const std::string& oemText) {
  int prev = engine().current();
  bool logged = false;
  // While logging, a temporary handler turns any error into a break out of the protected block, so
  // a failure in the log itself does not reach the error dialog. The previous handler and the
  // previous area are restored either way.
  auto previous = rt::setErrorHandler([](const rt::ErrorPtr&) -> Value { rt::doBreak(); });
  rt::protect([&] {
    if (!abreError()) return;
    WorkArea* w = rt::dbf::currentArea();
    if (!w->append(true)) return;
    w->lockRecord(w->recno(), false);
    std::tm tm = rt::localTime();
    w->fieldPut(w->fieldPos("FECHA"), Value::date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    w->fieldPut(w->fieldPos("HORA"), Value(nowTime()));
    // The ERROR field is 50 characters wide, as abreError creates it, so the name is cut to fit.
    w->fieldPut(w->fieldPos("ERROR"), Value(name.substr(0, 50)));
    w->fieldPut(w->fieldPos("TEXTO"), Value(oemText));
    w->commit();
    w->unlock(0);
    // The log area is closed after each entry, so it does not stay open.
    engine().close(w->number());
    logged = true;
  });
  rt::setErrorHandler(previous);
  engine().select(prev);
  return logged;
}

void logError(const rt::Error& e, const ErrorReport& r) { appendLog(errorMessage(e), r.text); }

}  // namespace

// Notes arrive in ANSI and are stored in OEM, like the text of error reports.
bool logNote(const std::string& name, const std::string& text) { return appendLog(name, rt::cp1252ToCp850(text)); }

void setMessageLoopRunning(bool running) { gLoopRunning = running; }
void setMessageLoopQuery(std::function<bool()> query) { gLoopQuery = std::move(query); }
bool messageLoopRunning() { return gLoopRunning || (gLoopQuery && gLoopQuery()); }
void setProgramExit(std::function<void(int)> fn) { gExit = std::move(fn); }
void setErrorPrinter(std::function<void(const std::string&, const std::vector<std::string>&)> fn) {
  gPrinter = std::move(fn);
}
void setTraceWriter(std::function<void(const std::string&)> fn) { gTrace = std::move(fn); }

std::string errorMessage(const rt::Error& e) {
  std::string s;
  if (e.osCode) s = "(DOS Error " + std::to_string(e.osCode) + ") ";
  else s = e.severity > rt::ES_WARNING ? std::string("Error ") : rt::W("Atención ");
  s += e.subSystem.empty() ? "???" : e.subSystem;
  s += e.subCode ? "/" + std::to_string(e.subCode) : std::string("/???");
  if (!e.description.empty()) s += "  " + e.description;
  if (!e.fileName.empty()) s += ": " + e.fileName;
  else if (!e.operation.empty()) s += ": " + e.operation;
  return s;
}

// Builds the report as a list of lines. printEnd marks the end of the program section, so the
// printable text is that section, a blank line and the call lines, while the full text holds all
// eight sections. Both texts are joined with CRLF and converted to OEM. skip is the number of
// innermost frames left out of the call and variable sections.
ErrorReport buildErrorReport(const rt::Error& e, int skip) {
  ErrorReport r;
  std::vector<std::string> l;
  auto add = [&](const std::string& s) { l.push_back(s); };
  // 1. The program.
  add(rt::W("Aplicación:"));
  add("===========");
  std::string prog = rt::programPath();
  std::error_code ec;
  auto size = std::filesystem::file_size(prog, ec);
  struct rlimit rl {};
  getrlimit(RLIMIT_NOFILE, &rl);
  add("   Path y nombre: " + prog);
  // The picture's seven digits, widened for a program file of ten megabytes or more.
  long long bytes = ec ? 0 : (long long)size;
  add("   Tam.: " + picture(bytes, std::max(7, int(std::to_string(bytes).size())), true) + " bytes");
  add(rt::W("   Máximo de ficheros abiertos: ( SetHandleCount() ) ") + num((long long)rl.rlim_cur, 3));
  add(rt::W("   Error ocurrido el día: ") + nowDate() + ", a la hora: " + nowTime());
  add("   Nombre del error: " + errorMessage(e));
  if (e.hasArgs) {
    add("   Args:");
    for (size_t i = 0; i < e.args.size(); ++i)
      add("     [" + num(long(i + 1), 4) + "] = " + letter(e.args[i]) + "   " + valueText(e.args[i]));
  }
  size_t printEnd = l.size();
  // 2. The calls.
  auto fr = frames(skip);
  add("");
  add("Llamadas a funciones");
  add("====================");
  for (const auto& f : fr) {
    add(stackLine(f));
    // Each call line is also kept apart, for the dialog and the printout.
    r.stackLines.push_back(l.back());
  }
  // 3. The system.
  add("");
  add("Sistema");
  add("=======");
  add("   CPU tipo: " + cpuType());
  long long freeKb = meminfoKb("MemAvailable:");
  long long totalKb = meminfoKb("MemTotal:");
  add("   Memoria: " + std::to_string(freeKb) + " (" + std::to_string(freeKb / 1024) + " megas)");
  add("");
  // Free memory as a whole percentage of the total, e.g. 2048000 of 8192000 kB gives 25. The same
  // value fills all three resource lines, and it is 0 when the total is unknown.
  std::string pct = totalKb ? std::to_string(freeKb * 100 / totalKb) : std::string("0");
  add("   Recursos libres .....: % " + pct);
  add("        GDI  recursos ..: % " + pct);
  add("        Usuarios recurs.: % " + pct);
  add("");
  struct utsname u {};
  uname(&u);
  int v[4] = {0, 0, 0, 0};
  // The kernel release fills the first three numbers and the fourth stays 0, so release 5.15.0
  // prints " 5.15,  0. 0".
  std::sscanf(u.release, "%d.%d.%d", &v[0], &v[1], &v[2]);
  add("   Version de Windows y MS-Dos: " + num(v[0], 2) + "." + num(v[1], 2) + ", " + num(v[2], 2) + "." +
      num(v[3], 2));
  auto procs = processes();
  add("   Total de aplicaciones WIN ejecutandose: " + num(long(procs.size()), 3));
  for (const auto& [pid, name] : procs) add("    " + num(pid, 3) + " " + name);
  // 4. Variables.
  add("");
  add("Variables en uso");
  add("================");
  add("   Programa      Tipo   Valor");
  add("   ==========================");
  for (const auto& f : fr) {
    add("   " + f.name);
    for (size_t i = 0; i < f.params.size(); ++i)
      add("     Param " + num(long(i + 1), 3) + ":    " + letter(f.params[i]) + "    " + describe(f.params[i]));
  }
  // 5. Table drivers.
  add("");
  add("Linked RDDs");
  add("===========");
  add(std::string("   ") + rt::dbf::kDriverName);
  // 6. Open tables.
  add("");
  add("Ficheros en uso");
  add("===============");
  // Each open area from 1 to 255 gets its alias, with the current area marked "=>", then its
  // position and end flags. It also lists up to 15 orders that have a key, with the active one
  // marked, and up to 8 relations whose child area is open.
  for (int a = 1; a <= 255; ++a) {
    WorkArea* w = engine().area(a);
    if (!w) continue;
    add("");
    add(num(a, 3) + ": " + (a == engine().current() ? "=> " : "   ") + padR(w->alias(), 15) + std::string(20, ' ') +
        "RddName: " + rt::dbf::kDriverName);
    add("     ==============================");
    add("     RecNo    RecCount    BOF   EOF");
    add("    " + picture(w->recno(), 5, false) + "      " + picture(w->recCount(), 5, false) + "      " +
        (w->bof() ? ".T." : ".F.") + "   " + (w->eof() ? ".T." : ".F."));
    add("");
    add("     Indices in uso " + std::string(23, ' ') + "TagName");
    add("     ------------------------------------- -------");
    for (int o = 1; o <= 15 && o <= w->orderCount(); ++o)
      if (!w->orderKey(o).empty())
        add(std::string(8, ' ') + (o == w->order() ? "=> " : "   ") + padR(w->orderKey(o), 35) + w->orderName(o));
    add("");
    add("     Relaciones en uso");
    int i = 0;
    for (const auto& rel : w->relations()) {
      if (++i > 8) break;
      WorkArea* c = engine().area(rel.child);
      if (!c) continue;
      add(std::string(8, ' ') + num(i, 10) + ": " + "TO " + rel.text + " INTO " + c->alias());
    }
  }
  // 7. Classes.
  add("");
  add("Clases en uso:");
  add("===============");
  for (const rt::ClassInfo* c : rt::ClassInfo::all()) add("   " + num(c->number(), 3) + " " + c->name());
  // 8. Memory.
  struct rlimit stack {};
  getrlimit(RLIMIT_STACK, &stack);
  // The status values are in kB; multiplying by 1024 gives bytes.
  long long data = statusKb("VmData:") * 1024, stk = statusKb("VmStk:") * 1024, exe = statusKb("VmExe:") * 1024;
  add("");
  add(rt::W("Análisis de Memoria"));
  add("===================");
  add(rt::W("   Memoria estática:"));
  add("      Segmento de datos: 64k");
  add(rt::W("      Tamaño inicial:       ") + std::to_string(exe) + " bytes  (SYMP=" +
      std::to_string(rt::functionNames().size()) + ", Stack=" + std::to_string(stk) + ", Heap=" +
      std::to_string(data) + ")");
  // Prints -1 when the stack limit is unlimited.
  add("      Pila disponible:      " +
      std::to_string(stack.rlim_cur == RLIM_INFINITY ? -1LL : (long long)stack.rlim_cur) + " bytes");
  add("      0 Static variables: 0 bytes");
  add("");
  add(rt::W("   Memoria dinámica consumida:"));
  add("      Valor actual  : " + std::to_string(statusKb("VmRSS:") * 1024) + " bytes");
  add(rt::W("      Valor más alto: ") + std::to_string(statusKb("VmHWM:") * 1024) + " bytes");

  std::string text, print;
  for (size_t i = 0; i < l.size(); ++i) text += l[i] + kCrLf;
  for (size_t i = 0; i < printEnd; ++i) print += l[i] + kCrLf;
  print += kCrLf;
  for (const auto& s : r.stackLines) print += s + kCrLf;
  r.text = rt::cp1252ToCp850(text);
  r.printText = rt::cp1252ToCp850(print);
  return r;
}

// Opens the Error log table with its index, creating either one if it is missing, and leaves it as
// the current area. The files go in an Error folder under the working directory. If that folder
// cannot be created, the user is told and the folder name is dropped from the paths. An area
// already aliased ERROR is simply selected. Answers false when the table cannot be created or
// opened.
bool abreError() {
  namespace fs = std::filesystem;
  std::string folder = "Error";
  std::string host = rt::hostPath(folder);
  if (!fs::is_directory(host)) {
    std::error_code ec;
    fs::create_directory(fs::current_path() / "Error", ec);
    if (ec) {
      std::string full = (fs::current_path() / "Error").string();
      prompts().msgInfo("NO se pudo crear " + full + "\n" + rt::W("se usará el directorio ") +
                            full.substr(0, full.size() >= 6 ? full.size() - 6 : 0),
                        rt::W("Atención"));
      folder.clear();
    }
  }
  std::string base = folder.empty() ? std::string() : folder + "\\";
  std::string table = base + "Error.Dbf", index = base + "Error.cdx";
  if (!rt::dbf::pathExists(table)) {
    std::vector<rt::dbf::FieldInfo> f(4);
    f[0].name = "FECHA"; f[0].type = 'D'; f[0].len = 8;
    f[1].name = "HORA"; f[1].type = 'C'; f[1].len = 8;
    f[2].name = "ERROR"; f[2].type = 'C'; f[2].len = 50;
    f[3].name = "TEXTO"; f[3].type = 'M'; f[3].len = 10;
    if (!engine().create(table, f)) return false;
  }
  if (!rt::dbf::pathExists(index)) {
    int prev = engine().current();
    if (engine().use(true, table, "ERRORIDX", 0, false)) {
      // The key is the DtoS date followed by the time, so entries sort by when they happened;
      // showError seeks on today's DtoS text.
      rt::dbf::currentArea()->orderCreate(index, "Err_DDHH", "( DtoS( Fecha ) + Hora )", nullptr, false, "", nullptr,
                                          true);
      engine().close(0);
    }
    engine().select(prev);
  }
  if (int a = engine().areaOf("ERROR")) {
    engine().select(a);
    return true;
  }
  if (!engine().use(true, table, "Error", 1, false)) return false;
  rt::dbf::currentArea()->orderListAdd(index);
  return true;
}

// Answers 0 for division by zero. It answers false, after setting the net-error flag for the
// caller to test, for refused opens with OS codes 32 or 5 and for append locks, but only when the
// error may default. Any other error goes through the report, the log and the dialog.
Value errorDialog(const rt::ErrorPtr& e) {
  RT_FRAME("ERRORDIALOG");
  // 1. Trace.
  gTrace("ERRORSYS: " + e->operation + " " + e->description + " (" + std::to_string(rt::procLine(1)) + ")");
  // 2-4. Quiet cases.
  if (e->genCode == rt::EG_ZERODIV) return Value(0);
  if (e->genCode == rt::EG_OPEN && (e->osCode == 32 || e->osCode == 5) && e->canDefault) {
    engine().setNetErr(true);
    return Value(false);
  }
  if (e->genCode == rt::EG_APPENDLOCK && e->canDefault) {
    engine().setNetErr(true);
    return Value(false);
  }
  // 5. An error while the dialog is being built or shown: save what can be saved and end.
  if (gInHandler) {
    rt::protect([] { commitAll(); engine().closeAll(); });
    gExit(1);
    return Value(false);
  }
  gInHandler = true;
  // The guard clears gInHandler on every return below, including the path that exits.
  struct Reset {
    ~Reset() { gInHandler = false; }
  } reset;
  // 6. The report (levels 0 and 1 are the handler and its installed action).
  ErrorReport report = buildErrorReport(*e, 2);
  // 7. The log.
  logError(*e, report);
  // 8. The dialog. Every table is committed whichever way it closes.
  ErrorDialogRequest req;
  req.messageLine = errorMessage(*e);
  for (const auto& s : report.stackLines) req.stackLines.push_back(s);
  req.printText = report.printText;
  req.canRetry = e->canRetry;
  req.canDefault = e->canDefault;
  std::string printText = report.printText;
  req.print = [printText] { impError(Value(), printText); };
  req.showLog = [] { showError(); };
  ErrorChoice choice = prompts().errorDialog(req);
  // A choice the error does not allow, Retry without canRetry or Omit without canDefault, counts
  // as Quit.
  if (choice == ErrorChoice::Retry && !e->canRetry) choice = ErrorChoice::Quit;
  if (choice == ErrorChoice::Omit && !e->canDefault) choice = ErrorChoice::Quit;
  commitAll();
  // 9. Decide.
  if (choice == ErrorChoice::Quit || (choice == ErrorChoice::Retry && !messageLoopRunning())) {
    closeAllAndExit();
    return Value(false);
  }
  return Value(choice == ErrorChoice::Retry);
}

void errorSys() {
  // The installed action adds its own frame before errorDialog, which is one of the two levels
  // buildErrorReport is told to skip.
  rt::setErrorHandler([](const rt::ErrorPtr& e) -> Value {
    RT_FRAME("(b)ERRORSYS");
    return errorDialog(e);
  });
}

void showError() {
  // The log positioned on today's newest entry, else on the oldest one.
  int prev = engine().current();
  if (abreError()) {
    WorkArea* w = rt::dbf::currentArea();
    // A seek that fails, or that lands on an entry from another day, sends the log to goBottom
    // instead.
    if (!w->seek(Value(rt::dbf::dateToDtos(todayDate())), true, false) ||
        w->fieldGet(w->fieldPos("FECHA")).asDate().jd != todayDate().jd)
      w->goBottom();
  }
  prompts().showErrorLog();
  // The log area is closed after the viewer returns, and the caller's area is selected again.
  if (int a = engine().areaOf("ERROR")) engine().close(a);
  engine().select(prev);
}

// Splits the text at LF, dropping a CR before it, and wraps each line longer than width at its
// last space at or before position width. The space is dropped, and a line with no usable space is
// cut hard at width. For example, at width 10 "abcde fghij klm" gives "abcde" and "fghij klm".
// Trailing empty lines are removed.
std::vector<std::string> impTextLines(const std::string& text, size_t width) {
  std::vector<std::string> out;
  std::string s = text;
  size_t p = 0;
  while (p <= s.size()) {
    size_t e = s.find('\n', p);
    std::string line = s.substr(p, e == std::string::npos ? std::string::npos : e - p);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (line.size() > width) {
      size_t cut = line.rfind(' ', width);
      if (cut == std::string::npos || cut == 0) cut = width;
      out.push_back(line.substr(0, cut));
      line.erase(0, cut);
      if (!line.empty() && line[0] == ' ') line.erase(0, 1);
    }
    out.push_back(line);
    if (e == std::string::npos) break;
    p = e + 1;
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// The OEM text is turned back into ANSI, printed through gPrinter under a title naming the
// program, and the browse object is then refreshed through finRep.
void impError(const Value& browse, const std::string& oemText) {
  std::string ansi = rt::cp850ToCp1252(oemText);
  if (gPrinter) gPrinter("ERROR DEL PROGRAMA " + rt::programPath(), impTextLines(ansi));
  finRep(browse);
}

// Anything but a non-null object is ignored. Refresh and SetFocus are sent only when the object's
// class defines them.
void finRep(const Value& browse) {
  if (!browse.isObject() || !browse.asObject()) return;
  const rt::ClassInfo& ci = browse.asObject()->classInfo();
  if (ci.findMethod("REFRESH")) browse.asObject()->send("Refresh");
  if (ci.findMethod("SETFOCUS")) browse.asObject()->send("SetFocus");
}

// Does what closeAllAndExit does without exiting, and always answers true.
bool final_() {
  commitAll();
  engine().closeAll();
  engine().select(1);
  return true;
}

void registerErrorFunctions() {
  using rt::Args;
  rt::registerFunction("ERRORSYS", [](Args) { errorSys(); return Value(); });
  rt::registerFunction("ERRORLINK", [](Args) { return Value(); });
  rt::registerFunction("ERRORDIALOG", [](Args a) {
    auto e = std::dynamic_pointer_cast<rt::Error>(a[0].asObject());
    return e ? errorDialog(e) : Value();
  });
  rt::registerFunction("ERRORMESSAGE", [](Args a) {
    auto e = std::dynamic_pointer_cast<rt::Error>(a[0].asObject());
    return Value(e ? errorMessage(*e) : std::string());
  });
  rt::registerFunction("ABREERROR", [](Args) { return Value(abreError()); });
  rt::registerFunction("_SHOWERROR", [](Args) { showError(); return Value(); });
  rt::registerFunction("IMPERROR", [](Args a) { impError(a[0], a[1].asString()); return Value(); });
  // Each line of the text one report line, in the report's first column.
  rt::registerFunction("IMPTEXT", [](Args a) {
    Value report = a[0];
    for (auto& s : impTextLines(a[1].asString())) {
      sendIfKnown(report, "StartLine");
      std::vector<Value> say{Value(1), Value(s)};
      sendIfKnown(report, "Say", Args(say));
      sendIfKnown(report, "EndLine");
    }
    return Value();
  });
  rt::registerFunction("FINREP", [](Args a) { finRep(a[0]); return Value(); });
  rt::registerFunction("DOBREAK", [](Args) -> Value { rt::doBreak(); });
  rt::registerFunction("_FINAL", [](Args) { return Value(final_()); });
}

}  // namespace rb
