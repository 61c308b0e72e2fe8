// Window handles, numbered messages and the window functions of the GUI kit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace kit {

using HWND = long long;
using HDC = long long;
using HGDI = long long;  // fonts, brushes, pens, bitmaps, icons, cursors
using WPARAM = long long;
using LPARAM = long long;
using LRESULT = long long;
using COLORREF = unsigned int;  // 0x00BBGGRR

inline constexpr COLORREF RGB(int r, int g, int b) { return COLORREF(r & 255) | (COLORREF(g & 255) << 8) | (COLORREF(b & 255) << 16); }
inline constexpr int LOWORD(long long v) { return int(v & 0xFFFF); }
inline constexpr int HIWORD(long long v) { return int((v >> 16) & 0xFFFF); }
inline constexpr long long MAKELONG(int lo, int hi) { return (long long)(unsigned(lo & 0xFFFF) | (unsigned(hi & 0xFFFF) << 16)); }
inline constexpr int SIGNED16(int v) { return int(int16_t(uint16_t(v))); }

struct RECT { int left = 0, top = 0, right = 0, bottom = 0; };
struct POINT { int x = 0, y = 0; };

// ---- messages ----
enum : int {
  WM_NULL = 0, WM_CREATE = 1, WM_DESTROY = 2, WM_MOVE = 3, WM_SIZE = 5, WM_ACTIVATE = 6,
  WM_SETFOCUS = 7, WM_KILLFOCUS = 8, WM_ENABLE = 10, WM_SETREDRAW = 11, WM_SETTEXT = 12,
  WM_GETTEXT = 13, WM_GETTEXTLENGTH = 14, WM_PAINT = 15, WM_CLOSE = 16, WM_QUERYENDSESSION = 17,
  WM_ERASEBKGND = 20, WM_SHOWWINDOW = 24, WM_CTLCOLOR = 25, WM_SETCURSOR = 32,
  WM_MEASUREITEM = 44, WM_DRAWITEM = 43, WM_SETFONT = 48, WM_GETFONT = 49, WM_HELP = 83,
  WM_SETICON = 128, WM_NCDESTROY = 130, WM_NCHITTEST = 132, WM_NCACTIVATE = 134, WM_GETDLGCODE = 135,
  WM_NCMOUSEMOVE = 160, WM_KEYDOWN = 256, WM_KEYUP = 257, WM_CHAR = 258, WM_SYSKEYDOWN = 260,
  WM_SYSKEYUP = 261, WM_SYSCHAR = 262, WM_INITDIALOG = 272, WM_COMMAND = 273, WM_SYSCOMMAND = 274,
  WM_TIMER = 275, WM_HSCROLL = 276, WM_VSCROLL = 277, WM_INITMENUPOPUP = 279, WM_MENUSELECT = 287,
  WM_UPDATEUISTATE = 296, WM_MOUSEMOVE = 512, WM_LBUTTONDOWN = 513, WM_LBUTTONUP = 514,
  WM_LBUTTONDBLCLK = 515, WM_RBUTTONDOWN = 516, WM_RBUTTONUP = 517, WM_RBUTTONDBLCLK = 518,
  WM_MBUTTONDOWN = 519, WM_MBUTTONUP = 520, WM_MOUSEWHEEL = 522, WM_CAPTURECHANGED = 533, WM_MDIACTIVATE = 546,
  WM_PRINTCLIENT = 792, WM_USER = 1024, DM_GETDEFID = 1024, DM_SETDEFID = 1025,
  // program requests
  FM_CLICK = 2048, FM_CHANGE = 2053, FM_COLOR = 2054, FM_DRAW = 2056, FM_LOSTFOCUS = 2057,
  FM_DROPOVER = 2063, FM_CHANGEFOCUS = 2064, FM_CLOSEUP = 2066,
  // a scroll bar control's own notifications, reflected to its object by the parent
  FM_VSCROLL = WM_VSCROLL + 0x2000, FM_HSCROLL = WM_HSCROLL + 0x2000,
};

