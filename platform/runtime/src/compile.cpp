// The expression compiler: dBase expression texts to a closure tree.
#include "rt/compile.h"
#include "rt/func.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "rt/error.h"
#include "rt/func.h"
#include "rt/object.h"
#include "rt/ops.h"
#include "rt/vars.h"

namespace rt {

namespace {

FieldHost* g_host = nullptr;

constexpr int kMaxTreeDepth = 200;   // nesting of one compiled text
constexpr int kMaxEvalDepth = 250;   // nested block calls and macro expansions
constexpr int kMaxEvalUnits = 6000;  // their summed tree depths (bounds the C++ stack)
thread_local int g_evalDepth = 0;
thread_local int g_evalUnits = 0;
thread_local int g_headroom = 0;  // extra depth for the handler of a "too complex" error
thread_local uint64_t g_budget = 0;  // remaining calls when capped
thread_local bool g_budgetOn = false;

// Locals of one running action literal (its parameters).
struct Env : std::enable_shared_from_this<Env> {
  Value inl[4];
  std::vector<Value> more;
  std::shared_ptr<Env> parent;
  explicit Env(int n) {
    if (n > 4) more.resize(n - 4);
  }
  Value& at(int i) { return i < 4 ? inl[i] : more[i - 4]; }
};

struct Node;
using NodeP = std::unique_ptr<Node>;
using UpdateFn = std::function<Value(const Value&)>;

struct Node {
  int depth = 1;
  virtual ~Node() = default;
  virtual Value eval(Env* env) = 0;
  virtual bool isLValue() const { return false; }
  virtual void assign(Env*, const Value&) {}
  // The value passed for @target: an undefined variable passes NIL (the call may create it).
  virtual Value evalForRef(Env* env) { return eval(env); }
  // Read-modify-write evaluating the target's sub-expressions once.
  virtual Value update(Env* env, const UpdateFn& f, bool returnOld) {
    Value old = eval(env);
    Value nv = f(old);
    assign(env, nv);
    return returnOld ? old : nv;
  }
  void child(const NodeP& c) {
    if (c) depth = std::max(depth, c->depth + 1);
  }
};

// A compiled text: the tree plus what a block needs to run it.
struct Code {
  NodeP root;
  int nparams = 0;
  bool heapEnv = false;  // a nested action literal captures the locals
  std::string text;
};

struct DepthGuard {
  bool ok;
  int weight;
  explicit DepthGuard(int w = 1) : weight(w) {
    ++g_evalDepth;
    g_evalUnits += weight;
    ok = g_evalDepth <= kMaxEvalDepth + g_headroom && g_evalUnits <= kMaxEvalUnits + 40 * g_headroom;
    if (g_budgetOn && ok && !g_headroom) {
      if (g_budget == 0) ok = false;
      else --g_budget;
    }
  }
  ~DepthGuard() {
    --g_evalDepth;
    g_evalUnits -= weight;
  }
};

Value tooDeep(std::string_view what) {
  auto e = makeError(EG_COMPLEXITY, 1450, "Expression too complex (nesting of actions or macros)", std::string(what));
  e->canSubstitute = true;
  // The handler may itself be an action: it gets some room; if it runs too deep as well, abandon.
  if (g_headroom) doBreak(Value(ObjectPtr(e)));
  g_headroom = 50;
  struct Reset {
    ~Reset() { g_headroom = 0; }
  } reset;
  return raise(e);
}

struct CompiledBlock : Block {
  std::shared_ptr<Code> code;
  std::shared_ptr<Env> captured;
  Value call(Args args) override {
    DepthGuard g(code->root->depth);
    if (!g.ok) return tooDeep(code->text);
    int n = code->nparams;
    if (n == 0) return code->root->eval(captured.get());
    if (code->heapEnv) {
      auto env = std::make_shared<Env>(n);
      env->parent = captured;
      for (int i = 0; i < n && size_t(i) < args.size(); ++i) env->at(i) = args[i];
      return code->root->eval(env.get());
    }
    Env env(n);
    env.parent = captured;
    for (int i = 0; i < n && size_t(i) < args.size(); ++i) env.at(i) = args[i];
    return code->root->eval(&env);
  }
  std::string text() const override { return code->text; }
};

// ---------------------------------------------------------------------------
// Errors of evaluation

Value noVar(const std::string& name) {
  auto e = makeError(EG_NOVAR, 1003, "Variable does not exist", name);
  e->canSubstitute = true;
  return raise(e);
}

Value noAlias(const std::string& name) {
  auto e = makeError(EG_NOALIAS, 1002, "Alias does not exist", name);
  e->canSubstitute = true;
  return raise(e);
}

Value notLogical(int sub, const char* op, const Value& a, const Value& b, bool binary) {
  const Value v[] = {a, b};
  return raiseArg(op, Args(v, binary ? 2 : 1), "Argument error", sub);
}

// ---------------------------------------------------------------------------
// Field positions cached per (area, table stamp)

struct FieldCache {
  int area = -1;
  uint64_t stamp = 0;
  int pos = 0;
  int lookup(FieldHost* h, int a, const std::string& name) {
    uint64_t s = h->areaStamp(a);
    if (a != area || s != stamp) {
      pos = h->fieldPos(a, name);
      area = a;
      stamp = s;
    }
    return pos;
  }
};

struct ConstNode : Node {
  Value v;
  explicit ConstNode(Value x) : v(std::move(x)) {}
  Value eval(Env*) override { return v; }
};

struct LocalNode : Node {
  int up, idx;
  LocalNode(int u, int i) : up(u), idx(i) {}
  Value& slot(Env* env) {
    for (int i = 0; i < up; ++i) env = env->parent.get();
    return env->at(idx);
  }
  Value eval(Env* env) override { return slot(env); }
  bool isLValue() const override { return true; }
  void assign(Env* env, const Value& v) override { slot(env) = v; }
};

// A bare name: a field of the current work area first, then a variable.
struct NameNode : Node {
  std::string name;
  Symbol* sym;
  FieldCache fc;
  explicit NameNode(std::string n) : name(std::move(n)), sym(&symbol(name)) {}
  Value eval(Env*) override {
    if (FieldHost* h = g_host) {
      int area = h->currentArea();
      if (int pos = fc.lookup(h, area, name)) return h->fieldGet(area, pos);
    }
    if (sym->defined()) return sym->value;
    return noVar(name);
  }
  Value evalForRef(Env* env) override {
    if (!sym->defined() && (!g_host || !fc.lookup(g_host, g_host->currentArea(), name))) return Value();
    return eval(env);
  }
  bool isLValue() const override { return true; }
  void assign(Env*, const Value& v) override {
    if (FieldHost* h = g_host) {
      int area = h->currentArea();
      if (int pos = fc.lookup(h, area, name)) {
        h->fieldPut(area, pos, v);
        return;
      }
    }
    if (sym->defined()) sym->value = v;
    else declarePrivate(name, v);
  }
};

// M->name, MEMVAR->name
struct MemvarNode : Node {
  std::string name;
  Symbol* sym;
  explicit MemvarNode(std::string n) : name(std::move(n)), sym(&symbol(name)) {}
  Value eval(Env*) override { return sym->defined() ? sym->value : noVar(name); }
  Value evalForRef(Env*) override { return sym->value; }
  bool isLValue() const override { return true; }
  void assign(Env*, const Value& v) override {
    if (sym->defined()) sym->value = v;
    else declarePrivate(name, v);
  }
};

struct MacroNode;
std::string macroAliasText(MacroNode* m, Env* env, bool& ok);

// A work area named by an alias (static or computed).
struct AliasSpec {
  std::string name;  // static alias, upper case
  NodeP dyn;         // (expr)-> or &macro->
  MacroNode* macro = nullptr;  // dyn when it is a macro: its text names the alias
  // Area number, 0 with the error raised when there is no such alias.
  int resolve(Env* env, std::string& shown) {
    FieldHost* h = g_host;
    if (!dyn) {
      shown = name;
      return h ? h->areaOfAlias(name) : 0;
    }
    Value v;
    if (macro) {
      bool ok;
      v = Value(macroAliasText(macro, env, ok));
      if (!ok) return 0;
    } else {
      v = dyn->eval(env);
    }
    if (v.isNumber()) {
      shown = std::to_string(v.asInt());
      return h && v.asInt() > 0 && v.asInt() <= 65535 ? int(v.asInt()) : 0;
    }
    std::string s = upper(v.asString());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    shown = s;
    return h && !s.empty() ? h->areaOfAlias(s) : 0;
  }
};

// FIELD->name (area 0 = current) and alias->name
struct FieldNode : Node {
  bool current;
  AliasSpec alias;
  std::string name;
  FieldCache fc;
  FieldNode(bool cur, std::string n) : current(cur), name(std::move(n)) {}
  // Answers the position or 0 after raising; area and the error result are set.
  int locate(Env* env, int& area, Value& err) {
    FieldHost* h = g_host;
    std::string shown;
    if (current) {
      if (!h) { err = noVar(name); return 0; }
      area = h->currentArea();
    } else {
      area = alias.resolve(env, shown);
      if (area <= 0) { err = noAlias(shown); return 0; }
    }
    int pos = fc.lookup(h, area, name);
    if (!pos) err = noVar(current ? name : shown + "->" + name);
    return pos;
  }
  Value eval(Env* env) override {
    int area;
    Value err;
    int pos = locate(env, area, err);
    return pos ? g_host->fieldGet(area, pos) : err;
  }
  bool isLValue() const override { return true; }
  void assign(Env* env, const Value& v) override {
    int area;
    Value err;
    if (int pos = locate(env, area, err)) g_host->fieldPut(area, pos, v);
  }
};

struct AreaSelect {
  FieldHost* h;
  int prev;
  AreaSelect(FieldHost* host, int area) : h(host), prev(host->selectArea(area)) {}
  ~AreaSelect() { h->selectArea(prev); }
};

// alias->(expr): evaluated with that work area selected
struct AliasExprNode : Node {
  AliasSpec alias;
  NodeP expr;
  Value eval(Env* env) override {
    std::string shown;
    int area = alias.resolve(env, shown);
    if (area <= 0) return noAlias(shown);
    AreaSelect sel(g_host, area);
    return expr->eval(env);
  }
};

struct ListNode : Node {
  std::vector<NodeP> items;
  Value eval(Env* env) override {
    Value v;
    for (auto& n : items) v = n->eval(env);
    return v;
  }
};

struct ArrayLitNode : Node {
  std::vector<NodeP> items;
  Value eval(Env* env) override {
    std::vector<Value> v;
    v.reserve(items.size());
    for (auto& n : items) v.push_back(n->eval(env));
    return Value::array(std::move(v));
  }
};

struct BlockLitNode : Node {
  std::shared_ptr<Code> code;
  Value eval(Env* env) override {
    auto b = std::make_shared<CompiledBlock>();
    b->code = code;
    if (env) b->captured = env->weak_from_this().lock();
    return Value(BlockPtr(b));
  }
};

// @name in an argument list: passed as its value, assigned back when the callee answers one.
struct RefNode : Node {
  NodeP target;
  Value eval(Env* env) override { return target->evalForRef(env); }
};

// The by-reference answers of the native call running now.
struct RefFrame {
  const std::vector<NodeP>* nodes = nullptr;
  std::vector<std::pair<size_t, Value>> out;
};
thread_local RefFrame* g_ref = nullptr;

bool hasRefArgs(const std::vector<NodeP>& args) {
  for (auto& a : args)
    if (dynamic_cast<RefNode*>(a.get())) return true;
  return false;
}

// Runs a native call with its by-reference frame and assigns the answers afterwards.
template <class F>
Value callWithRefs(bool refs, const std::vector<NodeP>& nodes, Env* env, F&& call) {
  RefFrame frame;
  frame.nodes = &nodes;
  RefFrame* saved = g_ref;
  g_ref = refs ? &frame : nullptr;
  struct Restore {
    RefFrame* s;
    ~Restore() { g_ref = s; }
  } restore{saved};
  Value r = call();
  g_ref = saved;
  for (auto& [i, v] : frame.out)
    if (auto ref = dynamic_cast<RefNode*>(nodes[i].get())) ref->target->assign(env, v);
  return r;
}

// Evaluates argument nodes into a small buffer without allocating for few arguments.
// Only the arguments there are get constructed.
struct ArgBuf {
  static constexpr size_t kInline = 6;
  alignas(Value) unsigned char raw[kInline * sizeof(Value)];
  std::vector<Value> big;
  Value* p = nullptr;
  size_t n = 0, built = 0;
  ArgBuf(const std::vector<NodeP>& nodes, Env* env) : n(nodes.size()) {
    if (n > kInline) {
      big.reserve(n);
      for (auto& node : nodes) big.push_back(node ? node->eval(env) : Value());
      p = big.data();
      return;
    }
    p = reinterpret_cast<Value*>(raw);
    Guard g{this};
    for (size_t i = 0; i < n; ++i) {
      new (p + i) Value(nodes[i] ? nodes[i]->eval(env) : Value());
      ++built;
    }
    g.self = nullptr;
  }
  ~ArgBuf() { destroy(); }
  ArgBuf(const ArgBuf&) = delete;
  ArgBuf& operator=(const ArgBuf&) = delete;
  Args args() const { return Args(p, n); }

