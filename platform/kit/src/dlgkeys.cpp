// The dialog manager's part of the keyboard: tab stops and radio groups, the arrows in a radio
// group, the letters marked with "&" in a modal dialog.
#include <QAbstractButton>

#include "kit/dialog.h"
#include "wnd.h"

namespace kit {

namespace {

bool shown(WndRec* r) { return r && r->w && r->w->isVisibleTo(r->w->parentWidget()) && r->w->isEnabled(); }

bool isRadio(WndRec* r) {
  return r && r->kind == Kind::Button && ((r->style & 15) == BS_RADIOBUTTON || (r->style & 15) == BS_AUTORADIOBUTTON);
}

bool isChecked(WndRec* r) {
  auto b = r && r->w ? qobject_cast<QAbstractButton*>(r->w.data()) : nullptr;
  return b && b->isChecked();
}

// The radio group around kids[i], [first, last): consecutive radio buttons, the first of them or
// one with WS_GROUP starting it.
std::pair<size_t, size_t> radioGroup(const std::vector<HWND>& kids, size_t i) {
  auto style = [&](size_t k) { auto r = Rec(kids[k]); return r ? r->style : 0LL; };
  size_t a = i, b = i + 1;
  while (a > 0 && !(style(a) & WS_GROUP) && isRadio(Rec(kids[a - 1]))) --a;
  while (b < kids.size() && isRadio(Rec(kids[b])) && !(style(b) & WS_GROUP)) ++b;
  return {a, b};
}

// Where the keyboard enters a radio group: its chosen button, else the one with the tab stop,
// else the first that can take the focus; 0 when no button of the group is a tab stop.
HWND groupEntry(const std::vector<HWND>& kids, std::pair<size_t, size_t> g) {
  bool stop = false;
  HWND tab = 0, first = 0;
  for (size_t k = g.first; k < g.second; ++k) {
    auto r = Rec(kids[k]);
    if (r && (r->style & WS_TABSTOP)) stop = true;
    if (!shown(r)) continue;
    if (isChecked(r)) return kids[k];
    if (!first) first = kids[k];
    if (!tab && (r->style & WS_TABSTOP)) tab = kids[k];
  }
  return stop ? (tab ? tab : first) : 0;
}

bool isLabel(WndRec* r) { return r->kind == Kind::Static || (r->kind == Kind::Button && (r->style & 15) == BS_GROUPBOX); }

// The windows of a dialog that are shown, in window order, those inside a window after it.
void shownWindows(HWND parent, std::vector<HWND>& out) {
  for (HWND c : GetChildren(parent)) {
    auto r = Rec(c);
    if (!r || !r->w || !r->w->isVisibleTo(r->w->parentWidget())) continue;
    out.push_back(c);
    shownWindows(c, out);
  }
}

// The control a letter's window leads to: a label's is the control after it.
HWND mnemonicTarget(HWND c) {
  auto r = Rec(c);
  if (!r || !isLabel(r)) return c;
  HWND next = r->parent ? GetNextDlgTabItem(r->parent, c, false) : 0;
  return next == c ? 0 : next;
}

// A button the letter names alone: it takes the focus and is pressed, unless a field left
// invalid took the focus back (a Cancel button is pressed all the same).
void pressByLetter(HWND c) {
  auto r = Rec(c);
  bool cancel = r->obj && r->obj->lCancel;
  SetFocus(c);
  if (!Rec(c)) return;
  if (!cancel) {
    SysRefresh();  // the check of the field left runs after the focus change
    if (!Rec(c) || GetFocus() != c) return;
  }
  PressButton(c);
}

}  // namespace

int LowerLetter(int ch) {
  ch &= 255;
  if (ch >= 'A' && ch <= 'Z') return ch + 32;
  if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7) return ch + 32;  // À to Þ, but ×
  if (ch == 0x8A || ch == 0x8C || ch == 0x8E) return ch + 16;  // Š, Œ, Ž
  if (ch == 0x9F) return 0xFF;                                 // Ÿ
  return ch;
}

int MarkedLetter(std::string_view t) {
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != '&') continue;
    if (t[i + 1] == '&') {
      ++i;
      continue;
    }
    return LowerLetter((unsigned char)t[i + 1]);
  }
  return 0;
}

int HotLetter(HWND h) {
  auto r = Rec(h);
  if (!r || isDialogRec(r)) return 0;
  if (r->kind != Kind::Static && r->kind != Kind::Button && r->kind != Kind::Plain) return 0;
  if (r->kind == Kind::Static && (r->style & SS_NOPREFIX)) return 0;
  return MarkedLetter(GetWindowText(h));
}

