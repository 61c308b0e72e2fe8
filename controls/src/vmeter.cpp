// TVMeter and PINTA.
#include "controls/vmeter.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "controls/dialog.h"
#include "kit/gdi.h"
#include "rt/func.h"
#include "rt/text.h"
#include "controls/meter_calc.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

// One flag shared by every meter; each NewInit sets it to true.
bool TVMeter::lRegistered = false;

namespace {
// Default colour for the text over the filled bar, set by both NewInit and ReDefineInit.
constexpr long long kWhite = 16777215;
}  // namespace

// The class info chains to TControl's, so scripts see the control's members as well as the ones
// added here.
rt::ClassInfo& TVMeter::ci() {
  static rt::ClassDef<TVMeter> d("TVMETER", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("nTotal", &TVMeter::nTotal)
        .var("nRefresh", &TVMeter::nRefresh)
        .var("nClrBar1", &TVMeter::nClrBar1)
        .var("nClrBar2", &TVMeter::nClrBar2)
        .var("nClrBText", &TVMeter::nClrBText)
        .var("nTipo", &TVMeter::nTipo)
        .var("cText", &TVMeter::cText)
        .var("lPercentage", &TVMeter::lPercentage)
        .var("lPrimeiro", &TVMeter::lPrimeiro)
        .var("lVertical", &TVMeter::lVertical)
        .var("nPerAnt", &TVMeter::nPerAnt)
        .prop("aArra", [](TVMeter& m) {
          // Stays an empty array until TakeArra has captured the size; after that the order is
          // top, left, bottom, right.
          if (!m.lArra) return Value::array({});
          return Value::array({Value(m.aArra.top), Value(m.aArra.left), Value(m.aArra.bottom), Value(m.aArra.right)});
        })
        .method("New", [](TVMeter& m, Args a) { m.NewInit(a); return selfOf(m); })
        .method("ReDefine", [](TVMeter& m, Args a) { m.ReDefineInit(a); return selfOf(m); })
        .method("Default", [](TVMeter& m, Args) { m.DefaultMeter(); return Value(); })
        .method("Set", [](TVMeter& m, Args a) { m.Set(a[0]); return Value(); })
        .method("SetTotal", [](TVMeter& m, Args a) { m.SetTotal(a[0].asDouble()); return Value(); })
        .method("Paint", [](TVMeter& m, Args) { return m.Paint(); })
        .method("Display", [](TVMeter& m, Args) { return m.Display(); });
  }
  return d.info();
}

TVMeterPtr TVMeter::New(Args a) {
  auto m = std::make_shared<TVMeter>();
  m->NewInit(a);
  return m;
}

// Only a numeric first or second entry replaces a bar colour; a short list, a non-number or a
// non-array keeps the colours already set.
static void barColors(TVMeter& m, const Value& list) {
  if (!list.isArray() || !list.asArray()) return;
  const auto& it = list.asArray()->items;
  if (it.size() > 0 && it[0].isNumber()) m.nClrBar1 = it[0].asInt();
  if (it.size() > 1 && it[1].isNumber()) m.nClrBar2 = it[1].asInt();
}

