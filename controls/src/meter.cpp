// The kit's progress meter: a bar with a text.
#include "controls/meter.h"

#include <algorithm>
#include <cmath>

#include "widget_parts.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

rt::ClassInfo& TMeter::ci() {
  static rt::ClassDef<TMeter> d("TMETER", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("nTotal", &TMeter::nTotal)
        .var("nActual", &TMeter::nActual)
        .var("cText", &TMeter::cText)
        .var("nClrBar", &TMeter::nClrBar)
        .method("New", [](TMeter& m, Args a) { m.NewInit(a); return selfOf(m); })
        .method("ReDefine", [](TMeter& m, Args a) { m.ReDefineInit(a); return selfOf(m); })
        .method("Set", [](TMeter& m, Args a) { m.Set(a[0].asDouble()); return Value(); })
        .method("SetTotal", [](TMeter& m, Args a) { m.SetTotal(a[0].asDouble()); return Value(); });
  }
  return d.info();
}
std::shared_ptr<TMeter> TMeter::New(Args a) {
  auto m = std::make_shared<TMeter>();
  m->NewInit(a);
  return m;
}
void TMeter::NewInit(Args a) {
  bSetGet = a[2];
  nTotal = a[3].asDouble();
  oWnd = a[4].as<TWindow>();
  lUpdate = a[7].asBool();
  oFont = a[9].as<TFont>();
  cText = a[10].asString();
  // A true a[11] turns the percentage text off.
  lPercentage = !a[11].asBool();
  colorsFrom(*this, a[13], a[12]);
  // The bar colour changes only when a number is given; otherwise the value it already had is
  // kept.
  if (a[14].isNumber()) nClrBar = a[14];
  nClrBText = a[15];
  place(*this, int(a[0].asInt()), int(a[1].asInt()), a.has(5) ? int(a[5].asInt()) : 200, a.has(6) ? int(a[6].asInt()) : 20,
        a[8].asBool());
  // The starting position of the bar is read from the bound variable.
  nActual = VarGet().asDouble();
  nStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;
  CreateOrDefine("TMETER");
}
void TMeter::ReDefineInit(Args a) {
  bSetGet = a[1];
  nTotal = a[2].asDouble();
  lUpdate = a[4].asBool();
  oFont = a[5].as<TFont>();
  cText = a[6].asString();
  lPercentage = !a[7].asBool();
  colorsFrom(*this, a[9], a[8]);
  if (a[10].isNumber()) nClrBar = a[10];
  nClrBText = a[11];
  nActual = VarGet().asDouble();
  Redefine(a[0].asInt(), a[3].as<TWindow>());
}
void TMeter::Set(double n) {
  nActual = n;
  VarPut(Value(n));
  if (hWnd) {
    Refresh(false);
    // UpdateWindow paints at once rather than waiting for the message loop to handle the refresh.
    UpdateWindow(hWnd);
  }
}
void TMeter::SetTotal(double n) {
  nTotal = n;
  Refresh(false);
}
Value TMeter::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}
Value TMeter::Paint() {
  if (!hDC) return Value(0);
  int w = nWidth(), h = nHeight();
  // The fraction is clamped to 0..1, and a total of zero or less gives 0. For example, nActual 30
  // with nTotal 120 gives 0.25. In a 200-pixel-wide meter, 50 pixels are filled and the text shows
  // 25%.
  double frac = nTotal > 0 ? std::clamp(nActual / nTotal, 0.0, 1.0) : 0.0;
  int filled = int(std::lround(w * frac));
  // Both brushes are created on each paint and deleted right after filling, with white as the pane
  // colour when none is set.
  HGDI pane = CreateSolidBrush(nClrPane.isNumber() ? COLORREF(nClrPane.asInt()) : RGB(255, 255, 255));
  HGDI bar = CreateSolidBrush(COLORREF(nClrBar.asInt()));
  FillRect(hDC, {0, 0, w, h}, pane);
  FillRect(hDC, {0, 0, filled, h}, bar);
  DeleteObject(pane);
  DeleteObject(bar);
  std::string t = cText;
  // The percentage follows the text after a space, so "Copying" becomes "Copying 25%". With no
  // text, only "25%" is shown.
  if (lPercentage) t += (t.empty() ? "" : " ") + std::to_string(int(std::lround(frac * 100))) + "%";
  if (!t.empty()) {
    SetBkMode(hDC, TRANSPARENT);
    SetTextColor(hDC, nClrText.isNumber() ? COLORREF(nClrText.asInt()) : RGB(0, 0, 0));
    // The font is selected only when oFont is set, and the previous one is put back after drawing.
    HGDI of = oFont ? SelectObject(hDC, oFont->hFont) : 0;
    RECT r{0, 0, w, h};
    DrawText(hDC, t, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (of) SelectObject(hDC, of);
  }
  return Value(0);
}

}  // namespace rb
