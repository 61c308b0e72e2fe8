#include "backup/page.h"

#include <QTimer>
#include <algorithm>

#include "backup/archive.h"
#include "backup/volumes.h"
#include "catalogues/catalogues.h"
#include "controls/button.h"
#include "controls/get.h"
#include "controls/say.h"
#include "kit/gdi.h"
#include "kit/services.h"
#include "kit/winapi.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/prompts.h"

namespace rb::backup {

using rt::Value;
using rt::W;

namespace {

const char* kRegKey = "Software\\Rodavantis Brunelvast\\Respaldo";
const char* kWorkName = "FWBACKUP.TMP";

int py(int du) { return du * 13 / 8; }
int px(int du) { return du * 3 / 2; }

fs::path programFolder() {
  std::error_code ec;
  return fs::current_path(ec);
}
fs::path workFile() { return programFolder() / kWorkName; }

std::string varText(const char* name, const std::string& def) {
  return rt::varExists(name) && rt::getVar(name).isString() ? rt::getVar(name).asString() : def;
}
void setVarIf(const char* name, const Value& v) {
  if (rt::varExists(name)) rt::setVar(name, v);
}
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

Value blockOf(std::function<void()> f) {
  return Value(rt::makeBlock([f](rt::Args) { f(); return Value(); }));
}
Value getSet(std::shared_ptr<std::string> s) {
  return Value(rt::makeBlock([s](rt::Args a) {
    if (a.size() > 0 && a[0].isString()) *s = a[0].asString();
    return Value(*s);
  }));
}

void show(const std::shared_ptr<kit::TWindow>& w, bool on) {
  if (!w || !w->hWnd) return;
  on ? w->Show() : w->Hide();
}
void enable(const std::shared_ptr<kit::TWindow>& w, bool on) {
  if (!w || !w->hWnd) return;
  on ? w->Enable() : w->Disable();
}

// A kit meter seen as the table layer's Meter.
class MeterOf : public Meter {
 public:
  explicit MeterOf(std::shared_ptr<TMeter> m) : m_(std::move(m)) {}
  void setTotal(double t) override {
    if (m_) m_->SetTotal(t);
  }
  void set(double v) override {
    if (!m_ || (v == last_ && m_->cText == shownText_)) return;  // repaint on a new whole percent only
    last_ = v;
    shownText_ = m_->cText;
    m_->Set(v);
  }
  void setText(const std::string& t) override {
    if (!m_) return;
    m_->cText = t;
    if (m_->hWnd) m_->Refresh();
  }

