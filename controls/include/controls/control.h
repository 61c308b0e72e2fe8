// TControl: the base class of every child control (keyboard navigation, focus and
// validation, hot keys, colours, docking, drag and drop, design mode).
#pragma once

#include <string>
#include <vector>

#include "kit/window.h"

namespace rb {

using kit::HDC;
using kit::HWND;
using kit::LPARAM;
using kit::TWindow;
using kit::TWindowPtr;
using kit::WPARAM;

class TControl;
using TControlPtr = std::shared_ptr<TControl>;

class TControl : public TWindow {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  TControl();

  // ---- fields, in declaration order ----
  rt::Value bSetGet, bChange, bDragBegin;
  bool lCaptured = false, lDrag = false, lMouseDown = false, lUpdate = false, l3DLook = false;
  int nLastRow = 0, nLastCol = 0;
  int nMResize = 0;
  rt::Value nDlgCode;
  TWindowPtr oJump;
  bool l97Look = false;
  rt::Value bSysKeyDown;
  int nClientBevel = 0;
  bool lTransparent = false;

  // class-wide
  static int nInitID;
  static long long nPoint;
  static std::vector<HWND> aDots;
  static const std::vector<std::string>& aProperties();

  // ---- operations ----
  int GetTop();
  int GetLeft();
  void SetTop(int n);
  void SetLeft(int n);
  void AdjBottom();
  void AdjTop();
  void AdjLeft();
  void AdjRight();
  void AdjClient();
  void ChangeFocus();
  virtual rt::Value Click();
  virtual rt::Value Change() { return rt::Value(); }
  virtual void CoorsUpdateCtl() {}
  virtual void InitCtl() {}
  // The control's item of an in-memory dialog template.
  virtual std::string cToChar(const std::string& cClass = "");
  // Binds a control defined for a dialog resource to its window.
  virtual void Initiate(HWND hDlg);
  void Default();
  rt::Value EraseBkGnd(HDC hDC) override;
  virtual rt::Value FWLostFocus(HWND hWndGetFocus);
  rt::Value KillFocus(HWND hWndGetFocus) override;
  virtual void ForWhen();
  rt::Value GetDlgCode(int nKey) override;
  rt::Value GotFocus(HWND hCtlLost) override;
  rt::Value LostFocus(HWND hWndGetFocus) override;
  void SetFocus() override;
  rt::Value HelpTopic() override;
  rt::Value Inspect(const std::string& cData);
  bool l3D() const { return l3DLook; }
  void Set3DLook(bool l);
  rt::Value LDblClick(int nRow, int nCol, int nFlags) override;
  void Move(int nTop, int nLeft, int nWidth = -1, int nHeight = -1, bool lRepaint = true) override;
  void MResize(int nCode, int nRow, int nCol);
  void CheckDots();
  static void MakeDots(TWindowPtr parent);
  void ShowDots();
  void HideDots();
  rt::Value LButtonDown(int nRow, int nCol, int nFlags) override;
  rt::Value LButtonUp(int nRow, int nCol, int nFlags) override;
  rt::Value MouseMove(int nRow, int nCol, int nFlags) override;
  void DragBegin(int nRow, int nCol, int nFlags);
  rt::Value End(rt::Value nResult = rt::Value()) override;
  int GetAlign();
  void SetAlign(int n);
  void SetWidth(int n);
  void SetHeight(int n);
  rt::Value HandleEvent(int nMsg, WPARAM nWParam, LPARAM nLParam) override;
  rt::Value KeyChar(int nKey, LPARAM nFlags) override;
  rt::Value KeyDown(int nKey, LPARAM nFlags) override;
  rt::Value SysChar(int nKey, LPARAM nFlags) override;
  rt::Value SysKeyDown(int nKey, LPARAM nFlags) override;
  rt::Value SysCommand(int nCmd, int nLow, int nHigh) override;
  virtual rt::Value Colors(HDC hDC);
  void VarPut(const rt::Value& x);
  rt::Value VarGet();
  // Constructor for a control taken from a dialog resource.
  void Redefine(long long nId, TWindowPtr oWnd);
  static int GetNewId();
  rt::Value Display() override { return rt::Value(); }
  rt::Value Paint() override { return rt::Value(); }

  // Helpers for subclasses.
  // Creates the window on a live parent, or registers with a dialog not yet shown.
  void CreateOrDefine(const std::string& cSysClass);
  TControlPtr selfCtl() { return self<TControl>(); }
  bool ParentValidating() const { return oWnd && oWnd->lValidating; }
  std::string cSysClass;  // system window class ("EDIT", "BUTTON" ...)
  bool lDesign() const { return lDrag; }
};

// The object as a value, to hand to actions or to answer from methods.
inline rt::Value selfOf(rt::Object& o) { return rt::Value(o.shared_from_this()); }
// The colour a value holds, or `def` when it holds none.
inline kit::COLORREF colorOr(const rt::Value& v, kit::COLORREF def) {
  return v.isNumber() ? kit::COLORREF(v.asInt()) : def;
}

// Grid of the design mode.
void SetGridSize(int nWidth, int nHeight);
std::pair<int, int> GetGridSize();
// Class name list test: "TBUTTON;TBTNBMP" contains the name (whole items, upper case).
bool InClassList(const std::string& list, const std::string& cls);
// The object of a window when it is a control.
TControlPtr CtlFromHWnd(HWND h);

}  // namespace rb
