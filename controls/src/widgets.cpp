// Check boxes, radio menus, list boxes, groups, pages and folders, bitmap buttons, meters,
// bitmaps and scroll bars.
#include "controls/widgets.h"

#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "kit/dialog.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "rt/text.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

// Returns its argument as a long long, so style constants of different types can share one choice
// expression.
static long long L(long long v) { return v; }
// Leaves the current colours untouched unless at least one of the two is numeric.
static void colorsFrom(TWindow& w, const Value& fore, const Value& back) {
  if (fore.isNumber() || back.isNumber()) w.SetColor(fore, back);
}
// Strings are kept as they are and any other item takes its display form. A non-array gives an
// empty list.
static std::vector<std::string> textList(const Value& v) {
  std::vector<std::string> out;
  if (v.isArray())
    for (auto& x : v.asArray()->items) out.push_back(x.isString() ? x.asString() : rt::displayForm(x));
  return out;
}
// An empty name gives 0. An existing file is read from disk; any other name is loaded as a
// resource. If that fails, the name is tried once more as a file.
static HGDI readBmp(const std::string& name) {
  if (name.empty()) return 0;
  HGDI h = QFileInfo::exists(QString::fromStdString(name)) ? ReadBitmap(name) : kit::LoadBitmap(name);
  return h ? h : ReadBitmap(name);
}
// rows and columns to pixels for controls placed in text units
static void place(TControl& c, int row, int col, int w, int h, bool pixel, int rowPx = 14, int colPx = 8) {
  // For example, row 3 and column 10 with size 120 by 80 give top 42, left 80, bottom 122 and
  // right 200.
  if (!pixel) {
    row *= rowPx;
    col *= colPx;
  }
  c.nTop = row, c.nLeft = col, c.nBottom = row + h, c.nRight = col + w;
}

// ---------------------------------------------------------------- TCheckBox
rt::ClassInfo& TCheckBox::ci() {
  // lChecked reads the live state through GetCheck and writes through SetCheck, so the variable
  // and the button change together.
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
void TCheckBox::NewInit(Args a) {
  // The caption comes from a[2] and sets the default width below.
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
  // The default width is 8 pixels per caption character plus 20, so a 6-letter caption gives 68.
  // The default height is 16, and a[14] is the pixel flag.
  place(*this, int(a[0].asInt()), int(a[1].asInt()), a.has(5) ? int(a[5].asInt()) : 8 * int(cCaption.size()) + 20,
        a.has(6) ? int(a[6].asInt()) : 16, a[14].asBool());
  nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
  colorsFrom(*this, a[11], a[12]);
  CreateOrDefine("BUTTON");
  // Pushes the variable's value into the new button's check.
  Refresh();
}
// Binds to an existing dialog control by the id in a[0]. The caption and position come from the
// dialog, not from these arguments.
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
  // Once bound, the button shows the variable's value.
  Refresh();
}
// With a window the button's state is read, and only a state of 1 counts as checked; without one
// the variable is read.
bool TCheckBox::GetCheck() { return hWnd ? SendMsg(BM_GETCHECK) == 1 : VarGet().asBool(); }
// The variable is written first, then the button, so both agree.
void TCheckBox::SetCheck(bool l) {
  VarPut(Value(l));
  if (hWnd) SendMsg(BM_SETCHECK, l ? 1 : 0);
}
// The argument is ignored; without a window nothing happens.
void TCheckBox::Refresh(bool) {
  if (hWnd) SendMsg(BM_SETCHECK, VarGet().asBool() ? 1 : 0);
}
Value TCheckBox::Click() {
  // Copies the button's new state into the variable before bChange runs, so the block sees the
  // updated value. It receives the state and the control.
  bool l = GetCheck();
  VarPut(Value(l));
  if (bChange.isBlock()) bChange.asBlock()->call(std::vector<Value>{Value(l), selfOf(*this)});
  return TControl::Click();
}

// ---------------------------------------------------------------- TRadio and TRadMenu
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
  // The menu is held through a weak pointer. A radio whose menu is gone is left as the dialog made
  // it.
  if (auto m = oRadMenu.lock()) SetCheck(m->nOption() == nPos);
}
void TRadio::SetCheck(bool l) {
  // Without a window there is nothing to check; the menu's state lives in its variable.
  if (hWnd) SendMsg(BM_SETCHECK, l ? 1 : 0);
}
// False whenever there is no window.
bool TRadio::lChecked() { return hWnd && SendMsg(BM_GETCHECK) == 1; }
Value TRadio::Click() {
  // Clicks go through the menu's SetOption, so the variable, the sibling checks and bChange all
  // follow from one place.
  if (auto m = oRadMenu.lock()) m->SetOption(nPos);
  return TControl::Click();
}

