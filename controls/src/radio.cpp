// One radio button of a TRadMenu.
#include "controls/radio.h"

#include "controls/radmenu.h"
#include "widget_parts.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

rt::ClassInfo& TRadio::ci() {
  static rt::ClassDef<TRadio> d("TRADIO", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("nPos", &TRadio::nPos).method("SetCheck", [](TRadio& r, Args a) { r.SetCheck(a[0].asBool()); return Value(); });
  }
  return d.info();
}
void TRadio::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  // Checks the button only while the owning menu still exists and the menu's current option equals
  // this button's 1-based nPos.
  if (auto m = oRadMenu.lock()) SetCheck(m->nOption() == nPos);
}
void TRadio::SetCheck(bool l) {
  if (hWnd) SendMsg(BM_SETCHECK, l ? 1 : 0);
}
// Reads the live button state; without a window it reports unchecked.
bool TRadio::lChecked() { return hWnd && SendMsg(BM_GETCHECK) == 1; }
Value TRadio::Click() {
  // Updates the menu first, which re-checks every sibling, then runs the usual control click
  // handling.
  if (auto m = oRadMenu.lock()) m->SetOption(nPos);
  return TControl::Click();
}

}  // namespace rb
