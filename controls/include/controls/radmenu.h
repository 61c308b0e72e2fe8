// A group of radio buttons bound to a numeric option (0 = none selected).
#pragma once

#include <vector>

#include "controls/radio.h"

namespace rb {

class TRadMenu : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  std::vector<TRadioPtr> aItems;
  // nRow, nCol, acItems, bSetGet, oWnd, aHelpIds, bChange, nClrFore, nClrBack, cMsg, lUpdate,
  // bWhen, nWidth, nHeight, bValid, lDesign, l3D, lPixel, oFont
  static std::shared_ptr<TRadMenu> New(rt::Args a);
  void NewInit(rt::Args a);
  // bSetGet, oWnd, nHelpId, aIds, bChange, nClrFore, nClrBack, cMsg, lUpdate, bWhen, bValid
  static std::shared_ptr<TRadMenu> ReDefine(rt::Args a);
  void ReDefineInit(rt::Args a);
  int nOption();
  void SetOption(int n);
  void Refresh(bool lErase = true) override;
  void EnableItem(int n, bool l);
  void SetItemText(int n, const std::string& c);
  void Enable() override;
  void Disable() override;
  void Show(int nCmdShow = kit::SW_SHOWNA) override;
  void Hide() override;
};
using TRadMenuPtr = std::shared_ptr<TRadMenu>;

}  // namespace rb
