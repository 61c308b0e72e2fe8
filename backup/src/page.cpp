/*
 * Scans the data files a mask list names, compresses them into a work file in the program folder,
 * then writes that file to a drive (as volumes) or to a folder, or restores data from such a copy.
 * Two front ends share the work: the backup page built by paginaBackup, whose controls and flags
 * live in a PageState, and standalone dialogs (fwBackup, fComprime, fSaveBack, fwRestore) chained
 * one after the other. Both share the static lastScan and the runtime's private variables
 * (CEMPRERES, CPATH, CZIPNAME, LCONTROL and others). The order of steps matters: a scan fills
 * lastScan before compressing, compressing fills the work file before any copy, and an interrupted
 * restore is recovered before data files are read. registerBackupFunctions publishes every routine
 * under its script name.
 */
#include "backup/page.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

#include "backup/archive.h"
#include "backup/volumes.h"
#include "browse/labels.h"
#include "browse/xbrowse.h"
#include "catalogues/catalogues.h"
#include "controls/ssay.h"
#include "controls/vmeter.h"
#include "tables/maintenance.h"
#include "tables/netuse.h"
#include "controls/button.h"
#include "controls/get.h"
#include "controls/say.h"
#include "kit/gdi.h"
#include "kit/services.h"
#include "kit/winapi.h"
#include "dbf/engine.h"
#include "rt/files.h"
#include "rt/memfile.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/prompts.h"

namespace rb::backup {

using rt::Value;
using rt::W;

namespace {

// Registry key under HKEY_CURRENT_USER whose values "Unidad <letter>" and "Volumen <letter>"
// driveFolder and driveVolumeSize read, and where driveFolder stores a folder the user chose.
const char* kRegKey = "Software\\Rodavantis Brunelvast\\Respaldo";
// Name of the compressed work file. The entries remove it from the program folder before and after
// a run, and FCHANGEDIR removes it from the folder it switches to.
const char* kWorkName = "FWBACKUP.TMP";
// The same number as kBack. Only pixel-mode labels made by sayAt pass it, in slot 11.
const long long kBackStandalone = 9426656;
// The mask "*.pk1", shown for every case of the extension ("KWZRODAL.PK1" too).
const char* kPk1Filter = "*.pk1 |*.pk1;*.pK1;*.Pk1;*.PK1|";

// Layout units to pixels, truncated by integer division: py(8) = 13 and py(5) = 65/8 = 8.
int py(int du) { return du * 13 / 8; }
// Same truncation across: px(10) = 15 and px(35) = 105/2 = 52.
int px(int du) { return du * 3 / 2; }

// The current folder, which FCHANGEDIR can move. When it cannot be read, ec takes the error and
// the result is an empty path, so workFile becomes a bare relative name.
fs::path programFolder() {
  std::error_code ec;
  return fs::current_path(ec);
}
fs::path workFile() { return programFolder() / kWorkName; }

// Gives the variable's text only when the variable exists and holds a string. A missing variable,
// or one holding a number or nil, yields `def`.
std::string varText(const char* name, const std::string& def) {
  return rt::varExists(name) && rt::getVar(name).isString() ? rt::getVar(name).asString() : def;
}
// Writes only variables already declared, by declareState or by the calling script's frame.
// Otherwise it does nothing, so routines run outside such a frame leave no variables behind.
void setVarIf(const char* name, const Value& v) {
  if (rt::varExists(name)) rt::setVar(name, v);
}

// The block ignores its arguments and always answers nil.
Value blockOf(std::function<void()> f) {
  return Value(rt::makeBlock([f](rt::Args) { f(); return Value(); }));
}
// Get/set block for a field. A string argument replaces the shared text, and every call answers
// the current text. Because the PageState holds the same string, writing *destText and refreshing
// the field shows the new value.
Value getSet(std::shared_ptr<std::string> s) {
  return Value(rt::makeBlock([s](rt::Args a) {
    if (a.size() > 0 && a[0].isString()) *s = a[0].asString();
    return Value(*s);
  }));
}

// Does nothing for a null control or one whose window is not made yet (hWnd zero), so it can run
// before the page is created.
void show(const std::shared_ptr<kit::TWindow>& w, bool on) {
  if (!w || !w->hWnd) return;
  on ? w->Show() : w->Hide();
}
// The same guard as show: with no window yet, enabling or greying is skipped.
void enable(const std::shared_ptr<kit::TWindow>& w, bool on) {
  if (!w || !w->hWnd) return;
  on ? w->Enable() : w->Disable();
}

// A kit meter seen as the table layer's Meter.
class MeterOf : public Meter {
 public:
  // A null meter is allowed. Every call then does nothing, which the script functions rely on when
  // they pass no meter.
  explicit MeterOf(std::shared_ptr<TMeter> m) : m_(std::move(m)) {}
  void setTotal(double t) override {
    if (m_) m_->SetTotal(t);
  }
  // Repaints on a new whole percent only, at once at most every 40 ms: a value between waits
  // for the next round of window messages. The full meter is painted at once.
  void set(double v) override {
    // An unchanged value still goes through after setText changed the text, so that the new text
    // is painted. Because last_ starts at -1, the first set(0) always passes.
    if (!m_ || (v == last_ && m_->cText == shownText_)) return;
    last_ = v;
    shownText_ = m_->cText;
    // painted_ stays invalid until the first Set, so the first value is painted at once. A value
    // reaching nTotal also skips this branch, so 100 is never left waiting.
    if (painted_.isValid() && painted_.elapsed() < 40 && v < m_->nTotal) {
      m_->nActual = v;
      m_->VarPut(Value(v));
      if (m_->hWnd) m_->Refresh(false);
      return;
    }
    // Set paints now, and restarting painted_ opens a new 40 ms window during which later values
    // are only stored.
    m_->Set(v);
    painted_.start();
  }
  // The new text differs from shownText_, so the next set with the same value still reaches the
  // paint path.
  void setText(const std::string& t) override {
    if (!m_) return;
    m_->cText = t;
    if (m_->hWnd) m_->Refresh();
  }

 private:
  std::shared_ptr<TMeter> m_;
  // No real percent equals -1, so the first value is never dropped as a repeat.
  double last_ = -1;
  std::string shownText_;
  QElapsedTimer painted_;
};

// The progress of a compression on screen: the status names each new entry, the meters move
// on a new whole percent (the meters skip repeats), window messages go through at most every
// 50 ms. Answers false once `cancelled` says so.
class CompressionProgress {
 public:
  // `file` and `total` are held by reference and must outlive this object. In zipFilesStep and
  // fComprime they are locals declared before it.
  CompressionProgress(std::function<void(const std::string&)> status, Meter& file, Meter& total,
                      std::function<bool()> cancelled = {})
      : status_(std::move(status)), file_(file), total_(total), cancelled_(std::move(cancelled)) {}
  // Called by zipFiles at each step. A new entry is detected by the address of the FileItem, so
  // the status changes only when a different item of the list arrives. It answers false once
  // `cancelled` is true, and fComprime then reads z.cancelled.
  bool operator()(const FileItem& item, int filePercent, int totalPercent) {
    if (&item != current_) {
      current_ = &item;
      status_("Comprimiendo " + rt::trimSpaces(item.entry));
    }
    file_.set(filePercent);
    total_.set(totalPercent);
    // Letting messages through is what lets the dialog's Cancelar button run during the
    // compression; without it `cancelled` could never turn true. lastLet_ is invalid at first, so
    // the first call always lets messages through.
    if (!lastLet_.isValid() || lastLet_.elapsed() >= 50) {
      prompts().letMessagesThrough();
      lastLet_.start();
    }
    return !(cancelled_ && cancelled_());
  }

