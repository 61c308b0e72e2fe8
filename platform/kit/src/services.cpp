// Desktop services.
#include "kit/services.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLocale>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <map>

#include "internal.h"
#include "kit/modal.h"
// X11 last: its macros clash with names above.
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#undef None
#undef Bool
#undef Status
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#include "rt/settings.h"
#include "rt/text.h"

namespace kit {

// ---------------------------------------------------------------- message boxes
static MsgHook g_msgHook;
// Installs a hook that takes over every message box and returns the hook it replaces.
MsgHook SetMsgHook(MsgHook h) { return std::exchange(g_msgHook, std::move(h)); }

// Shows one modal box of the given kind, or hands it to the hook. Without a hook, only a YESNO box
// can return true, and only when "Si" was clicked. An empty title takes the default title through
// rt::W.
static bool box(const std::string& kind, const std::string& text, const std::string& title, const std::string& defTitle) {
  std::string t = title.empty() ? rt::W(defTitle) : title;
  // With a hook set, no dialog is made and the hook's answer is returned as it is.
  if (g_msgHook) return g_msgHook(kind, text, t);
  Init();
  QMessageBox mb(ModalParent());
  mb.setWindowTitle(Q(t));
  // CRLF line ends become LF before Qt shows the text.
  mb.setText(Q(text).replace("\r\n", "\n"));
  // Any kind that is not listed shows the information icon and a single OK button.
  QMessageBox::Icon icon = kind == "STOP" ? QMessageBox::Critical : kind == "ALERT" ? QMessageBox::Warning
                           : kind == "YESNO" ? QMessageBox::Question : QMessageBox::Information;
  mb.setIcon(icon);
  QPushButton* yes = nullptr;
  if (kind == "YESNO") {
    yes = mb.addButton("&Si", QMessageBox::YesRole);
    auto no = mb.addButton("&No", QMessageBox::NoRole);
    mb.setDefaultButton(yes);
    mb.setEscapeButton(no);
  } else {
    auto ok = mb.addButton("&Aceptar", QMessageBox::AcceptRole);
    mb.setDefaultButton(ok);
    mb.setEscapeButton(ok);
  }
  // As wide as its title needs: a row of that width under the box's own rows.
  if (auto grid = qobject_cast<QGridLayout*>(mb.layout()))
    grid->addItem(new QSpacerItem(CaptionWidth(t), 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  std::max(1, grid->columnCount()));
  // The focused window is saved before the box and given back after the modal scope ends, so focus
  // returns to where it was.
  HWND focusBefore = GetFocus();
  {
    ModalScope scope(kind, "", t, 0, &mb);
    mb.exec();
  }
  FocusBackAfterModal(focusBefore);
  // yes stays null for every kind except YESNO, so those kinds always return false here.
  return yes && mb.clickedButton() == yes;
}
void MsgInfo(const std::string& text, const std::string& title) { box("INFO", text, title, "Información"); }
void MsgStop(const std::string& text, const std::string& title) { box("STOP", text, title, "Atención"); }
void MsgAlert(const std::string& text, const std::string& title) { box("ALERT", text, title, "Alerta"); }
bool MsgYesNo(const std::string& text, const std::string& title) { return box("YESNO", text, title, "Seleccione una opción"); }

// ---------------------------------------------------------------- choosers
static ChooserHook g_chooserHook;
// Installs the hook that may answer file, folder and colour choosers, and returns the previous
// hook.
ChooserHook SetChooserHook(ChooserHook h) { return std::exchange(g_chooserHook, std::move(h)); }

std::vector<std::string> ParseFileFilters(const std::string& f) {
  // "Texto (*.txt) |*.txt| Todos (*.*) |*.*|" -> "Texto (*.txt)", "Todos (*)"
  std::vector<std::string> parts, out;
  std::string cur;
  for (char c : f) {
    if (c == '|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  // Labels and patterns come in pairs. A single part with no "|" becomes one label with the
  // pattern "*.*", and an odd part left after the pairs is dropped.
  for (size_t i = 0; i + 1 < parts.size() || (i < parts.size() && parts.size() == 1); i += 2) {
    std::string label = rt::trimSpaces(parts[i]);
    std::string pat = i + 1 < parts.size() ? rt::trimSpaces(parts[i + 1]) : "*.*";
    std::string qp;
    // Splits the patterns on ";", turns "*.*" into "*" and joins the rest with spaces, so "*.txt;
    // *.doc" gives "*.txt *.doc".
    for (size_t a = 0, b; a <= pat.size(); a = b + 1) {
      b = pat.find(';', a);
      if (b == std::string::npos) b = pat.size();
      std::string one = rt::trimSpaces(pat.substr(a, b - a));
      if (one == "*.*") one = "*";
      if (!one.empty()) qp += (qp.empty() ? "" : " ") + one;
    }
    auto paren = label.find('(');
    // Any pattern text already in the label is cut off at "(" and replaced by the rebuilt list.
    if (paren != std::string::npos) label = rt::trimSpaces(label.substr(0, paren));
    out.push_back(label + " (" + qp + ")");
    if (parts.size() == 1) break;
  }
  return out;
}

namespace {
// The columns of Qt's own file chooser as the program shows them: the model writes sizes and
// dates in the system's locale and names a folder's type in English; here they are Spanish, the
// dates as the program writes them.
class SpanishFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  // Only the display text of columns 1 to 3 changes. Files show their size in Spanish units and
  // folders show none; folders show "Carpeta" as their type; dates read dd-MM-yyyy HH:mm. All
  // other roles and columns pass through unchanged.
  QVariant data(const QModelIndex& i, int role) const override {
    auto fs = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !fs || i.column() < 1 || i.column() > 3) return QIdentityProxyModel::data(i, role);
    QModelIndex s = mapToSource(i);
    bool dir = fs->isDir(s);
    QLocale es(QLocale::Spanish);
    switch (i.column()) {
      case 1: return dir ? QString() : es.formattedDataSize(fs->size(s));
      case 2: return dir ? QStringLiteral("Carpeta") : QIdentityProxyModel::data(i, role);
      default: return es.toString(fs->lastModified(s), QStringLiteral("dd-MM-yyyy HH:mm"));
    }
  }
};

// The detail view of the chooser: its texts in Spanish, the size, type and date columns as wide as
// what they show and the name taking the rest. (A chooser of the desktop's own has no such view.)
void spanishColumns(QFileDialog& d) {
  // Nothing changes when the dialog holds no tree view.
  auto tv = d.findChild<QTreeView*>();
  if (!tv) return;
  // The proxy is parented to the dialog and is freed with it.
  d.setProxyModel(new SpanishFileColumns(&d));
  QHeaderView* h = tv->header();
  h->setStretchLastSection(false);
  h->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < h->count(); ++c) h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
}
}  // namespace

// Turns backslashes into "/" so that paths written with backslashes work with Qt.
static QString localDir(const std::string& d) {
  std::string s = d;
  for (auto& c : s)
    if (c == '\\') c = '/';
  return Q(s);
}

std::string cGetFile(const std::string& filters, const std::string& title, const std::string& startDir, bool save,
                     const std::string& defName) {
  // A value returned by the hook is the answer; only an empty optional lets the dialog show.
  if (g_chooserHook)
    if (auto a = g_chooserHook(save ? "SAVE" : "FILE", title)) return *a;
  Init();
  QStringList fl;
  for (auto& f : ParseFileFilters(filters)) fl << Q(f);
  QString start = localDir(startDir);
  // A default name is joined to the start folder, so the dialog opens with that name filled in.
  if (!defName.empty()) start = QDir(start).filePath(Q(defName));
  QFileDialog d(ModalParent(), Q(title), start, fl.join(";;"));
  d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  spanishColumns(d);
  // Cancelling, or choosing nothing, gives an empty string; a chosen path comes back with native
  // separators.
  if (ExecModal(d, save ? "SAVE" : "FILE") != QDialog::Accepted || d.selectedFiles().isEmpty()) return "";
  return S(QDir::toNativeSeparators(d.selectedFiles().front()));
}
std::string cGetDir(const std::string& title, const std::string& startDir) {
  if (g_chooserHook)
    if (auto a = g_chooserHook("DIR", title)) return *a;
  Init();
  QFileDialog d(ModalParent(), Q(title), localDir(startDir));
  d.setFileMode(QFileDialog::Directory);
  d.setOption(QFileDialog::ShowDirsOnly);
  spanishColumns(d);
  if (ExecModal(d, "DIR") != QDialog::Accepted || d.selectedFiles().isEmpty()) return "";
  // The folder is returned as Qt gives it, with no conversion to native separators.
  return S(d.selectedFiles().front());
}
std::optional<COLORREF> ChooseColor(COLORREF initial, const std::string& title) {
  if (g_chooserHook)
    if (auto a = g_chooserHook("COLOR", title)) {
      // From the hook, an empty answer means the chooser was cancelled, and any other answer is
      // read as a decimal COLORREF by std::stoul.
      if (a->empty()) return std::nullopt;
      return COLORREF(std::stoul(*a));
    }
  Init();
  QColorDialog d(QColorOf(initial), ModalParent());
  d.setWindowTitle(Q(title));
  if (ExecModal(d, "COLOR") != QDialog::Accepted) return std::nullopt;
  QColor c = d.selectedColor();
  if (!c.isValid()) return std::nullopt;
  return ColorRefOf(c);
}

// ---------------------------------------------------------------- INI files
namespace {
// Holds an INI file as a list of lines without their line ends. Lookups scan the list, and write()
// puts the whole list back with CRLF endings.
struct IniFile {
  std::vector<std::string> lines;
  // Splits on "\n" and drops one "\r" before it; a final line end adds no empty line. A file that
  // cannot be opened gives false.
  bool read(const std::string& path) {
    QFile f(localDir(path));
    if (!f.open(QIODevice::ReadOnly)) return false;
    std::string all = f.readAll().toStdString();
    size_t p = 0;
    while (p < all.size()) {
      size_t e = all.find('\n', p);
      std::string l = all.substr(p, e == std::string::npos ? std::string::npos : e - p);
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
      if (e == std::string::npos) break;
      p = e + 1;
    }
    return true;
  }
  // Truncates and rewrites the whole file, and returns true only when every byte was written.
  bool write(const std::string& path) const {
    QFile f(localDir(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    std::string all;
    for (auto& l : lines) all += l + "\r\n";
    return f.write(all.data(), qint64(all.size())) == qint64(all.size());
  }
  static std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  }
  // A section header is any line whose trimmed text starts with "[" and contains a "]". Text after
  // the "]" is ignored and the name is trimmed, so "[ Main ] x" gives "Main".
  static bool isSection(const std::string& l, std::string* name = nullptr) {
    std::string t = trim(l);
    if (t.size() < 2 || t.front() != '[') return false;
    auto close = t.find(']');
    if (close == std::string::npos) return false;
    if (name) *name = trim(t.substr(1, close - 1));
    return true;
  }
  // [first, last) lines of the section's body; first = -1 when absent.
  std::pair<int, int> section(const std::string& sec) const {
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string n;
      // Section names match without regard to letter case through Upper, and the first matching
      // header wins.
      if (isSection(lines[i], &n) && Upper(n) == Upper(sec)) {
        size_t j = i + 1;
        while (j < lines.size() && !isSection(lines[j])) ++j;
        return {int(i + 1), int(j)};
      }
    }
    return {-1, -1};
  }
  // Returns the line index of the first key in the section that matches case-insensitively, with
  // its trimmed value. Lines starting with ";" and lines with no "=" are skipped, and a missing
  // section or key gives -1.
  int findKey(const std::string& sec, const std::string& key, std::string* value = nullptr) const {
    auto [a, b] = section(sec);
    if (a < 0) return -1;
    for (int i = a; i < b; ++i) {
      const std::string& l = lines[i];
      auto eq = l.find('=');
      std::string t = trim(l);
      if (eq == std::string::npos || t.empty() || t[0] == ';') continue;
      if (Upper(trim(l.substr(0, eq))) == Upper(key)) {
        if (value) *value = trim(l.substr(eq + 1));
        return i;
      }
    }
    return -1;
  }
};
}  // namespace

// A missing file, section or key gives def. One pair of matching quotes around the value is
// removed, so "\"a b\"" gives "a b".
std::string GetPvProfString(const std::string& sec, const std::string& key, const std::string& def, const std::string& file) {
  IniFile ini;
  if (!ini.read(file)) return def;
  std::string v;
  if (ini.findKey(sec, key, &v) < 0) return def;
  if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\''))) v = v.substr(1, v.size() - 2);
  return v;
}
// An empty value, or one that std::stoi rejects, gives def; leading digits are still read, so
// "12px" gives 12.
int GetPvProfInt(const std::string& sec, const std::string& key, int def, const std::string& file) {
  std::string v = GetPvProfString(sec, key, "", file);
  if (v.empty()) return def;
  try {
    return std::stoi(v);
  } catch (...) {
    return def;
  }
}
// Returns false without touching the file when the section or key name is empty. An existing key
// gets the new value after its "=". A new key goes at the end of its section, and a new section is
// added at the end of the file after one blank line.
bool WritePProString(const std::string& sec, const std::string& key, const std::string& value, const std::string& file) {
  if (sec.empty() || key.empty()) return false;
  IniFile ini;
  // A file that cannot be read is treated as empty, so the first write creates it.
  ini.read(file);
  int at = ini.findKey(sec, key);
  std::string line = key + "=" + value;
  if (at >= 0) {
    ini.lines[at] = ini.lines[at].substr(0, ini.lines[at].find('=') + 1) + value;  // the key keeps its spelling
  } else {
    auto [a, b] = ini.section(sec);
    if (a < 0) {
      if (!ini.lines.empty() && !IniFile::trim(ini.lines.back()).empty()) ini.lines.push_back("");
      ini.lines.push_back("[" + sec + "]");
      ini.lines.push_back(line);
    } else {
      int ins = b;
      while (ins > a && IniFile::trim(ini.lines[ins - 1]).empty()) --ins;  // before the blank lines that end it
      ini.lines.insert(ini.lines.begin() + ins, line);
    }
  }
  return ini.write(file);
}
// Writes the lines exactly as given, each ending in CRLF.
bool WriteIniLines(const std::string& file, const std::vector<std::string>& lines) {
  IniFile ini;
  ini.lines = lines;
  return ini.write(file);
}
// Lists every section header in file order, duplicates included.
std::vector<std::string> GetIniSections(const std::string& file) {
  IniFile ini;
  std::vector<std::string> out;
  if (!ini.read(file)) return out;
  for (auto& l : ini.lines) {
    std::string n;
    if (IniFile::isSection(l, &n)) out.push_back(n);
  }
  return out;
}
std::vector<std::string> GetIniKeys(const std::string& sec, const std::string& file) {
  IniFile ini;
  std::vector<std::string> out;
  if (!ini.read(file)) return out;
  auto [a, b] = ini.section(sec);
  // The a >= 0 test makes a missing section give an empty list.
  for (int i = a; a >= 0 && i < b; ++i) {
    auto eq = ini.lines[i].find('=');
    std::string t = IniFile::trim(ini.lines[i]);
    if (eq != std::string::npos && !t.empty() && t[0] != ';') out.push_back(IniFile::trim(ini.lines[i].substr(0, eq)));
  }
  return out;
}

