/*
 * Implements the general script helpers: expression evaluation, loops, prompts, safe division,
 * named static values and progress meters. It also provides record filling from arrays, other
 * areas or variables, and appending fixed-width text lines. Prompts go through prompts(), so the
 * scripted implementation stands in for dialogs when installed. A progress meter is either the
 * dialog's meter, run through msgMeter, or a pair of script objects adapted by ObjectMeter.
 * MeterLink exposes a dialog meter to script blocks as an object.
 */
#include "tables/utils.h"

#include <utility>
#include <vector>

#include "dbf/engine.h"
#include "rt/compile.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/object.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/loaders.h"
#include "tables/netuse.h"
#include "tables/varpubli.h"

namespace rb {

using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

Value evalua(const Value& text) {
  std::string t = text.asString();
  // Blank or whitespace-only text evaluates to true, so an empty condition passes.
  if (t.find_first_not_of(" \t\r\n") == std::string::npos) return Value(true);
  return rt::evalText(t);
}

void ciclo(const std::string& body, const std::string& cond) {
  rt::BlockPtr c = rt::compile(cond);
  rt::BlockPtr b = rt::compile(body);
  // If either text fails to compile nothing runs; the condition is tested before each pass, so a
  // false start runs the body zero times.
  if (!c || !b) return;
  while ((*c)().asBool()) (*b)();
}

std::string decis(const std::string& question) { return prompts().yesNo(question) ? "S" : "N"; }

int pare(const std::string& text) {
  prompts().alert(text, {"&Aceptar"}, rt::W("Atención.....!!!"), 1);
  return 0;
}

void zqBell() {
  prompts().tone(125, 1);
  prompts().tone(300, 1);
}

Value msgMeter(const std::function<Value(Meter&)>& action, const std::string& text, const std::string& title) {
  return prompts().runMeter(action, text, title);
}

Value divZero(const Value& a, const Value& b) {
  // A zero divisor yields 0 instead of an error; 7 / 2 gives 3.5 under the decimals setting.
  if (b.asDouble() == 0) return Value(0);
  double r = a.asDouble() / b.asDouble();
  return Value::num(r, rt::Number::kSetDecimals);
}

namespace {
// A process-wide list of named values, searched linearly and kept in insertion order.
std::vector<std::pair<std::string, Value>>& registry() {
  static std::vector<std::pair<std::string, Value>> r;
  return r;
}

// Values of any other type get 'U', so they only match a field whose type letter is 'U'.
char letterOf(const Value& v) {
  switch (v.type()) {
    case rt::Type::String: return 'C';
    case rt::Type::Number: return 'N';
    case rt::Type::Date: return 'D';
    case rt::Type::Logical: return 'L';
    default: return 'U';
  }
}
}  // namespace

Value estatica(const Value& name, const Value& value) {
  std::string key = rt::upper(name.asString());
  for (auto& [k, v] : registry())
    if (k == key) {
      Value prev = v;
      // A NIL value only reads; the previous value is returned, and a name's first call stores the
      // value and returns NIL.
      if (!value.isNil()) v = value;
      return prev;
    }
  registry().push_back({key, value});
  return Value();
}

// Fills the record value by value: each value goes to the first remaining field of the same type
// letter, and that field is then dropped. With fields C, N, C and values {"x", 3, "y"}, "x" fills
// the first C field, 3 the N field and "y" the second C field.
void areg(const Value& source, bool noAppend) {
  WorkArea* w = rt::dbf::currentArea();
  if (!w) return;
  if (!source.isArray() && !source.isString()) return;
  std::vector<rt::dbf::FieldInfo> structure = w->table().fields();
  // With noAppend the current record is overwritten instead of a new one being appended.
  if (!noAppend) w->append(true);
  std::vector<Value> values;
  if (source.isArray()) {
    values = source.asArray()->items;
  } else if (source.asString().size() > 1) {
    int other = engine().areaOf(source.asString());
    if (WorkArea* o = engine().area(other)) {
      structure = o->table().fields();
      for (int i = 1; i <= o->fieldCount(); ++i) values.push_back(o->fieldGet(i));
    }
  } else {
    const std::string prefix = source.asString();
    for (const auto& f : w->table().fields()) {
      std::string var = prefix + f.name;
      if (rt::varExists(var)) values.push_back(rt::getVar(var));
    }
  }
  proteger(0);
  for (const Value& v : values) {
    char letter = letterOf(v);
    for (auto it = structure.begin(); it != structure.end(); ++it) {
      if (it->type != letter) continue;
      int pos = w->fieldPos(it->name);
      // Fields taken from another area whose names are missing here give position 0; they are
      // skipped but still dropped from the candidates.
      if (pos > 0) w->fieldPut(pos, v);
      structure.erase(it);
      break;
    }
  }
  desproteger();
}

long dbAppSdf(const std::string& file) {
  WorkArea* w = rt::dbf::currentArea();
  if (!w) return 0;
  std::string data;
  if (!rt::readWholeFile(file, data)) return 0;
  while (!data.empty() && (data.back() == ' ' || data.back() == '\x1a')) data.pop_back();
  const auto& fields = w->table().fields();
  long n = 0;
  size_t p = 0;
  // Each CRLF-ended line becomes a new record cut by field widths: with widths 3 and 5, "abcdefgh"
  // gives "abc" and "defgh". A short line leaves later fields unset; lone LF does not split lines.
  while (p < data.size()) {
    size_t e = data.find("\r\n", p);
    std::string line = data.substr(p, e == std::string::npos ? std::string::npos : e - p);
    p = e == std::string::npos ? data.size() : e + 2;
    w->append(true);
    size_t at = 0;
    for (size_t i = 0; i < fields.size() && at < line.size(); ++i) {
      w->fieldPut(int(i) + 1, Value(line.substr(at, size_t(fields[i].len))));
      at += size_t(fields[i].len);
    }
    w->unlock(0);
    ++n;
  }
  return n;
}

bool vacio() {
  WorkArea* w = rt::dbf::currentArea();
  // No current area counts as empty, and the notice is shown as well.
  if (w && !w->eof()) return false;
  prompts().msgInfo("<<< Archivo sin registros >>>", rt::W("Atención......"));
  return true;
}

void checkArray(const Value& list, const Value& column, const Value& title) {
  if (!list.isArray() || list.asArray()->items.empty()) return;
  std::string text;
  if (title.isString() && !title.asString().empty()) text = title.asString() + "\r\n";
  for (const auto& item : list.asArray()->items) {
    Value v = item;
    if (column.isNumber() && item.isArray()) {
      size_t c = size_t(column.asInt());
      const auto& row = item.asArray()->items;
      // Columns are 1-based; an out-of-range column shows as "NIL".
      v = c >= 1 && c <= row.size() ? row[c - 1] : Value();
    }
    text += valueText(v) + "\r\n";
  }
  prompts().msgInfo(text, rt::W("Atención"));
}

namespace {
// What MSGMETER's action receives for the meter and the label in scripts.
class MeterLink : public rt::Object {
 public:
  // Holds a plain pointer to the meter, so the object is usable only while the action runs; the
  // class's methods are defined once, on first use.
  explicit MeterLink(Meter& m) : m_(&m) {}
  const rt::ClassInfo& classInfo() const override {
    static rt::ClassDef<MeterLink> d("TVMETER");
    static bool init = [] {
      d.method("SetTotal", [](MeterLink& s, rt::Args a) { s.m_->setTotal(a[0].asDouble()); return Value(); });
      d.method("Set", [](MeterLink& s, rt::Args a) { s.m_->set(a[0].asDouble()); return Value(); });
      d.method("SetText", [](MeterLink& s, rt::Args a) { s.m_->setText(a[0].asString()); return Value(); });
      return true;
    }();
    (void)init;
    return d.info();
  }
 private:
  Meter* m_;
};
}  // namespace

namespace {
// A meter and a progress text given as objects.
class ObjectMeter : public Meter {
 public:
  ObjectMeter(Value meter, Value text) : meter_(std::move(meter)), text_(std::move(text)) {}
  void setTotal(double t) override { send(meter_, "SetTotal", Value(t)); }
  void set(double v) override { send(meter_, "Set", Value(v)); }
  void setText(const std::string& t) override { send(text_, "SetText", Value(t)); }

