// Start-up, global settings, the main frame with its client dialog and menu panel, and exit.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/frame.h"
#include "rt/value.h"

namespace rb {

inline constexpr const char* kFrameTitle = "Rodavantis Brunelvast";
// The maker's web address shown and opened by the message bar's link item.
inline constexpr const char* kMakerWeb = "www.brunelvast.com";
inline constexpr int kFrameBrushColour = 9534845;  // red 125, green 125, blue 145

// Frame size and upward offset for a screen size.
struct FrameGeometry {
  int width = 0, height = 0, raise = 0;
};
FrameGeometry frameGeometry(int screenWidth, int screenHeight);
// Top-left corner of the frame centred on the screen and raised.
kit::POINT framePosition(const FrameGeometry& g, int screenWidth, int screenHeight);

// Settings the runtime has no field for, kept as the program set them.
struct StartSettings {
  bool breakKey = true;         // Alt+C
  int serverType = 0;           // 1 local
  int indexType = 0;            // 2 CDX with FPT memos
  bool arrowsLeaveForm = false;  // up/down may leave the first or last field
  std::string driver;
  int fileHandles = 0;
  bool multiPreview = true;
};
const StartSettings& startSettings();

// The 17 process-wide settings in their order.
void applyGlobalSettings();
// F5 (CHECKALIAS) and F12 (CAMBIAFONDO) in the kit's hot-key table.
void setStartHotKeys();
// The F5 report's first line: "Alias actual: " + the current work area's alias.
std::string aliasTitle();
// RODAMBLOC's steps up to the frame: settings, skin library, hot keys, globals, table set,
// tables, desktop area, bitmap set. Returns true when the main tables had to be created.
bool prepareStart();
bool mainTablesMissing();

// The window search of the running copy: only this program's own frame.
kit::HWND findWnd(const std::string& title);
// Restores and raises the main frame, when it is open.
void showApplication();

// Exit question "Desea terminar su sesión ?": true when the first button ("Si") was chosen.
bool askEndSession();

// The frame (steps 11 to 14): built, placed and shown with its client dialog; the loop is not run.
std::shared_ptr<kit::TMdiFrame> buildMainFrame();
std::shared_ptr<kit::TMdiFrame> mainFrame();
kit::TWindowPtr clientDialog();

// Puts the client dialog over the frame's client area, in the frame brush; needs the frame built.
void poneDlgNoModal();
// PONEMENU: the menu panel on the client dialog (fonts, menu colours, the six buttons in OSAYM0).
void poneMenu(const kit::TWindowPtr& dlg);
// Repaints the client dialog and the frame.
void sayBitmaps();
// CAMBIAFONDO: background choice with the file chooser; true when one was chosen.
bool cambiaFondo();
// CAMBIAFONDOAUTOM: a random background among "Fondo1*.jpg" when there is more than one.
bool cambiaFondoAutom(int (*pick)(int count) = nullptr);
// Loads the background picture OBMPFONDO1 from the entry Fondo1 of OABMPS (0 when missing).
long long loadBackground();
// DLGMENSAJ's position for a row and column on a desktop of the given width.
kit::POINT dlgMensajPosition(int row, int col, int desktopWidth);

// CAMBIABMPS: the folder list in the dialog "DLG_FONDOS" (modal); answers the dialog's result.
long long cambiaBmps();
// ASKBMPS: asks, then switches the bitmap set to ".\BMPS\<folder>\" and repaints: the client
// dialog, the page with the new frame at 0, 0 and the outer page with the new menu picture at
// 290, 25. True when switched.
bool askBmps(const std::string& folder, const kit::TWindowPtr& page = nullptr, const kit::TWindowPtr& outerPage = nullptr);
// PAGINACAMBBMP: the bitmap-folder page as a child of a window; its handle.
kit::HWND paginaCambBmp(kit::HWND parent, const kit::TWindowPtr& outerPage = nullptr);

// Menu-label highlight (MISENSITIBSAY and the like): a label object with Cargo and aColors.
inline constexpr long long kLabelHighlight = 16757940;  // light blue
inline constexpr long long kLabelNormal = 16711680;     // blue
void labelHover(const rt::Value& label, int row, int col, long long highlight, long long normal);
void labelRestore(const rt::Value& label, long long normal);
// The menu colour COLORMENUPRC; blue while it is not set.
long long menuColour();
long long darkened(long long colour);  // each of red, green, blue less 30, floored at 0

void rodambloc();  // RODAMBLOC: returns after the frame has closed
// Program entry: starts the kit and, unless another copy runs (it is brought forward instead), runs the program.
void inicio();
// At exit: unregisters this terminal, commits and closes every table, releases the single-instance lock and the
// background.
void finalExit();
// Puts start-up and the look back as they are at start: the main frame and its menu panel
// closed and forgotten, the background, fonts, settings and frame size dropped, the skin taken
// off. Test fixtures call it so that no test sees another's windows or settings.
void resetStartupState();

void registerStartupFunctions();

}  // namespace rb
