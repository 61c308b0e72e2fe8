// The assignments page of the records window: drivers assigned to vehicles, shown as a tree
// of drivers by vehicle or of vehicles by driver, with the assignment dialog DLG_CONDXVEH.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/dialog.h"
#include "controls/treeview.h"
#include "controls/widgets.h"
#include "rt/value.h"

namespace rb {

TDialogPtr paginaCxV1(TPages& pages, const std::string& cVehAlias, const std::string& cOwnAlias,
                      const std::string& cDrvAlias, const std::string& cAsgAlias);  // PAGINACXV1
void actualizaArrays();                                                          // ACTUALIZAARRAYS
TTreeViewPtr armarTree1(const TDialogPtr& oPage);                                // ARMARTREE1
TTreeViewPtr armarTree2(const TDialogPtr& oPage);                                // ARMARTREE2
void menuTree(const TTreeViewPtr& oTree, int nRow, int nCol);                    // MENUTREE
void newCondXVeh(const std::string& cMode, const std::string& cVehAlias, const rt::Value& oBrw,
                 const std::string& cOwnAlias, const std::string& cDrvAlias, const std::string& cAsgAlias,
                 const rt::Value& oRadio, const rt::Value& oTree, const rt::Value& oPage);  // NEWCONDXVEH
bool grabaCondXVeh(const rt::Value& oBrw, const std::string& cMode, const std::string& cAsgAlias,
                   const rt::Value& oRadio, const rt::Value& oTree, const rt::Value& oPage);  // GRABACONDXVEH
void borraArrays(const rt::Value& oRadio, const rt::Value& oTree, const std::string& cAsgAlias,
                 const rt::Value& oPage);  // BORRAARRAYS
std::vector<std::string> poneACargos();  // PONEACARGOS
void muestraCond(const std::string& cDrvAlias, const rt::Value& aControls);  // MUESTRACOND
void muestraVeh(const std::string& cVehAlias, const rt::Value& aControls);   // MUESTRAVEH

// The texts of the trees' nodes.
std::string leafDriverText(const std::string& doc, const std::string& name);  // tree 1 leaves, tree 2 middles
std::string plateText(const std::string& plate, const std::string& brand);    // tree 1 middles, tree 2 leaves

// What tests drive: the assignment dialog, a picker and the details window while open; the
// page's option (1 or 2).
TDialogPtr openAssignmentDialog();
TDialogPtr openAssignmentPicker();
TDialogPtr openDetailsWindow();
int assignmentOption();

// PAGINACXV1 and the rest by name; MILBGETDATA and MIDELETEALL as tree-view methods.
void registerAssignmentFunctions();

}  // namespace rb