void TVMeter::NewInit(Args a) {
  // Row and column default to 0 when absent; they are in text units unless the pixel flag in a[8]
  // is set.
  int row = a.has(0) ? int(a[0].asInt()) : 0, col = a.has(1) ? int(a[1].asInt()) : 0;
  // Without a set/get block the meter reads through a block that always yields 1.
  bSetGet = a[2].isBlock() ? a[2] : Value(rt::makeBlock([](Args) { return Value(1); }));
  nTotal = a.has(3) ? a[3].asDouble() : 10;
  oWnd = a[4].as<TWindow>();
  if (!oWnd) oWnd = GetWndDefault();
  int w = a.has(5) ? int(a[5].asInt()) : 300, h = a.has(6) ? int(a[6].asInt()) : 20;
  bool pixel = a[8].asBool();
  oFont = a[9].as<kit::TFont>();
  cText = a[10].isString() ? a[10].asString() : " ";
  // a[11] turns the percentage off, so lPercentage is its inverse.
  lPercentage = !a[11].asBool();
  // When only one colour is numeric, the other is taken from the parent window's text or pane
  // colour. When neither is numeric, the parent's colours are used if there is a parent.
  if (a[12].isNumber() || a[13].isNumber())
    SetColor(a[13].isNumber() ? a[13] : (oWnd ? oWnd->nClrText : Value()), a[12].isNumber() ? a[12] : (oWnd ? oWnd->nClrPane : Value()));
  else if (oWnd)
    SetColor(oWnd->nClrText, oWnd->nClrPane);
  barColors(*this, a[14]);
  lDrag = a[15].asBool();
  nTipo = a.has(16) ? int(a[16].asInt()) : 2;
  lVertical = a[17].asBool();
  nRefresh = 0;
  nClrBText = kWhite;
  lPrimeiro = true;
  // Text units become pixels at 14 per row and 8 per column. For example, row 2 and column 5 with
  // the default 300 by 20 size give top 28, left 40, bottom 48 and right 340.
  if (!pixel) {
    row *= 14;
    col *= 8;
  }
  nTop = row, nLeft = col, nBottom = row + h, nRight = col + w;
  // The extra bits are cast to long long so both branches of the choice have one type.
  nStyle = WS_CHILD | WS_VISIBLE | (lDrag ? (long long)(WS_CLIPSIBLINGS | WS_TABSTOP) : 0LL);
  lRegistered = true;
  // Taken before creation: DefaultMeter runs here only if the parent already had a window and the
  // meter got one. Otherwise Initiate runs it when the dialog binds the control.
  bool live = oWnd && oWnd->hWnd;
  CreateOrDefine("TVMETER");
  if (live && hWnd) DefaultMeter();
}

TVMeterPtr TVMeter::ReDefine(Args a) {
  auto m = std::make_shared<TVMeter>();
  m->ReDefineInit(a);
  return m;
}

// Unlike NewInit, colours that are not numeric become 0, and the default gradient type is 3
// instead of 2.
void TVMeter::ReDefineInit(Args a) {
  bSetGet = a[1];
  nTotal = a.has(2) ? a[2].asDouble() : 10;
  lUpdate = a[4].asBool();
  oFont = a[5].as<kit::TFont>();
  cText = a[6].isString() ? a[6].asString() : " ";
  lPercentage = !a[7].asBool();
  SetColor(a[9].isNumber() ? a[9] : Value(0), a[8].isNumber() ? a[8] : Value(0));
  barColors(*this, a[10]);
  nTipo = a.has(11) ? int(a[11].asInt()) : 3;
  lVertical = a[12].asBool();
  nClrBText = kWhite;
  lPrimeiro = true;
  // Binds last, to the control id in a[0] under the window in a[3], so all fields are set before
  // the control is bound.
  Redefine(a[0].asInt(), a[3].as<TWindow>());
}

void TVMeter::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  // Runs the same setup as a live NewInit once the dialog has bound the control: it seeds the
  // variable, applies the font and captures the size.
  DefaultMeter();
}

// Captures the size once, and only after a window exists. A meter placed from left 40 to right 340
// is recorded as 301 wide, because the +1 counts both edges.
void TVMeter::TakeArra() {
  if (lArra || !hWnd) return;
  // The full size as placed: a dialog built from code moves its controls to their exact
  // coordinates only after binding them.
  aArra = RECT{0, 0, nRight - nLeft + 1, nBottom - nTop + 1};
  lArra = true;
}

