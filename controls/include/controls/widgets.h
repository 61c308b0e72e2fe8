// The kit's other controls, built on TControl: check boxes, radio menus, list boxes, group
// boxes, page containers and folders, bitmap buttons, meters, bitmaps and scroll bars.
#pragma once

#include <vector>

#include "controls/control.h"
#include "controls/dialog.h"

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

class TRadMenu;
class TRadio : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  std::weak_ptr<TRadMenu> oRadMenu;
  int nPos = 0;  // 1-based position in the menu
  rt::Value Click() override;
  void Initiate(HWND hDlg) override;
  void SetCheck(bool l);
  bool lChecked();
};
using TRadioPtr = std::shared_ptr<TRadio>;

// A group of radio buttons bound to a numeric option (0 = none selected).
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

class TListBox : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  std::vector<std::string> aItems;
  rt::Value bLDblClicked;
  // nRow, nCol, bSetGet, aItems, nWidth, nHeight, bChange, oWnd, bValid, nClrFore, nClrBack,
  // lPixel, lDesign, bLDblClicked, oFont, cMsg, lUpdate, bWhen
  static std::shared_ptr<TListBox> New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, bSetGet, aItems, bChange, oWnd, nHelpId, bValid, nClrFore, nClrBack, bLDblClicked, cMsg,
  // lUpdate, bWhen
  void ReDefineInit(rt::Args a);
  void Initiate(HWND hDlg) override;
  rt::Value Change() override;
  rt::Value Command(WPARAM nWParam, LPARAM nLParam) override;
  void SetItems(const std::vector<std::string>& items);
  void Add(const std::string& c);
  void Del(int n);
  void Select(int n);
  int GetPos();
  std::string GetSelText();
  void Refresh(bool lErase = true) override;
  std::string cToChar(const std::string& cClass = "") override { return TControl::cToChar(cClass.empty() ? "LISTBOX" : cClass); }
 private:
  void Fill();
};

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

// A page container: the pages are child dialogs shown one at a time; no visible tabs.
class TPages : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  std::vector<TDialogPtr> aDialogs;
  int nOption = 0;
  rt::Value bChange;
  // nTop, nLeft, nBottom, nRight, oWnd, lPixel (pixels when true; else rows and columns)
  static std::shared_ptr<TPages> New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, oWnd
  void ReDefineInit(rt::Args a);
  void Initiate(HWND hDlg) override;
  // A page from a dialog resource (or an empty page when the name is empty).
  TDialogPtr AddPage(const std::string& cResName = "");
  void SetOption(int n);
  rt::Value ReSize(int nSizeType, int nWidth, int nHeight) override;
  virtual int HotOption(int nChar) { return 0; }
 protected:
  void ActivatePage(const TDialogPtr& d);
};

// A folder: pages with tab labels; Alt + the label's hot letter shows that page.
class TFolder : public TPages {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  std::vector<std::string> aPrompts;
  int HotOption(int nChar) override;
};

// A bitmap button: painted by the program; one or two bitmaps, caption, tooltip, flat or
// rounded look, hover text colour, hand cursor.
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

// The kit's progress meter: a bar with a text.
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

class TBitmap : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  ~TBitmap() override;
  kit::HGDI hBitmap = 0;
  std::string cResName, cBmpFile;
  bool lStretch = false, lTransparentBmp = false;
  // nTop, nLeft, nWidth, nHeight, cResName, cBmpFile, lNoBorder, oWnd, bLClicked, bRClicked,
  // lScroll, lStretch, oCursor, cMsg, lUpdate, bWhen, lPixel
  static std::shared_ptr<TBitmap> New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, cResName, cBmpFile, oWnd, bLClicked, bRClicked, lScroll, lStretch
  void ReDefineInit(rt::Args a);
  void LoadBitmap(const std::string& cRes, const std::string& cFile = "");
  rt::Value Paint() override;
  rt::Value Display() override;
  rt::Value EraseBkGnd(HDC) override { return rt::Value(1); }
};

class TScrollBar : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  int nMin = 0, nMax = 0, nPgStep = 1, nPos = 0;
  bool lVertical = true, lIsChild = true;
  rt::Value bGoUp, bGoDown, bPageUp, bPageDown, bPos, bTrack;
  // nRow, nCol, nMin, nMax, nPgStep, lVertical, oWnd, nWidth, nHeight, bUpAction, bDownAction,
  // bPgUp, bPgDown, bPos, lPixel
  static std::shared_ptr<TScrollBar> New(rt::Args a);
  void NewInit(rt::Args a);
  // A window's own scroll bar: nMin, nMax, nPgStep, lVertical, oWnd, bUp, bDown, bPgUp, bPgDown, bPos
  void WinNewInit(rt::Args a);
  // nId, nMin, nMax, nPgStep, oWnd, bUp, bDown, bPgUp, bPgDown, bPos
  void ReDefineInit(rt::Args a);
  void Initiate(HWND hDlg) override;
  void SetRange(int nMin, int nMax);
  void SetPos(int n);
  int GetPos();
  void GoUp();
  void GoDown();
  void PageUp();
  void PageDown();
  rt::Value HandleEvent(int nMsg, WPARAM wp, LPARAM lp) override;
  rt::Value Scroll(WPARAM wp);
  std::string cToChar(const std::string& cClass = "") override { return TControl::cToChar(cClass.empty() ? "SCROLLBAR" : cClass); }
};

void registerWidgetClasses();

}  // namespace rb
