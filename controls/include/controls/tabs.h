// TTabs: a row of tabs drawn by the program, usually docked at the bottom of a window. Each tab
// has a prompt with an "&" hot letter and an action; a click or the hot letter selects the tab
// and runs its action, SetOption selects it from code without running the action.
#pragma once

#include <string>
#include <vector>

#include "controls/control.h"

namespace rb {

class TTabs;
using TTabsPtr = std::shared_ptr<TTabs>;

class TTabs : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }

  std::vector<std::string> aPrompts;
  std::vector<rt::Value> aActions;  // one action per tab (NIL: none); called with the tab number
  int nOption = 1;                  // the selected tab (1-based)
  int nTabHeight = 22;

  // A tab bar of the parent's width along the parent's bottom edge (the parent's oBottom).
  static TTabsPtr New(TWindowPtr oWnd, const std::vector<std::string>& prompts,
                      const std::vector<rt::Value>& actions = {});

  void SetOption(int n);     // selects without the action; outside 1..tabs is ignored
  void Select(int n);        // selects and runs the tab's action
  int HotOption(int nKey) const;  // the tab whose hot letter is nKey (any case), 0 none
  bool HotKey(int nKey);     // selects the hot letter's tab; true when one was taken
  int TabAt(int x) const;    // the tab under a client x (0 none)
  kit::RECT TabRect(int n) const;

  rt::Value Display() override;
  rt::Value Paint() override;
  rt::Value EraseBkGnd(HDC) override { return rt::Value(1); }
  rt::Value LButtonDown(int nRow, int nCol, int nFlags) override;

 private:
  std::vector<int> widths() const;
};

}  // namespace rb
