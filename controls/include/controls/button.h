// Push buttons: TButton (system push button) and TButtonBmp (with a bitmap).
#pragma once

#include "controls/control.h"

namespace rb {

class TButton;
using TButtonPtr = std::shared_ptr<TButton>;

class TButton : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }

  rt::Value bAction;
  bool lDefault = false, lProcessing = false;
  rt::Value OnClick;  // the "OnClick" event action: (button)
  static const std::vector<std::string>& aEvents();

  // nRow, nCol, cCaption, oWnd, bAction, nWidth, nHeight, nHelpId, oFont, lDefault, lPixel,
  // lDesign, cMsg, lUpdate, bWhen, bValid, lCancel, cPosText
  static TButtonPtr New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, bAction, oWnd, nHelpId, cMsg, lUpdate, bWhen, bValid, cCaption, lCancel, cPosText
  static TButtonPtr ReDefine(rt::Args a);
  void ReDefineInit(rt::Args a);
  void Initiate(HWND hDlg) override;
  rt::Value Click() override;
  rt::Value KeyDown(int nKey, LPARAM nFlags) override;
  rt::Value GotFocus(HWND hCtlLost) override;
  rt::Value LostFocus(HWND hWndGetFocus) override;
  rt::Value LButtonUp(int nRow, int nCol, int nFlags) override;
  rt::Value MouseMove(int nRow, int nCol, int nFlags) override;
  rt::Value Colors(HDC) override { return rt::Value(0); }
  std::string cToChar(const std::string& cClass = "") override { return TControl::cToChar(cClass.empty() ? "BUTTON" : cClass); }
  std::string cGenPRG();
  std::string cPosTextOf() const { return cPosTextStore; }

 protected:
  std::string cPosTextStore;
  static std::string textRightCaption(const std::string& c);
};

class TButtonBmp;
using TButtonBmpPtr = std::shared_ptr<TButtonBmp>;

class TButtonBmp : public TButton {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  ~TButtonBmp() override;

  kit::HGDI hBitmap = 0;
  std::string cBitmap;
  std::string cPosText;
  bool lHasAlpha = false;
  rt::Value bAlphaLevel;
  int hAlphaLevel = 255;
  std::string cToolTip;

  // the 18 arguments of TButton:New, then cBitmap
  static TButtonBmpPtr New(rt::Args a);
  // nId, bAction, oWnd, nHelpId, cMsg, lUpdate, bWhen, bValid, cCaption, lCancel, cPosText, cBitmap, cToolTip
  static TButtonBmpPtr ReDefine(rt::Args a);
  void LoadBitmap(const std::string& cName);
  bool HasAlpha();
  int nAlphaLevel(rt::Value n = {});
  rt::Value KeyDown(int nKey, LPARAM nFlags) override;
  rt::Value LButtonDown(int nRow, int nCol, int nFlags) override;
  rt::Value LDblClick(int nRow, int nCol, int nFlags) override;
  void Enable() override;
  void Disable() override;
  void SetText(const std::string& c) override;
  rt::Value MouseMove(int nRow, int nCol, int nFlags) override;
  rt::Value Display() override;
  rt::Value Paint() override;
  rt::Value EraseBkGnd(HDC) override { return rt::Value(1); }
  rt::Value Destroy() override;
  rt::Value HandleEvent(int nMsg, WPARAM wp, LPARAM lp) override;
  // Where the bitmap goes for a button of that size (row, col), before the pressed offset.
  static std::pair<int, int> BitmapPlace(const std::string& cPosText, int width, int height, int bmpWidth, int bmpHeight);
};

}  // namespace rb
