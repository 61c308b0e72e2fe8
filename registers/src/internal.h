// Shared between the register window and the entry dialog.
#pragma once

#include <string>

#include "dbf/engine.h"
#include "registers/registers.h"
#include "rt/value.h"

namespace rb::reg {

inline constexpr const char* kCrLf = "\r\n";
const std::string& attention();  // "Atención....."

// A window-scoped list by name; an empty array when the name is not defined.
rt::Value listVar(const char* name);
// The register's work area (nullptr when closed).
rt::dbf::WorkArea* registerArea(const std::string& alias);
// The register's table as messages name it: "egresos" or "ingresos".
std::string registerTableText(const RegisterKind& kind);
// Reads the current record again from the file; true when another workstation deleted it.
bool deletedMeanwhile(rt::dbf::WorkArea* w);
// Logical length of the register browse: 0 at end of file, else the keys of the order.
void setBrowseLength(TXBrowse& b, rt::dbf::WorkArea* w);
// The register browse after a delete (here or elsewhere): recounted and placed near it.
void resyncAfterDelete(const rt::Value& browse, long long position);
// The focused/selected row colours and the header and footer gradients of a browse.
void listColours(TXBrowse& b, long long focusText, long long focusBack);
rt::Value objectValue(const std::shared_ptr<rt::Object>& o);
rt::Value blockOf(std::function<rt::Value(rt::Args)> f);

}  // namespace rb::reg
