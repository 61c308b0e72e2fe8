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

// TRSAY, TSSAY and NCSSAYOVER come from registerLabelFunctions, and the tree view functions come
// from registerTreeViewFunctions.
void registerControlsFunctions() {
  registerLabelFunctions();
  rt::registerFunction("SETDIALOGESC", [](Args a) { return Value(SetDialogEsc(a)); });
  rt::registerFunction("SETCENTERONPARENT", [](Args a) { return Value(SetCenterOnParent(a)); });
  rt::registerFunction("SETGRIDSIZE", [](Args a) {
    SetGridSize(int(a[0].asInt()), int(a[1].asInt()));
    return Value();
  });
  rt::registerFunction("GETGRIDSIZE", [](Args) {
    // Returns the grid size to scripts as a two-element array: width, then height.
    auto [w, h] = GetGridSize();
    return Value::array({Value(w), Value(h)});
  });
  rt::registerFunction("CREATEDLGERROR", [](Args a) {
    // An argument that is not a dialog is ignored, and nil is returned.
    if (auto d = a[0].as<TDialog>()) CreateDlgError(*d);
    return Value();
  });
  // VBX controls belong to 16-bit Windows: the library never loads here.
  auto noVbx = [](Args) {
    // All three VBX entries show this same alert and return nil, whatever their arguments.
    std::string msg = "Error code: 0 loading BIVBX10.DLL";
    kit::MsgAlert(msg);
    return Value();
  };
  rt::registerFunction("VBXINIT", noVbx);
  rt::registerFunction("VBXINITDIALOG", noVbx);
  rt::registerFunction("VBXTERM", noVbx);

  // Class functions: TDIALOG():New(...) and the like.
  auto cls = [](const char* name, auto make) { rt::registerFunction(name, [make](Args) { return Value(rt::ObjectPtr(make())); }); };
  // Each class function ignores its arguments and returns a fresh, uninitialised object; its New
  // or ReDefine method does the setup.
  cls("TDIALOG", [] { return std::make_shared<TDialog>(); });
  cls("TBUTTON", [] { return std::make_shared<TButton>(); });
  cls("TBUTTONBMP", [] { return std::make_shared<TButtonBmp>(); });
  cls("TGET", [] { return std::make_shared<TGet>(); });
  cls("TMULTIGET", [] { return std::make_shared<TMultiGet>(); });
  cls("TSAY", [] { return std::make_shared<TSay>(); });
  cls("TCHECKBOX", [] { return std::make_shared<TCheckBox>(); });
  cls("TRADIO", [] { return std::make_shared<TRadio>(); });
  cls("TRADMENU", [] { return std::make_shared<TRadMenu>(); });
  cls("TLISTBOX", [] { return std::make_shared<TListBox>(); });
  cls("TGROUP", [] { return std::make_shared<TGroup>(); });
  cls("TPAGES", [] { return std::make_shared<TPages>(); });
  cls("TFOLDER", [] { return std::make_shared<TFolder>(); });
  cls("TBTNBMP", [] { return std::make_shared<TBtnBmp>(); });
  cls("TMETER", [] { return std::make_shared<TMeter>(); });
  cls("TBITMAP", [] { return std::make_shared<TBitmap>(); });
  cls("TSCROLLBAR", [] { return std::make_shared<TScrollBar>(); });
  registerTreeViewFunctions();
}

}  // namespace rb
