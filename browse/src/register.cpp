// Script access to the browse kit's classes.
#include "browse/labels.h"
#include "browse/xbrowse.h"
#include "rt/func.h"

namespace rb {

// Registers one script function per class name; each call of such a function ignores its arguments
// and returns a new, default-constructed object of that class.
void registerBrowseFunctions() {
  // The factory is captured by value, so each registered function keeps its own constructor call
  // after this helper returns.
  auto cls = [](const char* name, auto make) {
    rt::registerFunction(name, [make](rt::Args) { return rt::Value(rt::ObjectPtr(make())); });
  };
  cls("TXBROWSE", [] { return std::make_shared<TXBrowse>(); });
  cls("TXBRWCOLUMN", [] { return std::make_shared<TXBrwColumn>(); });
  cls("TSTSAY", [] { return std::make_shared<TSTSay>(); });
  cls("TSBUTTON", [] { return std::make_shared<TSButton>(); });
  cls("TSLINE", [] { return std::make_shared<TSLine>(); });
}

}  // namespace rb
