// Registration of the report functions and the small routines without windows.
#include <filesystem>

#include "dbf/engine.h"
#include "kit/services.h"
#include "kit/winapi.h"
#include "reports/ejecutar.h"
#include "reports/gui.h"
#include "reports/pages.h"
#include "printing/rawport.h"
#include "reports/reports.h"
#include "reports/store.h"
#include "reports/textrep.h"
#include "rt/compile.h"
#include "rt/error.h"
#include "rt/files.h"
#include "rt/ops.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/netuse.h"
#include "tables/prompts.h"

namespace rb {

using rt::Args;
using rt::Value;
using rt::W;

// Copies the text without carriage returns or escape characters and stops at the first NUL byte,
// which is kept as the last character: "a\rb\0c" gives "ab\0".
std::string quitaChr(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\0') {
      out += c;
      break;
    }
    if (c != '\r' && c != '\x1B') out += c;
  }
  return out;
}

// Posts one message per byte to hWnd, or to the active window when hWnd is zero. The byte goes as
// the first message parameter, with code 258 for bytes above space and 256 for space and control
// bytes. Because the byte is unsigned, bytes from 128 up count as above space. SysRefresh runs
// after each post.
void uPostString(long long hWnd, const std::string& text) {
  kit::HWND h = hWnd ? hWnd : kit::GetActiveWindow();
  for (unsigned char c : text) {
    kit::PostMessage(h, c > ' ' ? 258 : 256, c, 0);
    kit::SysRefresh();
  }
}

namespace {

// Filesystem errors land in ec, so a missing or unreadable path simply gives false.
bool isFile(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(rt::hostPath(p), ec);
}

Value strings(const std::vector<std::string>& v) {
  std::vector<Value> out;
  for (const auto& s : v) out.emplace_back(s);
  return Value::array(out);
}
std::vector<std::string> stringsOf(const Value& a) {
  std::vector<std::string> v;
  if (a.isArray())
    for (const Value& e : a.asArray()->items) v.push_back(e.asString());
  return v;
}

}  // namespace

// Each of the first two steps runs only when its file is missing. The three-field table is
// created, then the POSIC index is built with the table opened with the third netUse flag set.
// After that the table is reopened with that flag clear, the index attached and MIBROWSEG run by
// name. Any failed create or open returns at once.
void makeFinfPr() {
  using rt::dbf::engine;
  if (!isFile("ZQInfPr.Ini")) {
    std::vector<rt::dbf::FieldInfo> f = {{"POSIC", 'C', 5, 0}, {"DESCRIPC", 'C', 60, 0}, {"ACTION", 'C', 70, 0}};
    if (!engine().create("ZQInfPr.Ini", f)) return;
  }
  if (!isFile("zqInfPx1.cdx")) {
    if (!netUse("ZQInfPr.Ini", "ZQInfPr", true, true)) return;
    rt::dbf::currentArea()->orderCreate("zqInfPx1.cdx", "Posicion", "_Field->Posic", nullptr, false, "", nullptr, false);
    engine().close(0);
  }
  if (!netUse("ZQInfPr.Ini", "ZQInfPr", false, true)) return;
  rt::dbf::currentArea()->orderListAdd("zqInfPx1.cdx");
  rt::callFunction("MIBROWSEG", std::vector<Value>{Value(W("Inclusión de Informes en Maestro de Informes"))});
  engine().close(0);
}

// Scans from the top for the first record whose POSIC equals position, compared as fieldGet
// returns it, without trimming, and evaluates that record's ACTION text.
void centroImpr(const std::string& position) {
  using rt::dbf::engine;
  int prev = engine().current();
  std::string action;
  bool found = false;
  if (netUse("ZQInfPr.Ini", getNewAlias("ZQP"), true, true)) {
    rt::dbf::WorkArea* w = rt::dbf::currentArea();
    if (isFile("zqInfPx1.cdx")) w->orderListAdd("zqInfPx1.cdx");
    int pp = w->fieldPos("POSIC"), pa = w->fieldPos("ACTION");
    for (w->goTop(); !w->eof(); w->skip(1))
      if (w->fieldGet(pp).asString() == position) {
        found = true;
        action = w->fieldGet(pa).asString();
        break;
      }
    engine().close(0);
  }
  // The caller's area is reselected before the action runs, so the action works on the caller's
  // tables, and again afterward in case the action selected another area.
  engine().select(prev);
  if (found) {
    Value a = rt::evalText(action);
    rt::evalIfBlock(a);
  } else {
    prompts().msgInfo("NO encontrada", "");
  }
  engine().select(prev);
}

void prtEject() {
  RawPort& p = printerPort();
  if (!p.isOpen()) p.open();
  p.write("\f");
}

// Ends the job with a form feed, then closes the port. A failure shows the port's own error text,
// or a fixed message when that text is empty, and returns false.
bool prtCloseRaw() {
  RawPort& p = printerPort();
  if (!p.isOpen()) p.open();
  p.write("\f");
  std::string err;
  if (!closePrinterPort(&err)) {
    prompts().msgStop(err.empty() ? W("No se pudo imprimir en el puerto de impresión.") : err, W("Atención....."));
    return false;
  }
  prompts().msgInfo(W("Impresión terminada..."), W("Información"));
  return true;
}

