// A group box: a framed caption around other controls.
#include "controls/group.h"

#include "widget_parts.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

// Registers the script class TGROUP beneath TControl's class; the static flag makes sure the New
// and ReDefine methods are added only on the first call.
rt::ClassInfo& TGroup::ci() {
  static rt::ClassDef<TGroup> d("TGROUP", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.method("New", [](TGroup& g, Args a) { g.NewInit(a); return selfOf(g); })
        .method("ReDefine", [](TGroup& g, Args a) { g.ReDefineInit(a); return selfOf(g); });
  }
  return d.info();
}
std::shared_ptr<TGroup> TGroup::New(Args a) {
  auto g = std::make_shared<TGroup>();
  g->NewInit(a);
  return g;
}
void TGroup::NewInit(Args a) {
  cCaption = a[4].asString();
  oWnd = a[5].as<TWindow>();
  lDrag = a[9].asBool();
  oFont = a[10].as<TFont>();
  int t = int(a[0].asInt()), l = int(a[1].asInt()), b = int(a[2].asInt()), r = int(a[3].asInt());
  // When a[8] is false, the four coordinates count text rows and columns, with 14 pixels per row
  // and 8 per column. So row 2, column 3 becomes top 28, left 24.
  if (!a[8].asBool()) t *= 14, l *= 8, b *= 14, r *= 8;
  nTop = t, nLeft = l, nBottom = b, nRight = r;
  nStyle = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
  colorsFrom(*this, a[6], a[7]);
  CreateOrDefine("BUTTON");
}
void TGroup::ReDefineInit(Args a) {
  cCaption = a[1].asString();
  nHelpId = a[3];
  colorsFrom(*this, a[4], a[5]);
  cSysClass = "BUTTON";
  Redefine(a[0].asInt(), a[2].as<TWindow>());
}
void TGroup::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  // This runs after TControl::Initiate, and only a non-empty caption is written to the window.
  if (hWnd && !cCaption.empty()) SetWindowText(hWnd, cCaption);
}

}  // namespace rb
