// Expense groups and subgroups.
#include "catalogues/catalogues.h"

namespace rb {

void tipoEgreso() {}

}  // namespace rb
