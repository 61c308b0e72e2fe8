// The expression compiler's parser: tokens to the tree, by recursive descent.
#include <algorithm>

#include "compile_internal.h"
#include "rt/ops.h"

namespace rt::expr {

namespace {

// Recursive-descent state: tokens, the current index k, and the source text for slicing block
// texts. The lexer's End token guarantees cur() has a token while k does not pass it.
struct Parser {
  std::vector<Tok> toks;
  size_t k = 0;
  std::string_view src;
  // Counts active expr, unary, primary and notExpr frames to bound C++ recursion while parsing.
  // This is separate from the node depth that check() tests.
  int nest = 0;
  // Open action literals, innermost last: their parameter names and codes.
  struct Scope {
    std::vector<std::string> params;
    Code* code;
  };
  std::vector<Scope> scopes;

  const Tok& cur() const { return toks[k]; }
  bool isOp(const char* o) const { return cur().t == T::Op && cur().s == o; }
  bool accept(const char* o) {
    if (isOp(o)) { ++k; return true; }
    return false;
  }
  [[noreturn]] void fail(const std::string& m) { throw SyntaxErr{m, cur().pos}; }
  [[noreturn]] void unexpected() { fail("unexpected " + shownTok(cur())); }
  void expect(const char* o) {
    if (!accept(o)) fail(std::string("\"") + o + "\" expected, found " + shownTok(cur()));
  }
  // depth has already been raised by child() calls, so the whole finished subtree is measured.
  NodeP check(NodeP n) {
    if (n->depth > kMaxTreeDepth) fail("expression too complex");
    return n;
  }
  struct Nest {
    Parser& p;
    explicit Nest(Parser& pp) : p(pp) {
      if (++p.nest > kMaxTreeDepth) p.fail("expression too complex");
    }
    ~Nest() { --p.nest; }
  };

  NodeP expr() {
    Nest g(*this);
    return assignment();
  }

  // Right associative, because the value is parsed by expr(): "a := b := 1" assigns 1 to b, then
  // to a. The target must be an lvalue at parse time.
  NodeP assignment() {
    NodeP lhs = orExpr();
    static const struct { const char* op; bool compound; Bin bin; } as[] = {
        {":=", false, Bin::Add}, {"+=", true, Bin::Add}, {"-=", true, Bin::Sub}, {"*=", true, Bin::Mul},
        {"/=", true, Bin::Div}, {"%=", true, Bin::Mod}, {"^=", true, Bin::Pow}, {"**=", true, Bin::Pow}};
    for (auto& a : as) {
      if (isOp(a.op)) {
        if (!lhs->isLValue()) fail(std::string("\"") + a.op + "\" needs a variable, field or member on its left");
        ++k;
        auto n = std::make_unique<AssignNode>();
        n->compound = a.compound;
        n->op = a.bin;
        n->target = std::move(lhs);
        n->value = expr();
        n->child(n->target);
        n->child(n->value);
        return check(std::move(n));
      }
    }
    return lhs;
  }

  // Operands from next joined by .AND. or .OR., left to right.
  NodeP andOrLoop(NodeP (Parser::*next)(), bool isAnd) {
    NodeP l = (this->*next)();
    while (accept(isAnd ? ".AND." : ".OR.")) {
      auto n = std::make_unique<AndOrNode>();
      n->isAnd = isAnd;
      n->a = std::move(l);
      n->b = (this->*next)();
      n->child(n->a);
      n->child(n->b);
      l = check(std::move(n));
    }
    return l;
  }
  NodeP orExpr() { return andOrLoop(&Parser::andExpr, false); }
  NodeP andExpr() { return andOrLoop(&Parser::notExpr, true); }

  // At this level .NOT. covers a whole comparison: ".NOT. a = b" is NOT (a = b). unary handles a
  // .NOT. that follows an operator.
  NodeP notExpr() {
    if (accept(".NOT.") || accept("!")) {
      Nest g(*this);
      auto n = std::make_unique<NotNode>();
      n->a = notExpr();
      n->child(n->a);
      return check(std::move(n));
    }
    return relExpr();
  }

  NodeP relExpr() {
    NodeP l = addExpr();
    static const char* rel[] = {"==", "=", "!=", "<>", "#", "<=", ">=", "<", ">", "$"};
    // Comparisons chain left to right: "a < b < c" compares (a < b) with c.
    while (true) {
      const char* found = nullptr;
      for (const char* r : rel)
        if (isOp(r)) { found = r; break; }
      if (!found) return l;
      ++k;
      auto n = std::make_unique<CmpNode>();
      n->op = found;
      n->a = std::move(l);
      n->b = addExpr();
      n->child(n->a);
      n->child(n->b);
      l = check(std::move(n));
    }
  }