// ---------------------------------------------------------------- registry stand-in
static std::string g_regFile;  // empty: the user's own file
// The user's folder for registry values, under the generic config location.
static QString userRegistryFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/rodavantis";
}
void SetRegistryFile(const std::string& p) { g_regFile = p; }
std::string RegistryFile() {
  if (!g_regFile.empty()) return g_regFile;
  return (userRegistryFolder() + "/registry.ini").toLocal8Bit().toStdString();
}
// Maps a root and key to a section name. HKLM and HKCU are spelled out in full, other roots are
// uppercased, and trailing slashes or backslashes are cut, so "hkcu" with "Software\\X\\" gives
// "HKEY_CURRENT_USER\\Software\\X".
static std::string regSection(const std::string& root, const std::string& key) {
  std::string r = Upper(root);
  if (r == "HKLM") r = "HKEY_LOCAL_MACHINE";
  if (r == "HKCU") r = "HKEY_CURRENT_USER";
  std::string k = key;
  while (!k.empty() && (k.back() == '\\' || k.back() == '/')) k.pop_back();
  return r + "\\" + k;
}
std::optional<std::string> RegQueryValue(const std::string& root, const std::string& key, const std::string& name) {
  IniFile ini;
  if (!ini.read(RegistryFile())) return std::nullopt;
  std::string v;
  // An empty value name is stored under "@".
  if (ini.findKey(regSection(root, key), name.empty() ? "@" : name, &v) < 0) return std::nullopt;
  return v;
}
bool RegSetValue(const std::string& root, const std::string& key, const std::string& name, const std::string& value) {
  if (g_regFile.empty()) QDir().mkpath(userRegistryFolder());  // the first value makes the user's folder
  return WritePProString(regSection(root, key), name.empty() ? "@" : name, value, RegistryFile());
}
// Removes only the key's line; the section header stays even when the section becomes empty.
bool RegDeleteValue(const std::string& root, const std::string& key, const std::string& name) {
  IniFile ini;
  if (!ini.read(RegistryFile())) return false;
  int at = ini.findKey(regSection(root, key), name.empty() ? "@" : name);
  if (at < 0) return false;
  ini.lines.erase(ini.lines.begin() + at);
  return ini.write(RegistryFile());
}

