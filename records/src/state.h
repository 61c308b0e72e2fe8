// State of the records window's open dialogs (one of each kind at a time: they are modal).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common.h"
#include "controls/control.h"

namespace rb {
namespace rec {

struct DialogState {
  std::string mode, mainAlias, ownAlias, drvAlias, vehAlias, caller;
  Value brw;
  TDialogPtr dlg;
  std::vector<TControlPtr> controls;   // the bound controls, in tab order
  std::map<int, TControlPtr> byId;
  Value aControls() const;             // the controls as an array value
  TControlPtr ctl(int id) const {
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
  }
  void refresh(int id) const;
  void refreshAll() const;
  void focus(int id) const;
  // Vehicle dialog: the line list, the record the plate check loaded, the owner document last
  // looked up.
  std::vector<std::string> lines;
  uint32_t loadedRec = 0;
  std::string lastOwnerDoc;
  // Modify mode: the record opened and the saved fields' values as they stood once it was open
  // (owner name looked up, line set); the unsaved-changes question compares with these.
  uint32_t openedRec = 0;
  std::map<std::string, Value> openedValues;
  // The stored record the dialog shows, as it read it (modify mode, or a record a look-up loaded
  // in new mode): its save tells a change made elsewhere meanwhile.
  StoredRecord read;
  // Person dialogs: the record BUSCANIT showed (document number), and what was saved.
  std::string lookedUpDoc;
  bool saved = false;
  std::string savedDoc, savedName;
};

std::shared_ptr<DialogState>& vehicleState();
std::shared_ptr<DialogState>& ownerState();
std::shared_ptr<DialogState>& driverState();
TDialogPtr& pickerDialog();

// The fields the vehicle save writes, in order.
const std::vector<std::string>& vehicleSaveFields();
// A text padded with blanks (or cut) to n characters.
std::string pad(std::string s, size_t n);
// Stored and edited values compare equal (texts without trailing blanks).
bool sameValue(const Value& stored, const Value& edited);

}  // namespace rec
}  // namespace rb
