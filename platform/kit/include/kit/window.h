// TWindow: the window object every window and control of the program derives from.
//
// How a class builds on it:
//  - create the object with std::make_shared, set the fields, then Create("EDIT") (a system
//    class: "EDIT", "BUTTON", "STATIC", "LISTBOX", "COMBOBOX", "SCROLLBAR") or Create() (a window
//    of the object's own class that the program paints); a control from a dialog resource takes
//    its window with GetDlgItem(hDlg, nId) and calls Link().
//  - messages reach HandleEvent(nMsg, wParam, lParam); answering NIL leaves the message to the
//    window class (the system control's own handling), any other value is the answer.
//  - WM_PAINT: Display() paints between BeginPaint and EndPaint; DefProc(WM_PAINT, hDC, 0)
//    inside it draws the system look first ("subclassing"); a Display answering NIL lets the
//    system control paint alone.
//  - the dialog manager gives Tab, Enter and Esc to a control whose GetDlgCode answers
//    DLGC_WANTALLKEYS (4); otherwise it moves the focus / presses the default button / cancels.
//  - mouse methods get row = y, col = x in client pixels; focus methods get the other window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/gdi.h"
#include "kit/objects.h"
#include "rt/object.h"

namespace kit {

class TWindow;
using TWindowPtr = std::shared_ptr<TWindow>;

class TWindow : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  TWindow();
  ~TWindow() override;

  // ---- fields ----
  HWND hWnd = 0;
  TWindowPtr oWnd;                  // parent
  std::vector<TWindowPtr> aControls;  // tab order
  long long nId = 0;
  long long nStyle = 0;
  long long nExStyle = 0;
  std::string cCaption;
  int nTop = 0, nLeft = 0, nBottom = 0, nRight = 0;
  TFontPtr oFont;
  TBrushPtr oBrush;
  rt::Value nClrText, nClrPane;  // colour numbers, NIL while not set
  TCursorPtr oCursor;
  std::string cMsg;
  bool lActive = true, lVisible = false, lFocused = false, lCancel = false, lValidating = false;
  int nLastKey = 0;
  rt::Value nResult;     // a control object while a dialog runs, the closing number afterwards
  rt::Value oCtlFocus;   // focused control object
  HWND hCtlFocus = 0;
  TWindowPtr oTop, oBottom, oLeft, oRight, oClient;
  rt::ObjectPtr oBar, oMsgBar, oMenu, oVScroll, oHScroll, oDragCursor, oPopup;
  TWindowPtr oWndClient;
  TIconPtr oIcon;
  rt::Value nHelpId;
  bool lVbx = false;
  rt::Value bWhen, bValid, bGotFocus, bLostFocus, bMMoved, bLDblClick, bKeyDown, bDropOver, bEraseBkGnd,
      bLClicked, bRClicked, bMoved, bPainted, bResized, bInit, bKeyChar, bMouseWheel;
  HDC hDC = 0;       // set between BeginPaint and EndPaint / GetDC and ReleaseDC
  PAINTSTRUCT cPS;   // the paint record of the paint in progress
  int nPaintCount = 0, nDCCount = 0;
  std::string cClassName;  // window class the object creates ("" = its own class name)

  // ---- creation and links ----
  static TWindowPtr New(int nTop, int nLeft, int nBottom, int nRight, const std::string& cTitle = "",
                        long long nStyle = 0, TWindowPtr oWnd = nullptr);
  virtual void Register();
  // Creates the window of class cClsName (default: the object's class name) from the fields.
  virtual HWND Create(const std::string& cClsName = "");
  void Link();    // makes this object receive the window's messages
  void UnLink();
  template <class T> std::shared_ptr<T> self() { return std::static_pointer_cast<T>(shared_from_this()); }
  TWindowPtr selfWnd() { return std::static_pointer_cast<TWindow>(shared_from_this()); }

  // ---- message dispatch ----
  // Answers NIL when the message is left to the class's default handling.
  virtual rt::Value HandleEvent(int nMsg, WPARAM nWParam, LPARAM nLParam);
  LRESULT SendMsg(int nMsg, WPARAM wp = 0, LPARAM lp = 0);
  bool PostMsg(int nMsg, WPARAM wp = 0, LPARAM lp = 0);
  LRESULT DefProc(int nMsg, WPARAM wp, LPARAM lp);  // the class's default handling

