// The one owner of the controls' mutable process-wide state (reset by ResetControlsState).
#pragma once

#include <map>
#include <memory>

#include "controls/control.h"
#include "rt/value.h"

namespace rb {

class TSSay;

// A parent whose mouse-move action the labels took over: its own action, saved once, and ours.
struct TakenParent {
  std::weak_ptr<TWindow> parent;
  rt::Value own, ours;
};

struct ControlsState {
  // design mode
  int gridW = 8, gridH = 8;
  int startRow = 0, startCol = 0;  // where the drag or resize started, snapped to the grid
  bool dragging = false;
  TControl* dragSource = nullptr;
  bool hotTaken = false;  // an Alt+letter already taken by a bitmap button
  bool shift = false;     // Shift was down with the key being handled
  // dialogs
  int activations = 0;          // dialogs running now
  bool esc = true;              // Esc ends a dialog (SETDIALOGESC)
  bool centerOnParent = false;  // dialogs open centred on their parent (SETCENTERONPARENT)
  bool inHelp = false;        // a help request is being answered: no second one
  bool escDownTaken = false;  // the character after a handled Esc key-down is not handled again
  // labels
  std::weak_ptr<TSSay> over;  // the hovered label
  std::map<const TWindow*, TakenParent> takenParents;
  std::weak_ptr<TWindow> lastParent;
  // tree views: the tip window, at most one
  TWindowPtr tip;
  bool tipShown = false;
};

ControlsState& controlsState();

}  // namespace rb