// ---------------------------------------------------------------- sounds
static SoundHook g_soundHook;
SoundHook SetSoundHook(SoundHook h) { return std::exchange(g_soundHook, std::move(h)); }
// Requests are strings such as "WAV:path", "TONE:hz:ms" and "BEEP", and a set hook receives all of
// them. Without a hook, a WAV is played by the first of paplay or aplay found; any other request,
// or a WAV with no player, is a plain beep.
static void soundRequest(const std::string& r) {
  if (g_soundHook) {
    g_soundHook(r);
    return;
  }
  if (r.rfind("WAV:", 0) == 0) {
    for (const char* player : {"paplay", "aplay"}) {
      QString exe = QStandardPaths::findExecutable(player);
      if (!exe.isEmpty()) {
        QProcess::startDetached(exe, {QString::fromLocal8Bit(r.substr(4).c_str())});
        return;
      }
    }
  }
  QApplication::beep();
}
// Returns false only when no file of that name is found in its folder, even without regard to
// case. A found file is handed to soundRequest, and true is returned whether or not it plays.
bool SndPlaySound(const std::string& wav) {
  std::string p = wav;
  for (auto& c : p)
    if (c == '\\') c = '/';
  QFileInfo fi(QString::fromLocal8Bit(p.c_str()));
  if (!fi.isFile()) {
    // the name may differ in case on Linux
    QDir d = fi.absoluteDir();
    // Exact matches come first and case-insensitive matches are added after them; the first name
    // in the list is used.
    QStringList m = d.entryList({fi.fileName()}, QDir::Files | QDir::CaseSensitive);
    for (auto& e : d.entryList(QDir::Files))
      if (e.compare(fi.fileName(), Qt::CaseInsensitive) == 0) m << e;
    if (m.isEmpty()) return false;
    fi = QFileInfo(d.filePath(m.first()));
  }
  soundRequest("WAV:" + fi.absoluteFilePath().toLocal8Bit().toStdString());
  return true;
}
void MsgBeep() {
  // Looks for DING.WAV next to the executable, then by relative name, and beeps when neither is
  // found.
  QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
  if (!SndPlaySound((dir + "/DING.WAV").toLocal8Bit().toStdString()) && !SndPlaySound("DING.WAV")) soundRequest("BEEP");
}
void Tone(int hz, int ms) { soundRequest("TONE:" + std::to_string(hz) + ":" + std::to_string(ms)); }
void MessageBeep() { soundRequest("BEEP"); }

