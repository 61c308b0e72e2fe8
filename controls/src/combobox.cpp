/*
 * Binds a combo box to a script variable through bSetGet. aItems holds the item texts in order and
 * is mirrored into the native list by fillList, Add, Insert, Modify and Del, while nAt tracks the
 * 1-based position of the current item. Default fills the list and selects the bound value, and
 * Set moves the selection from a number or a text. Change and LostFocus write the selection back
 * as a position when the variable holds a number, or as the item text otherwise. KeyChar runs an
 * incremental search over the items; a drop-down style gets a TGet edit helper, and bitmaps turn
 * on owner drawing through DrawItem.
 */
#include "controls/combobox.h"

#include <QFileInfo>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

#include "controls/dialog.h"
#include "kit/gdi.h"
#include "kit/services.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "rt/vars.h"
#include "rt/text.h"
#include "widget_parts.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

namespace {

bool shiftDown() { return GetKeyState(VK_SHIFT); }

}  // namespace

// aItems is listed first, followed by the inherited properties. The list is built once.
const std::vector<std::string>& TComboBox::aProperties() {
  static const std::vector<std::string> props = [] {
    std::vector<std::string> v{"aItems"};
    for (auto& p : TControl::aProperties()) v.push_back(p);
    return v;
  }();
  return props;
}

rt::ClassInfo& TComboBox::ci() {
  static rt::ClassDef<TComboBox> d("TCOMBOBOX", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("lOwnerDraw", &TComboBox::lOwnerDraw)
        .var("nBmpHeight", &TComboBox::nBmpHeight)
        .var("nBmpWidth", &TComboBox::nBmpWidth)
        .var("nAt", &TComboBox::nAt)
        .var("bDrawItem", &TComboBox::bDrawItem)
        .var("bCloseUp", &TComboBox::bCloseUp)
        .var("cError", &TComboBox::cError)
        .var("cSearchKey", &TComboBox::cSearchKey)
        .var("lIncSearch", &TComboBox::lIncSearch)
        .var("lCaseSensitive", &TComboBox::lCaseSensitive)
        .prop("aItems", [](TComboBox& c) {
           std::vector<Value> v;
           for (auto& s : c.aItems) v.push_back(Value(s));
           return Value::array(v);
         }, [](TComboBox& c, const Value& v) { c.SetItems(textList(v)); })
        .prop("oGet", [](TComboBox& c) { return c.oGet ? Value(rt::ObjectPtr(c.oGet)) : Value(); },
              [](TComboBox& c, const Value& v) { c.oGet = v.as<TGet>(); })
        .method("New", [](TComboBox& c, Args a) { c.NewInit(a); return selfOf(c); })
        .method("ReDefine", [](TComboBox& c, Args a) { c.ReDefineInit(a); return selfOf(c); })
        .method("Default", [](TComboBox& c, Args) { c.Default(); return Value(); })
        .method("Set", [](TComboBox& c, Args a) { c.Set(a[0]); return Value(); })
        .method("Select", [](TComboBox& c, Args a) { c.Select(int(a[0].asInt())); return Value(); })
        .method("VarGet", [](TComboBox& c, Args) { return Value(c.VarGetText()); })
        .method("Change", [](TComboBox& c, Args) { return c.Change(); })
        .method("CloseUp", [](TComboBox& c, Args) { c.CloseUp(); return Value(); })
        .method("Add", [](TComboBox& c, Args a) { c.Add(a[0].asString(), int(a[1].asInt())); return Value(); })
        .method("Insert", [](TComboBox& c, Args a) { c.Insert(a[0].asString(), int(a[1].asInt())); return Value(); })
        .method("Modify", [](TComboBox& c, Args a) { c.Modify(a[0].asString(), int(a[1].asInt())); return Value(); })
        .method("Del", [](TComboBox& c, Args a) { c.Del(int(a[0].asInt())); return Value(); })
        .method("Reset", [](TComboBox& c, Args) { c.Reset(); return Value(); })
        .method("SetItems", [](TComboBox& c, Args a) { c.SetItems(textList(a[0])); return Value(); })
        .method("Refresh", [](TComboBox& c, Args) { c.Refresh(); return Value(); })
        .method("FindString", [](TComboBox& c, Args a) { return Value(c.FindString(a[0].asString(), int(a[1].asInt()))); })
        .method("Find", [](TComboBox& c, Args a) { return Value(c.Find(a[0].asString(), int(a[1].asInt()))); })
        .method("Open", [](TComboBox& c, Args) { c.OpenList(); return Value(); })
        .method("Close", [](TComboBox& c, Args) { c.CloseList(); return Value(); })
        .method("State", [](TComboBox& c, Args) { return Value(c.State()); })
        .method("IsOpen", [](TComboBox&, Args) { return Value(1); })
        .method("IsClosed", [](TComboBox&, Args) { return Value(0); })
        .method("GetMinVisible", [](TComboBox& c, Args) { return Value(c.GetMinVisible()); })
        .method("SetMinVisible", [](TComboBox& c, Args a) { return Value(c.SetMinVisible(int(a[0].asInt()))); })
        .method("SetBitmaps", [](TComboBox& c, Args a) { c.SetBitmaps(textList(a[0])); return Value(); })
        .method("ShowToolTip", [](TComboBox& c, Args) { c.ShowToolTip(); return Value(); })
        .method("lValid", [](TComboBox& c, Args) { return Value(c.lValid()); })
        .method("cToChar", [](TComboBox& c, Args a) { return Value(c.cToChar(a[0].isString() ? a[0].asString() : "")); });
  }
  return d.info();
}

