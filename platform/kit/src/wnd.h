// Private parts of the window system shared by its sources (core, widgets, dispatch, input, painting, geometry).
#pragma once

#include <QWidget>

#include "internal.h"

class QEvent;
class QKeyEvent;
class QPaintEvent;
class QPainter;

namespace kit {

// The focus as the kit keeps it (Qt sends offscreen and inactive windows no focus events): the
// window that holds it, and the one that lost it last while no window took it.
inline HWND g_focusH = 0, g_lastKilled = 0;
// The program waits for a key in the runtime's queue: keys pressed go there.
inline bool g_keyWait = false;

// The Qt side of a window: the handle it belongs to and the widget's own handling, which the
// kit calls when the program leaves an event or a paint to the system.
struct KitHost {
  HWND h = 0;
  virtual ~KitHost() = default;
  virtual void sysPaint(QPaintEvent* e) = 0;
  virtual bool sysEvent(QEvent* e) = 0;
  virtual bool drawSystem(QPainter* p) = 0;
};

inline KitHost* hostOf(QWidget* w) { return dynamic_cast<KitHost*>(w); }
inline bool isDialogRec(WndRec* r) { return r && (r->kind == Kind::Dialog || r->isDialog); }

// Runs the object's handler; answers true when it handled the message.
bool objectHandles(WndRec* r, int msg, WPARAM wp, LPARAM lp, LRESULT& res);
// A Qt event of a window's widget (or one of its parts) as window messages; true when the kit
// took it, `result` then being the answer to Qt.
bool kitEvent(QWidget* w, HWND h, QEvent* e, bool& result);
// After a size change: window scroll bars follow, the window gets WM_SIZE.
void sizeChanged(HWND h);
// The dialog manager's keys (dlgkeys.cpp). An arrow on a radio button moves to the next or
// previous button of its group and chooses it; true when the key was taken.
bool radioArrow(HWND h, int vk);
// Alt+letter typed in window h of a modal dialog; with onlyShared, only a letter several controls
// mark. True when the dialog took it.
bool dialogMnemonic(HWND h, int ch, bool onlyShared);
// Whether Alt+letter presses window h when h alone marks the letter: a button other than a group
// box, or a window of the program that answers the dialog code of a button (DLGC_BUTTON).
bool PressedByLetter(HWND h);
// Presses such a window: a button is clicked (BM_CLICK), the program's own gets the click request.
void PressButton(HWND h);
// The keys of frames and MDI windows (framekeys.cpp), met before a window's own handling.
// The window that takes the keys typed in h: h, unless h lies in an MDI client area behind its
// active child (the frame's client dialog, another child): then the window in that child that
// had the focus last, else its first tab stop, else the child.
HWND MdiKeyWindow(HWND h);
// A key pressed or released in h that the menu bar or the MDI frame takes (menu mode, F10,
// Alt alone, Ctrl+F4, Ctrl+F6); true when taken.
bool FrameKeyPress(HWND h, QKeyEvent* ke);
bool FrameKeyRelease(HWND h, QKeyEvent* ke);
// Leaves menu mode and forgets a pressed Alt (a click, another window activated).
void EndMenuMode();
// Alt+letter for h's own menu bar: opens the item's menu or runs it; false when the bar has no
// item with that letter.
bool MenuBarLetter(HWND h, int ch);
// Activates the next (previous) child of the client area that holds h and gives it the keys;
// false when the area has no active child.
bool MdiNextChild(HWND h, bool previous);
// Notes where the focus went (h, its widget w): for its top window, and for an MDI client
// area when h is one of its windows outside the children.
void NoteFocus(HWND h, QWidget* w);
// An MDI child about to be destroyed: when it is the active one, the child active before it
// becomes active; the keys, when the closing child had them, go to that child or, with none
// left, back to the window of the client area that had them last (the client dialog's
// control), else to the frame.
void MdiChildClosing(HWND child);
// Whether a shown, enabled window of the window that holds h (its MDI child, else its top
// window) marks the letter with "&" in its caption (dlgkeys.cpp).
bool WindowMarksLetter(HWND h, int ch);
// Paints a window: the program's paint into its backing pixmap, then the pixmap on screen.
void kitPaint(QWidget* w, KitHost* host, QPaintEvent* e);
// The default background of a window without a brush or pane colour.
void paintBackground(WndRec* r, QPainter& p, const QRect& rc);
// The title a window of its own shows for its text.
QString shownTitle(const std::string& text);
// The width a window takes when given width w: a window of its own with a caption is at least
// as wide as its title needs (CaptionWidth); any other keeps w.
int captionedWidth(const WndRec* r, int w, const std::string& title);

}  // namespace kit