 private:
  std::shared_ptr<TMeter> m_;
  double last_ = -1;
  std::string shownText_;
};

// The scan the page built (and the one SCANDAT built by name), used to compress.
ScanResult& lastScan() {
  static ScanResult s;
  return s;
}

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
std::weak_ptr<PageState> g_page;

void setSay(const std::weak_ptr<TSay>& w, const std::string& text) {
  if (auto s = w.lock()) {
    s->SetText(text);
    if (s->hWnd) s->Refresh();
  }
}

// SCANDAT over the real list; fills the backup state variables too.
void scanDat() {
  kit::SetWaitCursor(true);
  std::string maskList = rt::hostPath(varText("CFILEBACK", "BACKUP.LST"));
  if (maskList.empty()) maskList = (programFolder() / "BACKUP.LST").string();
  lastScan() = scanData(programFolder(), maskList);
  kit::SetWaitCursor(false);
  const ScanResult& s = lastScan();
  if (s.maskListMissing && rt::findFunction("ALERT"))
    rt::callFunction("ALERT", std::vector<Value>{Value("Falta archivo BACKUP.LST")});
  auto names = Value::array({});
  for (const auto& f : s.files) names.asArray()->items.push_back(Value(f.entry));
  setVarIf("ANAMES", names);
  setVarIf("NTOTLEN", Value((double)s.totalBytes));
  setVarIf("CNFILES", Value(s.countText));
  setVarIf("CTOTLEN", Value(s.sizeText));
}

// ACTIVASAYSD: the mode choice and the first three menu labels.
void activaSaySd(const std::vector<std::shared_ptr<TControl>>& labels, const std::shared_ptr<TControl>& mode, bool on) {
  enable(mode, on);
  for (size_t i = 0; i < 3 && i < labels.size(); ++i) enable(labels[i], on);
}

// The window's busy flag (its "Salir" refuses) and "Salir" greyed while work runs.
void setBusy(PageState& st, bool on) {
  st.working = on;
  setUtilitiesBusy(on);  // greys every menu label but "Salir"
  // ACTIVASAYSD decides the first three; the others stay usable and "Salir" greys.
  for (size_t i = 3; i + 1 < st.labels.size(); ++i) enable(st.labels[i], true);
  if (!st.labels.empty()) enable(st.labels.back(), !on);
}

bool zipFilesStep(PageState& st) {
  auto fm = st.fileMeter.lock(), tm = st.totalMeter.lock();
  MeterOf fileMeter(fm), totalMeter(tm);
  setSay(st.status6, "");
  totalMeter.setTotal(100);
  fileMeter.setTotal(100);
  totalMeter.set(0);
  kit::SetWaitCursor(true);
  const FileItem* current = nullptr;
  ZipResult z = zipFiles(programFolder(), lastScan().files, workFile(), [&](const FileItem& item, int f, int t) {
    if (&item != current) {
      current = &item;
      setSay(st.status5, "Comprimiendo " + trim(item.entry));
    }
    fileMeter.set(f);
    totalMeter.set(t);
    prompts().letMessagesThrough();
    return true;
  });
  kit::SetWaitCursor(false);
  if (!z.ok) {
    setSay(st.status5, "");
    prompts().msgStop(z.error, W("Atención....."));
    return false;
  }
  fileMeter.set(100);
  std::string sizeText = std::to_string(z.archiveSize);
  for (int i = int(sizeText.size()) - 3; i > 0; i -= 3) sizeText.insert(size_t(i), ",");
  setSay(st.status5, W("Compresión terminada."));
  setSay(st.status6, W("Tamaño del archivo comprimido:  ") + sizeText + " bytes");
  setVarIf("NBYTES", Value((double)z.archiveSize));
  if (!z.leftOut.empty()) {
    std::string list;
    for (const auto& f : z.leftOut) list += "\r\n" + rt::utf8ToCp1252(f);
    prompts().msgInfo("Archivos no incluidos en la copia:" + list, W("Atención....."));
  }
  std::string why = copyReplacing(workFile(), programFolder() / (trim(st.base) + ".PK1"));
  if (!why.empty()) prompts().msgStop(why, W("Atención....."));
  return true;
}

void setModeLook(PageState& st) {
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
  *st.destText = backup ? std::string("A:") : st.source;
  if (!backup) setVarIf("CORIGEN", Value(st.source));
  if (auto d = st.dest.lock(); d && d->hWnd) d->Refresh();
  bool offer = !backup || st.compressed;
  for (auto b : {st.change.lock(), st.copy.lock()}) {
    show(b, offer);
    enable(b, offer);
  }
}

void changeStep(PageState& st) {
  if (st.option == 1) {
    std::string dir = kit::cGetDir("Cambiar carpeta");
    if (!trim(dir).empty()) *st.destText = trim(rt::utf8ToCp1252(dir));
  } else {
    std::string f = kit::cGetFile("*.pk1", "Seleccione archivo");
    if (!f.empty()) {
      st.source = rt::utf8ToCp1252(f);
      *st.destText = st.source;
      setVarIf("CORIGEN", Value(st.source));
    }
  }
  if (auto d = st.dest.lock(); d && d->hWnd) d->Refresh();
}

void restoreStep(PageState& st, MeterOf& meter) {
  std::vector<std::string> found;
  std::string origin = st.source;
  if (!preRestore(origin, varText("CEMPRERES", st.base), driveFolder, found)) return;
  auto afiles = Value::array({});
  for (const auto& f : found) afiles.asArray()->items.push_back(Value(f));
  setVarIf("AFILES", afiles);
  setVarIf("CPATH", Value(programFolder().string()));
  setSay(st.status11, "Archivo Origen: " + origin);
  kit::SetWaitCursor(true);
  fs::path archive = locateArchive(origin, driveFolder, workFile(), meter);
  kit::SetWaitCursor(false);
  meter.setText("");
  meter.set(0);
  if (archive.empty()) {
    prompts().msgStop(W("La copia está dañada o incompleta. No se restauró ningún archivo."), "Error");
    return;
  }
  setVarIf("CZIPNAME", Value(rt::utf8ToCp1252(archive.string())));
  if (rt::varExists("LCONTROL") && rt::getVar("LCONTROL").isLogical() && rt::getVar("LCONTROL").asBool()) return;
  setVarIf("LCONTROL", Value(true));
  if (transito(programFolder(), archive, meter)) setSay(st.status11, W("Restauración de datos finalizada...."));
  prompts().letMessagesThrough();
  setVarIf("LCONTROL", Value(false));
}

void copyStep(PageState& st) {
  if (st.working) return;
  recoverInterruptedRestore(programFolder());
  auto buttons = {std::shared_ptr<kit::TWindow>(st.compress.lock()), std::shared_ptr<kit::TWindow>(st.change.lock()),
                  std::shared_ptr<kit::TWindow>(st.copy.lock())};
  for (auto& b : buttons) enable(b, false);
  setBusy(st, true);
  activaSaySd(st.labels, st.mode, false);
  setVarIf("CPATH", Value(""));
  setSay(st.status11, "");
  MeterOf meter(st.copyMeter.lock());
  meter.setTotal(100);
  meter.setText("");
  meter.set(0);
  auto status = [&st](const std::string& t) {
    st.status = t;
    setSay(st.status11, t);
    prompts().letMessagesThrough();
  };
  if (st.option == 1) {
    std::string dest = trim(*st.destText);
    msgBeep();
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
  activaSaySd(st.labels, st.mode, true);
  setBusy(st, false);
  for (auto& b : buttons) enable(b, true);
  setModeLook(st);
}

void compressStep(PageState& st) {
  if (st.working) return;
  recoverInterruptedRestore(programFolder());
  for (auto b : {st.change.lock(), st.copy.lock()}) {
    show(b, false);
    enable(b, false);
  }
  enable(st.compress.lock(), false);
  setBusy(st, true);
  activaSaySd(st.labels, st.mode, false);
  if (lastScan().files.empty()) {
    prompts().msgStop("No hay archivos para respaldar.", W("Atención....."));
  } else if (zipFilesStep(st)) {
    st.compressed = true;
  }
  activaSaySd(st.labels, st.mode, true);
  setBusy(st, false);
  enable(st.compress.lock(), true);
  setModeLook(st);
}

std::shared_ptr<TSay> sayAt(const TDialogPtr& page, int row, int col, std::shared_ptr<std::string> text, int w, int h,
                            long long colour = 0, bool centre = false) {
  Value s[14];
  s[0] = Value(py(row)), s[1] = Value(px(col)), s[2] = Value(rt::makeBlock([text](rt::Args) { return Value(*text); }));
  s[3] = Value(page), s[5] = Value(kit::TFont::New("Arial", 0, -11)), s[6] = Value(centre), s[9] = Value(true);
  s[10] = Value(colour), s[12] = Value(px(w)), s[13] = Value(py(h) + 4);
  return TSay::New(rt::Args(s, 14));
}

std::shared_ptr<TMeter> meterAt(const TDialogPtr& page, int row, int col, int w, int h) {
  Value m[16];
  auto pos = std::make_shared<double>(0);
  m[2] = Value(rt::makeBlock([pos](rt::Args a) {
    if (a.size() > 0 && a[0].isNumber()) *pos = a[0].asDouble();
    return Value(*pos);
  }));
  m[0] = Value(py(row)), m[1] = Value(px(col)), m[3] = Value(100), m[4] = Value(page), m[5] = Value(px(w));
  m[6] = Value(py(h)), m[8] = Value(true), m[14] = Value(51200);
  auto meter = TMeter::New(rt::Args(m, 16));
  meter->SetTotal(100);
  return meter;
}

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

}  // namespace

std::optional<fs::path> driveFolder(char drive) {
  std::string name = std::string("Unidad ") + drive;
  if (auto v = kit::RegQueryValue("HKEY_CURRENT_USER", kRegKey, name); v && !v->empty()) return fs::path(*v);
  std::string dir = kit::cGetDir("Cambiar carpeta");
  if (trim(dir).empty()) return std::nullopt;
  kit::RegSetValue("HKEY_CURRENT_USER", kRegKey, name, dir);
  return fs::path(dir);
}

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
  g_page = st;
  st->labels = labels;
  setVarIf("CEMPRERES", Value("KWZRODAL"));
  setVarIf("CNOMBEMP", Value("Brunelvast Mantenimiento Vehicular"));
  setVarIf("CPATH", Value(""));
  std::error_code ec;
  fs::remove(workFile(), ec);
  *st->destText = varText("CDESTINO", "A:");
  st->base = trim(varText("CEMPRERES", "KWZRODAL"));
  st->source = "A:\\" + st->base + ".PK1";
  setVarIf("CZIPNAME", Value(st->source));