void TVMeter::DefaultMeter() {
  // Seeds a nil variable with 0, so later readings through asDouble see a number.
  if (bSetGet.isBlock() && VarGet().isNil()) VarPut(Value(0));
  // The meter's own font wins; otherwise the parent's font is used, if it has one.
  if (oFont) SetFont(oFont);
  else if (oWnd && oWnd->oFont) SetFont(oWnd->oFont);
  TakeArra();
}

std::string TVMeter::MeterText(double value) const { return meterText(cText, lPercentage, value, nTotal); }

// ---------------------------------------------------------------- painting
void PintaRect(HDC dc, const RECT& area, const RECT& clip, long long c1, long long c2, int nTipo, bool lVertical) {
  // A vertical meter spreads its gradient across the width, and a horizontal one across the
  // height. Each gradient line is a 1-pixel stripe running the other way.
  int span = lVertical ? area.right - area.left : area.bottom - area.top;
  // An empty or inverted area draws nothing.
  if (span <= 0) return;
  for (const GradientLine& g : gradientLines(c1, c2, span, nTipo)) {
    HGDI br = CreateSolidBrush(RGB(g.r, g.g, g.b));
    // Each line is drawn at its position and at its mirror; a negative entry is skipped.
    for (int pos : {g.pos, g.mirror}) {
      if (pos < 0) continue;
      RECT r = lVertical ? RECT{area.left + pos, area.top, area.left + pos + 1, area.bottom}
                         : RECT{area.left, area.top + pos, area.right, area.top + pos + 1};
      // Every stripe is cut to the clip rectangle. For example, a stripe from left 0 to right 300
      // under a clip from 0 to 120 fills only 0 to 120.
      r.left = std::max(r.left, clip.left), r.right = std::min(r.right, clip.right);
      r.top = std::max(r.top, clip.top), r.bottom = std::min(r.bottom, clip.bottom);
      if (r.left < r.right && r.top < r.bottom) FillRect(dc, r, br);
    }
    // One brush is made per gradient line and freed after both of its positions are drawn.
    DeleteObject(br);
  }
}

// Script-callable: paints the gradient over the whole client area of a raw window handle. It
// returns an empty string in every case, including a null handle or a failed device context.
std::string Pinta(HWND h, long long c1, long long c2, int nTipo, bool lVertical) {
  if (!h) return "";
  HDC dc = GetDC(h);
  if (!dc) return "";
  RECT r = GetClientRect(h);
  PintaRect(dc, r, r, c1, c2, nTipo, lVertical);
  ReleaseDC(h, dc);
  return "";
}

void TVMeter::PaintLook(HDC dc, bool bar, const RECT& clip) {
  // Painting follows the captured placed size when there is one, not the current client rectangle.
  RECT full = lArra ? aArra : GetClientRect(hWnd);
  // The bar look uses the two bar colours; the empty look uses the system shadow and highlight
  // colours.
  long long c1 = bar ? nClrBar1 : (long long)GetSysColor(COLOR_BTNSHADOW);
  long long c2 = bar ? nClrBar2 : (long long)GetSysColor(COLOR_BTNHIGHLIGHT);
  PintaRect(dc, full, clip, c1, c2, nTipo, lVertical);

  // Shows the value from the last Set if there was one; otherwise it reads the variable.
  std::string text = rt::trimSpaces(MeterText(lShown ? nShown : VarGet().asDouble()));
  QPainter* p = PainterOf(dc);
  // Text is skipped when it is empty after trimming, or when the device context has no painter
  // behind it.
  if (text.empty() || !p) return;
  // The device context state and the painter state are both saved, so the mode, colour, font and
  // clip set below do not leak into later painting on this context.
  int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, bar ? COLORREF(nClrBText) : RGB(0, 0, 0));
  if (oFont) SelectObject(dc, oFont->hFont);
  p->save();
  // The text keeps its place over the whole meter; only the part inside clip is drawn.
  p->setClipRect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
  int fullW = full.right - full.left, fullH = full.bottom - full.top;
  if (!lVertical) {
    int w = GetTextWidth(dc, text);
    // Centred using a fixed line height of 14. For example, a 300 by 20 meter with text 40 wide
    // starts at x = left + 130 and y = top + 4.
    TextOut(dc, full.left + (fullW - w) / 2, full.top + (fullH - 14) / 2 + 1, text);
  } else {
    int n = int(text.size());
    // Vertical text stacks one character per 14-pixel row, and the block is centred. For example,
    // three characters in a height of 100 start at top + 29, with rows at 29, 43 and 57.
    int top = full.top + (fullH - n * 14) / 2;
    for (int i = 0; i < n; ++i) {
      std::string ch(1, text[size_t(i)]);
      TextOut(dc, full.left + (fullW - GetTextWidth(dc, ch)) / 2, top + i * 14, ch);
    }
  }
  p->restore();
  RestoreDC(dc, saved);
}

