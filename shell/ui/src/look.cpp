/*
 * Keeps the program's look: the bitmap folder and background file named in the paths ini, the two
 * menu colours in the colour ini, the OABMPS bitmap set built from a fixed entry list, and a skin
 * applied as a Qt style sheet on top of the application's own sheet. The routines share g_fondo,
 * g_skinLib and the skin globals, and hand their results to scripts through the public variables
 * CPATHBMP, OABMPS, COLORMENUPRC and COLOROFFINF. creaIniPathBmps has to run before ponePathsBmps,
 * because the set is built from CPATHBMP and g_fondo. switchBmpsFolder and storeFondo change the
 * variables and the ini together, and resetLookState puts every piece of state back to its start
 * value.
 */
#include "shell_ui/look.h"

#include <QApplication>
#include <QFile>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "kit/services.h"
#include "kit/winapi.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "shell_state/tpublic.h"

namespace rb {

using rt::Value;
namespace fs = std::filesystem;

namespace {

// Holds only a file name, never a folder: ponePathsBmps joins it to the folder path to make the
// Fondo1 entry, and storeFondo writes it back to the ini.
std::string g_fondo = kDefaultFondo;
// Set by loadSkinLibrary and read by skinLibraryLoaded; resetLookState clears it.
bool g_skinLib = false;

// Both ini files are looked up through hostPath, so a bare name like kPathBmpsIni is turned into a
// path before fs::exists or any read or write uses it.
std::string iniPath(const char* name) { return rt::hostPath(name); }

// Declares the public the first time it is set, so that setVar always finds a variable to write
// to.
void setGlobal(const char* name, const Value& v) {
  if (!rt::varExists(name)) rt::declarePublic(name);
  rt::setVar(name, v);
}

// Splits at the last slash of either kind: "C:\a/b.jpg" gives "b.jpg", and a name with no
// separator comes back whole.
std::string fileNameOnly(const std::string& path) {
  size_t p = path.find_last_of("\\/");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Returns null unless OABMPS exists and holds an object that is a TPublic, so each caller can test
// the result once and skip its work.
std::shared_ptr<TPublic> bitmapSet() {
  Value v = rt::varExists("OABMPS") ? rt::getVar("OABMPS") : Value();
  if (!v.isObject()) return nullptr;
  return std::dynamic_pointer_cast<TPublic>(v.asObject());
}

}  // namespace

// With no ini, the file is written with only the default Bmps line and both defaults are used;
// Fondo1 is not written until storeFondo runs. With an ini, each key that is missing falls back to
// its default.
void creaIniPathBmps() {
  std::string ini = iniPath(kPathBmpsIni);
  std::string path = kDefaultBmps;
  g_fondo = kDefaultFondo;
  if (!fs::exists(ini)) {
    kit::WriteIniLines(ini, {"[Paths]", std::string("Bmps=") + kDefaultBmps});
  } else {
    path = kit::GetPvProfString("Paths", "Bmps", kDefaultBmps, ini);
    g_fondo = kit::GetPvProfString("Paths", "Fondo1", kDefaultFondo, ini);
  }
  setGlobal("CPATHBMP", Value(path));
}

const std::string& fondoFileName() { return g_fondo; }

// Every entry after the first names a fixed file; Fondo1 comes from g_fondo, so it follows the ini
// and any later storeFondo.
std::vector<std::pair<std::string, std::string>> bitmapSetEntries() {
  return {{"Fondo1", g_fondo},
          {"Marco9a", "Marco9A.BMP"},
          {"FdoInfFichas", "Menu0100.BMP"},
          {"FdoInfEgres", "Menu0200.BMP"},
          {"FdoInfIngres", "Menu0300.BMP"},
          {"FdoMenu100", "Menu01.BMP"},
          {"FdoMenu200", "Menu02.BMP"},
          {"FdoMenu300", "Menu03.BMP"},
          {"FdoMenu400", "Menu04.BMP"},
          {"FdoFichVeh", "Menu0101.BMP"},
          {"FdoFichPro", "Menu0102.BMP"},
          {"FdoFichCon", "Menu0103.BMP"},
          {"FdoFichACn", "Menu0104.BMP"},
          {"InfFichVeh", "Menu0105.BMP"},
          {"InfFichPro", "Menu0106.BMP"},
          {"InfFichCon", "Menu0107.BMP"},
          {"InfFichVen", "Menu0108.BMP"},
          {"MovEgresos", "Menu0201.BMP"},
          {"InfEgre001", "Menu0202.BMP"},
          {"InfEgre002", "Menu0203.BMP"},
          {"EstEgre001", "Menu0204.BMP"},
          {"MovIngress", "Menu0301.BMP"},
          {"InfIngr001", "Menu0302.BMP"},
          {"InfIngr002", "Menu0303.BMP"},
          {"EstIngr001", "Menu0304.BMP"},
          {"BaseAux01", "Menu0401.BMP"},
          {"BaseAux02", "Menu0402.BMP"},
          {"BaseAux03", "Menu0403.BMP"},
          {"BaseAux04", "Menu0404.BMP"},
          {"BaseAux05", "Menu0405.BMP"}};
}

// Falls back to kDefaultBmps when CPATHBMP is undefined or is not a string. Each call builds a new
// set that replaces OABMPS, so a value set earlier through setFondoEntry is lost. The paths are
// made by plain concatenation, so the folder must end in a separator: ".\\BMPS\\X\\" +
// "Menu01.BMP".
void ponePathsBmps() {
  Value cpath = rt::varExists("CPATHBMP") ? rt::getVar("CPATHBMP") : Value(kDefaultBmps);
  std::string base = cpath.isString() ? cpath.asString() : kDefaultBmps;
  auto set = TPublic::create();
  for (auto& [entry, file] : bitmapSetEntries()) set->add(entry, Value(base + file));
  setGlobal("OABMPS", Value(rt::ObjectPtr(set)));
}

// When the ini is missing it is created with the same two values the globals get. When the ini
// exists, a key that is missing reads as 65535 and not as the written default.
void cargaColorIni() {
  std::string ini = iniPath(kCntColorIni);
  long long prc = 16711680, inf = 16777215;
  if (!fs::exists(ini)) {
    kit::WriteIniLines(ini, {"[config]", "colormenuprc=16711680", "colormenuinf=16777215"});
  } else {
    prc = kit::GetPvProfInt("config", "colormenuprc", 65535, ini);
    inf = kit::GetPvProfInt("config", "colormenuinf", 65535, ini);
  }
  setGlobal("COLORMENUPRC", Value(prc));
  setGlobal("COLOROFFINF", Value(inf));
}

// Byte 0 is red, byte 1 green and byte 2 blue, each padded to three places: c = 255 gives
// "RGB(255,  0,  0)".
std::string col2Rgb(long long c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "RGB(%3d,%3d,%3d)", int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255));
  return buf;
}

