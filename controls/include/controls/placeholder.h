// The interim page of a window whose page is built in a later version of the program.
#pragma once

#include "controls/dialog.h"
#include "controls/widgets.h"

namespace rb {

// The text the interim page shows.
extern const char* const kPlaceholderText;

// Adds to the page container a light-grey page that draws the frame bitmap at its top left
// corner (when given) and shows kPlaceholderText under it. Answers the page.
TDialogPtr addPlaceholderPage(TPages& pages, kit::HGDI hFrameBitmap);

}  // namespace rb
