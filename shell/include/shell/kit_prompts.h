// The table layer's prompts shown with the kit's message boxes and a progress dialog,
// in force until the program's own question and error dialogs take them over.
#pragma once

#include "tables/prompts.h"

namespace rb {

void installKitPrompts();

}  // namespace rb