bool PressedByLetter(HWND h) {
  auto r = Rec(h);
  if (!r) return false;
  if (r->kind == Kind::Button) return (r->style & 15) != BS_GROUPBOX;
  return (SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) != 0;
}

void PressButton(HWND h) {
  auto r = Rec(h);
  if (!r) return;
  if (r->kind == Kind::Button) SendMessage(h, BM_CLICK, 0, 0);
  else SendMessage(h, FM_CLICK, 0, 0);
}

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, bool previous) {
  // Enabled, visible children with WS_TABSTOP in creation order, wrapping around; a group of
  // radio buttons is one stop, entered at its chosen button.
  auto kids = GetChildren(dlg);
  const long n = long(kids.size());
  if (!n) return 0;
  long pos = -1;
  for (HWND c = ctl; c && pos < 0; c = GetParent(c)) {
    auto it = std::find(kids.begin(), kids.end(), c);
    if (it != kids.end()) pos = long(it - kids.begin());
  }
  std::pair<size_t, size_t> own{0, 0};
  if (pos >= 0 && isRadio(Rec(kids[pos]))) own = radioGroup(kids, size_t(pos));
  for (long step = 1; step <= n; ++step) {
    long i = pos < 0 ? (previous ? n - step : step - 1) : ((pos + (previous ? -step : step)) % n + n) % n;
    if (size_t(i) >= own.first && size_t(i) < own.second) continue;
    auto r = Rec(kids[i]);
    if (isRadio(r)) {
      if (HWND e = groupEntry(kids, radioGroup(kids, size_t(i)))) return e;
      continue;
    }
    if (r && (r->style & WS_TABSTOP) && shown(r)) return kids[i];
  }
  if (own.second > own.first) return groupEntry(kids, own) ? groupEntry(kids, own) : ctl;
  return 0;
}

bool radioArrow(HWND h, int vk) {
  auto r = Rec(h);
  if (!isRadio(r) || !r->parent || !(vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN)) return false;
  auto kids = GetChildren(r->parent);
  auto it = std::find(kids.begin(), kids.end(), h);
  if (it == kids.end()) return false;
  auto g = radioGroup(kids, size_t(it - kids.begin()));
  const long len = long(g.second - g.first), at = long(it - kids.begin()) - long(g.first);
  const bool back = vk == VK_LEFT || vk == VK_UP;
  for (long step = 1; step < len; ++step) {
    HWND next = kids[g.first + size_t(((at + (back ? -step : step)) % len + len) % len)];
    if (!shown(Rec(next))) continue;
    SetFocus(next);
    if (Rec(next)) SendMessage(next, BM_CLICK, 0, 0);
    return true;
  }
  return true;
}

bool dialogMnemonic(HWND h, int ch, bool onlyShared) {
  HWND top = GetTopWindow(h);
  if (!isDialogRec(Rec(top)) || !IsDialogRunning(top)) return false;
  ch = LowerLetter(ch & 255);
  std::vector<HWND> all;
  shownWindows(top, all);
  // The controls with the letter, from the one after the focus on, round the dialog.
  HWND focus = GetFocus();
  size_t start = 0;
  for (HWND f = focus; f && f != top; f = GetParent(f)) {
    auto it = std::find(all.begin(), all.end(), f);
    if (it != all.end()) {
      start = size_t(it - all.begin()) + 1;
      break;
    }
  }
  std::vector<HWND> marked;
  for (size_t k = 0; k < all.size(); ++k) {
    HWND c = all[(start + k) % all.size()];
    auto r = Rec(c);
    if (r && r->w->isEnabled() && HotLetter(c) == ch) marked.push_back(c);
  }
  if (marked.empty() || (onlyShared && marked.size() < 2)) return false;
  if (marked.size() > 1) {
    // Shared: the focus goes to the next of them, nothing is pressed.
    for (HWND c : marked) {
      HWND t = mnemonicTarget(c);
      if (t && t != focus) {
        SetFocus(t);
        break;
      }
    }
    return true;
  }
  HWND c = marked.front();
  auto r = Rec(c);
  if (isLabel(r)) {
    if (HWND t = mnemonicTarget(c)) SetFocus(t);
  } else if (PressedByLetter(c)) {
    pressByLetter(c);
  } else {
    SetFocus(c);
  }
  return true;
}

bool WindowMarksLetter(HWND h, int ch) {
  HWND holder = h;
  for (HWND x = h; x; x = GetParent(x)) {
    holder = x;
    if (auto p = Rec(GetParent(x)); p && p->kind == Kind::MdiClient) break;
  }
  ch = LowerLetter(ch & 255);
  std::vector<HWND> all;
  shownWindows(holder, all);
  for (HWND c : all)
    if (auto r = Rec(c); r && r->w->isEnabled() && HotLetter(c) == ch) return true;
  return false;
}

}  // namespace kit
