// The controls' process-wide state and its reset.
#include "controls/state.h"

#include "controls/treeview.h"
#include "controls_state.h"
#include "kit/winapi.h"

namespace rb {

ControlsState& controlsState() {
  static ControlsState s;
  return s;
}

void ResetControlsState() {
  ControlsState& s = controlsState();
  TTreeView::RemoveTip();
  for (HWND d : TControl::aDots)
    if (kit::IsWindow(d)) kit::DestroyWindow(d);
  TControl::aDots.clear();
  TControl::nInitID = 100;
  TControl::nPoint = 0;
  // a live parent gets its own mouse-move action back where ours is still installed
  for (auto& [key, t] : s.takenParents) {
    auto p = t.parent.lock();
    if (p && p->bMMoved.isBlock() && t.ours.isBlock() && p->bMMoved.asBlock() == t.ours.asBlock()) p->bMMoved = t.own;
  }
  s = ControlsState();
}

}  // namespace rb
