// One radio button of a TRadMenu.
#pragma once

#include <memory>

#include "controls/control.h"

namespace rb {

class TRadMenu;
class TRadio : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  std::weak_ptr<TRadMenu> oRadMenu;
  int nPos = 0;  // 1-based position in the menu
  rt::Value Click() override;
  void Initiate(HWND hDlg) override;
  void SetCheck(bool l);
  bool lChecked();
};
using TRadioPtr = std::shared_ptr<TRadio>;

}  // namespace rb
