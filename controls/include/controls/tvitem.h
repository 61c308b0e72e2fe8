// TVItem: what a tree node shows, its text and the numbers of its open and closed bitmaps.
#pragma once

#include <memory>
#include <string>

#include "rt/object.h"

namespace rb {

class TVItem;
using TVItemPtr = std::shared_ptr<TVItem>;

class TVItem : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }

  // ---- fields, in order ----
  std::string cPrompt;
  int iBmpOpen = 0, iBmpClose = 0;  // 1-based in the tree's bitmap list, 0 = none
  rt::Value Cargo;

  static TVItemPtr New(const std::string& cPrompt, int iBmpOpen = 0, int iBmpClose = 0);
  // The prompt's width as a tree last measured it: kept while the text and the font stay.
  int nWidth = -1;
  long long hWidthFont = 0;
  std::string cWidthText;
  void SetText(const std::string& c);  // stored trimmed
  const std::string& GetText() const { return cPrompt; }
};

}  // namespace rb
