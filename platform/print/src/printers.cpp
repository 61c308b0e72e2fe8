// Installed printers, the in-process profile, the selection, printer device contexts and jobs.
#include "print/printers.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpinBox>
#include <algorithm>
#include <filesystem>
#include <cmath>
#include <map>
#include <memory>

#include "kit/gdi.h"
#include "kit/modal.h"
#include "kit/services.h"
#include "rt/files.h"
#include "rt/text.h"
#include "rt/vars.h"

namespace prn {

namespace {

using rt::W;

// Name of the built-in PDF destination. Printers appends it after the system queues, and
// systemDefault falls back to it when no default queue is reported.
constexpr const char* kPdfName = "PDF Rodavantis";
// Dots per inch for PDF output. geometryFor and openJob both use it, so pages recorded against the
// DC geometry land on the PDF at the same scale.
constexpr double kPdfDpi = 600;
// Queues whose port starts with "FILE:" are rendered as PDF at this resolution with this margin on
// every side. openJob converts the margin to points: 50 / 300 * 72 = 12 pt.
constexpr double kTestQueueDpi = 300, kTestQueueMargin = 50;  // px

// When set, replaces the system queue list, including the answer of systemDefault, which then
// takes the first listed queue.
std::optional<std::vector<PrinterInfo>> g_testQueues;
// When set, PrinterDialog and PrinterSetup take their answers from it instead of showing a dialog.
DialogHook g_dialogHook;
int g_commErr = 0;
// A non-empty g_pdfFolder makes StartDoc write PDFs there without asking. g_lastPdf holds the path
// of the last PDF committed by EndDoc.
std::string g_pdfFolder, g_lastPdf;
// Selection set by ReadDefault and PrinterDialog; it may name a queue that is no longer installed.
PrinterInfo g_current;
// Each DC copies these settings when it is created, so later changes only affect DCs made
// afterwards.
PrinterSettings g_settings;
// Set before buildProfile and ReadDefault run, because ReadDefault calls ensureStarted again;
// setting it first keeps that nested call from starting over.
bool g_started = false;

// profile: section (upper) -> ordered (key, value)
std::map<std::string, std::vector<std::pair<std::string, std::string>>> g_profile;

// Uppercasing lets names, sections and keys be compared without regard to case.
std::string up(const std::string& s) { return rt::upper(s); }
// Q and S convert between the program's CP1252 strings and Qt's UTF-8 text.
QString Q(const std::string& s) { return QString::fromStdString(rt::cp1252ToUtf8(s)); }
std::string S(const QString& s) { return rt::utf8ToCp1252(s.toStdString()); }

// Each system queue becomes a PrinterInfo with driver "CUPS" and port "CUPS:" plus its name, so a
// queue "Caja" gets port "CUPS:Caja".
std::vector<PrinterInfo> queues() {
  if (g_testQueues) return *g_testQueues;
  std::vector<PrinterInfo> v;
  for (auto& q : QPrinterInfo::availablePrinters()) {
    PrinterInfo p;
    p.name = S(q.printerName());
    p.driver = "CUPS";
    p.port = "CUPS:" + p.name;
    v.push_back(p);
  }
  return v;
}
std::string systemDefault() {
  if (g_testQueues) return g_testQueues->empty() ? kPdfName : g_testQueues->front().name;
  QString d = QPrinterInfo::defaultPrinterName();
  return d.isEmpty() ? kPdfName : S(d);
}
PrinterInfo pdfPrinter() { return {kPdfName, "PDF", "PDF:", true}; }

// Clears the profile and rebuilds it. DEVICES lists every printer as name to "driver,port".
// WINDOWS/device holds "name,driver,port" of the system default, for example
// "Caja,CUPS,CUPS:Caja"; the PDF entry is used when the default cannot be found.
void buildProfile() {
  g_profile.clear();
  auto& dev = g_profile["DEVICES"];
  for (auto& p : Printers()) dev.push_back({p.name, p.driver + "," + p.port});
  auto def = FindPrinter(systemDefault());
  PrinterInfo d = def ? *def : pdfPrinter();
  g_profile["WINDOWS"].push_back({"device", d.name + "," + d.driver + "," + d.port});
}
void ensureStarted() {
  if (g_started) return;
  g_started = true;
  buildProfile();
  ReadDefault();
}

// The PDF destination always counts as present. Other printers must match a queue name exactly,
// with case, unlike FindPrinter.
bool queueAlive(const PrinterInfo& p) {
  if (p.pdf) return true;
  for (auto& q : queues())
    if (q.name == p.name) return true;
  return false;
}
void queueGone(const std::string& name) {
  kit::MsgStop(W("La impresora \"") + name + W("\" no está disponible. Revise que esté instalada y encendida."),
               W("Impresión"));
}

// Sheet size in millimetres, portrait.
QSizeF paperMm(const PrinterSettings& s) {
  // An explicit size in tenths of a millimetre wins when both sides are positive: 2100 x 2970
  // gives 210 x 297 mm. Otherwise the paper code is used, and any unlisted code, including 1,
  // gives 215.9 x 279.4 mm.
  if (s.widthTenthMm > 0 && s.heightTenthMm > 0) return {s.widthTenthMm / 10.0, s.heightTenthMm / 10.0};
  switch (s.paper) {
    case 5: return {215.9, 355.6};
    case 7: return {184.15, 266.7};
    case 8: return {297, 420};
    case 9: return {210, 297};
    case 11: return {148, 210};
    default: return {215.9, 279.4};
  }
}
// Geometry in device pixels. PDF uses 600 dpi, and FILE: queues use 300 dpi with the fixed margin.
// Real queues are asked for their layout, so the printable rectangle reflects the driver's own
// margins.
PageGeometry geometryFor(const PrinterInfo& p, const PrinterSettings& s) {
  QSizeF mm = paperMm(s);
  if (p.pdf) return makeGeometry(mm.width(), mm.height(), kPdfDpi, s.orientation);
  if (p.port.rfind("FILE:", 0) == 0)
    return makeGeometry(mm.width(), mm.height(), kTestQueueDpi, s.orientation, kTestQueueMargin, kTestQueueMargin);
  // This QPrinter only reads the layout; no job is started on it.
  QPrinter qp(QPrinterInfo::printerInfo(Q(p.name)), QPrinter::HighResolution);
  qp.setPageSize(QPageSize(mm, QPageSize::Millimeter));
  qp.setPageOrientation(s.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
  int res = qp.resolution();
  QRect full = qp.pageLayout().fullRectPixels(res), paint = qp.pageLayout().paintRectPixels(res);
  PageGeometry g;
  g.physWidth = full.width(), g.physHeight = full.height();
  g.printable = QRectF(paint);
  g.dpiX = g.dpiY = res;
  g.orientation = s.orientation;
  return g;
}

// State of one printer DC. geom is what drawing is recorded against, fixed at creation. outGeom is
// what the open job reports, which for a real queue comes from the driver once printing begins.
struct PrinterDC {
  PrinterInfo info;
  PrinterSettings settings;
  PageGeometry geom;
  std::unique_ptr<RecordDevice> dev;
  // document and job
  bool docStarted = false, jobOpen = false;
  std::string docName, target;
  std::unique_ptr<QSaveFile> file;
  std::unique_ptr<QPdfWriter> pdf;
  std::unique_ptr<QPrinter> qprinter;
  std::unique_ptr<QPainter> out;
  PageGeometry outGeom;
  int pagesOut = 0;
};
// Owns every printer DC record, keyed by its handle. rec returns null for handles not made here.
std::map<kit::HDC, std::unique_ptr<PrinterDC>> g_dcs;
PrinterDC* rec(kit::HDC dc) {
  auto it = g_dcs.find(dc);
  return it == g_dcs.end() ? nullptr : it->second.get();
}

// If the kit cannot create a DC for the recording device, the record is discarded and 0 is
// returned.
kit::HDC makeDC(const PrinterInfo& p) {
  auto r = std::make_unique<PrinterDC>();
  r->info = p;
  r->settings = g_settings;
  r->geom = geometryFor(p, g_settings);
  r->dev = std::make_unique<RecordDevice>(r->geom);
  kit::HDC dc = kit::CreateDCForDevice(r->dev.get());
  if (!dc) return 0;
  g_dcs[dc] = std::move(r);
  return dc;
}

// Ends the painter before the writer and file go away. cancelWriting discards the temporary file,
// so a partly written job never replaces the target. The DC stays usable, but StartDoc is needed
// again.
void dropJob(PrinterDC* r) {
  if (r->out) {
    if (r->out->isActive()) r->out->end();
    r->out.reset();
  }
  r->pdf.reset();
  if (r->file) r->file->cancelWriting(), r->file.reset();
  if (r->qprinter) {
    if (r->qprinter->outputFormat() == QPrinter::PdfFormat) QFile::remove(r->qprinter->outputFileName());
    r->qprinter.reset();
  }
  r->jobOpen = false;
  r->docStarted = false;
  r->pagesOut = 0;
}

// Opens output lazily at the first page. PDF and FILE: queues go through QSaveFile plus
// QPdfWriter. The path is the StartDoc target for PDF, or the port text after "FILE:"
// ("FILE:/tmp/q" gives "/tmp/q"). Other queues get a QPrinter.
bool openJob(PrinterDC* r) {
  const PrinterSettings& s = r->settings;
  QSizeF mm = paperMm(s);
  // Margins start at zero, so for the PDF destination painter coordinates begin at the sheet
  // corner, as geom assumes.
  QPageLayout layout(QPageSize(mm, QPageSize::Millimeter),
                     s.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
  if (r->info.pdf || r->info.port.rfind("FILE:", 0) == 0) {
    std::string path = r->info.pdf ? r->target : r->info.port.substr(5);
    r->file = std::make_unique<QSaveFile>(QString::fromLocal8Bit(path.c_str()));
    if (!r->file->open(QIODevice::WriteOnly)) {
      kit::MsgStop(W("No se pudo escribir el archivo PDF \"") + path + W("\": ") + S(r->file->errorString()),
                   W("Guardar como PDF"));
      r->file.reset();
      return false;
    }
    // The writer writes into the save file. Teardown resets the writer before the file, so the
    // file outlives it.
    r->pdf = std::make_unique<QPdfWriter>(r->file.get());
    double dpi = r->info.pdf ? kPdfDpi : kTestQueueDpi;
    r->pdf->setResolution(int(dpi));
    r->pdf->setTitle(Q(r->docName));
    r->pdf->setCreator("Rodavantis Brunelvast");
    if (!r->info.pdf) {
      double mPt = kTestQueueMargin / dpi * 72;
      layout.setMargins(QMarginsF(mPt, mPt, mPt, mPt));
    }
    r->pdf->setPageLayout(layout);
    r->out = std::make_unique<QPainter>();
    if (!r->out->begin(r->pdf.get())) {
      kit::MsgStop(W("No se pudo iniciar el archivo PDF \"") + path + "\".", W("Guardar como PDF"));
      dropJob(r);
      return false;
    }
    // File outputs use the same dpi and margins as geometryFor, so the recorded geometry applies
    // unchanged.
    r->outGeom = r->geom;
  } else {
    r->qprinter = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(Q(r->info.name)), QPrinter::HighResolution);
    r->qprinter->setDocName(Q(r->docName));
    r->qprinter->setPageSize(layout.pageSize());
    r->qprinter->setPageOrientation(layout.orientation());
    // At least one copy is requested, even when the settings hold zero or less.
    r->qprinter->setCopyCount(std::max(1, s.copies));
    r->out = std::make_unique<QPainter>();
    if (!r->qprinter->isValid() || !r->out->begin(r->qprinter.get())) {
      kit::MsgStop(W("No se pudo imprimir en \"") + r->info.name + W("\": la impresora no aceptó el trabajo."),
                   W("Impresión"));
      dropJob(r);
      return false;
    }
    // For a real queue, the geometry is read from the driver after begin and may differ from the
    // one computed when the DC was made.
    int res = r->qprinter->resolution();
    QRect full = r->qprinter->pageLayout().fullRectPixels(res), paint = r->qprinter->pageLayout().paintRectPixels(res);
    r->outGeom.physWidth = full.width(), r->outGeom.physHeight = full.height();
    r->outGeom.printable = QRectF(paint);
    r->outGeom.dpiX = r->outGeom.dpiY = res;
  }
  r->jobOpen = true;
  return true;
}

// The queue is checked before every page. The first page opens the job instead of calling newPage;
// later pages call newPage. Any failure drops the whole job and clears docStarted, so further
// pages fail until StartDoc is called again.
bool outputPage(PrinterDC* r, const PageRecording& page) {
  if (!r->docStarted) return false;
  if (!queueAlive(r->info)) {
    queueGone(r->info.name);
    dropJob(r);
    return false;
  }
  if (!r->jobOpen) {
    if (!openJob(r)) return false;
  } else {
    bool ok = r->pdf ? r->pdf->newPage() : r->qprinter->newPage();
    if (!ok) {
      kit::MsgStop(W("No se pudo continuar la impresión en \"") + r->info.name + "\".", W("Impresión"));
      dropJob(r);
      return false;
    }
  }
  playPage(page, r->out.get(), r->outGeom);
  ++r->pagesOut;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- printers and profile
std::vector<PrinterInfo> Printers() {
  // The PDF destination is always listed last.
  auto v = queues();
  v.push_back(pdfPrinter());
  return v;
}
std::string PdfPrinterName() { return kPdfName; }
// Matching ignores case; the first match in list order wins.
std::optional<PrinterInfo> FindPrinter(const std::string& name) {
  for (auto& p : Printers())
    if (up(p.name) == up(name)) return p;
  return std::nullopt;
}

// Section and key are matched ignoring case. An empty key returns every key of the section, each
// followed by NUL, plus a final NUL: keys a and b give "a\0b\0\0". An empty section gives def.
std::string GetProfileString(const std::string& section, const std::string& key, const std::string& def) {
  ensureStarted();
  auto it = g_profile.find(up(section));
  if (it == g_profile.end()) return def;
  if (key.empty()) {
    std::string keys;
    for (auto& [k, v] : it->second) keys += k + '\0';
    return keys.empty() ? def : keys + '\0';
  }
  for (auto& [k, v] : it->second)
    if (up(k) == up(key)) return v;
  return def;
}
// A key already present, compared ignoring case, keeps its spelling and position and only its
// value changes; new keys are appended. The profile lives only in memory, and buildProfile
// discards these writes.
bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value) {
  ensureStarted();
  if (section.empty() || key.empty()) return false;
  auto& sec = g_profile[up(section)];
  for (auto& [k, v] : sec)
    if (up(k) == up(key)) {
      v = value;
      return true;
    }
  sec.push_back({key, value});
  return true;
}

// ---------------------------------------------------------------- selection
PrinterInfo CurrentPrinter() {
  ensureStarted();
  return g_current;
}
// Returns a reference; changes reach only DCs created later.
PrinterSettings& Settings() {
  ensureStarted();
  return g_settings;
}
void ReadDefault() {
  ensureStarted();
  // The name is the text before the first comma of WINDOWS/device.
  std::string dev = GetProfileString("windows", "device");
  std::string name = dev.substr(0, dev.find(','));
  auto p = FindPrinter(name);
  if (p) {
    g_current = *p;
  } else if (!name.empty()) {
    // A name no longer installed keeps the selection on it: opening it says it is gone.
    g_current = {name, "", "", false};
    // For "Vieja,CUPS,CUPS:Vieja", the remainder "CUPS,CUPS:Vieja" gives driver "CUPS" and port
    // "CUPS:Vieja". With no comma at all, the remainder is empty and driver and port stay empty.
    auto rest = dev.substr(std::min(dev.size(), name.size() + 1));
    g_current.driver = rest.substr(0, rest.find(','));
    auto comma = rest.find(',');
    g_current.port = comma == std::string::npos ? "" : rest.substr(comma + 1);
  } else {
    // An empty device entry selects the PDF destination.
    g_current = pdfPrinter();
  }
}
std::string GetModel() { return CurrentPrinter().name; }
std::string GetDriver() { return CurrentPrinter().driver; }
std::string GetPort() { return CurrentPrinter().port; }
PageGeometry SelectionGeometry() { return geometryFor(CurrentPrinter(), Settings()); }

// ---------------------------------------------------------------- device contexts
kit::HDC CreatePrinterDC() {
  ensureStarted();
  g_commErr = 0;
  // A selection whose queue has vanished is reported and yields no DC.
  if (!queueAlive(g_current)) {
    queueGone(g_current.name);
    return 0;
  }
  return makeDC(g_current);
}

// Through the hook, the "PRINTER" answer names the printer. With a range, a "RANGE" answer "3,7"
// sets pages 3 to 7; an answer without a comma leaves 0,0. A missing or empty printer answer
// counts as cancel.
kit::HDC PrinterDialog(bool withRange) {
  ensureStarted();
  g_commErr = 0;
  std::string chosen;
  int from = 0, to = 0;
  if (g_dialogHook) {
    auto a = g_dialogHook("PRINTER");
    if (a) {
      chosen = *a;
      if (withRange) {
        if (auto r = g_dialogHook("RANGE"); r && r->find(',') != std::string::npos) {
          from = std::atoi(r->c_str());
          to = std::atoi(r->c_str() + r->find(',') + 1);
        }
      }
    }
  } else {
    QDialog d;
    d.setWindowTitle(QString::fromUtf8("Impresora"));
    auto form = new QFormLayout(&d);
    auto combo = new QComboBox(&d);
    for (auto& p : Printers()) combo->addItem(Q(p.name));
    combo->setCurrentText(Q(g_current.name));
    form->addRow(QString::fromUtf8("Impresora:"), combo);
    auto copies = new QSpinBox(&d);
    copies->setRange(1, 999);
    copies->setValue(std::max(1, g_settings.copies));
    form->addRow(QString::fromUtf8("Copias:"), copies);
    QSpinBox *f = nullptr, *t = nullptr;
    if (withRange) {
      f = new QSpinBox(&d), t = new QSpinBox(&d);
      f->setRange(0, 99999), t->setRange(0, 99999);
      form->addRow(QString::fromUtf8("Desde la página (0 = todas):"), f);
      form->addRow(QString::fromUtf8("Hasta la página:"), t);
    }
    auto bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    bb->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("&Aceptar"));
    bb->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("&Cancelar"));
    QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    form->addRow(bb);
    // Copies are stored on accept, even if the chosen printer is not found afterwards.
    if (kit::ExecModal(d, "PRINTER") == QDialog::Accepted) {
      chosen = S(combo->currentText());
      g_settings.copies = copies->value();
      if (f) from = f->value(), to = t->value();
    }
  }
  // Cancel returns 0 and leaves the selection and page range untouched.
  if (chosen.empty()) return 0;
  auto p = FindPrinter(chosen);
  if (!p) {
    queueGone(chosen);
    return 0;
  }
  g_current = *p;
  // A range of 0 means all pages, as the dialog label states.
  g_settings.fromPage = from, g_settings.toPage = to;
  return makeDC(g_current);
}
int CommDlgError() { return g_commErr; }

bool PrinterSetup() {
  ensureStarted();
  // Through the hook, any non-empty answer counts as accepted, and the settings are left as they
  // are.
  if (g_dialogHook) {
    auto a = g_dialogHook("SETUP");
    return a && !a->empty();
  }
  QDialog d;
  d.setWindowTitle(QString::fromUtf8("Configurar impresión"));
  auto form = new QFormLayout(&d);
  auto paper = new QComboBox(&d);
  const std::pair<int, const char*> papers[] = {{1, "Carta"}, {5, "Oficio (Legal)"}, {7, "Ejecutivo"},
                                                {8, "A3"}, {9, "A4"}, {11, "A5"}};
  for (auto& [n, t] : papers) paper->addItem(QString::fromUtf8(t), n);
  // A current paper code missing from the list selects the first entry.
  paper->setCurrentIndex(std::max(0, paper->findData(g_settings.paper)));
  form->addRow(QString::fromUtf8("Papel:"), paper);
  auto portrait = new QRadioButton(QString::fromUtf8("&Vertical"), &d);
  auto landscape = new QRadioButton(QString::fromUtf8("&Horizontal"), &d);
  (g_settings.orientation == 2 ? landscape : portrait)->setChecked(true);
  form->addRow(QString::fromUtf8("Orientación:"), portrait);
  form->addRow(QString(), landscape);
  auto bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  form->addRow(bb);
  if (kit::ExecModal(d, "SETUP") != QDialog::Accepted) return false;
  g_settings.paper = paper->currentData().toInt();
  // Choosing a paper clears any explicit size, so paperMm uses the code.
  g_settings.widthTenthMm = g_settings.heightTenthMm = 0;
  g_settings.orientation = landscape->isChecked() ? 2 : 1;
  return true;
}

bool IsPrinterDC(kit::HDC dc) { return rec(dc) != nullptr; }
PageGeometry GeometryOf(kit::HDC dc) {
  auto r = rec(dc);
  return r ? r->geom : PageGeometry{};
}
kit::POINT PrintableOffset(kit::HDC dc) {
  auto r = rec(dc);
  if (!r) return {};
  // Top-left of the printable area in device pixels, rounded to the nearest whole pixel.
  return {int(std::lround(r->geom.printable.x())), int(std::lround(r->geom.printable.y()))};
}
QSizeF PhysicalSize(kit::HDC dc) {
  auto r = rec(dc);
  return r ? QSizeF(r->geom.physWidth, r->geom.physHeight) : QSizeF();
}
PrinterInfo PrinterOf(kit::HDC dc) {
  auto r = rec(dc);
  return r ? r->info : PrinterInfo{};
}
bool DeletePrinterDC(kit::HDC dc) {
  auto r = rec(dc);
  if (!r) return false;
  // A job in progress is discarded. The kit DC is deleted before the record is erased, so the
  // recording device it points to still exists while it is released.
  if (r->docStarted) dropJob(r);
  kit::DeleteDC(dc);
  g_dcs.erase(dc);
  return true;
}

// ---------------------------------------------------------------- jobs
bool StartDoc(kit::HDC dc, const std::string& docName) {
  // Restarting on the same DC drops the previous job. For PDF, the target is the PDF folder plus
  // the cleaned name, or else a save dialog; cancel returns false with no document started. A name
  // without an extension gets ".pdf": "Ventas" becomes "Ventas.pdf".
  auto r = rec(dc);
  if (!r) return false;
  if (r->docStarted) dropJob(r);
  r->docName = docName;
  if (r->info.pdf) {
    std::string name = PdfFileName(docName.empty() ? "Informe" : docName) + ".pdf";
    if (!g_pdfFolder.empty()) {
      r->target = (std::filesystem::path(rt::hostPath(g_pdfFolder)) / name).string();
    } else {
      std::string start = QDir::currentPath().toStdString();
      r->target = kit::cGetFile("PDF (*.pdf) |*.pdf|", "Guardar como PDF", start, true, name);
      if (r->target.empty()) return false;
      if (QFileInfo(Q(r->target)).suffix().isEmpty()) r->target += ".pdf";
    }
  }
  r->docStarted = true;
  r->pagesOut = 0;
  return true;
}
bool StartPage(kit::HDC dc) {
  auto r = rec(dc);
  if (!r) return false;
  // Drawing made outside a page, such as measuring, is discarded here.
  r->dev->takePage();  // what was drawn outside a page (measuring) is not part of it
  return true;
}
bool EndPage(kit::HDC dc) {
  auto r = rec(dc);
  if (!r) return false;
  return outputPage(r, r->dev->takePage());
}
bool PrintRecordedPage(kit::HDC dc, const PageRecording& page) {
  auto r = rec(dc);
  return r && outputPage(r, page);
}
bool EndDoc(kit::HDC dc) {
  // No started document returns true. If no page was output, nothing is written. Otherwise the
  // painter is ended, and the save file is committed to its target only if that succeeded.
  // g_lastPdf changes only after a successful commit.
  auto r = rec(dc);
  if (!r) return false;
  if (!r->docStarted) return true;
  bool ok = true;
  if (r->jobOpen) {
    if (!queueAlive(r->info)) {
      queueGone(r->info.name);
      dropJob(r);
      return false;
    }
    ok = r->out->end();
    r->out.reset();
    r->pdf.reset();
    if (r->file) {
      if (ok && !r->file->commit()) {
        kit::MsgStop(W("No se pudo guardar el archivo PDF \"") + S(r->file->fileName()) + "\": " +
                         S(r->file->errorString()),
                     W("Guardar como PDF"));
        ok = false;
      }
      if (ok) g_lastPdf = S(r->file->fileName());
      r->file.reset();
    }
    r->qprinter.reset();
    if (!ok) kit::MsgStop(W("La impresión de \"") + r->docName + W("\" falló."), W("Impresión"));
  }
  r->jobOpen = false;
  r->docStarted = false;
  return ok;
}
void AbortDoc(kit::HDC dc) {
  if (auto r = rec(dc)) dropJob(r);
}
std::string LastPdfFile() { return g_lastPdf; }

void SetPdfFolder(const std::string& folder) {
  // Trailing separators are removed: "/srv/informes//" becomes "/srv/informes".
  g_pdfFolder = folder;
  while (!g_pdfFolder.empty() && (g_pdfFolder.back() == '/' || g_pdfFolder.back() == '\\')) g_pdfFolder.pop_back();
}
std::string PdfFolder() { return g_pdfFolder; }
// Characters not allowed in file names and control characters become '_', then trailing spaces and
// dots are dropped: "Ventas: 3/4. " gives "Ventas_ 3_4". An empty result gives "Informe".
std::string PdfFileName(const std::string& doc) {
  std::string s = doc;
  for (auto& c : s)
    if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' ||
        (unsigned char)c < 32)
      c = '_';
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s.empty() ? "Informe" : s;
}

