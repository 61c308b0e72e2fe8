// The script print routines on the printer object (fonts, pens, lines and boxes in
// centimetres, the printer list, the preview's page-range dialog) and the printing of
// text reports through the printer object and its preview.
#include <filesystem>
#include <optional>

#include "dbf/engine.h"
#include "kit/objects.h"
#include "kit/services.h"
#include "kit/winapi.h"
#include "print/printers.h"
#include "printing/pdfport.h"
#include "printing/preview.h"
#include "printing/printer.h"
#include "printing/report.h"
#include "reports/reports.h"
#include "reports/textrep.h"
#include "rt/compile.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/prompts.h"
#include "tables/utils.h"

namespace rb {

using rt::Args;
using rt::Value;
using rt::W;

std::vector<std::string> aGetPrinters() {
  std::vector<std::string> out;
  std::string keys = prn::GetProfileString("Devices", "", "");
  size_t start = 0;
  while (start < keys.size()) {
    size_t end = keys.find('\0', start);
    if (end == std::string::npos) end = keys.size();
    std::string k = keys.substr(start, end - start);
    if (!k.empty()) {
      k.resize(32, ' ');
      out.push_back(k);
    }
    start = end + 1;
  }
  return out;
}

bool linea(double t, double l, double b, double r, const TPrinterPtr& p, const kit::TPenPtr& pen, int units, bool box) {
  if (!p) return false;
  double top = t, left = l, bottom = b, right = r;
  if (units == 1) {
    auto [a1, a2] = p->Cmtr2Pix(t, l);
    auto [b1, b2] = p->Cmtr2Pix(b, r);
    top = a1, left = a2, bottom = b1, right = b2;
  } else if (units != 2) {
    return false;
  }
  if (box) p->Box(int(top), int(left), int(bottom), int(right), pen);
  else p->Line(int(top), int(left), int(bottom), int(right), pen);
  return true;
}

namespace {

// The text-report layout drawn on a printer object; each new page is a new printer page.
class PrinterSink : public PageSink {
 public:
  // bmp: the page-bitmap parameters drawn on every new page; without them, OINFBMP as it is
  // when a page starts.
  explicit PrinterSink(TPrinterPtr p) : p_(std::move(p)) {}
  PrinterSink(TPrinterPtr p, Value bmp) : p_(std::move(p)), bmp_(std::move(bmp)) {}
  double horzRes() override { return p_->nHorzRes(); }
  double vertRes() override { return p_->nVertRes(); }
  double horzSizeMm() override { return p_->nHorzSize(); }
  double vertSizeMm() override { return p_->nVertSize(); }
  void setFont(const TextFont& f) override {
    font_ = kit::TFont::New(f.face, int(f.width), -int(f.height), f.bold, f.italic, 0, 0, f.bold ? 700 : 0, f.underline);
    p_->SetFont(font_);
  }
  double textWidthB() override {
    double px = p_->GetTextWidth("B", font_);
    double hs = p_->nHorzSize(), hr = p_->nHorzRes();
    return hr ? px * hs / hr / 10 : 0;
  }
  double textHeightB() override { return p_->GetTextHeight("B", font_); }
  void text(double row, double col, const std::string& t) override { p_->CmSay(row, col, t, font_); }
  void line(double r1, double c1, double r2, double c2) override {
    if (!pen_) pen_ = kit::TPen::New(kit::PS_SOLID, 3, 0);
    auto [a, b] = p_->Cmtr2Pix(r1, c1);
    auto [c, d] = p_->Cmtr2Pix(r2, c2);
    p_->Line(int(a), int(b), int(c), int(d), pen_);
  }
  void newPage() override {
    pageEnd();
    pageBegin();
    poneBmp(p_, bmp_ ? *bmp_ : rt::getVar("OINFBMP"));
  }
  void setOrientation(bool landscape, int paper) override {
    if (landscape) p_->SetLandscape();
    else p_->SetPortrait();
    p_->SetPage(paper);
  }
  void chunkRead() override { kit::SysRefresh(); }
  const TPrinterPtr& printer() const { return p_; }
  // PONEBMP with the page-bitmap parameters o (OINFBMP).
  static void poneBmp(const TPrinterPtr& p, const Value& o) {
    if (!o.isObject()) return;
    auto obj = o.asObject();
    if (!obj->get("lUsaBmp").asBool()) return;
    Value bmp = obj->get("cElBmp");
    p->SayBitmap(int(obj->get("nRowBmp").asInt()), int(obj->get("nColBmp").asInt()), bmp,
                 int(obj->get("nWidBmp").asInt()), int(obj->get("nHeiBmp").asInt()));
  }

