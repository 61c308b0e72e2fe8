// A folder: pages with tab labels; Alt + the label's hot letter shows that page.
#pragma once

#include <string>
#include <vector>

#include "controls/pages.h"

namespace rb {

class TFolder : public TPages {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  std::vector<std::string> aPrompts;
  int HotOption(int nChar) override;
};

}  // namespace rb
