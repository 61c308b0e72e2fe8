// TMultiPreview and the preview's module functions.
#include "printing/preview.h"
#include "state.h"
#include "printing/pdfport.h"

#include <QApplication>
#include <QFile>
#include <QWidget>
#include <chrono>
#include <thread>

#include "controls/button.h"
#include "controls/combobox.h"
#include "controls/dialog.h"
#include "controls/get.h"
#include "controls/say.h"
#include "controls/widgets.h"
#include "kit/dialog.h"
#include "kit/gdi.h"
#include "kit/services.h"
#include "print/printers.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"

using rt::Args;
using rt::Value;
using namespace kit;

namespace rb {

namespace {
int g_open = 0, g_max = 10;
bool g_multi = true;
std::string g_lastDoc = " ";
std::vector<TMultiPreviewPtr> g_live;
std::weak_ptr<TMultiPreview> g_locoSelf;
PrintDialogHook g_printHook;
PrintDialogOpened g_printOpened;

std::string str(int id) { return LoadString(id); }
std::string noAmp(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
  return s;
}
Value pub(const char* name) { return rt::varExists(name) ? rt::getVar(name) : Value(); }

// A tool-bar button shows another bitmap, tip (string tip without "&") and message (string msg).
void restyle(TBarBtn& b, const char* bitmap, int tip, int msg) {
  // Loads the new bitmaps into the button from whatever resource module is current. The callers
  // swap in the preview's module before calling this.
  b.LoadBitmaps(bitmap);
  b.cToolTip = noAmp(str(tip));
  b.cMsg = str(msg);
  // Changing cToolTip alone is not enough here, so the window's tooltip is set again from the new
  // text.
  SetToolTip(b.hWnd, b.cToolTip);
}

// The preview window: its size, scroll bars and close reach the preview.
class PreviewWnd : public TWindow {
 public:
  // This is a weak link because the preview owns this window strongly through oWnd. End clears it
  // before destroying the window, so the overrides below then fall back to the base behaviour.
  std::weak_ptr<TMultiPreview> pv;
  // After the base class resizes the window, the page views are laid out again for the new client
  // size.
  Value ReSize(int t, int w, int h) override {
    Value r = TWindow::ReSize(t, w, h);
    if (auto p = pv.lock()) p->PaintMeta();
    return r;
  }
  Value VScroll(WPARAM wp, LPARAM lp) override { return scroll(true, wp, lp); }
  Value HScroll(WPARAM wp, LPARAM lp) override { return scroll(false, wp, lp); }
  // A non-zero lp is a separate scroll-bar control, so it goes to the base handler, as does a
  // window whose preview has gone. Line and page codes map to direction 1 (back) or 2 (forward),
  // and thumb codes map to direction 0 with the absolute position from HIWORD. Other codes are
  // ignored.
  Value scroll(bool v, WPARAM wp, LPARAM lp) {
    auto p = pv.lock();
    if (!p || lp) return TWindow::VScroll(wp, lp);
    int code = LOWORD(wp), pos = HIWORD(wp);
    // One lambda serves both bars; v picks the preview's vertical or horizontal handler.
    auto fn = [&](int dir, bool page, Value at) { v ? p->VScroll(dir, page, at) : p->HScroll(dir, page, at); };
    switch (code) {
      case SB_LINEUP: fn(1, false, {}); break;
      case SB_LINEDOWN: fn(2, false, {}); break;
      case SB_PAGEUP: fn(1, true, {}); break;
      case SB_PAGEDOWN: fn(2, true, {}); break;
      case SB_THUMBTRACK: case SB_THUMBPOSITION: fn(0, false, Value(pos)); break;
    }
    return Value(0);
  }
  // The shadows of both page views are drawn on the window's DC before the base paint runs.
  Value Paint() override {  // the page views' shadows
    if (auto p = pv.lock()) {
      if (p->oMeta1) p->oMeta1->Shadow(hDC);
      if (p->oMeta2) p->oMeta2->Shadow(hDC);
    }
    return TWindow::Paint();
  }
  // Closing the window from its system menu ends the preview too. That releases its counter, its
  // g_live entry and its page views.
  Value Destroy() override {
    if (auto p = pv.lock()) p->End();
    return TWindow::Destroy();
  }
};
}  // namespace

// Registers the script-side class on the first call only; the static flag makes later calls return
// the same info. aFiles is computed on each read as a fresh array of the device's page-file paths,
// and is empty without a device.
rt::ClassInfo& TMultiPreview::ci() {
  static rt::ClassDef<TMultiPreview> d("TMULTIPREVIEW");
  static bool done = false;
  if (!done) {
    done = true;
    d.var("oWndMain", &TMultiPreview::oWndMain)
        .var("oDevice", &TMultiPreview::oDevice)
        .var("oWnd", &TMultiPreview::oWnd)
        .var("oMeta1", &TMultiPreview::oMeta1)
        .var("oMeta2", &TMultiPreview::oMeta2)
        .var("oBar", &TMultiPreview::oBar)
        .var("cResFile", &TMultiPreview::cResFile)
        .var("lExit", &TMultiPreview::lExit)
        .var("nPage", &TMultiPreview::nPage)
        .var("nZFactor", &TMultiPreview::nZFactor)
        .var("lTwoPages", &TMultiPreview::lTwoPages)
        .var("lZoom", &TMultiPreview::lZoom)
        .prop("aFiles", [](TMultiPreview& s) {
          std::vector<Value> v;
          if (s.oDevice) for (auto& f : s.oDevice->aMeta) v.push_back(Value(f));
          return Value::array(v);
        })
        .method("New", [](TMultiPreview& s, Args a) {
          // The object is initialised in place, and this object itself is what the script gets
          // back.
          s.Init(a[0].as<TPrinter>(), a[1].as<TWindow>());
          return Value(s.shared_from_this());
        })
        .method("Activate", [](TMultiPreview& s, Args) { s.Activate(); return Value(); })
        .method("End", [](TMultiPreview& s, Args) { s.End(); return Value(); })
        .method("NextPage", [](TMultiPreview& s, Args) { s.NextPage(); return Value(); })
        .method("PrevPage", [](TMultiPreview& s, Args) { s.PrevPage(); return Value(); })
        .method("TopPage", [](TMultiPreview& s, Args) { s.TopPage(); return Value(); })
        .method("BottomPage", [](TMultiPreview& s, Args) { s.BottomPage(); return Value(); })
        .method("TwoPages", [](TMultiPreview& s, Args a) { s.TwoPages(a[0].asBool()); return Value(); })
        .method("Zoom", [](TMultiPreview& s, Args a) { s.Zoom(a[0].asBool()); return Value(); })
        .method("PaintMeta", [](TMultiPreview& s, Args) { s.PaintMeta(); return Value(); })
        .method("SetFactor", [](TMultiPreview& s, Args a) { s.SetFactor(a[0]); return Value(); })
        .method("PrintPage", [](TMultiPreview& s, Args) { s.PrintPage(); return Value(); })
        .method("PrintPrv", [](TMultiPreview& s, Args a) {
          return Value(s.PrintPrv(a[0].as<TWindow>(), int(a[1].asInt()), int(a[2].asInt()), int(a[3].asInt())));
        })
        .method("KeyDown", [](TMultiPreview& s, Args a) { s.KeyDown(int(a[0].asInt()), a[1].asInt()); return Value(); })
        .method("CheckMouseWheel", [](TMultiPreview& s, Args a) {
          s.CheckMouseWheel(int(a[0].asInt()), int(a[1].asInt()), int(a[2].asInt()), int(a[3].asInt()));
          return Value();
        });
  }
  return d.info();
}

// Returns null when Init refuses, which happens when the resource module lacks its bitmaps or when
// g_max previews are already open.
TMultiPreviewPtr TMultiPreview::New(TPrinterPtr dev, TWindowPtr owner) {
  auto pv = std::make_shared<TMultiPreview>();
  return pv->Init(dev, owner) ? pv : nullptr;
}

bool TMultiPreview::Init(TPrinterPtr dev, TWindowPtr owner) {
  // This is recorded before any check, so lastPreviewDocument reports even a refused preview's
  // document. It is " " when there is no device.
  g_lastDoc = dev ? dev->cDocument : " ";
  auto pv = std::static_pointer_cast<TMultiPreview>(shared_from_this());
  pv->oWndMain = owner ? owner : OWndFromHWnd(MainWindow());
  pv->lExit = false;
  // The preview's resource module is made current for the bitmaps and cursor loaded during setup.
  // Every return path restores hOldRes.
  pv->hOldRes = GetResources();
  long long h = LoadLibrary("Prev32.dll");
  SetResources(h);
  // A missing "Top2" bitmap is taken as the module not being loaded.
  if (FindResourcePath("bitmaps", "Top2").empty()) {
    SetResources(pv->hOldRes);
    MsgStop("Prev32.dll" + std::string(" ") + LoadString(33), LoadString(32));
    return false;
  }
  // At the limit, the device's page files are deleted from disk and its list emptied, because no
  // preview will show them.
  if (g_open >= g_max) {
    MsgStop(str(34));
    if (dev) {
      for (auto& f : dev->aMeta) QFile::remove(QString::fromLocal8Bit(f.c_str()));
      dev->aMeta.clear();
    }
    SetResources(pv->hOldRes);
    return false;
  }
  // For a modal preview the owner is hidden and lExit stays false, so Activate waits in its loop
  // until End. Otherwise lExit is true and Activate returns right after showing the window.
  if (dev && dev->lPrvModal && pv->oWndMain) pv->oWndMain->Hide();
  else pv->lExit = true;
  // lNewFont records whether the font was created here, so End releases only a font this preview
  // made and never the owner's.
  if (pv->oWndMain && pv->oWndMain->oFont) pv->oFont = pv->oWndMain->oFont, pv->lNewFont = false;
  else pv->oFont = TFont::New("Ms Sans Serif", 0, -12), pv->lNewFont = true;
  pv->oCursor = TCursor::New("Lupa");
  RECT scr = WorkAreaRect();
  // The size follows the owner window when it exists. Without one it is the work area less 40 and
  // 20. For example, a 1004×728 work area gives a bottom of 688 and a right of 984, and the next
  // lines raise these to at least 400 and 600.
  int bottom = pv->oWndMain && pv->oWndMain->hWnd ? pv->oWndMain->nBottom : scr.bottom - scr.top - 40;
  int right = pv->oWndMain && pv->oWndMain->hWnd ? pv->oWndMain->nRight : scr.right - scr.left - 20;
  auto w = std::make_shared<PreviewWnd>();
  w->pv = pv;
  w->nTop = 0, w->nLeft = 0, w->nBottom = std::max(bottom, 400), w->nRight = std::max(right, 600);
  w->cCaption = dev ? dev->cDocument : "";
  w->nStyle = WS_VSCROLL | WS_HSCROLL | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME;
  // The window is owned by the caller's window only in multi-preview mode (setMultiPreview).
  if (g_multi && pv->oWndMain && pv->oWndMain->hWnd) w->hWndOwner = pv->oWndMain->hWnd;
  w->SetColor(Value(0), Value((long long)GetSysColor(COLOR_BTNFACE)));
  w->oFont = pv->oFont;
  pv->oWnd = w;
  w->Create("TMULTIPREVIEW");
  // Ranges of 0..0 keep both scroll bars out of use until Zoom sets 1..20×nZFactor.
  SetScrollRange(w->hWnd, true, 0, 0);
  SetScrollRange(w->hWnd, false, 0, 0);
  pv->oDevice = dev;
  pv->BuildBtnBar();
  pv->BuildMeta();
  pv->nPage = 1, pv->nZFactor = 1, pv->lTwoPages = false, pv->lZoom = false;
  auto icon = TIcon::New("Print0");
  w->SetIcon(icon);
  SysRefresh();
  // Restoring the caller's resource module is the last step, after the bar, views and icon have
  // loaded from the preview's module.
  SetResources(pv->hOldRes);
  return true;
}

void TMultiPreview::BuildBtnBar() {
  oBar = TBar::New(oWnd, 26, 26, true);
  // Every block holds only a weak pointer. The bar is owned by the preview, so a strong capture
  // would keep it alive after End, and the blocks do nothing once it is gone.
  std::weak_ptr<TMultiPreview> ws = std::static_pointer_cast<TMultiPreview>(shared_from_this());
  // act turns a member function into a block that the bar calls on click.
  auto act = [ws](void (TMultiPreview::*m)()) {
    return Value(rt::makeBlock([ws, m](Args) {
      if (auto s = ws.lock()) ((*s).*m)();
      return Value();
    }));
  };
  // when builds an enable condition that the bar re-evaluates in AEvalWhen; it is false once the
  // preview is gone.
  auto when = [ws](std::function<bool(TMultiPreview&)> f) {
    return Value(rt::makeBlock([ws, f](Args) {
      auto s = ws.lock();
      return Value(s && f(*s));
    }));
  };
  auto pages = [](TMultiPreview& s) { return s.oDevice ? int(s.oDevice->aMeta.size()) : 0; };
  // For example, with 3 pages and nPage 3, Top/Previous are enabled and Next/Bottom are disabled.
  // With one page, all four are disabled.
  auto notFirst = when([pages](TMultiPreview& s) { return pages(s) > 1 && s.nPage > 1; });
  auto notLast = when([pages](TMultiPreview& s) { return pages(s) > 1 && s.nPage < pages(s); });
  oBar->AddButton("Top2", "", act(&TMultiPreview::TopPage), noAmp(str(7)), str(21), false, notFirst);
  oBar->AddButton("Previous2", "", act(&TMultiPreview::PrevPage), noAmp(str(8)), str(22), false, notFirst);
  oBar->AddButton("Next2", "", act(&TMultiPreview::NextPage), noAmp(str(9)), str(23), false, notLast);
  oBar->AddButton("Bottom2", "", act(&TMultiPreview::BottomPage), noAmp(str(10)), str(24), false, notLast);
  // The Zoom and TwoPages buttons are kept so that restyle can swap their bitmap and tooltip each
  // time the mode toggles.
  oZoom = oBar->AddButton("Zoom2", "", Value(rt::makeBlock([ws](Args) {
                            if (auto s = ws.lock()) s->Zoom(true);
                            return Value();
                          })),
                          noAmp(str(11)), str(25), true);
  oTwoPages = oBar->AddButton("Two_Pages2", "", Value(rt::makeBlock([ws](Args) {
                                if (auto s = ws.lock()) s->TwoPages(true);
                                return Value();
                              })),
                              noAmp(str(13)), str(27), false, when([pages](TMultiPreview& s) { return pages(s) > 1; }));
  oBar->AddButton("Printer2", "", act(&TMultiPreview::PrintPage), noAmp(str(15)), str(29), true);
  oBar->AddButton("Exit2", "", Value(rt::makeBlock([ws](Args) {
                    if (auto s = ws.lock(); s && s->oWnd) s->oWnd->End();
                    return Value();
                  })),
                  noAmp(str(16)), str(30), true);
  // Makes a static text on the bar, 15 pixels high from y 7. The right and bottom values are
  // inclusive, hence the −1.
  auto label = [&](int left, int width, const std::string& text) {
    auto l = std::make_shared<TWindow>();
    l->oWnd = oBar;
    l->nTop = 7, l->nLeft = left, l->nBottom = 7 + 15 - 1, l->nRight = left + width - 1;
    l->nStyle = WS_CHILD | WS_VISIBLE;
    l->cCaption = text;
    l->SetColor(Value(0), Value(16179409));
    l->oFont = oFont;
    l->Create("STATIC");
    return l;
  };
  label(275, 60, "Factor:");
  std::vector<Value> items;
  // The combo offers the factors "1" to "9".
  for (int i = 1; i <= 9; ++i) items.push_back(Value(std::to_string(i)));
  // This is the combo's get/set block. A set parses the text with atoi and clamps it to 1..9, so
  // "12" gives 9 and a non-number gives 0, then 1. Both calls return the current factor as text.
  auto setget = rt::makeBlock([ws](Args a) {
    auto s = ws.lock();
    if (!s) return Value();
    if (a.size() > 0 && !a[0].isNil()) s->nZFactor = std::clamp(int(std::atoi(a[0].asString().c_str())), 1, 9);
    return Value(std::to_string(s->nZFactor));
  });
  // A non-nil value makes SetFactor also switch zoom on when it is off.
  auto change = rt::makeBlock([ws](Args) {
    if (auto s = ws.lock()) s->SetFactor(Value(s->nZFactor));
    return Value();
  });
  // TComboBox::New takes positional arguments. The slots that are not assigned here stay nil.
  std::vector<Value> args(21);
  args[0] = Value(3), args[1] = Value(315), args[2] = Value(setget), args[3] = Value::array(items);
  args[4] = Value(50), args[5] = Value(200), args[6] = Value(rt::ObjectPtr(oBar)), args[8] = Value(change);
  args[12] = Value(true), args[13] = Value(rt::ObjectPtr(oFont));
  auto combo = TComboBox::New(Args(args));
  combo->Set3DLook(true);
  combo->Select(nZFactor);
  // The 200 pixels are the dropped-down list's; the box itself is one line high.
  if (combo->hWnd) MoveWindow(combo->hWnd, 315, 3, 50, 22);
  oFactor = combo;
  // The page label starts empty; RefreshPageLabel fills it with "page / count".
  oPage = label(400, 160, "");
  RefreshPageLabel();
}

void TMultiPreview::RefreshPageLabel() {
  // The label is built as a TWindow, so the cast recovers it from the stored oPage.
  auto l = std::dynamic_pointer_cast<TWindow>(oPage);
  int n = oDevice ? int(oDevice->aMeta.size()) : 0;
  // The prefix string comes from the preview's resource module, and the caller's module is
  // restored at once. With no device the count shows 0.
  long long old = SetResources(LoadLibrary("Prev32.dll"));
  std::string prefix = LoadString(19);
  SetResources(old);
  if (l) l->SetText(prefix + std::to_string(nPage) + " / " + std::to_string(n));
}

void TMultiPreview::BuildMeta() {
  std::weak_ptr<TMultiPreview> ws = std::static_pointer_cast<TMultiPreview>(shared_from_this());
  // Both views use the device's resolution as their logical size, or 100×100 without a device. The
  // first shows page 1, and the second stays empty and hidden until two-page mode.
  int lw = oDevice ? oDevice->nHorzRes() : 100, lh = oDevice ? oDevice->nVertRes() : 100;
  std::string first = oDevice && !oDevice->aMeta.empty() ? oDevice->aMeta[0] : "";
  oMeta1 = TMetaFile::New(0, 0, 0, 0, first, oWnd, Value(0), Value(16777215), lw, lh);
  oMeta2 = TMetaFile::New(0, 0, 0, 0, "", oWnd, Value(0), Value(16777215), lw, lh);
  for (auto& m : {oMeta1, oMeta2}) {
    m->oCursor = oCursor;
    if (m->hWnd && oCursor) SetWindowCursor(m->hWnd, oCursor->hCursor);
    // The flag decides whether a double-click on this view zooms into its own page (SetOrg1) or
    // moves the second page forward first (SetOrg2).
    bool second = m == oMeta2;
    m->bLDblClick = Value(rt::makeBlock([ws, second](Args a) {
      // The view's block passes its arguments with the second one taken as x and the first as y.
      if (auto s = ws.lock()) second ? s->SetOrg2(int(a[1].asInt()), int(a[0].asInt())) : s->SetOrg1(int(a[1].asInt()), int(a[0].asInt()));
      return Value();
    }));
    m->bKeyDown = Value(rt::makeBlock([ws](Args a) {
      if (auto s = ws.lock()) s->KeyDown(int(a[0].asInt()), a[1].asInt());
      return Value();
    }));
    m->bMouseWheel = Value(rt::makeBlock([ws](Args a) {
      if (auto s = ws.lock()) s->CheckMouseWheel(int(a[0].asInt()), int(a[1].asInt()), int(a[2].asInt()), int(a[3].asInt()));
      return Value();
    }));
  }
  oMeta2->Hide();
}

void TMultiPreview::Activate() {
  if (!oWnd) return;
  // SetFactor with a non-nil value applies nZFactor to the first view and, with zoom off after
  // Init, switches zoom on. The value passed is not read.
  SetFactor(Value(2));
  // Counted once per activation; lCounted lets End decrement exactly once.
  ++g_open;
  lCounted = true;
  // From here g_live holds the preview, so it outlives the caller's pointer until End.
  g_live.push_back(std::static_pointer_cast<TMultiPreview>(shared_from_this()));
  // Opened while a modal dialog runs: made modal itself so it takes input.
  if (ModalDepth() > 0)
    if (auto w = WidgetOf(oWnd->hWnd)) w->setWindowModality(Qt::ApplicationModal), lModalShown = true;
  // Shown without a loop of its own: the caller's loop (or the wait below) runs it.
  ShowWindow(oWnd->hWnd, IsZoomed(MainWindow()) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  oWnd->lVisible = true;
  oWnd->Resize();
  PaintMeta();
  // Pumps events every 100 ms until End sets lExit. A non-modal preview already has lExit set and
  // returns at once.
  while (!lExit) {
    SysRefresh();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (oDevice && oDevice->lPrvModal && oWndMain) oWndMain->Show(SW_SHOWNORMAL);
}

void TMultiPreview::End() {
  // A second End returns here, because oWnd is cleared first. That also covers the re-entrant call
  // through PreviewWnd::Destroy when the window is destroyed below.
  if (!oWnd) return;
  // The self reference keeps this object alive while erasing it from g_live drops what may be the
  // last other owner.
  auto keep = std::static_pointer_cast<TMultiPreview>(shared_from_this());
  auto w = oWnd;
  oWnd.reset();
  if (oMeta1) oMeta1->End(), oMeta1.reset();
  if (oMeta2) oMeta2->End(), oMeta2.reset();
  if (oDevice) oDevice->End();
  if (lNewFont && oFont) oFont->End();
  lExit = true;
  // Only a preview that Activate counted lowers g_open.
  if (lCounted) --g_open, lCounted = false;
  g_live.erase(std::remove(g_live.begin(), g_live.end(), keep), g_live.end());
  if (w->hWnd && !w->lDestroyed) {
    w->SetMsg("");  // the tool bar's last message ("close the preview") leaves with it
    // The window's link back is cut before it ends, so its Destroy no longer reaches this preview.
    if (auto pw = std::dynamic_pointer_cast<PreviewWnd>(w)) pw->pv.reset();
    w->End();
    if (IsWindow(w->hWnd)) DestroyWindow(w->hWnd);
  }
  // A modal preview hid its owner in Init, so the owner is shown again here.
  if (oDevice && oDevice->lPrvModal && oWndMain) oWndMain->Show(SW_SHOWNORMAL);
}

void TMultiPreview::BuildMenu() {
  // Each item calls arreglaMemor with its number. That acts on the preview in locoSelf, the one
  // painted last, rather than on this object.
  auto m = TMenu::New(false);
  auto item = [](int n) {
    return Value(rt::makeBlock([n](Args) {
      arreglaMemor(n);
      return Value();
    }));
  };
  long long old = SetResources(LoadLibrary("Prev32.dll"));
  auto file = TMenu::New(true);
  file->Add(str(15), item(1));
  file->Separator();
  file->Add(str(16), item(2));
  m->AddSubMenu(str(17), file);
  auto pg = TMenu::New(true);
  // Items 3 to 6 are the four page moves, in the same order as their strings 7 to 10.
  for (int i = 0; i < 4; ++i) pg->Add(str(7 + i), item(3 + i));
  oMenuZoom = pg->Add(str(11), item(7));
  oMenuUnZoom = pg->Add(str(12), item(8));
  oMenuTwoPages = pg->Add(str(13), item(9));
  oMenuOnePage = pg->Add(str(14), item(10));
  m->AddSubMenu(str(18), pg);
  SetResources(old);
  oMenu = m;
  // aFactor is reset to nine empty entries.
  aFactor.assign(9, Value());
}

namespace {
// Pages laid out past the window's sides (a landscape page in a window higher than it is wide)
// are scaled down about their top into the room left of the vertical scroll bar, side margins
// kept; pages that fit keep their place. The shadow takes 3 pixels right of a page.
void fitAcross(std::vector<RECT*> pages, int room) {
  constexpr int kShadow = 3, kMargin = 10;
  int left = pages.front()->left, right = pages.back()->right;
  // Pages that lie fully within 0..room, shadow included, are left untouched.
  if (left >= 0 && right + kShadow <= room) return;
  int across = room - 2 * kMargin;
  // A window too narrow for the margins, or an empty span, is left as laid out.
  if (across <= 0 || right <= left) return;
  // One scale serves all the pages so they stay side by side. For example, a span of −24..824 in a
  // room of 784 gives s = 764/848 ≈ 0.90, and the page becomes 10..774 wide with its height shrunk
  // by the same ratio about its top.
  double s = double(across) / (right - left);
  for (RECT* r : pages) {
    RECT was = *r;
    r->left = kMargin + int((was.left - left) * s);
    r->right = kMargin + int((was.right - left) * s);
    r->bottom = was.top + int((was.bottom - was.top) * s);
  }
}
}  // namespace

void TMultiPreview::PaintMeta() {
  // Nothing is laid out for a minimized or destroyed window or before the views exist.
  if (!oWnd || !oWnd->hWnd || IsIconic(oWnd->hWnd) || !oMeta1) return;
  RECT c = GetClientRect(oWnd->hWnd);
  // room is the client width less the vertical scroll bar, when the style has one.
  int room = c.right - c.left - ((oWnd->nStyle & WS_VSCROLL) ? GetSysMetrics(SM_CXVSCROLL) : 0);
  bool large = false;
  if (!lTwoPages) {
    // Take an 800×600 client, not zoomed, with a portrait device. f is 0.4, W is 801, H is 570 and
    // w is int(530×0.4) = 212, so the rect is {188, 30, 612, 540}. A landscape device uses f 0.8,
    // which gives −24..824 and then fitAcross.
    double f = lZoom ? 0.47 : (oDevice && oDevice->nHorzSize() >= oDevice->nVertSize() ? 0.8 : 0.4);
    int W = (c.right - c.left + 1) - (lZoom ? 20 : 0);
    int H = (c.bottom - c.top) - (large ? 25 : 20) - (lZoom ? 0 : 10);
    // Zoomed, the width comes from the window's width; otherwise it comes from the height, so the
    // page keeps a height-driven shape.
    int w = int(lZoom ? W * f : (H - 40) * f);
    RECT r{W / 2 - w, 30, W / 2 + w, H - 30};
    fitAcross({&r}, room);
    oMeta1->SetCoors(r);
    oMeta2->Hide();
  } else {
    double f = 0.4;
    int W = c.right - c.left, H = c.bottom - c.top + 1;
    int b = large ? H - 100 : H - 80;
    // Each page is centred in its half of the window, with a half-width of 0.4×W/2. For W = 800
    // this gives 40..360 and 440..760, from y 50 down to H−80.
    RECT r1{int(W / 4 - W / 2 * f), 50, int(W / 4 + W / 2 * f), b};
    RECT r2{int(W / 4 - W / 2 * f + W / 2), 50, int(W / 4 + W / 2 * f + W / 2), b};
    fitAcross({&r1, &r2}, room);
    oMeta1->SetCoors(r1);
    oMeta2->SetCoors(r2);
    int n = oDevice ? int(oDevice->aMeta.size()) : 0;
    // aMeta is 0-based and nPage 1-based, so aMeta[nPage] is the page after the current one. It is
    // empty past the last page.
    oMeta2->SetFile(nPage < n ? oDevice->aMeta[nPage] : "");
    oMeta1->Refresh();
    oMeta2->Show();
    oMeta2->Refresh();
  }
  oMeta1->SetFocus();
  // Both the global weak pointer and the public LOCOSELF are pointed at this preview on every
  // paint. Menu actions and scripts then address the preview painted last.
  g_locoSelf = std::static_pointer_cast<TMultiPreview>(shared_from_this());
  Value me = Value(rt::ObjectPtr(shared_from_this()));
  if (rt::varExists("LOCOSELF")) rt::setVar("LOCOSELF", me);
  else rt::declarePublic("LOCOSELF", me);
  // The button enable conditions are re-evaluated against the new page and mode.
  if (oBar) oBar->AEvalWhen();
}

namespace {
// Shared by the page moves once nPage is set. It does nothing with no pages, loads the page file
// for the 1-based nPage, and in two-page mode also loads the following page.
void showPage(TMultiPreview& s) {
  int n = s.oDevice ? int(s.oDevice->aMeta.size()) : 0;
  if (n == 0) return;
  s.oMeta1->SetFile(s.oDevice->aMeta[s.nPage - 1]);
  s.RefreshPageLabel();
  s.oMeta1->Refresh();
  if (s.lTwoPages) {
    s.oMeta2->SetFile(s.nPage < n ? s.oDevice->aMeta[s.nPage] : "");
    s.oMeta2->Refresh();
  }
  s.oMeta1->SetFocus();
  if (s.oBar) s.oBar->AEvalWhen();
}
}  // namespace

void TMultiPreview::NextPage() {
  int n = oDevice ? int(oDevice->aMeta.size()) : 0;
  // At a bound the page moves beep and leave nPage unchanged. MessageBeep returns void, so it can
  // be returned directly.
  if (nPage >= n) return MessageBeep();
  ++nPage;
  showPage(*this);
}
void TMultiPreview::PrevPage() {
  if (nPage <= 1) return MessageBeep();
  --nPage;
  showPage(*this);
}
void TMultiPreview::TopPage() {
  if (nPage <= 1) return MessageBeep();
  nPage = 1;
  showPage(*this);
}
void TMultiPreview::BottomPage() {
  int n = oDevice ? int(oDevice->aMeta.size()) : 0;
  if (nPage >= n) return MessageBeep();
  nPage = n;
  showPage(*this);
  // In two-page mode the second view is also emptied, since there is no page after the last.
  if (lTwoPages) oMeta2->SetFile(""), oMeta2->Refresh();
}

// The argument is ignored; each call toggles the mode.
void TMultiPreview::TwoPages(bool) {
  int n = oDevice ? int(oDevice->aMeta.size()) : 0;
  long long old = SetResources(LoadLibrary("Prev32.dll"));
  if (!lTwoPages) {
    bool landscape = oDevice && oDevice->nHorzSize() >= oDevice->nVertSize();
    // Two pages are refused with a beep for a single page or a landscape device, where the
    // horizontal size is at least the vertical.
    if (n <= 1 || landscape) {
      SetResources(old);
      return MessageBeep();
    }
    // Zoom and two pages exclude each other. Zoom is toggled off first, and Zoom calls back here
    // only when two pages are already on, so the calls cannot loop.
    if (lZoom) Zoom(true);
    lTwoPages = true;
    if (oTwoPages) restyle(*oTwoPages, "ONE_PAGE2", 14, 28);
  } else {
    lTwoPages = false;
    if (oTwoPages) restyle(*oTwoPages, "TWO_PAGES2", 13, 27);
  }
  SetResources(old);
  if (oWnd) oWnd->Refresh();
  PaintMeta();
}

// The argument is ignored; each call toggles zoom, turning two-page mode off first.
void TMultiPreview::Zoom(bool) {
  long long old = SetResources(LoadLibrary("Prev32.dll"));
  if (!lZoom) {
    if (lTwoPages) TwoPages(true);
    lZoom = true;
    if (oZoom) restyle(*oZoom, "UNZOOM2", 12, 26);
    // Zoomed, both bars range from 1 to 20×nZFactor, so factor 3 gives 1..60. Unzoomed, both
    // return to 0..0.
    if (oWnd) SetScrollRange(oWnd->hWnd, true, 1, 20 * nZFactor), SetScrollRange(oWnd->hWnd, false, 1, 20 * nZFactor);
    oMeta1->ZoomIn();
  } else {
    lZoom = false;
    if (oZoom) restyle(*oZoom, "ZOOM2", 11, 25);
    if (oWnd) SetScrollRange(oWnd->hWnd, true, 0, 0), SetScrollRange(oWnd->hWnd, false, 0, 0);
    oMeta1->ZoomOut();
  }
  SetResources(old);
  if (oWnd) oWnd->Refresh();
  PaintMeta();
}

void TMultiPreview::SetFactor(Value factor) {
  if (!oMeta1) return;
  // nZFactor goes with a second value of nZFactor×1.5 for factor 1 and nZFactor×0.95 otherwise, so
  // factor 4 gives 3.8.
  if (nZFactor == 1) oMeta1->SetZoomFactor(nZFactor, nZFactor * 1.5);
  else oMeta1->SetZoomFactor(nZFactor, nZFactor * 0.95);
  if (!lZoom && !factor.isNil()) Zoom(false);
  // The bar ranges follow the new factor only while zoomed.
  if (lZoom && oWnd) SetScrollRange(oWnd->hWnd, true, 1, 20 * nZFactor), SetScrollRange(oWnd->hWnd, false, 1, 20 * nZFactor);
  oMeta1->SetFocus();
}

void TMultiPreview::VScroll(int dir, bool byPage, Value pos) {
  if (!oWnd || !oMeta1 || !oDevice) return;
  // The bar has max units, and step is device pixels per unit. For example, nVertRes 6600 at
  // factor 2 gives max 40 and step 165.
  int max = 20 * nZFactor;
  if (!lZoom) return;
  int step = oDevice->nVertRes() / max;
  // A number in pos is an absolute thumb position. Otherwise a page moves max/10 units (4 at
  // factor 2) and a line moves one.
  int d = pos.isNumber() ? int(pos.asInt()) : byPage ? max / 10 : 1;
  if (dir == 1) d = -d;
  if (dir == 0) SetScrollPos(oWnd->hWnd, true, int(pos.asInt())), d = 0;
  int cur = GetScrollPos(oWnd->hWnd, true);
  // A relative move is clamped to 1..max, so at position 40 of 40 a line down stays at 40. The
  // position the bar reports is then used.
  if (dir != 0) SetScrollPos(oWnd->hWnd, true, std::clamp(cur + d, 1, max)), cur = GetScrollPos(oWnd->hWnd, true), d = 0;
  // The origin is step×(position−1), clamped to the device resolution. Position 6 with step 165
  // gives 825.
  double org = std::clamp(double(step) * (cur + d - 1), 0.0, double(oDevice->nVertRes()));
  oMeta1->SetOrg(Value(), Value(org));
  oMeta1->Refresh();
}
void TMultiPreview::HScroll(int dir, bool byPage, Value pos) {
  if (!oWnd || !oMeta1 || !oDevice) return;
  int max = 20 * nZFactor;
  if (!lZoom) return;
  int step = oDevice->nHorzRes() / max;
  int d = pos.isNumber() ? int(pos.asInt()) : byPage ? max / 10 : 1;
  if (dir == 1) d = -d;
  if (dir == 0) SetScrollPos(oWnd->hWnd, false, int(pos.asInt())), d = 0;
  int cur = GetScrollPos(oWnd->hWnd, false);
  if (dir != 0) SetScrollPos(oWnd->hWnd, false, std::clamp(cur + d, 1, max)), cur = GetScrollPos(oWnd->hWnd, false), d = 0;
  double org = std::clamp(double(step) * (cur + d - 1), 0.0, double(oDevice->nHorzRes()));
  oMeta1->SetOrg(Value(org), Value());
  oMeta1->Refresh();
}

void TMultiPreview::SetOrg1(int x, int y) {
  // A double-click while zoomed zooms back out instead.
  if (lZoom) return Zoom(true);
  int w = std::max(1, oMeta1->nWidth()), h = std::max(1, oMeta1->nHeight());
  // The click is turned into scroll units and backed off 9, floored at 0. For example, x 300 on a
  // 400-wide view at factor 1 gives int(15) − 9 = 6. Zero leaves the bar where Zoom put it.
  int col = std::max(int(double(x) / w * 20 * nZFactor) - 9, 0);
  int row = std::max(int(double(y) / h * 20 * nZFactor) - 9, 0);
  Zoom(true);
  if (col) HScroll(0, false, Value(col));
  if (row) VScroll(0, false, Value(row));
  oMeta1->Refresh();
}
void TMultiPreview::SetOrg2(int x, int y) {
  // An empty caption means the second view shows no page, so there is nothing to zoom into.
  if (!oMeta2 || oMeta2->cCaption.empty()) return;
  if (lZoom) return Zoom(true);
  int w = std::max(1, oMeta2->nWidth()), h = std::max(1, oMeta2->nHeight());
  int col = std::max(int(double(x) / w * 20 * nZFactor) - 9, 0);
  int row = std::max(int(double(y) / h * 20 * nZFactor) - 9, 0);
  // The second view's page moves into the first view and nPage advances, so the zoom shows that
  // page.
  oMeta1->SetFile(oMeta2->cCaption);
  ++nPage;
  int n = int(oDevice->aMeta.size());
  oMeta2->SetFile(nPage < n ? oDevice->aMeta[nPage] : "");
  RefreshPageLabel();
  Zoom(true);
  if (col) HScroll(0, false, Value(col));
  if (row) VScroll(0, false, Value(row));
  oMeta1->Refresh();
}

void TMultiPreview::KeyDown(int k, long long) {
  // The Control shortcuts work whether zoomed or not. Certain letter codes, in either case, print,
  // toggle zoom or toggle two pages.
  if (GetKeyState(VK_CONTROL)) {
    if (k == 73 || k == 105 || k == 80 || k == 112) return PrintPage();
    if (k == 90 || k == 122) return Zoom(true);
    if (k == 84 || k == 116) return TwoPages(true);
  }
  // Unzoomed, Home, End, Page Up and Page Down move between pages, and other keys are ignored.
  if (!lZoom) {
    switch (k) {
      case VK_HOME: TopPage(); break;
      case VK_END: BottomPage(); break;
      case VK_PRIOR: PrevPage(); break;
      case VK_NEXT: NextPage(); break;
    }
    return;
  }
  // Zoomed, the arrows scroll by one unit and Page Up/Down by a page of units. Home returns to the
  // origin, and End puts both bars at max with the origin at 80% of the device resolution.
  switch (k) {
    case VK_UP: VScroll(1); break;
    case VK_PRIOR: VScroll(1, true); break;
    case VK_DOWN: VScroll(2); break;
    case VK_NEXT: VScroll(2, true); break;
    case VK_LEFT: HScroll(1); break;
    case VK_RIGHT: HScroll(2); break;
    case VK_HOME:
      SetScrollPos(oWnd->hWnd, true, 1), SetScrollPos(oWnd->hWnd, false, 1);
      oMeta1->SetOrg(Value(0), Value(0));
      oMeta1->Refresh();
      break;
    case VK_END:
      SetScrollPos(oWnd->hWnd, true, 20 * nZFactor), SetScrollPos(oWnd->hWnd, false, 20 * nZFactor);
      oMeta1->SetOrg(Value(0.8 * oDevice->nHorzRes()), Value(0.8 * oDevice->nVertRes()));
      oMeta1->Refresh();
      break;
  }
}

void TMultiPreview::CheckMouseWheel(int keys, int delta, int, int) {
  // Unzoomed, the wheel moves to the previous or next page, or with the middle button held to the
  // first or last. Zoomed, it scrolls vertically, by pages with the middle button.
  bool middle = keys & MK_MBUTTON;
  if (!lZoom) {
    if (middle) delta > 0 ? TopPage() : BottomPage();
    else delta > 0 ? PrevPage() : NextPage();
    return;
  }
  int pos = GetScrollPos(oWnd->hWnd, true), max = 20 * nZFactor;
  // At either end of the bar the wheel does nothing.
  if (delta > 0 && pos <= 1) return;
  if (delta < 0 && pos >= max) return;
  VScroll(delta > 0 ? 1 : 2, middle);
}

std::vector<int> TMultiPreview::PagesOf(int option, int first, int last) const {
  // Options: 1 all pages, 2 the current one, 3 even, 4 odd, 5 the range clipped to 1..n. With 5
  // pages, option 3 gives {2, 4}, option 4 gives {1, 3, 5}, and option 5 with 0..9 gives 1..5. Any
  // other option gives none.
  int n = oDevice ? int(oDevice->aMeta.size()) : 0;
  std::vector<int> v;
  switch (option) {
    case 1: for (int i = 1; i <= n; ++i) v.push_back(i); break;
    case 2: v.push_back(nPage); break;
    case 3: for (int i = 2; i <= n; i += 2) v.push_back(i); break;
    case 4: for (int i = 1; i <= n; i += 2) v.push_back(i); break;
    case 5: for (int i = std::max(1, first); i <= std::min(n, last); ++i) v.push_back(i); break;
  }
  return v;
}

// Prints from the preview: the "PRINT" dialog (or the test hook) chooses all pages, the page
// shown, the even or odd pages or a range, the copies, or another printer. With LPARMLASER 2
// only all pages can be printed; a wrong range beeps.
void TMultiPreview::PrintPage() {
  if (!oDevice) return;
  int pages = int(oDevice->aMeta.size());
  bool laser2 = pub("LPARMLASER").asInt() == 2;
  if (g_printHook) {
    // With LPARMLASER 2 only option 1 is enabled. The hook may change the flags, and they are read
    // back afterwards.
    std::vector<bool> enabled{true, !laser2, !laser2, !laser2, !laser2};
    auto c = g_printHook(*this, enabled);
    if (!c) return;
    // The option is clamped to 1..5 before indexing, so 7 checks slot 5.
    if (!enabled[size_t(std::clamp(c->option, 1, 5) - 1)]) return;
    if (c->option == 5 && (c->first < 1 || c->first > c->last || c->last > pages)) return MessageBeep();
    int old = oDevice->GetCopies();
    // The copies go into the shared printer settings for this job and are restored afterwards.
    prn::Settings().copies = c->copies;
    if (laser2) PrintP16(nullptr, c->option, c->first, c->last);
    else PrintPrv(nullptr, c->option, c->first, c->last);
    prn::Settings().copies = old;
    return;
  }
  // The "PRINT" dialog of the resource module, its controls redefined over the resource.
  auto keep = std::static_pointer_cast<TMultiPreview>(shared_from_this());
  auto dlg = TDialog::New(0, 0, 10, 40, "", "PRINT", Value(LoadLibrary("Prev32.dll")), false, Value(), Value(), Value(),
                          nullptr, oWnd, false, Value(), oFont);
  Value d{rt::ObjectPtr(dlg)};
  // The dialog's values live in shared Values, so the blocks of different controls and the buttons
  // all see the same state.
  auto option = std::make_shared<Value>(1), first = std::make_shared<Value>(1), last = std::make_shared<Value>(pages),
       copies = std::make_shared<Value>(std::clamp(oDevice->GetCopies(), 1, 999));
  // bind makes a get/set block: an argument stores a new value, and every call returns the current
  // one.
  auto bind = [](std::shared_ptr<Value> v) {
    return Value(rt::makeBlock([v](Args a) {
      if (a.has(0)) *v = a[0];
      return *v;
    }));
  };
  auto block = [](std::function<Value(Args)> f) { return Value(rt::makeBlock(std::move(f))); };
  std::vector<TSayPtr> printer;
  for (int id : {101, 102, 103}) {
    std::vector<Value> a(8);
    a[0] = Value(id), a[2] = d;
    printer.push_back(TSay::ReDefine(Args(a)));
  }
  auto showPrinter = [printer, dev = oDevice] {
    auto info = prn::PrinterOf(dev->hDC);
    std::string t[] = {info.name, info.driver, info.port};
    for (size_t i = 0; i < 3; ++i) printer[i]->SetText(t[i]);
  };
  // The page range: from 1 to the last page field, and from the first page to the count.
  auto pageGet = [&](int id, std::shared_ptr<Value> v, std::function<bool()> ok) {
    std::vector<Value> a(20);
    a[0] = Value(id), a[1] = bind(v), a[2] = d, a[4] = Value("@K 99999");
    // The valid block beeps and refuses the field when ok fails. For example, with 5 pages a last
    // page of 7 is refused.
    a[5] = block([ok](Args) {
      if (ok()) return Value(true);
      MessageBeep();
      return Value(false);
    });
    return TGet::ReDefine(Args(a));
  };
  auto from = pageGet(109, first, [first, last] { return first->asInt() >= 1 && first->asInt() <= last->asInt(); });
  auto to = pageGet(110, last, [first, last, pages] { return last->asInt() >= first->asInt() && last->asInt() <= pages; });
  std::vector<Value> ra(11);
  ra[0] = bind(option), ra[1] = d, ra[3] = Value::array({Value(104), Value(105), Value(106), Value(107), Value(108)});
  // The page-range fields are enabled only while option 5 is chosen.
  ra[4] = block([option, from, to](Args) {
    bool range = option->asInt() == 5;
    for (auto& g : {from, to}) range ? g->Enable() : g->Disable();
    return Value();
  });
  auto radio = TRadMenu::ReDefine(Args(ra));
  {
    std::vector<Value> a(20);
    a[0] = Value(111), a[1] = bind(copies), a[2] = d, a[4] = Value("999");
    a[15] = Value(true), a[18] = Value(1), a[19] = Value(999);
    TGet::ReDefine(Args(a));
  }
  std::weak_ptr<TDialog> wd = dlg;
  auto button = [&](int id, Value action, bool cancel) {
    std::vector<Value> a(11);
    a[0] = Value(id), a[1] = action, a[2] = d, a[9] = Value(cancel);
    return TButton::ReDefine(Args(a));
  };
  // When a range is chosen, a field that fails its check takes focus instead of printing. The
  // copies are clamped to 1..999, and the dialog is passed so that printing closes it.
  button(120, block([this, keep, wd, option, first, last, copies, from, to, laser2](Args) {
    auto dl = wd.lock();
    int opt = int(option->asInt()), f = int(first->asInt()), l = int(last->asInt());
    if (opt == 5)
      for (auto& g : {from, to})
        if (!g->lValid()) return g->SetFocus(), Value();
    int old = oDevice->GetCopies();
    prn::Settings().copies = std::clamp(int(copies->asInt()), 1, 999);
    if (laser2) PrintP16(dl, opt, f, l);
    else PrintPrv(dl, opt, f, l);
    prn::Settings().copies = old;
    return Value();
  }), false);
  button(121, block([wd](Args) {
    if (auto dl = wd.lock()) dl->End();
    return Value();
  }), true);
  // Another printer for these pages: the printer dialog, then the printer object on it.
  button(122, block([this, keep, showPrinter](Args) {
    // A cancelled printer dialog gives no DC and keeps the current printer. Otherwise the old DC
    // is deleted, the device takes the new one, and its font is cleared.
    kit::HDC dc = prn::PrinterDialog();
    if (!dc) return Value();
    if (oDevice->hDC) prn::DeletePrinterDC(oDevice->hDC);
    oDevice->hDC = dc;
    oDevice->oFont = nullptr;
    showPrinter();
    return Value();
  }), false);
  // This runs when the dialog opens. It fills in the printer names, disables the range fields,
  // disables options 2–5 under LPARMLASER 2, and then calls the opened hook.
  Value init = block([showPrinter, from, to, radio, laser2, wd](Args) {
    showPrinter();
    from->Disable(), to->Disable();
    if (laser2)
      for (int n = 2; n <= 5; ++n) radio->EnableItem(n, false);
    if (g_printOpened)
      if (auto dl = wd.lock()) g_printOpened(dl);
    return Value();
  });
  dlg->ActivateDlg(Value(), Value(), Value(), true, Value(), true, init);
}

bool TMultiPreview::PrintPrv(TWindowPtr oDlg, int option, int first, int last) {
  if (!oDevice || !oDevice->hDC) return false;
  SetWaitCursor(true);
  kit::HDC dc = oDevice->hDC;
  // Each page is read from its file and printed. A missing file shows a message and aborts the
  // job, and a failed page stops the loop. EndDoc is reached only if every page succeeded.
  bool ok = prn::StartDoc(dc, oDevice->cDocument);
  if (ok) {
    for (int n : PagesOf(option, first, last)) {
      prn::PageRecording page;
      // Page numbers are 1-based, so page n is aMeta[n−1].
      if (!prn::readPage(rt::hostPath(oDevice->aMeta[size_t(n - 1)]), page)) {
        MsgStop(rt::W("No se encontró la página ") + std::to_string(n) + rt::W(" del documento; no se imprimió."),
                rt::W("Impresión"));
        prn::AbortDoc(dc);
        ok = false;
        break;
      }
      if (!prn::PrintRecordedPage(dc, page)) {
        ok = false;
        break;
      }
    }
    if (ok) ok = prn::EndDoc(dc);
  }
  // The wait cursor is cleared and the dialog closed whether printing worked or not.
  SetWaitCursor(false);
  if (oDlg) oDlg->End();
  // LIMPRIMIO is set only after a successful job, and only when LESFACNOR or LESFACPOS is true.
  if (ok && (pub("LESFACNOR").asBool() || pub("LESFACPOS").asBool())) rt::setVar("LIMPRIMIO", Value(true));
  afterPdfJob(oDevice, ok);
  return ok;
}

// The option and range are not read; the dialog is closed after printP16 returns.
void TMultiPreview::PrintP16(TWindowPtr oDlg, int, int, int) {
  printP16(*this);
  if (oDlg) oDlg->End();
}

// ---------------------------------------------------------------- module
void rPreview(TPrinterPtr dev) {
  // Missing public variables are declared with defaults. LPARMLASER is reset to 1 when missing or
  // not a number.
  if (!rt::varExists("LPARMLASER") || !rt::getVar("LPARMLASER").isNumber()) rt::declarePublic("LPARMLASER", Value(1));
  for (const char* n : {"LESFACNOR", "LESFACPOS", "LIMPRIMIO"})
    if (!rt::varExists(n)) rt::declarePublic(n, Value(false));
  auto pv = TMultiPreview::New(dev);
  if (!pv) return;
  // For a modal preview this returns only after the window closes.
  pv->Activate();
}
bool setMultiPreview(Value on) {
  bool old = g_multi;
  // A non-logical argument only reads the current mode.
  if (on.isLogical()) g_multi = on.asBool();
  return old;
}
int setMaxPrvWnd(int n) {
  int old = g_max;
  // A count of zero or less only reads the current limit.
  if (n > 0) g_max = n;
  return old;
}
int openPreviews() { return g_open; }
std::string lastPreviewDocument() { return g_lastDoc; }
TMultiPreviewPtr locoSelf() { return g_locoSelf.lock(); }
// Returns a copy, so callers may end previews while walking it.
std::vector<TMultiPreviewPtr> livePreviews() { return g_live; }
// Returns the previous hook; passing null removes the hook.
PrintDialogHook setPrintDialogHook(PrintDialogHook h) { return std::exchange(g_printHook, std::move(h)); }
PrintDialogOpened setPrintDialogOpened(PrintDialogOpened h) { return std::exchange(g_printOpened, std::move(h)); }

void resetPreviewState() {
  // Ends every live preview over a copy, because End erases from g_live. The globals then return
  // to their starting values.
  for (auto& p : livePreviews()) p->End();
  g_open = 0, g_max = 10;
  g_multi = true;
  g_lastDoc = " ";
  g_live.clear();
  g_locoSelf.reset();
  g_printHook = nullptr;
  g_printOpened = nullptr;
}

// Menu numbers: 1 print, 2 close the window, 3–6 first, previous, next and last page, 7/8 toggle
// zoom, 9/10 toggle two pages. It does nothing when no preview has been painted.
void arreglaMemor(int n) {
  auto s = locoSelf();
  if (!s) return;
  switch (n) {
    case 1: s->PrintPage(); break;
    case 2: if (s->oWnd) s->oWnd->End(); break;
    case 3: s->TopPage(); break;
    case 4: s->PrevPage(); break;
    case 5: s->NextPage(); break;
    case 6: s->BottomPage(); break;
    case 7: case 8: s->Zoom(true); break;
    case 9: case 10: s->TwoPages(true); break;
  }
}

}  // namespace rb
