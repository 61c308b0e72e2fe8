// Shared parts of the catalogue editors: table helpers, lists, messages.
#pragma once

#include <functional>
#include <string>

#include "browse/xbrowse.h"
#include "controls/dialog.h"
#include "dbf/engine.h"
#include "rt/value.h"
#include "tables/fieldvars.h"

namespace rb::cat {

using rt::dbf::WorkArea;

inline constexpr const char* kAtencion = "Atenci\xF3n.....";  // "Atención....."
inline constexpr long long kEditorBack = 15790320;

std::string trim(const std::string& s);
std::string padTo(const std::string& s, size_t n);
std::string fieldText(WorkArea* w, const char* name);  // as stored (padded)
WorkArea* area(const std::string& alias);
WorkArea* selectArea(const std::string& alias);  // also makes it current

// The list held by a global (created empty when missing).
rt::ArrayPtr globalList(const char* name);
void setGlobalList(const char* name, const rt::ArrayPtr& list);
bool listEmpty(const rt::ArrayPtr& list);  // no rows, or the first row's text blank
std::string rowText(const rt::Value& row, size_t col = 0);
rt::Value oneRow(const std::string& text);
// Removes the rows whose trimmed text equals text; an emptied list gets its empty row.
void removeRow(const rt::ArrayPtr& list, const std::string& text);
void sortList(const rt::ArrayPtr& list, size_t col = 0);
// The selected row's text of an array browse ("" when it shows no rows).
std::string selectedText(const TXBrowsePtr& b, size_t col = 0);
// Moves an array browse to the first row showing text (compared trimmed); without one, to row
// `fallback` (kept within the list).
void selectListRow(const TXBrowsePtr& b, const std::string& text, long long fallback);

// Any record of the table (opened apart, under a fresh alias) that pred accepts, other than
// the record `except`: the duplicate check sees every workstation's entries.
bool tableHas(const std::string& tableFile, const std::function<bool(WorkArea*)>& pred, uint32_t except = 0);
// Stop box "<kind>  <name>  ya existe....." when the name is taken.
void duplicateBox(const std::string& kind, const std::string& name);
// Stop box of a record deleted on another workstation.
void recordGoneBox();
// Stop box of an entry no longer stored as listed: renamed or deleted on another workstation.
void entryChangedBox();
// At the save of the row an editor read (`read`), w current and locked on it: Write when it
// still holds what was read or the user keeps the typed name over another workstation's change.
// Else nothing is to be written and the lock goes: TakeStored when the row was changed meanwhile
// (the stored values taken, or the question left with Esc: the caller shows the row as stored),
// Undecided with `gone` set when it was deleted meanwhile.
StoredCheck rowAsRead(WorkArea* w, const StoredRecord& read, bool& gone);
// ALERT with "   &No   " / "   &Si   " titled "Atención.....": true for Si.
bool askDelete(const std::string& text);

// Paints a bitmap-set entry stretched across the dialog's top band.
rt::Value bandPainter(const std::string& entry, int width, int height);
// Opens an editor dialog from its resource with its title and back colour; registers it as
// the running editor while it runs.
TDialogPtr newEditorDialog(const std::string& resName, const std::string& title, long long back);
void runEditorDialog(const TDialogPtr& dlg, const TXBrowsePtr& focus);
// A push button of a resource dialog running action.
void button(const TDialogPtr& dlg, int id, std::function<void()> action);

}  // namespace rb::cat