  // Left associative for every level, including powers: "2^3^2" is (2^3)^2.
  NodeP binLoop(NodeP (Parser::*next)(), std::initializer_list<std::pair<const char*, Bin>> opsList) {
    NodeP l = (this->*next)();
    while (true) {
      bool matched = false;
      for (auto& [o, b] : opsList) {
        if (isOp(o)) {
          ++k;
          auto n = std::make_unique<BinNode>();
          n->op = b;
          n->a = std::move(l);
          n->b = (this->*next)();
          n->child(n->a);
          n->child(n->b);
          l = check(std::move(n));
          matched = true;
          break;
        }
      }
      if (!matched) return l;
    }
  }
  NodeP addExpr() { return binLoop(&Parser::mulExpr, {{"+", Bin::Add}, {"-", Bin::Sub}}); }
  NodeP mulExpr() { return binLoop(&Parser::powExpr, {{"*", Bin::Mul}, {"/", Bin::Div}, {"%", Bin::Mod}}); }
  NodeP powExpr() { return binLoop(&Parser::unary, {{"**", Bin::Pow}, {"^", Bin::Pow}}); }

  NodeP unary() {
    Nest g(*this);
    if (accept("-")) {
      // A negative number literal stays a constant.
      if (cur().t == T::Num && !(toks[k + 1].t == T::Op && (toks[k + 1].s == "**" || toks[k + 1].s == "^"))) {
        Value v = opNeg(cur().val);
        ++k;
        return postfix(std::make_unique<ConstNode>(v));
      }
      auto n = std::make_unique<NegNode>();
      n->a = unary();
      n->child(n->a);
      return check(std::move(n));
    }
    if (accept("+")) {
      auto n = std::make_unique<PlusNode>();
      n->a = unary();
      n->child(n->a);
      return check(std::move(n));
    }
    if (accept(".NOT.") || accept("!")) {
      auto n = std::make_unique<NotNode>();
      n->a = unary();
      n->child(n->a);
      return check(std::move(n));
    }
    if (isOp("++") || isOp("--")) {
      bool inc = cur().s == "++";
      ++k;
      auto n = std::make_unique<IncDecNode>();
      n->inc = inc;
      n->prefix = true;
      n->target = unary();
      if (!n->target->isLValue()) fail(std::string("\"") + (inc ? "++" : "--") + "\" needs a variable, field or member");
      n->child(n->target);
      return check(std::move(n));
    }
    // "@" reaches unary only outside argList, which consumes it itself.
    if (isOp("@")) fail("\"@\" passes an argument by reference and stands only in an argument list");
    return postfix(primary());
  }

  // An omitted argument is stored as nullptr: "f(1,,3)" gives {1, null, 3}, "f(,)" gives two nulls
  // and "f()" none.
  std::vector<NodeP> argList(const char* close) {
    std::vector<NodeP> args;
    if (accept(close)) return args;
    while (true) {
      if (isOp(",") || isOp(close)) {
        args.push_back(nullptr);  // omitted argument
      } else if (accept("@")) {
        auto r = std::make_unique<RefNode>();
        // The target is parsed by unary, so "@a[1]" and "@o:x" are accepted before the lvalue
        // test.
        r->target = unary();
        if (!r->target->isLValue()) fail("\"@\" needs a variable, field, element or member");
        r->child(r->target);
        args.push_back(check(std::move(r)));
      } else {
        args.push_back(expr());
      }
      if (accept(close)) return args;
      expect(",");
    }
  }

  template <class N>
  void children(N& n, const std::vector<NodeP>& v) {
    for (auto& c : v) n->child(c);
  }

  NodeP postfix(NodeP base) {
    while (true) {
      if (accept("[")) {
        // "a[1,2]" builds the same tree as a[1][2].
        do {
          auto n = std::make_unique<IndexNode>();
          n->base = std::move(base);
          n->index = expr();
          n->child(n->base);
          n->child(n->index);
          base = check(std::move(n));
        } while (accept(","));
        expect("]");
      } else if (accept(":")) {
        if (cur().t != T::Ident) fail("member name expected after \":\", found " + shownTok(cur()));
        auto n = std::make_unique<SendNode>();
        n->msg = cur().s;
        // Assignment to a member sends the name with a leading underscore.
        n->setMsg = "_" + n->msg;
        ++k;
        n->obj = std::move(base);
        if (accept("(")) {
          n->call = true;
          n->args = argList(")");
          n->refs = hasRefArgs(n->args);
        }
        n->child(n->obj);
        children(n, n->args);
        base = check(std::move(n));
      } else if (isOp("++") || isOp("--")) {
        // After a non-assignable base the "++" or "--" stays unconsumed for the enclosing level.
        if (!base->isLValue()) return base;
        auto n = std::make_unique<IncDecNode>();
        n->inc = cur().s == "++";
        n->prefix = false;
        ++k;
        n->target = std::move(base);
        n->child(n->target);
        base = check(std::move(n));
      } else {
        return base;
      }
    }
  }

