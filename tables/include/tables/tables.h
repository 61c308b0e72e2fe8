// Table layer: the functions report scripts reach by name.
#pragma once

namespace rb {

// VARPUBLICAS, ENVMSGOBJ, EVENTINFO, PUBLIBASES, NOMBBASES. Idempotent.
void registerTablesFunctions();

// The table layer proper: opening and locking, utilities, per-field variables, structure
// dictionary, catalogue loaders, maintenance and the error handler. Called by
// registerTablesFunctions.
void registerTableLayerFunctions();

}  // namespace rb