  auto page = pages->AddPage();
  st->page = page;
  page->nClrPane = Value(15790320);
  page->oBrush = kit::TBrush::Solid(15790320);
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
    r[3] = Value(rt::makeBlock([ws](rt::Args a) {
      auto s = ws.lock();
      if (!s) return Value(1);
      if (a.size() > 0 && a[0].isNumber()) s->option = int(a[0].asInt());
      return Value(s->option);
    }));
    r[4] = Value(page);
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
  scanDat();
  *st->countText = lastScan().countText;
  *st->sizeText = lastScan().sizeText;
  auto count = field(73, 35, 60, st->countText);
  auto size = field(73, 105, 76, st->sizeText);
  st->count = count;
  st->size = size;
  auto s5 = sayAt(page, 87, 72, std::make_shared<std::string>(""), 150, 7);
  auto m1 = meterAt(page, 95, 72, 150, 8);
  auto m2 = meterAt(page, 106, 72, 150, 8);
  auto s6 = sayAt(page, 117, 53, std::make_shared<std::string>(""), 189, 7);
  st->status5 = s5, st->status6 = s6, st->fileMeter = m1, st->totalMeter = m2;
  st->compressionParts = {l1, l2, count, size, s5, m1, m2, s6};
  auto compress = buttonAt(page, 93, 10, 58, 22, "          Comprimir\r\n          Archivos", "WinZip", blockOf([ws] {
                             if (auto s = ws.lock()) compressStep(*s);
                           }));
  compress->cToolTip = "Generar / Recuperar Respaldo de Datos";
  st->compress = compress;
  sayAt(page, 133, 23, std::make_shared<std::string>("Nombre de la copia:"), 55, 7);
  sayAt(page, 133, 79, std::make_shared<std::string>(st->base + ".PK1"), 60, 7, 8388608);
  st->destLabel = sayAt(page, 143, 23, std::make_shared<std::string>("Unidad de destino:"), 50, 7);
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
  st->status11 = sayAt(page, 168, 41, std::make_shared<std::string>(""), 150, 7);
  st->copyMeter = meterAt(page, 176, 41, 150, 10);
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
  if (!recoverInterruptedRestore(programFolder())) return;
  kit::Init();
  QTimer::singleShot(0, [] {
    prompts().msgInfo(W("Se encontró una restauración interrumpida. Se recuperaron los datos anteriores."),
                      W("Atención....."));
  });
}

void registerBackupFunctions() {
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
    for (size_t i = 0; i < 2 && i < a.size(); ++i)
      if (auto c = a[i].as<kit::TWindow>(); c && c->hWnd) c->Refresh();
    return Value();
  });
  rt::registerFunction("ZIPFILES", [](rt::Args) {
    auto st = g_page.lock();
    if (!st) return Value(false);
    return Value(zipFilesStep(*st));
  });
  rt::registerFunction("FSAVEFILE", [](rt::Args a) {
    auto meterCtl = a[0].as<TMeter>();
    MeterOf meter(meterCtl);
    std::string dest = a.size() > 1 && a[1].isString() ? trim(a[1].asString()) : "A:";
    std::string base = a.size() > 2 && a[2].isString() ? trim(a[2].asString()) : "KWZRODAL";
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
    std::string answer = trim(dir).empty() ? (a[0].isString() ? a[0].asString() : "") : trim(rt::utf8ToCp1252(dir));
    if (auto c = a.size() > 1 ? a[1].as<kit::TWindow>() : nullptr) {
      c->SetText(answer);
      if (c->hWnd) c->Refresh();
    }
    return Value(answer);
  });
  rt::registerFunction("CONTRUNIDAD", [](rt::Args) {
    char d = driveLetter(varText("CDESTINO", "A:"));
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
    bool ok = preRestore(varText("CORIGEN", "A:\\KWZRODAL.PK1"), varText("CEMPRERES", "KWZRODAL"), driveFolder, found);
    auto afiles = Value::array({});
    for (const auto& f : found) afiles.asArray()->items.push_back(Value(f));
    setVarIf("AFILES", afiles);
    if (ok) setVarIf("CPATH", Value(programFolder().string()));
    return Value(ok);
  });
  rt::registerFunction("GETZIPFILES", [](rt::Args a) {
    std::string source = a.size() > 0 && a[0].isString() ? a[0].asString() : "";
    if (trim(source).empty()) return Value::array({});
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
    return Value(joinVolumes(name, driveLetter(name), driveFolder, workFile(), meter));
  });
  rt::registerFunction("TRANSITO", [](rt::Args a) {
    MeterOf meter(a.size() > 1 ? a[1].as<TMeter>() : nullptr);
    std::string name = a.size() > 2 && a[2].isString() ? a[2].asString() : varText("CZIPNAME", "");
    std::string p = rt::cp1252ToUtf8(name);
    std::replace(p.begin(), p.end(), '\\', '/');
    return Value(transito(programFolder(), p, meter));
  });
}

}  // namespace rb::backup
