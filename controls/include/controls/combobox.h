// TComboBox: the drop-down list of the record, register and report dialogs, bound to a
// variable by text or by position, with incremental search, bitmaps per item and an
// Esc that closes only the dropped list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/control.h"
#include "controls/get.h"

namespace rb {

class TComboBox;
using TComboBoxPtr = std::shared_ptr<TComboBox>;

class TComboBox : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }

  // ---- fields, in declaration order ----
  std::vector<std::string> aItems;
  std::vector<kit::HGDI> aBitmaps;
  bool lOwnerDraw = false;
  int nBmpHeight = 0, nBmpWidth = 0;
  int nAt = 0;
  rt::Value bDrawItem, bCloseUp;
  std::string cError;
  TGetPtr oGet;
  std::string cSearchKey;
  bool lIncSearch = true, lCaseSensitive = false;

  static const std::vector<std::string>& aProperties();

  // nRow, nCol, bSetGet, aItems, nWidth, nHeight, oWnd, nHelpId, bChange, bValid, nClrText,
  // nClrPane, lPixel, oFont, cMsg, lUpdate, bWhen, lDesign, aBitmaps, bDrawItem, nStyle,
  // cPicture, bGetChange
  static TComboBoxPtr New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, bSetGet, aItems, oWnd, nHelpId, bValid, bChange, nClrText, nClrPane, cMsg, lUpdate,
  // bWhen, aBitmaps, bDrawItem, nStyle, cPicture, bGetChange
  static TComboBoxPtr ReDefine(rt::Args a);
  void ReDefineInit(rt::Args a);

  void Initiate(HWND hDlg) override;
  void Default();
  void Set(const rt::Value& xValue);
  void Select(int n);
  std::string VarGetText();  // the message VarGet: the selected item's text, else the window text
  rt::Value Change() override;
  rt::Value LostFocus(HWND hWndGetFocus) override;
  rt::Value GotFocus(HWND hCtlLost) override;
  rt::Value KeyChar(int nKey, LPARAM nFlags) override;
  rt::Value KeyDown(int nKey, LPARAM nFlags) override;
  rt::Value HandleEvent(int nMsg, WPARAM nWParam, LPARAM nLParam) override;
  void CloseUp();

  void Add(const std::string& cItem, int nAt = 0);
  void Insert(const std::string& cItem, int nAt);
  void Modify(const std::string& cItem, int nAt);
  void Del(int nAt);
  void Reset();
  void SetItems(const std::vector<std::string>& items);
  void Refresh(bool lErase = true) override;
  int FindString(const std::string& cText, int nFrom = 0);
  bool Find(const std::string& cText, int nFrom = 0) { return FindString(cText, nFrom) != 0; }
  void OpenList();   // drops the list down (script method Open); nothing before the window exists
  void CloseList();  // closes the dropped list (script method Close)
  int State();
  int GetMinVisible();
  bool SetMinVisible(int n);
  void SetBitmaps(const std::vector<std::string>& names);
  rt::Value DrawItem(int nIdCtl, kit::DRAWITEMSTRUCT* pItem) override;
  rt::Value FillMeasure(kit::MEASUREITEMSTRUCT* pMeasure) override;
  rt::Value MouseMove(int nRow, int nCol, int nFlags) override;
  void ShowToolTip();
  bool lValid() override;
  std::string cToChar(const std::string& cClass = "") override {
    return TControl::cToChar(cClass.empty() ? "COMBOBOX" : cClass);
  }
  rt::Value Destroy() override;
  rt::Value End(rt::Value nResult = rt::Value()) override;

  bool hasEdit() const { return oGet != nullptr; }
  bool numericBinding();

 private:
  void makeGet(const rt::Value& cPicture, const rt::Value& bGetChange);
  void fillList();
  int positionOf(const std::string& text) const;  // 1-based, trimmed upper-case match; 0 none
  void editLostFocus(HWND hWndGetFocus);
};

// TCOMBOBOX class function for scripts.
void registerComboBoxFunctions();

}  // namespace rb
