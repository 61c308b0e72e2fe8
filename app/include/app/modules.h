// The function table of the whole program: every module's routines, classes and script
// functions registered by name. The program, the test fixtures over its windows and the
// benchmarks start with this one list; a new module goes into it.
#pragma once

namespace rb {

void registerModules();

}  // namespace rb