// control messages
enum : int {
  EM_GETSEL = 176, EM_SETSEL = 177, EM_SETREADONLY = 207, EM_LIMITTEXT = 197, EM_REPLACESEL = 194,
  BM_GETCHECK = 240, BM_SETCHECK = 241, BM_GETSTATE = 242, BM_SETSTATE = 243, BM_SETSTYLE = 244, BM_CLICK = 245,
  CB_GETEDITSEL = 320, CB_LIMITTEXT = 321, CB_SETEDITSEL = 322, CB_ADDSTRING = 323, CB_DELETESTRING = 324,
  CB_GETCOUNT = 326, CB_GETCURSEL = 327, CB_GETLBTEXT = 328, CB_GETLBTEXTLEN = 329, CB_INSERTSTRING = 330,
  CB_RESETCONTENT = 331, CB_FINDSTRING = 332, CB_SELECTSTRING = 333, CB_SETCURSEL = 334, CB_SHOWDROPDOWN = 335,
  CB_GETITEMDATA = 336, CB_SETITEMDATA = 337, CB_SETITEMHEIGHT = 339, CB_GETITEMHEIGHT = 340,
  CB_FINDSTRINGEXACT = 344, CB_GETDROPPEDSTATE = 343,
  CB_SETMINVISIBLE = 5889, CB_GETMINVISIBLE = 5890,
  LB_ADDSTRING = 384, LB_INSERTSTRING = 385, LB_DELETESTRING = 386, LB_RESETCONTENT = 388, LB_SETSEL = 389,
  LB_SETCURSEL = 390, LB_GETSEL = 391, LB_GETCURSEL = 392, LB_GETTEXT = 393, LB_GETTEXTLEN = 394,
  LB_GETCOUNT = 395, LB_SELECTSTRING = 396, LB_GETTOPINDEX = 398, LB_FINDSTRING = 399,
  LB_GETHORIZONTALEXTENT = 403, LB_SETHORIZONTALEXTENT = 404, LB_SETTOPINDEX = 407, LB_GETITEMRECT = 408,
  LB_GETITEMDATA = 409, LB_SETITEMDATA = 410, LB_SETITEMHEIGHT = 416, LB_GETITEMHEIGHT = 417,
  LB_FINDSTRINGEXACT = 418,
  SBM_SETPOS = 224, SBM_GETPOS = 225, SBM_SETRANGE = 226, SBM_GETRANGE = 228,
};

// notification codes
enum : int {
  BN_CLICKED = 0, BN_DOUBLECLICKED = 5, STN_CLICKED = 0, LBN_SELCHANGE = 1, LBN_DBLCLK = 2,
  LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5, CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3,
  CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8,
  EN_SETFOCUS = 0x100, EN_KILLFOCUS = 0x200, EN_CHANGE = 0x300, EN_UPDATE = 0x400,
};

enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };
enum : int { SC_CLOSE = 61536, SC_KEYMENU = 61696, SC_NEXTWINDOW = 61504, SC_PREVWINDOW = 61520, SC_CONTEXTHELP = 61824, SC_RESTORE = 61728, SC_MINIMIZE = 61472 };
enum : int { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : int { SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
             SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8 };
enum : int { MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8, MK_MBUTTON = 16 };
enum : int { DLGC_WANTARROWS = 1, DLGC_WANTTAB = 2, DLGC_WANTALLKEYS = 4, DLGC_WANTMESSAGE = 4,
             DLGC_HASSETSEL = 8, DLGC_DEFPUSHBUTTON = 16, DLGC_UNDEFPUSHBUTTON = 32, DLGC_RADIOBUTTON = 64,
             DLGC_WANTCHARS = 128, DLGC_STATIC = 256, DLGC_BUTTON = 0x2000 };
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOWNA = 8, SW_SHOW = 5,
             SW_MINIMIZE = 6, SW_RESTORE = 9 };
enum : int { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8 };
enum : int { ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5 };
enum : int { ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4 };
enum : int { ODS_SELECTED = 1, ODS_GRAYED = 2, ODS_DISABLED = 4, ODS_CHECKED = 8, ODS_FOCUS = 16, ODS_COMBOBOXEDIT = 4096 };