void registerReportsFunctions() {
  // The static flag makes later calls return at once, so each name is registered only once. The
  // printer port is installed before any printing function is registered.
  static bool done = false;
  if (done) return;
  done = true;
  installPrinterPort();
  auto reg = [](const char* n, rt::NativeFn f) { rt::registerFunction(n, std::move(f)); };

  reg("EJECUTAR", [](Args a) {
    ejecutar(a[0].asString(), a[1]);
    return Value();
  });
  // ---- store and manager ----
  reg("INCLUIR", [](Args a) { return Value(incluir(a[0].asString())); });
  reg("EXTRAER", [](Args a) { return Value(extraer(a[0].asString())); });
  reg("VACIAR", [](Args) { return Value(vaciar()); });
  // A stub returning nil; makeFinfPr and INCINFAD reach it by name through callFunction, so
  // whatever is registered under this name is what runs.
  reg("MIBROWSEG", [](Args) { return Value(); });
  reg("MAKEFINFPR", [](Args) {
    makeFinfPr();
    return Value();
  });
  reg("CENTROIMPR", [](Args a) {
    centroImpr(a[0].asString());
    return Value();
  });
  reg("INCINFAD", [](Args) {
    std::string file = rt::getVar("ZQINFAD").asString();
    if (netUse(file, "INFORADIC", false, true)) {
      rt::callFunction("MIBROWSEG", std::vector<Value>{Value(W("Inclusión de Informes en Maestro de Informes"))});
      rt::dbf::engine().close(0);
    }
    return Value();
  });
  // ---- pages and filter ----
  reg("INFORM1", [](Args a) {
    inform1(a[0].asString());
    return Value();
  });
  reg("IMPFAC", [](Args a) {
    impfac(a[0], a[1].asString());
    return Value();
  });
  reg("ACTLZPARAM", [](Args a) { return actlzParam(a); });
  reg("PONEINDEX", [](Args a) {
    // The item is nAt when the second argument is an object, otherwise its number; the first
    // argument is never read.
    int item = 0;
    if (a[1].isObject()) item = int(a[1].asObject()->get("nAt").asInt());
    else item = int(a[1].asInt());
    poneIndex(item, a[2]);
    return Value();
  });
  reg("ACTUACDATO", [](Args a) {
    // The order is the fourth argument when numeric, else nAt of an object second argument, else
    // 0. The key is returned and also written back to by-reference argument 0, and the text as it
    // stands after actuacDato is written back to argument 2.
    int order = 0;
    if (a[3].isNumber()) order = int(a[3].asInt());
    else if (a[1].isObject()) order = int(a[1].asObject()->get("nAt").asInt());
    std::string text = a[2].isString() ? a[2].asString() : std::string();
    Value key = actuacDato(order, text);
    rt::setByRef(0, key);
    rt::setByRef(2, Value(text));
    return key;
  });
  reg("ULTIMNOMI", [](Args a) {
    // Only a nil or empty first argument is replaced, by an empty date; DFECHDESDE is reset only
    // when that variable exists.
    if (a[0].isNil() || rt::isEmptyValue(a[0])) rt::setByRef(0, Value(rt::Date{}));
    if (rt::varExists("DFECHDESDE")) rt::setVar("DFECHDESDE", Value(rt::Date{}));
    return Value();
  });
  reg("CABEZAINF", [](Args a) {
    // CDIRRPO and the argument are joined with no separator, so CDIRRPO must carry its own
    // trailing one.
    ejecutar(rt::getVar("CDIRRPO").asString() + a[0].asString());
    return Value();
  });
  reg("LIMPIAMEM", [](Args) { return Value(); });
  // ---- small routines ----
  reg("QUITACHR", [](Args a) { return Value(quitaChr(a[0].asString())); });
  reg("UPOSTSTRING", [](Args a) {
    uPostString(a[0].asInt(), a[1].asString());
    return Value();
  });
  // ---- text reports ----
  reg("LISDIR", [](Args a) { return Value(lisDir(a[0].asString())); });
  // A negative count is raised to 0 before the size_t conversion, so -3 gives 0 rather than a huge
  // count.
  reg("SALTOS", [](Args a) { return Value((long long)saltos(a[0].asString(), size_t(std::max<int64_t>(0, a[1].asInt())))); });
  reg("LIMPIA", [](Args a) {
    std::string s = limpia(a[0].asString());
    rt::setByRef(0, Value(s));
    return Value(s);
  });
  reg("DECODE", [](Args a) { return Value(decode(a[0].asString(), codeTable())); });
  reg("HACECONTROL", [](Args a) { return strings(haceControl(a[0].asString(), scriptPrintState())); });
  reg("UNEACONT", [](Args a) { return strings(uneaCont(stringsOf(a[0]), scriptPrintState())); });
  reg("HAYLINEAS", [](Args a) { return Value(hayLineas(a[0].asString())); });
  reg("HACEBASE", [](Args) { return Value(); });
  reg("PRT_EJECT", [](Args) {
    prtEject();
    return Value();
  });
  registerReportWindows();
  registerPrintRoutines();
}

}  // namespace rb
