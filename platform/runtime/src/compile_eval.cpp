// The expression compiler's evaluator: what each node of the tree does when it runs.
#include "compile_internal.h"
#include "rt/error.h"
#include "rt/object.h"
#include "rt/ops.h"
#include "rt/text.h"

namespace rt {

namespace {
// The field host that names are resolved against. While it is null, names only reach variables,
// and FieldNode raises "Variable does not exist".
FieldHost* g_host = nullptr;
}  // namespace

void setFieldHost(FieldHost* host) { g_host = host; }
FieldHost* fieldHost() { return g_host; }

namespace expr {

// canSubstitute lets the error handler's answer stand as the expression's value, which is what
// this returns.
Value noVar(const std::string& name) {
  auto e = makeError(EG_NOVAR, 1003, "Variable does not exist", name);
  e->canSubstitute = true;
  return raise(e);
}

// With binary false only the first operand goes into the error's arguments. IIF, unary plus and
// ++/-- use it too.
Value notLogical(int sub, const char* op, const Value& a, const Value& b, bool binary) {
  const Value v[] = {a, b};
  return raiseArg(op, Args(v, binary ? 2 : 1), "Argument error", sub);
}

namespace {

Value noAlias(const std::string& name) {
  auto e = makeError(EG_NOALIAS, 1002, "Alias does not exist", name);
  e->canSubstitute = true;
  return raise(e);
}

// Restores the previously selected area when the scope ends, also when evaluation leaves by an
// exception.
struct AreaSelect {
  FieldHost* h;
  int prev;
  AreaSelect(FieldHost* host, int area) : h(host), prev(host->selectArea(area)) {}
  ~AreaSelect() { h->selectArea(prev); }
};

// The by-reference answers of the native call running now.
struct RefFrame {
  // The argument nodes of the call, so that an index recorded in `out` can be matched to its
  // RefNode.
  const std::vector<NodeP>* nodes = nullptr;
  std::vector<std::pair<size_t, Value>> out;
};
// Null whenever the running native call has no @ arguments, so isByRef then answers false.
thread_local RefFrame* g_ref = nullptr;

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
    // If an argument's evaluation throws, the constructor is left and ~ArgBuf never runs. Guard
    // destroys the values already built, and clearing self disarms it once all arguments succeed.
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

// The error carries the evaluated arguments, so a substituting handler can see them.
Value noFunction(const std::string& name, Args a) {
  auto e = makeError(EG_NOFUNC, 1001, "Undefined function", name);
  e->args.assign(a.begin(), a.end());
  e->hasArgs = true;
  e->canSubstitute = true;
  return raise(e);
}

Value sendTo(const Value& target, const std::string& msg, Args a) {
  if (target.isObject() && target.asObject()) {
    // Holds a reference while the method runs, so the object outlives the call even if the method
    // drops the other references to it.
    ObjectPtr keep = target.asObject();
    return keep->send(msg, a);
  }
  // A message starting with '_' assigns. The error shows the type and the bare name, for example
  // "Numeric:NAME" for "_NAME", and its arguments are the target followed by the call's arguments.
  bool assign = !msg.empty() && msg[0] == '_';
  auto e = makeError(assign ? EG_NOVARMETHOD : EG_NOMETHOD, assign ? 1005 : 1004, "Message not found",
                     typeName(target) + ":" + (assign ? msg.substr(1) : msg));
  e->args.push_back(target);
  e->args.insert(e->args.end(), a.begin(), a.end());
  e->hasArgs = true;
  e->canSubstitute = true;
  return raise(e);
}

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

}  // namespace

bool hasRefArgs(const std::vector<NodeP>& args) {
  for (auto& a : args)
    if (dynamic_cast<RefNode*>(a.get())) return true;
  return false;
}

Value CompiledBlock::call(Args args) {
  DepthGuard g(code->root->depth);
  if (!g.ok) return tooDeep(code->text);
  int n = code->nparams;
  // Without parameters the body runs directly in the captured environment.
  if (n == 0) return code->root->eval(captured.get());
  // A heap environment can be captured by a nested action literal. weak_from_this on an Env not
  // owned by a shared_ptr yields nothing, so a stack Env could not be captured.
  if (code->heapEnv) {
    auto env = std::make_shared<Env>(n);
    env->parent = captured;
    // Missing arguments leave parameters NIL, and extra arguments are ignored.
    for (int i = 0; i < n && size_t(i) < args.size(); ++i) env->at(i) = args[i];
    return code->root->eval(env.get());
  }
  Env env(n);
  env.parent = captured;
  for (int i = 0; i < n && size_t(i) < args.size(); ++i) env.at(i) = args[i];
  return code->root->eval(&env);
}

Value ConstNode::eval(Env*) { return v; }

// Walks `up` parent links first; up = 1, idx = 0 is the enclosing block's first parameter.
Value& LocalNode::slot(Env* env) {
  for (int i = 0; i < up; ++i) env = env->parent.get();
  return env->at(idx);
}

Value LocalNode::eval(Env* env) { return slot(env); }

bool LocalNode::isLValue() const { return true; }

void LocalNode::assign(Env* env, const Value& v) { slot(env) = v; }

// A field of the current area wins over a variable of the same name. fc caches the field lookup.
Value NameNode::eval(Env*) {
  if (FieldHost* h = g_host) {
    int area = h->currentArea();
    if (int pos = fc.lookup(h, area, name)) return h->fieldGet(area, pos);
  }
  if (sym->defined()) return sym->value;
  return noVar(name);
}

// An unknown name passed by reference gives NIL instead of raising, so the callee can fill it.
Value NameNode::evalForRef(Env* env) {
  if (!sym->defined() && (!g_host || !fc.lookup(g_host, g_host->currentArea(), name))) return Value();
  return eval(env);
}

bool NameNode::isLValue() const { return true; }

// Writes the field if there is one, else the defined variable, else creates a private of the
// current routine.
void NameNode::assign(Env*, const Value& v) {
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

// Skips fields entirely; only the variable table is consulted.
Value MemvarNode::eval(Env*) { return sym->defined() ? sym->value : noVar(name); }

Value MemvarNode::evalForRef(Env*) { return sym->value; }

bool MemvarNode::isLValue() const { return true; }

void MemvarNode::assign(Env*, const Value& v) {
  if (sym->defined()) sym->value = v;
  else declarePrivate(name, v);
}

// A static alias is looked up by name. A dynamic one comes from macro text or an expression. A
// number is an area number, accepted in 1..65535, so 3 gives shown "3" and area 3. Text is
// upper-cased and trimmed, so " cust " gives "CUST". `shown` feeds error messages, and 0 means no
// area.
int AliasSpec::resolve(Env* env, std::string& shown) {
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
  std::string s = trimSpaces(upper(v.asString()));
  shown = s;
  return h && !s.empty() ? h->areaOfAlias(s) : 0;
}

// Position 0 means failure, and err then holds the handler's answer to the raised error. An
// aliased miss names "CUST->NAME".
int FieldNode::locate(Env* env, int& area, Value& err) {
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

Value FieldNode::eval(Env* env) {
  int area;
  Value err;
  int pos = locate(env, area, err);
  return pos ? g_host->fieldGet(area, pos) : err;
}

bool FieldNode::isLValue() const { return true; }

// On a failed locate the error was already raised, and the handler's answer is dropped.
void FieldNode::assign(Env* env, const Value& v) {
  int area;
  Value err;
  if (int pos = locate(env, area, err)) g_host->fieldPut(area, pos, v);
}

Value AliasExprNode::eval(Env* env) {
  std::string shown;
  int area = alias.resolve(env, shown);
  if (area <= 0) return noAlias(shown);
  AreaSelect sel(g_host, area);
  return expr->eval(env);
}

// The value of the last item; an empty list gives NIL.
Value ListNode::eval(Env* env) {
  Value v;
  for (auto& n : items) v = n->eval(env);
  return v;
}

Value ArrayLitNode::eval(Env* env) {
  std::vector<Value> v;
  v.reserve(items.size());
  for (auto& n : items) v.push_back(n->eval(env));
  return Value::array(std::move(v));
}

Value BlockLitNode::eval(Env* env) {
  auto b = std::make_shared<CompiledBlock>();
  b->code = code;
  // The captured environment keeps the outer block's locals alive after that block returns. It is
  // null when env is not owned by a shared_ptr.
  if (env) b->captured = env->weak_from_this().lock();
  return Value(BlockPtr(b));
}

Value RefNode::eval(Env* env) { return target->evalForRef(env); }

// Arguments are evaluated before the function is looked up. Without @ arguments g_ref is cleared,
// so a nested native call never sees an outer call's by-reference frame. CallMark names the call
// in the call stack.
Value CallNode::eval(Env* env) {
  ArgBuf b(args, env);
  if (!fn || !fn->fn) fn = findFunction(name);  // a reset may have removed it since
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

Value IifNode::eval(Env* env) {
  Value v = c->eval(env);
  // The handler's answer replaces the condition. A logical answer picks a branch; anything else
  // becomes the result.
  if (!v.isLogical()) {
    v = notLogical(1066, "IIF", v, Value(), false);
    if (!v.isLogical()) return v;
  }
  // Only the chosen branch runs, and a missing branch gives NIL.
  if (v.asBool()) return a ? a->eval(env) : Value();
  return b ? b->eval(env) : Value();
}

Value SendNode::eval(Env* env) {
  Value o = obj->eval(env);
  ArgBuf b(args, env);
  return callWithRefs(refs, args, env, [&] { return sendTo(o, msg, b.args()); });
}

// Only a property access (not a method call) can be assigned.
bool SendNode::isLValue() const { return !call; }

void SendNode::assign(Env* env, const Value& v) {
  Value o = obj->eval(env);
  sendTo(o, setMsg, Args(&v, 1));
}

// Reads with the getter message and writes with the setter, so o:x += 1 sends x, then _x.
// returnOld serves postfix forms.
Value SendNode::update(Env* env, const UpdateFn& f, bool returnOld) {
  Value o = obj->eval(env);
  Value old = sendTo(o, msg, Args());
  Value nv = f(old);
  sendTo(o, setMsg, Args(&nv, 1));
  return returnOld ? old : nv;
}

Value IndexNode::bound(int sub, const char* op, const Value& a, const Value& i) {
  auto e = makeError(EG_BOUND, sub, "Bound error", op);
  e->args = {a, i};
  e->hasArgs = true;
  e->canSubstitute = true;
  return raise(e);
}

// Indices are 1-based and truncated, so 2.7 reads element 2. Anything out of range, or a
// non-array, gives null.
Value* IndexNode::element(const Value& a, const Value& i) {
  if (!a.isArray() || !a.asArray() || !i.isNumber()) return nullptr;
  int64_t k = i.asInt();
  auto& items = a.asArray()->items;
  if (k < 1 || size_t(k) > items.size()) return nullptr;
  return &items[size_t(k - 1)];
}

Value IndexNode::eval(Env* env) {
  Value a = base->eval(env);
  Value i = index->eval(env);
  if (Value* p = element(a, i)) return *p;
  return bound(1132, "array access", a, i);
}

bool IndexNode::isLValue() const { return true; }

void IndexNode::assign(Env* env, const Value& v) {
  Value a = base->eval(env);
  Value i = index->eval(env);
  if (Value* p = element(a, i)) *p = v;
  else bound(1133, "array assign", a, i);
}

Value IndexNode::update(Env* env, const UpdateFn& f, bool returnOld) {
  Value a = base->eval(env);
  Value i = index->eval(env);
  Value* p = element(a, i);
  // f may run arbitrary code. If the element is gone afterwards, the new value is returned but not
  // stored.
  if (!p) return bound(1132, "array access", a, i);
  Value old = *p;
  Value nv = f(old);
  if ((p = element(a, i))) *p = nv;  // f may have resized the array
  return returnOld ? old : nv;
}

Value BinNode::eval(Env* env) {
  Value l = a->eval(env);
  Value r = b->eval(env);
  // l is this node's own copy, so appending in place changes no variable and avoids building a
  // third string.
  if (op == Bin::Add && l.isString() && r.isString()) {  // appends in place
    l.mutString() += r.asString();
    return l;
  }
  return applyBin(op, l, r);
}

Value CmpNode::eval(Env* env) {
  Value l = a->eval(env);
  Value r = b->eval(env);
  return opCompare(op, l, r);
}

Value NegNode::eval(Env* env) { return opNeg(a->eval(env)); }

Value PlusNode::eval(Env* env) {
  Value v = a->eval(env);
  if (v.isNumber()) return v;
  return notLogical(1081, "+", v, Value(), false);
}

Value NotNode::eval(Env* env) {
  Value v = a->eval(env);
  if (v.isLogical()) return Value(!v.asBool());
  return notLogical(1077, ".NOT.", v, Value(), false);
}

Value AndOrNode::eval(Env* env) {
  Value l = a->eval(env);
  if (!l.isLogical()) return notLogical(isAnd ? 1078 : 1079, isAnd ? ".AND." : ".OR.", l, Value(), false);
  // Returns the left value when it decides the result: .F. .AND. x never evaluates x.
  if (l.asBool() != isAnd) return l;  // short circuit
  Value r = b->eval(env);
  // A non-logical right operand reports both operands.
  if (!r.isLogical()) return notLogical(isAnd ? 1078 : 1079, isAnd ? ".AND." : ".OR.", l, r, true);
  return r;
}

Value AssignNode::eval(Env* env) {
  Value v = value->eval(env);
  if (!compound) {
    target->assign(env, v);
    return v;
  }
  Bin o = op;
  // The right side is evaluated once, before the target is read. x += 2 with x = 5 stores and
  // returns 7.
  return target->update(env, [&](const Value& old) { return applyBin(o, old, v); }, false);
}

Value IncDecNode::eval(Env* env) {
  bool i = inc;
  return target->update(
      env,
      [i](const Value& old) {
        // Numbers and dates step by 1. Prefix returns the new value and postfix the old one.
        if (old.isNumber() || old.isDate()) return i ? opAdd(old, Value(1)) : opSub(old, Value(1));
        return notLogical(i ? 1086 : 1087, i ? "++" : "--", old, Value(), false);
      },
      !prefix);
}

Value MacroCallNode::eval(Env* env) {
  std::string text;
  Value err;
  // A failed expansion returns its error before any argument is evaluated.
  if (!macro->expand(env, text, err)) return err;
  ArgBuf b(args, env);
  // The expanded text names the function: "myfunc  " looks up "MYFUNC".
  std::string name = upper(text);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  const Function* f = findFunction(name);
  if (!f) return noFunction(name, b.args());
  return callWithRefs(refs, args, env, [&] {
    CallMark mark(f->name, b.args());
    return f->fn(b.args());
  });
}

}  // namespace expr

// Refers to argument i of the native call running now. It is false outside any call that has @
// arguments.
bool isByRef(size_t i) {
  return expr::g_ref && expr::g_ref->nodes && i < expr::g_ref->nodes->size() &&
         dynamic_cast<expr::RefNode*>((*expr::g_ref->nodes)[i].get()) != nullptr;
}

// Only records the value; the variable is assigned after the native function returns. Several
// records for one index are applied in order, so the last one wins.
void setByRef(size_t i, const Value& v) {
  if (isByRef(i)) expr::g_ref->out.emplace_back(i, v);
}

}  // namespace rt
