// The expense and income registers: one register window (browse in five orders, delete) and
// one entry dialog serve both, each parameterised by the description of its register.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "browse/labels.h"
#include "browse/xbrowse.h"
#include "controls/dialog.h"
#include "controls/say.h"
#include "controls/widgets.h"
#include "tables/fieldvars.h"

namespace rb {

// What tells the two registers apart. Texts in Windows-1252.
struct RegisterKind {
  bool expense;
  // Function names registered for scripts.
  const char *openFn, *pagesFn, *regPageFn, *reportPageFn, *menuFn, *changeMenuFn, *editFn, *saveFn;
  const char *tableVar, *indexVar, *aliasPrefix;
  std::string title, menuTitle, pageTitle;
  const char* menuPicture;                         // OABMPS key of the menu-panel picture
  std::vector<std::pair<const char*, const char*>> pictures;  // {global, OABMPS key}
  const char* headerGlobal;                        // the entry dialog's header band
  std::string typeTitle;                           // third browse column
  const char *typeField, *dateField;
  std::array<const char*, 5> tags;
  std::string deleteText;                          // the question's first words
  const char* dialogName;
  std::string dialogTitle;
};
const RegisterKind& expenseRegister();
const RegisterKind& incomeRegister();

// The five browse orders: menu item text and order label text.
struct OrderChoice {
  std::string item, label;
};
const std::array<OrderChoice, 5>& orderChoices();

// The fuel rule of a group name (trimmed): a fuel group begins with "COMBUSTIBLE"; its
// quantity label and the unit named by the save check come from "GAS VEH." / "GASOLINA"
// (case-sensitive). keepsLabel: neither is in the name, the label keeps its text.
struct FuelLook {
  bool fuel = false;
  bool keepsLabel = false;
  std::string label, unit;
};
FuelLook fuelLook(const std::string& group);

// The open register window (one at a time: the window is modal).
class RegisterWindow {
 public:
  const RegisterKind* kind = nullptr;
  std::string alias;  // the register table's work alias
  TDialogPtr wnd;
  std::shared_ptr<TPages> pages;
  TDialogPtr regPage;
  TXBrowsePtr browse;
  std::shared_ptr<TSTSay> orderLabel, titleLabel;
  std::vector<std::shared_ptr<TSTSay>> pageLabels;  // "Registro", "Informes", "Salir"
  std::shared_ptr<TSButton> orderButton;
  std::vector<std::shared_ptr<TControl>> buttons;  // "Nueva Ficha", "Modificar Ficha", "Borrar Ficha"
  std::string orderText;
  bool closeFlag = false;
  kit::HGDI menuPicture = 0;

  // Puts the register in order choice (1 to 5) and shows it in the order label and the browse; other numbers do
  // nothing.
  void changeOrder(int choice);
  // Pops the five orders up as a menu below the order button.
  void popOrderMenu();
  void salir();                  // the "Salir" label
};
// The open register window, or nullptr.
RegisterWindow* openRegisterWindow();

// The entry dialog while it runs, or nullptr.
class EntryDialog {
 public:
  const RegisterKind* kind = nullptr;
  std::string mode;   // "N" or "M"
  std::string alias;  // register alias
  rt::Value registerBrowse;
  TDialogPtr dlg;
  TXBrowsePtr groupList, subList;  // income: groupList is the type list, subList null
  std::shared_ptr<TSay> fuelLabel, description;
  std::shared_ptr<TControl> quantity;
  std::string fuelText;
  std::string storedGroup, storedSub;  // mode "M": the movement's own names
  bool kept = false;     // the stored names are not in the catalogue and are kept
  bool closeFlag = false;
  bool placing = false;  // the program, not the user, is moving the list cursors
  long long groupRow = 0, subRow = 0;
  int subPosition = 0;
  bool saved = false;
  StoredRecord read;  // mode "M": the movement as the dialog read it

  // Follows the expense group under the cursor: fuel fields shown or hidden, and its subgroups into the subgroup
  // list.
  void groupChanged();
  bool save();          // GRABAEGRE / GRABAINGR
  void salir();         // "&Salir"
};
EntryDialog* openEntryDialog();

// EDITAEGRESO / EDITAINGRESO: "N", "M" open the entry dialog, "B" deletes.
void editMovement(const RegisterKind& kind, const std::string& mode, const std::string& alias,
                  const rt::Value& browse);
// EGRESOS01 / INGRESOS01.
void openRegister(const RegisterKind& kind);

// EGRESOS01, INGRESOS01 and the functions of their windows and dialogs. Idempotent.
void registerRegistersFunctions();

}  // namespace rb