 private:
  void destroy() {
    if (n <= kInline)
      for (size_t i = built; i > 0; --i) p[i - 1].~Value();
    built = 0;
  }
  // Destroys what was built when an argument's evaluation abandons the constructor.
  struct Guard {
    ArgBuf* self;
    ~Guard() {
      if (self) self->destroy();
    }
  };
};

Value noFunction(const std::string& name, Args a) {
  auto e = makeError(EG_NOFUNC, 1001, "Undefined function", name);
  e->args.assign(a.begin(), a.end());
  e->hasArgs = true;
  e->canSubstitute = true;
  return raise(e);
}

struct CallNode : Node {
  std::string name;
  const Function* fn = nullptr;
  std::vector<NodeP> args;
  bool refs = false;
  Value eval(Env* env) override {
    ArgBuf b(args, env);
    if (!fn) fn = findFunction(name);
    if (!fn) return noFunction(name, b.args());
    if (!refs) {
      RefFrame* saved = g_ref;
      g_ref = nullptr;
      struct Restore {
        RefFrame* s;
        ~Restore() { g_ref = s; }
      } restore{saved};
      CallMark mark(fn->name, b.args());
      return fn->fn(b.args());
    }
    return callWithRefs(true, args, env, [&] {
      CallMark mark(fn->name, b.args());
      return fn->fn(b.args());
    });
  }
};

struct IifNode : Node {
  NodeP c, a, b;
  Value eval(Env* env) override {
    Value v = c->eval(env);
    if (!v.isLogical()) {
      v = notLogical(1066, "IIF", v, Value(), false);
      if (!v.isLogical()) return v;
    }
    if (v.asBool()) return a ? a->eval(env) : Value();
    return b ? b->eval(env) : Value();
  }
};

Value sendTo(const Value& target, const std::string& msg, Args a) {
  if (target.isObject() && target.asObject()) {
    ObjectPtr keep = target.asObject();
    return keep->send(msg, a);
  }
  bool assign = !msg.empty() && msg[0] == '_';
  auto e = makeError(assign ? EG_NOVARMETHOD : EG_NOMETHOD, assign ? 1005 : 1004, "Message not found",
                     typeName(target) + ":" + (assign ? msg.substr(1) : msg));
  e->args.push_back(target);
  e->args.insert(e->args.end(), a.begin(), a.end());
  e->hasArgs = true;
  e->canSubstitute = true;
  return raise(e);
}

struct SendNode : Node {
  NodeP obj;
  std::string msg, setMsg;
  std::vector<NodeP> args;
  bool call = false;
  Value eval(Env* env) override {
    Value o = obj->eval(env);
    ArgBuf b(args, env);
    return callWithRefs(refs, args, env, [&] { return sendTo(o, msg, b.args()); });
  }
  bool refs = false;
  bool isLValue() const override { return !call; }
  void assign(Env* env, const Value& v) override {
    Value o = obj->eval(env);
    sendTo(o, setMsg, Args(&v, 1));
  }
  Value update(Env* env, const UpdateFn& f, bool returnOld) override {
    Value o = obj->eval(env);
    Value old = sendTo(o, msg, Args());
    Value nv = f(old);
    sendTo(o, setMsg, Args(&nv, 1));
    return returnOld ? old : nv;
  }
};

struct IndexNode : Node {
  NodeP base, index;
  static Value bound(int sub, const char* op, const Value& a, const Value& i) {
    auto e = makeError(EG_BOUND, sub, "Bound error", op);
    e->args = {a, i};
    e->hasArgs = true;
    e->canSubstitute = true;
    return raise(e);
  }
  static Value* element(const Value& a, const Value& i) {
    if (!a.isArray() || !a.asArray() || !i.isNumber()) return nullptr;
    int64_t k = i.asInt();
    auto& items = a.asArray()->items;
    if (k < 1 || size_t(k) > items.size()) return nullptr;
    return &items[size_t(k - 1)];
  }
  Value eval(Env* env) override {
    Value a = base->eval(env);
    Value i = index->eval(env);
    if (Value* p = element(a, i)) return *p;
    return bound(1132, "array access", a, i);
  }
  bool isLValue() const override { return true; }
  void assign(Env* env, const Value& v) override {
    Value a = base->eval(env);
    Value i = index->eval(env);
    if (Value* p = element(a, i)) *p = v;
    else bound(1133, "array assign", a, i);
  }
  Value update(Env* env, const UpdateFn& f, bool returnOld) override {
    Value a = base->eval(env);
    Value i = index->eval(env);
    Value* p = element(a, i);
    if (!p) return bound(1132, "array access", a, i);
    Value old = *p;
    Value nv = f(old);
    if ((p = element(a, i))) *p = nv;  // f may have resized the array
    return returnOld ? old : nv;
  }
};

enum class Bin { Add, Sub, Mul, Div, Mod, Pow };

struct BinNode : Node {
  Bin op;
  NodeP a, b;
  Value eval(Env* env) override {
    Value l = a->eval(env);
    Value r = b->eval(env);
    switch (op) {
      case Bin::Add:
        if (l.isString() && r.isString()) {
          l.mutString() += r.asString();
          return l;
        }
        return opAdd(l, r);
      case Bin::Sub: return opSub(l, r);
      case Bin::Mul: return opMul(l, r);
      case Bin::Div: return opDiv(l, r);
      case Bin::Mod: return opMod(l, r);
      case Bin::Pow: return opPow(l, r);
    }
    return Value();
  }
};

Value applyBin(Bin op, const Value& l, const Value& r) {
  switch (op) {
    case Bin::Add: return opAdd(l, r);
    case Bin::Sub: return opSub(l, r);
    case Bin::Mul: return opMul(l, r);
    case Bin::Div: return opDiv(l, r);
    case Bin::Mod: return opMod(l, r);
    case Bin::Pow: return opPow(l, r);
  }
  return Value();
}

struct CmpNode : Node {
  const char* op;
  NodeP a, b;
  Value eval(Env* env) override {
    Value l = a->eval(env);
    Value r = b->eval(env);
    return opCompare(op, l, r);
  }
};

struct NegNode : Node {
  NodeP a;
  Value eval(Env* env) override { return opNeg(a->eval(env)); }
};

struct PlusNode : Node {  // unary +
  NodeP a;
  Value eval(Env* env) override {
    Value v = a->eval(env);
    if (v.isNumber()) return v;
    return notLogical(1081, "+", v, Value(), false);
  }
};

struct NotNode : Node {
  NodeP a;
  Value eval(Env* env) override {
    Value v = a->eval(env);
    if (v.isLogical()) return Value(!v.asBool());
    return notLogical(1077, ".NOT.", v, Value(), false);
  }
};

struct AndOrNode : Node {
  bool isAnd;
  NodeP a, b;
  Value eval(Env* env) override {
    Value l = a->eval(env);
    if (!l.isLogical()) return notLogical(isAnd ? 1078 : 1079, isAnd ? ".AND." : ".OR.", l, Value(), false);
    if (l.asBool() != isAnd) return l;  // short circuit
    Value r = b->eval(env);
    if (!r.isLogical()) return notLogical(isAnd ? 1078 : 1079, isAnd ? ".AND." : ".OR.", l, r, true);
    return r;
  }
};

struct AssignNode : Node {
  NodeP target, value;
  bool compound = false;
  Bin op = Bin::Add;
  Value eval(Env* env) override {
    Value v = value->eval(env);
    if (!compound) {
      target->assign(env, v);
      return v;
    }
    Bin o = op;
    return target->update(env, [&](const Value& old) { return applyBin(o, old, v); }, false);
  }
};

struct IncDecNode : Node {
  NodeP target;
  bool inc, prefix;
  Value eval(Env* env) override {
    bool i = inc;
    return target->update(
        env,
        [i](const Value& old) {
          if (old.isNumber() || old.isDate()) return i ? opAdd(old, Value(1)) : opSub(old, Value(1));
          return notLogical(i ? 1086 : 1087, i ? "++" : "--", old, Value(), false);
        },
        !prefix);
  }
};

// ---------------------------------------------------------------------------
// Macros

std::shared_ptr<Code> parseText(std::string_view text, std::string& err);

// Compiled macro texts (the same text is compiled once).
std::shared_ptr<Code> cachedCode(const std::string& text, std::string& err) {
  static std::unordered_map<std::string, std::shared_ptr<Code>> cache;
  auto it = cache.find(text);
  if (it != cache.end()) return it->second;
  auto c = parseText(text, err);
  if (!c) return nullptr;
  if (cache.size() > 2000) cache.clear();
  cache.emplace(text, c);
  return c;
}

Value syntaxError(const std::string& text, const std::string& desc) {
  auto e = makeError(EG_SYNTAX, 1449, desc, text);
  e->canSubstitute = true;
  return raise(e);
}

struct MacroPiece {
  bool var;
  std::string text;  // literal text, or the variable's name (upper case)
};

// &name, &name.suffix, pre&name: the text built from variables' values.
struct MacroNode : Node {
  std::vector<MacroPiece> pieces;
  NodeP expr;  // &(expr)
  // The expanded text; false when an error was raised (its value in err).
  bool expand(Env* env, std::string& out, Value& err) {
    if (expr) {
      Value v = expr->eval(env);
      if (!v.isString()) {
        err = notLogical(1065, "&", v, Value(), false);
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
      Value v = s && s->defined() ? s->value : noVar(p.text);
      if (!v.isString()) {
        err = notLogical(1065, "&", v, Value(), false);
        return false;
      }
      out += v.asString();
    }
    return true;
  }
  std::shared_ptr<Code> code(Env* env, Value& err) {
    std::string text, msg;
    if (!expand(env, text, err)) return nullptr;
    auto c = cachedCode(text, msg);
    if (!c) err = syntaxError(text, msg);
    return c;
  }
  Value eval(Env* env) override {
    DepthGuard g;
    if (!g.ok) return tooDeep("&");
    Value err;
    auto c = code(env, err);
    if (!c) return err;
    DepthGuard g2(c->root->depth);
    if (!g2.ok) return tooDeep("&");
    return c->root->eval(nullptr);
  }
  bool isLValue() const override { return true; }
  void assign(Env* env, const Value& v) override {
    DepthGuard g;
    if (!g.ok) { tooDeep("&"); return; }
    Value err;
    auto c = code(env, err);
    if (!c) return;
    if (!c->root->isLValue()) {
      syntaxError(c->text, "Syntax error: the macro is not assignable");
      return;
    }
    c->root->assign(nullptr, v);
  }
};

std::string macroAliasText(MacroNode* m, Env* env, bool& ok) {
  std::string text;
  Value err;
  ok = m->expand(env, text, err);
  return text;
}

// &name(args): calls the function the macro names.
struct MacroCallNode : Node {
  std::unique_ptr<MacroNode> macro;
  std::vector<NodeP> args;
  Value eval(Env* env) override {
    std::string text;
    Value err;
    if (!macro->expand(env, text, err)) return err;
    ArgBuf b(args, env);
    std::string name = upper(text);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const Function* f = findFunction(name);
    if (!f) return noFunction(name, b.args());
    return callWithRefs(refs, args, env, [&] {
      CallMark mark(f->name, b.args());
      return f->fn(b.args());
    });
  }
  bool refs = false;
};

// ---------------------------------------------------------------------------
// Lexer

enum class T { End, Num, Str, Ident, Macro, Op, Logic };

struct Tok {
  T t = T::End;
  std::string s;  // operator / identifier (upper case) / string contents
  size_t pos = 0; // 1-based
  Value val;      // numbers, logicals
  std::vector<MacroPiece> pieces;
};

struct SyntaxErr {
  std::string msg;
  size_t pos;
};

bool identStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
bool identChar(unsigned char c) { return identStart(c) || (c >= '0' && c <= '9'); }

std::string shownTok(const Tok& t) {
  switch (t.t) {
    case T::End: return "end of text";
    case T::Str: return "\"" + t.s + "\"";
    default: return "\"" + t.s + "\"";
  }
}

std::vector<Tok> lex(std::string_view src) {
  std::vector<Tok> out;
  size_t i = 0, n = src.size();
  auto at = [&](size_t k) -> unsigned char { return k < n ? static_cast<unsigned char>(src[k]) : 0; };
  auto operandEnd = [&]() {
    if (out.empty()) return false;
    const Tok& p = out.back();
    if (p.t == T::Num || p.t == T::Str || p.t == T::Ident || p.t == T::Macro || p.t == T::Logic) return true;
    return p.t == T::Op && (p.s == ")" || p.s == "]" || p.s == "}");
  };
  while (i < n) {
    unsigned char c = at(i);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') { ++i; continue; }
    Tok t;
    t.pos = i + 1;
    if (c == '&' && at(i + 1) == '&') break;  // comment to the end
    if ((c >= '0' && c <= '9') || (c == '.' && at(i + 1) >= '0' && at(i + 1) <= '9')) {
      size_t s = i;
      while (at(i) >= '0' && at(i) <= '9') ++i;
      int dec = 0;
      if (at(i) == '.' && at(i + 1) >= '0' && at(i + 1) <= '9') {
        ++i;
        while (at(i) >= '0' && at(i) <= '9') ++i, ++dec;
      }
      if (identStart(at(i))) throw SyntaxErr{"invalid number \"" + std::string(src.substr(s, i - s + 1)) + "\"", t.pos};
      t.t = T::Num;
      t.s = std::string(src.substr(s, i - s));
      t.val = strToNum(t.s);
      out.push_back(std::move(t));
      continue;
    }
    if (c == '"' || c == '\'' || (c == '[' && !operandEnd())) {
      char close = c == '[' ? ']' : char(c);
      size_t e = src.find(close, i + 1);
      if (e == std::string_view::npos) throw SyntaxErr{"unterminated string", t.pos};
      t.t = T::Str;
      t.s = std::string(src.substr(i + 1, e - i - 1));
      i = e + 1;
      out.push_back(std::move(t));
      continue;
    }
    if (c == '.') {
      static const char* words[] = {".T.", ".F.", ".Y.", ".N.", ".AND.", ".OR.", ".NOT."};
      bool found = false;
      for (const char* w : words) {
        size_t len = std::strlen(w);
        if (i + len <= n && upper(src.substr(i, len)) == w) {
          t.s = w;
          i += len;
          found = true;
          break;
        }
      }
      if (!found) throw SyntaxErr{"unexpected \".\"", t.pos};
      if (t.s.size() == 3) {
        t.t = T::Logic;
        t.val = Value(t.s == ".T." || t.s == ".Y.");
      } else {
        t.t = T::Op;
      }
      out.push_back(std::move(t));
      continue;
    }
    if (identStart(c) || (c == '&' && identStart(at(i + 1)))) {
      std::vector<MacroPiece> pieces;
      bool macro = false;
      while (true) {
        if (identStart(at(i)) || (!pieces.empty() && identChar(at(i)))) {
          size_t s = i;
          while (identChar(at(i))) ++i;
          pieces.push_back({false, upper(src.substr(s, i - s))});
        } else if (at(i) == '&' && identStart(at(i + 1))) {
          size_t s = ++i;
          while (identChar(at(i))) ++i;
          pieces.push_back({true, upper(src.substr(s, i - s))});
          macro = true;
          if (at(i) == '.') ++i;  // the dot ends the macro name
        } else {
          break;
        }
      }
      if (!macro) {
        t.t = T::Ident;
        t.s = pieces[0].text;
      } else {
        t.t = T::Macro;
        t.s = std::string(src.substr(t.pos - 1, i - (t.pos - 1)));
        t.pieces = std::move(pieces);
      }
      out.push_back(std::move(t));
      continue;
    }
    static const char* ops[] = {"**=", ":=", "+=", "-=", "*=", "/=", "%=", "^=", "++", "--", "**", "->",
                                "==",  "!=", "<>", "<=", ">=", "+",  "-",  "*",  "/",  "%",  "^",  "=",
                                "#",   "<",  ">",  "$",  "!",  "(",  ")",  "[",  "]",  "{",  "}",  ",",
                                "|",   ":",  "&",  "@"};
    bool found = false;
    for (const char* o : ops) {
      size_t len = std::strlen(o);
      if (src.substr(i, len) == o) {
        t.t = T::Op;
        t.s = o;
        i += len;
        found = true;
        break;
      }
    }
    if (!found) {
      std::string ch(1, char(c));
      throw SyntaxErr{"unexpected character \"" + ch + "\"", t.pos};
    }
    out.push_back(std::move(t));
  }
  Tok end;
  end.pos = n + 1;
  out.push_back(end);
  return out;
}

// ---------------------------------------------------------------------------
// Parser

struct Parser {
  std::vector<Tok> toks;
  size_t k = 0;
  std::string_view src;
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