// ---------------------------------------------------------------- shell
static ShellHook g_shellHook;
ShellHook SetShellHook(ShellHook h) { return std::exchange(g_shellHook, std::move(h)); }

// Splits on spaces outside double quotes and removes the quotes; runs of spaces add nothing, and
// "" gives an empty argument. For example, a "b c" "" gives a, b c and an empty string.
static std::vector<std::string> splitArgs(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  bool q = false, any = false;
  for (char c : s) {
    if (c == '"') { q = !q; any = true; continue; }
    if (c == ' ' && !q) {
      if (any || !cur.empty()) out.push_back(cur);
      cur.clear();
      any = false;
      continue;
    }
    cur += c;
  }
  if (any || !cur.empty()) out.push_back(cur);
  return out;
}
bool ShellExecute(const std::string& verb, const std::string& target, const std::string& params) {
  std::vector<std::string> args = splitArgs(params);
  // The hook sees the verb uppercased and the split parameters, and a true answer ends the call.
  if (g_shellHook && g_shellHook(Upper(verb), target, args)) return true;
  std::string t = target;
  bool url = t.find("://") != std::string::npos || Upper(t).rfind("MAILTO:", 0) == 0 || Upper(t).rfind("WWW.", 0) == 0;
  if (Upper(t).rfind("WWW.", 0) == 0) t = "http://" + t;
  if (!url)
    for (auto& c : t)
      if (c == '\\') c = '/';
  // Print verbs go to lp, with the first parameter, when present, as the printer name.
  if (Upper(verb) == "PRINTTO" || Upper(verb) == "PRINT") {
    QString lp = QStandardPaths::findExecutable("lp");
    if (lp.isEmpty()) return false;
    QStringList a;
    if (!args.empty() && !args[0].empty()) a << "-d" << Q(args[0]);
    a << QString::fromLocal8Bit(t.c_str());
    return QProcess::startDetached(lp, a);
  }
  QUrl u = url ? QUrl(Q(t)) : QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(t.c_str())).absoluteFilePath());
  // A local file opens through the desktop only when it exists.
  if (!url && !QFileInfo::exists(u.toLocalFile())) return false;
  return QDesktopServices::openUrl(u);
}
// The first word of the command is the program. NOTEPAD or NOTEPAD.EXE, with any path, opens its
// first argument with the desktop's handler; any other program starts as a detached process.
bool WinExec(const std::string& cmd) {
  std::vector<std::string> a = splitArgs(cmd);
  if (a.empty()) return false;
  if (g_shellHook && g_shellHook("EXEC", a[0], std::vector<std::string>(a.begin() + 1, a.end()))) return true;
  std::string prog = Upper(a[0]);
  // With no separator, find_last_of gives npos and npos + 1 wraps to 0, so the whole name is kept.
  auto nameOnly = prog.substr(prog.find_last_of("/\\") + 1 == 0 ? 0 : prog.find_last_of("/\\") + 1);
  if (nameOnly == "NOTEPAD" || nameOnly == "NOTEPAD.EXE") {
    if (a.size() < 2) return false;
    std::string f = a[1];
    for (auto& c : f)
      if (c == '\\') c = '/';
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(f.c_str())).absoluteFilePath()));
  }
  QStringList qa;
  for (size_t i = 1; i < a.size(); ++i) qa << QString::fromLocal8Bit(a[i].c_str());
  return QProcess::startDetached(QString::fromLocal8Bit(a[0].c_str()), qa);
}

