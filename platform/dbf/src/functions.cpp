/*
 * Registers the script-callable table functions: each name maps to a lambda that reads its
 * arguments, finds the current work area through currentArea() or engine(), and forwards to
 * WorkArea or engine methods. The helpers in the anonymous namespace turn argument values into
 * code blocks, order numbers and area numbers. FERASE and FRENAME are replaced by wrappers that
 * refuse files held open by a work area; each wrapper then calls the function it displaced, which
 * is kept in a global. The wrapping works only if those file functions are registered before
 * registerDbfFunctions runs. If they are not registered yet, wrap returns and the names stay as
 * they were.
 */
#include "dbf/functions.h"

#include <cstdlib>

#include "dbf/engine.h"
#include "dbf/path.h"
#include "rt/error.h"
#include "rt/func.h"
#include "rt/settings.h"
#include "rt/text.h"
#include "rt/vars.h"

namespace rt::dbf {

namespace {

// Answers the current area, or raises a defaultable no-table error naming the operation and
// driver. Every caller still tests the result for null, so if raise returns, the caller does
// nothing and answers its empty value.
WorkArea* need(const char* op) {
  WorkArea* a = currentArea();
  if (!a) {
    auto e = makeError(EG_NOTABLE, 1035, W("Área de trabajo sin tabla"), op, driverName());
    e->canDefault = true;
    raise(e);
  }
  return a;
}

// Picks a code block in a fixed order: a block in b, then the text argument compiled, then b
// itself compiled as text, else null. For example, (nil, "AGE > 30") compiles the text, while
// (block, "AGE > 30") uses the block and leaves the text only for display.
BlockPtr blockOrText(const Value& b, const Value& text) {
  if (b.isBlock()) return b.asBlock();
  if (text.isString() && !text.asString().empty()) return compileExpression(text.asString());
  if (b.isString() && !b.asString().empty()) return compileExpression(b.asString());
  return nullptr;
}

// An order given by number or tag name; 0 for the current one.
int orderArg(WorkArea* a, const Value& v) {
  if (v.isNumber()) return int(v.asInt());
  // An empty name, like nil or any other non-number, falls through to the current order; a number
  // is passed on unchecked, including 0.
  if (v.isString() && !v.asString().empty()) return a->orderNumber(v.asString());
  return a->order();
}

// Numbers pass through as area numbers, strings are resolved as aliases by areaOf, and anything
// else means the current area.
int areaArg(const Value& v) {
  if (v.isNumber()) return int(v.asInt());
  if (v.isString()) return engine().areaOf(v.asString());
  return engine().current();
}

void reg(const char* name, NativeFn fn) { registerFunction(name, std::move(fn)); }

// Each holds the function the name had before wrapping; while one is empty, its wrapper answers
// -1.
NativeFn g_stdErase, g_stdRename;

Value engineErase(Args a) {
  // Only a string first argument is checked; a path some work area holds open answers -1 without
  // touching the file.
  if (a[0].isString() && fileInUse(a[0].asString())) return Value(-1);
  return g_stdErase ? g_stdErase(a) : Value(-1);
}

Value engineRename(Args a) {
  if (a[0].isString() && fileInUse(a[0].asString())) return Value(-1);
  // The target is checked too, so renaming over an open table, memo or index is refused as well as
  // renaming one away.
  if (a[1].isString() && fileInUse(a[1].asString())) return Value(-1);
  return g_stdRename ? g_stdRename(a) : Value(-1);
}

}  // namespace

void registerDbfFunctions() {
  // FERASE and FRENAME refuse a file that a work area holds open (here or at another
  // station); everything else stays with the file functions they wrap.
  auto wrap = [](const char* name, NativeFn& saved, Value (*ours)(Args)) {
    const Function* f = findFunction(name);
    if (!f) return;
    // target() yields a pointer only when the stored callable is a plain function pointer.
    // Matching it against ours catches a second call: without that check, saved would become the
    // wrapper itself, and the wrapper would call itself without end.
    auto* target = f->fn.target<Value (*)(Args)>();
    if (target && *target == ours) return;  // already wrapped
    saved = f->fn;
    registerFunction(name, NativeFn(ours));
  };
  wrap("FERASE", g_stdErase, &engineErase);
  wrap("FRENAME", g_stdRename, &engineRename);

  // ---- areas and tables ----
  reg("DBUSEAREA", [](Args a) -> Value {
    // Three states for sharing: -1 when argument 4 is absent, which leaves the choice to
    // engine().use, and otherwise 1 or 0; argument 1 is never read.
    int shared = a.has(4) ? (a[4].asBool() ? 1 : 0) : -1;
    return engine().use(a[0].asBool(), a[2].asString(), a[3].asString(), shared, a[5].asBool());
  });
  reg("DBCLOSEAREA", [](Args) -> Value {
    engine().close(0);
    return Value();
  });
  reg("DBCLOSEALL", [](Args) -> Value {
    engine().closeAll();
    return Value();
  });
  reg("DBSELECTAREA", [](Args a) -> Value {
    if (a[0].isString()) {
      const std::string& s = a[0].asString();
      std::string t = rt::trimSpaces(s);
      // A string of only digits and blanks is an area number. " 7 " trims to "7" and selects area
      // 7. "1 2" (inner blank), "   " (blanks only), "12345" (over 4 digits) and any number above
      // kMaxAreas raise an argument error. An empty string goes on to the alias lookup.
      if (!s.empty() && s.find_first_not_of("0123456789 ") == std::string::npos) {
        // an area number as text: blanks alone, or a number no area has, name nothing
        if (t.empty() || t.find(' ') != std::string::npos || t.size() > 4 || std::atoi(t.c_str()) > kMaxAreas)
          return raiseArg("DBSELECTAREA", a, W("Número de área no válido"));
        engine().select(std::atoi(t.c_str()));
      } else if (!engine().selectAlias(s)) {
        // An unknown alias raises a defaultable error, with the alias shown in upper case.
        auto e = makeError(EG_NOALIAS, 1002, W("Alias no existe: ") + rt::upper(s), "DBSELECTAREA", driverName());
        e->canDefault = true;
        raise(e);
      }
    } else {
      engine().select(int(a[0].asInt()));
    }
    return Value();
  });
  reg("SELECT", [](Args a) -> Value {
    if (!a.has(0)) return engine().current();
    // SELECT(0) answers a free area number without selecting it; any other number comes back as
    // given, unchecked.
    if (a[0].isNumber()) return a[0].asInt() == 0 ? engine().freeArea() : int(a[0].asInt());
    return engine().areaOf(a[0].asString());
  });
  reg("ALIAS", [](Args a) -> Value {
    // An area number with no table behind it answers an empty string.
    WorkArea* w = engine().area(a.has(0) ? int(a[0].asInt()) : engine().current());
    return w ? w->alias() : std::string();
  });
  reg("USED", [](Args) -> Value { return currentArea() != nullptr; });
  reg("DBF", [](Args) -> Value {
    WorkArea* w = currentArea();
    return w ? w->alias() : std::string();
  });
  reg("NETERR", [](Args a) -> Value {
    // Answers the flag as it was before any change; it is set only when a logical argument is
    // given.
    bool prev = engine().netErr();
    if (a[0].isLogical()) engine().setNetErr(a[0].asBool());
    return prev;
  });
  reg("DBCREATE", [](Args a) -> Value {
    std::vector<FieldInfo> f;
    // A structure that does not convert raises an argument error; false is the answer if raise
    // returns.
    if (!structureFromValue(a[1], f)) {
      raiseArg("DBCREATE", a, W("Estructura no válida"));
      return false;
    }
    if (!engine().create(a[0].asString(), f)) return false;
    // A logical fourth argument also opens the new table at once, taking its alias from argument 4
    // and leaving the sharing choice to the engine (-1).
    if (a[3].isLogical()) return engine().use(a[3].asBool(), a[0].asString(), a[4].asString(), -1, false);
    return true;
  });
  reg("DBSTRUCT", [](Args) -> Value {
    WorkArea* w = currentArea();
    return w ? structureToValue(w->table().fields()) : Value::array();
  });
  reg("__DBAPP", [](Args a) -> Value { return Value(static_cast<long long>(appendFrom(a[0].asString()))); });
  reg("RDDNAME", [](Args) -> Value { return driverName(); });
  reg("RDDLIST", [](Args) -> Value { return Value::array({Value(driverName())}); });
  reg("RDDSETDEFAULT", [](Args) -> Value { return driverName(); });
  reg("HEADER", [](Args) -> Value {
    WorkArea* w = currentArea();
    return w ? w->table().headerLength() : 0;
  });
  reg("RECSIZE", [](Args) -> Value {
    WorkArea* w = currentArea();
    return w ? w->table().recordLength() : 0;
  });
  reg("LUPDATE", [](Args) -> Value {
    WorkArea* w = currentArea();
    return w ? Value(w->table().lastUpdate()) : Value(Date{});
  });

  // ---- moving ----
  reg("DBGOTOP", [](Args) -> Value {
    if (auto* w = need("DBGOTOP")) w->goTop();
    return Value();
  });
  reg("DBGOBOTTOM", [](Args) -> Value {
    if (auto* w = need("DBGOBOTTOM")) w->goBottom();
    return Value();
  });
  reg("DBGOTO", [](Args a) -> Value {
    // Negative record numbers clamp to 0 before the unsigned conversion; DBRLOCK, DBRUNLOCK,
    // ORDKEYGOTO, __DBLOCATE and DBEVAL use the same clamp.
    if (auto* w = need("DBGOTO")) w->goTo(uint32_t(std::max<int64_t>(0, a[0].asInt())));
    return Value();
  });
  reg("DBSKIP", [](Args a) -> Value {
    auto* w = need("DBSKIP");
    // With no argument the skip is one record forward; with no table the answer is 0.
    return w ? Value(static_cast<long long>(w->skip(a.has(0) ? long(a[0].asInt()) : 1))) : Value(0);
  });
  reg("DBSEEK", [](Args a) -> Value {
    auto* w = need("DBSEEK");
    if (!w) return false;
    // A logical second argument overrides the soft-seek setting; anything else uses
    // settings().softseek.
    bool soft = a[1].isLogical() ? a[1].asBool() : settings().softseek;
    return w->seek(a[0], soft, a[2].asBool());
  });
  reg("FOUND", [](Args) -> Value { return currentArea() && currentArea()->found(); });
  // With no table open, EOF and BOF answer true, and FOUND answers false.
  reg("EOF", [](Args) -> Value { return !currentArea() || currentArea()->eof(); });
  reg("BOF", [](Args) -> Value { return !currentArea() || currentArea()->bof(); });
  reg("RECNO", [](Args) -> Value { return currentArea() ? Value(static_cast<long long>(currentArea()->recno())) : Value(0); });
  // One lambda is registered under both names, so RECCOUNT and LASTREC always agree; the key-count
  // and key-number pairs below share lambdas the same way.
  auto count = [](Args) -> Value {
    return currentArea() ? Value(static_cast<long long>(currentArea()->recCount())) : Value(0);
  };
  reg("RECCOUNT", count);
  reg("LASTREC", count);
  auto keyCount = [](Args) -> Value {
    return currentArea() ? Value(static_cast<long long>(currentArea()->keyCount())) : Value(0);
  };
  reg("ENGKEYCOUNT", keyCount);
  reg("ORDKEYCOUNT", keyCount);
  auto keyNo = [](Args) -> Value {
    return currentArea() ? Value(static_cast<long long>(currentArea()->keyNo())) : Value(0);
  };
  reg("ENGKEYNO", keyNo);
  reg("ORDKEYNO", keyNo);
  reg("ORDKEYVAL", [](Args) -> Value { return currentArea() ? currentArea()->keyValue() : Value(); });
  reg("ORDKEYGOTO", [](Args a) -> Value {
    auto* w = need("ORDKEYGOTO");
    return w && w->keyGoto(uint64_t(std::max<int64_t>(0, a[0].asInt())));
  });

  // ---- fields and records ----
  reg("FCOUNT", [](Args) -> Value { return currentArea() ? currentArea()->fieldCount() : 0; });
  reg("FIELDNAME", [](Args a) -> Value {
    WorkArea* w = currentArea();
    int i = int(a[0].asInt());
    // Field numbers are 1-based; 0, negative or past-the-end numbers answer an empty string
    // instead of raising.
    if (!w || i < 1 || i > w->fieldCount()) return std::string();
    return w->table().fields()[size_t(i - 1)].name;
  });
  // FIELD shares FIELDNAME's callable. This must follow FIELDNAME's registration, because the
  // lookup result is dereferenced without a check.
  registerFunction("FIELD", findFunction("FIELDNAME")->fn);
  reg("FIELDPOS", [](Args a) -> Value { return currentArea() ? currentArea()->fieldPos(a[0].asString()) : 0; });
  reg("FIELDGET", [](Args a) -> Value {
    auto* w = need("FIELDGET");
    return w ? w->fieldGet(int(a[0].asInt())) : Value();
  });
  reg("FIELDPUT", [](Args a) -> Value {
    auto* w = need("FIELDPUT");
    // A successful write answers the value written; a failed one answers nil.
    if (w && w->fieldPut(int(a[0].asInt()), a[1])) return a[1];
    return Value();
  });
  // Builds the attribute lambdas: 'T' answers the type as a one-character string, 'L' the length,
  // and any other letter the decimals. An out-of-range field answers "" for 'T' and 0 otherwise.
  auto fieldAttr = [](char what) {
    return [what](Args a) -> Value {
      WorkArea* w = currentArea();
      int i = int(a[0].asInt());
      if (!w || i < 1 || i > w->fieldCount()) return what == 'T' ? Value(std::string()) : Value(0);
      const FieldInfo& f = w->table().fields()[size_t(i - 1)];
      if (what == 'T') return std::string(1, f.type);
      return what == 'L' ? f.len : f.dec;
    };
  };
  reg("FIELDTYPE", fieldAttr('T'));
  reg("FIELDLEN", fieldAttr('L'));
  reg("FIELDDEC", fieldAttr('D'));
  reg("DBAPPEND", [](Args a) -> Value {
    auto* w = need("DBAPPEND");
    // A non-logical argument counts as true when passed to append.
    return w && w->append(a[0].isLogical() ? a[0].asBool() : true);
  });
  reg("DBDELETE", [](Args) -> Value {
    if (auto* w = need("DBDELETE")) w->deleteRecord();
    return Value();
  });
  reg("DBRECALL", [](Args) -> Value {
    if (auto* w = need("DBRECALL")) w->recall();
    return Value();
  });
  reg("DELETED", [](Args) -> Value { return currentArea() && currentArea()->deleted(); });
  auto pack = [](Args) -> Value {
    auto* w = need("PACK");
    return w && w->pack();
  };
  reg("__DBPACK", pack);
  reg("DBPACK", pack);
  auto zap = [](Args) -> Value {
    auto* w = need("ZAP");
    return w && w->zap();
  };
  reg("__DBZAP", zap);
  reg("DBZAP", zap);
  reg("DBCOMMIT", [](Args) -> Value {
    // Unlike the moving functions, commit without a table does nothing rather than raising.
    if (auto* w = currentArea()) w->commit();
    return Value();
  });
  reg("DBCOMMITALL", [](Args) -> Value {
    engine().commitAll();
    return Value();
  });

  // ---- locks ----
  reg("RLOCK", [](Args) -> Value {
    auto* w = need("RLOCK");
    return w && w->lockRecord(0, true);
  });
  reg("DBRLOCK", [](Args a) -> Value {
    auto* w = need("DBRLOCK");
    if (!w) return false;
    // With no record argument, the current record is locked the way RLOCK does it (second argument
    // true); a given record number passes false.
    if (!a.has(0)) return w->lockRecord(0, true);
    return w->lockRecord(uint32_t(std::max<int64_t>(0, a[0].asInt())), false);
  });
  reg("FLOCK", [](Args) -> Value {
    auto* w = need("FLOCK");
    return w && w->lockFile();
  });
  reg("DBUNLOCK", [](Args) -> Value {
    if (auto* w = currentArea()) w->unlock(0);
    return Value();
  });
  reg("DBRUNLOCK", [](Args a) -> Value {
    if (auto* w = currentArea()) w->unlock(uint32_t(std::max<int64_t>(0, a[0].asInt())));
    return Value();
  });
  reg("DBUNLOCKALL", [](Args) -> Value {
    engine().unlockAll();
    return Value();
  });
  reg("DBRLOCKLIST", [](Args) -> Value {
    std::vector<Value> v;
    if (auto* w = currentArea())
      for (uint32_t r : w->table().lockedRecords()) v.push_back(Value(static_cast<long long>(r)));
    return Value::array(std::move(v));
  });

  // ---- orders ----
  reg("ORDLISTADD", [](Args a) -> Value {
    auto* w = need("ORDLISTADD");
    if (!w || !w->orderListAdd(a[0].asString())) return false;
    // After the bag is added, a non-empty second argument moves focus to that tag by name.
    if (a[1].isString() && !a[1].asString().empty()) w->setOrder(w->orderNumber(a[1].asString()));
    return true;
  });
  reg("ORDLISTCLEAR", [](Args) -> Value {
    if (auto* w = currentArea()) w->orderListClear();
    return Value();
  });
  reg("ORDLISTREBUILD", [](Args) -> Value {
    auto* w = need("ORDLISTREBUILD");
    return w && w->reindex();
  });
  reg("ORDCONDSET", [](Args a) -> Value {
    auto* w = need("ORDCONDSET");
    if (!w) return false;
    // The whole pending condition is reset first, so a FOR or descending setting from an earlier
    // call cannot carry over. Only arguments 0, 1 and 10 are read.
    w->cond = WorkArea::CondSet{};
    w->cond.forText = a[0].asString();
    w->cond.forBlock = a[1].isBlock() ? a[1].asBlock() : nullptr;
    w->cond.descending = a[10].asBool();
    w->cond.active = true;
    return true;
  });
  reg("ORDCREATE", [](Args a) -> Value {
    auto* w = need("ORDCREATE");
    if (!w) return false;
    // The FOR condition is taken only while a pending ORDCONDSET is active; otherwise the new
    // order has none. The pending condition is not cleared here.
    std::string forText = w->cond.active ? w->cond.forText : std::string();
    BlockPtr forBlock = w->cond.active ? w->cond.forBlock : nullptr;
    return w->orderCreate(a[0].asString(), a[1].asString(), a[2].asString(), a[3].isBlock() ? a[3].asBlock() : nullptr,
                          a[4].asBool(), forText, forBlock, false);
  });
  reg("ORDSETFOCUS", [](Args a) -> Value {
    auto* w = currentArea();
    if (!w) return std::string();
    // The name is read before focus changes, so the previous order is answered. A number argument
    // is used directly, and anything else is looked up by name.
    std::string prev = w->orderName(w->order());
    if (a.has(0)) w->setOrder(a[0].isNumber() ? int(a[0].asInt()) : w->orderNumber(a[0].asString()));
    return prev;
  });
  reg("ORDNAME", [](Args a) -> Value {
    auto* w = currentArea();
    return w ? w->orderName(a.has(0) ? int(a[0].asInt()) : w->order()) : std::string();
  });
  reg("ORDKEY", [](Args a) -> Value {
    auto* w = currentArea();
    return w ? w->orderKey(orderArg(w, a[0])) : std::string();
  });
  reg("ORDFOR", [](Args a) -> Value {
    auto* w = currentArea();
    return w ? w->orderFor(orderArg(w, a[0])) : std::string();
  });
  reg("ORDBAGNAME", [](Args a) -> Value {
    auto* w = currentArea();
    return w ? w->orderBag(orderArg(w, a[0])) : std::string();
  });
  reg("ORDNUMBER", [](Args a) -> Value {
    auto* w = currentArea();
    return w ? (a.has(0) ? w->orderNumber(a[0].asString()) : w->order()) : 0;
  });
  reg("INDEXKEY", [](Args a) -> Value {
    auto* w = currentArea();
    // A missing or zero argument means the current order.
    return w ? w->orderKey(a.has(0) && a[0].asInt() ? int(a[0].asInt()) : w->order()) : std::string();
  });
  reg("INDEXORD", [](Args) -> Value { return currentArea() ? currentArea()->order() : 0; });
  reg("ORDCOUNT", [](Args) -> Value { return currentArea() ? currentArea()->orderCount() : 0; });
  reg("ORDDESCEND", [](Args a) -> Value {
    auto* w = currentArea();
    return w && w->orderDescending(orderArg(w, a[0]));
  });
  reg("ORDISUNIQUE", [](Args a) -> Value {
    auto* w = currentArea();
    return w && w->orderUnique(orderArg(w, a[0]));
  });
  reg("ORDSCOPE", [](Args a) -> Value {
    auto* w = currentArea();
    if (!w) return Value();
    int which = int(a[0].asInt());
    // Scope 2 sets both ends to the same value and answers the result of the bottom (1) setting.
    // Any value other than 1 or 2 sets the top, so 5 acts as 0.
    if (which == 2) {  // both
      w->setScope(0, a[1]);
      return w->setScope(1, a[1]);
    }
    return w->setScope(which == 1 ? 1 : 0, a[1]);
  });

  // ---- filters, relations, locate, eval ----
  reg("DBSETFILTER", [](Args a) -> Value {
    auto* w = need("DBSETFILTER");
    if (!w) return false;
    BlockPtr b = blockOrText(a[0], a[1]);
    // With neither a block nor non-empty text, the answer is false and the existing filter stays.
    // The text kept for DBFILTER is argument 1 only.
    if (!b) return false;
    return w->setFilter(b, a[1].isString() ? a[1].asString() : std::string());
  });
  reg("DBCLEARFILTER", [](Args) -> Value {
    if (auto* w = currentArea()) w->clearFilter();
    return Value();
  });
  reg("DBFILTER", [](Args) -> Value { return currentArea() ? currentArea()->filterText() : std::string(); });
  reg("DBSETRELATION", [](Args a) -> Value {
    auto* w = need("DBSETRELATION");
    if (!w) return false;
    int child = areaArg(a[0]);
    // The block may be null when neither argument gives one, and the relation text always comes
    // from argument 2.
    return w->setRelation(child, blockOrText(a[1], a[2]), a[2].asString());
  });
  reg("DBCLEARRELATION", [](Args) -> Value {
    if (auto* w = currentArea()) w->clearRelations();
    return Value();
  });
  reg("DBRELATION", [](Args a) -> Value {
    auto* w = currentArea();
    int i = int(a[0].asInt());
    // Relation numbers are 1-based; out of range answers "" here and 0 in DBRSELECT.
    if (!w || i < 1 || i > int(w->relations().size())) return std::string();
    return w->relations()[size_t(i - 1)].text;
  });
  reg("DBRSELECT", [](Args a) -> Value {
    auto* w = currentArea();
    int i = int(a[0].asInt());
    if (!w || i < 1 || i > int(w->relations().size())) return 0;
    return w->relations()[size_t(i - 1)].child;
  });
  reg("__DBLOCATE", [](Args a) -> Value {
    auto* w = need("__DBLOCATE");
    if (!w) return false;
    // Only argument 0 supplies the condition, compiled if it is text; the WHILE block is passed
    // only when argument 1 is a block.
    return w->locate(blockOrText(a[0], Value()), a[1].isBlock() ? a[1].asBlock() : nullptr, long(a[2].asInt()),
                     uint32_t(std::max<int64_t>(0, a[3].asInt())), a[4].asBool());
  });
  reg("__DBCONTINUE", [](Args) -> Value {
    auto* w = need("__DBCONTINUE");
    return w && w->locateContinue();
  });
  reg("DBEVAL", [](Args a) -> Value {
    auto* w = need("DBEVAL");
    // Without a block in argument 0 nothing is evaluated; the other blocks are optional and become
    // null when they are not blocks.
    if (!w || !a[0].isBlock()) return Value();
    w->eval(a[0].asBlock(), a[1].isBlock() ? a[1].asBlock() : nullptr, a[2].isBlock() ? a[2].asBlock() : nullptr,
            long(a[3].asInt()), uint32_t(std::max<int64_t>(0, a[4].asInt())), a[5].asBool());
    return Value();
  });
}

}  // namespace rt::dbf
