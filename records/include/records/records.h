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
void fichas();                                   // FICHAS
void createPages(const rt::Value& oWnd, const rt::Value& aLabels, const std::string& cVehAlias,
                 const std::string& cOwnAlias, const std::string& cDrvAlias, const std::string& cAsgAlias,
                 const std::string& cTypeAlias);  // CREATEPAGES
void msgMetContV();                              // MSGMETCONTV
void colorBrw(const rt::Value& oBrw);            // COLORBRW
TDialogPtr paginaInfFic(TPages& pages);          // PAGINAINFFIC
void miSensitibSayInf(int nRow, int nCol, const rt::Value& oSay);  // MISENSITIBSAYINF
void restauraClrSayInf(const rt::Value& oSay);                     // RESTAURACLRSAYINF
bool buscaSubGrpInGrp();                                           // BUSCASUBGRPINGRP
bool buscaMovim4Grp(const std::string& cSubgroup);                 // BUSCAMOVIM4GRP
// Fills AGRUPO, ASUBGRUPO and ASUBGRUPO2 from the group table open under the alias given
// (step 3 of FICHAS); leaves the table at its top.
void loadGroupLists(const std::string& cTypeAlias);

// ---- vehicles ----
TDialogPtr paginaVeh1(TPages& pages, const std::string& cVehAlias, const std::string& cOwnAlias,
                      const std::string& cDrvAlias);  // PAGINAVEH1
void newVehiculo(const std::string& cMode, const std::string& cVehAlias, const rt::Value& oBrw,
                 const std::string& cOwnAlias, const std::string& cDrvAlias);  // NEWVEHICULO
bool grabaVehic(const rt::Value& oBrw, const std::string& cMode, const std::string& cVehAlias);  // GRABAVEHIC
bool saleVehic(const rt::Value& oDlg, const std::string& cVehAlias, const rt::Value& oBrw,
               const std::string& cMode);  // SALEVEHIC
rt::Value cargaLineas(const rt::Value& aControls, const rt::Value& aLines);  // CARGALINEAS
void buscaProp(const std::string& cOwnAlias, const rt::Value& aControls);   // BUSCAPROP
// The lines of a brand, "SIN LINEA....." when it has none (empty for "Seleccione...").
std::vector<std::string> linesOfBrand(const std::string& brand);
// Plate check of the vehicle dialog (new mode): loads the vehicle with the typed plate.
bool plateCheck(const std::string& cMode, const std::string& cVehAlias, const rt::Value& aControls);
// Owner check of the vehicle dialog: false when the document is blank.
bool ownerCheck(const std::string& cOwnAlias, const std::string& cDrvAlias, const rt::Value& aControls);
// Save rule of the vehicle dialog: true when a required field is blank.
bool vehicleIncomplete();

// ---- owners and drivers ----
TDialogPtr paginaPro1(TPages& pages, const std::string& cOwnAlias, const std::string& cVehAlias,
                      const std::string& cDrvAlias);  // PAGINAPRO1
TDialogPtr paginaCon1(TPages& pages, const std::string& cDrvAlias, const std::string& cVehAlias,
                      const std::string& cOwnAlias);  // PAGINACON1
// NEWPROPIETAR; answers the document number and name of the owner saved, if any.
std::optional<std::pair<std::string, std::string>> newPropietar(const std::string& cMode, const std::string& cOwnAlias,
                                                                 const rt::Value& oBrw, const std::string& cCaller,
                                                                 const std::string& cDrvAlias);
void newConductor(const std::string& cMode, const std::string& cDrvAlias, const rt::Value& oBrw,
                  const std::string& cOwnAlias);  // NEWCONDUCTOR
bool grabaPropi(const rt::Value& oBrw, const std::string& cMode, const std::string& cCaller);  // GRABAPROPI
bool grabaCondu(const rt::Value& oBrw, const std::string& cMode);                               // GRABACONDU
bool salePropi(const rt::Value& oDlg, const std::string& cOwnAlias, const rt::Value& oBrw, const std::string& cMode,
               const std::string& cCaller);  // SALEPROPI
bool saleCondu(const rt::Value& oDlg, const std::string& cDrvAlias, const rt::Value& oBrw,
               const std::string& cMode);  // SALECONDU
void buscaProp2(const std::string& cOwnAlias, const rt::Value& aControls);  // BUSCAPROP2

// The dialog currently open by each routine (tests drive it); null while none is.
TDialogPtr openVehicleDialog();
TDialogPtr openPersonDialog(bool owner);
TDialogPtr openPicker();
TDialogPtr openRecordsWindow();

void registerRecordsFunctions();

}  // namespace rb