// ---- styles ----
enum : long long {
  WS_OVERLAPPED = 0, WS_POPUP = 0x80000000LL, WS_CHILD = 0x40000000, WS_MINIMIZE = 0x20000000,
  WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000, WS_CLIPSIBLINGS = 0x04000000,
  WS_CLIPCHILDREN = 0x02000000, WS_MAXIMIZE = 0x01000000, WS_CAPTION = 0xC00000, WS_BORDER = 0x800000,
  WS_DLGFRAME = 0x400000, WS_VSCROLL = 0x200000, WS_HSCROLL = 0x100000, WS_SYSMENU = 0x80000,
  WS_THICKFRAME = 0x40000, WS_GROUP = 0x20000, WS_TABSTOP = 0x10000, WS_MINIMIZEBOX = 0x20000,
  WS_MAXIMIZEBOX = 0x10000, WS_OVERLAPPEDWINDOW = 0xCF0000,
  WS_EX_TRANSPARENT = 32, WS_EX_CONTEXTHELP = 1024,
  DS_MODALFRAME = 128, DS_SETFONT = 64, DS_CENTER = 0x800,
  BS_PUSHBUTTON = 0, BS_DEFPUSHBUTTON = 1, BS_CHECKBOX = 2, BS_AUTOCHECKBOX = 3, BS_RADIOBUTTON = 4,
  BS_3STATE = 5, BS_AUTO3STATE = 6, BS_GROUPBOX = 7, BS_AUTORADIOBUTTON = 9, BS_OWNERDRAW = 11,
  BS_LEFTTEXT = 32, BS_LEFT = 256, BS_RIGHT = 512, BS_CENTER = 768, BS_TOP = 1024, BS_BOTTOM = 2048,
  BS_MULTILINE = 8192,
  ES_LEFT = 0, ES_CENTER = 1, ES_RIGHT = 2, ES_MULTILINE = 4, ES_UPPERCASE = 8, ES_PASSWORD = 32,
  ES_AUTOVSCROLL = 64, ES_AUTOHSCROLL = 128, ES_READONLY = 0x800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000,
  SS_LEFT = 0, SS_CENTER = 1, SS_RIGHT = 2, SS_ICON = 3, SS_BLACKRECT = 4, SS_GRAYRECT = 5, SS_WHITERECT = 6,
  SS_BLACKFRAME = 7, SS_SIMPLE = 11, SS_BITMAP = 14, SS_ETCHEDHORZ = 16, SS_NOPREFIX = 128, SS_NOTIFY = 256, SS_SUNKEN = 4096,
  LBS_NOTIFY = 1, LBS_SORT = 2, LBS_NOREDRAW = 4, LBS_MULTIPLESEL = 8, LBS_OWNERDRAWFIXED = 16,
  LBS_OWNERDRAWVARIABLE = 32, LBS_HASSTRINGS = 64, LBS_NOINTEGRALHEIGHT = 256, LBS_DISABLENOSCROLL = 4096,
  CBS_SIMPLE = 1, CBS_DROPDOWN = 2, CBS_DROPDOWNLIST = 3, CBS_OWNERDRAWFIXED = 16, CBS_OWNERDRAWVARIABLE = 32,
  CBS_AUTOHSCROLL = 64, CBS_SORT = 256, CBS_HASSTRINGS = 512, CBS_NOINTEGRALHEIGHT = 1024,
  CBS_DISABLENOSCROLL = 2048, CBS_UPPERCASE = 8192,
  SBS_HORZ = 0, SBS_VERT = 1,
  // The up-down control (class "msctls_updown32"): an up arrow over a down arrow. A press on an
  // arrow sends the parent WM_VSCROLL with SB_LINEUP (up) or SB_LINEDOWN (down) and the
  // control's handle, repeated while the button is held; the release sends SB_ENDSCROLL. With
  // UDS_ALIGNRIGHT it keeps to the right edge inside its parent, and an edit parent leaves its
  // text clear of it.
  UDS_ALIGNRIGHT = 4,
};

// ---- virtual keys ----
enum : int {
  VK_LBUTTON = 1, VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
  VK_PAUSE = 19, VK_CAPITAL = 20, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35,
  VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46,
  VK_NUMPAD0 = 96, VK_MULTIPLY = 106, VK_ADD = 107, VK_SUBTRACT = 109, VK_DECIMAL = 110, VK_DIVIDE = 111,
  VK_F1 = 112, VK_F4 = 115, VK_F5 = 116, VK_F6 = 117, VK_F10 = 121, VK_F12 = 123, VK_NUMLOCK = 144, VK_SCROLL = 145,
};
// The context-menu key; WM_CONTEXTMENU asks a window for its right-click action, its position
// -1 when the keyboard asked (the context key or Shift+F10).
enum : int { VK_APPS = 93, WM_CONTEXTMENU = 123 };

// ---- system colours ----
enum : int {
  COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3,
  COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
  COLOR_CAPTIONTEXT = 9, COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_BTNHIGHLIGHT = 20,
  COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24,
};
COLORREF GetSysColor(int index);

// Owner-draw records passed by pointer in lParam of WM_DRAWITEM / WM_MEASUREITEM and the
// draw request. A list box's client area is its item area: mouse points, LB_GETITEMRECT (left
// 0, right the visible width) and rcItem (left 0; a horizontal scroll is carried by the DC)
// are counted from there; GetScrollPos(h, false) (kit/frame.h) answers its scroll in pixels.
// An empty owner-drawn list box with the focus asks for item -1 with ODA_FOCUS.
struct DRAWITEMSTRUCT {
  int CtlType = 0, CtlID = 0, itemID = -1, itemAction = ODA_DRAWENTIRE, itemState = 0;
  HWND hwndItem = 0;
  HDC hDC = 0;
  RECT rcItem;
  long long itemData = 0;
};
struct MEASUREITEMSTRUCT {
  int CtlType = 0, CtlID = 0, itemID = -1, itemWidth = 0, itemHeight = 0;
  long long itemData = 0;
};