TComboBoxPtr TComboBox::New(Args a) {
  auto c = std::make_shared<TComboBox>();
  c->NewInit(a);
  return c;
}

// The edit helper shares the combo's binding, help id, colors, font and message, so it must be
// built after those fields are set.
void TComboBox::makeGet(const Value& cPicture, const Value& bGetChange) {
  oGet = std::make_shared<TGet>();
  oGet->bSetGet = bSetGet;
  oGet->nHelpId = nHelpId;
  oGet->cPicture = cPicture.isString() ? cPicture.asString() : "";
  oGet->nClrText = nClrText;
  oGet->nClrPane = nClrPane;
  oGet->oFont = oFont;
  oGet->cMsg = cMsg;
  oGet->bChange = bGetChange;
  oGet->oWnd = selfWnd();
}

// A missing block is replaced by a no-op binding. Slots: 0 row, 1 col, 2 binding, 3 items, 4
// width, 5 height, 6 parent, 7 help, 8 change, 9 valid, 10/11 colors, 12 pixel flag, 13 font, 14
// message, 15 update, 16 WHEN, 17 drag, 18 bitmaps, 19 draw block, 20 style, 21 picture, 22 edit
// change block.
void TComboBox::NewInit(Args a) {
  bSetGet = a[2].isBlock() ? a[2] : Value(rt::makeBlock([](Args) { return Value(); }));
  aItems = textList(a[3]);
  int width = a.has(4) ? int(a[4].asInt()) : 40, height = a.has(5) ? int(a[5].asInt()) : 60;
  oWnd = a[6].as<TWindow>();
  nHelpId = a[7];
  bChange = a[8];
  bValid = a[9];
  oFont = a[13].as<TFont>();
  cMsg = a[14].isString() ? a[14].asString() : "";
  lUpdate = a[15].asBool();
  bWhen = a[16];
  lDrag = a[17].asBool();
  bDrawItem = a[19];
  long long style = a.has(20) ? a[20].asInt() : (long long)CBS_DROPDOWNLIST;
  int row = int(a[0].asInt()), col = int(a[1].asInt());
  // Non-pixel units are 14 per row and 8 per column: row 3, col 10 gives 42, 80.
  if (!a[12].asBool()) row *= 14, col *= 8;
  // Bottom and right are inclusive, so a width of 40 gives right = left + 39.
  nTop = row, nLeft = col, nBottom = row + height - 1, nRight = col + width - 1;
  Value fore = a.has(10) ? a[10] : Value((long long)GetSysColor(COLOR_WINDOWTEXT));
  // If only a foreground color is given, the background stays nil; if neither is given, the system
  // window colors are used.
  Value back = a.has(11) ? a[11] : (a.has(10) ? Value() : Value((long long)GetSysColor(COLOR_WINDOW)));
  SetColor(fore, back);
  std::vector<std::string> bitmaps = textList(a[18]);
  nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | style | 4096 | (style == 2 ? 0 : 1) |
           (lDrag ? (long long)WS_CLIPSIBLINGS : 0LL) | (bitmaps.empty() ? 0LL : (long long)CBS_OWNERDRAWFIXED);
  if (!bitmaps.empty()) SetBitmaps(bitmaps);
  // Only exactly CBS_DROPDOWN gets the edit helper here.
  if (style == CBS_DROPDOWN) makeGet(a[21], a[22]);
  CreateOrDefine("COMBOBOX");
  if (hWnd) {
    Default();
    if (oFont) TWindow::SetFont(oFont);
  }
}

