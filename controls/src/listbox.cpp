// A list box bound to a position or a text.
#include "controls/listbox.h"

#include "widget_parts.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

rt::ClassInfo& TListBox::ci() {
  static rt::ClassDef<TListBox> d("TLISTBOX", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("bLDblClicked", &TListBox::bLDblClicked)
        .prop("aItems", [](TListBox& l) {
           std::vector<Value> v;
           for (auto& s : l.aItems) v.push_back(Value(s));
           return Value::array(v);
         }, [](TListBox& l, const Value& v) { l.SetItems(textList(v)); })
        .method("New", [](TListBox& l, Args a) { l.NewInit(a); return selfOf(l); })
        .method("ReDefine", [](TListBox& l, Args a) { l.ReDefineInit(a); return selfOf(l); })
        .method("SetItems", [](TListBox& l, Args a) { l.SetItems(textList(a[0])); return Value(); })
        .method("Add", [](TListBox& l, Args a) { l.Add(a[0].asString()); return Value(); })
        .method("Del", [](TListBox& l, Args a) { l.Del(int(a[0].asInt())); return Value(); })
        .method("Select", [](TListBox& l, Args a) { l.Select(int(a[0].asInt())); return Value(); })
        .method("GetPos", [](TListBox& l, Args) { return Value(l.GetPos()); })
        .method("GetSelText", [](TListBox& l, Args) { return Value(l.GetSelText()); })
        .method("Len", [](TListBox& l, Args) { return Value((long long)l.aItems.size()); })
        .method("Refresh", [](TListBox& l, Args) { l.Refresh(); return Value(); });
  }
  return d.info();
}
std::shared_ptr<TListBox> TListBox::New(Args a) {
  auto l = std::make_shared<TListBox>();
  l->NewInit(a);
  return l;
}
void TListBox::NewInit(Args a) {
  bSetGet = a[2];
  aItems = textList(a[3]);
  bChange = a[6];
  oWnd = a[7].as<TWindow>();
  bValid = a[8];
  lDrag = a[12].asBool();
  bLDblClicked = a[13];
  oFont = a[14].as<TFont>();
  cMsg = a[15].asString();
  lUpdate = a[16].asBool();
  bWhen = a[17];
  // Width and height default to 120 and 80 pixels when a[4] or a[5] is absent.
  place(*this, int(a[0].asInt()), int(a[1].asInt()), a.has(4) ? int(a[4].asInt()) : 120, a.has(5) ? int(a[5].asInt()) : 80,
        a[11].asBool());
  nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY;
  colorsFrom(*this, a[9], a[10]);
  CreateOrDefine("LISTBOX");
  // The list is filled here only if a window now exists. Otherwise Initiate fills it once the
  // dialog supplies the handle.
  if (hWnd) Fill();
}
void TListBox::ReDefineInit(Args a) {
  bSetGet = a[1];
  aItems = textList(a[2]);
  bChange = a[3];
  nHelpId = a[5];
  bValid = a[6];
  colorsFrom(*this, a[7], a[8]);
  bLDblClicked = a[9];
  cMsg = a[10].asString();
  lUpdate = a[11].asBool();
  bWhen = a[12];
  cSysClass = "LISTBOX";
  Redefine(a[0].asInt(), a[4].as<TWindow>());
}
void TListBox::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  if (hWnd) {
    // LBS_NOTIFY is added so the box sends the selection and double-click notifications that
    // Command handles.
    SetWindowLong(hWnd, GetWindowLong(hWnd) | LBS_NOTIFY);
    Fill();
  }
}
void TListBox::Fill() {
  if (!hWnd) return;
  SendMsg(LB_RESETCONTENT);
  for (auto& s : aItems) SendMsg(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  Refresh();
}
// The selection comes from the bound variable. A number is a 1-based position, so 3 selects index
// 2. A string is matched against the items with trailing spaces ignored on both sides, and the
// last match wins. Any other value selects the first item if there is one. No match leaves -1,
// which sends LB_SETCURSEL with no item.
void TListBox::Refresh(bool) {
  if (!hWnd) return;
  Value v = VarGet();
  int idx = -1;
  if (v.isNumber()) idx = int(v.asInt()) - 1;
  else if (v.isString()) {
    std::string t = v.asString();
    while (!t.empty() && t.back() == ' ') t.pop_back();
    for (size_t i = 0; i < aItems.size(); ++i) {
      std::string s = aItems[i];
      while (!s.empty() && s.back() == ' ') s.pop_back();
      if (s == t) idx = int(i);
    }
  } else if (!aItems.empty()) {
    idx = 0;
  }
  SendMsg(LB_SETCURSEL, idx);
}
void TListBox::SetItems(const std::vector<std::string>& items) {
  aItems = items;
  Fill();
}
void TListBox::Add(const std::string& c) {
  aItems.push_back(c);
  if (hWnd) SendMsg(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.c_str()));
}
void TListBox::Del(int n) {
  // Positions are 1-based, and a position outside 1..Len is ignored. The array and the window are
  // changed at the same index, which keeps them aligned.
  if (n < 1 || n > int(aItems.size())) return;
  aItems.erase(aItems.begin() + n - 1);
  if (hWnd) SendMsg(LB_DELETESTRING, n - 1);
}
void TListBox::Select(int n) {
  if (hWnd) SendMsg(LB_SETCURSEL, n - 1);
  Change();
}
// LB_GETCURSEL returns -1 when nothing is selected, so GetPos gives 0 then, the same as when there
// is no window.
int TListBox::GetPos() { return hWnd ? int(SendMsg(LB_GETCURSEL)) + 1 : 0; }
std::string TListBox::GetSelText() {
  int p = GetPos();
  return p >= 1 && p <= int(aItems.size()) ? aItems[p - 1] : std::string();
}
Value TListBox::Change() {
  Value cur = VarGet();
  // The value written back has the same kind as the variable held: a number stays a position, and
  // anything else becomes the selected text.
  VarPut(cur.isNumber() ? Value(GetPos()) : Value(GetSelText()));
  if (bChange.isBlock()) bChange.asBlock()->call(std::vector<Value>{selfOf(*this)});
  return Value(0);
}
Value TListBox::Command(WPARAM wp, LPARAM lp) {
  // A double-click goes to its own block when one is set. All other notifications fall through to
  // TControl::Command.
  if (HIWORD(wp) == LBN_DBLCLK && bLDblClicked.isBlock()) {
    bLDblClicked.asBlock()->call(std::vector<Value>{selfOf(*this)});
    return Value(0);
  }
  return TControl::Command(wp, lp);
}

}  // namespace rb
