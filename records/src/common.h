// Helpers shared by the records window's pages and dialogs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/control.h"
#include "controls/dialog.h"
#include "dbf/engine.h"
#include "kit/objects.h"
#include "rt/text.h"
#include "rt/value.h"
#include "rt/vars.h"
#include "tables/fieldvars.h"

namespace rb {

class TXBrowse;
class TPages;

namespace rec {

using rt::Args;
using rt::Value;
using rt::dbf::WorkArea;

inline constexpr const char* kAttention = "Atenci\xF3n.....";
inline constexpr const char* kIncomplete = "Datos incompletos. Por favor complete la informaci\xF3n solicitada.";
inline constexpr const char* kSelect = "Seleccione...";
inline constexpr const char* kNoLine = "SIN LINEA.....";
inline constexpr const char* kChangesText = "Ha efectuado modificaciones en los datos. Desea guardarlos ?";
inline constexpr const char* kChangesTitle = "Atenci\xF3n, tiene modificaciones pendientes....";
inline constexpr const char* kDeletedMeanwhile = "La ficha fue borrada en otra terminal. No se grabaron los cambios.";
inline constexpr const char* kAlreadyDeleted = "La ficha ya fue borrada en otra terminal.";
inline constexpr long long kLightGrey = 15790320;

std::string trimR(std::string s);
std::string trim(std::string s);
bool blank(const Value& v);  // empty text, blanks, empty date, NIL

Value var(std::string_view name);  // NIL when undefined
void putVar(std::string_view name, const Value& v);
// A get/set action bound to a global variable by name.
Value varBlock(const std::string& name);
Value block(std::function<Value(Args)> f);
Value obj(const std::shared_ptr<rt::Object>& o);
// Arguments padded with NIL to n.
Args args(std::vector<Value> v, size_t n);

WorkArea* area(std::string_view alias);
// Selects the alias; answers its area (nullptr when not open).
WorkArea* select(std::string_view alias);
Value field(WorkArea* w, std::string_view name);

// The record an area stands on (or its end of file), to go back to after a seek.
struct Spot {
  WorkArea* w;
  uint32_t at;
  bool eofAt;
  explicit Spot(WorkArea* a) : w(a), at(a->recno()), eofAt(a->eof()) {}
  void back() const {
    if (eofAt) w->goTo(w->recCount() + 1);
    else w->goTo(at);
  }
};
// After a key was edited: true when another record than the current one holds it (the area
// stays where it was).
bool keyTaken(WorkArea* w, const std::string& key);
std::string fieldText(WorkArea* w, std::string_view name);

void stopBox(const std::string& text);
// ALERT with the delete buttons; true for "   &Si   ".
bool askDelete(const std::string& text);
// The unsaved-changes question: 1 "Si", 2 "No", else cancel.
int askChanges();
void beep();

// The exit of a record dialog: with no edits, or when the unsaved-changes question is answered
// "No", `close` runs; with "Si", `save` runs first and only its success closes. True when closed.
bool leaveDialog(bool differs, const std::function<bool()>& save, const std::function<void()>& close);

// Takes the lock of the current record of the current area with the prompting lock; false
// when cancelled. deletedElsewhere is set when the record, once locked, is found deleted.
bool lockCurrent(bool& deletedElsewhere);
// Appends a new record with its prompt; false when cancelled (nothing appended).
bool appendNew();
void unlockCurrent();
// Saving a new record: the record of key is appended when missing (appended is set), else locked
// (deleted is set when it is found deleted elsewhere). False when cancelled; an append cancelled
// leaves the area where it was.
bool appendOrLock(WorkArea* w, const std::string& key, bool& deleted, bool& appended);

// The browse's object (NIL allowed) and the calls made on it.
void estabilizar(const Value& oBrw);  // UpStable + Refresh
// estabilInc on the browse, nothing for NIL.
void resyncInsert(const Value& oBrw);
// The controlling order's position of the current record (for ESTABILDEL).
long long keyPosition();

// Loads a font kept for the life of the program.
kit::TFontPtr font(const std::string& face, int height, bool bold, bool italic = false, bool underline = false);

// The common look of the window's browses: black on `pane`.
void browseLook(TXBrowse& b, long long pane);
// A page's browse of a table, in the record pages' colours.
std::shared_ptr<TXBrowse> recordBrowse(const TDialogPtr& page, const std::string& alias, int top, int left, int width,
                                       int height);
// A record page's "Nueva Ficha", "Modificar Ficha" and "Borrar Ficha" buttons; action(mode) gives
// each one's action for mode "N", "M" or "B".
void pageButtons(const Value& page, const std::function<Value(const char* mode)>& action);
// A record dialog from its resource: light grey, transparent controls.
TDialogPtr recordDialog(const std::string& title, const std::string& resource);
// A push button of a record dialog's resource.
TControlPtr dialogButton(int id, const Value& action, const Value& dlg);
// The observations memo of a record dialog (MOBSERV1): the caret starts at the top.
TControlPtr notesMemo(int id, const Value& dlg);
// Re-reads the current record before it is edited or deleted: false when it was deleted in
// another terminal (told; with withBrowse, the browse is moved off its key position pos).
bool stillThere(WorkArea* w, long long pos, const Value& oBrw, bool withBrowse = true);
// Deletes the current record of alias: one found deleted already is told; `confirm` asks (and
// may refuse); the record is then locked and deleted, and the browse keeps its position.
void deleteCurrent(const std::string& alias, const Value& oBrw, const std::function<bool(WorkArea*)>& confirm);

// A modal list of one table's rows in two columns (120 and 310 wide) with "S&elecccionar" and
// "&Cancelar": true when a row was chosen (the area then stands on it). `open` holds the dialog
// while it shows.
bool pickRow(const std::string& alias, const std::string& title, const char* head1, const char* field1, const char* head2,
             const char* field2, int height, TDialogPtr& open);

// The picker of owners: modal window "Propietarios"; true when an owner was chosen (the
// owners area then stands on it).
bool ownerPicker(const std::string& cOwnAlias);

// The per-field variables named, saved and put back (the nested owner dialog).
struct SavedVars {
  std::vector<std::pair<std::string, Value>> vars;
  Value me;
  bool hadMe = false;
  void save(const std::vector<std::string>& names);
  void restore() const;
};

// Sends a message to an object when it answers it.
Value send(const Value& target, std::string_view msg, std::vector<Value> a = {});
void refreshAll(const Value& aControls);

}  // namespace rec
}  // namespace rb
