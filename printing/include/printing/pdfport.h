// PDF output and raw port printing of printed documents: CHECKPDF, CONFIGPDF, F_CAMIMPRE,
// RESTAURAIMPRES, REP2PDF and the raw copy of a preview's document (PrintP16).
//
// The PDF printer is the printing layer's own ("PDF Rodavantis"). Its settings live in the
// registry stand-in, HKEY_CURRENT_USER "SoftWare\PDFPrinter\Program":
//   AutosaveDirectory            the folder PDF files are saved in (trailing separator)
//   AutosaveFilename             "<Title>": the file is named after the document title
//   AutosaveFormat               "pdf"
//   UseAutosave                  1 saves without asking, 0 asks for the file
//   AutoSaveStartStandardProgram 1 opens the saved file in the desktop's viewer
//   SendEmailAfterAutoSaving     not used
#pragma once

#include <string>

#include "printing/printer.h"

namespace rb {

class TMultiPreview;

// The program folder with a trailing separator (where PDF files are saved by default).
std::string programFolder();
// CHECKPDF: true when the autosave folder is writable (then CONFIGPDF); else its alert.
bool checkPdf();
// CONFIGPDF: the six settings above.
void configPdf();
// F_CAMIMPRE: the printer object prints on the PDF printer from now on (its preview
// writes the PDF by the settings above); the current printer stays. False when CHECKPDF fails.
bool fCamImpre(const TPrinterPtr& prn);
// RESTAURAIMPRES: the object back on the current printer.
void restauraImpres(const TPrinterPtr& prn);
// REP2PDF: every recorded page of the object as one PDF named after its document title in
// a folder the user chooses. Answers the file written ("" when cancelled or failed).
std::string rep2Pdf(const TPrinterPtr& prn);
// The settings read back: after a PDF job of a marked object, open the file when asked to.
void afterPdfJob(const TPrinterPtr& prn, bool ok);

// PrintP16: the preview's own document (a ".PRN" text named as the printer object's
// document) copied raw to the port; a Spanish message when it failed (LIMPRIMIO stays).
bool printP16(TMultiPreview& pv);

void registerPdfFunctions();

}  // namespace rb
