// TPrinter's members for scripts, and the registration of the printing module.
#include "kit/gdi.h"
#include "kit/services.h"
#include "printing/metafile.h"
#include "printing/preview.h"
#include "printing/printer.h"
#include "printing/rawport.h"
#include "printing/report.h"
#include "state.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "tables/errorsys.h"

using rt::Args;
using rt::Value;

namespace rb {

namespace {
// Every font argument of the TPRINTER methods below (Say, CmSay, InchSay, GetTextWidth,
// GetTextHeight, SetFont) goes through here as an as<kit::TFont>() conversion of the script value.
kit::TFontPtr fontArg(const Value& v) { return v.as<kit::TFont>(); }
// Builds the two-element script array {first, second} that the coordinate conversions return, so a
// script reads the results as element 1 and element 2.
Value pair(std::pair<double, double> p) { return Value::array({Value(p.first), Value(p.second)}); }
// A string passes unchanged and nil becomes the empty string. Any other value goes through
// rt::displayForm, so a script can hand Say or GetTextWidth a number or another non-string without
// converting it first.
std::string text(const Value& v) { return v.isString() ? v.asString() : v.isNil() ? "" : rt::displayForm(v); }
}  // namespace

// The script class TPRINTER: its data members and methods over the C++ object, set up once.
rt::ClassInfo& TPrinter::ci() {
  // The class definition is a function-local static, so every call to ci() builds on and returns
  // the same definition.
  static rt::ClassDef<TPrinter> d("TPRINTER");
  // Guards the registration chain so members are added on the first call only.
  static bool done = false;
  if (!done) {
    // The flag is set before the chain runs, so a call to ci() made while the chain is still
    // running does not register the members a second time.
    done = true;
    // Each var binds a script data member to the C++ field of the same object, so reads and writes
    // from script act directly on TPrinter's state.
    d.var("oFont", &TPrinter::oFont).var("hDC", &TPrinter::hDC).var("hDCOut", &TPrinter::hDCOut)
        .var("cDir", &TPrinter::cDir).var("cDocument", &TPrinter::cDocument).var("cModel", &TPrinter::cModel)
        .var("nPage", &TPrinter::nPage).var("nXOffset", &TPrinter::nXOffset).var("nYOffset", &TPrinter::nYOffset)
        .var("nPad", &TPrinter::nPad).var("nOrient", &TPrinter::nOrient).var("lMeta", &TPrinter::lMeta)
        .var("lStarted", &TPrinter::lStarted).var("lModified", &TPrinter::lModified).var("lPrvModal", &TPrinter::lPrvModal)
        .prop("aMeta", [](TPrinter& s) {
          // aMeta is exposed through a getter that builds a new array on each read, so adding or
          // removing entries in that array from script leaves the C++ vector unchanged.
          std::vector<Value> v;
          for (auto& f : s.aMeta) v.push_back(Value(f));
          return Value::array(v);
        })
        .method("New", [](TPrinter& s, Args a) {
          // The document name defaults to "Informe" only when argument 0 is absent. Arguments 1, 2
          // and 4 are read as booleans and argument 3 is passed on as a raw value. Returning the
          // object itself lets a script chain TPRINTER():New(...).
          s.Init(a.has(0) ? a[0].asString() : "Informe", a[1].asBool(), a[2].asBool(), a[3], a[4].asBool());
          return Value(rt::ObjectPtr(s.shared_from_this()));
        })
        .method("StartPage", [](TPrinter& s, Args) { s.StartPage(); return Value(); })
        .method("EndPage", [](TPrinter& s, Args) { s.EndPage(); return Value(); })
        .method("End", [](TPrinter& s, Args) { s.End(); return Value(); })
        .method("Rebuild", [](TPrinter& s, Args) { s.Rebuild(); return Value(); })
        .method("Preview", [](TPrinter& s, Args) { s.Preview(); return Value(); })
        .method("Say", [](TPrinter& s, Args a) {
          // Row and column are truncated to int. The text goes through text(), argument 4 is read
          // as an int, and arguments 5 to 7 are passed on untouched for Say to interpret.
          s.Say(int(a[0].asInt()), int(a[1].asInt()), text(a[2]), fontArg(a[3]), int(a[4].asInt()), a[5], a[6], a[7]);
          return Value();
        })
        .method("CmSay", [](TPrinter& s, Args a) {
          // Takes the same argument layout as Say, but the two coordinates stay doubles so they
          // can be fractional.
          s.CmSay(a[0].asDouble(), a[1].asDouble(), text(a[2]), fontArg(a[3]), int(a[4].asInt()), a[5], a[6], a[7]);
          return Value();
        })
        .method("InchSay", [](TPrinter& s, Args a) {
          s.InchSay(a[0].asDouble(), a[1].asDouble(), text(a[2]), fontArg(a[3]), int(a[4].asInt()), a[5], a[6], a[7]);
          return Value();
        })
        .method("SayBitmap", [](TPrinter& s, Args a) {
          // Position and the two int arguments are truncated. Arguments 2 and 5 are handed over as
          // raw values for SayBitmap to interpret.
          s.SayBitmap(int(a[0].asInt()), int(a[1].asInt()), a[2], int(a[3].asInt()), int(a[4].asInt()), a[5]);
          return Value();
        })
        .method("SayImage", [](TPrinter& s, Args a) {
          // Takes the same argument layout as SayBitmap.
          s.SayImage(int(a[0].asInt()), int(a[1].asInt()), a[2], int(a[3].asInt()), int(a[4].asInt()), a[5]);
          return Value();
        })
        .method("SetPos", [](TPrinter& s, Args a) { s.SetPos(int(a[0].asInt()), int(a[1].asInt())); return Value(); })
        .method("Line", [](TPrinter& s, Args a) {
          // Four int coordinates followed by a pen taken from argument 4 through as<kit::TPen>().
          s.Line(int(a[0].asInt()), int(a[1].asInt()), int(a[2].asInt()), int(a[3].asInt()), a[4].as<kit::TPen>());
          return Value();
        })
        .method("Box", [](TPrinter& s, Args a) {
          // Same argument layout as Line, for a rectangle outline.
          s.Box(int(a[0].asInt()), int(a[1].asInt()), int(a[2].asInt()), int(a[3].asInt()), a[4].as<kit::TPen>());
          return Value();
        })
        .method("FillRect", [](TPrinter& s, Args a) {
          // The static empty vector lets the reference below bind to something in both branches
          // without copying the script array.
          static const std::vector<Value> none;
          // A non-array argument behaves like an empty array, so the method then draws nothing.
          const auto& it = a[0].isArray() ? a[0].asArray()->items : none;
          // Needs at least four elements, and fewer means nothing is drawn. The elements are used
          // in the order 1, 0, 3, 2: a script array {10, 20, 110, 220} becomes the RECT
          // initializer {20, 10, 220, 110}. The brush comes from argument 1.
          if (it.size() >= 4)
            s.FillRect(kit::RECT{int(it[1].asInt()), int(it[0].asInt()), int(it[3].asInt()), int(it[2].asInt())},
                       a[1].as<kit::TBrush>());
          // FillRect always returns nil, whether or not it drew.
          return Value();
        })
        .method("ImportWMF", [](TPrinter& s, Args a) { s.ImportWMF(a[0].asString(), a.has(1) ? a[1].asBool() : true); return Value(); })
        .method("ImportRAW", [](TPrinter& s, Args a) { s.ImportRAW(a[0].asString()); return Value(); })
        .method("CharSay", [](TPrinter& s, Args a) { s.CharSay(int(a[0].asInt()), int(a[1].asInt()), text(a[2])); return Value(); })
        .method("CharWidth", [](TPrinter& s, Args) { return Value(s.CharWidth()); })
        .method("CharHeight", [](TPrinter& s, Args) { return Value(s.CharHeight()); })
        .method("Cmtr2Pix", [](TPrinter& s, Args a) {
          // Both arguments are read as doubles before the conversion.
          auto p = s.Cmtr2Pix(a[0].asDouble(), a[1].asDouble());
          // The two results go back through the by-reference arguments 0 and 1 and are also
          // returned as an array, so a caller can use either style.
          rt::setByRef(0, Value(p.first)), rt::setByRef(1, Value(p.second));
          return pair(p);
        })
        .method("Inch2Pix", [](TPrinter& s, Args a) {
          // Follows the same pattern as Cmtr2Pix: by-reference results plus a returned pair.
          auto p = s.Inch2Pix(a[0].asDouble(), a[1].asDouble());
          rt::setByRef(0, Value(p.first)), rt::setByRef(1, Value(p.second));
          return pair(p);
        })
        .method("CmRect2Pix", [](TPrinter& s, Args a) {
          // A non-array argument gives an empty input vector. Each element is read with asDouble,
          // whatever its script type.
          std::vector<double> in;
          if (a[0].isArray())
            for (auto& v : a[0].asArray()->items) in.push_back(v.asDouble());
          // The converted numbers are returned as a new script array, in the order CmRect2Pix
          // produced them.
          std::vector<Value> out;
          for (double d : s.CmRect2Pix(in)) out.push_back(Value(d));
          return Value::array(out);
        })
        .method("Pix2Mmtr", [](TPrinter& s, Args a) { return pair(s.Pix2Mmtr(a[0].asDouble(), a[1].asDouble())); })
        .method("Pix2Inch", [](TPrinter& s, Args a) { return pair(s.Pix2Inch(a[0].asDouble(), a[1].asDouble())); })
        .method("nVertRes", [](TPrinter& s, Args) { return Value(s.nVertRes()); })
        .method("nHorzRes", [](TPrinter& s, Args) { return Value(s.nHorzRes()); })
        .method("nVertSize", [](TPrinter& s, Args) { return Value(s.nVertSize()); })
        .method("nHorzSize", [](TPrinter& s, Args) { return Value(s.nHorzSize()); })
        .method("nLogPixelX", [](TPrinter& s, Args) { return Value(s.nLogPixelX()); })
        .method("nLogPixelY", [](TPrinter& s, Args) { return Value(s.nLogPixelY()); })
        .method("SetPixelMode", [](TPrinter& s, Args) { return Value(s.SetMapMode(kit::MM_TEXT)); })
        .method("SetLoMetricMode", [](TPrinter& s, Args) { return Value(s.SetMapMode(kit::MM_LOMETRIC)); })
        .method("SetHiMetricMode", [](TPrinter& s, Args) { return Value(s.SetMapMode(kit::MM_HIMETRIC)); })
        .method("SetLoInchMode", [](TPrinter& s, Args) { return Value(s.SetMapMode(kit::MM_LOENGLISH)); })
        .method("SetHiInchMode", [](TPrinter& s, Args) { return Value(s.SetMapMode(kit::MM_HIENGLISH)); })
        .method("SetTwipsMode", [](TPrinter& s, Args) { return Value(s.SetMapMode(kit::MM_TWIPS)); })
        .method("SetIsotropicMode", [](TPrinter& s, Args) { return Value(s.SetMapMode(kit::MM_ISOTROPIC)); })
        .method("SetAnisotropicMode", [](TPrinter& s, Args) { return Value(s.SetMapMode(kit::MM_ANISOTROPIC)); })
        .method("SetWindowExt", [](TPrinter& s, Args a) { s.SetWindowExt(int(a[0].asInt()), int(a[1].asInt())); return Value(); })
        .method("SetViewPortExt", [](TPrinter& s, Args a) { s.SetViewPortExt(int(a[0].asInt()), int(a[1].asInt())); return Value(); })
        .method("ResetDC", [](TPrinter& s, Args) { s.ResetDC(); return Value(); })
        .method("GetTextWidth", [](TPrinter& s, Args a) { return Value(s.GetTextWidth(text(a[0]), fontArg(a[1]))); })
        .method("GetTextHeight", [](TPrinter& s, Args a) { return Value(s.GetTextHeight(text(a[0]), fontArg(a[1]))); })
        .method("GetPhySize", [](TPrinter& s, Args) { return pair(s.GetPhySize()); })
        .method("GetOrientation", [](TPrinter& s, Args) { return Value(s.GetOrientation()); })
        .method("SetLandscape", [](TPrinter& s, Args) { s.SetLandscape(); return Value(); })
        .method("SetPortrait", [](TPrinter& s, Args) { s.SetPortrait(); return Value(); })
        .method("SetCopies", [](TPrinter& s, Args a) { s.SetCopies(int(a[0].asInt())); return Value(); })
        .method("SetSize", [](TPrinter& s, Args a) { s.SetSize(int(a[0].asInt()), int(a[1].asInt())); return Value(); })
        .method("SetPage", [](TPrinter& s, Args a) { s.SetPage(int(a[0].asInt())); return Value(); })
        .method("SetBin", [](TPrinter& s, Args a) { s.SetBin(int(a[0].asInt())); return Value(); })
        .method("DraftMode", [](TPrinter& s, Args a) { s.DraftMode(a[0].asBool()); return Value(); })
        .method("Setup", [](TPrinter& s, Args) { s.Setup(); return Value(); })
        .method("GetModel", [](TPrinter& s, Args) { return Value(s.GetModel()); })
        .method("GetDriver", [](TPrinter& s, Args) { return Value(s.GetDriver()); })
        .method("GetPort", [](TPrinter& s, Args) { return Value(s.GetPort()); })
        .method("GetCopies", [](TPrinter& s, Args) { return Value(s.GetCopies()); })
        .method("GetPages", [](TPrinter& s, Args) {
          // The page pair is delivered the same two ways as Cmtr2Pix: through by-reference
          // arguments 0 and 1 and as a returned array.
          auto p = s.GetPages();
          rt::setByRef(0, Value(p.first)), rt::setByRef(1, Value(p.second));
          return Value::array({Value(p.first), Value(p.second)});
        })
        .method("SetFont", [](TPrinter& s, Args a) { return Value(rt::ObjectPtr(s.SetFont(fontArg(a[0])))); });
  }
  // The class info is shared by every TPrinter object.
  return d.info();
}

// Clears the module-wide state of each printing part: preview, printer, report, metafile, the
// chart window (its open-window pointer, menu hook and print dialog) and the printer port.
void resetPrintingState() {
  resetPreviewState();
  resetPrinterState();
  resetReportState();
  resetMetaFileState();
  resetChartWindowState();
  printerPort().reset();
}

// Makes the printing functions callable from scripts. Then it registers the metafile and report
// functions and routes the error handler's output to printErrorReport.
void registerPrintingFunctions() {
  // TPRINTER only creates the object. The script still has to call New to initialise it.
  rt::registerFunction("TPRINTER", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TPrinter>())); });
  rt::registerFunction("PRINTBEGIN", [](Args a) {
    // Applies the same argument defaults as TPRINTER's New: the name "Informe" when argument 0 is
    // absent, booleans at 1, 2 and 4, and argument 3 passed on raw.
    return Value(rt::ObjectPtr(printBegin(a.has(0) ? a[0].asString() : "Informe", a[1].asBool(), a[2].asBool(), a[3], a[4].asBool())));
  });
  rt::registerFunction("PAGEBEGIN", [](Args) { pageBegin(); return Value(); });
  rt::registerFunction("PAGEEND", [](Args) { pageEnd(); return Value(); });
  rt::registerFunction("PRINTEND", [](Args) { printEnd(); return Value(); });
  rt::registerFunction("CTMPNAME", [](Args a) { return Value(cTmpName(a[0].asString())); });
  // preview
  rt::registerFunction("TMULTIPREVIEW", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TMultiPreview>())); });
  // RPREVIEW takes a TPrinter object as its only argument.
  rt::registerFunction("RPREVIEW", [](Args a) { rPreview(a[0].as<TPrinter>()); return Value(); });
  // Argument 0 is passed to setMultiPreview as a raw value, and its result is returned to the
  // script.
  rt::registerFunction("SETMULTIPREVIEW", [](Args a) { return Value(setMultiPreview(a[0])); });
  // The number argument is truncated to int, and setMaxPrvWnd's result is returned to the script.
  rt::registerFunction("SETMAXPRVWND", [](Args a) { return Value(setMaxPrvWnd(int(a[0].asInt()))); });
  // The int argument is passed on, and the function always returns nil.
  rt::registerFunction("ARREGLAMEMOR", [](Args a) { arreglaMemor(int(a[0].asInt())); return Value(); });
  // The metafile and report functions are registered as part of this same call, so one call
  // registers the whole module.
  registerMetaFileFunctions();
  registerReportFunctions();
  // The error handler's printout is the real report from now on.
  setErrorPrinter([](const std::string& title, const std::vector<std::string>& lines) { printErrorReport(title, lines); });
}

}  // namespace rb
