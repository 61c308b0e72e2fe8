// Catalogues and utilities: the Utilities window "Utilitarios" and the catalogue editors
// (brands and lines, vehicle classification, insurers, income types, expense groups).
#pragma once

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "browse/labels.h"
#include "browse/xbrowse.h"
#include "controls/widgets.h"
#include "kit/richtext.h"
#include "controls/dialog.h"
#include "controls/say.h"
#include "rt/value.h"

namespace rb {

// ---- Utilities window
void mantenimiento();  // MANTENIMIENTO: returns when the window has closed
// The window while it is open (nullptr otherwise), its page container and menu labels.
TDialogPtr utilitiesWindow();
// The busy flag of the window: set while maintenance (or a backup step) runs; "Salir" and the
// close check refuse meanwhile.
bool utilitiesBusy();
// The window's parts once its pages are built (for tests and the backup page); empty otherwise.
struct UtilitiesParts {
  std::shared_ptr<TPages> pages;
  std::vector<std::shared_ptr<TSTSay>> labels;  // the five menu labels and "Salir"
  std::shared_ptr<TControl> meter, message, hint;
  std::vector<std::shared_ptr<TControl>> catalogueButtons;
  std::shared_ptr<kit::TWindow> calendar;
};
UtilitiesParts utilitiesParts();
// The window's start action and its pages (each answers the page).
// Builds the maintenance, backup, catalogue and calendar pages in dlg; labels 1 to 4 show them, label 5 opens the
// report manager. Page 1 is shown.
void createPagesUti(const TDialogPtr& dlg, const std::vector<std::shared_ptr<TSTSay>>& labels);
// The general maintenance page: its button, message and meter.
TDialogPtr paginaAutom(const std::shared_ptr<TPages>& pages);
// The catalogue page: a button per catalogue editor, with a hint under the pointer.
TDialogPtr paginaBasAdic(const std::shared_ptr<TPages>& pages);
// The calendars page: a label per calendar that shows it in the page's text box.
TDialogPtr paginaCalend(const std::shared_ptr<TPages>& pages);
// The hover action of the catalogue buttons: the hint while the pointer is over a button.
void myFuncMovedBtn1(const rt::Value& button, const std::shared_ptr<TSay>& hint, const std::string& text,
                     int row, int col);
void setUtilitiesBusy(bool busy);

// ---- the entry dialog of the catalogue editors
struct EntryRequest {
  std::string title;     // dialog title and label (CP1252)
  std::string initial;   // starting text (padded to its length)
  int length = 20;       // characters that can be typed
  bool upper = true;     // picture "@!"
  int height = 90, width = 278;  // pixels
  bool wide = false;     // the insurer/income layout (entry 165 wide, buttons further right)
  // The name dialog of groups and subgroups: a label of its own above a 200-wide entry,
  // "&Grabar" and "&Cancelar", the "Brush0" background.
  bool nameLayout = false;
  std::string label;
  long long labelColour = 0;
};
// The entry typed, or nothing when left with "S&alir" or Esc.
using NameEntryDialog = std::function<std::optional<std::string>(const EntryRequest&)>;
// Replaces the entry dialog (tests); answers the previous one. An empty function restores the real one.
NameEntryDialog setEntryDialog(NameEntryDialog f);
std::optional<std::string> askEntry(const EntryRequest& req);
std::optional<std::string> entryDialogWindow(const EntryRequest& req);  // the real one

// ---- editors (each opens modal and returns when closed)
// The makes and lines editor over DatMarca and DatLinea.
void marcaLineaVh();
// The editor of classes, services and body types (ClasifVh).
void clasificVh();
// The editor of compulsory (SOAT) and general insurers (DatAsegu).
void aseguradoras();
// The editor of income types (TipoIngr).
void tipoIngreso();
// The editor of expense groups and subgroups (TipoEgre).
void tipoEgreso();
// The editor dialog running now (nullptr when none).
TDialogPtr editorDialog();

// The edit functions: mode "N", "M" or "B"; kind as in each editor; the browse to update.
// Kind "1" a make, "2" a line of the selected make; a line needs a make.
void editaMarcas(const std::string& mode, const std::string& kind, const TXBrowsePtr& browse);
// Kind "1" a class, "2" a service, "3" a body type.
void editaClasifVh(const std::string& mode, const std::string& kind, const TXBrowsePtr& browse);
// Kind "1" a compulsory (SOAT) insurer, "2" a general one.
void editaAsegur(const std::string& mode, const std::string& kind, const TXBrowsePtr& browse);
// An income type; one that has incomes recorded is not deleted.
void editaIngr(const std::string& mode, const std::string& kind, const TXBrowsePtr& browse);
// True when an income of type (padded as stored) is recorded; the incomes are opened under a new alias and closed
// again.
bool buscaMovim4Ing(const std::string& type);

// The catalogue browse look (rows 4 pixels lower, green selection, gradient header and
// footer); headerExtra makes the header higher.
void catalogueBrowseLook(TXBrowse& b, int headerExtra = 0);
// Binds an array browse to a list; a list whose first row is empty shows no rows.
void bindList(TXBrowse& b, const rt::ArrayPtr& list);

// Expense groups: the editor's parts and the tree page of the records window.
// The groups and subgroups editor dialog over alias, the group table open at the caller.
void newGruArregl(const std::string& alias);
// Lists the subgroups of the group selected in groups (ASUBGRUPO2, sorted) in subgroups.
void cambiaArreglo(const TXBrowsePtr& groups, const TXBrowsePtr& subgroups);
// Adds ("N"), renames ("M") or deletes ("B") the selected group of alias.
void editGrupo(const std::string& mode, const std::string& alias, const TXBrowsePtr& groups,
               const TXBrowsePtr& subgroups);
// Adds, renames or deletes a subgroup of the selected group; nothing without groups.
void editSGrup(const std::string& mode, const std::string& alias, const TXBrowsePtr& groups,
               const TXBrowsePtr& subgroups);
// Deletes group from the current area after asking; refused while it has subgroups.
void borraGrupos(const std::string& group, const TXBrowsePtr& groups, const TXBrowsePtr& subgroups);
// Deletes subgroup of group from the current area after asking; refused while expenses use it.
void borraSGrupos(const std::string& group, const std::string& subgroup, const TXBrowsePtr& groups,
                  const TXBrowsePtr& subgroups);
// Adds the expense types page of the records window over alias, with its tree.
TDialogPtr paginaEgr1(const std::shared_ptr<TPages>& pages, const std::string& alias);
// Replaces the tree in OTREE2 with the expense groups and their subgroups, read afresh.
rt::Value armarTreeEg1(const TDialogPtr& page);
// Reads the groups and subgroups into AGRUPOT and ASUBGRUPOT; the current area is kept.
void actualizaArraysEg();

void registerCataloguesFunctions();

}  // namespace rb
