// The report module: the functions report scripts reach by name.
#pragma once

#include <string>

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

}  // namespace rb
