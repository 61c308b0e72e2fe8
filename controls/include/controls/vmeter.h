// TVMeter: the progress bar of the long jobs, a colour gradient with a centred text
// (caption and percentage); PINTA is its gradient painter.
#pragma once

#include <string>

#include "controls/control.h"

namespace rb {

class TVMeter;
using TVMeterPtr = std::shared_ptr<TVMeter>;

class TVMeter : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }

  // ---- fields, in order ----
  static bool lRegistered;
  double nTotal = 10;
  int nRefresh = 0;
  long long nClrBar1 = 8388608, nClrBar2 = 16776960;
  long long nClrBText = 16777215;
  int nTipo = 2;
  std::string cText = " ";
  bool lPercentage = true;
  bool lPrimeiro = true;
  kit::RECT aArra;  // the full client rectangle, taken once
  bool lArra = false;
  bool lVertical = false;
  double nPerAnt = 0;

  // The part drawn in the bar colours since the last Set: horizontal, the filled width from
  // the left; vertical, the unfilled height at the top (the rest is the bar). -1: none yet.
  int nFilled = -1;
  bool lFilledLook = false;  // the last Set shrank to the filled part
  int nDraws = 0;            // full repaints made by Set (a repaint only on a new whole percentage)
  double nShown = 0;         // the value the last Set showed
  bool lShown = false;

  // nRow, nCol, bSetGet, nTotal, oWnd, nWidth, nHeight, lUnused, lPixel, oFont, cText,
  // lNoPercentage, nClrPane, nClrText, aBarColors, lDesign, nTipo, lVertical
  static TVMeterPtr New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, bSetGet, nTotal, oWnd, lUpdate, oFont, cText, lNoPercentage, nClrPane, nClrText,
  // aBarColors, nTipo, lVertical
  static TVMeterPtr ReDefine(rt::Args a);
  void ReDefineInit(rt::Args a);
  void Initiate(HWND hDlg) override;
  void DefaultMeter();
  rt::Value Display() override;
  rt::Value Paint() override;
  rt::Value EraseBkGnd(HDC) override { return rt::Value(1); }
  void Set(rt::Value nValue = {});
  void SetTotal(double n);
  // The meter's text for a value.
  std::string MeterText(double value) const;

 private:
  void PaintLook(HDC dc, bool bar, const kit::RECT& clip);
  void TakeArra();
  void DrawState(HDC dc);
};

// PINTA: the gradient over the window's client area (answers "").
std::string Pinta(HWND hWnd, long long nColor1, long long nColor2, int nTipo = 2, bool lVertical = false);
// The same over a rectangle of a device context, drawing only inside clip.
void PintaRect(HDC dc, const kit::RECT& area, const kit::RECT& clip, long long nColor1, long long nColor2, int nTipo,
               bool lVertical);

// TVMETER() and PINTA() for scripts.
void registerVMeterFunctions();

}  // namespace rb