 private:
  std::function<void(const std::string&)> status_;
  Meter& file_;
  Meter& total_;
  std::function<bool()> cancelled_;
  // Points into lastScan().files and is only ever compared, never read through.
  const FileItem* current_ = nullptr;
  QElapsedTimer lastLet_;
};

// The scan the page built (and the one SCANDAT built by name), used to compress.
ScanResult& lastScan() {
  // One scan shared by the page, the standalone dialogs and the script's SCANDAT. Each scanDat
  // replaces it whole, so a scan in between changes what the next compression takes.
  static ScanResult s;
  return s;
}

// The page's controls are held through weak pointers, so the state never keeps a destroyed control
// alive; only the radio menu is held strongly. option is 1 for backup and any other value for
// restore. compressed turns true after a successful compression and from then on offers the copy
// buttons in backup mode. working stops compressStep and copyStep from starting again while a run
// is in progress.
struct PageState {
  std::weak_ptr<TDialog> page;
  std::shared_ptr<TRadMenu> mode;
  std::weak_ptr<TGet> count, size, dest;
  std::weak_ptr<TSay> status5, status6, status11, destLabel;
  std::weak_ptr<TMeter> fileMeter, totalMeter, copyMeter;
  std::weak_ptr<TButtonBmp> compress, change, copy;
  std::vector<std::weak_ptr<kit::TWindow>> compressionParts;  // labels, fields, meters of the compression
  std::vector<std::shared_ptr<TControl>> labels;
  std::shared_ptr<std::string> countText = std::make_shared<std::string>(),
                               sizeText = std::make_shared<std::string>(),
                               destText = std::make_shared<std::string>("A:");
  std::string base = "KWZRODAL", source;
  std::string status;
  int option = 1;
  bool compressed = false, working = false;
};
// The newest page's state, for ZIPFILES. What keeps the state alive is the page's cargo block, so
// this goes empty once the page is gone.
std::weak_ptr<PageState> g_page;

// Does nothing once the label is gone. The repaint happens only when the label has a window.
void setSay(const std::weak_ptr<TSay>& w, const std::string& text) {
  if (auto s = w.lock()) {
    s->SetText(text);
    if (s->hWnd) s->Refresh();
  }
}

// The backup state as a page that backs up starts it: company, no folder prefix, no working
// file, and the copy to restore on drive A:. Answers the copy's base name.
std::string startBackupState() {
  setVarIf("CEMPRERES", Value("KWZRODAL"));
  setVarIf("CNOMBEMP", Value("Brunelvast Mantenimiento Vehicular"));
  setVarIf("CPATH", Value(""));
  std::error_code ec;
  // Removing the work file keeps an earlier compression from being copied as if it were new.
  // Errors are absorbed by ec.
  fs::remove(workFile(), ec);
  // The base is read back rather than taken from the constant, because when CEMPRERES is not
  // declared the setVarIf above did nothing and the default applies.
  std::string base = rt::trimSpaces(varText("CEMPRERES", "KWZRODAL"));
  setVarIf("CZIPNAME", Value("A:\\" + base + ".PK1"));
  return base;
}

// SCANDAT over the real list; fills the backup state variables too.
void scanDat() {
  kit::SetWaitCursor(true);
  // The list named by CFILEBACK, turned into a host path; when that comes out empty, BACKUP.LST in
  // the program folder is used.
  std::string maskList = rt::hostPath(varText("CFILEBACK", "BACKUP.LST"));
  if (maskList.empty()) maskList = (programFolder() / "BACKUP.LST").string();
  lastScan() = scanData(programFolder(), maskList);
  kit::SetWaitCursor(false);
  const ScanResult& s = lastScan();
  // Reported only when the script defines ALERT; otherwise a missing list shows up only as an
  // empty scan.
  if (s.maskListMissing && rt::findFunction("ALERT"))
    rt::callFunction("ALERT", std::vector<Value>{Value("Falta archivo BACKUP.LST")});
  // Publishes the scan to the script: entry names, total bytes as a number, and the count and size
  // texts.
  auto names = Value::array({});
  for (const auto& f : s.files) names.asArray()->items.push_back(Value(f.entry));
  setVarIf("ANAMES", names);
  setVarIf("NTOTLEN", Value((double)s.totalBytes));
  setVarIf("CNFILES", Value(s.countText));
  setVarIf("CTOTLEN", Value(s.sizeText));
}

// ACTIVASAYSD: the mode choice and the first three menu labels.
void activaSaySd(const std::vector<std::shared_ptr<TControl>>& labels, const std::shared_ptr<TControl>& mode, bool on) {
  // At most three labels are touched; a shorter list touches fewer.
  enable(mode, on);
  for (size_t i = 0; i < 3 && i < labels.size(); ++i) enable(labels[i], on);
}

// The window's busy flag (its "Salir" refuses) and "Salir" greyed while work runs.
void setBusy(PageState& st, bool on) {
  // The `i + 1 < size` bound keeps the loop off the last label ("Salir") and avoids an unsigned
  // underflow when the list is empty. With five labels, only index 3 is re-enabled and index 4
  // follows `on`.
  st.working = on;
  setUtilitiesBusy(on);  // greys every menu label but "Salir"
  // ACTIVASAYSD decides the first three; the others stay usable and "Salir" greys.
  for (size_t i = 3; i + 1 < st.labels.size(); ++i) enable(st.labels[i], true);
  if (!st.labels.empty()) enable(st.labels.back(), !on);
}

// Compresses lastScan().files into the work file, with progress on the page's two meters, then
// copies the work file to "<base>.PK1" in the program folder. It answers false only when the
// compression fails: a failed copy is reported, but it still answers true, so the work file stays
// available for saving.
bool zipFilesStep(PageState& st) {
  auto fm = st.fileMeter.lock(), tm = st.totalMeter.lock();
  MeterOf fileMeter(fm), totalMeter(tm);
  setSay(st.status6, "");
  totalMeter.setTotal(100);
  fileMeter.setTotal(100);
  // The total meter starts at 0 before anything moves. The file meter is set to 100 only after
  // success.
  totalMeter.set(0);
  kit::SetWaitCursor(true);
  CompressionProgress shown([&](const std::string& text) { setSay(st.status5, text); }, fileMeter, totalMeter);
  ZipResult z = zipFiles(programFolder(), lastScan().files, workFile(), std::ref(shown));
  kit::SetWaitCursor(false);
  if (!z.ok) {
    setSay(st.status5, "");
    prompts().msgStop(z.error, W("Atención....."));
    return false;
  }
  fileMeter.set(100);
  std::string sizeText = std::to_string(z.archiveSize);
  // Inserts a comma every three digits from the right. For 1234567, i = 4 gives "1234,567", then i
  // = 1 gives "1,234,567", and i = -2 ends the loop.
  for (int i = int(sizeText.size()) - 3; i > 0; i -= 3) sizeText.insert(size_t(i), ",");
  setSay(st.status5, W("Compresión terminada."));
  setSay(st.status6, W("Tamaño del archivo comprimido:  ") + sizeText + " bytes");
  setVarIf("NBYTES", Value((double)z.archiveSize));
  if (!z.leftOut.empty()) {
    std::string list;
    for (const auto& f : z.leftOut) list += "\r\n" + rt::utf8ToCp1252(f);
    prompts().msgInfo("Archivos no incluidos en la copia:" + list, W("Atención....."));
  }
  // The copy is named after the page's base, not after CEMPRERES.
  std::string why = copyReplacing(workFile(), programFolder() / (rt::trimSpaces(st.base) + ".PK1"));
  if (!why.empty()) prompts().msgStop(why, W("Atención....."));
  return true;
}

// Clears the status of the copy or restore and empties its meter.
void clearCopyStatus(PageState& st, MeterOf& meter) {
  // Sets the total before the value, so that 0 is painted against a scale of 100.
  setSay(st.status11, "");
  meter.setTotal(100);
  meter.setText("");
  meter.set(0);
}

// The look of the page's mode; `modeChanged` also resets the field (a finished compression or
// copy keeps the destination the user chose).
void setModeLook(PageState& st, bool modeChanged = true) {
  // Backup mode is option 1; any other option shows the restore look.
  bool backup = st.option == 1;
  auto compress = st.compress.lock();
  show(compress, backup);
  enable(compress, backup);
  for (auto& w : st.compressionParts) show(w.lock(), backup);
  setSay(st.destLabel, backup ? "Unidad de destino:" : "Unidad de origen:");
  if (auto c = st.copy.lock()) {
    c->SetText(backup ? "          Guardar\r\n          copia" : "          Recuperar\r\n          copia");
    if (c->hWnd) c->Refresh();
  }
  if (modeChanged) {
    *st.destText = backup ? std::string("A:") : st.source;
    if (!backup) setVarIf("CORIGEN", Value(st.source));
    if (auto d = st.dest.lock(); d && d->hWnd) d->Refresh();
    // The status and meter of the copy or restore belong to the mode they were shown in.
    MeterOf meter(st.copyMeter.lock());
    clearCopyStatus(st, meter);
  }
  // Restore always offers "Cambiar Drive" and the copy button; backup offers them only after a
  // compression.
  bool offer = !backup || st.compressed;
  for (auto b : {st.change.lock(), st.copy.lock()}) {
    show(b, offer);
    enable(b, offer);
  }
}

// In backup mode this picks a destination folder, in restore mode a copy file. A blank answer
// keeps the previous choice, and the answer is stored in the runtime's code page.
void changeStep(PageState& st) {
  if (st.option == 1) {
    std::string dir = kit::cGetDir("Cambiar carpeta");
    if (!rt::trimSpaces(dir).empty()) *st.destText = rt::trimSpaces(rt::utf8ToCp1252(dir));
  } else {
    std::string f = kit::cGetFile(kPk1Filter, "Seleccione archivo");
    if (!f.empty()) {
      st.source = rt::utf8ToCp1252(f);
      *st.destText = st.source;
      setVarIf("CORIGEN", Value(st.source));
    }
  }
  if (auto d = st.dest.lock(); d && d->hWnd) d->Refresh();
}

void restoreStep(PageState& st, MeterOf& meter) {
  // The restore replaces tables other workstations would hold open: as general maintenance,
  // it runs only while no other terminal is active, and under the semaphore.
  long handle = verifUsua();
  // A refused or failed check ends here, before the semaphore exists. Every later return releases
  // the semaphore through Semaphore's destructor.
  if (handle == kTerminalsRefused || handle == -1) return;
  struct Semaphore {
    long handle;
    ~Semaphore() { semUnlock(handle); }
  } semaphore{handle};
  std::vector<std::string> found;
  std::string origin = st.source;
  // origin is a copy, so preRestore may rewrite it without touching st.source. The files it finds
  // go to AFILES, and CPATH is set only after it succeeds.
  if (!preRestore(origin, varText("CEMPRERES", st.base), driveFolder, found)) return;
  auto afiles = Value::array({});
  for (const auto& f : found) afiles.asArray()->items.push_back(Value(f));
  setVarIf("AFILES", afiles);
  setVarIf("CPATH", Value(programFolder().string()));
  setSay(st.status11, "Archivo Origen: " + origin);
  kit::SetWaitCursor(true);
  // An empty path means no usable copy was found; nothing has been replaced at that point.
  fs::path archive = locateArchive(origin, driveFolder, workFile(), meter);
  kit::SetWaitCursor(false);
  meter.setText("");
  meter.set(0);
  if (archive.empty()) {
    prompts().msgStop(W("La copia está dañada o incompleta. No se restauró ningún archivo."), "Error");
    return;
  }
  setVarIf("CZIPNAME", Value(rt::utf8ToCp1252(archive.string())));
  // LCONTROL true means a transito run is already in progress, and this run stops quietly. The
  // flag is raised for the run and lowered after it.
  if (rt::varExists("LCONTROL") && rt::getVar("LCONTROL").isLogical() && rt::getVar("LCONTROL").asBool()) return;
  setVarIf("LCONTROL", Value(true));
  // The finishing text appears only when transito answers true.
  if (transito(programFolder(), archive, meter)) setSay(st.status11, W("Restauración de datos finalizada...."));
  prompts().letMessagesThrough();
  setVarIf("LCONTROL", Value(false));
}

// After a run the keys go back to the button that started it: greyed meanwhile, it had lost
// them to the mode choice. Not when they went to another window in the meantime.
void focusBack(const std::shared_ptr<TButtonBmp>& b) {
  // Gives up when the button is gone, hidden or greyed, or when the focus sits in another
  // top-level window.
  if (!b || !b->hWnd || !kit::IsWindowVisible(b->hWnd) || !kit::IsWindowEnabled(b->hWnd)) return;
  kit::HWND f = kit::GetFocus();
  if (f && kit::GetTopWindow(f) != kit::GetTopWindow(b->hWnd)) return;
  b->SetFocus();
}

void copyStep(PageState& st) {
  if (st.working) return;
  // In backup mode the recovery runs here; restore mode goes through restoreStep instead.
  if (st.option == 1) recoverInterruptedRestore(programFolder());  // a restore recovers on its own
  // Holds the three buttons strongly for the whole run, so they can be re-enabled afterwards even
  // if the page drops them meanwhile.
  auto buttons = {std::shared_ptr<kit::TWindow>(st.compress.lock()), std::shared_ptr<kit::TWindow>(st.change.lock()),
                  std::shared_ptr<kit::TWindow>(st.copy.lock())};
  for (auto& b : buttons) enable(b, false);
  setBusy(st, true);
  activaSaySd(st.labels, st.mode, false);
  // CPATH starts empty; restoreStep sets it to the program folder once preRestore succeeds.
  setVarIf("CPATH", Value(""));
  MeterOf meter(st.copyMeter.lock());
  clearCopyStatus(st, meter);
  auto status = [&st](const std::string& t) {
    st.status = t;
    setSay(st.status11, t);
    prompts().letMessagesThrough();
  };
  if (st.option == 1) {
    std::string dest = rt::trimSpaces(*st.destText);
    msgBeep();
    // A nonzero drive letter writes volumes to that drive, each sized by the registry or the
    // default. Anything else is treated as a folder.
    if (char d = driveLetter(dest)) {
      kit::SetWaitCursor(true);
      splitToVolumes(workFile(), d, driveFolder, driveVolumeSize(d), st.base, meter, status);
      kit::SetWaitCursor(false);
    } else {
      saveToFolder(workFile(), dest, st.base, meter, status);
    }
  } else {
    restoreStep(st, meter);
  }
  // Undoes the busy state in reverse order. setModeLook(false) then keeps the destination and
  // decides again which buttons show.
  activaSaySd(st.labels, st.mode, true);
  setBusy(st, false);
  for (auto& b : buttons) enable(b, true);
  setModeLook(st, false);
  focusBack(st.copy.lock());
}

void compressStep(PageState& st) {
  if (st.working) return;
  // An interrupted restore is rolled back before the data files are compressed.
  recoverInterruptedRestore(programFolder());
  for (auto b : {st.change.lock(), st.copy.lock()}) {
    show(b, false);
    enable(b, false);
  }
  enable(st.compress.lock(), false);
  setBusy(st, true);
  activaSaySd(st.labels, st.mode, false);
  // An empty scan leaves `compressed` as it was; it only ever turns true here.
  if (lastScan().files.empty()) {
    prompts().msgStop("No hay archivos para respaldar.", W("Atención....."));
  } else if (zipFilesStep(st)) {
    st.compressed = true;
  }
  activaSaySd(st.labels, st.mode, true);
  setBusy(st, false);
  enable(st.compress.lock(), true);
  setModeLook(st, false);
  focusBack(st.compress.lock());
}

// Layout units unless `pixels`. In layout units the height gains 4 pixels: h = 7 becomes py(7) + 4
// = 15. The text block reads *text at each paint, so updating the shared string and refreshing the
// label shows the change.
std::shared_ptr<TSay> sayAt(const TDialogPtr& page, int row, int col, std::shared_ptr<std::string> text, int w, int h,
                            long long colour = 0, bool centre = false, bool pixels = false) {
  Value s[14];
  if (pixels) {
    s[0] = Value(row), s[1] = Value(col);
  } else {
    s[0] = Value(py(row)), s[1] = Value(px(col)), w = px(w), h = py(h) + 4;
  } s[2] = Value(rt::makeBlock([text](rt::Args) { return Value(*text); }));
  s[3] = Value(page), s[5] = Value(kit::TFont::New("Arial", 0, -10)), s[6] = Value(centre), s[9] = Value(true);
  s[10] = Value(colour), s[12] = Value(w), s[13] = Value(h);
  if (pixels) s[11] = Value(kBackStandalone);
  auto say = TSay::New(rt::Args(s, 14));
  // On the page the labels are drawn on its frame picture, not on bands of their own.
  if (!pixels) say->lTransparent = true;
  return say;
}

// The meter's value lives in a shared double that its block reads and writes. The total is set
// twice, in slot 3 and through SetTotal, both to 100.
std::shared_ptr<TMeter> meterAt(const TDialogPtr& page, int row, int col, int w, int h, bool pixels = false) {
  if (!pixels) row = py(row), col = px(col), w = px(w), h = py(h);
  Value m[16];
  auto pos = std::make_shared<double>(0);
  m[2] = Value(rt::makeBlock([pos](rt::Args a) {
    if (a.size() > 0 && a[0].isNumber()) *pos = a[0].asDouble();
    return Value(*pos);
  }));
  m[0] = Value(row), m[1] = Value(col), m[3] = Value(100), m[4] = Value(page), m[5] = Value(w);
  m[6] = Value(h), m[8] = Value(true), m[14] = Value(51200);
  auto meter = TMeter::New(rt::Args(m, 16));
  meter->SetTotal(100);
  return meter;
}

// Always in layout units. With a bitmap the text goes to its right, set both as an argument and on
// cPosText. The hand cursor is set on every button.
std::shared_ptr<TButtonBmp> buttonAt(const TDialogPtr& page, int row, int col, int w, int h, const std::string& text,
                                     const std::string& bitmap, Value action) {
  Value v[19];
  v[0] = Value(py(row)), v[1] = Value(px(col)), v[2] = Value(text), v[3] = Value(page), v[4] = action;
  v[5] = Value(px(w)), v[6] = Value(py(h)), v[10] = Value(true);
  if (!bitmap.empty()) v[17] = Value("TEXTRIGHT"), v[18] = Value(bitmap);
  auto b = TButtonBmp::New(rt::Args(v, 19));
  if (!bitmap.empty()) b->cPosText = "TEXTRIGHT";
  b->oCursor = kit::TCursor::New("HAND");
  return b;
}

// ---------------------------------------------------------------- the standalone entry

const long long kBack = 9426656;

// A button of the browse kit: confirming ones "Ok1"/"Ok2", cancelling ones "Exit1"/"Exit2".
std::shared_ptr<TSButton> sbutton(const TDialogPtr& d, int top, int left, int w, int h, const std::string& caption,
                                  bool cancel, const std::string& tip, std::function<void()> action,
                                  const std::string& bmp = "") {
  // By default the first bitmap name follows `cancel` ("Exit1" or "Ok1"); `bmp` replaces only that
  // first name, while the second always follows `cancel`.
  Value v[16];
  v[0] = Value(top), v[1] = Value(left), v[2] = Value(w), v[3] = Value(h), v[4] = Value(d), v[5] = Value(caption);
  v[6] = blockOf(std::move(action));
  v[7] = Value(bmp.empty() ? std::string(cancel ? "Exit1" : "Ok1") : bmp);
  v[8] = Value(std::string(cancel ? "Exit2" : "Ok2"));
  v[10] = Value(0), v[11] = Value(255), v[14] = Value(tip);
  return TSButton::New(rt::Args(v, 16));
}
// A read-only field in pixels showing a text.
std::shared_ptr<TGet> roField(const TDialogPtr& d, int top, int left, int w, std::shared_ptr<std::string> text,
                              bool centre = true) {
  // Height 20 and Arial -14 in every call. Slot 2 binds the shared text through getSet.
  Value g[22];
  g[0] = Value(top), g[1] = Value(left), g[2] = getSet(std::move(text)), g[3] = Value(d), g[4] = Value(w);
  g[5] = Value(20), g[8] = Value(5263440), g[9] = Value(14474460), g[10] = Value(kit::TFont::New("Arial", 0, -14));
  g[13] = Value(true), g[17] = Value(centre), g[20] = Value(true);
  return TGet::New(rt::Args(g, 22));
}
std::shared_ptr<TRSay> rsay(const TDialogPtr& d, int top, int left, int w, int h, const std::string& text,
                            long long colour, long long pane, const kit::TFontPtr& font) {
  // Nineteen slots, passed as a vector rather than an array.
  std::vector<Value> a(19);
  // TRSay halves its stored position on a dialog: the place is given doubled.
  a[0] = Value(top * 2), a[1] = Value(left * 2), a[2] = Value(text), a[3] = Value(d), a[5] = Value(font), a[9] = Value(true);
  a[10] = Value(colour), a[11] = Value(pane), a[12] = Value(w), a[13] = Value(h);
  return TRSay::New(rt::Args(a));
}
TDialogPtr pixelDialog(int w, int h, const std::string& title) {
  // The place is given as 0, 0, h, w, height before width, and the size is repeated as w, h at the
  // end.
  auto d = TDialog::New(0, 0, h, w, title, "", {}, false, {}, {}, Value(kBack), nullptr, nullptr, true, {},
                        kit::TFont::New("Ms Sans Serif", 0, -14), {}, w, h);
  return d;
}
std::string withCommas(uint64_t n) {
  std::string t = std::to_string(n);
  for (int i = int(t.size()) - 3; i > 0; i -= 3) t.insert(size_t(i), ",");
  return t;
}

// The backup state of one run of an entry, as private variables of its frame.
void declareState(const std::string& title, bool backup) {
  // Declared in the frame the entry opened with RT_FRAME. CFILEBACK is built from the current
  // folder without its leading "/": "/datos/taller" gives "\datos/taller\BACKUP.LST".
  std::error_code ec;
  std::string cur = fs::current_path(ec).string();
  if (!cur.empty() && cur.front() == '/') cur.erase(0, 1);
  rt::declarePrivate("CFILEBACK", Value("\\" + cur + "\\BACKUP.LST"));
  rt::declarePrivate("CTITULO", Value(title));
  rt::declarePrivate("CEMPRERES", Value("KWZRODAL"));
  rt::declarePrivate("CNOMBEMP", Value(backup ? "Brunelvast Mantenimiento Vehicular" : ""));
  rt::declarePrivate("CPATH", Value(""));
  rt::declarePrivate("CDESTINO", Value("A:"));
  rt::declarePrivate("CORIGEN", Value("A:\\KWZRODAL.PK1"));
  rt::declarePrivate("CZIPNAME", Value("A:\\KWZRODAL.PK1"));
  rt::declarePrivate("ANAMES", Value::array({}));
  rt::declarePrivate("NTOTLEN", Value(0));
  rt::declarePrivate("CNFILES", Value(""));
  rt::declarePrivate("CTOTLEN", Value(""));
  rt::declarePrivate("NBYTES", Value(0));
  rt::declarePrivate("AFILES", Value::array({}));
  rt::declarePrivate("ABTN", Value::array(std::vector<Value>(9)));
  rt::declarePrivate("LCONTROL", Value(false));
}

void fSaveBack();

// The compression dialog. The compression starts by itself once the dialog shows; "Continuar"
// becomes available only after it succeeds, and then closes this dialog and opens fSaveBack.
void fComprime() {
  auto d = pixelDialog(400, 220, varText("CTITULO", "") + "  -  Comprimiendo Archivos");
  auto font = kit::TFont::New("Arial", 0, -14, true);
  rsay(d, 10, 20, 360, 18, "Empresa:  " + rt::trimSpaces(varText("CNOMBEMP", "")), 0, kBack, font);
  roField(d, 34, 40, 150, std::make_shared<std::string>(lastScan().countText));
  roField(d, 34, 210, 150, std::make_shared<std::string>(lastScan().sizeText));
  auto s1 = std::make_shared<std::string>(), s2 = std::make_shared<std::string>();
  auto l1 = sayAt(d, 64, 20, s1, 360, 16, 0, false, true);
  auto meter = meterAt(d, 84, 20, 360, 14, true);
  Value m[18];
  auto pos = std::make_shared<double>(0);
  m[0] = Value(104), m[1] = Value(20), m[2] = Value(rt::makeBlock([pos](rt::Args a) {
    if (a.size() > 0 && a[0].isNumber()) *pos = a[0].asDouble();
    return Value(*pos);
  }));
  m[3] = Value(100), m[4] = Value(d), m[5] = Value(360), m[6] = Value(14), m[8] = Value(true);
  m[14] = Value::array({Value(0), Value(255)});
  auto total = TVMeter::New(rt::Args(m, 18));
  auto l2 = sayAt(d, 124, 20, s2, 360, 16, 0, false, true);
  bool done = false, running = false;
  std::shared_ptr<TSButton> cont;
  std::weak_ptr<TDialog> wd = d;
  // The actions capture locals by reference, which stay valid until ActivateDlg returns.
  cont = sbutton(d, 160, 90, 100, 26, "Continuar", false, "Envia copia al destino", [&] {
    if (!done) return;
    if (auto dd = wd.lock()) dd->End();
    // fSaveBack runs inside this action, so its dialog opens before this dialog's ActivateDlg has
    // returned.
    fSaveBack();
  });
  bool cancel = false;
  sbutton(d, 160, 210, 100, 26, "&Cancelar", true, "Cancela BackUp", [&] {
    // While compressing, the compression stops (its partial file removed) and the dialog closes then.
    if (running) {
      cancel = true;
      return;
    }
    if (auto dd = wd.lock()) dd->End();
  });
  // Compression starts by a queued call once the dialog shows, never inside its paint.
  // The queued start runs only while this dialog is still open.
  auto open = std::make_shared<bool>(true);
  // The init block greys "Continuar" and queues the start; done stays false until the compression
  // succeeds.
  Value init = blockOf([&, open] {
    enable(cont, false);
    QTimer::singleShot(0, [&, open] {
      if (!*open) return;
      running = true;
      MeterOf fm(meter);
      // Adapts the vertical meter to the Meter interface; it has no text to show.
      class VM : public Meter {
       public:
        explicit VM(TVMeterPtr v) : v_(std::move(v)) {}
        void setTotal(double t) override { v_->SetTotal(t); }
        void set(double x) override { v_->Set(Value(x)); }
        void setText(const std::string&) override {}
       private:
        TVMeterPtr v_;
      } tm(total);
      CompressionProgress shown(
          [&](const std::string& text) {
            *s1 = text;
            l1->Refresh();
          },
          fm, tm, [&] { return cancel; });
      ZipResult z = zipFiles(programFolder(), lastScan().files, workFile(), std::ref(shown));
      running = false;
      // A cancelled run closes the dialog without any message.
      if (z.cancelled) {
        if (auto dd = wd.lock()) dd->End();
        return;
      }
      // A failure leaves the dialog open with "Continuar" greyed; running is false by now, so
      // "Cancelar" can close it.
      if (!z.ok) {
        prompts().msgStop(z.error, W("Atención....."));
        return;
      }
      *s1 = W("Compresión terminada.");
      *s2 = W("Tamaño del archivo comprimido:  ") + withCommas(z.archiveSize) + " bytes";
      l1->Refresh();
      l2->Refresh();
      setVarIf("NBYTES", Value((double)z.archiveSize));
      if (!z.leftOut.empty()) {
        std::string list;
        for (const auto& f : z.leftOut) list += "\r\n" + rt::utf8ToCp1252(f);
        prompts().msgInfo("Archivos no incluidos en la copia:" + list, W("Atención....."));
      }
      // The copy is named after CEMPRERES, trimmed, with ".PK1".
      std::string why = copyReplacing(workFile(), programFolder() / (rt::trimSpaces(varText("CEMPRERES", "KWZRODAL")) + ".PK1"));
      if (!why.empty()) prompts().msgStop(why, W("Atención....."));
      done = true;
      enable(cont, true);
    });
  });
  // The dialog refuses to close while the compression runs.
  Value valid = Value(rt::makeBlock([&](rt::Args) { return Value(!running); }));
  d->ActivateDlg({}, {}, {}, true, valid, true, init);
  *open = false;
}

void fSaveBack() {
  auto d = pixelDialog(400, 235, varText("CTITULO", "") + "  -  Guardar Copia de Seguridad");
  auto font = kit::TFont::New("Arial", 0, -14, true);
  rsay(d, 10, 20, 360, 18, "Empresa:  " + rt::trimSpaces(varText("CNOMBEMP", "")), 0, kBack, font);
  // The size the last compression stored; a missing NBYTES shows 0.
  double nbytes = rt::varExists("NBYTES") ? rt::getVar("NBYTES").asDouble() : 0;
  rsay(d, 32, 20, 360, 18, W("Tamaño del archivo comprimido:  ") + withCommas(uint64_t(nbytes)) + " bytes", 0, kBack, font);
  rsay(d, 60, 20, 80, 18, "Destino:", 0, kBack, font);
  // Starts from CDESTINO. A folder chosen here changes only this dialog's text, never CDESTINO.
  auto dest = std::make_shared<std::string>(varText("CDESTINO", "A:"));
  auto field = roField(d, 58, 100, 150, dest, false);
  std::weak_ptr<TGet> wf = field;
  sbutton(d, 56, 258, 122, 24, "Cambiar &Drive", false, "", [dest, wf] {
    std::string dir = kit::cGetDir("Cambiar carpeta");
    if (!rt::trimSpaces(dir).empty()) *dest = rt::trimSpaces(rt::utf8ToCp1252(dir));
    if (auto f = wf.lock(); f && f->hWnd) f->Refresh();
  });
  rsay(d, 90, 20, 360, 18, "Nombre de la Copia:  " + rt::trimSpaces(varText("CEMPRERES", "KWZRODAL")), 0, kBack, font);
  auto meter = meterAt(d, 118, 20, 360, 14, true);
  auto status = std::make_shared<std::string>();
  auto label = sayAt(d, 140, 20, status, 360, 16, 0, false, true);
  std::weak_ptr<TDialog> wd = d;
  bool running = false;
  std::shared_ptr<TSButton> save;
  save = sbutton(d, 180, 80, 126, 26, "&Guardar Copia", false, "Guardar Backup en destino", [&] {
    if (running) return;
    running = true;
    enable(save, false);
    MeterOf m(meter);
    auto st = [&](const std::string& t) {
      *status = t;
      label->Refresh();
      prompts().letMessagesThrough();
    };
    std::string to = rt::trimSpaces(*dest);
    msgBeep();
    // A nonzero drive letter splits the work file into volumes; any other destination is saved as
    // a folder copy.
    bool ok = driveLetter(to) ? splitToVolumes(workFile(), driveLetter(to), driveFolder, driveVolumeSize(driveLetter(to)),
                                               varText("CEMPRERES", "KWZRODAL"), m, st)
                              : saveToFolder(workFile(), to, varText("CEMPRERES", "KWZRODAL"), m, st);
    running = false;
    // Success closes the dialog; a failure leaves it open with "Guardar Copia" available again.
    if (ok) {
      if (auto dd = wd.lock()) dd->End();
    } else {
      enable(save, true);
    }
  });
  sbutton(d, 180, 220, 100, 26, "&Cancelar", true, "Cancela la copia", [&] {
    if (running) return;
    if (auto dd = wd.lock()) dd->End();
  });
  Value valid = Value(rt::makeBlock([&](rt::Args) { return Value(!running); }));
  d->ActivateDlg({}, {}, {}, true, valid);
}

void fwBackup(const std::string& title) {
  RT_FRAME("FWBACKUP");
  declareState(title.empty() ? "Backup Brunelvast Zandorium" : title, true);
  std::error_code ec;
  // A stale work file is removed before the scan. The removal at the end runs whether or not
  // compression ran, while "<base>.PK1" in the program folder stays.
  fs::remove(workFile(), ec);
  scanDat();
  auto d = pixelDialog(391, 115, varText("CTITULO", ""));
  Value g[11];
  // The group frame's slots, in pixels.
  g[0] = Value(4), g[1] = Value(6), g[2] = Value(108), g[3] = Value(384), g[5] = Value(d), g[8] = Value(true);
  TGroup::New(rt::Args(g, 11));
  rsay(d, 16, 14, 70, 18, "Empresa:", 0, kBack, kit::TFont::New("Arial", 0, -14, true));
  roField(d, 14, 90, 280, std::make_shared<std::string>(varText("CNOMBEMP", "")));
  roField(d, 42, 90, 135, std::make_shared<std::string>(lastScan().countText));
  roField(d, 42, 235, 135, std::make_shared<std::string>(lastScan().sizeText));
  std::weak_ptr<TDialog> wd = d;
  bool go = false;
  // Only "Aceptar" sets go, so closing the dialog any other way skips the compression.
  sbutton(d, 74, 90, 100, 26, "&Aceptar", false, "Comprime datos e inicia BackUp", [&] {
    go = true;
    if (auto dd = wd.lock()) dd->End();
  });
  sbutton(d, 74, 235, 100, 26, "&Cancelar", true, "Cancela BackUp", [&] {
    if (auto dd = wd.lock()) dd->End();
  });
  d->ActivateDlg({}, {}, {}, true);
  if (go) fComprime();
  fs::remove(workFile(), ec);
}

// SELEORIG: the chosen source, or nothing when "&Salir".
std::optional<std::string> seleOrig() {
  auto d = pixelDialog(400, 141, "Seleccione origen");
  rsay(d, 20, 20, 60, 18, "Origen:", 0, kBack, kit::TFont::New("Arial", 0, -14, true));
  auto src = std::make_shared<std::string>("A:\\" + rt::trimSpaces(varText("CEMPRERES", "KWZRODAL")) + ".PK1");
  auto field = roField(d, 18, 90, 290, src, false);
  std::weak_ptr<TGet> wf = field;
  std::weak_ptr<TDialog> wd = d;
  bool ok = false, closing = false;
  sbutton(d, 56, 133, 134, 24, "Cambiar &Origen", false, "Seleccionar Drive/Carpeta de origen", [src, wf] {
    std::string f = kit::cGetFile(kPk1Filter, "Selecciona el archivo");
    if (!f.empty()) *src = rt::utf8ToCp1252(f);
    if (auto x = wf.lock(); x && x->hWnd) x->Refresh();
  });
  sbutton(d, 96, 80, 100, 26, "&Continuar", false, W("Continúa proceso de restauración"), [&] {
    ok = closing = true;
    if (auto dd = wd.lock()) dd->End();
  });
  sbutton(d, 96, 220, 100, 26, "&Salir", true, W("Cancela proceso de restauración"), [&] {
    closing = true;
    if (auto dd = wd.lock()) dd->End();
  });
  // The dialog closes only after one of its buttons has set `closing`; other ways of closing are
  // refused.
  Value valid = Value(rt::makeBlock([&](rt::Args) { return Value(closing); }));
  d->ActivateDlg({}, {}, {}, true, valid);
  if (!ok) return std::nullopt;
  return *src;
}

void fwRestore(const std::string& title) {
  RT_FRAME("FWRESTORE");
  declareState(title.empty() ? "Restore Brunelvast Zandorium" : title, false);
  std::error_code ec;
  // The current folder is put back to startFolder at the end. In between, programFolder() reads
  // whatever the current folder is.
  fs::path startFolder = fs::current_path(ec);
  std::optional<std::string> src = seleOrig();
  if (!src) return;
  setVarIf("CORIGEN", Value(*src));
  std::vector<std::string> found;
  // Checks 1 to 4; the question of the page is not part of this entry.
  if (!preRestore(*src, varText("CEMPRERES", "KWZRODAL"), driveFolder, found, false)) return;
  setVarIf("CPATH", Value(programFolder().string()));
  auto d = pixelDialog(400, 118, varText("CTITULO", ""));
  Value g[11];
  g[0] = Value(4), g[1] = Value(6), g[2] = Value(110), g[3] = Value(392), g[5] = Value(d), g[8] = Value(true);
  TGroup::New(rt::Args(g, 11));
  rsay(d, 16, 16, 370, 18, "Carpeta de destino: " + rt::utf8ToCp1252(programFolder().string()), 0, kBack,
       kit::TFont::New("Arial", 0, -14));
  auto name = std::make_shared<std::string>();
  auto label = sayAt(d, 42, 16, name, 370, 16, 0, false, true);
  auto meter = meterAt(d, 68, 16, 370, 14, true);
  bool running = false, replaced = false;
  auto open = std::make_shared<bool>(true);
  // The restore starts by a queued call once the dialog shows, and only while the dialog is still
  // open.
  Value init = blockOf([&, open] {
    QTimer::singleShot(0, [&, open] {
      if (!*open) return;
      running = true;
      MeterOf m(meter);
      *name = "Archivo Origen: " + *src;
      label->Refresh();
      fs::path archive = locateArchive(*src, driveFolder, workFile(), m);
      if (archive.empty()) {
        prompts().msgStop(W("La copia está dañada o incompleta. No se restauró ningún archivo."), "Error");
      } else if (!(rt::varExists("LCONTROL") && rt::getVar("LCONTROL").asBool())) {
        setVarIf("LCONTROL", Value(true));
        replaced = transito(programFolder(), archive, m);
        prompts().letMessagesThrough();
        setVarIf("LCONTROL", Value(false));
      }
      running = false;
    });
  });
  // The dialog closes by hand, and only once the work is done.
  Value valid = Value(rt::makeBlock([&](rt::Args) { return Value(!running); }));
  d->ActivateDlg({}, {}, {}, true, valid, true, init);
  *open = false;
  // Removes the work file from the current folder before that folder is put back to startFolder.
  fs::remove(workFile(), ec);
  fs::current_path(startFolder, ec);
  msgBeep();
  // The maintenance warning shows only when transito answered true.
  if (replaced)
    prompts().msgInfo("Para que los datos recuperados queden adecuadamente restaurados,\r\n"
                      "es INDISPENSABLE PROCEDER CON AUTOMANTENIMIENTO GENERAL\r\n"
                      "ANTES DE INGRESAR A LA EMPRESA QUE RESTAURO.",
                      W("Atención..... MUY IMPORTANTE"));
}

// CFILEBACK is rewritten, only when declared, to point at the current folder's list; then the list
// must exist in the program folder.
bool maskListPresent() {
  std::error_code ec;
  std::string cur = fs::current_path(ec).string();
  if (!cur.empty() && cur.front() == '/') cur.erase(0, 1);
  if (rt::varExists("CFILEBACK")) rt::setVar("CFILEBACK", Value("\\" + cur + "\\BACKUP.LST"));
  if (fs::exists(programFolder() / "BACKUP.LST", ec)) return true;
  if (rt::findFunction("ALERT")) rt::callFunction("ALERT", std::vector<Value>{Value("Falta archivo BACKUP.LST")});
  return false;
}

void fwBacRes(const std::string& which) {
  // Nothing runs, not even the recovery, without the mask list.
  if (!maskListPresent()) return;
  recoverInterruptedRestore(programFolder());
  // Any value other than "B" restores.
  if (which == "B") fwBackup("");
  else fwRestore("");
}

void seleBacRes() {
  // Refuses while any table is open.
  if (anyTableOpen()) {
    prompts().msgStop(W("Cierre todos los procesos que estén en uso para proceder a Respaldar o Recuperar datos."),
                      W("Atención....."));
    return;
  }
  // The users table is closed on both paths after the check for other terminals.
  if (!abrir("tmp", "zqUsers", "S")) return;
  if (otherTerminalActive()) {
    prompts().msgStop(W("Por favor reintente más tarde.\r\nEn el momento hay Usuarios usando el Sistema."),
                      W("Atención....."));
    cerrar();
    return;
  }
  cerrar();
  // A popup window with a sizing frame and no title.
  long long style = kit::WS_POPUP | kit::WS_VISIBLE | kit::WS_THICKFRAME;
  auto d = TDialog::New(0, 0, 287, 250, "", "", {}, false, Value(style), {}, Value(kBack), nullptr, nullptr, true, {},
                        nullptr, {}, 250, 287);
  std::string next;
  std::weak_ptr<TDialog> wd = d;
  Value l[6];
  l[0] = Value(4), l[1] = Value(4), l[2] = Value(280), l[3] = Value(244), l[4] = Value(d), l[5] = Value("WHITE BOX");
  TSLine::New(rt::Args(l, 6));
  auto font = kit::TFont::New("System", 0, -14, true);
  rsay(d, 16, 12, 226, 20, "Sistema de Seguridad de Datos", 3801088, 14474460, font);
  rsay(d, 44, 12, 226, 18, "Verifique que no haya otra", 128, 14474460, font);
  rsay(d, 62, 12, 226, 18, "terminal en uso", 128, 14474460, font);
  sbutton(d, 110, 60, 130, 20, "&Iniciar Copia", false, "Comprime datos e inicia BackUp de la Empresa a seleccionar",
          [&] {
            next = "B";
            if (auto dd = wd.lock()) dd->End();
          }, "BackUp1");
  sbutton(d, 150, 60, 130, 20, "&Recuperar Copia", false, "Restaura datos de la Empresa a seleccionar", [&] {
    next = "R";
    if (auto dd = wd.lock()) dd->End();
  }, "BackUp1");
  sbutton(d, 190, 60, 130, 20, "&Cancelar", true, W("Cancela acción"), [&] {
    if (auto dd = wd.lock()) dd->End();
  });
  // Moves the dialog to 75, 230 once it is active.
  Value init = blockOf([wd] {
    if (auto dd = wd.lock()) dd->Move(75, 230);
  });
  d->ActivateDlg({}, {}, {}, false, {}, true, init);
  // The choice is taken after the menu has closed, so the next entry runs outside it.
  if (!next.empty()) fwBacRes(next);
}

// SELEMPBACK: a company of the list "zqCtl.org" (alias "Control"); its folder into `folder`.
// False when cancelled or when the list does not exist.
bool seleEmpBack(std::string& folder, const std::string& mode, bool& newCompany) {
  newCompany = false;
  fs::path list = findNoCase(programFolder(), "zqCtl.org");
  if (list.empty()) return false;
  auto& e = rt::dbf::engine();
  // The work area that was current is saved and selected again at the end, after the list's area
  // is closed.
  int prev = e.current();
  if (!e.use(true, list.string(), "Control", 1, false)) return false;
  int here = e.current();
  auto d = pixelDialog(390, 285, std::string("ZIP Brunelvast  -  Seleccione Empresa ") +
                                     (mode == "R" ? "a Restaurar" : "a Respaldar"));
  auto b = TXBrowse::New(10, 10, 366, 200, d, "Control");
  b->AddCol("EMPRESA", Value("EMPRESA"), 200);
  b->AddCol("PATH", Value("CAMINO"), 150);
  b->nFreeze = 2;
  bool chosen = false;
  std::weak_ptr<TDialog> wd = d;
  auto take = [&] {
    // At end of file nothing is chosen, but the dialog still closes.
    if (auto* w = e.area(here); w && !w->eof()) {
      folder = rt::trimSpaces(w->fieldGet(w->fieldPos("CAMINO")).asString());
      chosen = true;
    }
    if (auto dd = wd.lock()) dd->End();
  };
  b->bLDblClick = blockOf(take);
  b->bKeyDown = Value(rt::makeBlock([&](rt::Args a) {
    // Enter selects, as a double click does.
    if (a[0].asInt() == kit::VK_RETURN) take();
    return Value();
  }));
  sbutton(d, 222, 20, 100, 26, "&Seleccionar", false, "", take);
  sbutton(d, 222, 140, 100, 26, "&Cancelar", true, "", [&] {
    if (auto dd = wd.lock()) dd->End();
  });
  if (mode == "R")
    sbutton(d, 222, 260, 110, 26, "&Nueva Empresa", false, "Restaura datos de empresa no existente en el Sistema", [&] {
      // A new company counts as chosen, and `folder` stays empty.
      newCompany = chosen = true;
      if (auto dd = wd.lock()) dd->End();
    });
  d->ActivateDlg({}, {}, {}, true);
  e.close(here);
  e.select(prev);
  return chosen;
}

// RESTNMCOM: companies found in folders below the current one, with an "infoemp" memory file,
// appended to the company list "zqCtl.org" when it does not name them yet.
void restNmCom() {
  RT_FRAME("RESTNMCOM");
  fs::path top = programFolder();
  fs::path list = findNoCase(top, "zqCtl.org");
  if (list.empty()) return;
  auto& e = rt::dbf::engine();
  int prev = e.current();
  if (!e.use(true, list.string(), "Control", 1, false)) return;
  int here = e.current();
  rt::dbf::WorkArea* w = e.area(here);
  auto upper = [](std::string t) {
    for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  std::set<std::string> known;
  // Without a CAMINO field no names are known, and every suitable folder is appended.
  int camino = w->fieldPos("CAMINO");
  if (camino > 0)
    for (w->goTop(); !w->eof(); w->skip(1)) {
      std::string c = rt::trimSpaces(w->fieldGet(camino).asString());
      // Drops the last character, then trailing spaces: "TALLER1\" gives "TALLER1", and
      // upper-casing then matches the folder names.
      if (!c.empty()) c.pop_back();
      while (!c.empty() && (c.back() == ' ')) c.pop_back();
      known.insert(upper(c));
    }
  std::vector<fs::path> folders;
  std::error_code ec;
  // Only folders that are not links. A folder that cannot be read gives no entries, because the
  // error goes to ec.
  for (const auto& d : fs::directory_iterator(top, ec))
    if (d.is_directory(ec) && !d.is_symlink(ec)) folders.push_back(d.path());
  // Sorted, so new companies are appended in name order.
  std::sort(folders.begin(), folders.end());
  for (const auto& folder : folders) {
    std::string name = upper(rt::utf8ToCp1252(folder.filename().string()));
    if (name == "FOTOS" || name == "ERROR" || name == "PRUEBA" || known.count(name)) continue;
    fs::path mem = findNoCase(folder, "infoemp.mem");
    if (mem.empty()) mem = findNoCase(folder, "infoemp");
    if (mem.empty()) continue;
    auto vars = rt::readMemFile(mem.string());
    if (!vars) continue;  // an odd file is skipped
    // The memory file's variables become privates of this frame. The fields then take CCAMP01,
    // CCAMP02 and so on by number: field 12 reads CCAMP12. A field without its variable keeps the
    // appended record's value.
    for (const auto& [var, value] : *vars) rt::declarePrivate(var, value);
    if (!w->append(false)) continue;
    for (int i = 1; i <= w->fieldCount(); ++i) {
      std::string field = std::string("CCAMP") + (i < 10 ? "0" : "") + std::to_string(i);
      if (rt::varExists(field)) w->fieldPut(i, rt::getVar(field));
    }
    w->commit();
    w->unlock(0);
  }
  e.close(here);
  e.select(prev);
}

}  // namespace

// Answers the folder stored in the registry for the drive. Without one, it asks the user and
// stores the answer; a blank answer stores nothing and gives no folder.
std::optional<fs::path> driveFolder(char drive) {
  std::string name = std::string("Unidad ") + drive;
  if (auto v = kit::RegQueryValue("HKEY_CURRENT_USER", kRegKey, name); v && !v->empty()) return fs::path(*v);
  std::string dir = kit::cGetDir("Cambiar carpeta");
  if (rt::trimSpaces(dir).empty()) return std::nullopt;
  kit::RegSetValue("HKEY_CURRENT_USER", kRegKey, name, dir);
  return fs::path(dir);
}

// A missing value, unreadable text or a size of 0 or less falls back to kDefaultVolumeSize. stoll
// reads leading digits, so "1440k" gives 1440.
uint64_t driveVolumeSize(char drive) {
  auto v = kit::RegQueryValue("HKEY_CURRENT_USER", kRegKey, std::string("Volumen ") + drive);
  if (!v) return kDefaultVolumeSize;
  try {
    long long n = std::stoll(*v);
    return n > 0 ? uint64_t(n) : kDefaultVolumeSize;
  } catch (...) {
    return kDefaultVolumeSize;
  }
}

TDialogPtr paginaBackup(const std::shared_ptr<TPages>& pages, const std::vector<std::shared_ptr<TControl>>& labels) {
  auto st = std::make_shared<PageState>();
  // The newest page replaces any earlier one for ZIPFILES.
  g_page = st;
  st->labels = labels;
  *st->destText = varText("CDESTINO", "A:");
  st->base = startBackupState();
  st->source = "A:\\" + st->base + ".PK1";

  auto page = pages->AddPage();
  st->page = page;
  page->nClrPane = Value(15790320);
  page->oBrush = kit::TBrush::Solid(15790320);
  // Without HMARCO1 nothing is drawn behind the controls.
  kit::HGDI marco = rt::varExists("HMARCO1") ? kit::HGDI(rt::getVar("HMARCO1").asInt()) : 0;
  page->bPainted = Value(rt::makeBlock([marco](rt::Args a) {
    if (marco && a[0].isNumber()) kit::DrawBitmap(kit::HDC(a[0].asInt()), marco, 0, 0);
    return Value();
  }));
  {
    Value s[19];
    s[0] = Value(py(5)), s[1] = Value(px(10)), s[2] = Value(rt::makeBlock([](rt::Args) { return Value("Respaldo de Datos"); }));
    s[3] = Value(page), s[5] = Value(kit::TFont::New("Arial", 0, -16, true)), s[9] = Value(true);
    s[12] = Value(400), s[13] = Value(22), s[18] = Value(true);
    TSay::New(rt::Args(s, 19));
  }
  std::weak_ptr<PageState> ws = st;
  {
    Value r[19];
    r[0] = Value(py(28)), r[1] = Value(px(70));
    r[2] = Value::array({Value("Generar Copia    "), Value("Recuperar Copia")});
    // Once the state is gone the menu reads option 1.
    r[3] = Value(rt::makeBlock([ws](rt::Args a) {
      auto s = ws.lock();
      if (!s) return Value(1);
      if (a.size() > 0 && a[0].isNumber()) s->option = int(a[0].asInt());
      return Value(s->option);
    }));
    r[4] = Value(page);
    // A change of mode resets the destination and clears the copy status.
    r[6] = blockOf([ws] {
      if (auto s = ws.lock()) setModeLook(*s);
    });
    r[7] = Value((long long)(75 | 75 << 8 | 55 << 16));
    r[12] = Value(px(80)), r[13] = Value(py(12)), r[17] = Value(true);
    r[18] = Value(kit::TFont::New("Ms Sans Serif", 0, -16, true));
    st->mode = TRadMenu::New(rt::Args(r, 19));
  }
  auto l1 = sayAt(page, 65, 35, std::make_shared<std::string>("Total Archivos:"), 60, 7);
  auto l2 = sayAt(page, 65, 105, std::make_shared<std::string>(W("Tamaño sin comprimir:")), 80, 7);
  auto field = [&](int row, int col, int w, std::shared_ptr<std::string> text) {
    Value g[22];
    g[0] = Value(py(row)), g[1] = Value(px(col)), g[2] = getSet(text), g[3] = Value(page), g[4] = Value(px(w));
    g[5] = Value(py(10)), g[8] = Value(5263440), g[9] = Value(14474460), g[13] = Value(true), g[17] = Value(true);
    g[20] = Value(true);
    return TGet::New(rt::Args(g, 22));
  };
  // The scan runs before the fields exist, so their shared texts start filled in.
  scanDat();
  *st->countText = lastScan().countText;
  *st->sizeText = lastScan().sizeText;
  auto count = field(73, 35, 60, st->countText);
  auto size = field(73, 105, 76, st->sizeText);
  st->count = count;
  st->size = size;
  auto s5 = sayAt(page, 87, 72, std::make_shared<std::string>(""), 220, 7);
  auto m1 = meterAt(page, 95, 72, 150, 8);
  auto m2 = meterAt(page, 106, 72, 150, 8);
  auto s6 = sayAt(page, 117, 53, std::make_shared<std::string>(""), 189, 7);
  st->status5 = s5, st->status6 = s6, st->fileMeter = m1, st->totalMeter = m2;
  // These controls are hidden in restore mode.
  st->compressionParts = {l1, l2, count, size, s5, m1, m2, s6};
  auto compress = buttonAt(page, 93, 10, 58, 22, "          Comprimir\r\n          Archivos", "WinZip", blockOf([ws] {
                             if (auto s = ws.lock()) compressStep(*s);
                           }));
  compress->cToolTip = "Generar / Recuperar Respaldo de Datos";
  st->compress = compress;
  auto caption = sayAt(page, 133, 23, std::make_shared<std::string>("Nombre de la copia:"), 66, 7);
  {
    // The name follows its caption; a font wider than the layout's moves it right, never over the caption.
    int end = px(23) + QFontMetrics(kit::QFontOf(caption->oFont ? caption->oFont->hFont : 0))
                           .horizontalAdvance(QStringLiteral("Nombre de la copia:")) + 4;
    // Turns the pixel end back into layout columns, rounding up: end = 138 gives (276 + 2) / 3 =
    // 92, and px(92) = 138. Column 79 is the least it can be.
    sayAt(page, 133, std::max(79, (end * 2 + 2) / 3), std::make_shared<std::string>(st->base + ".PK1"), 60, 7, 8388608);
  }
  st->destLabel = sayAt(page, 143, 23, std::make_shared<std::string>("Unidad de destino:"), 70, 7);
  {
    auto dest = field(150, 23, 80, st->destText);
    dest->lCenter = false;
    st->dest = dest;
  }
  st->change = buttonAt(page, 148, 105, 50, 12, "Cambiar Drive", "", blockOf([ws] {
                          if (auto s = ws.lock()) changeStep(*s);
                        }));
  st->copy = buttonAt(page, 143, 161, 58, 22, "          Guardar\r\n          copia", "Backup1", blockOf([ws] {
                        if (auto s = ws.lock()) copyStep(*s);
                      }));
  // Wider than its meter: the copy's status names the volume ("Guardando archivo ... en unidad de
  // destino") and the restore's the whole origin path.
  st->status11 = sayAt(page, 168, 41, std::make_shared<std::string>(""), 220, 7);
  st->copyMeter = meterAt(page, 176, 41, 150, 10);
  // On start the three fields are greyed, leaving them for display only, and the mode's look is
  // applied.
  page->bStart = blockOf([ws] {
    if (auto s = ws.lock()) {
      if (auto c = s->count.lock(); c && c->hWnd) c->Disable();
      if (auto c = s->size.lock(); c && c->hWnd) c->Disable();
      if (auto c = s->dest.lock(); c && c->hWnd) c->Disable();
      setModeLook(*s);
    }
  });
  // The blocks of the page keep its state alive as long as the page lives.
  page->cargo = Value(rt::makeBlock([st](rt::Args) { return Value(st->compressed); }));
  return page;
}

void recoverAtStart() {
  // Only a completed rollback is reported.
  if (!recoverInterruptedRestore(programFolder())) return;
  kit::Init();
  // Queued, so the message shows once the event loop runs, after kit::Init.
  QTimer::singleShot(0, [] {
    prompts().msgInfo(W("Se encontró una restauración interrumpida. Se recuperaron los datos anteriores."),
                      W("Atención....."));
  });
}

// The backup page's routines by their script names.
void registerBackupFunctions() {
  rt::registerFunction("SELEBACRES", [](rt::Args) { seleBacRes(); return Value(); });
  rt::registerFunction("FWBACRES", [](rt::Args a) {
    // A non-string argument means backup.
    fwBacRes(a[0].isString() ? a[0].asString() : "B");
    return Value();
  });
  rt::registerFunction("FWBACRES00", [](rt::Args a) {
    if (!maskListPresent()) return Value();
    // "R" restores, titled by the second argument. Otherwise the second and third arguments move
    // down one place for FWBACKUPPAG1, so its second argument, the control array, is the third one
    // given here.
    if (a[0].isString() && a[0].asString() == "R") fwRestore(a[1].isString() ? a[1].asString() : "");
    else rt::callFunction("FWBACKUPPAG1", std::vector<Value>{a[1], a[2]});
    return Value();
  });
  rt::registerFunction("FWBACKUPPAG1", [](rt::Args a) {
    startBackupState();
    scanDat();
    if (a[1].isArray()) {
      auto& items = a[1].asArray()->items;
      // Refreshes controls 1 to 3 of the array, and shows 2 and 3 as well.
      for (size_t i = 1; i < 4 && i < items.size(); ++i)
        if (auto c = items[i].as<kit::TWindow>(); c && c->hWnd) {
          c->Refresh();
          if (i >= 2) c->Show();
        }
    }
    return Value();
  });
  rt::registerFunction("FWBACKUP", [](rt::Args a) {
    fwBackup(a[1].isString() ? a[1].asString() : "");
    return Value();
  });
  rt::registerFunction("SELEMPBACK", [](rt::Args a) {
    std::string folder;
    bool fresh = false;
    // The mode defaults to "B", and the new-company flag goes unused.
    bool ok = seleEmpBack(folder, a.size() > 1 && a[1].isString() ? a[1].asString() : "B", fresh);
    if (ok) setVarIf("CPATH", Value(folder));
    return Value(ok);
  });
  rt::registerFunction("RESTNMCOM", [](rt::Args) { restNmCom(); return Value(); });
  rt::registerFunction("FCOMPRIME", [](rt::Args) { fComprime(); return Value(); });
  rt::registerFunction("FSAVEBACK", [](rt::Args) { fSaveBack(); return Value(); });
  rt::registerFunction("FWRESTORE", [](rt::Args a) {
    fwRestore(a[1].isString() ? a[1].asString() : "");
    return Value();
  });
  rt::registerFunction("SELEORIG", [](rt::Args) {
    auto s = seleOrig();
    return s ? Value(*s) : Value("");
  });
  // Changes the current folder to the one chosen, or to CPATH when nothing is chosen, removes that
  // folder's work file, scans again, and refreshes every window among the arguments.
  rt::registerFunction("FCHANGEDIR", [](rt::Args a) {
    std::string dir = kit::cGetDir("Cambiar carpeta");
    if (!rt::trimSpaces(dir).empty()) setVarIf("CPATH", Value(rt::trimSpaces(rt::utf8ToCp1252(dir))));
    std::string path = rt::cp1252ToUtf8(varText("CPATH", ""));
    std::error_code ec;
    if (!path.empty()) {
      fs::remove(fs::path(path) / kWorkName, ec);
      fs::current_path(path, ec);
    }
    scanDat();
    for (size_t i = 0; i < a.size(); ++i)
      if (auto c = a[i].as<kit::TWindow>(); c && c->hWnd) c->Refresh();
    return Value();
  });
  rt::registerFunction("PAGINABACKU", [](rt::Args a) {
    auto pages = a[0].as<TPages>();
    std::vector<std::shared_ptr<TControl>> labels;
    if (a.size() > 1 && a[1].isArray())
      for (const auto& l : a[1].asArray()->items)
        if (auto c = l.as<TControl>()) labels.push_back(c);
    return pages ? Value(paginaBackup(pages, labels)) : Value();
  });
  rt::registerFunction("SCANDAT", [](rt::Args a) {
    scanDat();
    // Refreshes at most the first two arguments.
    for (size_t i = 0; i < 2 && i < a.size(); ++i)
      if (auto c = a[i].as<kit::TWindow>(); c && c->hWnd) c->Refresh();
    return Value();
  });
  rt::registerFunction("ZIPFILES", [](rt::Args) {
    auto st = g_page.lock();
    // False when no page exists.
    if (!st) return Value(false);
    return Value(zipFilesStep(*st));
  });
  rt::registerFunction("FSAVEFILE", [](rt::Args a) {
    auto meterCtl = a[0].as<TMeter>();
    MeterOf meter(meterCtl);
    // The destination defaults to "A:"; the status text goes to the label in the fifth argument
    // when one is given.
    std::string dest = a.size() > 1 && a[1].isString() ? rt::trimSpaces(a[1].asString()) : "A:";
    std::string base = a.size() > 2 && a[2].isString() ? rt::trimSpaces(a[2].asString()) : "KWZRODAL";
    auto label = a.size() > 4 ? a[4].as<TSay>() : nullptr;
    auto status = [label](const std::string& t) {
      if (label) label->SetText(t);
    };
    msgBeep();
    if (char d = driveLetter(dest))
      return Value(splitToVolumes(workFile(), d, driveFolder, driveVolumeSize(d), base, meter, status));
    return Value(saveToFolder(workFile(), dest, base, meter, status));
  });
  rt::registerFunction("FCHANGEDES", [](rt::Args a) {
    std::string dir = kit::cGetDir("Cambiar carpeta");
    // Cancelling answers the first argument unchanged.
    std::string answer = rt::trimSpaces(dir).empty() ? (a[0].isString() ? a[0].asString() : "") : rt::trimSpaces(rt::utf8ToCp1252(dir));
    if (auto c = a.size() > 1 ? a[1].as<kit::TWindow>() : nullptr) {
      c->SetText(answer);
      if (c->hWnd) c->Refresh();
    }
    return Value(answer);
  });
  rt::registerFunction("CONTRUNIDAD", [](rt::Args) {
    char d = driveLetter(varText("CDESTINO", "A:"));
    // A destination with no drive letter is checked as drive A. driveFolder may ask for a folder.
    auto f = driveFolder(d ? d : 'A');
    bool ok = f && folderAnswers(*f);
    if (!ok) prompts().msgInfo("Verifique que el diskette se encuentre en la unidad", "Error.....");
    return Value(ok);
  });
  rt::registerFunction("MSGALERTBACKUP", [](rt::Args a) {
    return Value(msgAlertBackup(a.size() > 0 && a[0].isString() ? a[0].asString() : ""));
  });
  rt::registerFunction("ACTIVASAYSD", [](rt::Args a) {
    std::vector<std::shared_ptr<TControl>> labels;
    if (a.size() > 0 && a[0].isArray())
      for (const auto& l : a[0].asArray()->items)
        if (auto c = l.as<TControl>()) labels.push_back(c);
    activaSaySd(labels, a.size() > 1 ? a[1].as<TControl>() : nullptr, a.size() > 2 && a[2].asBool());
    return Value();
  });
  rt::registerFunction("PRERESTORE", [](rt::Args) {
    std::vector<std::string> found;
    // Uses CORIGEN and CEMPRERES; CPATH is set only on success.
    bool ok = preRestore(varText("CORIGEN", "A:\\KWZRODAL.PK1"), varText("CEMPRERES", "KWZRODAL"), driveFolder, found);
    auto afiles = Value::array({});
    for (const auto& f : found) afiles.asArray()->items.push_back(Value(f));
    setVarIf("AFILES", afiles);
    if (ok) setVarIf("CPATH", Value(programFolder().string()));
    return Value(ok);
  });
  rt::registerFunction("GETZIPFILES", [](rt::Args a) {
    std::string source = a.size() > 0 && a[0].isString() ? a[0].asString() : "";
    // The answer is always an empty array; the located copy is reported through CZIPNAME.
    if (rt::trimSpaces(source).empty()) return Value::array({});
    if (auto l = a.size() > 1 ? a[1].as<kit::TWindow>() : nullptr) l->SetText("Archivo Origen: " + source);
    setVarIf("CZIPNAME", Value(source));
    MeterOf meter(a.size() > 2 ? a[2].as<TMeter>() : nullptr);
    fs::path archive = locateArchive(source, driveFolder, workFile(), meter);
    if (!archive.empty()) setVarIf("CZIPNAME", Value(rt::utf8ToCp1252(archive.string())));
    return Value::array({});
  });
  rt::registerFunction("FDISKETTE", [](rt::Args a) {
    MeterOf meter(a.size() > 0 ? a[0].as<TMeter>() : nullptr);
    std::string name = varText("CZIPNAME", "A:\\KWZRODAL.PK1");
    // The drive letter comes from CZIPNAME itself.
    return Value(joinVolumes(name, driveLetter(name), driveFolder, workFile(), meter));
  });
  rt::registerFunction("TRANSITO", [](rt::Args a) {
    MeterOf meter(a.size() > 1 ? a[1].as<TMeter>() : nullptr);
    std::string name = a.size() > 2 && a[2].isString() ? a[2].asString() : varText("CZIPNAME", "");
    // From the runtime's code page to UTF-8, with backslashes made slashes: "C:\datos\x.PK1"
    // becomes "C:/datos/x.PK1".
    std::string p = rt::cp1252ToUtf8(name);
    std::replace(p.begin(), p.end(), '\\', '/');
    return Value(transito(programFolder(), p, meter));
  });
}

}  // namespace rb::backup
