// The browse kit's labels, buttons and line boxes placed next to browses: the text label
// TSTSay (hover colour, raised look, click action), the bitmap/flat button TSButton
// ("NOBORDER" flat style with a hover colour and a gradient) and the line box TSLine
// ("GRAY BOX", "WHITE BOX", "GRAY LINE", "WHITE LINE").
#pragma once

#include <memory>
#include <string>

#include "controls/control.h"

namespace rb {

class TSTSay : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }

  rt::Value nClrOver;        // text colour while the mouse is over (NIL: none)
  rt::Value nClrNormal;      // text colour to go back to
  bool lRaised = false;      // text drawn with a light shadow (raised 3D look)
  bool lWantClick = false;
  bool lOver = false;        // the mouse is over the label (captured)
  bool lCenter = false, lRight = false;

  // nTop, nLeft, oWnd, cText, nWidth, nHeight, oFont, nClrText, nClrPane, lRaised, bAction,
  // nClrOver, lTransparent (pixels)
  static std::shared_ptr<TSTSay> New(rt::Args a);
  void NewInit(rt::Args a);
  void SetText(const std::string& c) override;
  rt::Value Display() override;
  rt::Value Paint() override;
  rt::Value EraseBkGnd(HDC) override { return rt::Value(1); }
  rt::Value LButtonUp(int nRow, int nCol, int nFlags) override;
  rt::Value MouseMove(int nRow, int nCol, int nFlags) override;
  rt::Value HandleEvent(int nMsg, WPARAM wp, LPARAM lp) override;
  void SetHover(bool on);
};

class TSButton : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }

  rt::Value bAction;
  std::string cBmp1, cBmp2;        // normal and hover/pressed bitmaps (file or resource)
  kit::HGDI hBmp1 = 0, hBmp2 = 0;
  std::string cStyle;              // "NOBORDER": flat, no frame
  std::string cToolTip;
  rt::Value nClrTextOver;          // caption colour while the mouse is over
  rt::Value aGradient;             // {colour1, colour2}: back gradient (flat style)
  int nGradStyle = 0;              // 4: top-down gradient, others: left-right
  bool lBorder = true;
  bool lOver = false, lPressed = false;

  // nTop, nLeft, nWidth, nHeight, oWnd, cCaption, bAction, cBmp1, cBmp2, cStyle, nClrText,
  // nClrTextOver, aGradient, nGradStyle, cToolTip, oFont (pixels)
  static std::shared_ptr<TSButton> New(rt::Args a);
  void NewInit(rt::Args a);
  ~TSButton() override;
  rt::Value Click() override;
  rt::Value Display() override;
  rt::Value Paint() override;
  rt::Value EraseBkGnd(HDC) override { return rt::Value(1); }
  rt::Value LButtonDown(int nRow, int nCol, int nFlags) override;
  rt::Value LButtonUp(int nRow, int nCol, int nFlags) override;
  rt::Value MouseMove(int nRow, int nCol, int nFlags) override;
  rt::Value KeyDown(int nKey, LPARAM nFlags) override;
  rt::Value GotFocus(HWND hCtlLost) override;
  rt::Value LostFocus(HWND hWndGetFocus) override;
  rt::Value HandleEvent(int nMsg, WPARAM wp, LPARAM lp) override;
  rt::Value GetDlgCode(int) override { return rt::Value(DLGC_WANTALLKEYS_BTN); }
  static constexpr int DLGC_WANTALLKEYS_BTN = 0x2000 | 4;
};

class TSLine : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  std::string cStyle = "GRAY BOX";
  // nTop, nLeft, nBottom, nRight, oWnd, cStyle (pixels)
  static std::shared_ptr<TSLine> New(rt::Args a);
  void NewInit(rt::Args a);
  rt::Value Display() override;
  rt::Value Paint() override;
  rt::Value EraseBkGnd(HDC) override { return rt::Value(1); }
};

}  // namespace rb
