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
void createPagesUti(const TDialogPtr& dlg, const std::vector<std::shared_ptr<TSTSay>>& labels);  // CREATEPAGESUTI
TDialogPtr paginaAutom(const std::shared_ptr<TPages>& pages);                                   // PAGINAAUTOM
TDialogPtr paginaBasAdic(const std::shared_ptr<TPages>& pages);                                 // PAGINABASADIC
TDialogPtr paginaCalend(const std::shared_ptr<TPages>& pages);                                  // PAGINACALEND
// The hover action of the catalogue buttons: the hint while the pointer is over a button.
void myFuncMovedBtn1(const rt::Value& button, const std::shared_ptr<TSay>& hint, const std::string& text,
                     int row, int col);  // MYFUNCMOVEDBTN1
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
void marcaLineaVh();   // MARCALINEAVH
void clasificVh();     // CLASIFICVH
void aseguradoras();   // ASEGURADORAS
void tipoIngreso();    // TIPOINGRESO
void tipoEgreso();     // TIPOEGRESO
// The editor dialog running now (nullptr when none).
TDialogPtr editorDialog();

// The edit functions: mode "N", "M" or "B"; kind as in each editor; the browse to update.
void editaMarcas(const std::string& mode, const std::string& kind, const TXBrowsePtr& browse);    // EDITAMARCAS
void editaClasifVh(const std::string& mode, const std::string& kind, const TXBrowsePtr& browse);  // EDITACLASIFVH
void editaAsegur(const std::string& mode, const std::string& kind, const TXBrowsePtr& browse);    // EDITAASEGUR
void editaIngr(const std::string& mode, const std::string& kind, const TXBrowsePtr& browse);      // EDITAINGR
bool buscaMovim4Ing(const std::string& type);  // BUSCAMOVIM4ING

// The catalogue browse look (rows 4 pixels lower, green selection, gradient header and
// footer); headerExtra makes the header higher.
void catalogueBrowseLook(TXBrowse& b, int headerExtra = 0);
// Binds an array browse to a list; a list whose first row is empty shows no rows.
void bindList(TXBrowse& b, const rt::ArrayPtr& list);

// Expense groups: the editor's parts and the tree page of the records window.
void newGruArregl(const std::string& alias);                                          // NEWGRUARREGL
void cambiaArreglo(const TXBrowsePtr& groups, const TXBrowsePtr& subgroups);          // CAMBIAARREGLO
void editGrupo(const std::string& mode, const std::string& alias, const TXBrowsePtr& groups,
               const TXBrowsePtr& subgroups);                                           // EDITGRUPO
void editSGrup(const std::string& mode, const std::string& alias, const TXBrowsePtr& groups,
               const TXBrowsePtr& subgroups);                                           // EDITSGRUP
void borraGrupos(const std::string& group, const TXBrowsePtr& groups, const TXBrowsePtr& subgroups);  // BORRAGRUPOS
void borraSGrupos(const std::string& group, const std::string& subgroup, const TXBrowsePtr& groups,
                  const TXBrowsePtr& subgroups);                                        // BORRASGRUPOS
TDialogPtr paginaEgr1(const std::shared_ptr<TPages>& pages, const std::string& alias);  // PAGINAEGR1
rt::Value armarTreeEg1(const TDialogPtr& page);                                         // ARMARTREEEG1
void actualizaArraysEg();                                                               // ACTUALIZAARRAYSEG

void registerCataloguesFunctions();

}  // namespace rb