// Unknown queues and the PDF destination are refused. FILE: queues get the bytes appended to the
// port path plus ".raw". Others pipe them to "lp -d queue -o raw", allowing 5 s to start and 30 s
// to finish; success needs a normal exit with code 0.
bool SendRaw(const std::string& queue, const std::string& bytes) {
  auto p = FindPrinter(queue);
  if (!p || p->pdf) {
    queueGone(queue);
    return false;
  }
  if (p->port.rfind("FILE:", 0) == 0) {
    QFile f(QString::fromLocal8Bit((p->port.substr(5) + ".raw").c_str()));
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
    if (!ok) kit::MsgStop(W("No se pudo enviar el trabajo a \"") + queue + "\".", W("Impresión"));
    return ok;
  }
  QProcess lp;
  lp.start("lp", {"-d", Q(queue), "-o", "raw"});
  bool ok = lp.waitForStarted(5000);
  if (ok) {
    lp.write(bytes.data(), qint64(bytes.size()));
    lp.closeWriteChannel();
    ok = lp.waitForFinished(30000) && lp.exitStatus() == QProcess::NormalExit && lp.exitCode() == 0;
  }
  if (!ok) kit::MsgStop(W("No se pudo enviar el trabajo a \"") + queue + "\".", W("Impresión"));
  return ok;
}

