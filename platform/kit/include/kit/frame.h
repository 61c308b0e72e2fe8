// Frames, MDI windows, menus, the button bar and the message bar.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "kit/window.h"

namespace kit {

class TMenu;
using TMenuPtr = std::shared_ptr<TMenu>;

// ---- menus ----
class TMenuItem : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  std::string cPrompt, cMsg, cBitmap;
  rt::Value bAction, bWhen;
  int nId = 0;
  bool lActive = true, lChecked = false, lSeparator = false;
  TMenuPtr oSubMenu;
  std::weak_ptr<TMenu> oMenu;
  QPointer<QAction> action;
  void SetPrompt(const std::string& c);
  void Enable(bool on = true);
  void SetCheck(bool on);
};
using TMenuItemPtr = std::shared_ptr<TMenuItem>;

class TMenu : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  // A menu bar (bPopup false) or a pop-up menu.
  static TMenuPtr New(bool lPopup = false);
  ~TMenu() override;
  TMenuItemPtr Add(const std::string& cPrompt, rt::Value bAction = {}, const std::string& cBitmap = "",
                   const std::string& cMsg = "");
  TMenuItemPtr AddSubMenu(const std::string& cPrompt, TMenuPtr sub);
  void Separator();
  TMenuItemPtr GetItem(int nId);
  bool Command(int nId);  // runs the item's action; true when the id is an item of this menu
  // Shows a pop-up menu at a position of a window (client coordinates) and runs the choice.
  void Activate(int nRow, int nCol, TWindowPtr oWnd);
  void Attach(TWindowPtr oWnd);  // as the window's menu bar
  std::vector<TMenuItemPtr> aItems;
  bool lPopup = false;
  HWND hWndOwner = 0;
  QPointer<QMenu> menu;        // pop-up
  QPointer<QMenuBar> menuBar;  // bar (owned by its window)
 private:
  void build(QMenu* into, bool bar);
};

// ---- frames and MDI ----
class TMdiChild;
class TMdiFrame : public TWindow {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  static std::shared_ptr<TMdiFrame> New(int nTop, int nLeft, int nBottom, int nRight, const std::string& cTitle,
                                        long long nStyle = 0, TMenuPtr oMenu = nullptr, TBrushPtr oBrush = nullptr,
                                        TIconPtr oIcon = nullptr);
  HWND Create(const std::string& cls = "") override;
  void Tile(bool lVertical = false);
  void Cascade();
  void ArrangeIcons() {}
  std::vector<std::shared_ptr<TWindow>> MdiChildren();
  bool lFixedSize = false;  // snaps back to its size after any resize
  int nFixedWidth = 0, nFixedHeight = 0;
  // Fixes the size for the whole run; called before the first show, the window manager then
  // offers neither sizing nor maximising from the start.
  void FixSize(int nWidth, int nHeight);
  rt::Value ReSize(int nSizeType, int nWidth, int nHeight) override;
  rt::Value HandleEvent(int nMsg, WPARAM wp, LPARAM lp) override;
  rt::Value Close() override;

 private:
  bool placed_ = false;  // where a fixed-size frame last stood in its normal state
  int placedX_ = 0, placedY_ = 0;
};
using TMdiFramePtr = std::shared_ptr<TMdiFrame>;

class TMdiChild : public TWindow {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  static std::shared_ptr<TMdiChild> New(int nTop, int nLeft, int nBottom, int nRight, const std::string& cTitle,
                                        long long nStyle, TMenuPtr oMenu, std::shared_ptr<TMdiFrame> oWnd,
                                        TIconPtr oIcon = nullptr);
  HWND Create(const std::string& cls = "") override;
  rt::Value Destroy() override;
};

