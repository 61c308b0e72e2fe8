// TSay: static texts bound to a value.
#include "controls/say.h"

#include "controls/dialog.h"
#include "rt/ops.h"

namespace rb {

static constexpr long long SS_NOPREFIX_STYLE = 128;  // "&" shown as it is

using namespace kit;
using rt::Args;
using rt::Value;

rt::ClassInfo& TSay::ci() {
  static rt::ClassDef<TSay> d("TSAY", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("cPicture", &TSay::cPicture)
        .var("bGet", &TSay::bGet)
        .method("New", [](TSay& s, Args a) { s.NewInit(a); return selfOf(s); })
        .method("ReDefine", [](TSay& s, Args a) { s.ReDefineInit(a); return selfOf(s); })
        .method("Refresh", [](TSay& s, Args) { s.Refresh(); return Value(); })
        .method("SetText", [](TSay& s, Args a) { s.SetValue(a[0]); return Value(); })
        .method("VarPut", [](TSay& s, Args a) { s.SetValue(a[0]); return Value(); });
  }
  return d.info();
}

// A string with no picture is used as it is. Anything else, including a string that has a picture,
// goes through the picture transform.
std::string TSay::cText() {
  Value v = rt::evalIfBlock(bGet);
  if (v.isString() && cPicture.empty()) return v.asString();
  return rt::transform(v, cPicture);
}

TSayPtr TSay::New(Args a) {
  auto s = std::make_shared<TSay>();
  s->NewInit(a);
  return s;
}

void TSay::NewInit(Args a) {
  int row = int(a[0].asInt()), col = int(a[1].asInt());
  bGet = a[2];
  oWnd = a[3].as<TWindow>();
  if (!oWnd) oWnd = GetWndDefault();
  cPicture = a[4].asString();
  oFont = a[5].as<TFont>();
  bool centered = a[6].asBool(), right = a[7].asBool(), border = a[8].asBool(), pixels = a[9].asBool();
  lDrag = a[14].asBool();
  lUpdate = a[15].asBool();
  bool box = a[17].asBool();
  cCaption = cText();
  // The default width is 7 pixels per caption character plus 4, so a 10-character text gets 74.
  int w = a.has(12) ? int(a[12].asInt()) : 7 * int(cCaption.size()) + 4;
  int h = a.has(13) ? int(a[13].asInt()) : 15;
  // Without pixel units, rows are 15 pixels and columns 7 pixels; row 2, column 3 becomes 30, 21.
  if (!pixels) {
    row *= 15;
    col *= 7;
  }
  nTop = row, nLeft = col, nBottom = row + h, nRight = col + w;
  // Centred wins over right when both flags are set; with neither, the text is left-aligned.
  nStyle = WS_CHILD | WS_VISIBLE | SS_NOPREFIX_STYLE | (long long)(centered ? SS_CENTER : right ? SS_RIGHT : SS_LEFT) |
           (border ? (long long)WS_BORDER : 0LL) | (box ? (long long)SS_SUNKEN : 0LL);
  // Colours are set only when at least one of the two is a number.
  if (a[10].isNumber() || a[11].isNumber()) SetColor(a[10], a[11]);
  // A label drawing itself (TRSay) names its own window class before.
  CreateOrDefine(cSysClass.empty() ? "STATIC" : cSysClass);
}

TSayPtr TSay::ReDefine(Args a) {
  auto s = std::make_shared<TSay>();
  s->ReDefineInit(a);
  return s;
}

// a[0] is the resource id and a[2] the parent. The class is filled in only when empty, so a
// subclass that set cSysClass first keeps its own.
void TSay::ReDefineInit(Args a) {
  long long id = a[0].asInt();
  bGet = a[1];
  cPicture = a[3].asString();
  if (a[4].isNumber() || a[5].isNumber()) SetColor(a[4], a[5]);
  lUpdate = a[6].asBool();
  oFont = a[7].as<TFont>();
  if (cSysClass.empty()) cSysClass = "STATIC";
  Redefine(id, a[2].as<TWindow>());
}

void TSay::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  // Only a bound value rewrites the text; with a nil bGet the window keeps its resource caption.
  if (hWnd && !bGet.isNil()) Refresh();
}

void TSay::Refresh(bool) {
  if (bGet.isNil()) {
    TControl::Refresh();
    return;
  }
  cCaption = cText();
  if (hWnd) SetWindowText(hWnd, cCaption);
}

// Replaces the binding with the literal text, so later Refresh calls keep showing it.
void TSay::SetText(const std::string& c) {
  cCaption = c;
  bGet = Value(c);
  if (hWnd) SetWindowText(hWnd, c);
}

void TSay::SetValue(const Value& v) {
  // A block stays a block and is evaluated again on each Refresh; any other value becomes a fixed
  // binding.
  bGet = v.isBlock() ? v : Value(v);
  Refresh();
}

}  // namespace rb