 private:
  static void send(const Value& target, const char* msg, Value arg) {
    // Messages to a NIL or non-object target are dropped without error.
    if (target.isObject() && target.asObject()) sendIfKnown(target, msg, rt::Args(&arg, 1));
  }
  Value meter_, text_;
};
}  // namespace

Value withMeter(const Value& meter, const Value& text, const std::function<Value(Meter&)>& action,
                const std::string& dialogText, const std::string& title) {
  // Any non-object meter falls back to the dialog meter with dialogText and title.
  if (!meter.isObject()) return msgMeter(action, dialogText, title);
  ObjectMeter m(meter, text);
  return action(m);
}

void registerUtilsFunctions() {
  using rt::Args;
  rt::registerFunction("EVALUA", [](Args a) { return evalua(a[0]); });
  rt::registerFunction("CICLO", [](Args a) { ciclo(a[0].asString(), a[1].asString()); return Value(); });
  rt::registerFunction("DECIS", [](Args a) { return Value(decis(a[0].asString())); });
  rt::registerFunction("PARE", [](Args a) { return Value(pare(a[0].asString())); });
  rt::registerFunction("ZQBELL", [](Args) { zqBell(); return Value(); });
  rt::registerFunction("MSGMETER", [](Args a) {
    Value action = a[0];
    auto run = [action](Meter& m) {
      if (!action.isBlock()) return Value();
      // The dialog's own meter, label and window; without a window, one link stands for both.
      // The end flag goes by value: a block's parameters take no references in this runtime.
      Value objects = m.scriptObjects();
      if (objects.isArray() && objects.asArray()->items.size() == 3) {
        const auto& o = objects.asArray()->items;
        return action.asBlock()->call(rt::Args(std::vector<Value>{o[0], o[1], o[2], Value(false)}));
      }
      auto link = std::make_shared<MeterLink>(m);
      return action.asBlock()->call(rt::Args(std::vector<Value>{Value(link), Value(link), Value(), Value(false)}));
    };
    // Missing or non-string text and title take the default wording.
    return msgMeter(run, a[1].isString() ? a[1].asString() : "Procesando...",
                    a[2].isString() ? a[2].asString() : "Por favor espere");
  });
  rt::registerFunction("DIV_ZERO", [](Args a) { return divZero(a[0], a[1]); });
  rt::registerFunction("ESTATICA", [](Args a) { return estatica(a[0], a[1]); });
  // Any second argument, whatever its value, turns appending off.
  rt::registerFunction("AREG", [](Args a) { areg(a[0], a.has(1)); return Value(); });
  rt::registerFunction("DBAPPSDF", [](Args a) { return Value(dbAppSdf(a[0].asString())); });
  rt::registerFunction("VACIO", [](Args) { return Value(vacio()); });
  rt::registerFunction("CHECKARRAY", [](Args a) { checkArray(a[0], a[1], a[2]); return Value(); });
  // Registered so scripts can call it; it does nothing and returns NIL.
  rt::registerFunction("DBFDBT", [](Args) { return Value(); });
}

}  // namespace rb