TComboBoxPtr TComboBox::ReDefine(Args a) {
  auto c = std::make_shared<TComboBox>();
  c->ReDefineInit(a);
  return c;
}

void TComboBox::ReDefineInit(Args a) {
  bSetGet = a[1].isBlock() ? a[1] : Value(rt::makeBlock([](Args) { return Value(); }));
  aItems = textList(a[2]);
  nHelpId = a[4];
  bValid = a[5];
  bChange = a[6];
  Value fore = a.has(7) ? a[7] : Value((long long)GetSysColor(COLOR_WINDOWTEXT));
  Value back = a.has(8) ? a[8] : (a.has(7) ? Value() : Value((long long)GetSysColor(COLOR_WINDOW)));
  SetColor(fore, back);
  cMsg = a[9].isString() ? a[9].asString() : "";
  lUpdate = a[10].asBool();
  bWhen = a[11];
  bDrawItem = a[13];
  long long style = a.has(14) ? a[14].asInt() : (long long)CBS_DROPDOWNLIST;
  nStyle = style;
  std::vector<std::string> bitmaps = textList(a[12]);
  if (!bitmaps.empty()) SetBitmaps(bitmaps);
  // ReDefine slots: 0 id, 1 binding, 2 items, 3 parent, 4 help, 5 valid, 6 change, 7/8 colors, 9
  // message, 10 update, 11 WHEN, 12 bitmaps, 13 draw, 14 style, 15 picture, 16 edit change block.
  // Here any style with the 2 bit gets the edit helper.
  if (style & 2) makeGet(a[15], a[16]);
  cSysClass = "COMBOBOX";
  Redefine(a[0].asInt(), a[3].as<TWindow>());
}

void TComboBox::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  if (!hWnd) return;
  Default();
  Refresh();
}

// The type of the current value decides whether the binding stores positions or texts.
bool TComboBox::numericBinding() { return TControl::VarGet().isNumber(); }

// Matching trims and ignores case, so " apple" matches "APPLE". The result is 1-based, 0 means no
// match, and the first of several duplicates wins.
int TComboBox::positionOf(const std::string& text) const {
  std::string key = rt::upper(rt::trimSpaces(text));
  for (size_t i = 0; i < aItems.size(); ++i)
    if (rt::upper(rt::trimSpaces(aItems[i])) == key) return int(i + 1);
  return 0;
}

