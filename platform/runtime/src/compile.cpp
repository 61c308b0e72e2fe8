// The expression compiler: dBase expression texts to a closure tree. Its parts: the lexer
// (compile_lexer.cpp), the parser (compile_parser.cpp), the evaluator of the tree
// (compile_eval.cpp), macros (compile_macro.cpp) and the evaluation limits (compile_budget.cpp).
#include "rt/compile.h"

#include "compile_internal.h"

namespace rt {

using namespace expr;

BlockPtr compile(std::string_view text) {
  std::string err;
  auto code = parseText(text, err);
  if (!code) {
    syntaxError(std::string(text), err);
    return nullptr;
  }
  // An action literal's text compiles to that action.
  if (auto lit = dynamic_cast<BlockLitNode*>(code->root.get())) {
    return lit->eval(nullptr).asBlock();
  }
  auto b = std::make_shared<CompiledBlock>();
  b->code = std::move(code);
  return b;
}

Value evalText(std::string_view text) {
  DepthGuard g;
  if (!g.ok) return tooDeep(text);
  std::string err;
  auto code = cachedCode(std::string(text), err);
  if (!code) return syntaxError(std::string(text), err);
  DepthGuard g2(code->root->depth);
  if (!g2.ok) return tooDeep(text);
  return code->root->eval(nullptr);
}

std::string checkSyntax(std::string_view text) {
  std::string err;
  auto code = parseText(text, err);
  return code ? std::string() : err;
}

}  // namespace rt
