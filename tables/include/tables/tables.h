// Table layer: the functions report scripts reach by name.
#pragma once

namespace rb {

// VARPUBLICAS, ENVMSGOBJ, EVENTINFO, PUBLIBASES, NOMBBASES. Idempotent.
void registerTablesFunctions();

}  // namespace rb