// A plain top-level window with optional scroll bars (WS_VSCROLL / WS_HSCROLL style bits):
// the bars send WM_VSCROLL / WM_HSCROLL with lParam 0 to the window.
HWND CreateScrollBars(HWND h, bool vertical, bool horizontal);
// Lays the window's scroll bars out between the rows top and bottom of a window that wide: the
// vertical one along the right edge, the horizontal one along the bottom.
void PlaceScrollBars(HWND h, int width, int top, int bottom);
void SetScrollRange(HWND h, bool vertical, int min, int max);
void SetScrollPos(HWND h, bool vertical, int pos);
// A list box answers the position of its own bars (pixels across).
int GetScrollPos(HWND h, bool vertical);
// Where the thumb is while it is dragged (SB_THUMBTRACK): the position is set only afterwards.
int GetScrollTrackPos(HWND h, bool vertical);

// ---- button bar ----
class TBar;
class TBarBtn : public TWindow {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  rt::Value HandleEvent(int nMsg, WPARAM wp, LPARAM lp) override;
  void Click();
  void LoadBitmaps(const std::string& cRes1, const std::string& cRes2 = "");
  rt::Value bAction;
  std::string cToolTip, cResName1, cResName2;
  bool lGroup = false, lProcessing = false;
};
class TBar : public TWindow {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  // Docked at the top of oWnd (its oBar); buttons nBtnWidth x nBtnHeight.
  static std::shared_ptr<TBar> New(TWindowPtr oWnd, int nBtnWidth = 26, int nBtnHeight = 26, bool l3D = true);
  std::shared_ptr<TBarBtn> AddButton(const std::string& cBitmap1, const std::string& cBitmap2, rt::Value bAction,
                                     const std::string& cToolTip = "", const std::string& cMsg = "", bool lGroup = false,
                                     rt::Value bWhen = {}, const std::string& cCaption = "");
  void AddControl(TWindowPtr oCtrl) override;  // a control placed on the bar after the buttons
  void AEvalWhen() override;
  int nBtnWidth = 26, nBtnHeight = 26;
  std::vector<std::shared_ptr<TBarBtn>> aButtons;
  int nextLeft();
};

// ---- message bar ----
class TMsgBar;
class TMsgItem : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  std::string cMsg, cToolTip, cBitmap;
  int nWidth = 40;
  TFontPtr oFont;
  rt::Value nClrText, nClrBack, bAction;
  HGDI hBitmap = 0;
  std::string kind;  // "", "NUM", "CAPS", "INS", "DATE", "CLOCK"
  bool lActive = true;
  RECT rc;  // where it was last drawn
  void SetText(const std::string& c);
  std::weak_ptr<TMsgBar> oMsgBar;
};
using TMsgItemPtr = std::shared_ptr<TMsgItem>;

class TMsgBar : public TWindow {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  // Docked at the bottom of oWnd (its oMsgBar). cPrompt stays when no other message shows.
  static std::shared_ptr<TMsgBar> New(TWindowPtr oWnd, const std::string& cPrompt, bool lCentered = false,
                                      bool lClock = false, bool lDate = false, bool lKbd = false);
  TMsgItemPtr AddItem(const std::string& cMsg, int nWidth, TFontPtr oFont = nullptr, rt::Value nClrText = {},
                      rt::Value nClrBack = {}, rt::Value bAction = {}, const std::string& cBitmap = "",
                      const std::string& cToolTip = "");
  void KeybOn();
  void DateOn();
  void ClockOn();
  void SetMsg(const std::string& c, bool lDefault = false) override;
  void SetHeight(int n);
  rt::Value Paint() override;
  rt::Value LButtonDown(int nRow, int nCol, int nFlags) override;
  rt::Value MouseMove(int nRow, int nCol, int nFlags) override;
  rt::Value Destroy() override;
  std::string cMsgDef, cMsgNow;
  bool lCentered = false;
  int nHeightBar = 26;
  std::vector<TMsgItemPtr> aItem;
  TTimerPtr oTimer;
  TMsgItemPtr ItemAt(int nRow, int nCol);
  std::string ItemText(const TMsgItem& it) const;
};
using TMsgBarPtr = std::shared_ptr<TMsgBar>;

// Top-level window by its title (exact, CP1252), 0 when none.
HWND FindWindow(const std::string& title);

}  // namespace kit
