// Macros of the expression compiler: &name and &(expr) expanded to text, compiled once per text.
#include <unordered_map>

#include "compile_internal.h"
#include "rt/error.h"

namespace rt::expr {

namespace {
// One process-wide map from expanded macro text to its compiled code.
std::unordered_map<std::string, std::shared_ptr<Code>>& cache() {
  static std::unordered_map<std::string, std::shared_ptr<Code>> c;
  return c;
}
}  // namespace

// Only texts that compile are stored, so a failing text is parsed again on each use.
std::shared_ptr<Code> cachedCode(const std::string& text, std::string& err) {
  auto& cache = expr::cache();
  auto it = cache.find(text);
  if (it != cache.end()) return it->second;
  auto c = parseText(text, err);
  if (!c) return nullptr;
  // When the map grows past 2000 entries it is emptied whole before the new entry goes in.
  if (cache.size() > 2000) cache.clear();
  cache.emplace(text, c);
  return c;
}

void clearMacroCache() { cache().clear(); }

Value syntaxError(const std::string& text, const std::string& desc) {
  auto e = makeError(EG_SYNTAX, 1449, desc, text);
  // canSubstitute lets the error handler supply a value, which raise returns to the caller.
  e->canSubstitute = true;
  return raise(e);
}

bool MacroNode::expand(Env* env, std::string& out, Value& err) {
  if (expr) {
    Value v = expr->eval(env);
    if (!v.isString()) {
      err = notLogical(1065, "&", v, Value(), false);
      // When the handler substitutes a string for the non-string value, that string becomes the
      // text; otherwise the expansion fails.
      if (!err.isString()) return false;
      v = err;
    }
    out = v.asString();
    return true;
  }
  out.clear();
  for (auto& p : pieces) {
    if (!p.var) {
      out += p.text;
      continue;
    }
    Symbol* s = findSymbol(p.text);
    // An undefined variable goes through noVar, and whatever that answers must still be a string.
    Value v = s && s->defined() ? s->value : noVar(p.text);
    if (!v.isString()) {
      err = notLogical(1065, "&", v, Value(), false);
      return false;
    }
    out += v.asString();
  }
  return true;
}

std::shared_ptr<Code> MacroNode::code(Env* env, Value& err) {
  std::string text, msg;
  if (!expand(env, text, err)) return nullptr;
  auto c = cachedCode(text, msg);
  if (!c) err = syntaxError(text, msg);
  return c;
}

Value MacroNode::eval(Env* env) {
  // The first guard counts the expansion itself. The second is weighted by the compiled tree's
  // depth, so deep macro texts use up the units budget.
  DepthGuard g;
  if (!g.ok) return tooDeep("&");
  Value err;
  auto c = code(env, err);
  if (!c) return err;
  DepthGuard g2(c->root->depth);
  if (!g2.ok) return tooDeep("&");
  // The macro's code runs with no Env, so its names resolve as fields and variables and never as
  // the caller's action-literal parameters.
  return c->root->eval(nullptr);
}

bool MacroNode::isLValue() const { return true; }

void MacroNode::assign(Env* env, const Value& v) {
  DepthGuard g;
  if (!g.ok) { tooDeep("&"); return; }
  Value err;
  auto c = code(env, err);
  if (!c) return;
  // The expanded text must itself compile to an assignable node, such as "x" or "a[2]".
  if (!c->root->isLValue()) {
    syntaxError(c->text, "Syntax error: the macro is not assignable");
    return;
  }
  c->root->assign(nullptr, v);
}

std::string macroAliasText(MacroNode* m, Env* env, bool& ok) {
  std::string text;
  Value err;
  ok = m->expand(env, text, err);
  return text;
}

}  // namespace rt::expr
