// The report module's windows: the pre-print dialog and its pick list, the output dialog,
// the report manager, the two-choice form dialog, the text viewers and the list routines.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rt/value.h"

namespace kit {
class TWindow;
}

namespace rb {

// BROWSAUX1: pick list over the selected table; answers the first column's value of the
// chosen record, or xValue when cancelled.
rt::Value browsAux1(const rt::Value& xValue, const std::vector<std::string>& exprs,
                    const std::vector<std::string>& heads, const std::string& title, int wider = 0, int taller = 0,
                    const rt::Value& helpId = rt::Value());
// The same; chosen tells whether a record was taken (not cancelled).
rt::Value browsAux1Ex(const rt::Value& xValue, const std::vector<std::string>& exprs,
                      const std::vector<std::string>& heads, const std::string& title, int wider, int taller,
                      const rt::Value& helpId, bool* chosen);
// The text search of the pick list over the table of the area: from the record after the
// current one over the next 300000, then from the top; answers the record found (0: none).
unsigned long buscaTexto(int area, const std::string& expr, const std::string& text);

// MAKEZQFTE: the report manager.
void makeZqFte();
// SELECCFRM: 0, 1 or 2; "&Cancelar" ends the running script.
int seleccFrm(const std::string& c1, const std::string& c2);
// CNTCOPIAS: {option, copies, cancelled}.
rt::Value cntCopias();
// PANTAINF1 with the script's arguments.
void pantaInf1(rt::Args a);
// SEETEXTO: false (with its message) when the file does not exist.
bool seeTexto(const std::string& file);
// MSGLIST: the chosen line (1 when nothing was chosen).
int msgList(rt::Args a);
// HACEBROWSE, PONEKEYB, EDITRPO, EMIINFAD.
void haceBrowse(const std::string& alias);
void poneKeyb(const rt::Value& dlg);
void editRpo();
void emiInfAd();
// LEAME: the text-report viewer "Informes Brunelvast", a window of the frame in OWIN; returns at
// once, with the viewer's window (none when OWIN holds no frame; a missing OWIN is a run-time
// error).
std::shared_ptr<kit::TWindow> leame(const std::string& file);

// Tests: called with the dialog's resource name once each report dialog runs.
class TDialog;
using ReportDialogHook = std::function<void(const std::string& name, TDialog& dlg)>;
ReportDialogHook setReportDialogHook(ReportDialogHook h);

void registerReportWindows();

}  // namespace rb
