// A page container: the pages are child dialogs shown one at a time; no visible tabs.
#include "controls/pages.h"

#include "kit/dialog.h"
#include "widget_parts.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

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
  if (a.has(5) && !a[5].asBool()) t *= 14, l *= 8, b *= 14, r *= 8;
  nTop = t, nLeft = l, nBottom = b, nRight = r;
  nStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
  CreateOrDefine(className());
}
void TPages::ReDefineInit(Args a) { Redefine(a[0].asInt(), a[1].as<TWindow>()); }
void TPages::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  for (auto& d : aDialogs)
    if (!d->hWnd) ActivatePage(d);
  SetOption(nOption ? nOption : 1);
}
void TPages::ActivatePage(const TDialogPtr& d) {
  if (!hWnd || d->hWnd) return;
  RECT rc = GetCliRect();
  DlgTemplate t;
  if (!d->cResName.empty()) {
    if (auto f = FindDialog(d->cResName)) t = *f;
  }
  t.style = (t.style & ~(L(WS_POPUP) | L(WS_CAPTION) | L(DS_MODALFRAME) | L(WS_SYSMENU))) | WS_CHILD;
  t.x = t.y = 0;
  t.caption.clear();
  // controls created on the page at coordinates
  if (d->cResName.empty()) {
    auto parsed = ParseDialogs(d->cToChar(hWnd));
    if (parsed && !parsed->empty()) t.items = parsed->front().items;
  }
  d->lModal = false;
  d->oWnd = selfWnd();
  HWND h = CreateDialogTemplate(t, hWnd, d);
  if (!h) return;
  MoveWindow(h, 0, 0, rc.right, rc.bottom, true);
  ShowWindow(h, SW_HIDE);
}
TDialogPtr TPages::AddPage(const std::string& cRes) {
  auto d = std::make_shared<TDialog>();
  d->cResName = cRes;
  d->lModal = false;
  d->oWnd = selfWnd();
  d->nStyle = WS_CHILD;
  aDialogs.push_back(d);
  SetWndDefault(d);
  if (hWnd) {
    // pages added to a live container open when first shown
  }
  return d;
}
void TPages::SetOption(int n) {
  if (n < 1 || n > int(aDialogs.size())) return;
  int old = nOption;
  nOption = n;
  for (size_t i = 0; i < aDialogs.size(); ++i) {
    auto& d = aDialogs[i];
    if (!d->hWnd && hWnd && int(i) + 1 == n) ActivatePage(d);
    if (d->hWnd) ShowWindow(d->hWnd, int(i) + 1 == n ? SW_SHOW : SW_HIDE);
  }
  FocusShownPage();
  if (old != n && bChange.isBlock()) bChange.asBlock()->call(std::vector<Value>{Value(n), Value(old), selfOf(*this)});
}
// The page shown takes the focus on its first control, when the keys are in this window and
// not already on that page; a page without controls holds the focus itself, so that the keys do
// not stay with a control of the page hidden.
void TPages::FocusShownPage() {
  if (nOption < 1 || nOption > int(aDialogs.size())) return;
  HWND page = aDialogs[size_t(nOption - 1)]->hWnd;
  if (!page || !IsWindowVisible(page)) return;
  HWND focus = GetFocus();
  if (focus && IsWindowVisible(focus) && GetTopWindow(focus) != GetTopWindow(page)) return;
  for (HWND f = focus; f; f = GetParent(f))
    if (f == page) return;
  HWND first = GetNextDlgTabItem(page, 0, false);
  kit::SetFocus(first ? first : page);
}

void TPages::FitParentClient() {
  if (!oWnd || !oWnd->hWnd || !hWnd) return;
  auto fit = [](TPages& p) {
    if (!p.hWnd || !p.oWnd || !p.oWnd->hWnd) return;
    RECT rc = GetClientRect(p.oWnd->hWnd);
    MoveWindow(p.hWnd, p.nLeft, p.nTop, std::max(1, int(rc.right) - p.nLeft), std::max(1, int(rc.bottom) - p.nTop), true);
    p.nRight = std::max(p.nLeft, int(rc.right) - 1), p.nBottom = std::max(p.nTop, int(rc.bottom) - 1);
  };
  fit(*this);
  // The window's own size action, if it has one, runs first.
  std::weak_ptr<TPages> self = std::static_pointer_cast<TPages>(shared_from_this());
  Value before = oWnd->bResized;
  oWnd->bResized = Value(rt::makeBlock([self, before, fit](Args a) {
    if (before.isBlock()) before.asBlock()->call(a);
    if (auto p = self.lock()) fit(*p);
    return Value();
  }));
}

Value TPages::ReSize(int t, int w, int h) {
  for (auto& d : aDialogs)
    if (d->hWnd) MoveWindow(d->hWnd, 0, 0, w, h, true);
  return TControl::ReSize(t, w, h);
}

}  // namespace rb