void TVMeter::DrawState(HDC dc) {
  RECT full = lArra ? aArra : GetClientRect(hWnd);
  // A negative fill means no step has been drawn yet, so only the empty look is painted.
  if (nFilled < 0) {
    PaintLook(dc, false, full);
    return;
  }
  // A horizontal meter paints empty and then covers the left nFilled pixels with the bar look. A
  // vertical meter is the reverse: it paints the bar and then covers the top nFilled pixels with
  // the empty look. The cover is drawn only when the step asked for it.
  if (!lVertical) {
    PaintLook(dc, false, full);
    if (lFilledLook) PaintLook(dc, true, {full.left, full.top, full.left + nFilled, full.bottom});
  } else {
    PaintLook(dc, true, full);
    if (lFilledLook) PaintLook(dc, false, {full.left, full.top, full.right, full.top + nFilled});
  }
}

// Wraps Paint in BeginPaint and EndPaint, and always returns 0.
Value TVMeter::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}

Value TVMeter::Paint() {
  // Draws only when a paint context is set.
  if (hDC) DrawState(hDC);
  return Value(0);
}

void TVMeter::Set(Value nValue) {
  // A non-numeric argument falls back to the variable's value.
  double v = nValue.isNumber() ? nValue.asDouble() : VarGet().asDouble();
  // The size is captured first so meterStep gets the real extents; without a window it gets a
  // zero-size rectangle.
  TakeArra();
  RECT full = lArra ? aArra : RECT{};
  MeterStep s = meterStep(v, nTotal, full.right - full.left, full.bottom - full.top, lVertical, nPerAnt);
  nShown = s.value;
  lShown = true;
  // When no repaint is needed, only the shown value changes, and nPerAnt keeps the last painted
  // percent.
  if (!s.repaint) return;
  nFilled = s.filled;
  lFilledLook = s.shrink;
  ++nDraws;
  // Draws at once through its own device context rather than waiting for a paint message.
  if (hWnd) {
    // The window keeps its full size: the filled part is painted over the empty look, which
    // is what the uncovered part of a shrunk window would keep showing.
    if (HDC dc = kit::GetDC(hWnd)) {
      DrawState(dc);
      kit::ReleaseDC(hWnd, dc);
    }
  }
  // Stored after drawing, so the next meterStep compares against the percent that was last
  // painted.
  nPerAnt = s.percent;
}

// Only the total changes here. The fill width stays as it was until the next Set computes a new
// step.
void TVMeter::SetTotal(double n) {
  nTotal = n;
  Refresh(false);
}

void registerVMeterFunctions() {
  // TVMETER gives a bare object that the script then sets up through New or ReDefine.
  rt::registerFunction("TVMETER", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TVMeter>())); });
  rt::registerFunction("PINTA", [](Args a) {
    // Arguments are the handle, the two colours, the gradient type (2 by default) and the vertical
    // flag.
    return Value(Pinta(a[0].asInt(), a[1].asInt(), a[2].asInt(), a.has(3) ? int(a[3].asInt()) : 2, a[4].asBool()));
  });
}

}  // namespace rb
