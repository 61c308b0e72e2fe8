// A check box bound to a logical variable.
#include "controls/checkbox.h"

#include "widget_parts.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

// The lChecked property reads and writes through GetCheck and SetCheck, so it covers both the
// window and the bound variable.
rt::ClassInfo& TCheckBox::ci() {
  static rt::ClassDef<TCheckBox> d("TCHECKBOX", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.method("New", [](TCheckBox& c, Args a) { c.NewInit(a); return selfOf(c); })
        .method("ReDefine", [](TCheckBox& c, Args a) { c.ReDefineInit(a); return selfOf(c); })
        .method("Refresh", [](TCheckBox& c, Args) { c.Refresh(); return Value(); })
        .method("SetCheck", [](TCheckBox& c, Args a) { c.SetCheck(a[0].asBool()); return Value(); })
        .prop("lChecked", [](TCheckBox& c) { return Value(c.GetCheck()); }, [](TCheckBox& c, const Value& v) { c.SetCheck(v.asBool()); });
  }
  return d.info();
}
std::shared_ptr<TCheckBox> TCheckBox::New(Args a) {
  auto c = std::make_shared<TCheckBox>();
  c->NewInit(a);
  return c;
}
// Slots: 0 row, 1 col, 2 caption, 3 binding, 4 parent, 5 width, 6 height, 7 help, 8 change, 9
// font, 10 valid, 11/12 colors, 13 drag, 14 pixel flag, 15 message, 16 update, 17 WHEN. Default
// width is 8 per char plus 20: "Active" gives 68.
void TCheckBox::NewInit(Args a) {
  cCaption = a[2].asString();
  bSetGet = a[3];
  oWnd = a[4].as<TWindow>();
  nHelpId = a[7];
  bChange = a[8];
  oFont = a[9].as<TFont>();
  bValid = a[10];
  lDrag = a[13].asBool();
  cMsg = a[15].asString();
  lUpdate = a[16].asBool();
  bWhen = a[17];
  place(*this, int(a[0].asInt()), int(a[1].asInt()), a.has(5) ? int(a[5].asInt()) : 8 * int(cCaption.size()) + 20,
        a.has(6) ? int(a[6].asInt()) : 16, a[14].asBool());
  nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
  colorsFrom(*this, a[11], a[12]);
  CreateOrDefine("BUTTON");
  // The initial check mark comes from the bound variable.
  Refresh();
}
void TCheckBox::ReDefineInit(Args a) {
  bSetGet = a[1];
  nHelpId = a[3];
  bChange = a[4];
  bValid = a[5];
  colorsFrom(*this, a[6], a[7]);
  cMsg = a[8].asString();
  lUpdate = a[9].asBool();
  bWhen = a[10];
  cSysClass = "BUTTON";
  Redefine(a[0].asInt(), a[2].as<TWindow>());
}
void TCheckBox::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  Refresh();
}
// With a window, only a BM_GETCHECK result of exactly 1 counts as checked. Without one, the bound
// variable is used.
bool TCheckBox::GetCheck() { return hWnd ? SendMsg(BM_GETCHECK) == 1 : VarGet().asBool(); }
void TCheckBox::SetCheck(bool l) {
  VarPut(Value(l));
  if (hWnd) SendMsg(BM_SETCHECK, l ? 1 : 0);
}
void TCheckBox::Refresh(bool) {
  if (hWnd) SendMsg(BM_SETCHECK, VarGet().asBool() ? 1 : 0);
}
// The auto-check box has already toggled, so the window state is written back first. bChange then
// gets the new value and the control.
Value TCheckBox::Click() {
  bool l = GetCheck();
  VarPut(Value(l));
  if (bChange.isBlock()) bChange.asBlock()->call(std::vector<Value>{Value(l), selfOf(*this)});
  return TControl::Click();
}

}  // namespace rb
