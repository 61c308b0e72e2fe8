// A check box bound to a logical variable.
#pragma once

#include "controls/control.h"

namespace rb {

class TCheckBox : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  // nRow, nCol, cCaption, bSetGet, oWnd, nWidth, nHeight, nHelpId, bChange, oFont, bValid,
  // nClrFore, nClrBack, lDesign, lPixel, cMsg, lUpdate, bWhen
  static std::shared_ptr<TCheckBox> New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, bSetGet, oWnd, nHelpId, bChange, bValid, nClrFore, nClrBack, cMsg, lUpdate, bWhen
  void ReDefineInit(rt::Args a);
  void Initiate(HWND hDlg) override;
  rt::Value Click() override;
  void Refresh(bool lErase = true) override;
  bool GetCheck();
  void SetCheck(bool l);
};

}  // namespace rb
