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

// Adds the assignments page: the option between the two trees and the buttons that open the assignment dialog.
TDialogPtr paginaCxV1(TPages& pages, const std::string& cVehAlias, const std::string& cOwnAlias,
                      const std::string& cDrvAlias, const std::string& cAsgAlias);
// Reads drivers, vehicles and assignments into ACONDUCTS, AVEHICULS and ACONDXVEH; the current area is kept.
void actualizaArrays();
// Replaces the page's tree with drivers by vehicle.
TTreeViewPtr armarTree1(const TDialogPtr& oPage);
// Replaces the page's tree with vehicles by driver.
TTreeViewPtr armarTree2(const TDialogPtr& oPage);
// Shows the details of the assignment at the selected leaf; nothing off a leaf.
void menuTree(const TTreeViewPtr& oTree, int nRow, int nCol);
// The assignment dialog in mode "N" (new) or "M" (the assignment at the selected leaf).
void newCondXVeh(const std::string& cMode, const std::string& cVehAlias, const rt::Value& oBrw,
                 const std::string& cOwnAlias, const std::string& cDrvAlias, const std::string& cAsgAlias,
                 const rt::Value& oRadio, const rt::Value& oTree, const rt::Value& oPage);
// Saves the assignment: needs a driver and a vehicle and refuses a pair already assigned; a change is written over
// the assignment's record, after asking when another workstation changed it since the dialog read it. Rebuilds the
// tree.
bool grabaCondXVeh(const rt::Value& oBrw, const std::string& cMode, const std::string& cAsgAlias,
                   const rt::Value& oRadio, const rt::Value& oTree, const rt::Value& oPage);
// Deletes the assignment at the selected leaf after asking, and rebuilds the tree.
void borraArrays(const rt::Value& oRadio, const rt::Value& oTree, const std::string& cAsgAlias,
                 const rt::Value& oPage);
// The values held by the current tree's selected node (empty when none).
std::vector<std::string> poneACargos();
// Driver picker of the assignment dialog: sets MDOC_NUM and MCONDUCT.
void muestraCond(const std::string& cDrvAlias, const rt::Value& aControls);
// Vehicle picker of the assignment dialog: sets MPLACA and MMARCA.
void muestraVeh(const std::string& cVehAlias, const rt::Value& aControls);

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
