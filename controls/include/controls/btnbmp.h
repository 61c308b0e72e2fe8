// A bitmap button: painted by the program; one or two bitmaps, caption, tooltip, flat or
// rounded look, hover text colour, hand cursor.
#pragma once

#include <string>

#include "controls/control.h"

namespace rb {

class TBtnBmp : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  ~TBtnBmp() override;
  kit::HGDI hBitmap1 = 0, hBitmap2 = 0;
  std::string cBmp1, cBmp2, cToolTip, cLayout = "TOP";
  rt::Value bAction;
  bool lPressed = false, lOver = false, lBorder = true, lRound = false, lProcessing = false, lGroup = false;
  rt::Value nClrOver;  // text colour under the pointer
  // nTop, nLeft, nWidth, nHeight, cBmp1, cBmp2, bAction, oWnd, cMsg, bWhen, cPrompt, oFont,
  // cLayout, cToolTip, lBorder, lRound, nClrText, nClrOver, lGroup
  static std::shared_ptr<TBtnBmp> New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, cBmp1, cBmp2, bAction, oWnd, cMsg, bWhen, cPrompt, cToolTip, cLayout
  void ReDefineInit(rt::Args a);
  void Initiate(HWND hDlg) override;
  void LoadBitmaps(const std::string& c1, const std::string& c2 = "");
  void SetToolTip(const std::string& c);
  rt::Value Click() override;
  rt::Value Paint() override;
  rt::Value Display() override;
  rt::Value EraseBkGnd(HDC) override { return rt::Value(1); }
  rt::Value LButtonDown(int nRow, int nCol, int nFlags) override;
  rt::Value LButtonUp(int nRow, int nCol, int nFlags) override;
  rt::Value MouseMove(int nRow, int nCol, int nFlags) override;
  rt::Value KeyChar(int nKey, LPARAM nFlags) override;
  rt::Value HandleEvent(int nMsg, WPARAM wp, LPARAM lp) override;
  void Enable() override;
  void Disable() override;
  void SetText(const std::string& c) override;
};

}  // namespace rb