// ---- the window system ----
// Starts the kit (a QApplication when none exists). Safe to call more than once.
void Init();
bool IsInit();

// Creates a window of a system class ("EDIT", "BUTTON", "STATIC", "LISTBOX", "COMBOBOX",
// "SCROLLBAR", "#32770" for dialogs, "MDICLIENT") or of any other name (a plain window the
// program paints). Coordinates in pixels relative to the parent's client area.
HWND CreateWindow(const std::string& cls, const std::string& text, long long style, int x, int y, int w, int h,
                  HWND parent = 0, int id = 0, long long exStyle = 0);
bool DestroyWindow(HWND h);
bool IsWindow(HWND h);
QWidget* WidgetOf(HWND h);        // the Qt widget behind a window (nullptr when none)
HWND HandleOf(const QWidget* w);  // the window of a widget or of its nearest ancestor with one

// Message delivery. SendMessage runs at once: the window's object (HandleEvent) first, the
// class's default handling when it answers nothing. PostMessage queues.
LRESULT SendMessage(HWND h, int msg, WPARAM wp = 0, LPARAM lp = 0);
bool PostMessage(HWND h, int msg, WPARAM wp = 0, LPARAM lp = 0);
LRESULT DefWindowProc(HWND h, int msg, WPARAM wp, LPARAM lp);
// Text messages.
std::string GetWindowText(HWND h);
void SetWindowText(HWND h, const std::string& text);
std::string GetClassName(HWND h);
bool IsSystemControl(HWND h);  // a window of one of the system control classes
std::string GetLBText(HWND h, int index, bool combo);  // list box / combo box item text

HWND GetParent(HWND h);
HWND GetTopWindow(HWND h);   // the top-level window that holds h
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND h);
std::vector<HWND> GetChildren(HWND parent);  // direct children in creation order
HWND GetWindow(HWND h, bool next);           // next/previous sibling
long long GetWindowLong(HWND h);             // the style, WS_VISIBLE/WS_DISABLED as shown now
void SetWindowLong(HWND h, long long style);
long long GetWindowExStyle(HWND h);
void SetWindowExStyle(HWND h, long long ex);
bool MoveWindow(HWND h, int x, int y, int w, int h2, bool repaint = true);
bool ShowWindow(HWND h, int cmd);
bool IsWindowVisible(HWND h);
bool EnableWindow(HWND h, bool enable);
bool IsWindowEnabled(HWND h);
bool IsIconic(HWND h);
bool IsZoomed(HWND h);
HWND SetFocus(HWND h);  // answers the window that had the focus
HWND GetFocus();
HWND GetActiveWindow();
void SetActiveWindow(HWND h);
RECT GetClientRect(HWND h);
RECT GetWindowRect(HWND h);  // screen coordinates
POINT ClientToScreen(HWND h, POINT p);
POINT ScreenToClient(HWND h, POINT p);
POINT GetCursorPos();  // screen coordinates
HWND WindowFromPoint(POINT screen);
HWND SetCapture(HWND h);
void ReleaseCapture();
HWND GetCapture();
void InvalidateRect(HWND h, const RECT* r = nullptr, bool erase = true);
void UpdateWindow(HWND h);
void SetRedraw(HWND h, bool on);
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, bool previous);
// Alt+letter. A Windows-1252 character in lower case, as letters are compared.
int LowerLetter(int ch);
// The letter a caption marks with "&" ("&&" stands for the sign itself), in lower case; 0 when
// it marks none.
int MarkedLetter(std::string_view text);
// The letter window h marks: its caption's. The text of an edit field, list or combo box is no
// caption, nor is a dialog's title; a label shown without prefix (SS_NOPREFIX) marks none.
int HotLetter(HWND h);
void BringWindowToTop(HWND h);
void SetWindowIcon(HWND h, HGDI icon);
void SetWindowCursor(HWND h, HGDI cursor);
long long GetWindowFont(HWND h);  // the font handle set by WM_SETFONT (0 = none)

// The loop: one GUI thread; modal dialogs run nested loops.
void SysRefresh();  // lets pending messages through
int RunMessageLoop();  // until PostQuitMessage
// The main loop of a main window: runs until that window is destroyed (or PostQuitMessage).
int RunMainLoop(HWND mainWnd);
bool MainLoopRunning();
HWND MainWindow();
void PostQuitMessage(int code);
// Runs a nested loop until EndLoop(token) is called; answers the value given there. A token
// from NewLoopToken may be ended before the loop starts (the loop then returns at once).
int NewLoopToken();
long long RunNestedLoop(int* token);
void EndLoop(int token, long long value);

// All live windows (for tests and tools).
std::vector<HWND> AllWindows();
std::string WindowDump(HWND h);  // one line per window, indented, for diagnostics

}  // namespace kit