rt::ClassInfo& TRadMenu::ci() {
  static rt::ClassDef<TRadMenu> d("TRADMENU", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    // Read-only view of the radios, in position order.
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
void TRadMenu::NewInit(Args a) {
  // Each text in a[2] becomes one radio.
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
  // a[17] is the pixel flag; width and height are per radio, with defaults of 120 and 18.
  bool pixel = a[17].asBool();
  int w = a.has(12) ? int(a[12].asInt()) : 120, h = a.has(13) ? int(a[13].asInt()) : 18;
  int row = int(a[0].asInt()), col = int(a[1].asInt());
  if (!pixel) row *= 14, col *= 8;
  // Each radio holds a weak reference back to this menu, so the menu must already be owned by a
  // shared pointer.
  auto self = std::static_pointer_cast<TRadMenu>(shared_from_this());
  for (size_t i = 0; i < items.size(); ++i) {
    auto r = std::make_shared<TRadio>();
    r->oRadMenu = self;
    // Positions start at 1, matching the option value kept in the variable.
    r->nPos = int(i) + 1;
    r->oWnd = oWnd;
    r->cCaption = items[i];
    r->bWhen = bWhen;
    r->bValid = bValid;
    r->cMsg = cMsg;
    r->oFont = oFont;
    // Radios stack with a 2-pixel gap. For example, row 1 and column 2 in text units with height
    // 18 place the tops at 14, 34 and 54, all at left 16.
    r->nTop = row + int(i) * (h + 2), r->nLeft = col, r->nBottom = r->nTop + h, r->nRight = col + w;
    // Only the first radio starts a group and takes a tab stop, so the whole set is a single tab
    // stop.
    r->nStyle = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? L(WS_GROUP) | L(WS_TABSTOP) : 0LL);
    colorsFrom(*r, a[7], a[8]);
    r->CreateOrDefine("BUTTON");
    aItems.push_back(r);
  }
  // Checks the radio whose position matches the variable.
  Refresh();
}
std::shared_ptr<TRadMenu> TRadMenu::ReDefine(Args a) {
  auto m = std::make_shared<TRadMenu>();
  m->ReDefineInit(a);
  return m;
}
// Radios come from the resource ids in a[3], numbered 1 upward in array order. A non-array gives
// no radios.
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
// The option is whatever the variable holds, read as an integer.
int TRadMenu::nOption() { return int(VarGet().asInt()); }
// Always writes and refreshes, but runs bChange only when the value actually changes. The block
// receives the menu.
void TRadMenu::SetOption(int n) {
  int old = nOption();
  VarPut(Value(n));
  Refresh();
  if (n != old && bChange.isBlock()) bChange.asBlock()->call(std::vector<Value>{selfOf(*this)});
}
// Unchecks every other radio. An option of 0, or one beyond the last radio, leaves all of them
// unchecked.
void TRadMenu::Refresh(bool) {
  int n = nOption();
  for (auto& r : aItems) r->SetCheck(r->nPos == n);
}
// Positions start at 1; a position out of range is ignored.
void TRadMenu::EnableItem(int n, bool l) {
  if (n < 1 || n > int(aItems.size())) return;
  if (l) aItems[n - 1]->Enable();
  else aItems[n - 1]->Disable();
}
void TRadMenu::SetItemText(int n, const std::string& c) {
  if (n >= 1 && n <= int(aItems.size())) aItems[n - 1]->SetText(c);
}
// The menu-level calls below pass the action on to each of its radios.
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

// ---------------------------------------------------------------- TListBox
rt::ClassInfo& TListBox::ci() {
  static rt::ClassDef<TListBox> d("TLISTBOX", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    // Setting aItems refills the control, and the selection then follows the variable.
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
// Items come from a[3] as texts. The default size is 120 by 80, and a[11] is the pixel flag.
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
  place(*this, int(a[0].asInt()), int(a[1].asInt()), a.has(4) ? int(a[4].asInt()) : 120, a.has(5) ? int(a[5].asInt()) : 80,
        a[11].asBool());
  // LBS_NOTIFY makes the list box send selection and double-click notifications.
  nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY;
  colorsFrom(*this, a[9], a[10]);
  CreateOrDefine("LISTBOX");
  // Fills only when the control got a window.
  if (hWnd) Fill();
}
// Binds to an existing dialog list box by the id in a[0]; the items from a[2] are loaded when
// Initiate runs.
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
    // Adds LBS_NOTIFY to the style the dialog gave the control before filling it.
    SetWindowLong(hWnd, GetWindowLong(hWnd) | LBS_NOTIFY);
    Fill();
  }
}
void TListBox::Fill() {
  if (!hWnd) return;
  // Clears and re-adds every item in order, then selects from the variable.
  SendMsg(LB_RESETCONTENT);
  for (auto& s : aItems) SendMsg(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  Refresh();
}
void TListBox::Refresh(bool) {
  if (!hWnd) return;
  Value v = VarGet();
  int idx = -1;
  // A number is a position starting at 1, so a variable of 0 gives -1, meaning no selection.
  if (v.isNumber()) idx = int(v.asInt()) - 1;
  else if (v.isString()) {
    // Text is compared after trailing spaces are stripped from both sides. If several items match,
    // the last one wins; if none does, nothing is selected. For example, "Blue  " among {"Red",
    // "Blue"} selects index 1.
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
  // Appends without touching the selection.
  if (hWnd) SendMsg(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.c_str()));
}
void TListBox::Del(int n) {
  // Positions start at 1; one out of range is ignored. The list and the control lose the same
  // entry.
  if (n < 1 || n > int(aItems.size())) return;
  aItems.erase(aItems.begin() + n - 1);
  if (hWnd) SendMsg(LB_DELETESTRING, n - 1);
}
void TListBox::Select(int n) {
  // Positions start at 1. Change runs even without a window, and it then reads a position of 0.
  if (hWnd) SendMsg(LB_SETCURSEL, n - 1);
  Change();
}
// Adds one to the zero-based selection, so no selection (LB_ERR, -1) gives 0. Without a window it
// also gives 0.
int TListBox::GetPos() { return hWnd ? int(SendMsg(LB_GETCURSEL)) + 1 : 0; }
std::string TListBox::GetSelText() {
  int p = GetPos();
  // Empty when nothing is selected.
  return p >= 1 && p <= int(aItems.size()) ? aItems[p - 1] : std::string();
}
Value TListBox::Change() {
  Value cur = VarGet();
  // The variable keeps its kind: a numeric variable gets the position, anything else gets the
  // selected text.
  VarPut(cur.isNumber() ? Value(GetPos()) : Value(GetSelText()));
  if (bChange.isBlock()) bChange.asBlock()->call(std::vector<Value>{selfOf(*this)});
  return Value(0);
}
Value TListBox::Command(WPARAM wp, LPARAM lp) {
  // A double-click is consumed only when there is a block for it; otherwise the base handles the
  // command.
  if (HIWORD(wp) == LBN_DBLCLK && bLDblClicked.isBlock()) {
    bLDblClicked.asBlock()->call(std::vector<Value>{selfOf(*this)});
    return Value(0);
  }
  return TControl::Command(wp, lp);
}

// ---------------------------------------------------------------- TGroup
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
  // The caption comes from a[4], and a[5] is the parent window.
  cCaption = a[4].asString();
  oWnd = a[5].as<TWindow>();
  lDrag = a[9].asBool();
  oFont = a[10].as<TFont>();
  // The group takes four edges, not a size. In text units the top and bottom are multiplied by 14
  // and the left and right by 8, unless the pixel flag in a[8] is set.
  int t = int(a[0].asInt()), l = int(a[1].asInt()), b = int(a[2].asInt()), r = int(a[3].asInt());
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
  // A caption from the script replaces the dialog's caption, but only when it is not empty.
  if (hWnd && !cCaption.empty()) SetWindowText(hWnd, cCaption);
}