  // Walks scopes innermost first, so an inner parameter hides an outer one. up counts only scopes
  // with parameters: in {|a| {|| {|b| a}}} the inner a resolves to index 0 with up 1.
  int findLocal(const std::string& name, int& up) {
    int levels = 0;
    for (size_t s = scopes.size(); s > 0; --s) {
      auto& p = scopes[s - 1].params;
      if (p.empty()) continue;  // a block without parameters has no frame of its own
      for (size_t i = 0; i < p.size(); ++i)
        if (p[i] == name) {
          up = levels;
          return int(i);
        }
      ++levels;
    }
    return -1;
  }

  // After "->": a field name or a parenthesised expression.
  NodeP aliasTarget(AliasSpec target) {
    if (accept("(")) {
      auto n = std::make_unique<AliasExprNode>();
      n->alias = std::move(target);
      // The expression after "->" may be a comma list, evaluated with the alias's area selected.
      n->expr = listUntil(")");
      n->child(n->expr);
      if (n->alias.dyn) n->child(n->alias.dyn);
      return check(std::move(n));
    }
    if (cur().t != T::Ident) fail("field name expected after \"->\", found " + shownTok(cur()));
    auto n = std::make_unique<FieldNode>(false, cur().s);
    ++k;
    n->alias = std::move(target);
    if (n->alias.dyn) n->child(n->alias.dyn);
    return check(std::move(n));
  }

  // Expressions separated by commas up to the closing token; the value is the last.
  NodeP listUntil(const char* close) {
    auto l = std::make_unique<ListNode>();
    do {
      l->items.push_back(expr());
    } while (accept(","));
    expect(close);
    if (l->items.size() == 1) return std::move(l->items[0]);
    children(l, l->items);
    return check(std::move(l));
  }

  NodeP primary() {
    Nest g(*this);
    const Tok& t = cur();
    switch (t.t) {
      case T::Num:
      case T::Logic: {
        Value v = t.val;
        ++k;
        return std::make_unique<ConstNode>(v);
      }
      case T::Str: {
        std::string s = t.s;
        ++k;
        return std::make_unique<ConstNode>(Value(std::move(s)));
      }
      case T::Ident: return identifier();
      case T::Macro: {
        auto m = std::make_unique<MacroNode>();
        m->pieces = t.pieces;
        ++k;
        return afterMacro(std::move(m));
      }
      // unexpected() throws, so End never falls through to the operator case.
      case T::End: unexpected();
      case T::Op: break;
    }
    if (accept("(")) {
      NodeP inner = listUntil(")");
      // "(expr)->name" names the work area by the value of expr.
      if (accept("->")) {
        AliasSpec target;
        target.dyn = std::move(inner);
        return aliasTarget(std::move(target));
      }
      return inner;
    }
    if (accept("&")) {
      // The lexer yields a lone "&" only when no name follows, so only "&(" is valid here.
      if (!accept("(")) fail("\"(\" or a name expected after \"&\"");
      auto m = std::make_unique<MacroNode>();
      m->expr = listUntil(")");
      m->child(m->expr);
      return afterMacro(std::move(m));
    }
    if (accept("{")) {
      // t still refers to the "{" token because toks is never modified, so its position starts the
      // block's text.
      if (accept("|")) return blockLiteral(t.pos);
      auto n = std::make_unique<ArrayLitNode>();
      if (!accept("}")) {
        while (true) {
          // Empty slots become NIL constants: "{1,,3}" has NIL in the middle.
          if (isOp(",") || isOp("}")) n->items.push_back(std::make_unique<ConstNode>(Value()));
          else n->items.push_back(expr());
          if (accept("}")) break;
          expect(",");
        }
      }
      children(n, n->items);
      return check(std::move(n));
    }
    unexpected();
  }

  NodeP afterMacro(std::unique_ptr<MacroNode> m) {
    if (accept("(")) {
      auto c = std::make_unique<MacroCallNode>();
      c->args = argList(")");
      c->refs = hasRefArgs(c->args);
      // The macro's own expression counts toward the call's depth, because the macro node is
      // stored outside args.
      c->child(m->expr);
      children(c, c->args);
      c->macro = std::move(m);
      return check(std::move(c));
    }
    if (accept("->")) {
      AliasSpec target;
      // The raw pointer stays valid since dyn now owns the same MacroNode for the lifetime of the
      // AliasSpec.
      target.macro = m.get();
      target.dyn = std::move(m);
      return aliasTarget(std::move(target));
    }
    return check(std::move(m));
  }

