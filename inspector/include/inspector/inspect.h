// The object inspector: a developer's window showing an object's variables and methods, an
// array's items and the calling routine's parameters and locals, where a variable is changed,
// a message sent, or a nested object or array opened in turn. INSPECTOR(xValue, cName) opens
// it; TInspect holds one inspection, the window and history are shared by all inspections.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browse/xbrowse.h"
#include "controls/combobox.h"
#include "controls/tabs.h"
#include "rt/error.h"

namespace rb {

class TInspect;
using TInspectPtr = std::shared_ptr<TInspect>;

class TInspect : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }

  // ---- shared by every inspection of the one window ----
  struct Shared {
    bool IsVar = true;   // the variables page is shown
    bool IsObj = false;  // the focused inspection is of an object
    int nAt = 0;         // depth of the focused inspection in the history (1-based, 0 none)
    int nPage = 1;       // 1 variables or items, 2 methods, 3 the caller's stack
    std::vector<std::vector<std::string>> aHeaders;  // object variables, methods, array items, stack
    std::vector<rt::Value> aStack;  // the caller's parameters, self and locals
    rt::ArrayPtr alBase;            // their rows {type, name, value text}
    std::vector<TInspectPtr> aClient;
    std::vector<std::string> aNames;
    kit::TWindowPtr oWnd;
    TXBrowsePtr oList;
    TComboBoxPtr oCombo;
    TTabsPtr oTabs;
  };
  static Shared& shared();
  static void Forget();  // drops the history and the window's references

  // ---- this inspection ----
  rt::Value xClient;
  std::string cClient;
  rt::ArrayPtr aMeth;   // rows {" ", message, ""}
  rt::ArrayPtr aiVar;   // rows {type, name, value text}
  std::vector<std::string> aMembers;  // the variable names behind aiVar ("" for the empty row)
  std::vector<std::string> aMessages; // the message names behind aMeth ("" for the empty row)
  // An array opened from a variable or an item of another inspection: that inspection and the
  // variable's name (empty for an item).
  std::weak_ptr<TInspect> oFrom;
  std::string cFromVar;

  static TInspectPtr New(const rt::Value& xValue, const std::string& cName = "");
  void SetFocus(int nPage);
  void Select();
  rt::Value Getvalue();
  void Edit();
  void SendMsg();
  int KeyDown(int nKey);
  static std::string Val2Char(const rt::Value& x);
  void classtree();
  static rt::Value Error(const rt::ErrorPtr& e);

  int nRow() const;  // the browse's current row (1-based), 1 without a window

 private:
  void collect();
  void collectStack();
  rt::Value readMember(const std::string& name);
  void handBack();
};

// INSPECTOR(xValue, cName) -> xValue: inspects in the shared window, opening it when needed.
rt::Value Inspector(const rt::Value& xValue, const std::string& cName = "");

void registerInspectorFunctions();

}  // namespace rb
