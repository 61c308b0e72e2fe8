// Dialog resources (our text format), resource lookup, modal and modeless dialogs.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScreen>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <vector>

#include "internal.h"
#include "kit/modal.h"
#include "kit/screenshot.h"
#include "rt/text.h"

namespace kit {

// ---------------------------------------------------------------- resource folders
static std::vector<std::string> g_dirs;
// Maps a module handle to its lowercased base name. Handle 0 with the empty name is the default,
// and g_activeModule only ever holds a registered key, so g_modules[g_activeModule] finds an
// entry. An empty name means no module subfolder is searched.
static std::map<long long, std::string> g_modules{{0, ""}};
static long long g_activeModule = 0, g_nextModule = 1;
// Each scanned folder's file index is cached here until AddResourceDir clears it.
static std::map<std::string, std::map<std::string, std::string>> g_listing;  // folder -> lower name -> path
static bool g_dialogsLoaded = false;
static std::map<std::string, DlgTemplate> g_dialogs;  // upper name -> template
static std::map<std::string, std::map<std::string, DlgTemplate>> g_moduleDialogs;

// The new directory goes in front, so it is searched before every earlier directory and before
// ":/kitres". Clearing both caches forces file and dialog rescans.
void AddResourceDir(const std::string& d) {
  g_dirs.insert(g_dirs.begin(), d);
  g_listing.clear();
  g_dialogsLoaded = false;
}
long long GetResources() { return g_activeModule; }
// An unregistered handle leaves the active module unchanged, but the previous handle is still
// returned.
long long SetResources(long long h) {
  long long old = g_activeModule;
  if (g_modules.count(h)) g_activeModule = h;
  return old;
}
// Registers a module by its base name, so "C:\\lib\\Foo.DLL" becomes "foo". A name already
// registered returns its existing handle. New handles count up from 0x7001. The active module is
// not changed.
long long LoadLibrary(const std::string& name) {
  std::string base = name;
  auto slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  auto dot = base.rfind('.');
  if (dot != std::string::npos) base = base.substr(0, dot);
  for (auto& c : base) c = char(tolower((unsigned char)c));
  for (auto& [h, n] : g_modules)
    if (n == base) return h;
  long long h = 0x7000 + g_nextModule++;
  g_modules[h] = base;
  g_dialogsLoaded = false;  // the new module's dialogs are read at the next look-up
  return h;
}
// Only the active handle is reset to the default. The entry stays in g_modules, so loading the
// same name again returns the same handle.
void FreeLibrary(long long h) {
  if (h && h == g_activeModule) g_activeModule = 0;
}

// Search order: the added directories, newest first, then the embedded ":/kitres".
static std::vector<QString> roots() {
  std::vector<QString> r;
  for (auto& d : g_dirs) r.push_back(QString::fromLocal8Bit(d.c_str()));
  r.push_back(":/kitres");
  return r;
}
// Indexes a folder by lowercased complete base name. When two files share one ("a.bmp", "a.png"),
// the first in QDir's listing order is kept. A missing folder caches an empty map.
static const std::map<std::string, std::string>& listing(const QString& folder) {
  std::string key = folder.toStdString();
  auto it = g_listing.find(key);
  if (it != g_listing.end()) return it->second;
  auto& m = g_listing[key];
  QDir dir(folder);
  for (auto& fi : dir.entryInfoList(QDir::Files)) {
    std::string n = fi.completeBaseName().toLower().toStdString();
    if (!m.count(n)) m[n] = fi.absoluteFilePath().toStdString();
  }
  return m;
}
// Strips the directory and an extension of at most four characters. "pic.jpeg" gives 8-3=5 and
// becomes "pic", while "data.backup" gives 11-4=7 and is kept whole. The name is then converted
// from cp1252 and lowercased. For each root, root/module/type is tried before root/type, and the
// first match wins. Returns empty when nothing matches.
std::string FindResourcePath(const std::string& type, const std::string& name) {
  std::string n = name;
  auto slash = n.find_last_of("/\\");
  if (slash != std::string::npos) n = n.substr(slash + 1);
  auto dot = n.rfind('.');
  if (dot != std::string::npos && n.size() - dot <= 5) n = n.substr(0, dot);
  QString lower = QString::fromStdString(rt::cp1252ToUtf8(n)).toLower();
  std::string key = lower.toStdString();
  std::string mod = g_modules[g_activeModule];
  for (auto& root : roots()) {
    std::vector<QString> folders;
    if (!mod.empty()) folders.push_back(root + "/" + QString::fromStdString(mod) + "/" + QString::fromStdString(type));
    folders.push_back(root + "/" + QString::fromStdString(type));
    for (auto& f : folders) {
      auto& m = listing(f);
      auto it = m.find(key);
      if (it != m.end()) return it->second;
    }
  }
  return {};
}

// Rereads the strings file on every call. Each line is "id<TAB>text", and the first matching id
// wins. Lines with no tab, or a tab in the first column, are skipped. The trailing CR is dropped
// and the text is converted from UTF-8 to cp1252.
std::string LoadString(int id) {
  std::string path = FindResourcePath("strings", "strings");
  if (path.empty()) return {};
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : f.readAll().split('\n')) {
    int tab = line.indexOf('\t');
    if (tab <= 0 || line.left(tab).trimmed().toInt() != id) continue;
    QByteArray text = line.mid(tab + 1);
    if (text.endsWith('\r')) text.chop(1);
    return rt::utf8ToCp1252(text.toStdString());
  }
  return {};
}