// ---------------------------------------------------------------- screen and keyboard
RECT ScreenRect() {
  Init();
  // Without a primary screen the size falls back to 1024 by 768.
  auto s = QGuiApplication::primaryScreen();
  if (!s) return {0, 0, 1024, 768};
  QRect g = s->geometry();
  // RECT right and bottom are exclusive, so Qt's inclusive right and bottom edges each gain 1.
  return {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
}
RECT WorkAreaRect() {
  Init();
  auto s = QGuiApplication::primaryScreen();
  if (!s) return {0, 0, 1024, 768};
  QRect g = s->availableGeometry();
  return {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
}
int CaptionWidth(const std::string& title) {
  if (title.empty()) return 0;
  Init();
  // The window manager's title font: bold sans of 8 points at the screen's resolution, which
  // it draws a little wider than Qt measures it. It centres the title on the whole bar, so
  // the room of the buttons on the right (three, with the frame) counts on both sides.
  constexpr double kPoints = 8, kWider = 1.06;
  constexpr int kBarRoom = 106;
  double dpi = 96;
  // The screen's physical vertical DPI is used when it reports at least 72; otherwise 96 is used.
  if (auto s = QGuiApplication::primaryScreen(); s && s->physicalDotsPerInchY() >= 72) dpi = s->physicalDotsPerInchY();
  QFont f(QStringLiteral("Sans"));
  f.setBold(true);
  // At 96 DPI, 8 points become 10.67 pixels, which rounds to 11.
  f.setPixelSize(std::max(1, int(std::lround(kPoints * dpi / 72))));
  double text = QFontMetricsF(f).horizontalAdvance(Q(title));
  // A title measuring 100 pixels gives ceil(106) + 106 = 212.
  return int(std::ceil(text * kWider)) + kBarRoom;
}
// Screen width and height come from the primary screen; the other metrics are fixed pixel values,
// and any index not listed gives 0.
int GetSysMetrics(int i) {
  RECT r = ScreenRect();
  switch (i) {
    case SM_CXSCREEN: return r.right - r.left;
    case SM_CYSCREEN: return r.bottom - r.top;
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CYMENU: return 19;
  }
  return 0;
}
// Start states of the lock keys that the kit tracks itself; ResetState restores them.
static const std::map<int, bool> kStartToggles{{VK_NUMLOCK, true}, {VK_CAPITAL, false}, {VK_SCROLL, false}};
static std::map<int, bool> g_toggles = kStartToggles;
// Caps Lock and Num Lock are the keyboard's own lock state where the display tells it (X11:
// the XKB locked modifiers); elsewhere the kit keeps the state itself. Insert is the runtime's
// insert setting, which the edit fields follow.
static Display* xDisplay() {
  // Gives null when the application is not running on X11.
  auto app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}
// Only Caps Lock and Num Lock map to an X modifier, and 0 means the key is not read from the
// display. Num Lock's mask is asked from XKB.
static unsigned lockMask(Display* d, int vk) {
  if (vk == VK_CAPITAL) return LockMask;
  if (vk == VK_NUMLOCK) return XkbKeysymToModifiers(d, XK_Num_Lock);
  return 0;
}
// Insert always comes from the runtime setting. Lock keys are read from XKB when that works; any
// other key, or a failed query, falls back to g_toggles, which adds the key as off on first use.
bool GetKeyToggle(int vk) {
  if (vk == VK_INSERT) return rt::settings().insert;
  if (Display* d = xDisplay())
    if (unsigned mask = lockMask(d, vk)) {
      XkbStateRec st{};
      if (XkbGetState(d, XkbUseCoreKbd, &st) == Success) return (st.locked_mods & mask) != 0;
    }
  return g_toggles[vk];
}
// On X11 a lock key is set on the keyboard itself and flushed at once, and the kit's own map is
// left alone.
void SetKeyToggle(int vk, bool on) {
  if (Display* d = xDisplay())
    if (unsigned mask = lockMask(d, vk)) {
      XkbLockModifiers(d, XkbUseCoreKbd, mask, on ? mask : 0);
      XFlush(d);
      RepaintKeyboardItems();
      return;
    }
  if (vk == VK_INSERT) rt::settings().insert = on;
  else g_toggles[vk] = on;
  RepaintKeyboardItems();
}
// Shift, Control and Alt report the modifiers held right now; any other key reports its toggle
// state.
bool GetKeyState(int vk) {
  auto m = QGuiApplication::queryKeyboardModifiers();
  if (vk == VK_SHIFT) return m & Qt::ShiftModifier;
  if (vk == VK_CONTROL) return m & Qt::ControlModifier;
  if (vk == VK_MENU) return m & Qt::AltModifier;
  return GetKeyToggle(vk);
}
// Nesting count of wait-cursor requests: only the first request pushes the cursor, only the
// matching last release pops it, and extra releases are ignored.
static int g_wait = 0;
void SetWaitCursor(bool on) {
  Init();
  if (on) {
    if (g_wait++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (g_wait > 0 && --g_wait == 0) {
    QApplication::restoreOverrideCursor();
  }
}

// ---------------------------------------------------------------- single instance
static QLockFile* g_lock = nullptr;
static QLocalServer* g_server = nullptr;
static QString instanceName(const std::string& programFile) {
  // The program file's own name, letter case and extension as given: names differing in
  // either are different programs.
  QString base = QFileInfo(QString::fromLocal8Bit(programFile.c_str())).fileName();
  if (base.isEmpty()) base = "rodavantis";
  // The user name keeps the instances of different users apart.
  QString user = qEnvironmentVariable("USER", "user");
  return "rb-" + base + "-" + user;
}
// The first instance gets the lock file in the temp folder, listens on a local server and returns
// true. A later instance fails to get the lock, sends "RAISE" to the first over a local socket and
// returns false. The first instance calls onActivate for each message that starts with RAISE.
bool SingleInstance(const std::string& programFile, std::function<void()> onActivate) {
  Init();
  QString name = instanceName(programFile);
  QString lockPath = QDir::temp().filePath(name + ".lock");
  auto lock = new QLockFile(lockPath);
  lock->setStaleLockTime(0);
  // Waits up to 100 ms for the lock.
  if (!lock->tryLock(100)) {
    delete lock;
    QLocalSocket s;
    s.connectToServer(name);
    if (s.waitForConnected(1000)) {
      s.write("RAISE\n");
      s.waitForBytesWritten(1000);
      s.disconnectFromServer();
    }
    return false;
  }
  g_lock = lock;
  // A server name left over from an earlier run is removed before listening.
  QLocalServer::removeServer(name);
  g_server = new QLocalServer();
  QObject::connect(g_server, &QLocalServer::newConnection, [onActivate] {
    while (auto c = g_server->nextPendingConnection()) {
      QObject::connect(c, &QLocalSocket::readyRead, c, [c, onActivate] {
        if (c->readAll().startsWith("RAISE") && onActivate) onActivate();
        // Each connection is deleted after its first read.
        c->deleteLater();
      });
    }
  });
  g_server->listen(name);
  return true;
}
// Deletes the server and unlocks the lock file, so another instance can start; a second call finds
// both pointers null.
void ReleaseSingleInstance() {
  delete g_server;
  g_server = nullptr;
  if (g_lock) g_lock->unlock();
  delete g_lock;
  g_lock = nullptr;
}

// ---------------------------------------------------------------- tooltips
static bool g_balloon = false;
// Unknown handles are ignored, and CRLF becomes LF.
void SetToolTip(HWND h, const std::string& text) {
  if (auto w = WidgetOf(h)) w->setToolTip(Q(text).replace("\r\n", "\n"));
}
// The balloon look is an application-wide style sheet on QToolTip, so turning it off clears the
// whole application style sheet.
void SetBalloonToolTips(bool on) {
  g_balloon = on;
  Init();
  if (auto app = qobject_cast<QApplication*>(QCoreApplication::instance()))
    app->setStyleSheet(on ? "QToolTip { border: 1px solid #808080; border-radius: 8px; padding: 4px; background: #FFFFE1; color: black; }"
                          : "");
}
bool BalloonToolTips() { return g_balloon; }

// Returns the kit's global state to its starting point: hooks cleared, plain tool tips, wait
// cursor fully released, lock-key map restored, timers stopped and the registry back on the user's
// own file.
void ResetState() {
  Init();
  ClearHotKeys();
  g_msgHook = nullptr;
  g_chooserHook = nullptr;
  g_soundHook = nullptr;
  g_shellHook = nullptr;
  SetBalloonToolTips(false);
  while (g_wait > 0) SetWaitCursor(false);
  g_toggles = kStartToggles;
  SetResources(0);
  StopAllTimers();
  SetWndDefault(nullptr);
  g_regFile.clear();
}

// Posts each byte as WM_CHAR, except that "\r" is posted as a Return key-down and "\n" is dropped.
// CRLF and CR each give one Return, but a lone LF gives none.
void PostString(HWND h, const std::string& text) {
  for (unsigned char c : text) {
    if (c == '\r') PostMessage(h, WM_KEYDOWN, VK_RETURN, 0);
    else if (c != '\n') PostMessage(h, WM_CHAR, c, 0);
  }
}

}  // namespace kit
