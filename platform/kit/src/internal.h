// Private parts of the kit shared by its sources.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/dialog.h"
#include "kit/gdi.h"
#include "kit/window.h"

class QMenuBar;
class QPainter;

namespace kit {

// Repaints the lock-key items of the message bars (after a toggle changed).
void RepaintKeyboardItems();

// A window's menu bar (frame.cpp builds it, framekeys.cpp takes its keys).
QMenuBar* NewMenuBar(QWidget* parent);

// Stops every timer still running (their objects stay).
void StopAllTimers();

// The focus mark a Qt view draws over what it painted: a dotted frame of r in colour c.
void PaintFocusMark(QWidget* viewport, const QRect& r, const QColor& c);

// Height of a drop-down combo's closed box, in pixels.
inline constexpr int kComboBoxHeight = 22;

enum class Kind { Plain, Dialog, Edit, Button, Static, ListBox, ComboBox, ScrollBar, UpDown, MdiClient, Frame, MdiChild };

struct WndRec {
  HWND h = 0;
  std::string cls;  // as given
  Kind kind = Kind::Plain;
  QPointer<QWidget> w;
  HWND parent = 0;
  int id = 0;
  long long style = 0, exStyle = 0;
  TWindowPtr obj;
  HGDI font = 0;
  HGDI icon = 0;
  bool redraw = true;
  std::vector<HWND> children;
  // painting
  QPixmap backing;
  bool backingValid = false, blitOnly = false, inPaint = false, validated = false, wantQtPaint = false;
  int btnStyleDefault = 0;  // BM_SETSTYLE look
  bool pushed = false;
  std::string editText;     // plain windows keep their text here
  int modalToken = 0;
  long long dlgResult = 0;
  bool isDialog = false, isModal = false, destroying = false;
  int defId = 0;
  std::vector<long long> itemData;  // list/combo item data
  int minVisible = 30;
  int dropHeight = 0;  // drop-down combo: the height given, that of the box with its dropped list
  int horzExtent = 0;
  // Of a top window, the control that had the focus in it last; of an MDI client area, the one
  // of its windows outside the MDI children (the client dialog's).
  QPointer<QWidget> lastFocusChild;
};

WndRec* Rec(HWND h);
WndRec* RecOf(const QWidget* w);
// Gives the window a font handle (0: the application font) and its widget that font.
void ApplyFont(WndRec* r, HGDI font);
HDC MakeDC(QPainter* p, HWND wnd, bool ownsPainter, QPaintDevice* dev = nullptr);
// Sends the system paint of a control into a painter (buttons draw themselves; others ask
// Qt to paint underneath the program's drawing).
bool SysDraw(WndRec* r, QPainter* p);
// Makes the Qt widget behind a window of the record's class and style, child of `parent`.
QWidget* MakeWidget(WndRec* r, const std::string& upperCls, const std::string& text, QWidget* parent);
LRESULT ClassProc(WndRec* r, int msg, WPARAM wp, LPARAM lp, bool& handled);
void NotifyParent(WndRec* r, int code);
QString Q(const std::string& cp1252);
// The parent for a modal Qt dialog on the stack: the active window, unless it is hidden (a
// window just destroyed waits hidden for its deferred deletion, which would take the dialog along).
QWidget* ModalParent();
// Once a modal dialog, box or chooser has closed, the control that had the focus when it opened
// has it again (its window active again), while it is still there to take it.
void FocusBackAfterModal(HWND before);
std::string S(const QString& s);
QString MnemonicText(const std::string& cp1252);  // "&" kept for Qt; "&&" stays
std::string Upper(std::string s);
// Runs the program's hot-key table; true when the key was taken.
bool RunHotKey(int vk, int mods);
int VkOf(int qtKey, int nativeVk, Qt::KeyboardModifiers mods);
// The code of a key in the runtime's key queue (INKEY codes); 0 for keys it does not hold.
int QueueCode(int qtKey, const QString& text);
// Creates a dialog's window and controls from its template and sends WM_INITDIALOG.
HWND BuildDialog(const DlgTemplate& t, HWND owner, TWindowPtr obj, bool modal);
void MsgBarShow(HWND top, const std::string& text);
// Runs program code entered from a Qt event: a BREAK (or any exception) ends that code here,
// never crossing Qt's own frames.
void Guarded(const std::function<void()>& f);
void DestroyGdiForWindow(HWND h);

}  // namespace kit
