// Placeholder until the expression compiler lands.
#include "rt/compile.h"
#include "rt/error.h"

namespace rt {
namespace {
FieldHost* g_host = nullptr;
}
void setFieldHost(FieldHost* host) { g_host = host; }
FieldHost* fieldHost() { return g_host; }
// Always raises an EG_UNSUPPORTED error that carries the text as its operation; if the installed
// handler returns instead of breaking, the caller gets a null block.
BlockPtr compile(std::string_view text) {
  raise(makeError(EG_UNSUPPORTED, 0, "Expression compiler not available", std::string(text)));
  return nullptr;
}
Value evalText(std::string_view text) {
  // A null block from compile becomes an empty Value instead of a call.
  auto b = compile(text);
  return b ? b->call({}) : Value();
}
std::string checkSyntax(std::string_view) { return "Expression compiler not available"; }
void registerStdlib() {}
}  // namespace rt
