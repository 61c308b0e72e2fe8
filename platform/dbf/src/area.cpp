// Work areas: construction and closing, expressions evaluated with the area selected or
// on a record image, and the expression compiler the orders and filters use.
#include "area.h"
#include "rt/error.h"

namespace rt::dbf {

namespace {

// A function-local static holds the compiler that setExprCompiler installs; it stays empty until
// one is set.
ExprCompiler& compilerSlot() {
  static ExprCompiler c;
  return c;
}

// An installed compiler takes precedence; while the slot is empty, rt::compile is used.
BlockPtr compileWithSlot(std::string_view text) {
  auto& c = compilerSlot();
  return c ? c(text) : rt::compile(text);
}

}  // namespace

void setExprCompiler(ExprCompiler c) { compilerSlot() = std::move(c); }
BlockPtr compileExpression(std::string_view text) { return compileWithSlot(text); }

WorkArea::WorkArea(int number, std::unique_ptr<Table> t, std::string alias)
    : number_(number), table_(std::move(t)), alias_(std::move(alias)) {}

// A Failure in flush or settleStamps skips the steps after it, since a destructor must not let it
// escape.
WorkArea::~WorkArea() {
  try {
    flush();
    settleStamps();
    table_->unlockAll();
  } catch (const Failure&) {
  }
}

void WorkArea::raiseFailure(int gen, const std::string& desc, const std::string& file, int os) {
  raiseDb(gen, desc, file, {}, os);
}

uint32_t WorkArea::recCount() {
  flush();
  return table_->recCount(true);
}

Value WorkArea::evalHere(const BlockPtr& b) {
  if (!b) return Value();
  Engine& en = engine();
  // The previous selection comes back through Restore's destructor, also when the block raises.
  int prev = en.selectArea(number_);
  struct Restore {
    Engine& en;
    int prev;
    ~Restore() { en.selectArea(prev); }
  } restore{en, prev};
  return b->call({});
}

Value WorkArea::evalOnImage(const BlockPtr& b, std::string_view image) {
  std::string& buf = table_->buffer();
  // An image that already is the buffer itself is evaluated in place, with no copy.
  if (image.data() == buf.data() && image.size() == buf.size()) {
    Engine& en = engine();
    WorkArea* prevKey = en.keyArea;
    en.keyArea = this;
    struct R {
      Engine& en;
      WorkArea* k;
      ~R() { en.keyArea = k; }
    } r{en, prevKey};
    return evalHere(b);
  }
  // The current record is moved aside and the image put in its place; Restore moves it back on
  // every exit.
  std::string saved = std::move(buf);
  buf.assign(image.data(), image.size());
  struct Restore {
    std::string& buf;
    std::string& saved;
    ~Restore() { buf = std::move(saved); }
  } restore{buf, saved};
  Engine& en = engine();
  WorkArea* prevKey = en.keyArea;
  en.keyArea = this;
  struct R {
    Engine& en;
    WorkArea* k;
    ~R() { en.keyArea = k; }
  } r{en, prevKey};
  return evalHere(b);
}

}  // namespace rt::dbf
