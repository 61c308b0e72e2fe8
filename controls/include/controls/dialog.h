// TDialog: the dialog window of every window of the program, from a dialog resource
// or built from controls created at coordinates; modal or modeless.
#pragma once

#include <string>

#include "controls/control.h"

namespace rb {

class TDialog;
using TDialogPtr = std::shared_ptr<TDialog>;

class TDialog : public TWindow {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  TDialog();

  // ---- fields, in declaration order ----
  static bool lRegistered;
  std::string cResName;
  std::string cResData;
  long long hResources = 0;
  bool lCentered = false, lModal = true, lModify = false;
  rt::Value bStart;
  bool lHelpIcon = false, lResize16 = false, lTransparent = false;
  rt::Value bNcActivate;

  // ---- construction ----
  static TDialogPtr New(int nTop = 0, int nLeft = 0, int nBottom = 10, int nRight = 40, const std::string& cCaption = "",
                        const std::string& cResName = "", rt::Value hResources = {}, bool lVbx = false,
                        rt::Value nStyle = {}, rt::Value nClrText = {}, rt::Value nClrPane = {}, kit::TBrushPtr oBrush = nullptr,
                        TWindowPtr oWnd = nullptr, bool lPixels = false, rt::Value oIcon = {}, kit::TFontPtr oFont = nullptr,
                        rt::Value nHelpId = {}, int nWidth = 0, int nHeight = 0, bool lTransparent = false);
  void Init(rt::Args a);  // New from scripts: the same arguments in order
  void Define(int nTop, int nLeft, int nBottom, int nRight, const std::string& cCaption, rt::Value nStyle, bool lVbx,
              rt::Value nClrText, rt::Value nClrPane, kit::TBrushPtr oBrush);

  // ---- life cycle ----
  void ActivateDlg(rt::Value bLClicked = {}, rt::Value bMoved = {}, rt::Value bPainted = {}, bool lCentered = false,
                   rt::Value bValid = {}, bool lModal = true, rt::Value bInit = {}, rt::Value bRClicked = {},
                   rt::Value bWhen = {}, bool lResize16 = false);
  rt::Value End(rt::Value nResult = rt::Value()) override;
  bool CloseDlg(rt::Value nResult = rt::Value());
  rt::Value Close() override;
  rt::Value Command(WPARAM nWParam, LPARAM nLParam) override;
  bool Initiate(HWND hWndFocus, HWND hDlg);
  rt::Value KeyChar(int nKey, LPARAM nFlags) override;
  rt::Value KeyDown(int nKey, LPARAM nFlags) override;
  void DefControl(TWindowPtr oCtrl);
  std::string cToChar(HWND hWndOwner);
  HWND GetHotPos(int nChar, HWND hWndSkip = 0);
  HWND GetItem(int nId);
  void SetControl(TWindowPtr oCtrl);
  void AdjTop();
  void ChangeFocus();
  rt::Value GotFocus(HWND hCtlLost) override;
  rt::Value LostFocus(HWND hWndGetFocus) override;
  rt::Value Display() override;
  rt::Value Paint() override;
  rt::Value EraseBkGnd(HDC hDC) override;
  rt::Value CtlColor(HWND hWndChild, HDC hDC) override;
  void SetFont(kit::TFontPtr oFont) override;
  rt::Value MouseMove(int nRow, int nCol, int nFlags) override;
  rt::Value SysCommand(int nCmd, int nLow, int nHigh) override;
  rt::Value Help();
  void Help95();
  rt::Value HandleEvent(int nMsg, WPARAM nWParam, LPARAM nLParam) override;
  rt::Value Destroy() override;
  rt::Value NCActivate(bool lActive) override;
  rt::Value QueryEndSession() override;

  bool IsModeless() const { return !lModal; }
  TControlPtr ControlById(long long nId);
  HWND HostDialog();  // for a page: the dialog that holds it
  bool lOnSlot = false;
  kit::RECT rcAsked;  // the rectangle given to Activate
};

// Activations in progress (modal and modeless).
int DialogActivations();
// SETDIALOGESC / SETCENTERONPARENT: the previous setting; a logical argument changes it.
bool SetDialogEsc(rt::Args a);
bool SetCenterOnParent(rt::Args a);
bool DialogEscOn();
// Raises kit error 3 naming the resource or the title.
void CreateDlgError(TDialog& oDlg);
// The operation text of the id errors: "No: " and the id right-aligned in 6 places.
std::string IdOperation(long long nId);

}  // namespace rb
