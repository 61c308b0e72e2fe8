// The controls' process-wide state: one call puts it back as a fresh process has it.
#pragma once

namespace rb {

// Puts back the design grid (8 x 8), the design-mode drag and its resize handles (destroyed),
// the control id counter (100), the Shift reading of the key handled, the dialog settings (Esc
// closes, no centring on the parent), the count of running dialogs, the pending Esc and
// Alt+letter and help guards, the hovered label and the parents' mouse-move actions the labels
// took over (given back to live parents), and the tree views' tip window (destroyed). Test
// fixtures call it after kit::ResetState().
void ResetControlsState();

}  // namespace rb
