/*
 * Draws a strip of tabs across the bottom of its parent window's client area, one tab per prompt,
 * each with an optional script action. New builds the strip from prompts and actions and makes it
 * the parent's bottom control. SetOption only moves the highlight and repaints; Select also runs
 * the tab's action with the tab number and the control. Hot keys match the letter after "&" in a
 * prompt, and clicks map to a tab through TabAt and TabRect, which lay the tabs out left to right
 * from widths(). Tab numbers start at 1, and 0 means no tab.
 */
#include "controls/tabs.h"

#include <cctype>

#include "kit/gdi.h"
#include "kit/winapi.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

// The static flag makes the members register on the first call only, so later calls don't add them
// again.
rt::ClassInfo& TTabs::ci() {
  static rt::ClassDef<TTabs> d("TTABS", &TControl::ci());
  static bool once = false;
  if (!once) {
    once = true;
    d.var("nOption", &TTabs::nOption)
        .prop("aPrompts", [](TTabs& t) {
          std::vector<Value> v;
          for (auto& p : t.aPrompts) v.push_back(Value(p));
          return Value::array(v);
        })
        .method("SetOption", [](TTabs& t, Args a) { t.SetOption(int(a[0].asInt())); return Value(); })
        .method("Select", [](TTabs& t, Args a) { t.Select(int(a[0].asInt())); return Value(); })
        .method("HotOption", [](TTabs& t, Args a) { return Value(t.HotOption(int(a[0].asInt()))); });
  }
  return d.info();
}

TTabsPtr TTabs::New(TWindowPtr parent, const std::vector<std::string>& prompts, const std::vector<Value>& actions) {
  auto t = std::make_shared<TTabs>();
  t->oWnd = parent ? parent : GetWndDefault();
  t->aPrompts = prompts;
  t->aActions = actions;
  // Resizing gives every prompt an action slot, so aActions[n - 1] is always valid: with 3 prompts
  // and 1 action, slots 2 and 3 are empty; extra actions are dropped.
  t->aActions.resize(prompts.size());
  int w = 200, h = 100;
  // Without a live parent window, the strip is laid out as if the client area were 200 x 100.
  if (t->oWnd && t->oWnd->hWnd) {
    RECT r = t->oWnd->GetCliRect();
    w = r.right - r.left, h = r.bottom - r.top;
  }
  // The strip takes the last nTabHeight rows of the client area at full width; with h = 100 and an
  // nTabHeight of 20, nTop is 80 and nBottom is 99.
  t->nTop = h - t->nTabHeight, t->nLeft = 0, t->nBottom = h - 1, t->nRight = w - 1;
  t->nStyle = WS_CHILD | WS_VISIBLE;
  t->nClrText = Value((long long)GetSysColor(COLOR_BTNTEXT));
  t->nClrPane = Value((long long)GetSysColor(COLOR_BTNFACE));
  t->CreateOrDefine("TTABS");
  if (t->oWnd) t->oWnd->oBottom = t;
  return t;
}

void TTabs::SetOption(int n) {
  // Numbers outside 1..prompt count are ignored, so nOption never leaves that range through here;
  // the repaint is only requested by invalidating the window.
  if (n < 1 || n > int(aPrompts.size())) return;
  nOption = n;
  if (hWnd) InvalidateRect(hWnd, nullptr, false);
}

void TTabs::Select(int n) {
  if (n < 1 || n > int(aPrompts.size())) return;
  SetOption(n);
  // Only a block action is run, called with the tab number and this control; empty slots make
  // Select just move the highlight.
  Value a = aActions[size_t(n - 1)];
  if (a.isBlock()) a.asBlock()->call(std::vector<Value>{Value(n), Value(rt::ObjectPtr(shared_from_this()))});
}

int TTabs::HotOption(int nKey) const {
  // Only the key's low byte counts, compared without case; the first prompt whose first "&" is
  // followed by that letter wins, and a trailing "&" never matches.
  int k = std::toupper(nKey & 255);
  for (size_t i = 0; i < aPrompts.size(); ++i) {
    const std::string& p = aPrompts[i];
    size_t at = p.find('&');
    if (at != std::string::npos && at + 1 < p.size() && std::toupper((unsigned char)p[at + 1]) == k) return int(i) + 1;
  }
  return 0;
}