  NodeP orExpr() {
    NodeP l = andExpr();
    while (accept(".OR.")) {
      auto n = std::make_unique<AndOrNode>();
      n->isAnd = false;
      n->a = std::move(l);
      n->b = andExpr();
      n->child(n->a);
      n->child(n->b);
      l = check(std::move(n));
    }
    return l;
  }

  NodeP andExpr() {
    NodeP l = notExpr();
    while (accept(".AND.")) {
      auto n = std::make_unique<AndOrNode>();
      n->isAnd = true;
      n->a = std::move(l);
      n->b = notExpr();
      n->child(n->a);
      n->child(n->b);
      l = check(std::move(n));
    }
    return l;
  }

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
    if (isOp("@")) fail("\"@\" passes an argument by reference and stands only in an argument list");
    return postfix(primary());
  }

  std::vector<NodeP> argList(const char* close) {
    std::vector<NodeP> args;
    if (accept(close)) return args;
    while (true) {
      if (isOp(",") || isOp(close)) {
        args.push_back(nullptr);  // omitted argument
      } else if (accept("@")) {
        auto r = std::make_unique<RefNode>();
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
      case T::End: unexpected();
      case T::Op: break;
    }
    if (accept("(")) {
      NodeP inner = listUntil(")");
      if (accept("->")) {
        AliasSpec target;
        target.dyn = std::move(inner);
        return aliasTarget(std::move(target));
      }
      return inner;
    }
    if (accept("&")) {
      if (!accept("(")) fail("\"(\" or a name expected after \"&\"");
      auto m = std::make_unique<MacroNode>();
      m->expr = listUntil(")");
      m->child(m->expr);
      return afterMacro(std::move(m));
    }
    if (accept("{")) {
      if (accept("|")) return blockLiteral(t.pos);
      auto n = std::make_unique<ArrayLitNode>();
      if (!accept("}")) {
        while (true) {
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
      c->child(m->expr);
      children(c, c->args);
      c->macro = std::move(m);
      return check(std::move(c));
    }
    if (accept("->")) {
      AliasSpec target;
      target.macro = m.get();
      target.dyn = std::move(m);
      return aliasTarget(std::move(target));
    }
    return check(std::move(m));
  }

  NodeP blockLiteral(size_t startPos) {
    auto code = std::make_shared<Code>();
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
    code->nparams = int(sc.params.size());
    scopes.push_back(std::move(sc));
    NodeP body;
    if (accept("}")) {
      body = std::make_unique<ConstNode>(Value());
    } else {
      body = listUntil("}");
    }
    scopes.pop_back();
    size_t endPos = toks[k - 1].pos;  // the closing brace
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
    if (name == "NIL") return std::make_unique<ConstNode>(Value());
    int up = 0;
    int idx = findLocal(name, up);
    if (idx >= 0) return std::make_unique<LocalNode>(up, idx);
    return std::make_unique<NameNode>(name);
  }
};

std::shared_ptr<Code> parseText(std::string_view text, std::string& err) {
  try {
    Parser p;
    p.src = text;
    p.toks = lex(text);
    if (p.cur().t == T::End) throw SyntaxErr{"empty expression", 1};
    auto code = std::make_shared<Code>();
    code->text = std::string(text);
    auto l = std::make_unique<ListNode>();
    do {
      l->items.push_back(p.expr());
    } while (p.accept(","));
    if (p.cur().t != T::End) p.unexpected();
    if (l->items.size() == 1) code->root = std::move(l->items[0]);
    else code->root = std::move(l);
    return code;
  } catch (const SyntaxErr& e) {
    err = "Syntax error: " + e.msg + " at position " + std::to_string(e.pos);
    return nullptr;
  }
}

}  // namespace

void setFieldHost(FieldHost* host) { g_host = host; }

bool isByRef(size_t i) {
  return g_ref && g_ref->nodes && i < g_ref->nodes->size() &&
         dynamic_cast<RefNode*>((*g_ref->nodes)[i].get()) != nullptr;
}

void setByRef(size_t i, const Value& v) {
  if (isByRef(i)) g_ref->out.emplace_back(i, v);
}
void setEvalBudget(uint64_t calls) {
  g_budget = calls;
  g_budgetOn = calls != 0;
}
FieldHost* fieldHost() { return g_host; }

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
