// The compiler of dBase expression texts, and the link to the table engine's work areas.
#pragma once

#include <string_view>

#include "rt/value.h"

namespace rt {

// What the expression compiler needs of the table engine. The engine installs it.
class FieldHost {
 public:
  virtual ~FieldHost() = default;
  virtual int currentArea() = 0;
  virtual int selectArea(int area) = 0;                   // answers the previous area
  virtual int areaOfAlias(std::string_view alias) = 0;    // 0 when no such alias
  virtual uint64_t areaStamp(int area) = 0;               // changes when the area's table changes
  virtual int fieldPos(int area, std::string_view name) = 0;  // 1-based, 0 when none
  virtual Value fieldGet(int area, int pos) = 0;
  virtual void fieldPut(int area, int pos, const Value& v) = 0;
  // The field's type letter ("C", "N", "D", "L", "M"); 0 when unknown. Type() uses it for memos.
  virtual char fieldType(int area, int pos) { return 0; }
};
void setFieldHost(FieldHost* host);
FieldHost* fieldHost();

// Compiles an expression text to a block without parameters (or an action
// literal's text "{|a| ...}" to that block). A malformed text raises EG_SYNTAX
// whose description names the text and position; the handler's value is returned
// as a null block.
BlockPtr compile(std::string_view text);
// Compiles and evaluates once (macro &(text)).
Value evalText(std::string_view text);
// Caps the number of action calls and macro expansions (0 = no cap) counted from
// now; past it they raise EG_COMPLEXITY. For harnesses that run untrusted texts.
void setEvalBudget(uint64_t calls);

// Parses without raising: answers an empty string when the text compiles, else the error description.
std::string checkSyntax(std::string_view text);

}  // namespace rt
