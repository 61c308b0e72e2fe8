// A group box: a framed caption around other controls.
#pragma once

#include "controls/control.h"

namespace rb {

class TGroup : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  // nTop, nLeft, nBottom, nRight, cLabel, oWnd, nClrFore, nClrBack, lPixel, lDesign, oFont
  static std::shared_ptr<TGroup> New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, cLabel, oWnd, nHelpId, nClrFore, nClrBack
  void ReDefineInit(rt::Args a);
  void Initiate(HWND hDlg) override;
  std::string cToChar(const std::string& cClass = "") override { return TControl::cToChar(cClass.empty() ? "BUTTON" : cClass); }
};

}  // namespace rb
