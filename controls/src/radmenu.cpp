// A group of radio buttons bound to a numeric option (0 = none selected).
#include "controls/radmenu.h"

#include "widget_parts.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

// The static flag keeps members from being added twice. aItems gives scripts a fresh array of the
// radio objects on each read. Assigning nOption goes through SetOption, so it also refreshes the
// buttons and may fire bChange.
rt::ClassInfo& TRadMenu::ci() {
  static rt::ClassDef<TRadMenu> d("TRADMENU", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.prop("aItems", [](TRadMenu& m) {
       std::vector<Value> v;
       for (auto& r : m.aItems) v.push_back(Value(rt::ObjectPtr(r)));
       return Value::array(v);
     })
        .prop("nOption", [](TRadMenu& m) { return Value(m.nOption()); }, [](TRadMenu& m, const Value& v) { m.SetOption(int(v.asInt())); })
        .method("New", [](TRadMenu& m, Args a) { m.NewInit(a); return selfOf(m); })
        .method("ReDefine", [](TRadMenu& m, Args a) { m.ReDefineInit(a); return selfOf(m); })
        .method("SetOption", [](TRadMenu& m, Args a) { m.SetOption(int(a[0].asInt())); return Value(); })
        .method("Refresh", [](TRadMenu& m, Args) { m.Refresh(); return Value(); })
        .method("EnableItem", [](TRadMenu& m, Args a) { m.EnableItem(int(a[0].asInt()), a.has(1) ? a[1].asBool() : true); return Value(); })
        .method("DisableItem", [](TRadMenu& m, Args a) { m.EnableItem(int(a[0].asInt()), false); return Value(); })
        .method("SetItemText", [](TRadMenu& m, Args a) { m.SetItemText(int(a[0].asInt()), a[1].asString()); return Value(); });
  }
  return d.info();
}
std::shared_ptr<TRadMenu> TRadMenu::New(Args a) {
  auto m = std::make_shared<TRadMenu>();
  m->NewInit(a);
  return m;
}
// Positional arguments: 0/1 are row and column, 2 the item texts, 3 the bound variable, 4 the
// parent, 12/13 each button's size (default 120 by 18) and 17 pixel units.
void TRadMenu::NewInit(Args a) {
  auto items = textList(a[2]);
  bSetGet = a[3];
  oWnd = a[4].as<TWindow>();
  if (!oWnd) oWnd = GetWndDefault();
  bChange = a[6];
  cMsg = a[9].asString();
  lUpdate = a[10].asBool();
  bWhen = a[11];
  bValid = a[14];
  oFont = a[18].as<TFont>();
  bool pixel = a[17].asBool();
  int w = a.has(12) ? int(a[12].asInt()) : 120, h = a.has(13) ? int(a[13].asInt()) : 18;
  int row = int(a[0].asInt()), col = int(a[1].asInt());
  // Without the pixel flag, rows are 14 and columns 8 pixels; row 2, column 3 becomes 28, 24.
  if (!pixel) row *= 14, col *= 8;
  // shared_from_this requires that this object is already owned by a shared_ptr, as New and the
  // script class function arrange.
  auto self = std::static_pointer_cast<TRadMenu>(shared_from_this());
  for (size_t i = 0; i < items.size(); ++i) {
    auto r = std::make_shared<TRadio>();
    r->oRadMenu = self;
    r->nPos = int(i) + 1;
    r->oWnd = oWnd;
    r->cCaption = items[i];
    r->bWhen = bWhen;
    r->bValid = bValid;
    r->cMsg = cMsg;
    r->oFont = oFont;
    // Buttons stack downward with a 2-pixel gap: with top 28 and height 18, item 0 spans 28 to 46
    // and item 1 starts at 48.
    r->nTop = row + int(i) * (h + 2), r->nLeft = col, r->nBottom = r->nTop + h, r->nRight = col + w;
    // Only the first button carries WS_GROUP and WS_TABSTOP, which makes the buttons one group in
    // the dialog's tab order.
    r->nStyle = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? L(WS_GROUP) | L(WS_TABSTOP) : 0LL);
    colorsFrom(*r, a[7], a[8]);
    r->CreateOrDefine("BUTTON");
    aItems.push_back(r);
  }
  // Sets the initial check marks from the bound variable's current value.
  Refresh();
}
std::shared_ptr<TRadMenu> TRadMenu::ReDefine(Args a) {
  auto m = std::make_shared<TRadMenu>();
  m->ReDefineInit(a);
  return m;
}
// Binds to buttons that already exist in a dialog resource. a[3] holds their control ids in option
// order, so the first id is option 1. A non-array a[3] leaves the menu empty. The check marks are
// set later by each radio's Initiate.
void TRadMenu::ReDefineInit(Args a) {
  bSetGet = a[0];
  oWnd = a[1].as<TWindow>();
  if (!oWnd) oWnd = GetWndDefault();
  nHelpId = a[2];
  bChange = a[4];
  cMsg = a[7].asString();
  lUpdate = a[8].asBool();
  bWhen = a[9];
  bValid = a[10];
  auto self = std::static_pointer_cast<TRadMenu>(shared_from_this());
  int i = 0;
  if (a[3].isArray())
    for (auto& id : a[3].asArray()->items) {
      auto r = std::make_shared<TRadio>();
      r->oRadMenu = self;
      r->nPos = ++i;
      r->bWhen = bWhen;
      r->bValid = bValid;
      r->cMsg = cMsg;
      colorsFrom(*r, a[5], a[6]);
      r->cSysClass = "BUTTON";
      r->Redefine(id.asInt(), oWnd);
      aItems.push_back(r);
    }
}
int TRadMenu::nOption() { return int(VarGet().asInt()); }
// Stores n in the bound variable and re-checks every button before bChange runs, so the block sees
// the new state. The block fires only when the value really changes, and 0 clears every check.
void TRadMenu::SetOption(int n) {
  int old = nOption();
  VarPut(Value(n));
  Refresh();
  if (n != old && bChange.isBlock()) bChange.asBlock()->call(std::vector<Value>{selfOf(*this)});
}
void TRadMenu::Refresh(bool) {
  int n = nOption();
  for (auto& r : aItems) r->SetCheck(r->nPos == n);
}
void TRadMenu::EnableItem(int n, bool l) {
  // n is 1-based; values outside 1 to the item count are ignored.
  if (n < 1 || n > int(aItems.size())) return;
  if (l) aItems[n - 1]->Enable();
  else aItems[n - 1]->Disable();
}
void TRadMenu::SetItemText(int n, const std::string& c) {
  if (n >= 1 && n <= int(aItems.size())) aItems[n - 1]->SetText(c);
}
void TRadMenu::Enable() {
  for (auto& r : aItems) r->Enable();
}
void TRadMenu::Disable() {
  for (auto& r : aItems) r->Disable();
}
void TRadMenu::Show(int c) {
  for (auto& r : aItems) r->Show(c);
}
void TRadMenu::Hide() {
  for (auto& r : aItems) r->Hide();
}

}  // namespace rb