void TComboBox::fillList() {
  if (!hWnd) return;
  // Appends without clearing, so SetItems relies on Reset having emptied the native list first.
  for (auto& s : aItems) SendMsg(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

void TComboBox::Default() {
  Value v = TControl::VarGet();
  // When nStyle says drop-down list, a nonzero style taken from the real window overrides it, so a
  // style defined in the dialog wins.
  if ((nStyle & 3) == CBS_DROPDOWNLIST && hWnd) {
    long long real = GetWindowLong(hWnd) & 3;
    if (real) nStyle = (nStyle & ~3LL) | real;
  }
  if (v.isNil()) {
    v = aItems.empty() ? Value("") : Value(aItems[0]);
    VarPut(v);
  }
  fillList();
  // A number is kept as nAt, even 0. A text is mapped to its position, and unmatched text falls
  // back to 1.
  if (v.isNumber()) nAt = int(v.asInt());
  else nAt = v.isString() ? positionOf(v.asString()) : 0;
  if (nAt == 0 && !v.isNumber()) nAt = 1;
  Set(v);
}

void TComboBox::Set(const Value& x) {
  if (x.isNumber()) {
    int n = int(x.asInt());
    // Position 0 is shown as the first row, yet the variable still receives the value as passed.
    if (n == 0) n = 1;
    if (hWnd) SendMsg(CB_SETCURSEL, n - 1);
    VarPut(x);
    return;
  }
  std::string text = x.isString() ? x.asString() : rt::displayForm(x);
  int pos = positionOf(text);
  if (pos) {
    if (hWnd) SendMsg(CB_SETCURSEL, pos - 1);
    // The variable keeps the text as the caller spelled it, not the item's spelling.
    VarPut(Value(text));
    return;
  }
  VarPut(Value(text));
  if (hWnd) {
    // Unknown text is still stored. Lists without an edit field clear their selection before the
    // window text is set.
    if ((nStyle & 3) != CBS_DROPDOWN) SendMsg(CB_SETCURSEL, -1);
    SetWindowText(hWnd, text);
  }
}

// Moves only nAt and the native selection; the bound variable is left unchanged.
void TComboBox::Select(int n) {
  nAt = n;
  if (hWnd) SendMsg(CB_SETCURSEL, n - 1);
}

// Returns the selected item and updates nAt as a side effect. With no valid selection it returns
// the window text, which may be typed edit text.
std::string TComboBox::VarGetText() {
  int sel = hWnd ? int(SendMsg(CB_GETCURSEL)) : -1;
  if (sel >= 0 && sel < int(aItems.size())) {
    nAt = sel + 1;
    return aItems[size_t(sel)];
  }
  return hWnd ? GetWindowText(hWnd) : std::string();
}

Value TComboBox::Change() {
  std::string text = hWnd ? GetWindowText(hWnd) : std::string();
  // pos is the selection plus 1, so 0 means nothing is selected. The same position with a
  // non-empty binding is ignored, so bChange does not fire twice.
  int pos = hWnd ? int(SendMsg(CB_GETCURSEL)) + 1 : 0;
  if (pos == nAt && !rt::isEmptyValue(TControl::VarGet())) return Value();
  nAt = pos;
  if (pos >= 1 && pos <= int(aItems.size()))
    VarPut(numericBinding() ? Value(pos) : Value(aItems[size_t(pos - 1)]));
  if (bChange.isBlock()) bChange.asBlock()->call(std::vector<Value>{selfOf(*this), Value(text)});
  return Value(0);
}

void TComboBox::editLostFocus(HWND hNew) {
  std::string text = GetWindowText(hWnd);
  // CB_FINDSTRING finds the first item that begins with the trimmed text. The variable keeps the
  // typed text, and the window text is set again after the selection moves.
  int row = int(SendMsg(CB_FINDSTRING, -1, reinterpret_cast<LPARAM>(rt::trimSpaces(text).c_str())));
  VarPut(Value(text));
  SendMsg(CB_SETCURSEL, row);
  SetWindowText(hWnd, text);
  // If VALID fails while focus moves to a sibling control, focus is posted back to the combo.
  if (bValid.isBlock() && hNew && GetParent(hNew) == GetParent(hWnd) && !lValid()) PostMsg(WM_SETFOCUS);
}

Value TComboBox::LostFocus(HWND hNew) {
  Value r = TControl::LostFocus(hNew);
  if (!hWnd) return r;
  // Only a drop-down with an edit field keeps typed text. Other lists write back the selection as
  // position or text, or the window text when nothing is selected.
  if (hasEdit() && (nStyle & 3) == CBS_DROPDOWN) {
    editLostFocus(hNew);
    return r;
  }
  int sel = int(SendMsg(CB_GETCURSEL));
  if (sel >= 0 && sel < int(aItems.size())) VarPut(numericBinding() ? Value(sel + 1) : Value(aItems[size_t(sel)]));
  else VarPut(Value(GetWindowText(hWnd)));
  return r;
}

Value TComboBox::GotFocus(HWND hLost) {
  // Each new focus starts the search key from scratch.
  cSearchKey.clear();
  return TControl::GotFocus(hLost);
}

Value TComboBox::KeyChar(int nKey, LPARAM nFlags) {
  if (aItems.empty()) return Value(0);
  // A drop-down list keeps its edit object without an edit field to type in: the search moves
  // only among the items, as in a combo without one.
  auto hasEdit = [this] { return oGet && (nStyle & 3) != CBS_DROPDOWNLIST; };
  int found = 0;
  int oldAt = nAt;
  bool itemFound = false;
  if (lIncSearch) {
    std::string target;
    bool haveTarget = false;
    // On a list without an edit field, Space jumps to the first item and clears the key.
    if (nKey == VK_SPACE) {
      if (!hasEdit()) {
        cSearchKey.clear();
        found = 1;
        target = aItems[0];
        haveTarget = true;
        itemFound = true;
      } else {
        cSearchKey += ' ';
      }
    } else if (nKey == VK_BACK) {
      if (!cSearchKey.empty()) cSearchKey.pop_back();
    } else if (nKey == 190) {
      cSearchKey += '.';
    } else if (nKey == VK_TAB && hasEdit()) {
      if (oWnd) {
        if (shiftDown()) oWnd->GoPrevCtrl(hWnd);
        else oWnd->GoNextCtrl(hWnd);
      }
      return Value(0);
    } else {
      std::string ch(1, char(nKey));
      cSearchKey += lCaseSensitive ? ch : rt::upper(ch);
    }
    if (!haveTarget) {
      std::string key = rt::trimSpaces(cSearchKey);
      // A case-sensitive search needs an exact match with the untrimmed key. Otherwise the trimmed
      // key must be a prefix of the upper-cased item: "AP" finds "Apple".
      for (size_t i = 0; i < aItems.size() && !found; ++i) {
        if (lCaseSensitive) {
          if (aItems[i] == cSearchKey) found = int(i + 1);
        } else if (rt::upper(aItems[i]).compare(0, key.size(), key) == 0 && aItems[i].size() >= key.size()) {
          found = int(i + 1);
        }
      }
      if (found) {
        target = aItems[size_t(found - 1)];
        itemFound = true;
      } else if (!hasEdit()) {
        found = std::max(nAt, 1);
        target = found <= int(aItems.size()) ? aItems[size_t(found - 1)] : aItems[0];
      } else {
        // An edit combo shows the typed key itself when nothing matches.
        target = cSearchKey;
      }
    }
    if (numericBinding() && found) Set(Value(found));
    else Set(Value(target));
    if (found && found <= int(aItems.size())) nAt = found;
    if (hasEdit() && hWnd) {
      int caret = int(cSearchKey.size());
      // Places the caret at the end of the typed key: key "AP" sets the selection to 2..2.
      SendMsg(CB_SETEDITSEL, 0, MAKELONG(caret, caret));
    }
  }
  // bChange fires on every key in an edit combo, but in a plain list only when the search landed
  // on a different item.
  if (bChange.isBlock() && (hasEdit() || (itemFound && found != oldAt)))
    bChange.asBlock()->call(std::vector<Value>{selfOf(*this), Value(VarGetText())});
  if (nKey == VK_RETURN) return TControl::KeyChar(nKey, nFlags);
  // Returns 0 when the incremental search consumed the key; nil leaves the key to default
  // handling.
  return lIncSearch ? Value(0) : Value();
}

Value TComboBox::KeyDown(int nKey, LPARAM nFlags) {
  // Escape closes an open list and reports it handled. With the list closed, Escape goes to the
  // base class.
  if (nKey == VK_ESCAPE && hWnd && State()) {
    CloseList();
    return Value(1);
  }
  return TControl::KeyDown(nKey, nFlags);
}

Value TComboBox::HandleEvent(int nMsg, WPARAM wp, LPARAM lp) {
  if (nMsg == FM_CLOSEUP) {
    CloseUp();
    return Value(0);
  }
  // For draw messages, lp carries the DRAWITEMSTRUCT.
  if (nMsg == FM_DRAW) return DrawItem(int(wp), reinterpret_cast<DRAWITEMSTRUCT*>(lp));
  return TControl::HandleEvent(nMsg, wp, lp);
}

void TComboBox::CloseUp() {
  if (bCloseUp.isBlock()) bCloseUp.asBlock()->call(std::vector<Value>{selfOf(*this)});
}

void TComboBox::Add(const std::string& c, int at) {
  // Position 0 appends; any other value inserts at that 1-based position.
  if (at == 0) {
    aItems.push_back(c);
    if (hWnd) SendMsg(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.c_str()));
    return;
  }
  Insert(c, at);
}

void TComboBox::Insert(const std::string& c, int at) {
  if (at <= 0) return;
  // A position past the end is clamped: 10 on a 3-item list inserts at index 3, the end.
  size_t i = std::min(size_t(at - 1), aItems.size());
  aItems.insert(aItems.begin() + long(i), c);
  if (hWnd) SendMsg(CB_INSERTSTRING, long(i), reinterpret_cast<LPARAM>(c.c_str()));
}

void TComboBox::Modify(const std::string& c, int at) {
  if (at <= 0 || at > int(aItems.size())) return;
  aItems[size_t(at - 1)] = c;
  // The native item is replaced by delete and insert, and the earlier selection is restored.
  if (hWnd) {
    int sel = int(SendMsg(CB_GETCURSEL));
    SendMsg(CB_DELETESTRING, at - 1);
    SendMsg(CB_INSERTSTRING, at - 1, reinterpret_cast<LPARAM>(c.c_str()));
    if (sel >= 0) SendMsg(CB_SETCURSEL, sel);
  }
}

void TComboBox::Del(int at) {
  if (at <= 0 || at > int(aItems.size())) return;
  aItems.erase(aItems.begin() + (at - 1));
  if (hWnd) SendMsg(CB_DELETESTRING, at - 1);
}

void TComboBox::Reset() {
  // The binding is cleared by its type. Change then fires bChange, because the binding is now
  // empty even though the position is unchanged.
  VarPut(numericBinding() ? Value(0) : Value(""));
  nAt = 0;
  if (hWnd) SendMsg(CB_RESETCONTENT);
  Change();
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
  // Reset must run first so fillList does not add duplicates. Because the binding is then 0 or "",
  // Default does not pick the first item for a text binding: "" matches no item unless one is
  // blank, so the selection is cleared.
  Reset();
  aItems = items;
  Default();
  Change();
}

void TComboBox::Refresh(bool lErase) {
  // An unset binding waits for Default, which gives it the first item.
  Value v = TControl::VarGet();
  if (!v.isNil()) Set(v);
  TControl::Refresh(lErase);
}

int TComboBox::FindString(const std::string& text, int from) {
  if (!hWnd) return 0;
  // The search starts after the native index from; a not-found result of -1 becomes 0.
  return int(SendMsg(CB_FINDSTRING, from, reinterpret_cast<LPARAM>(text.c_str()))) + 1;
}

void TComboBox::OpenList() {
  if (hWnd) SendMsg(CB_SHOWDROPDOWN, 1);
}
void TComboBox::CloseList() {
  if (hWnd) SendMsg(CB_SHOWDROPDOWN, 0);
}
int TComboBox::State() { return hWnd ? int(SendMsg(CB_GETDROPPEDSTATE)) : 0; }
int TComboBox::GetMinVisible() { return hWnd ? int(SendMsg(CB_GETMINVISIBLE)) : 0; }
bool TComboBox::SetMinVisible(int n) { return hWnd ? SendMsg(CB_SETMINVISIBLE, n) != 0 : false; }

void TComboBox::SetBitmaps(const std::vector<std::string>& names) {
  lOwnerDraw = true;
  // Earlier bitmaps are freed before the new ones load. The first bitmap's size serves every row
  // and the item height.
  for (HGDI h : aBitmaps)
    if (h) DeleteObject(h);
  aBitmaps.clear();
  for (auto& n : names) aBitmaps.push_back(readBmp(n));
  if (!aBitmaps.empty() && aBitmaps[0]) {
    nBmpHeight = BitmapHeight(aBitmaps[0]);
    nBmpWidth = BitmapWidth(aBitmaps[0]);
  }
}

Value TComboBox::DrawItem(int, DRAWITEMSTRUCT* d) {
  if (!d || !d->hDC) return Value();
  int i = d->itemID;
  RECT r = d->rcItem;
  bool sel = d->itemState & ODS_SELECTED;
  // Each row is painted from scratch: highlight or window background first, then the optional
  // bitmap, then the text.
  HGDI back = CreateSolidBrush(GetSysColor(sel ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  FillRect(d->hDC, r, back);
  DeleteObject(back);
  int x = r.left + 2;
  if (i >= 0 && i < int(aBitmaps.size()) && aBitmaps[size_t(i)]) {
    // The bitmap is centered vertically: a 20-pixel row with a 16-pixel bitmap draws at top + 2.
    // Text starts 4 pixels after the bitmap.
    DrawMasked(d->hDC, aBitmaps[size_t(i)], r.top + std::max(0, (r.bottom - r.top - nBmpHeight) / 2), x);
    x += nBmpWidth + 4;
  }
  if (i >= 0 && i < int(aItems.size())) {
    SetBkMode(d->hDC, TRANSPARENT);
    SetTextColor(d->hDC, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT tr{x, r.top, r.right, r.bottom};
    DrawText(d->hDC, aItems[size_t(i)], &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  // bDrawItem runs after the default drawing, with the 1-based item number.
  if (bDrawItem.isBlock()) bDrawItem.asBlock()->call(std::vector<Value>{selfOf(*this), Value(i + 1)});
  return Value(1);
}

Value TComboBox::FillMeasure(MEASUREITEMSTRUCT* m) {
  // Without a bitmap height, the item height is left as the system set it.
  if (m && nBmpHeight) m->itemHeight = nBmpHeight;
  return Value(1);
}

Value TComboBox::MouseMove(int nRow, int nCol, int nFlags) {
  Value r = TControl::MouseMove(nRow, nCol, nFlags);
  // A combo that cannot be dragged discards the base result.
  return lDrag ? r : Value();
}

void TComboBox::ShowToolTip() {
  QWidget* w = WidgetOf(hWnd);
  // Nothing is shown without a widget or tooltip text.
  if (!w || w->toolTip().isEmpty()) return;
  // Below the closed box, not below the dropped list.
  int below = w->fontMetrics().height() + 8;
  QToolTip::showText(w->mapToGlobal(QPoint(0, below)), w->toolTip(), w);
}

bool TComboBox::lValid() {
  if (!bValid.isBlock()) return true;
  Value v = bValid.asBlock()->call(std::vector<Value>{oGet ? Value(rt::ObjectPtr(oGet)) : Value(), selfOf(*this)});
  // VALID receives the edit helper, or nil, plus the combo. Only a logical false fails it.
  return !v.isLogical() || v.asBool();
}

Value TComboBox::Destroy() {
  // Bitmaps are freed and the edit helper dropped before the base Destroy runs.
  for (HGDI h : aBitmaps)
    if (h) DeleteObject(h);
  aBitmaps.clear();
  oGet.reset();
  return TControl::Destroy();
}

Value TComboBox::End(Value nResult) {
  if (hWnd) ShowWindow(hWnd, SW_HIDE);
  return TControl::End(nResult);
}

void registerComboBoxFunctions() {
  // The TCOMBOBOX function returns a blank object; script then calls New or ReDefine on it.
  rt::registerFunction("TCOMBOBOX", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TComboBox>())); });
}

}  // namespace rb
