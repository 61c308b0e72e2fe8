// Shared by the expression compiler's files: the tree it compiles a text to, the lexer's
// tokens and the limits on nesting and on evaluation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/compile.h"
#include "rt/func.h"
#include "rt/vars.h"

namespace rt::expr {

// ---------------------------------------------------------------------------
// Limits

constexpr int kMaxTreeDepth = 200;   // nesting of one compiled text
constexpr int kMaxEvalDepth = 250;   // nested block calls and macro expansions
constexpr int kMaxEvalUnits = 6000;  // their summed tree depths (bounds the C++ stack)
extern thread_local constinit int g_evalDepth;
extern thread_local constinit int g_evalUnits;
extern thread_local constinit int g_headroom;  // extra depth for the handler of a "too complex" error
extern thread_local constinit uint64_t g_budget;  // remaining calls when capped
extern thread_local constinit bool g_budgetOn;

// Counts one level of evaluation (weighted by the tree's depth) and one call of the budget;
// ok is false past a limit.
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

// Raises EG_COMPLEXITY for the text; the handler gets some room of its own.
Value tooDeep(std::string_view what);

// ---------------------------------------------------------------------------
// The tree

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

struct CompiledBlock : Block {
  std::shared_ptr<Code> code;
  std::shared_ptr<Env> captured;
  Value call(Args args) override;
  std::string text() const override { return code->text; }
};

// Errors of evaluation.
Value noVar(const std::string& name);
Value notLogical(int sub, const char* op, const Value& a, const Value& b, bool binary);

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
  Value eval(Env*) override;
};

struct LocalNode : Node {
  int up, idx;
  LocalNode(int u, int i) : up(u), idx(i) {}
  Value& slot(Env* env);
  Value eval(Env* env) override;
  bool isLValue() const override;
  void assign(Env* env, const Value& v) override;
};

// A bare name: a field of the current work area first, then a variable.
struct NameNode : Node {
  std::string name;
  Symbol* sym;
  FieldCache fc;
  explicit NameNode(std::string n) : name(std::move(n)), sym(&symbol(name)) {}
  Value eval(Env*) override;
  Value evalForRef(Env* env) override;
  bool isLValue() const override;
  void assign(Env*, const Value& v) override;
};

// M->name, MEMVAR->name
struct MemvarNode : Node {
  std::string name;
  Symbol* sym;
  explicit MemvarNode(std::string n) : name(std::move(n)), sym(&symbol(name)) {}
  Value eval(Env*) override;
  Value evalForRef(Env*) override;
  bool isLValue() const override;
  void assign(Env*, const Value& v) override;
};

struct MacroNode;

// A work area named by an alias (static or computed).
struct AliasSpec {
  std::string name;  // static alias, upper case
  NodeP dyn;         // (expr)-> or &macro->
  MacroNode* macro = nullptr;  // dyn when it is a macro: its text names the alias
  // Area number, 0 with the error raised when there is no such alias.
  int resolve(Env* env, std::string& shown);
};

// FIELD->name (area 0 = current) and alias->name
struct FieldNode : Node {
  bool current;
  AliasSpec alias;
  std::string name;
  FieldCache fc;
  FieldNode(bool cur, std::string n) : current(cur), name(std::move(n)) {}
  // Answers the position or 0 after raising; area and the error result are set.
  int locate(Env* env, int& area, Value& err);
  Value eval(Env* env) override;
  bool isLValue() const override;
  void assign(Env* env, const Value& v) override;
};

// alias->(expr): evaluated with that work area selected
struct AliasExprNode : Node {
  AliasSpec alias;
  NodeP expr;
  Value eval(Env* env) override;
};

struct ListNode : Node {
  std::vector<NodeP> items;
  Value eval(Env* env) override;
};

struct ArrayLitNode : Node {
  std::vector<NodeP> items;
  Value eval(Env* env) override;
};

struct BlockLitNode : Node {
  std::shared_ptr<Code> code;
  Value eval(Env* env) override;
};