 private:
  TPrinterPtr p_;
  std::optional<Value> bmp_;
  kit::TFontPtr font_;
  kit::TPenPtr pen_;
};

// The layout as the start action of the report that PRT_CLOSE runs: each new page is counted in
// the report and shown in its progress dialog, whose cancel button stops the layout.
class ReportSink : public PrinterSink {
 public:
  ReportSink(TPrinterPtr p, Value bmp, TReportPtr r) : PrinterSink(std::move(p), std::move(bmp)), r_(std::move(r)) {}
  void newPage() override {
    PrinterSink::newPage();
    r_->nPage = printer()->nPage;
    r_->ShowPage();
    r_->nRow = -14;
  }
  bool cancelled() override { return r_->lBreak; }

 private:
  TReportPtr r_;
};

int ancho() {
  if (rt::varExists("ANCHO") && rt::getVar("ANCHO").isNumber()) return int(rt::getVar("ANCHO").asInt());
  return 400;
}

}  // namespace

bool prtCloseWindows(int width, const std::string& file, const std::string& title) {
  auto& e = rt::dbf::engine();
  int area = e.current();
  uint32_t rec = e.area(area) ? e.area(area)->recno() : 0;
  std::string printer = rt::getVar("lParmImpNr").isString() ? rt::getVar("lParmImpNr").asString() : std::string();
  while (!printer.empty() && printer.back() == ' ') printer.pop_back();
  if (printer.empty()) {
    prompts().msgInfo(W("Debe seleccionar Impresora Normal por [Otros - Instalación Periféricos]"), W("Atención....."));
    return false;
  }
  kit::SetWaitCursor(true);
  const std::string name = title.empty() ? "Report" : title;
  auto p = printBegin(name, false, true, Value(printer));
  auto laid = std::make_shared<bool>(false);
  if (p) {
    p->SetPortrait();
    // A report to the preview with one blank column and no lines of its own: its start action
    // draws every page.
    std::vector<Value> a(16);
    a[0] = a[1] = a[2] = Value::array({});
    a[11] = Value(rt::ObjectPtr(p));
    a[12] = Value(name);
    TReportPtr rpt = rptBegin(Args(a));
    Value blank(rt::makeBlock([](Args) { return Value(""); }));
    std::vector<Value> c(13);
    c[0] = c[1] = Value::array({blank});
    rptAddColumn(Args(c));
    rptEnd();
    rpt->nTitleUpLine = rpt->nTitleDnLine = 0;
    rpt->Margin(0.00, 1, 1), rpt->Margin(0.10, 2, 1), rpt->Margin(0.00, 4, 1), rpt->Margin(0.20, 5, 1);
    std::vector<Value> acts(14);
    acts[1] = Value(rt::makeBlock([](Args) { return Value(false); }));  // no record loop after the start action
    acts[2] = Value(rt::makeBlock([width, file, laid](Args) {
      *laid = rt::callFunction("SAYREPORT", std::vector<Value>{Value(width), Value(file)}).asBool();
      return Value();
    }));
    kit::SetWaitCursor(false);
    rpt->Activate(Args(acts));
  } else {
    kit::SetWaitCursor(false);
  }
  if (e.area(area)) {
    e.select(area);
    if (rec) e.area(area)->goTo(rec);
  }
  return *laid;
}

void printLeame(const std::string& file) {
  // Read before anything is printed: a missing OINFBMP is a run-time error.
  Value bmp = rt::getVar("OINFBMP");
  prtCloseWindows(ancho(), file, file);
  if (bmp.isObject()) {
    auto o = bmp.asObject();
    o->set("lUsaBmp", Value(false));
    o->set("cElBmp", Value(""));
    for (const char* n : {"nRowBmp", "nColBmp", "nWidBmp", "nHeiBmp"}) o->set(n, Value(0));
  }
}

// The print helpers of the report scripts (fonts, pens, lines, boxes, printers) and the PDF
// routines, by their script names.
void registerPrintRoutines() {
  registerPdfFunctions();
  auto reg = [](const char* n, rt::NativeFn f) { rt::registerFunction(n, std::move(f)); };
  reg("ACTIVAFONT", [](Args a) {
    return Value(rt::ObjectPtr(kit::TFont::New(a[0].asString(), int(a[1].asInt()), int(a[2].asInt()), a[4].asBool(),
                                               a[5].asBool())));
  });
  reg("ACTIVAPEN", [](Args a) {
    int width = a[1].isNumber() ? int(a[1].asInt()) : 1;
    int style = a[2].isNumber() ? int(a[2].asInt()) : 0;
    return Value(rt::ObjectPtr(kit::TPen::New(style, width, 0)));
  });
  reg("LINEA", [](Args a) {
    linea(a[0].asDouble(), a[1].asDouble(), a[2].asDouble(), a[3].asDouble(), a[4].as<TPrinter>(), a[5].as<kit::TPen>(),
          a[6].isNumber() ? int(a[6].asInt()) : 1, false);
    return Value();
  });
  reg("CAJARECT", [](Args a) {
    linea(a[0].asDouble(), a[1].asDouble(), a[2].asDouble(), a[3].asDouble(), a[4].as<TPrinter>(), a[5].as<kit::TPen>(),
          a[6].isNumber() ? int(a[6].asInt()) : 1, true);
    return Value();
  });
  reg("AGETPRINTERS", [](Args) {
    std::vector<Value> v;
    for (const auto& s : aGetPrinters()) v.emplace_back(s);
    return Value::array(v);
  });
  // The preview's own print dialog: an impossible range is refused there, copies restored.
  reg("MIPRINTPAGE", [](Args a) {
    TMultiPreviewPtr pv = a[0].as<TMultiPreview>();
    if (!pv) pv = locoSelf();
    if (pv) pv->PrintPage();
    return Value();
  });
  reg("PRINTLEAME", [](Args a) {
    printLeame(a[0].isString() ? a[0].asString() : std::string("A.TXT"));
    return Value();
  });
  reg("PRT_CLOSE", [](Args a) {
    bool windows = a[1].isLogical() ? a[1].asBool() : true;
    if (!windows) return Value(prtCloseRaw());
    return Value(prtCloseWindows(int(a[0].asInt()), a[2].isString() ? a[2].asString() : std::string("Report"),
                                 a[3].isString() ? a[3].asString() : std::string()));
  });
  // On the printer of the current page command; as the start action of the report on that
  // printer, through the report.
  reg("SAYREPORT", [](Args a) {
    TPrinterPtr p = currentPrinter();
    if (!p) return Value(false);
    Value bmp = rt::getVar("OINFBMP");
    PrinterSink::poneBmp(p, bmp);
    TReportPtr r = currentReport();
    std::unique_ptr<PrinterSink> sink = r && r->oDevice == p ? std::make_unique<ReportSink>(p, bmp, r)
                                                             : std::make_unique<PrinterSink>(p, bmp);
    return Value(layTextReport(a[1].isString() ? a[1].asString() : std::string(), int(a[0].asInt()), ancho(), *sink,
                               codeTable()));
  });
  // The layout steps on the printer of the current page command, with the script's print state.
  reg("PONELAFONT", [](Args a) {
    TPrinterPtr p = currentPrinter();
    if (!p) return Value();
    PrinterSink sink(p);
    TextFont f = poneLaFont(a[0].asString(), scriptPrintState(), p->nHorzRes(), p->nVertRes());
    sink.setFont(f);
    return Value(rt::ObjectPtr(p->oFont));
  });
  reg("PONEWIND", [](Args a) {
    TPrinterPtr p = currentPrinter();
    if (!p) return Value();
    PrinterSink sink(p);
    std::vector<std::string> pieces;
    if (a[0].isArray())
      for (const Value& v : a[0].asArray()->items) pieces.push_back(v.asString());
    poneWind(pieces, scriptPrintState(), sink, size_t(std::max<int64_t>(0, a[1].asInt())),
             size_t(std::max<int64_t>(0, a[2].asInt())));
    return Value();
  });
  reg("PINTA1", [](Args a) {
    if (TPrinterPtr p = currentPrinter()) {
      PrinterSink sink(p);
      pinta1(a[0].asString(), a[1].asDouble(), scriptPrintState(), sink);
    }
    return Value();
  });
  reg("PINTALINEA", [](Args a) {
    if (TPrinterPtr p = currentPrinter()) {
      PrinterSink sink(p);
      std::string c = a[0].asString();
      if (!c.empty()) pintaLinea(static_cast<unsigned char>(c[0]), a[1].asDouble(), scriptPrintState(), sink);
    }
    return Value();
  });
  reg("LINEAINF", [](Args a) {
    if (TPrinterPtr p = currentPrinter()) {
      PrinterSink sink(p);
      sink.line(a[0].asDouble(), a[1].asDouble(), a[2].asDouble(), a[3].asDouble());
    }
    return Value();
  });
  reg("PONEBMP", [](Args) {
    if (auto p = currentPrinter()) PrinterSink::poneBmp(p, rt::getVar("OINFBMP"));
    return Value();
  });
}

}  // namespace rb