// Files are read in name order, and a file that fails to parse is skipped whole. The first
// definition of an upper-cased name stays in the map, so later files and later roots cannot
// replace it.
static void loadDialogFolder(const QString& folder, std::map<std::string, DlgTemplate>& into) {
  QDir dir(folder);
  for (auto& fi : dir.entryInfoList({"*.rc", "*.dlg", "*.RC"}, QDir::Files, QDir::Name)) {
    QFile f(fi.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly)) continue;
    std::string err;
    auto parsed = ParseDialogs(f.readAll().toStdString(), &err);
    if (!parsed) {
      qWarning("dialog resource %s: %s", qPrintable(fi.fileName()), err.c_str());
      continue;
    }
    for (auto& d : *parsed)
      if (!into.count(Upper(d.name))) into[Upper(d.name)] = d;
  }
}
// Reloads every root and module on the first look-up after a directory or module is added. Because
// roots run newest first, the most recently added directory's definitions win. Look-up ignores
// case and tries the active module's dialogs before the shared ones.
std::optional<DlgTemplate> FindDialog(const std::string& name) {
  if (!g_dialogsLoaded) {
    g_dialogs.clear();
    g_moduleDialogs.clear();
    for (auto& root : roots()) {
      loadDialogFolder(root + "/dialogs", g_dialogs);
      for (auto& [h, mod] : g_modules)
        if (!mod.empty()) loadDialogFolder(root + "/" + QString::fromStdString(mod) + "/dialogs", g_moduleDialogs[mod]);
    }
    g_dialogsLoaded = true;
  }
  std::string up = Upper(name);
  std::string mod = g_modules[g_activeModule];
  if (!mod.empty()) {
    auto& m = g_moduleDialogs[mod];
    auto it = m.find(up);
    if (it != m.end()) return it->second;
  }
  auto it = g_dialogs.find(up);
  if (it != g_dialogs.end()) return it->second;
  return std::nullopt;
}

// ---------------------------------------------------------------- dialogs
static std::vector<HWND> g_slots(kModelessSlots, 0);
// True while a slot is empty or holds a window that no longer exists.
bool CanRegDialog() {
  for (HWND h : g_slots)
    if (!h || !IsWindow(h)) return true;
  return false;
}
// A window already registered returns true without taking a second slot. Otherwise the first empty
// or dead slot is reused. Returns false when all kModelessSlots slots hold live windows.
bool RegDialog(HWND h) {
  for (auto& s : g_slots)
    if (s == h) return true;
  for (auto& s : g_slots)
    if (!s || !IsWindow(s)) {
      s = h;
      return true;
    }
  return false;
}
void DeRegDialog(HWND h) {
  for (auto& s : g_slots)
    if (s == h) s = 0;
}

