// Dialogs from dialog resources (the text format of kit/dlgtemplate.h) or in-memory templates.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/dlgtemplate.h"
#include "kit/window.h"

namespace kit {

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
