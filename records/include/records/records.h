// The records window "Control Fichas": vehicles, owners and drivers, their dialogs, and the
// small routines other windows reuse (browse colours, report-label highlight, group look-ups).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "controls/dialog.h"
#include "controls/widgets.h"
#include "rt/value.h"

namespace rb {

class TXBrowse;

// ---- records window ----
// Opens the records window "Control Fichas" (nothing when it is open): reads its bitmaps, opens its tables under
// their aliases and shows the menu labels beside the pages.
void fichas();
// Builds the six pages of the records window under a progress meter and ties labels 2 to 7 of aLabels to them; shows
// page 1.
void createPages(const rt::Value& oWnd, const rt::Value& aLabels, const std::string& cVehAlias,
                 const std::string& cOwnAlias, const std::string& cDrvAlias, const std::string& cAsgAlias,
                 const std::string& cTypeAlias);
// Shows the small borderless meter dialog createPages steps while it builds the pages.
void msgMetContV();
// Gives a browse the records window's black, green and grey colour slots; nothing for a non-browse.
void colorBrw(const rt::Value& oBrw);
// Adds the reports page: a label per report ("Vehículos" to "Vencimientos") that runs it on click.
TDialogPtr paginaInfFic(TPages& pages);
// Highlights a report label under the mouse; COLOROFFINF is its colour at rest.
void miSensitibSayInf(int nRow, int nCol, const rt::Value& oSay);
// Puts a report label back to its colour at rest (COLOROFFINF).
void restauraClrSayInf(const rt::Value& oSay);
// True when ASUBGRUPO2 holds a subgroup: more than one entry, or one that is not blank.
bool buscaSubGrpInGrp();
// True when an expense is recorded under cSubgroup; the expenses are opened under a new alias and closed again.
bool buscaMovim4Grp(const std::string& cSubgroup);
// Fills AGRUPO, ASUBGRUPO and ASUBGRUPO2 from the group table open under the alias given
// (step 3 of FICHAS); leaves the table at its top.
void loadGroupLists(const std::string& cTypeAlias);

// ---- vehicles ----
// Adds the vehicles page: a browse of cVehAlias whose double click, Enter and buttons open the vehicle dialog.
TDialogPtr paginaVeh1(TPages& pages, const std::string& cVehAlias, const std::string& cOwnAlias,
                      const std::string& cDrvAlias);
// The vehicle dialog in mode "N" (new), "M" (modify the browse's record) or "B" (delete it after asking).
void newVehiculo(const std::string& cMode, const std::string& cVehAlias, const rt::Value& oBrw,
                 const std::string& cOwnAlias, const std::string& cDrvAlias);
// Saves the vehicle dialog's "M" variables: refuses incomplete data or a plate another vehicle holds (false); true
// once written or found deleted meanwhile.
bool grabaVehic(const rt::Value& oBrw, const std::string& cMode, const std::string& cVehAlias);
// Leaving the vehicle dialog: with unsaved edits asks whether to save first; true when the dialog closed.
bool saleVehic(const rt::Value& oDlg, const std::string& cVehAlias, const rt::Value& oBrw,
               const std::string& cMode);
// Refills the line list for the brand chosen in the dialog and selects its first line; answers the lines.
rt::Value cargaLineas(const rt::Value& aControls, const rt::Value& aLines);
// Owner picker of the vehicle dialog: sets MDOC_PROP and MPROPIET from the owner chosen, keeps them when cancelled.
void buscaProp(const std::string& cOwnAlias, const rt::Value& aControls);
// The lines of a brand, "SIN LINEA....." when it has none (empty for "Seleccione...").
std::vector<std::string> linesOfBrand(const std::string& brand);
// Plate check of the vehicle dialog (new mode): loads the vehicle with the typed plate.
bool plateCheck(const std::string& cMode, const std::string& cVehAlias, const rt::Value& aControls);
// Owner check of the vehicle dialog: false when the document is blank.
bool ownerCheck(const std::string& cOwnAlias, const std::string& cDrvAlias, const rt::Value& aControls);
// Save rule of the vehicle dialog: true when a required field is blank.
bool vehicleIncomplete();

// ---- owners and drivers ----
// Adds the owners page: a browse of cOwnAlias whose actions open the owner dialog.
TDialogPtr paginaPro1(TPages& pages, const std::string& cOwnAlias, const std::string& cVehAlias,
                      const std::string& cDrvAlias);
// Adds the drivers page: a browse of cDrvAlias whose actions open the driver dialog.
TDialogPtr paginaCon1(TPages& pages, const std::string& cDrvAlias, const std::string& cVehAlias,
                      const std::string& cOwnAlias);
// NEWPROPIETAR; answers the document number and name of the owner saved, if any.
std::optional<std::pair<std::string, std::string>> newPropietar(const std::string& cMode, const std::string& cOwnAlias,
                                                                 const rt::Value& oBrw, const std::string& cCaller,
                                                                 const std::string& cDrvAlias);
// The driver dialog in mode "N", "M" or "B", like the owner dialog.
void newConductor(const std::string& cMode, const std::string& cDrvAlias, const rt::Value& oBrw,
                  const std::string& cOwnAlias);
// Saves the owner dialog's "M" variables (false when incomplete or the document is taken); the browse is resynced
// when cCaller is "Propiet".
bool grabaPropi(const rt::Value& oBrw, const std::string& cMode, const std::string& cCaller);
// Saves the driver dialog's "M" variables (false when incomplete or the document is taken); resyncs oBrw when given.
bool grabaCondu(const rt::Value& oBrw, const std::string& cMode);
// Leaving the owner dialog: asks about unsaved edits first; true when the dialog closed.
bool salePropi(const rt::Value& oDlg, const std::string& cOwnAlias, const rt::Value& oBrw, const std::string& cMode,
               const std::string& cCaller);
// Leaving the driver dialog: asks about unsaved edits first; true when the dialog closed.
bool saleCondu(const rt::Value& oDlg, const std::string& cDrvAlias, const rt::Value& oBrw,
               const std::string& cMode);
// Copies an owner chosen in a picker into the driver dialog's "M" variables and refreshes its controls.
void buscaProp2(const std::string& cOwnAlias, const rt::Value& aControls);

// The dialog currently open by each routine (tests drive it); null while none is.
TDialogPtr openVehicleDialog();
TDialogPtr openPersonDialog(bool owner);
TDialogPtr openPicker();
TDialogPtr openRecordsWindow();

void registerRecordsFunctions();

}  // namespace rb
