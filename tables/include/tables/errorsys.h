// The run-time error handler: quiet cases, the error report, the error log table
// "Error\Error.Dbf" and the error dialog (behind the prompts interface).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "rt/error.h"

namespace rb {

void errorSys();                                  // ERRORSYS: installs errorDialog as the handler
// The installed error handler: quiet cases (division by zero, a busy shared open or append lock) answer at
// once; otherwise logs the error and asks the user: true to retry, false to take the default; quitting
// commits and closes every table and ends the program.
rt::Value errorDialog(const rt::ErrorPtr& e);
// The one-line description: "Error"/"Atención" (or the DOS error), subsystem/code, description and file or
// operation.
std::string errorMessage(const rt::Error& e);

// The report text (eight sections) and the print text, both in the OEM code page (850).
struct ErrorReport {
  std::string text, printText;
  std::vector<std::string> stackLines;  // "   Llamado por ..." lines, ANSI
};
// levelsToSkip: the innermost call frames that belong to the handler itself.
ErrorReport buildErrorReport(const rt::Error& e, int levelsToSkip = 0);

// ABREERROR: creates the folder, table and index when missing and opens the log
// (alias "Error", current). Answers false when the log could not be opened.
bool abreError();
// Appends to the log a note that is no run-time error, without a dialog: `name` (ANSI, cut to
// 50) in the error's column, `text` (ANSI) as its report. False when the log could not be written.
bool logNote(const std::string& name, const std::string& text);
// _SHOWERROR: opens the log (alias "Error") on today's newest entry, or the oldest when
// there is none of today, shows the viewer and closes the log.
void showError();
// IMPERROR / IMPTEXT / FINREP: printing goes through the printer hook (the report engine).
void impError(const rt::Value& browse, const std::string& oemText);
std::vector<std::string> impTextLines(const std::string& ansiText, size_t width = 65);
void finRep(const rt::Value& browse);
bool final_();  // _FINAL

// Hooks for the GUI layer and for tests.
void setMessageLoopRunning(bool running);  // "&Reintentar" only retries once the loop runs
// The GUI answers whether its main message loop runs (installed with the program's prompts).
void setMessageLoopQuery(std::function<bool()> query);
bool messageLoopRunning();
void setProgramExit(std::function<void(int)> exitFn);       // default: std::exit
void setErrorPrinter(std::function<void(const std::string& title, const std::vector<std::string>& lines)> fn);
void setTraceWriter(std::function<void(const std::string&)> fn);  // default: standard error

void registerErrorFunctions();

}  // namespace rb
