// Global variables and shared parameter objects, reached by name by every module and report script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/value.h"

namespace rb {

// VARPUBLICAS: creates the program's globals in their fixed order. Called once at start.
void varPublicas();
// The names VARPUBLICAS creates, in order.
const std::vector<std::string_view>& publicGlobalNames();

// ENVMSGOBJ: sends `message` with `arg` to the object an expression text gives,
// or, with a control number, to that control of the object (counted from 1).
void envMsgObj(const rt::Value& exprText, const rt::Value& control, const rt::Value& message, const rt::Value& arg);
// The same, to an object already at hand.
void sendToObjectOrControl(const rt::Value& target, const rt::Value& control, const rt::Value& message,
                           const rt::Value& arg);

// EVENTINFO: the log text of one control event.
std::string eventInfo(const rt::Value& event, const rt::Value& params);

// A value as text for logs: numbers, dates by SET DATE, .T./.F., NIL.
std::string valueText(const rt::Value& v);

}  // namespace rb
