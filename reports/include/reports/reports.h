// The report module: the functions report scripts reach by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/objects.h"

#include "rt/value.h"

namespace rb {

// EJECUTAR, the report store, page and filter routines, text reports, the report manager and
// the script print and list routines. Idempotent.
void registerReportsFunctions();

// QUITACHR: the text without CR and ESC; a CHR(0) ends the copy and stays.
std::string quitaChr(const std::string& text);
// UPOSTSTRING: each character posted to the window (above the blank WM_CHAR, else WM_KEYDOWN).
void uPostString(long long hWnd, const std::string& text);

// CENTROIMPR / MAKEFINFPR: the print-position table "ZQInfPr.Ini" with "zqInfPx1.cdx".
void centroImpr(const std::string& position);
void makeFinfPr();

// PRT_EJECT and the raw end of PRT_CLOSE: a form feed to the printer port; the port job
// closed; "Impresión terminada..." only when every write succeeded.
void prtEject();
bool prtCloseRaw();

// AGETPRINTERS: the installed printers' names, each cut or padded to 32 characters.
std::vector<std::string> aGetPrinters();
// LINEA / CAJARECT: units 1 centimetres, 2 printer pixels, anything else draws nothing.
bool linea(double top, double left, double bottom, double right, const std::shared_ptr<class TPrinter>& prn,
           const std::shared_ptr<kit::TPen>& pen, int units, bool box);
// PRT_CLOSE with lWindows: the text file through the printer named by lParmImpNr to the preview.
bool prtCloseWindows(int width, const std::string& file, const std::string& title);
void printLeame(const std::string& file);
void registerPrintRoutines();

}  // namespace rb
