/*
 * Makes the public-variable, object-messaging, event-text and base-name routines callable from
 * scripts under fixed upper-case names. Routines that produce nothing return NIL to the script.
 * The table layer's functions are then registered through registerTableLayerFunctions.
 */
#include "rt/func.h"
#include "tables/bases.h"
#include "tables/tables.h"
#include "tables/varpubli.h"

namespace rb {

void registerTablesFunctions() {
  using rt::Args;
  using rt::Value;
  rt::registerFunction("VARPUBLICAS", [](Args) { varPublicas(); return Value(); });
  rt::registerFunction("ENVMSGOBJ", [](Args a) { envMsgObj(a[0], a[1], a[2], a[3]); return Value(); });
  rt::registerFunction("EVENTINFO", [](Args a) { return Value(eventInfo(a[0], a[1])); });
  rt::registerFunction("PUBLIBASES", [](Args) { publiBases(); return Value(); });
  rt::registerFunction("NOMBBASES", [](Args) { nombBases(); return Value(); });
  registerTableLayerFunctions();
}

}  // namespace rb
