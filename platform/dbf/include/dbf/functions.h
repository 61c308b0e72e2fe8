// Registers the table engine's operations in the runtime function table under their
// dBase names (DBUSEAREA, DBSEEK, ORDCREATE, RLOCK, ...). Call once at start-up.
#pragma once

namespace rt::dbf {
void registerDbfFunctions();
}