// ---------------------------------------------------------------- TPages and TFolder
rt::ClassInfo& TPages::ci() {
  static rt::ClassDef<TPages> d("TPAGES", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("nOption", &TPages::nOption)
        .var("bChange", &TPages::bChange)
        .prop("aDialogs", [](TPages& p) {
          std::vector<Value> v;
          for (auto& x : p.aDialogs) v.push_back(Value(rt::ObjectPtr(x)));
          return Value::array(v);
        })
        .method("New", [](TPages& p, Args a) { p.NewInit(a); return selfOf(p); })
        .method("ReDefine", [](TPages& p, Args a) { p.ReDefineInit(a); return selfOf(p); })
        .method("AddPage", [](TPages& p, Args a) { return Value(rt::ObjectPtr(p.AddPage(a[0].asString()))); })
        .method("SetOption", [](TPages& p, Args a) { p.SetOption(int(a[0].asInt())); return Value(); })
        .method("HotOption", [](TPages& p, Args a) { return Value(p.HotOption(int(a[0].asInt()))); });
  }
  return d.info();
}
std::shared_ptr<TPages> TPages::New(Args a) {
  auto p = std::make_shared<TPages>();
  p->NewInit(a);
  return p;
}
void TPages::NewInit(Args a) {
  oWnd = a[4].as<TWindow>();
  int t = int(a[0].asInt()), l = int(a[1].asInt()), b = int(a[2].asInt()), r = int(a[3].asInt());
  // Unlike the other controls, coordinates count as pixels unless a[5] is given and false.
  if (a.has(5) && !a[5].asBool()) t *= 14, l *= 8, b *= 14, r *= 8;
  nTop = t, nLeft = l, nBottom = b, nRight = r;
  nStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
  CreateOrDefine(className());
}
void TPages::ReDefineInit(Args a) { Redefine(a[0].asInt(), a[1].as<TWindow>()); }
void TPages::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  // Creates a window for every page that has none yet, then shows the stored option, or the first
  // page when none is set.
  for (auto& d : aDialogs)
    if (!d->hWnd) ActivatePage(d);
  SetOption(nOption ? nOption : 1);
}
void TPages::ActivatePage(const TDialogPtr& d) {
  // Needs the container's window and skips a page that already has one.
  if (!hWnd || d->hWnd) return;
  RECT rc = GetCliRect();
  DlgTemplate t;
  // A named page starts from its dialog template, when one is found; otherwise it starts from a
  // default template.
  if (!d->cResName.empty()) {
    if (auto f = FindDialog(d->cResName)) t = *f;
  }
  // Popup, caption, frame and system-menu bits are removed and the child bit is added, so the page
  // sits inside the container at 0,0 without a title.
  t.style = (t.style & ~(L(WS_POPUP) | L(WS_CAPTION) | L(DS_MODALFRAME) | L(WS_SYSMENU))) | WS_CHILD;
  t.x = t.y = 0;
  t.caption.clear();
  // controls created on the page at coordinates
  if (d->cResName.empty()) {
    // A page without a resource name takes its items from the controls added to it in code, as
    // written out by cToChar and read back by ParseDialogs.
    auto parsed = ParseDialogs(d->cToChar(hWnd));
    if (parsed && !parsed->empty()) t.items = parsed->front().items;
  }
  d->lModal = false;
  d->oWnd = selfWnd();
  HWND h = CreateDialogTemplate(t, hWnd, d);
  if (!h) return;
  // The page is sized to the container's client area and created hidden; SetOption decides which
  // page is shown.
  MoveWindow(h, 0, 0, rc.right, rc.bottom, true);
  ShowWindow(h, SW_HIDE);
}
TDialogPtr TPages::AddPage(const std::string& cRes) {
  // The page is only recorded here; its window is made by Initiate or SetOption.
  auto d = std::make_shared<TDialog>();
  d->cResName = cRes;
  d->lModal = false;
  d->oWnd = selfWnd();
  d->nStyle = WS_CHILD;
  aDialogs.push_back(d);
  // Made the default window, so later controls that fall back to GetWndDefault are placed on this
  // page.
  SetWndDefault(d);
  if (hWnd) {
    // pages added to a live container open when first shown
  }
  return d;
}
void TPages::SetOption(int n) {
  // Positions start at 1. A position out of range, including any position when there are no pages,
  // changes nothing.
  if (n < 1 || n > int(aDialogs.size())) return;
  int old = nOption;
  nOption = n;
  for (size_t i = 0; i < aDialogs.size(); ++i) {
    auto& d = aDialogs[i];
    // A live container creates the chosen page the first time it is shown. For example, with 3
    // pages, option 2 shows page 2 and hides pages 1 and 3.
    if (!d->hWnd && hWnd && int(i) + 1 == n) ActivatePage(d);
    if (d->hWnd) ShowWindow(d->hWnd, int(i) + 1 == n ? SW_SHOW : SW_HIDE);
  }
  // bChange gets the new option, the old one and the container, and runs only when the option
  // changed.
  if (old != n && bChange.isBlock()) bChange.asBlock()->call(std::vector<Value>{Value(n), Value(old), selfOf(*this)});
}
Value TPages::ReSize(int t, int w, int h) {
  // Every created page is stretched to the new size before the container itself resizes.
  for (auto& d : aDialogs)
    if (d->hWnd) MoveWindow(d->hWnd, 0, 0, w, h, true);
  return TControl::ReSize(t, w, h);
}