// %d skips the padding spaces, so c = 0x0A0B0C goes through "RGB( 12, 11, 10)" and comes back as
// {12, 11, 10}.
Value nRgbOn(long long c) {
  // Read back from the text, as the text is what scripts see.
  std::string t = col2Rgb(c);
  int r = 0, g = 0, b = 0;
  std::sscanf(t.c_str(), "RGB(%d,%d,%d)", &r, &g, &b);
  return Value::array({Value(r), Value(g), Value(b)});
}

// Returns an empty string when the registry value cannot be read, and bmpsFolderList then falls
// back to the current folder's root.
std::string miBootDir() {
  return kit::RegQueryValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir")
      .value_or("");
}

// A missing value and any name not in the three-way mapping both give "WindowsClassic".
std::string currentTheme() {
  auto v = kit::RegQueryValue("HKEY_CURRENT_USER", "Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager\\",
                              "ColorName");
  if (!v) return "WindowsClassic";
  std::string s = *v;
  // Registry strings can end with NUL characters, which would make every comparison below fail.
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  if (s == "NormalColor") return "XPBlue";
  if (s == "HomeStead") return "XPGreen";
  if (s == "Metallic") return "XPSilver";
  return "WindowsClassic";
}

// Returns full paths, sorted, so the numbering that cambiaFondoAutom picks by stays the same from
// call to call. A missing folder gives an empty list, and errors go to ec rather than throwing.
std::vector<std::string> fondoFiles() {
  std::vector<std::string> out;
  std::string dir = rt::hostPath("BMPS\\A-DEFAULT");
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (auto& e : fs::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    // The pattern is applied to the bare file name; files that match but are not regular files are
    // skipped.
    if (e.is_regular_file() && rt::wildMatch("Fondo1*.jpg", n)) out.push_back((fs::path(dir) / n).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Example: with no boot folder and a current folder of /home/u/prog, the root is "/" and the
// folder listed is /home/u/prog/Bmps. Sub-folder names are uppercased and sorted, and names
// starting with a dot are left out.
std::vector<std::string> bmpsFolderList() {
  // Boot folder + the current folder without its root + "Bmps": the program's "BMPS" folder.
  std::string boot = miBootDir();
  fs::path cwd = fs::current_path();
  fs::path root = boot.empty() ? cwd.root_path() : fs::path(rt::hostPath(boot));
  std::string dir = rt::hostPath(((root / cwd.relative_path()) / "Bmps").string());
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (auto& e : fs::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    if (e.is_directory() && !n.empty() && n[0] != '.') out.push_back(rt::upper(n));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Does nothing while OABMPS is unset; otherwise it replaces the Fondo1 entry or adds it when it is
// missing.
void setFondoEntry(const std::string& path) {
  if (auto set = bitmapSet()) {
    if (set->isDef("Fondo1")) set->setValue("Fondo1", Value(path));
    else set->add("Fondo1", Value(path));
  }
}

// Returns "" when there is no set, no such entry, or an entry that does not hold a string.
std::string bitmapSetPath(const std::string& entry) {
  auto set = bitmapSet();
  if (!set || !set->isDef(entry)) return "";
  Value v = set->get(entry);
  return v.isString() ? v.asString() : "";
}

// The set receives the full path, while g_fondo and the ini keep only the file name, which is
// later joined to whichever bitmap folder is current.
void storeFondo(const std::string& path) {
  setFondoEntry(path);
  g_fondo = fileNameOnly(path);
  kit::WritePProString("Paths", "Fondo1", g_fondo, iniPath(kPathBmpsIni));
}

// The folder is written as a relative path ending in a separator, which ponePathsBmps needs for
// its joins. g_fondo is not changed, so Fondo1 then names the same file name inside the new
// folder.
void switchBmpsFolder(const std::string& folder) {
  std::string path = ".\\BMPS\\" + folder + "\\";
  setGlobal("CPATHBMP", Value(path));
  kit::WritePProString("Paths", "Bmps", path, iniPath(kPathBmpsIni));
  ponePathsBmps();
}

// ---- skin library stand-in ----
// SkinStart reads a style sheet from the skin file and applies it to the program;
// SkinWindowSet applies the current one to a window; SkinRemove takes it off.

namespace {
QString g_skinSheet;
QString g_baseSheet;  // the program's own sheet (balloon tool tips) under the skin
bool g_skinOn = false;
// The application's own sheet is saved only when it goes from no skin to a skin, so loading one
// skin after another replaces the skin part and does not add to it. An empty skin puts the saved
// sheet back.
void applySkinSheet(const QString& skin) {
  auto app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  // Saved here so that switching the skin off, or resetLookState, can restore the sheet exactly as
  // it was.
  if (!g_skinOn) g_baseSheet = app->styleSheet();
  g_skinOn = !skin.isEmpty();
  app->setStyleSheet(skin.isEmpty() ? g_baseSheet : g_baseSheet + "\n" + skin);
}
bool skinFunctionsReachable() {
  // The library is part of the program: it can always be loaded.
  return true;
}
void skinLoadFailed() {
  kit::MsgAlert("Error code: 0 loading SkinLib.dll");
}
}  // namespace

// Resets the background name, the library flag and all three skin globals to their start values.
void resetLookState() {
  g_fondo = kDefaultFondo;
  g_skinLib = false;
  // The skin comes off unless the program's sheet has been changed since.
  auto app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // Example: if code has set another sheet on the application after the skin, the text no longer
  // matches base + "\n" + skin, and that sheet is kept.
  if (g_skinOn && app && app->styleSheet() == g_baseSheet + "\n" + g_skinSheet) app->setStyleSheet(g_baseSheet);
  g_skinSheet.clear();
  g_baseSheet.clear();
  g_skinOn = false;
}

void loadSkinLibrary() { g_skinLib = skinFunctionsReachable(); }
bool skinLibraryLoaded() { return g_skinLib; }

// Returns 0 when the file argument is not a string or the file cannot be opened, and 1 once the
// sheet is read and applied. The last two arguments are accepted and ignored.
Value iniciaSkin(const Value& file, const Value&, const Value&) {
  if (!skinFunctionsReachable()) {
    skinLoadFailed();
    return Value();
  }
  if (!file.isString()) return Value(0);
  QFile f(QString::fromStdString(rt::hostPath(file.asString())));
  if (!f.open(QIODevice::ReadOnly)) return Value(0);
  g_skinSheet = QString::fromUtf8(f.readAll());
  applySkinSheet(g_skinSheet);
  return Value(1);
}

// Returns 0 when the handle does not lead to a widget or no skin has been loaded, and 1 once the
// sheet has been set.
Value miSetSkin(const Value& hWnd, const Value&) {
  if (!skinFunctionsReachable()) {
    skinLoadFailed();
    return Value();
  }
  QWidget* w = hWnd.isNumber() ? kit::WidgetOf(hWnd.asInt()) : nullptr;
  if (!w || g_skinSheet.isEmpty()) return Value(0);
  // This replaces any sheet the widget already had, and quitaSkin does not take it off again.
  w->setStyleSheet(g_skinSheet);
  return Value(1);
}

// Clears the stored skin and puts the application's own sheet back; it returns true rather than
// the 1 that the other two routines return.
Value quitaSkin() {
  if (!skinFunctionsReachable()) {
    skinLoadFailed();
    return Value();
  }
  g_skinSheet.clear();
  applySkinSheet(QString());
  return Value(true);
}

// The script functions read a[0], a[1] and a[2] directly, and INICIASKIN, MISETSKIN and QUITASKIN
// are wired to the routines above.
void registerLookFunctions() {
  using rt::Args;
  rt::registerFunction("CREAINIPATHBMPS", [](Args) { creaIniPathBmps(); return Value(); });
  rt::registerFunction("PONEPATHSBMPS", [](Args) { ponePathsBmps(); return Value(); });
  rt::registerFunction("CARGACOLORINI", [](Args) { cargaColorIni(); return Value(); });
  rt::registerFunction("_COL2RGB", [](Args a) { return Value(col2Rgb(a[0].asInt())); });
  rt::registerFunction("_NRGB_ON", [](Args a) { return nRgbOn(a[0].asInt()); });
  rt::registerFunction("MIBOOTDIR", [](Args) { return Value(miBootDir()); });
  rt::registerFunction("CURRENTTHEME", [](Args) { return Value(currentTheme()); });
  rt::registerFunction("ACTIVATIMER", [](Args) { return Value(); });
  rt::registerFunction("INICIASKIN", [](Args a) { return iniciaSkin(a[0], a[1], a[2]); });
  rt::registerFunction("MISETSKIN", [](Args a) { return miSetSkin(a[0], a[1]); });
  rt::registerFunction("QUITASKIN", [](Args) { return quitaSkin(); });
}

}  // namespace rb
