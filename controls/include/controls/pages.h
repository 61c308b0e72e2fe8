// A page container: the pages are child dialogs shown one at a time; no visible tabs.
#pragma once

#include <vector>

#include "controls/dialog.h"

namespace rb {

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
  // Gives the focus to the shown page (SetOption).
  void FocusShownPage();
  rt::Value ReSize(int nSizeType, int nWidth, int nHeight) override;
  // Keeps the container inside its window's client area: from its top left corner to the
  // client area's right and bottom edges, now and whenever the window changes size.
  void FitParentClient();
  virtual int HotOption(int nChar) { return 0; }
 protected:
  void ActivatePage(const TDialogPtr& d);
};

}  // namespace rb
