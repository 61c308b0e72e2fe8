// Script-callable functions of the window controls.
#include "controls/ssay.h"
#include "controls/register.h"

#include "controls/button.h"
#include "controls/dialog.h"
#include "controls/get.h"
#include "controls/say.h"
#include "controls/treeview.h"
#include "controls/widgets.h"
#include "kit/services.h"
#include "rt/func.h"

namespace rb {

using rt::Args;
using rt::Value;

void registerControlsFunctions() {
  registerLabelFunctions();
  rt::registerFunction("SETDIALOGESC", [](Args a) { return Value(SetDialogEsc(a)); });
  rt::registerFunction("SETCENTERONPARENT", [](Args a) { return Value(SetCenterOnParent(a)); });
  rt::registerFunction("SETGRIDSIZE", [](Args a) {
    SetGridSize(int(a[0].asInt()), int(a[1].asInt()));
    return Value();
  });
  rt::registerFunction("GETGRIDSIZE", [](Args) {
    auto [w, h] = GetGridSize();
    return Value::array({Value(w), Value(h)});
  });
  rt::registerFunction("CREATEDLGERROR", [](Args a) {
    if (auto d = a[0].as<TDialog>()) CreateDlgError(*d);
    return Value();
  });
  // VBX controls belong to 16-bit Windows: the library never loads here.
  auto noVbx = [](Args) {
    std::string msg = "Error code: 0 loading BIVBX10.DLL";
    kit::MsgAlert(msg);
    return Value();
  };
  rt::registerFunction("VBXINIT", noVbx);
  rt::registerFunction("VBXINITDIALOG", noVbx);
  rt::registerFunction("VBXTERM", noVbx);

  // Class functions: TDIALOG():New(...) and the like.
  rt::registerFunction("TDIALOG", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TDialog>())); });
  rt::registerFunction("TBUTTON", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TButton>())); });
  rt::registerFunction("TBUTTONBMP", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TButtonBmp>())); });
  rt::registerFunction("TGET", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TGet>())); });
  rt::registerFunction("TMULTIGET", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TMultiGet>())); });
  rt::registerFunction("TSAY", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TSay>())); });
  registerWidgetClasses();
  registerTreeViewFunctions();
}

}  // namespace rb
