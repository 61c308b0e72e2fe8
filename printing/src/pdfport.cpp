/*
 * Switches the program's printer to a PDF printer and builds PDF files from pages recorded
 * earlier. The PDF printer's settings live under one registry key: configPdf writes them to
 * autosave into the program folder, and applyPdfSettings reads them back into the printer module's
 * PDF folder. pdfDC briefly makes the PDF printer the profile's default device so it can create a
 * DC for it, then puts the previous default back. fCamImpre and restauraImpres swap a TPrinter's
 * DC to the PDF printer and back, while rep2Pdf prints a printer's recorded pages to a folder the
 * user picks, using its own DC.
 */
#include "printing/pdfport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kit/services.h"
#include "print/printers.h"
#include "printing/preview.h"
#include "printing/rawport.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/prompts.h"

namespace rb {

using rt::Value;
using rt::W;

namespace {

const char* kRoot = "HKEY_CURRENT_USER";
const char* kKey = "SoftWare\\PDFPrinter\\Program";

std::string reg(const char* name) {
  // A value that is not present reads as an empty string.
  auto v = kit::RegQueryValue(kRoot, kKey, name);
  return v ? *v : std::string();
}

// A device context of the PDF printer, the selection put back at once.
kit::HDC pdfDC() {
  // The device entry holds name, driver and port; ReadDefault after each write makes the printer
  // module pick up the change, and the previous default is put back even when creating the DC
  // fails. The caller owns the returned DC.
  std::string saved = prn::GetProfileString("windows", "device", "");
  prn::WriteProfileString("windows", "device", prn::PdfPrinterName() + ",winspool,Ne0:");
  prn::ReadDefault();
  kit::HDC dc = prn::CreatePrinterDC();
  prn::WriteProfileString("windows", "device", saved);
  prn::ReadDefault();
  return dc;
}

bool folderWritable(const std::string& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return false;
  // The probe name carries the process id so concurrent processes do not share a probe; its
  // removal errors are ignored.
  std::string probe = (std::filesystem::path(folder) / (".rbpdf" + std::to_string(getpid()))).string();
  std::ofstream f(probe);
  bool ok = bool(f);
  f.close();
  std::filesystem::remove(probe, ec);
  return ok;
}

// The registry settings applied to the PDF printer: autosave into the folder, or ask.
void applyPdfSettings() {
  std::string folder = reg("AutosaveDirectory");
  // An empty folder, set when autosave is off or no folder is stored, leaves the choice to the
  // printer.
  prn::SetPdfFolder(reg("UseAutosave") == "1" && !folder.empty() ? folder : std::string());
}

}  // namespace

std::string programFolder() {
  std::string f = std::filesystem::current_path().string();
  // The folder always ends with a slash, so a file name can be appended directly.
  if (f.empty() || f.back() != '/') f += '/';
  return f;
}

void configPdf() {
  kit::RegSetValue(kRoot, kKey, "AutosaveDirectory", programFolder());
  kit::RegSetValue(kRoot, kKey, "AutosaveFilename", "<Title>");
  kit::RegSetValue(kRoot, kKey, "AutosaveFormat", "pdf");
  kit::RegSetValue(kRoot, kKey, "UseAutosave", "1");
  kit::RegSetValue(kRoot, kKey, "AutoSaveStartStandardProgram", "1");
  kit::RegSetValue(kRoot, kKey, "SendEmailAfterAutoSaving", "0");
}

bool checkPdf() {
  // Writability of the program folder, the autosave target configPdf sets, is the check; on
  // success the settings are rewritten each time.
  if (!folderWritable(programFolder())) {
    prompts().alert(W("La impresora PDF no está disponible"), {"Ok"},
                    W("Esta opción requiere la impresora PDF instalada en el computador."));
    return false;
  }
  configPdf();
  return true;
}

bool fCamImpre(const TPrinterPtr& p) {
  if (!p || !checkPdf()) return false;
  kit::HDC dc = pdfDC();
  // The old DC is deleted only once the new one exists, so a failure leaves the printer as it was.
  if (!dc) return false;
  if (p->hDC) prn::DeletePrinterDC(p->hDC);
  p->hDC = dc;
  p->oFont = nullptr;
  applyPdfSettings();
  kit::SysRefresh();
  return true;
}

void restauraImpres(const TPrinterPtr& p) {
  if (!p) return;
  prn::ReadDefault();
  kit::HDC dc = prn::CreatePrinterDC();
  // If no default DC can be created the current DC is kept, but the font and PDF folder are still
  // reset.
  if (dc) {
    if (p->hDC) prn::DeletePrinterDC(p->hDC);
    p->hDC = dc;
  }
  p->oFont = nullptr;
  prn::SetPdfFolder("");
  kit::SysRefresh();
}

void afterPdfJob(const TPrinterPtr& p, bool ok) {
  // Opens the last PDF only after a successful job on the PDF printer with the start-program
  // setting on.
  if (!ok || !p || !p->hDC || !prn::PrinterOf(p->hDC).pdf) return;
  if (reg("AutoSaveStartStandardProgram") == "1" && !prn::LastPdfFile().empty())
    kit::ShellExecute("open", prn::LastPdfFile());
}

std::string rep2Pdf(const TPrinterPtr& p) {
  if (!p) return {};
  std::string folder = kit::cGetDir("Elija Directorio para PDF", programFolder());
  if (folder.empty()) return {};
  std::string host = rt::hostPath(folder);
  if (!folderWritable(host)) {
    prompts().msgStop(W("No se puede escribir en la carpeta ") + folder + W("; no se creó el PDF."), W("Atención....."));
    return {};
  }
  // A separate DC prints the pages, so p->hDC is left untouched.
  kit::HDC dc = pdfDC();
  if (!dc) return {};
  std::string savedFolder = prn::PdfFolder();
  prn::SetPdfFolder(host);
  bool ok = prn::StartDoc(dc, p->cDocument);
  // Pages print in order and the loop stops at the first one that fails to read or print.
  for (size_t i = 0; ok && i < p->aMeta.size(); ++i) {
    prn::PageRecording page;
    if (!prn::readPage(rt::hostPath(p->aMeta[i]), page)) {
      prn::AbortDoc(dc);
      ok = false;
      prompts().msgStop(W("No se encontró la página ") + std::to_string(i + 1) + W(" del documento; no se creó el PDF."),
                        W("Atención....."));
      break;
    }
    ok = prn::PrintRecordedPage(dc, page);
  }
  if (ok) ok = prn::EndDoc(dc);
  // The previous PDF folder is restored and the DC deleted whether the job succeeded or not.
  prn::SetPdfFolder(savedFolder);
  prn::DeletePrinterDC(dc);
  if (!ok) return {};
  std::string file = prn::LastPdfFile();
  prompts().msgInfo(W("Documento PDF creado:\r\n") + file, W("Información"));
  return file;
}

bool printP16(TMultiPreview& pv) {
  std::string source = pv.oDevice ? pv.oDevice->cDocument : std::string();
  std::string err;
  if (!rawCopy(source, err)) {
    prompts().msgStop(err, W("Impresión"));
    return false;
  }
  // LIMPRIMIO is set only when one of the two flags exists and is true; otherwise it is left as it
  // was.
  if ((rt::varExists("LESFACNOR") && rt::getVar("LESFACNOR").asBool()) ||
      (rt::varExists("LESFACPOS") && rt::getVar("LESFACPOS").asBool()))
    rt::setVar("LIMPRIMIO", Value(true));
  return true;
}

void registerPdfFunctions() {
  rt::registerFunction("CHECKPDF", [](rt::Args) { return Value(checkPdf()); });
  rt::registerFunction("CONFIGPDF", [](rt::Args) {
    configPdf();
    return Value();
  });
  rt::registerFunction("F_CAMIMPRE", [](rt::Args a) {
    fCamImpre(a[0].as<TPrinter>());
    return Value();
  });
  rt::registerFunction("RESTAURAIMPRES", [](rt::Args a) {
    restauraImpres(a[0].as<TPrinter>());
    return Value();
  });
  // The printer is the second argument.
  rt::registerFunction("REP2PDF", [](rt::Args a) { return Value(rep2Pdf(a[1].as<TPrinter>())); });
}

}  // namespace rb
