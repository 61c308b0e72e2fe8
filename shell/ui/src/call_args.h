// Argument lists for the controls' constructors called from the dialogs' code.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "rt/value.h"

namespace rb::dialogargs {

// An object as a value; NIL for none.
inline rt::Value obj(std::shared_ptr<rt::Object> o) {
  return o ? rt::Value(rt::ObjectPtr(std::move(o))) : rt::Value();
}

// The arguments given, then NIL up to n.
inline std::vector<rt::Value> padded(std::vector<rt::Value> v, size_t n) {
  v.resize(std::max(n, v.size()));
  return v;
}

}  // namespace rb::dialogargs
