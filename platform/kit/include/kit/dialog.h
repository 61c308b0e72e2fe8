// Dialogs from dialog resources (our text format) or in-memory templates.
//
// Format (UTF-8 text; "//" and ";" start comments):
//   DLG_NAME DIALOG x, y, width, height          (dialog units)
//   STYLE WS_POPUP | DS_MODALFRAME | WS_CAPTION | WS_SYSMENU
//   CAPTION "Title"
//   FONT 8, "MS Sans Serif"
//   UNITS DLU                                      (optional: DLU, HALFDLU or PIXELS)
//   BEGIN
//     CONTROL "&Grabar", 1, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 100, 50, 14
//     LTEXT "Nombre:", -1, 10, 12, 40, 8
//     EDITTEXT 101, 52, 10, 100, 12, ES_AUTOHSCROLL
//     PUSHBUTTON "&Salir", 2, 120, 100, 50, 14
//   END
// Short forms: LTEXT/RTEXT/CTEXT/PUSHBUTTON/DEFPUSHBUTTON/GROUPBOX/CHECKBOX/AUTOCHECKBOX/
// RADIOBUTTON/AUTORADIOBUTTON "text", id, x, y, w, h [, style]; EDITTEXT/LISTBOX/COMBOBOX/
// SCROLLBAR id, x, y, w, h [, style]. Style words may be numbers, "|"-joined, "NOT WS_TABSTOP".
// Dialog units: 1 across = 1.5 px, 1 down = 1.625 px (base units 6 x 13). UNITS HALFDLU takes
// the controls' coordinates in half dialog units (8 x px / 6 across, 16 x px / 13 down, the form a
// control's template item gives); UNITS PIXELS takes header and controls in pixels.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/window.h"

namespace kit {

struct DlgItemTemplate {
  std::string cls;   // upper case system class or program class name
  std::string text;  // CP1252
  int id = -1;
  long long style = 0, exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};
struct DlgTemplate {
  enum class Units { Dlu, HalfDlu, Pixels };
  std::string name;
  Units units = Units::Dlu;
  long long style = 0, exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;  // CP1252
  int fontSize = 8;
  std::string fontFace = "MS Sans Serif";
  std::vector<DlgItemTemplate> items;
};

// Parses every DIALOG in the text. Throws nothing: errors give std::nullopt with a message.
std::optional<std::vector<DlgTemplate>> ParseDialogs(const std::string& utf8Text, std::string* error = nullptr);
// Serialises a template in the same format (the in-memory template form).
std::string DialogToText(const DlgTemplate& t);
// Finds a dialog resource by name (case-insensitive) in the active resource module and the
// main resources (built in, plus directories added with AddResourceDir).
std::optional<DlgTemplate> FindDialog(const std::string& name);

// Modal: runs a nested loop until EndDialog; answers its result, 65535 when the dialog cannot
// be created. obj (may be null) receives the dialog's messages, WM_INITDIALOG first.
long long DialogBox(const std::string& resName, HWND owner, TWindowPtr obj);
long long DialogBoxIndirect(const std::string& templateText, HWND owner, TWindowPtr obj);
long long DialogBoxTemplate(const DlgTemplate& t, HWND owner, TWindowPtr obj);
// Modeless: the window handle, 0 on failure.
HWND CreateDialog(const std::string& resName, HWND owner, TWindowPtr obj);
HWND CreateDialogIndirect(const std::string& templateText, HWND owner, TWindowPtr obj);
HWND CreateDialogTemplate(const DlgTemplate& t, HWND owner, TWindowPtr obj);
bool EndDialog(HWND dlg, long long result);
bool IsDialogRunning(HWND dlg);  // a modal loop is waiting for it
int ModalDepth();                // nested modal dialogs running now
HWND InnermostModalDialog();     // the modal dialog running innermost now, 0 when none

// The fixed pool of modeless dialog slots.
inline constexpr int kModelessSlots = 20;
bool CanRegDialog();
bool RegDialog(HWND h);
void DeRegDialog(HWND h);

// Resource modules: 0 is the program; LoadLibrary("Prev32.dll") maps a module name to the
// resource folder of that name (lower case, without extension).
long long GetResources();
long long SetResources(long long hModule);  // answers the previous one
long long LoadLibrary(const std::string& name);
void FreeLibrary(long long hModule);
// Extra folders searched for resources ("dialogs/*.rc", "bitmaps/*.png|bmp", "icons/", "cursors/")
// before the built-in ones.
void AddResourceDir(const std::string& dir);
// Raw bytes of a resource file ("bitmaps", "Explorer") or empty; looks in the active module first.
std::string FindResourcePath(const std::string& type, const std::string& name);
// String table of the active module (else the program's): "strings/strings.txt", one
// "<id><tab><text>" a line in UTF-8. Answers the text in CP1252, "" when there is none.
std::string LoadString(int id);

}  // namespace kit