rt::ClassInfo& TFolder::ci() {
  static rt::ClassDef<TFolder> d("TFOLDER", &TPages::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.prop("aPrompts", [](TFolder& f) {
      std::vector<Value> v;
      for (auto& s : f.aPrompts) v.push_back(Value(s));
      return Value::array(v);
    }, [](TFolder& f, const Value& v) { f.aPrompts = textList(v); });
  }
  return d.info();
}
int TFolder::HotOption(int ch) {
  // Only the first '&' in each prompt counts, and the letter after it is compared without regard
  // to case against the low byte of ch. For example, prompts {"&General", "&Data"} with 'd' give
  // 2. Returns 0 when nothing matches.
  for (size_t i = 0; i < aPrompts.size(); ++i) {
    auto p = aPrompts[i].find('&');
    if (p != std::string::npos && p + 1 < aPrompts[i].size() && tolower((unsigned char)aPrompts[i][p + 1]) == tolower(ch & 255))
      return int(i) + 1;
  }
  return 0;
}

// ---------------------------------------------------------------- TBtnBmp
rt::ClassInfo& TBtnBmp::ci() {
  static rt::ClassDef<TBtnBmp> d("TBTNBMP", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("bAction", &TBtnBmp::bAction)
        .var("cToolTip", &TBtnBmp::cToolTip)
        .var("cLayout", &TBtnBmp::cLayout)
        .var("lPressed", &TBtnBmp::lPressed)
        .var("lBorder", &TBtnBmp::lBorder)
        .var("lRound", &TBtnBmp::lRound)
        .var("nClrOver", &TBtnBmp::nClrOver)
        .var("lGroup", &TBtnBmp::lGroup)
        .method("New", [](TBtnBmp& b, Args a) { b.NewInit(a); return selfOf(b); })
        .method("ReDefine", [](TBtnBmp& b, Args a) { b.ReDefineInit(a); return selfOf(b); })
        .method("LoadBitmaps", [](TBtnBmp& b, Args a) { b.LoadBitmaps(a[0].asString(), a[1].asString()); return Value(); })
        .method("SetToolTip", [](TBtnBmp& b, Args a) { b.SetToolTip(a[0].asString()); return Value(); });
  }
  return d.info();
}
TBtnBmp::~TBtnBmp() {
  // The button owns both bitmap handles and frees them here.
  if (hBitmap1) DeleteObject(hBitmap1);
  if (hBitmap2) DeleteObject(hBitmap2);
}
std::shared_ptr<TBtnBmp> TBtnBmp::New(Args a) {
  auto b = std::make_shared<TBtnBmp>();
  b->NewInit(a);
  return b;
}
void TBtnBmp::NewInit(Args a) {
  // The two bitmaps come from a[4] and a[5]; a[4] is the normal one and a[5] is used while pressed
  // or hovered.
  LoadBitmaps(a[4].asString(), a[5].asString());
  bAction = a[6];
  oWnd = a[7].as<TWindow>();
  cMsg = a[8].asString();
  bWhen = a[9];
  cCaption = a[10].asString();
  oFont = a[11].as<TFont>();
  if (a.has(12)) cLayout = a[12].asString();
  // The layout is upper-cased so Paint's comparisons do not depend on case.
  std::transform(cLayout.begin(), cLayout.end(), cLayout.begin(), ::toupper);
  cToolTip = a[13].asString();
  // The border is on unless a[14] is given.
  lBorder = a.has(14) ? a[14].asBool() : true;
  lRound = a[15].asBool();
  if (a[16].isNumber()) nClrText = a[16];
  nClrOver = a[17];
  lGroup = a[18].asBool();
  // Placed in pixels with no text-unit conversion; the default size is 28 by 28.
  int w = a.has(2) ? int(a[2].asInt()) : 28, h = a.has(3) ? int(a[3].asInt()) : 28;
  nTop = int(a[0].asInt()), nLeft = int(a[1].asInt()), nBottom = nTop + h, nRight = nLeft + w;
  nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  oCursor = TCursor::New("HAND");
  CreateOrDefine("TBTNBMP");
  // Applied once the control has a widget to carry the tooltip.
  SetToolTip(cToolTip);
}
void TBtnBmp::ReDefineInit(Args a) {
  // Binds to a dialog control by the id in a[0]; a[1] and a[2] are the bitmaps.
  LoadBitmaps(a[1].asString(), a[2].asString());
  bAction = a[3];
  cMsg = a[5].asString();
  bWhen = a[6];
  cCaption = a[7].asString();
  cToolTip = a[8].asString();
  if (a.has(9)) cLayout = a[9].asString();
  std::transform(cLayout.begin(), cLayout.end(), cLayout.begin(), ::toupper);
  oCursor = TCursor::New("HAND");
  cSysClass = "TBTNBMP";
  Redefine(a[0].asInt(), a[4].as<TWindow>());
}
void TBtnBmp::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  if (!hWnd) return;
  // A caption from the script wins; otherwise the button adopts the dialog's text.
  if (!cCaption.empty()) SetWindowText(hWnd, cCaption);
  else cCaption = GetWindowText(hWnd);
  SetToolTip(cToolTip);
}
void TBtnBmp::LoadBitmaps(const std::string& c1, const std::string& c2) {
  // Old handles are freed before new ones are loaded. An empty name leaves that bitmap at 0.
  if (hBitmap1) DeleteObject(hBitmap1);
  if (hBitmap2) DeleteObject(hBitmap2);
  cBmp1 = c1, cBmp2 = c2;
  hBitmap1 = readBmp(c1);
  hBitmap2 = readBmp(c2);
  if (hWnd) Refresh();
}
void TBtnBmp::SetToolTip(const std::string& c) {
  cToolTip = c;
  // Stored even without a widget, so Initiate can apply it later. The text is converted from
  // cp1252 to UTF-8 for Qt.
  if (auto w = WidgetOf(hWnd)) w->setToolTip(QString::fromStdString(rt::cp1252ToUtf8(c)));
}
Value TBtnBmp::Click() {
  // lProcessing stops a second click from starting while bAction is still running, and a false
  // When clause blocks the click.
  if (lProcessing) return Value();
  if (!lWhen()) return Value();
  lProcessing = true;
  // The strong reference keeps the button alive even if the action closes the window that holds
  // it.
  auto keep = selfCtl();
  if (bAction.isBlock()) bAction.asBlock()->call(std::vector<Value>{selfOf(*this)});
  lProcessing = false;
  // After the action, the parent's When clauses are evaluated again, but only if the parent window
  // still exists.
  if (oWnd && oWnd->hWnd && IsWindow(oWnd->hWnd)) oWnd->AEvalWhen();
  return Value();
}
Value TBtnBmp::LButtonDown(int r, int c, int f) {
  TControl::LButtonDown(r, c, f);
  // The pressed look is used only outside drag mode and while enabled. Capturing the mouse makes
  // sure the release arrives even outside the button.
  if (!lDrag && IsWindowEnabled(hWnd)) {
    lPressed = true;
    Capture();
    Refresh();
  }
  return Value(0);
}
Value TBtnBmp::LButtonUp(int r, int c, int f) {
  if (lDrag) return TControl::LButtonUp(r, c, f);
  bool was = lPressed;
  lPressed = false;
  lMouseDown = false;
  kit::ReleaseCapture();
  Refresh();
  // Clicks only when the press began on the button and the release lands inside it. For example,
  // on a 28-wide button a release at column 30 does not click.
  if (was && r >= 0 && c >= 0 && r < nHeight() && c < nWidth()) {
    // Focus is taken only by a button whose style has WS_TABSTOP.
    if (hWnd && GetFocus() != hWnd && !(GetWindowLong(hWnd) & WS_TABSTOP) == false) kit::SetFocus(hWnd);
    Click();
  }
  return Value(0);
}
Value TBtnBmp::MouseMove(int r, int c, int f) {
  bool over = r >= 0 && c >= 0 && r < nHeight() && c < nWidth();
  // Repaints only when the pointer enters or leaves, not on every move.
  if (over != lOver) {
    lOver = over;
    Refresh();
  }
  // The cursor is set on every move.
  if (oCursor) SetWindowCursor(hWnd, oCursor->hCursor);
  return TControl::MouseMove(r, c, f);
}
Value TBtnBmp::KeyChar(int nKey, LPARAM nFlags) {
  // Enter and Space click the button.
  if (nKey == VK_RETURN || nKey == VK_SPACE) {
    Click();
    return Value(0);
  }
  return TControl::KeyChar(nKey, nFlags);
}
Value TBtnBmp::HandleEvent(int nMsg, WPARAM wp, LPARAM lp) {
  if (nMsg == WM_GETDLGCODE) {
    TControl::GetDlgCode(int(wp));
    // The dialog code asks for all keys, so the dialog leaves Enter and Space to KeyChar. The base
    // GetDlgCode still runs, but its result is replaced.
    return Value(DLGC_WANTALLKEYS);
  }
  return TControl::HandleEvent(nMsg, wp, lp);
}
// Repaints after enable, disable and text changes, since Paint depends on the enabled state and
// the text.
void TBtnBmp::Enable() {
  TControl::Enable();
  Refresh();
}
void TBtnBmp::Disable() {
  TControl::Disable();
  Refresh();
}
void TBtnBmp::SetText(const std::string& c) {
  TControl::SetText(c);
  Refresh();
}
Value TBtnBmp::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}
Value TBtnBmp::Paint() {
  if (!hDC) return Value(0);
  int w = nWidth(), h = nHeight();
  RECT rc{0, 0, w, h};
  // The face uses the pane colour when it is numeric, otherwise the system button face.
  COLORREF face = nClrPane.isNumber() ? COLORREF(nClrPane.asInt()) : GetSysColor(COLOR_BTNFACE);
  HGDI br = CreateSolidBrush(face);
  // A round button is drawn as a rounded rectangle, with the brush as its fill and a pen as its
  // outline. A square one is filled and, if bordered, given a 3D box that looks raised while not
  // pressed.
  if (lRound) {
    HGDI old = SelectObject(hDC, br);
    HGDI pen = CreatePen(PS_SOLID, 1, lPressed ? GetSysColor(COLOR_BTNSHADOW) : RGB(128, 128, 128));
    HGDI op = SelectObject(hDC, pen);
    RoundRect(hDC, 0, 0, w, h, 10, 10);
    SelectObject(hDC, op);
    SelectObject(hDC, old);
    DeleteObject(pen);
  } else {
    FillRect(hDC, rc, br);
    if (lBorder) Box3D(hDC, {0, 0, w - 1, h - 1}, !lPressed, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
  }
  DeleteObject(br);
  // The second bitmap shows while the button is pressed or hovered, when there is one; otherwise
  // the first is used.
  HGDI bmp = (lPressed || lOver) && hBitmap2 ? hBitmap2 : hBitmap1;
  // Pressed content moves 1 pixel right and down.
  int off = lPressed ? 1 : 0;
  std::string text = GetText();
  int bw = bmp ? BitmapWidth(bmp) : 0, bh = bmp ? BitmapHeight(bmp) : 0;
  RECT tr = rc;
  if (bmp) {
    // The bitmap is centred when there is no text. With text, RIGHT puts the bitmap at the left
    // edge and the text after it, LEFT puts it at the right edge, BOTTOM puts it at the top with
    // the text below, and any other layout puts it at the bottom with the text above. For example,
    // an 80-wide RIGHT button with a 16-wide bitmap draws it at 4 and starts the text at 24.
    int top = (h - bh) / 2, left = (w - bw) / 2;
    if (!text.empty()) {
      if (cLayout == "RIGHT") left = 4, tr.left = 4 + bw + 4;
      else if (cLayout == "LEFT") left = w - bw - 4, tr.right = left - 4;
      else if (cLayout == "BOTTOM") top = 3, tr.top = 3 + bh;
      else top = h - bh - 3, tr.bottom = top;  // text on top
    }
    // The drawing calls take the row before the column.
    if (IsWindowEnabled(hWnd)) DrawMasked(hDC, bmp, top + off, left + off);
    else DrawGray(hDC, bmp, top + off, left + off);
  }
  if (!text.empty()) {
    SetBkMode(hDC, TRANSPARENT);
    // Text colour, in order of priority: gray when disabled, the hover colour while the pointer is
    // over the button, the set text colour, and then the system button text colour.
    COLORREF tc = !IsWindowEnabled(hWnd) ? GetSysColor(COLOR_GRAYTEXT)
                  : lOver && nClrOver.isNumber() ? COLORREF(nClrOver.asInt())
                  : nClrText.isNumber() ? COLORREF(nClrText.asInt()) : GetSysColor(COLOR_BTNTEXT);
    SetTextColor(hDC, tc);
    HGDI of = oFont ? SelectObject(hDC, oFont->hFont) : 0;
    tr.left += off, tr.top += off, tr.right += off, tr.bottom += off;
    DrawText(hDC, text, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (of) SelectObject(hDC, of);
  }
  // The focus rectangle is inset 3 pixels and drawn only on bordered buttons.
  if (lFocused && lBorder) DrawFocusRect(hDC, {3, 3, w - 3, h - 3});
  return Value(0);
}

// ---------------------------------------------------------------- TMeter
rt::ClassInfo& TMeter::ci() {
  static rt::ClassDef<TMeter> d("TMETER", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("nTotal", &TMeter::nTotal)
        .var("nActual", &TMeter::nActual)
        .var("cText", &TMeter::cText)
        .var("nClrBar", &TMeter::nClrBar)
        .method("New", [](TMeter& m, Args a) { m.NewInit(a); return selfOf(m); })
        .method("ReDefine", [](TMeter& m, Args a) { m.ReDefineInit(a); return selfOf(m); })
        .method("Set", [](TMeter& m, Args a) { m.Set(a[0].asDouble()); return Value(); })
        .method("SetTotal", [](TMeter& m, Args a) { m.SetTotal(a[0].asDouble()); return Value(); });
  }
  return d.info();
}
std::shared_ptr<TMeter> TMeter::New(Args a) {
  auto m = std::make_shared<TMeter>();
  m->NewInit(a);
  return m;
}
void TMeter::NewInit(Args a) {
  bSetGet = a[2];
  nTotal = a[3].asDouble();
  oWnd = a[4].as<TWindow>();
  lUpdate = a[7].asBool();
  oFont = a[9].as<TFont>();
  // The text comes from a[10]; a[11] turns the percentage off.
  cText = a[10].asString();
  lPercentage = !a[11].asBool();
  // a[13] is the text colour and a[12] the pane colour.
  colorsFrom(*this, a[13], a[12]);
  if (a[14].isNumber()) nClrBar = a[14];
  nClrBText = a[15];
  // The default size is 200 by 20, and a[8] is the pixel flag.
  place(*this, int(a[0].asInt()), int(a[1].asInt()), a.has(5) ? int(a[5].asInt()) : 200, a.has(6) ? int(a[6].asInt()) : 20,
        a[8].asBool());
  // The first value shown is read from the variable after the set/get block is stored.
  nActual = VarGet().asDouble();
  nStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;
  CreateOrDefine("TMETER");
}
void TMeter::ReDefineInit(Args a) {
  bSetGet = a[1];
  nTotal = a[2].asDouble();
  lUpdate = a[4].asBool();
  oFont = a[5].as<TFont>();
  cText = a[6].asString();
  lPercentage = !a[7].asBool();
  colorsFrom(*this, a[9], a[8]);
  if (a[10].isNumber()) nClrBar = a[10];
  nClrBText = a[11];
  nActual = VarGet().asDouble();
  Redefine(a[0].asInt(), a[3].as<TWindow>());
}
void TMeter::Set(double n) {
  // The field and the variable are both written, then the meter is repainted at once rather than
  // waiting for a paint message.
  nActual = n;
  VarPut(Value(n));
  if (hWnd) {
    Refresh(false);
    UpdateWindow(hWnd);
  }
}
void TMeter::SetTotal(double n) {
  nTotal = n;
  Refresh(false);
}
Value TMeter::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}
Value TMeter::Paint() {
  if (!hDC) return Value(0);
  int w = nWidth(), h = nHeight();
  // The fraction is held between 0 and 1, and a total of zero or less gives 0. For example, 30 of
  // 120 on a 200-wide meter fills 50 pixels, and the text reads as 25%.
  double frac = nTotal > 0 ? std::clamp(nActual / nTotal, 0.0, 1.0) : 0.0;
  int filled = int(std::lround(w * frac));
  // Without a numeric pane colour the empty part is white.
  HGDI pane = CreateSolidBrush(nClrPane.isNumber() ? COLORREF(nClrPane.asInt()) : RGB(255, 255, 255));
  HGDI bar = CreateSolidBrush(COLORREF(nClrBar.asInt()));
  FillRect(hDC, {0, 0, w, h}, pane);
  FillRect(hDC, {0, 0, filled, h}, bar);
  DeleteObject(pane);
  DeleteObject(bar);
  std::string t = cText;
  // A space separates the text from the percentage only when the text is not empty.
  if (lPercentage) t += (t.empty() ? "" : " ") + std::to_string(int(std::lround(frac * 100))) + "%";
  if (!t.empty()) {
    SetBkMode(hDC, TRANSPARENT);
    SetTextColor(hDC, nClrText.isNumber() ? COLORREF(nClrText.asInt()) : RGB(0, 0, 0));
    HGDI of = oFont ? SelectObject(hDC, oFont->hFont) : 0;
    RECT r{0, 0, w, h};
    DrawText(hDC, t, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (of) SelectObject(hDC, of);
  }
  return Value(0);
}

// ---------------------------------------------------------------- TBitmap
rt::ClassInfo& TBitmap::ci() {
  static rt::ClassDef<TBitmap> d("TBITMAP", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("cResName", &TBitmap::cResName)
        .var("cBmpFile", &TBitmap::cBmpFile)
        .var("lStretch", &TBitmap::lStretch)
        .var("hBitmap", &TBitmap::hBitmap)
        .method("New", [](TBitmap& b, Args a) { b.NewInit(a); return selfOf(b); })
        .method("ReDefine", [](TBitmap& b, Args a) { b.ReDefineInit(a); return selfOf(b); })
        .method("LoadBitmap", [](TBitmap& b, Args a) { b.LoadBitmap(a[0].asString(), a[1].asString()); return Value(); })
        .prop("nWidthBmp", [](TBitmap& b) { return Value(BitmapWidth(b.hBitmap)); })
        .prop("nHeightBmp", [](TBitmap& b) { return Value(BitmapHeight(b.hBitmap)); });
  }
  return d.info();
}
TBitmap::~TBitmap() {
  if (hBitmap) DeleteObject(hBitmap);
}
std::shared_ptr<TBitmap> TBitmap::New(Args a) {
  auto b = std::make_shared<TBitmap>();
  b->NewInit(a);
  return b;
}
void TBitmap::NewInit(Args a) {
  // The resource name is a[4] and the file is a[5].
  LoadBitmap(a[4].asString(), a[5].asString());
  bool noBorder = a[6].asBool();
  oWnd = a[7].as<TWindow>();
  bLClicked = a[8];
  bRClicked = a[9];
  lStretch = a[11].asBool();
  if (auto c = a[12].as<TCursor>()) oCursor = c;
  cMsg = a[13].asString();
  lUpdate = a[14].asBool();
  bWhen = a[15];
  // Without a given size, the control takes the bitmap's own size.
  int w = a.has(2) ? int(a[2].asInt()) : BitmapWidth(hBitmap), h = a.has(3) ? int(a[3].asInt()) : BitmapHeight(hBitmap);
  // Unlike most controls, coordinates count as pixels unless a[16] is given and false.
  place(*this, int(a[0].asInt()), int(a[1].asInt()), w, h, a.has(16) ? a[16].asBool() : true);
  // a[6] removes the border.
  nStyle = WS_CHILD | WS_VISIBLE | (noBorder ? 0LL : L(WS_BORDER));
  CreateOrDefine("TBITMAP");
}
void TBitmap::ReDefineInit(Args a) {
  LoadBitmap(a[1].asString(), a[2].asString());
  bLClicked = a[4];
  bRClicked = a[5];
  lStretch = a[7].asBool();
  Redefine(a[0].asInt(), a[3].as<TWindow>());
}
void TBitmap::LoadBitmap(const std::string& res, const std::string& file) {
  // The old handle is freed first. A file is tried before the resource name, and the resource is
  // tried only if the file gives nothing.
  if (hBitmap) DeleteObject(hBitmap);
  cResName = res, cBmpFile = file;
  hBitmap = !file.empty() ? LoadImageFile(file) : 0;
  if (!hBitmap) hBitmap = readBmp(res);
  if (hWnd) Refresh();
}
Value TBitmap::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}
Value TBitmap::Paint() {
  if (!hDC) return Value(0);
  // Filling with the parent's brush first gives uncovered areas the parent's background.
  if (oWnd && oWnd->oBrush) FillRect(hDC, GetCliRect(), oWnd->oBrush->hBrush);
  if (hBitmap) {
    // Stretched to the control's size, or drawn at the bitmap's own size.
    if (lStretch) DrawBitmap(hDC, hBitmap, 0, 0, nWidth(), nHeight());
    else DrawBitmap(hDC, hBitmap, 0, 0);
  }
  return Value(0);
}

// ---------------------------------------------------------------- TScrollBar
rt::ClassInfo& TScrollBar::ci() {
  static rt::ClassDef<TScrollBar> d("TSCROLLBAR", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("nMin", &TScrollBar::nMin)
        .var("nMax", &TScrollBar::nMax)
        .var("nPgStep", &TScrollBar::nPgStep)
        .var("lVertical", &TScrollBar::lVertical)
        .var("bGoUp", &TScrollBar::bGoUp)
        .var("bGoDown", &TScrollBar::bGoDown)
        .var("bPageUp", &TScrollBar::bPageUp)
        .var("bPageDown", &TScrollBar::bPageDown)
        .var("bPos", &TScrollBar::bPos)
        .var("bTrack", &TScrollBar::bTrack)
        .method("New", [](TScrollBar& s, Args a) { s.NewInit(a); return selfOf(s); })
        .method("WinNew", [](TScrollBar& s, Args a) { s.WinNewInit(a); return selfOf(s); })
        .method("ReDefine", [](TScrollBar& s, Args a) { s.ReDefineInit(a); return selfOf(s); })
        .method("SetRange", [](TScrollBar& s, Args a) { s.SetRange(int(a[0].asInt()), int(a[1].asInt())); return Value(); })
        .method("SetPos", [](TScrollBar& s, Args a) { s.SetPos(int(a[0].asInt())); return Value(); })
        .method("GetPos", [](TScrollBar& s, Args) { return Value(s.GetPos()); })
        .method("GoUp", [](TScrollBar& s, Args) { s.GoUp(); return Value(); })
        .method("GoDown", [](TScrollBar& s, Args) { s.GoDown(); return Value(); })
        .method("PageUp", [](TScrollBar& s, Args) { s.PageUp(); return Value(); })
        .method("PageDown", [](TScrollBar& s, Args) { s.PageDown(); return Value(); })
        .method("HandleEvent", [](TScrollBar& s, Args a) { return s.HandleEvent(int(a[0].asInt()), a[1].asInt(), a[2].asInt()); });
  }
  return d.info();
}
std::shared_ptr<TScrollBar> TScrollBar::New(Args a) {
  auto s = std::make_shared<TScrollBar>();
  s->NewInit(a);
  return s;
}
void TScrollBar::NewInit(Args a) {
  nMin = int(a[2].asInt()), nMax = int(a[3].asInt());
  nPgStep = a.has(4) ? int(a[4].asInt()) : 1;
  // Vertical unless a[5] says otherwise; the default size is 16 by 100 when vertical and 100 by 16
  // when horizontal.
  lVertical = a.has(5) ? a[5].asBool() : true;
  oWnd = a[6].as<TWindow>();
  bGoUp = a[9], bGoDown = a[10], bPageUp = a[11], bPageDown = a[12], bPos = a[13];
  int w = a.has(7) ? int(a[7].asInt()) : (lVertical ? 16 : 100), h = a.has(8) ? int(a[8].asInt()) : (lVertical ? 100 : 16);
  place(*this, int(a[0].asInt()), int(a[1].asInt()), w, h, a[14].asBool());
  nStyle = WS_CHILD | WS_VISIBLE | (lVertical ? L(SBS_VERT) : L(SBS_HORZ));
  CreateOrDefine("SCROLLBAR");
  // Sends the range, which also clamps the position.
  if (hWnd) SetRange(nMin, nMax);
}
void TScrollBar::WinNewInit(Args a) {
  nMin = int(a[0].asInt()), nMax = int(a[1].asInt());
  nPgStep = a.has(2) ? int(a[2].asInt()) : 1;
  lVertical = a.has(3) ? a[3].asBool() : true;
  oWnd = a[4].as<TWindow>();
  bGoUp = a[5], bGoDown = a[6], bPageUp = a[7], bPageDown = a[8], bPos = a[9];
  // A bar that belongs to a window rather than a child control. With lIsChild false, SetRange,
  // SetPos and GetPos work only on nPos and send no messages.
  lIsChild = false;
}
void TScrollBar::ReDefineInit(Args a) {
  nMin = int(a[1].asInt()), nMax = int(a[2].asInt());
  nPgStep = a.has(3) ? int(a[3].asInt()) : 1;
  bGoUp = a[5], bGoDown = a[6], bPageUp = a[7], bPageDown = a[8], bPos = a[9];
  cSysClass = "SCROLLBAR";
  Redefine(a[0].asInt(), a[4].as<TWindow>());
}
void TScrollBar::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  if (hWnd) SetRange(nMin, nMax);
}
void TScrollBar::SetRange(int mn, int mx) {
  nMin = mn, nMax = mx;
  if (hWnd && lIsChild) SendMsg(SBM_SETRANGE, mn, mx);
  // The current position is clamped again to the new range. If the maximum is below the minimum,
  // the upper bound becomes the minimum. For example, a range from 10 to 5 puts the position at
  // 10.
  SetPos(std::clamp(nPos, nMin, std::max(nMin, nMax)));
}
void TScrollBar::SetPos(int n) {
  nPos = std::clamp(n, nMin, std::max(nMin, nMax));
  if (hWnd && lIsChild) SendMsg(SBM_SETPOS, nPos);
}
// A child with a window reports the control's position; otherwise the stored one.
int TScrollBar::GetPos() { return hWnd && lIsChild ? int(SendMsg(SBM_GETPOS)) : nPos; }
// Steps are clamped to the range, and the block still runs when the bar is already at its limit.
void TScrollBar::GoUp() {
  SetPos(GetPos() - 1);
  if (bGoUp.isBlock()) bGoUp.asBlock()->call({});
}
void TScrollBar::GoDown() {
  SetPos(GetPos() + 1);
  if (bGoDown.isBlock()) bGoDown.asBlock()->call({});
}
void TScrollBar::PageUp() {
  SetPos(GetPos() - nPgStep);
  if (bPageUp.isBlock()) bPageUp.asBlock()->call({});
}
void TScrollBar::PageDown() {
  SetPos(GetPos() + nPgStep);
  if (bPageDown.isBlock()) bPageDown.asBlock()->call({});
}
Value TScrollBar::Scroll(WPARAM wp) {
  switch (LOWORD(wp)) {
    case SB_LINEUP: GoUp(); break;
    case SB_LINEDOWN: GoDown(); break;
    case SB_PAGEUP: PageUp(); break;
    case SB_PAGEDOWN: PageDown(); break;
    case SB_THUMBTRACK:
      // The thumb position is read as a signed 16-bit value. While tracking, bTrack is preferred
      // and bPos is used only when there is no bTrack.
      SetPos(SIGNED16(HIWORD(wp)));
      if (bTrack.isBlock()) bTrack.asBlock()->call(std::vector<Value>{Value(nPos)});
      else if (bPos.isBlock()) bPos.asBlock()->call(std::vector<Value>{Value(nPos)});
      break;
    case SB_THUMBPOSITION:
      SetPos(SIGNED16(HIWORD(wp)));
      // On release of the thumb only bPos runs.
      if (bPos.isBlock()) bPos.asBlock()->call(std::vector<Value>{Value(nPos)});
      break;
  }
  return Value(0);
}
Value TScrollBar::HandleEvent(int nMsg, WPARAM wp, LPARAM lp) {
  // Scroll messages are also accepted when offset by 0x2000; any other message goes to the base.
  if (nMsg == WM_VSCROLL || nMsg == WM_HSCROLL || nMsg == WM_VSCROLL + 0x2000 || nMsg == WM_HSCROLL + 0x2000) return Scroll(wp);
  return TControl::HandleEvent(nMsg, wp, lp);
}

// ---------------------------------------------------------------- class functions
void registerWidgetClasses() {
  // Each name registers a script function that returns a new, empty object; scripts then call New,
  // ReDefine or WinNew on it.
  auto cls = [](const char* name, auto make) { rt::registerFunction(name, [make](Args) { return Value(rt::ObjectPtr(make())); }); };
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
}

}  // namespace rb
