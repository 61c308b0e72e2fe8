/*
 * Declares the program's public variables with their starting values and formats any value as
 * display text. It also sends a message to a script object, or to one of its numbered controls,
 * given as an object or as expression text. envMsgObj evaluates the text and hands the result to
 * sendToObjectOrControl. Bad arguments raise an argument error that carries all four arguments.
 */
#include "tables/varpubli.h"

#include <cmath>
#include <ctime>

#include "rt/clock.h"
#include "rt/compile.h"
#include "rt/error.h"
#include "rt/ops.h"
#include "rt/vars.h"
#include "shell_state/tpublic.h"

namespace rb {

using rt::Value;

namespace {

Value newTPublic() { return Value(TPublic::create()); }

rt::Date systemDate() {
  std::tm tm = rt::localTime();
  // tm counts years from 1900 and months from 0, hence the offsets.
  return Value::date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).asDate();
}

}  // namespace

std::string valueText(const Value& v) {
  switch (v.type()) {
    case rt::Type::Nil: return "NIL";
    case rt::Type::Logical: return v.asBool() ? ".T." : ".F.";
    // Integers print plainly, infinities and NaN as "***", and other numbers in fixed form with
    // their own decimal count.
    case rt::Type::Number: {
      const rt::Number& n = v.asNumber();
      if (n.isInt) return std::to_string(n.i);
      if (!std::isfinite(n.d)) return "***";
      return rt::formatFixed(n.d, rt::numDecimals(n));
    }
    case rt::Type::Date: return rt::dtoc(v.asDate());
    case rt::Type::String: return v.asString();
    case rt::Type::Array: return "{ Array }";
    case rt::Type::Block: return v.asBlock() ? v.asBlock()->text() : "{|| ... }";
    case rt::Type::Object: return v.asObject() ? v.asObject()->className() : "NIL";
  }
  return {};
}

// Lists the same names in the same order as varPublicas declares them.
const std::vector<std::string_view>& publicGlobalNames() {
  static const std::vector<std::string_view> names = {
      "OWND", "_FORM", "G_FECHA", "G_CAMINO", "NETER", "ODLGPRINC", "ODLGMSG1",
      "AASEGURAD", "AASEGURAD2", "AASEGURADOPC", "AASEGURADOPC2",
      "ACLASES", "ACLASES2", "ASERVICIO", "ASERVICIO2", "ACARRTIPO", "ACARRTIPO2",
      "ATIPINGRE", "ATIPINGRE2", "OAPEJEC", "ORESMON", "G_EMPRESA", "MPREVW",
      "OINFVEH", "OINFPRO", "OINFCON", "OINFEGR", "OINFING", "ODATPROP", "OGRAFIC1", "OACTIVEX",
      "COLORMENUPRC", "COLOROFFINF", "OSAYM0", "OSAYMINF1", "OABMPS", "OBMPFONDO1"};
  return names;
}

void varPublicas() {
  using rt::declarePublic;
  declarePublic("OWND");
  declarePublic("_FORM", Value::array({Value("EXT")}));
  // G_FECHA holds today's date as text, not as a date value.
  declarePublic("G_FECHA", Value(rt::dtoc(systemDate())));
  declarePublic("G_CAMINO", Value(""));
  declarePublic("NETER", Value(false));
  declarePublic("ODLGPRINC");
  declarePublic("ODLGMSG1");
  // Each name gets its own empty array.
  for (const char* n : {"AASEGURAD", "AASEGURAD2", "AASEGURADOPC", "AASEGURADOPC2", "ACLASES", "ACLASES2",
                        "ASERVICIO", "ASERVICIO2", "ACARRTIPO", "ACARRTIPO2", "ATIPINGRE", "ATIPINGRE2"})
    declarePublic(n, Value::array());
  auto apejec = TPublic::create();
  apejec->add("nLinEjec", 0);
  declarePublic("OAPEJEC", Value(apejec));
  auto resmon = TPublic::create();
  for (const char* n : {"nTop", "nLeft", "nAncho", "nAlto"}) resmon->add(n, 0);
  declarePublic("ORESMON", Value(resmon));
  declarePublic("G_EMPRESA", Value("Brunelvast - Rodavantis"));
  declarePublic("MPREVW", Value(true));
  // newTPublic gives each name its own object, so none are shared.
  for (const char* n : {"OINFVEH", "OINFPRO", "OINFCON", "OINFEGR", "OINFING", "ODATPROP", "OGRAFIC1"})
    declarePublic(n, newTPublic());
  declarePublic("OACTIVEX", Value());
  declarePublic("COLORMENUPRC");
  declarePublic("COLOROFFINF");
  declarePublic("OSAYM0");
  declarePublic("OSAYMINF1");
  declarePublic("OABMPS", newTPublic());
  declarePublic("OBMPFONDO1");
}

void sendToObjectOrControl(const Value& target, const Value& control, const Value& message, const Value& arg) {
  rt::ObjectPtr obj = target.asObject();
  if (!obj || !message.isString()) {
    Value a[] = {target, control, message, arg};
    rt::raiseArg("ENVMSGOBJ", rt::Args(a, 4));
    return;
  }
  if (!control.isNil()) {
    Value controls = obj->send("ACONTROLS");
    const rt::ArrayPtr& list = controls.asArray();
    int64_t n = control.asInt();
    // control is a 1-based index into the object's ACONTROLS array: 2 selects its second element.
    // Non-numbers, out-of-range indexes and non-object entries raise "Control not found".
    if (!control.isNumber() || !list || n < 1 || n > int64_t(list->items.size()) ||
        !list->items[size_t(n - 1)].asObject()) {
      Value a[] = {target, control, message, arg};
      rt::raiseArg("ENVMSGOBJ", rt::Args(a, 4), "Control not found");
      return;
    }
    obj = list->items[size_t(n - 1)].asObject();
  }
  obj->send(message.asString(), rt::Args(&arg, 1));
}

void envMsgObj(const Value& exprText, const Value& control, const Value& message, const Value& arg) {
  if (!exprText.isString()) {
    Value a[] = {exprText, control, message, arg};
    rt::raiseArg("ENVMSGOBJ", rt::Args(a, 4));
    return;
  }
  // The target comes from evaluating the text, for example a public variable's name.
  sendToObjectOrControl(rt::evalText(exprText.asString()), control, message, arg);
}

std::string eventInfo(const Value& event, const Value& params) {
  const char* nl = "\r\n";
  // Event "CLICK" with params {1, .T.} gives "Event: CLICK", "Params: ", "1", ".T." and a final
  // empty line, each ended by CRLF.
  std::string s = "Event: " + valueText(event) + nl + "Params: " + nl;
  if (params.isArray() && params.asArray())
    for (const Value& p : params.asArray()->items) s += valueText(p) + nl;
  s += nl;
  return s;
}

}  // namespace rb