  NodeP blockLiteral(size_t startPos) {
    auto code = std::make_shared<Code>();
    // Every enclosing action literal is marked, because this nested literal may keep a reference
    // to their locals.
    for (auto& s : scopes) s.code->heapEnv = true;
    Scope sc;
    sc.code = code.get();
    if (!accept("|")) {
      while (true) {
        if (cur().t != T::Ident) fail("parameter name expected, found " + shownTok(cur()));
        if (std::find(sc.params.begin(), sc.params.end(), cur().s) != sc.params.end())
          fail("parameter \"" + cur().s + "\" declared twice");
        sc.params.push_back(cur().s);
        ++k;
        if (accept("|")) break;
        expect(",");
      }
    }
    // Set before the body is parsed so the scope's parameters are visible to findLocal while the
    // body compiles.
    code->nparams = int(sc.params.size());
    scopes.push_back(std::move(sc));
    NodeP body;
    if (accept("}")) {
      // "{||}" has a NIL body.
      body = std::make_unique<ConstNode>(Value());
    } else {
      body = listUntil("}");
    }
    // Popped before the closing work so later names outside the literal no longer see its
    // parameters.
    scopes.pop_back();
    size_t endPos = toks[k - 1].pos;  // the closing brace
    // Both positions are 1-based and inclusive: "{" at 3 and "}" at 10 take substr(2, 8).
    code->text = std::string(src.substr(startPos - 1, endPos - startPos + 1));
    auto n = std::make_unique<BlockLitNode>();
    n->child(body);
    code->root = std::move(body);
    n->code = std::move(code);
    return check(std::move(n));
  }

  NodeP identifier() {
    std::string name = cur().s;
    ++k;
    if (accept("(")) {
      // IIF and IF become an IifNode instead of a call, and the condition may not be omitted.
      if (name == "IIF" || name == "IF") {
        auto n = std::make_unique<IifNode>();
        auto args = argList(")");
        if (args.size() != 3 || !args[0]) fail("IIF needs three arguments");
        n->c = std::move(args[0]);
        n->a = std::move(args[1]);
        n->b = std::move(args[2]);
        n->child(n->c);
        n->child(n->a);
        n->child(n->b);
        return check(std::move(n));
      }
      auto n = std::make_unique<CallNode>();
      n->name = name;
      // The function is looked up once at parse time, and fn may be null when the name is unknown.
      n->fn = findFunction(name);
      n->args = argList(")");
      n->refs = hasRefArgs(n->args);
      children(n, n->args);
      return check(std::move(n));
    }
    if (accept("->")) {
      if (name == "FIELD" || name == "_FIELD") {
        if (cur().t != T::Ident) fail("field name expected after \"->\", found " + shownTok(cur()));
        auto n = std::make_unique<FieldNode>(true, cur().s);
        ++k;
        return n;
      }
      if (name == "M" || name == "MEMVAR") {
        if (cur().t != T::Ident) fail("variable name expected after \"->\", found " + shownTok(cur()));
        auto n = std::make_unique<MemvarNode>(cur().s);
        ++k;
        return n;
      }
      AliasSpec target;
      target.name = name;
      return aliasTarget(std::move(target));
    }
    // NIL is a keyword only as a bare name, since "NIL(" and "NIL->" are handled above.
    if (name == "NIL") return std::make_unique<ConstNode>(Value());
    int up = 0;
    int idx = findLocal(name, up);
    // Parameters of enclosing action literals win over fields and variables of the same name.
    if (idx >= 0) return std::make_unique<LocalNode>(up, idx);
    return std::make_unique<NameNode>(name);
  }
};

}  // namespace

std::shared_ptr<Code> parseText(std::string_view text, std::string& err) {
  try {
    Parser p;
    p.src = text;
    p.toks = lex(text);
    // An empty or comment-only text fails at position 1.
    if (p.cur().t == T::End) throw SyntaxErr{"empty expression", 1};
    auto code = std::make_shared<Code>();
    code->text = std::string(text);
    auto l = std::make_unique<ListNode>();
    // The top level may be a comma list whose value is the last item.
    do {
      l->items.push_back(p.expr());
    } while (p.accept(","));
    // Leftover tokens fail at the first of them: "1 2" reports the "2".
    if (p.cur().t != T::End) p.unexpected();
    if (l->items.size() == 1) code->root = std::move(l->items[0]);
    else code->root = std::move(l);
    return code;
  } catch (const SyntaxErr& e) {
    // Both lexer and parser errors arrive here, and their 1-based position is added to the
    // message.
    err = "Syntax error: " + e.msg + " at position " + std::to_string(e.pos);
    return nullptr;
  }
}

}  // namespace rt::expr