bool TTabs::HotKey(int nKey) {
  int n = HotOption(nKey);
  // Answers false when no prompt claims the key, so the caller can pass the key on.
  if (!n) return false;
  Select(n);
  return true;
}

// Tab widths from the prompts without their "&", in the control's font.
std::vector<int> TTabs::widths() const {
  std::vector<int> w;
  // Without a window, text is estimated at 7 pixels per character; every tab then gets 20 pixels
  // of padding, so "&File" gives 4 * 7 + 20 = 48.
  HDC dc = hWnd ? kit::GetDC(hWnd) : 0;
  HGDI old = 0;
  if (dc && oFont) old = SelectObject(dc, oFont->hFont);
  for (auto& p : aPrompts) {
    std::string t;
    for (char c : p)
      if (c != '&') t += c;
    int tw = dc ? GetTextWidth(dc, t) : int(t.size()) * 7;
    w.push_back(tw + 20);
  }
  if (dc) {
    if (old) SelectObject(dc, old);
    kit::ReleaseDC(hWnd, dc);
  }
  return w;
}

RECT TTabs::TabRect(int n) const {
  auto w = widths();
  int x = 2;
  for (int i = 1; i <= int(w.size()); ++i) {
    // Tabs start 2 pixels from the left edge and follow each other; with widths 48 and 60, tab 2
    // spans x = 50 to 110. An unknown number answers an empty rectangle.
    if (i == n) return RECT{x, 0, x + w[size_t(i - 1)], nTabHeight - 1};
    x += w[size_t(i - 1)];
  }
  return RECT{0, 0, 0, 0};
}

// Only x is tested, and x past the last tab answers 0; each TabRect call measures every prompt
// again.
int TTabs::TabAt(int x) const {
  for (int i = 1; i <= int(aPrompts.size()); ++i) {
    RECT r = TabRect(i);
    if (x >= r.left && x < r.right) return i;
  }
  return 0;
}

Value TTabs::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}

Value TTabs::Paint() {
  // A DC exists only between BeginPaint and EndPaint, so Paint does nothing outside Display.
  if (!hDC) return Value(0);
  RECT all = GetCliRect();
  COLORREF face = COLORREF(nClrPane.asInt()), text = COLORREF(nClrText.asInt());
  HGDI back = CreateSolidBrush(face);
  FillRect(hDC, all, back);
  DeleteObject(back);
  // The shadow-coloured pen draws the top edge line and every tab outline.
  HGDI pen = CreatePen(0, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDI oldPen = SelectObject(hDC, pen);
  MoveTo(hDC, 0, 0);
  LineTo(hDC, all.right, 0);
  HGDI oldFont = oFont ? SelectObject(hDC, oFont->hFont) : 0;
  SetBkMode(hDC, 1);  // transparent
  SetTextColor(hDC, text);
  for (int i = 1; i <= int(aPrompts.size()); ++i) {
    RECT r = TabRect(i);
    bool sel = i == nOption;
    // The chosen tab is drawn full height in the window colour; the others are inset 2 pixels at
    // top and bottom in the pane colour, so the chosen tab stands out.
    RECT box{r.left, sel ? 0 : 2, r.right, r.bottom - (sel ? 0 : 2)};
    HGDI fill = CreateSolidBrush(sel ? GetSysColor(COLOR_WINDOW) : face);
    FillRect(hDC, box, fill);
    DeleteObject(fill);
    // The outline runs up the left side, along the bottom and up the right side, leaving the top
    // open.
    Polyline(hDC, {POINT{box.left, box.top}, POINT{box.left, box.bottom}, POINT{box.right - 1, box.bottom},
                   POINT{box.right - 1, box.top - 1}});
    RECT tr = box;
    // The prompt is passed whole, "&" included, while widths() measures it without the "&".
    DrawText(hDC, aPrompts[size_t(i - 1)], &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  if (oldFont) SelectObject(hDC, oldFont);
  SelectObject(hDC, oldPen);
  DeleteObject(pen);
  return Value(0);
}

// The column is the click's x; a click beyond the last tab selects nothing.
Value TTabs::LButtonDown(int nRow, int nCol, int nFlags) {
  int n = TabAt(nCol);
  if (n) Select(n);
  return Value(0);
}

}  // namespace rb
