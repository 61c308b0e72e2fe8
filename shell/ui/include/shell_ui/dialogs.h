// The program's own dialogs: ALERT (with DLGINIT and GENBLOCK), the table layer's prompts
// shown with them, the error dialog and the error-log viewer, and the web windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/dialog.h"
#include "shell_state/alert_layout.h"
#include "tables/prompts.h"

namespace rb {

// ALERT (message, buttons, title, default button, icon): the number of the button pressed,
// 0 when closed without one.
int alert(rt::Args args);
int alert(const AlertRequest& req);
// DLGINIT: lays the question dialog out; called as the dialog's start action.
void dlgInit(const TDialogPtr& dlg, const kit::TFontPtr& font, const AlertRequest& req);
// GENBLOCK: the action of button n.
rt::Value genBlock(const TDialogPtr& dlg, int n);
// The dialog's answer while it runs (GENBLOCK sets it).
int alertResult(const TDialog& dlg);

// The error dialog of the error handler and the error-log viewer.
ErrorChoice errorDialogWindow(const ErrorDialogRequest& req);
void showErrorLogWindow();

// INTERNETACTIVX / WEBBRUNELVAST: a window of the program showing the address, which is
// opened in the desktop's browser.
void internetActivx();
void webBrunelvast();

// The prompts shown with these dialogs, installed for the table layer, and the keyboard
// state KEYTOGGLE switches. removeGuiPrompts puts the layers' plain defaults back.
void installGuiPrompts();
void removeGuiPrompts();

// ALERT, DLGINIT, GENBLOCK, TVMETER, PINTA, INTERNETACTIVX, WEBBRUNELVAST. Idempotent.
void registerDialogFunctions();

}  // namespace rb