// Returns the previous hook so the caller can restore it.
DialogHook SetDialogHook(DialogHook h) { return std::exchange(g_dialogHook, std::move(h)); }
void SetQueuesForTests(std::optional<std::vector<PrinterInfo>> q) { g_testQueues = std::move(q); }
namespace {
// Device contexts dropped, settings, PDF folder and dialog error cleared; the profile is
// built again on next use.
void restart() {
  // Each job is dropped before its DC is deleted, then the registry is emptied.
  for (auto& [dc, r] : g_dcs) {
    dropJob(r.get());
    kit::DeleteDC(dc);
  }
  g_dcs.clear();
  g_settings = PrinterSettings{};
  g_pdfFolder.clear();
  g_commErr = 0;
  g_started = false;
}
}  // namespace

// Rebuilds the profile at once, which discards profile writes, and rereads the default selection.
void ResetPrinting() {
  restart();
  ensureStarted();
}

// Leaves the profile empty and the module unstarted, so the next use rebuilds from the system
// queues. Test queues, hook, last PDF and selection are cleared too.
void ResetState() {
  restart();
  g_testQueues.reset();
  g_dialogHook = nullptr;
  g_lastPdf.clear();
  g_profile.clear();
  g_current = PrinterInfo{};
  setWriteHook(nullptr);
}

}  // namespace prn