  // ---- methods named after messages ----
  virtual rt::Value Paint();
  virtual rt::Value Display();
  virtual rt::Value KeyDown(int nKey, LPARAM nFlags);
  virtual rt::Value KeyUp(int nKey, LPARAM nFlags);
  virtual rt::Value KeyChar(int nKey, LPARAM nFlags);
  virtual rt::Value SysKeyDown(int nKey, LPARAM nFlags);
  virtual rt::Value SysChar(int nKey, LPARAM nFlags);
  virtual rt::Value SysCommand(int nType, int nLoWord, int nHiWord);
  virtual rt::Value GotFocus(HWND hCtlLost);
  virtual rt::Value LostFocus(HWND hWndGetFocus);
  virtual rt::Value KillFocus(HWND hWndGetFocus);
  virtual rt::Value LButtonDown(int nRow, int nCol, int nFlags);
  virtual rt::Value LButtonUp(int nRow, int nCol, int nFlags);
  virtual rt::Value LDblClick(int nRow, int nCol, int nFlags);
  virtual rt::Value RButtonDown(int nRow, int nCol, int nFlags);
  virtual rt::Value RButtonUp(int nRow, int nCol, int nFlags);
  // Where a right click asked for by the keyboard lands (client coordinates): the current
  // item of a list, the middle of any other window.
  virtual POINT ContextPoint();
  virtual rt::Value MouseMove(int nRow, int nCol, int nFlags);
  virtual rt::Value MouseWheel(int nKeys, int nDelta, int nXPos, int nYPos);
  virtual rt::Value NcMouseMove(int nHitTest, int nRow, int nCol);
  virtual rt::Value Command(WPARAM nWParam, LPARAM nLParam);
  virtual rt::Value CtlColor(HWND hWndChild, HDC hDCChild);
  virtual rt::Value DrawItem(int nIdCtl, DRAWITEMSTRUCT* pItemStruct);
  virtual rt::Value MeasureItem(int nIdCtl, MEASUREITEMSTRUCT* pMitStruct);
  virtual rt::Value FillMeasure(MEASUREITEMSTRUCT* pMitStruct);
  virtual rt::Value Timer(int nTimerId, LPARAM nLParam);
  virtual rt::Value Destroy();
  virtual rt::Value EraseBkGnd(HDC hDC);
  virtual rt::Value GetDlgCode(int nKey);
  virtual rt::Value VScroll(WPARAM nWParam, LPARAM nLParam);
  virtual rt::Value HScroll(WPARAM nWParam, LPARAM nLParam);
  virtual rt::Value ReSize(int nSizeType, int nWidth, int nHeight);
  virtual rt::Value Moved(int nTop, int nLeft);
  virtual rt::Value DropOver(int nRow, int nCol, int nFlags);
  virtual rt::Value NCActivate(bool lActive);
  virtual rt::Value QueryEndSession();
  virtual rt::Value PrintClient(HDC hDC);
  virtual rt::Value HelpTopic();
  virtual rt::Value Close();   // WM_CLOSE: End() when valid
  virtual rt::Value InitDialog(HWND hFocus, HWND hDlg);

  // ---- operations ----
  virtual void SetColor(rt::Value nClrFore, rt::Value nClrBack, TBrushPtr oNewBrush = nullptr);
  virtual void SetFont(TFontPtr oFont);
  virtual void SetBrush(TBrushPtr oBrush);
  virtual void SetText(const std::string& cText);
  virtual std::string GetText();
  virtual void SetMsg(const std::string& cText, bool lDefault = false);
  virtual void Move(int nTop, int nLeft, int nWidth = -1, int nHeight = -1, bool lRepaint = true);
  virtual void SetSize(int nWidth, int nHeight, bool lRepaint = true);
  void SetCoors(const RECT& r);  // nTop..nRight from a rectangle, the window follows
  void CoorsUpdate();            // fields from the live window
  virtual void Refresh(bool lErase = true);
  virtual void Update();         // refreshes the children with lUpdate
  virtual void Show(int nCmdShow = SW_SHOWNA);
  virtual void Hide();
  virtual void Enable();
  virtual void Disable();
  virtual void SetFocus();
  HDC BeginPaint();
  void EndPaint();
  HDC GetDC();
  void ReleaseDC();
  void Capture();
  void ReleaseCapture();
  virtual void AEvalWhen();
  virtual void GoNextCtrl(HWND hCtrl);
  virtual void GoPrevCtrl(HWND hCtrl);
  virtual void AddControl(TWindowPtr oCtrl);
  virtual void DelControl(TWindowPtr oCtrl);
  virtual void Resize(int nSizeType = 0, int nWidth = -1, int nHeight = -1);  // docks oTop..oClient, bars
  virtual rt::Value End(rt::Value nResult = rt::Value());  // closes when lValid(); true when closed
  virtual bool lWhen();
  virtual bool lValid();
  virtual void Center(TWindowPtr oWnd = nullptr);
  virtual void SetIcon(TIconPtr oIcon);
  void SetCursor(TCursorPtr oCursor);
  // Shows the window and runs its actions: the Activate of plain windows and frames.
  virtual void Activate(const std::string& cShow = "NORMAL", rt::Value bLClicked = {}, rt::Value bRClicked = {},
                        rt::Value bMoved = {}, rt::Value bResized = {}, rt::Value bPainted = {}, rt::Value bKeyDown = {},
                        rt::Value bInit = {}, rt::Value bValid = {});
  RECT GetCliRect();
  RECT GetRect();  // relative to the parent
  bool IsIconic();
  bool IsVisible();
  int nWidth();
  int nHeight();
  std::string ClassName() const { return className(); }
  HWND hWndOwner = 0;  // for top-level windows: the owner

  // Message bar of the top window of this window (docked oMsgBar), or nullptr.
  virtual void ShowMsg(const std::string& cText);

  bool lDestroyed = false;
};

// The parent given to new controls when none is passed.
TWindowPtr GetWndDefault();
void SetWndDefault(TWindowPtr w);
// The object of a window handle (nullptr when the window has none).
TWindowPtr OWndFromHWnd(HWND h);
// Every window object with a live window, in creation order.
std::vector<TWindowPtr> WindowObjects();
// Associates an object with a window (what Link does).
void LinkWindow(HWND h, TWindowPtr obj);

// Kit errors: 1 "Non defined Id", 2 "Duplicated Id", 3 "Cannot create Dialog Box", ...
rt::Value KitError(int nCode, const std::string& cOperation = "");
std::string KitErrorText(int nCode);

// Hot keys of the kit: a key pressed anywhere (with the modifiers given) runs the action
// before any window sees it. Modifiers: MK_SHIFT, MK_CONTROL, 0x100 for Alt.
void SetHotKey(int vk, int modifiers, rt::Value bAction);
void ClearHotKeys();

// Script functions of the kit (SysRefresh, MsgInfo, colours ...).
void registerKitFunctions();

}  // namespace kit