// Counts the DialogBoxTemplate calls in progress. It rises before the dialog is built, so
// WM_INITDIALOG handlers already see the new depth.
static int g_modalDepth = 0;
static std::vector<HWND> g_modalStack;  // the running modal dialogs, innermost last
int ModalDepth() { return g_modalDepth; }
// Walks from the newest entry and skips dialogs whose loop token is gone.
HWND InnermostModalDialog() {
  for (auto it = g_modalStack.rbegin(); it != g_modalStack.rend(); ++it)
    if (IsDialogRunning(*it)) return *it;
  return 0;
}

// The window is created hidden, with WS_VISIBLE stripped. WS_CHILD is kept only with a live owner.
// A top-level dialog with an owner is positioned relative to the owner's client origin.
HWND BuildDialog(const DlgTemplate& t, HWND owner, TWindowPtr obj, bool modal) {
  Init();
  // Header in dialog units (pixels with UNITS PIXELS); items in the template's units.
  auto mapHeader = [&](const RECT& r) { return t.units == DlgTemplate::Units::Pixels ? r : MapDialogRect(r); };
  auto mapItem = [&](const RECT& r) {
    if (t.units == DlgTemplate::Units::Pixels) return r;
    // Half units halve each mapped edge with integer division. A mapped {10, 20, 150, 33} becomes
    // {5, 10, 75, 16}.
    if (t.units == DlgTemplate::Units::HalfDlu) {
      RECT m = MapDialogRect(r);
      return RECT{m.left / 2, m.top / 2, m.right / 2, m.bottom / 2};
    }
    return MapDialogRect(r);
  };
  RECT rc = mapHeader({t.x, t.y, t.x + t.cx, t.y + t.cy});
  long long style = t.style & ~WS_VISIBLE;
  bool child = (t.style & WS_CHILD) && IsWindow(owner);
  if (!child) style &= ~WS_CHILD;
  int x = rc.left, y = rc.top;
  if (!child && owner) {
    POINT p = ClientToScreen(owner, {x, y});
    x = p.x, y = p.y;
  }
  HWND h = CreateWindow("#32770", t.caption, style, x, y, rc.right - rc.left, rc.bottom - rc.top, owner, 0, t.exStyle);
  if (!h) return 0;
  auto r = Rec(h);
  r->isDialog = true;
  r->isModal = modal;
  if (modal) r->modalToken = NewLoopToken();
  if (modal && r->w) r->w->setWindowModality(Qt::ApplicationModal);
  if (obj) {
    obj->hWnd = h;
    LinkWindow(h, obj);
  }
  LOGFONT lf;
  lf.face = t.fontFace;
  // The point size is converted at 96 dpi: 8 pt gives 8*96/72 = 10.67, rounded to 11, so the
  // height is -11.
  lf.height = -int(std::lround(t.fontSize * 96.0 / 72.0));
  HGDI font = CreateFont(lf);
  ApplyFont(r, font);
  for (auto& it : t.items) {
    RECT ir = mapItem({it.x, it.y, it.x + it.cx, it.y + it.cy});
    int w = ir.right - ir.left, hh = ir.bottom - ir.top;
    HWND c = CreateWindow(it.cls, it.text, it.style | WS_CHILD, ir.left, ir.top, w, hh, h, it.id, it.exStyle);
    if (c) ApplyFont(Rec(c), font);
  }
  // Creating the controls may have destroyed the dialog, in which case 0 is returned.
  if (!Rec(h)) return 0;
  if (t.style & DS_CENTER) {
    if (auto w = WidgetOf(h); w && w->isWindow()) {
      if (auto s = QGuiApplication::primaryScreen()) {
        QRect a = s->availableGeometry();
        w->move(a.x() + (a.width() - w->width()) / 2, a.y() + (a.height() - w->height()) / 2);
      }
    }
  }
  // WM_INITDIALOG receives the first tab stop. The window itself is returned even if the handler
  // destroyed it, and callers check Rec.
  HWND first = GetNextDlgTabItem(h, 0, false);
  LRESULT res = SendMessage(h, WM_INITDIALOG, first, h);
  if (!Rec(h)) return h;
  // The focus goes to the first tab stop only when there is no object or its handler returned
  // nonzero, and the focus is not already there.
  if ((!obj || res) && first && GetFocus() != first) {
    if (modal || (t.style & WS_VISIBLE)) ShowWindow(h, SW_SHOW);
    SetFocus(first);
  }
  return h;
}