// @name in an argument list: passed as its value, assigned back when the callee answers one.
struct RefNode : Node {
  NodeP target;
  Value eval(Env* env) override;
};

struct CallNode : Node {
  std::string name;
  const Function* fn = nullptr;
  std::vector<NodeP> args;
  bool refs = false;
  Value eval(Env* env) override;
};

struct IifNode : Node {
  NodeP c, a, b;
  Value eval(Env* env) override;
};

struct SendNode : Node {
  NodeP obj;
  std::string msg, setMsg;
  std::vector<NodeP> args;
  bool call = false;
  Value eval(Env* env) override;
  bool refs = false;
  bool isLValue() const override;
  void assign(Env* env, const Value& v) override;
  Value update(Env* env, const UpdateFn& f, bool returnOld) override;
};

struct IndexNode : Node {
  NodeP base, index;
  static Value bound(int sub, const char* op, const Value& a, const Value& i);
  static Value* element(const Value& a, const Value& i);
  Value eval(Env* env) override;
  bool isLValue() const override;
  void assign(Env* env, const Value& v) override;
  Value update(Env* env, const UpdateFn& f, bool returnOld) override;
};

enum class Bin { Add, Sub, Mul, Div, Mod, Pow };

struct BinNode : Node {
  Bin op;
  NodeP a, b;
  Value eval(Env* env) override;
};

struct CmpNode : Node {
  const char* op;
  NodeP a, b;
  Value eval(Env* env) override;
};

struct NegNode : Node {
  NodeP a;
  Value eval(Env* env) override;
};

// Unary +.
struct PlusNode : Node {
  NodeP a;
  Value eval(Env* env) override;
};

struct NotNode : Node {
  NodeP a;
  Value eval(Env* env) override;
};

struct AndOrNode : Node {
  bool isAnd;
  NodeP a, b;
  Value eval(Env* env) override;
};

struct AssignNode : Node {
  NodeP target, value;
  bool compound = false;
  Bin op = Bin::Add;
  Value eval(Env* env) override;
};

struct IncDecNode : Node {
  NodeP target;
  bool inc, prefix;
  Value eval(Env* env) override;
};

struct MacroPiece {
  bool var;
  std::string text;  // literal text, or the variable's name (upper case)
};

// &name, &name.suffix, pre&name: the text built from variables' values.
struct MacroNode : Node {
  std::vector<MacroPiece> pieces;
  NodeP expr;  // &(expr)
  // The expanded text; false when an error was raised (its value in err).
  bool expand(Env* env, std::string& out, Value& err);
  std::shared_ptr<Code> code(Env* env, Value& err);
  Value eval(Env* env) override;
  bool isLValue() const override;
  void assign(Env* env, const Value& v) override;
};

// &name(args): calls the function the macro names.
struct MacroCallNode : Node {
  std::unique_ptr<MacroNode> macro;
  std::vector<NodeP> args;
  Value eval(Env* env) override;
  bool refs = false;
};

// True when an argument list holds an @reference.
bool hasRefArgs(const std::vector<NodeP>& args);

// ---------------------------------------------------------------------------
// Macros

// The compiled code of a macro's text, compiled once per text; nullptr with the message in err.
std::shared_ptr<Code> cachedCode(const std::string& text, std::string& err);
// Forgets the compiled macro texts.
void clearMacroCache();
// Raises EG_SYNTAX for the text with the parser's message.
Value syntaxError(const std::string& text, const std::string& desc);
// The text a macro expands to; ok is false when the expansion raised.
std::string macroAliasText(MacroNode* m, Env* env, bool& ok);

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

// The tokens of a text, ended by a T::End token; throws SyntaxErr.
std::vector<Tok> lex(std::string_view src);
// The token as an error message shows it.
std::string shownTok(const Tok& t);

// ---------------------------------------------------------------------------
// Parser

// The text's code; nullptr with the message in err when it does not compile.
std::shared_ptr<Code> parseText(std::string_view text, std::string& err);

}  // namespace rt::expr
