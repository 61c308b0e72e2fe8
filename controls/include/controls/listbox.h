// A list box bound to a position or a text.
#pragma once

#include <string>
#include <vector>

#include "controls/control.h"

namespace rb {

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

}  // namespace rb
