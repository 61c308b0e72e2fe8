// The kit's progress meter: a bar with a text.
#pragma once

#include <string>

#include "controls/control.h"

namespace rb {

class TMeter : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  double nTotal = 0, nActual = 0;
  std::string cText;
  bool lPercentage = true;
  rt::Value nClrBar = rt::Value(51200), nClrBText;
  // nRow, nCol, bSetGet, nTotal, oWnd, nWidth, nHeight, lUpdate, lPixel, oFont, cText,
  // lNoPercentage, nClrPane, nClrText, nClrBar, nClrBText
  static std::shared_ptr<TMeter> New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, bSetGet, nTotal, oWnd, lUpdate, oFont, cText, lNoPercentage, nClrPane, nClrText, nClrBar, nClrBText
  void ReDefineInit(rt::Args a);
  void Set(double n);
  void SetTotal(double n);
  rt::Value Paint() override;
  rt::Value Display() override;
  rt::Value EraseBkGnd(HDC) override { return rt::Value(1); }
};

}  // namespace rb
