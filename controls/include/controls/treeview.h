// TTreeView: a tree shown in an owner-drawn list box. Only the visible nodes are rows:
// opening a node inserts its children's rows below it, closing it deletes them. Rows are
// drawn by TreeDrawItem; a text cut off by the list's width shows in a tip after 900 ms and,
// with style 8, a click on the selected row edits its text after 800 ms.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/control.h"
#include "controls/treedraw.h"
#include "controls/treelink.h"
#include "kit/objects.h"

namespace rb {

class TTreeView;
using TTreeViewPtr = std::shared_ptr<TTreeView>;
class TGet;

class TTreeView : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  TTreeView();
  ~TTreeView() override;

  // ---- fields, in order ----
  static bool lRegistered;
  TTreeLinkPtr RootLink;
  int nIndent = 20;
  std::vector<kit::HGDI> aBitmaps;
  std::vector<kit::HGDI> aMasks;
  TTreeLinkPtr oItem;  // the link being drawn
  kit::TTimerPtr oEditTimer;
  bool lEdit = false;
  kit::TTimerPtr oTipTimer;
  int nTreeStyle = TVS_BOXES | TVS_LINES | TVS_EDITLABELS;
  bool lProcessInit = false;
  std::vector<TTreeLinkPtr> aDataLinks;  // the link of each row
  bool lDrawFocusRect = false;

  // nRow, nCol, nWidth, nHeight, oWnd, aBitmapNames, xUnused, bChange, bLDblClick, bValid,
  // nHelpId, nClrText, nClrPane, oFont, cMsg, bWhen, lPixel, nTreeStyle, lNoBorder,
  // lNoVScroll, lNoHScroll
  static TTreeViewPtr New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, oWnd, aBitmapNames, xUnused, bChange, bLDblClick, bValid, nHelpId, nClrText,
  // nClrPane, oFont, cMsg, bWhen, nTreeStyle
  static TTreeViewPtr ReDefine(rt::Args a);
  void ReDefineInit(rt::Args a);

  void Default();
  void SetBitmaps(const std::vector<std::string>& aNames);
  void SetColor(rt::Value nClrText, rt::Value nClrPane, kit::TBrushPtr oNewBrush = nullptr) override;
  TTreeLinkPtr GetRoot() const { return RootLink; }
  TTreeLinkPtr GetLinkAt(int nRow) const;

  // ---- the list ----
  int GetCurSel();
  void SetCurSel(int n);
  int GetTopIndex();
  void SetTopIndex(int n);
  int nCount();
  int GetHorExt();
  kit::RECT GetRect(int nRow = -2);  // -2: the selected row
  int InsertString(const TTreeLinkPtr& oLink, int nRow = -2);
  int DeleteString(int nRow);
  void ClearList();
  void LBSetData(HWND h, int nRow, const TTreeLinkPtr& oLink);
  TTreeLinkPtr LBGetData(HWND h, int nRow, bool lRemove = false);

  // ---- rows from links ----
  int AddLinks(const TTreeLinkPtr& oLink, int nLevel, int nRow);
  void UpdateTV();
  void OpenLink(const TTreeLinkPtr& oLink, int nRow);
  void CloseLink(const TTreeLinkPtr& oLink, int nRow);
  bool Expand(int nRow = -2, int nMode = 1);
  void OpenAll();
  void CloseAll();
  // The marker OpenAll leaves in the selected link's cargo while it opens the tree.
  static constexpr double kOpenMark = 2545.2545;

  // ---- nodes by row (-2: the selected row) ----
  TTreeLinkPtr InsertChild(const std::string& cPrompt, int iBmpOpen = 0, int iBmpClose = 0, int nMode = 3, int nRow = -2);
  bool Modify(int nRow, const std::string& cText, rt::Value iBmpOpen = {}, rt::Value iBmpClose = {});
  void Del(int nRow = -2);
  rt::Value GetNext(int nRow = -2, int nMode = 1);
  std::vector<int> GetStyle(const TTreeLinkPtr& oLink) const;

  // ---- extents and hits ----
  int GetExtent(int nRow);
  int GetLongest();
  void SetHorExt();
  int IndexFromPoint(int nRow, int nCol);
  bool IsVisible(int nRow);
  bool IsOverLabel(int nRow, int nMRow, int nMCol);
  int TextWidth(const std::string& c);
  int TextStart(int nRow);  // level x indent, + 18 with the state's bitmap

  // ---- events ----
  rt::Value Change() override;
  rt::Value FillMeasure(kit::MEASUREITEMSTRUCT* pMeasure) override;
  rt::Value DrawItem(int nIdCtl, kit::DRAWITEMSTRUCT* pDrawItem) override;
  rt::Value HandleEvent(int nMsg, WPARAM nWParam, LPARAM nLParam) override;
  rt::Value GetDlgCode(int nKey) override;
  rt::Value GotFocus(HWND hCtlLost) override;
  rt::Value LostFocus(HWND hWndGetFocus) override;
  rt::Value KeyDown(int nKey, LPARAM nFlags) override;
  rt::Value LButtonDown(int nRow, int nCol, int nFlags) override;
  rt::Value LDblClick(int nRow, int nCol, int nFlags) override;
  rt::Value MouseMove(int nRow, int nCol, int nFlags) override;
  kit::POINT ContextPoint() override;  // the selected row's text
  void EditLabel();
  void CheckTreeTip(int nRow);
  rt::Value ShowTreeTip(int nRow);
  void Init(HWND hDlg = 0);
  void Initiate(HWND hDlg) override;
  rt::Value Display() override;
  std::string cToChar(const std::string& cClass = "") override { return TControl::cToChar(cClass.empty() ? "LISTBOX" : cClass); }
  rt::Value VScroll(WPARAM, LPARAM) override { return rt::Value(); }
  rt::Value HScroll(WPARAM, LPARAM) override { return rt::Value(); }
  rt::Value Destroy() override;

  // The edit open over a row (nullptr when none) and the tip window (0 when none).
  std::shared_ptr<TGet> EditControl() const { return oEditGet; }
  static HWND TipWindow();
  static void RemoveTip();

 private:
  void endTimer(kit::TTimerPtr& t);
  void editDone(bool lStore);
  void editResize();
  friend class TTreeEdit;
  int LineHeight();
  std::shared_ptr<TGet> oEditGet;
  kit::HGDI hMetricsFont = 0;
  std::shared_ptr<void> oMetrics;  // the tree font's metrics
  rt::Value cEditText;
  int nEditRow = -1, nEditLeft = 0, nEditWidth = 0, nEditRight = 0;
};

// OPENLINKS: opens oLink when closed with children, notes in nSel the row of the link that
// carries the open marker, then counts one row per child and recurses into it.
void OpenLinks(const TTreeLinkPtr& oLink, TTreeView& oTree, int& nRow, int& nSel);

// TTREEVIEW, TTREELINK, TVITEM class functions and the drawing helpers for scripts.
void registerTreeViewFunctions();

}  // namespace rb
