/*
 * Registers the script functions of each table-layer module in turn: network use, utilities, field
 * variables, dictionary, loaders, maintenance and errors.
 */
#include "tables/dictionary.h"
#include "tables/errorsys.h"
#include "tables/fieldvars.h"
#include "tables/loaders.h"
#include "tables/maintenance.h"
#include "tables/netuse.h"
#include "tables/tables.h"
#include "tables/utils.h"

namespace rb {

void registerTableLayerFunctions() {
  registerNetUseFunctions();
  registerUtilsFunctions();
  registerFieldVarFunctions();
  registerDictionaryFunctions();
  registerLoaderFunctions();
  registerMaintenanceFunctions();
  registerErrorFunctions();
}

}  // namespace rb
