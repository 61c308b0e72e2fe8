// The printing layer under the printer object: installed printers (the CUPS queues and a
// built-in PDF printer), the in-process WIN.INI profile over them, the current selection
// with its settings, printer device contexts, page jobs, dialogs and raw sending.
//
// Usage:
//   prn::readDefault();                       // selection := profile [windows] "device"
//   kit::HDC dc = prn::CreatePrinterDC();     // an information context: measure, no job yet
//   kit::GetDeviceCaps(dc, kit::HORZRES) ...  // printable width in device pixels
//   prn::StartDoc(dc, "Informe");             // PDF printer: asks for the file here
//   prn::StartPage(dc); kit::TextOut(dc, ...); prn::EndPage(dc);   // the job starts here
//   prn::EndDoc(dc);                          // false when the job failed (message shown)
//   prn::DeletePrinterDC(dc);
// A document without pages sends nothing and writes no file. The PDF is written under a
// temporary name in the target folder and renamed at the end; a cancel or failure leaves
// no file. Every failure shows a Spanish message through kit::MsgStop (hook for tests).
#pragma once

#include <QSizeF>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/winapi.h"
#include "print/page.h"

namespace prn {

struct PrinterInfo {
  std::string name, driver, port;
  bool pdf = false;
};
// The CUPS queues (system order), then the PDF printer, which is always there.
std::vector<PrinterInfo> Printers();
std::string PdfPrinterName();  // "PDF Rodavantis"
std::optional<PrinterInfo> FindPrinter(const std::string& name);  // exact name, any case

// ---- in-process WIN.INI profile ----
// [Devices]: one key per printer, value "driver,port"; [windows] "device": "name,driver,port".
// An empty key answers the section's keys separated by NUL characters (with a final NUL).
// Writing changes this program's profile only, never the system's default printer.
std::string GetProfileString(const std::string& section, const std::string& key, const std::string& def = "");
bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value);

// ---- the current selection ----
struct PrinterSettings {
  int orientation = 1;      // 1 portrait, 2 landscape
  int copies = 1;
  int paper = 1;            // Windows paper numbers: 1 letter, 5 legal, 7 executive, 8 A3, 9 A4, 11 A5
  int widthTenthMm = 0, heightTenthMm = 0;  // a custom size (SetSize) when both > 0
  int bin = 0;              // tray
  bool draft = false;
  int fromPage = 0, toPage = 0;  // page range of the last print dialog, 0 when all
};
PrinterInfo CurrentPrinter();
PrinterSettings& Settings();
// Re-reads [windows] "device" into the selection (a name not installed: the PDF printer).
void ReadDefault();
// The name, driver and port as the selection gives them.
std::string GetModel();
std::string GetDriver();
std::string GetPort();
// The geometry the selection prints on (its sheet, printable area and resolution).
PageGeometry SelectionGeometry();

// ---- device contexts ----
// A device context of the current selection: 0 when its queue is gone (a Spanish message
// naming it is shown; the dialog error code stays 0).
kit::HDC CreatePrinterDC();
// The printer dialog: a device context of the chosen printer (which becomes the selection),
// 0 when cancelled (error code 0) or failed (error code non zero).
kit::HDC PrinterDialog(bool withRange = false);
int CommDlgError();
// The set-up dialog of the selection; true when accepted.
bool PrinterSetup();
bool IsPrinterDC(kit::HDC dc);
PageGeometry GeometryOf(kit::HDC dc);
kit::POINT PrintableOffset(kit::HDC dc);  // device pixels
QSizeF PhysicalSize(kit::HDC dc);         // device pixels
PrinterInfo PrinterOf(kit::HDC dc);
bool DeletePrinterDC(kit::HDC dc);

// ---- jobs ----
bool StartDoc(kit::HDC dc, const std::string& docName);  // false: cancelled (PDF file not chosen)
bool StartPage(kit::HDC dc);
bool EndPage(kit::HDC dc);   // plays the page to the output; false when the output failed
bool EndDoc(kit::HDC dc);    // false when the job failed; the PDF is renamed into place here
void AbortDoc(kit::HDC dc);  // drops the job: no file stays
// Plays a recorded page as the next page of the document of dc (printing a preview).
bool PrintRecordedPage(kit::HDC dc, const PageRecording& page);
std::string LastPdfFile();   // the file the last finished PDF job wrote

// PDF output settings: a folder given here saves without asking ("" asks again).
void SetPdfFolder(const std::string& folder);
std::string PdfFolder();
// Characters unfit for a file name replaced by "_".
std::string PdfFileName(const std::string& docName);

// Raw bytes to a queue (lp -o raw); false with a Spanish message when it failed.
bool SendRaw(const std::string& queue, const std::string& bytes);

// ---- tests ----
// Dialog hook: kind "PRINTER" answers a printer name ("" = cancel), "SETUP" answers "OK"
// or "" (cancel), "RANGE" answers "from,to" for the printer dialog's range.
using DialogHook = std::function<std::optional<std::string>(const std::string& kind)>;
DialogHook SetDialogHook(DialogHook h);
// Replaces the queue list (name, make and model); nullopt gives the system's list back.
void SetQueuesForTests(std::optional<std::vector<PrinterInfo>> queues);
// Back to the start state: profile from the system, selection = default, settings reset.
void ResetPrinting();
// Everything back as a fresh process has it: device contexts dropped, the dialog and
// page-writing hooks and the test queues removed, settings, PDF folder, last PDF file and
// dialog error cleared, the profile and selection read again on first use. Test fixtures
// call it so that no test sees another's printing state.
void ResetState();

}  // namespace prn