// Returns 65535 when the dialog cannot be built. The result is the dialog's dlgResult while its
// record survives the loop. Otherwise it is 2 with an object or 0 without.
long long DialogBoxTemplate(const DlgTemplate& t, HWND owner, TWindowPtr obj) {
  // The windows below a modal dialog are disabled: a mouse capture one of them holds (a hover
  // highlight) ends, or every click would go to it instead of the dialog.
  if (GetCapture()) ReleaseCapture();
  HWND focusBefore = GetFocus();
  ++g_modalDepth;
  HWND h = BuildDialog(t, owner, obj, true);
  if (!h) {
    --g_modalDepth;
    return 65535;
  }
  auto r = Rec(h);
  int token = r ? r->modalToken : 0;
  if (r) {
    ShowWindow(h, SW_SHOW);
    ScreenshotOnOpen(h);
  }
  g_modalStack.push_back(h);
  long long result = obj ? 2 : 0;
  // A zero token means the record vanished before the loop, so no loop runs.
  if (token) {
    ModalScope scope("DIALOG", t.name, GetWindowText(h), h, WidgetOf(h));
    result = RunNestedLoop(&token);
  }
  // Cleanup runs even when no loop ran: the dialog leaves the stack, the depth drops, the window
  // is destroyed, and the focus returns to what held it before.
  g_modalStack.erase(std::remove(g_modalStack.begin(), g_modalStack.end(), h), g_modalStack.end());
  --g_modalDepth;
  if (auto rr = Rec(h)) {
    result = rr->dlgResult;
    rr->modalToken = 0;
    DestroyWindow(h);
  }
  FocusBackAfterModal(focusBefore);
  return result;
}
// Returns 65535 when no dialog of that name is found.
long long DialogBox(const std::string& resName, HWND owner, TWindowPtr obj) {
  auto t = FindDialog(resName);
  if (!t) return 65535;
  return DialogBoxTemplate(*t, owner, obj);
}
// Only the first parsed template is used. A parse failure or empty text gives 65535.
long long DialogBoxIndirect(const std::string& text, HWND owner, TWindowPtr obj) {
  auto ts = ParseDialogs(text);
  if (!ts || ts->empty()) return 65535;
  return DialogBoxTemplate(ts->front(), owner, obj);
}
// Modeless: the dialog is shown only with WS_VISIBLE. Returns 0 when initialisation destroyed the
// window.
HWND CreateDialogTemplate(const DlgTemplate& t, HWND owner, TWindowPtr obj) {
  HWND h = BuildDialog(t, owner, obj, false);
  if (h && Rec(h) && (t.style & WS_VISIBLE)) ShowWindow(h, SW_SHOW);
  return Rec(h) ? h : 0;
}
HWND CreateDialog(const std::string& resName, HWND owner, TWindowPtr obj) {
  auto t = FindDialog(resName);
  return t ? CreateDialogTemplate(*t, owner, obj) : 0;
}
HWND CreateDialogIndirect(const std::string& text, HWND owner, TWindowPtr obj) {
  auto ts = ParseDialogs(text);
  return ts && !ts->empty() ? CreateDialogTemplate(ts->front(), owner, obj) : 0;
}
// A modal dialog ends its loop with the result and is hidden, and DialogBoxTemplate destroys it
// afterwards. A modeless one is destroyed at once. Returns false only for an unknown window.
bool EndDialog(HWND h, long long result) {
  auto r = Rec(h);
  if (!r) return false;
  r->dlgResult = result;
  if (r->isModal) {
    if (r->modalToken) EndLoop(r->modalToken, result);
    if (r->w) r->w->hide();
    return true;
  }
  DestroyWindow(h);
  return true;
}
// True from BuildDialog until DialogBoxTemplate zeroes the token after its loop.
bool IsDialogRunning(HWND h) {
  auto r = Rec(h);
  return r && r->isModal && r->modalToken > 0;
}

}  // namespace kit
