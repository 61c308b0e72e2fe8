#include "tables/varpubli.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "rt/compile.h"
#include "rt/error.h"
#include "rt/settings.h"
#include "rt/vars.h"
#include "shell/tpublic.h"

namespace rb {

using rt::Value;

namespace {

void civil(rt::Date d, int& y, int& m, int& day) {
  // Julian day number to Gregorian date.
  long a = d.jd + 32044;
  long b = (4 * a + 3) / 146097;
  long c = a - 146097 * b / 4;
  long dd = (4 * c + 3) / 1461;
  long e = c - 1461 * dd / 4;
  long mm = (5 * e + 2) / 153;
  day = int(e - (153 * mm + 2) / 5 + 1);
  m = int(mm + 3 - 12 * (mm / 10));
  y = int(100 * b + dd - 4800 + mm / 10);
}

std::string pad(int v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  std::string s = buf;
  return s.size() > size_t(width) ? s.substr(s.size() - width) : s;
}

Value newTPublic() { return Value(TPublic::create()); }

}  // namespace

rt::Date today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return Value::date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).asDate();
}

std::string dateText(rt::Date d) {
  const rt::Settings& s = rt::settings();
  std::string fmt = rt::upper(s.dateFormat);
  int y = 0, m = 0, day = 0;
  if (!d.empty()) civil(d, y, m, day);
  std::string out;
  for (size_t i = 0; i < fmt.size();) {
    auto run = [&](char c) {
      size_t n = 0;
      while (i + n < fmt.size() && fmt[i + n] == c) ++n;
      return n;
    };
    char c = fmt[i];
    size_t n = (c == 'D' || c == 'M' || c == 'Y') ? run(c) : 1;
    if (c == 'D') out += d.empty() ? std::string(n, ' ') : pad(day, int(n));
    else if (c == 'M') out += d.empty() ? std::string(n, ' ') : pad(m, int(n));
    else if (c == 'Y') {
      int w = (n >= 4 || s.century) ? 4 : int(n);
      out += d.empty() ? std::string(w, ' ') : pad(y, w);
    } else out += fmt[i];
    i += n;
  }
  return out;
}

std::string valueText(const Value& v) {
  switch (v.type()) {
    case rt::Type::Nil: return "NIL";
    case rt::Type::Logical: return v.asBool() ? ".T." : ".F.";
    case rt::Type::Number: {
      const rt::Number& n = v.asNumber();
      if (n.isInt) return std::to_string(n.i);
      int dec = n.dec == rt::Number::kSetDecimals ? rt::settings().decimals : n.dec;
      if (!std::isfinite(n.d)) return "***";
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", dec, n.d);
      return buf;
    }
    case rt::Type::Date: return dateText(v.asDate());
    case rt::Type::String: return v.asString();
    case rt::Type::Array: return "{ Array }";
    case rt::Type::Block: return v.asBlock() ? v.asBlock()->text() : "{|| ... }";
    case rt::Type::Object: return v.asObject() ? v.asObject()->className() : "NIL";
  }
  return {};
}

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
  declarePublic("G_FECHA", Value(dateText(today())));
  declarePublic("G_CAMINO", Value(""));
  declarePublic("NETER", Value(false));
  declarePublic("ODLGPRINC");
  declarePublic("ODLGMSG1");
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
  sendToObjectOrControl(rt::evalText(exprText.asString()), control, message, arg);
}

std::string eventInfo(const Value& event, const Value& params) {
  const char* nl = "\r\n";
  std::string s = "Event: " + valueText(event) + nl + "Params: " + nl;
  if (params.isArray() && params.asArray())
    for (const Value& p : params.asArray()->items) s += valueText(p) + nl;
  s += nl;
  return s;
}

}  // namespace rb
