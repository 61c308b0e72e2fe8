// TTreeView: rows from links, keys, mouse, label editing and tips.
#include "controls/treeview.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <algorithm>

#include "controls/dialog.h"
#include "controls/get.h"
#include "kit/frame.h"
#include "rt/func.h"
#include "rt/text.h"
#include "controls_state.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

// Set by every New and ReDefine and never cleared here.
bool TTreeView::lRegistered = false;

namespace {

Value linkValue(const TTreeLinkPtr& l) { return l ? Value(rt::ObjectPtr(l)) : Value(); }

// Elements that aren't strings become empty strings.
std::vector<std::string> textList(const Value& v) {
  std::vector<std::string> out;
  if (v.isArray())
    for (auto& x : v.asArray()->items) out.push_back(x.isString() ? x.asString() : std::string());
  return out;
}

// A non-number means the current selection, encoded as -2, which the row methods turn into
// GetCurSel().
int rowArg(const Value& v) { return v.isNumber() ? int(v.asInt()) : -2; }

QFont fontOf(const kit::TFontPtr& f) { return QFontOf(f ? f->hFont : 0); }

// A popup that shows a row's full text. It paints its own background and answers 1 to the erase
// request, so the window isn't erased before painting.
class TTreeTip : public TWindow {
 public:
  std::string cText;
  Value Display() override {
    BeginPaint();
    Paint();
    EndPaint();
    return Value(0);
  }
  Value Paint() override {
    if (!hDC) return Value(0);
    // A fixed colour and a fixed small font, not the tree's own; ShowTreeTip sizes the popup with
    // the same font.
    HGDI bg = CreateSolidBrush(14811135);
    FillRect(hDC, GetCliRect(), bg);
    DeleteObject(bg);
    LOGFONT lf;
    lf.face = "Ms Sans Serif";
    lf.height = -8;
    HGDI font = CreateFont(lf);
    HGDI old = SelectObject(hDC, font);
    SetBkMode(hDC, TRANSPARENT);
    SetTextColor(hDC, 0);
    TextOut(hDC, 2, 0, cText);
    SelectObject(hDC, old);
    DeleteObject(font);
    return Value(0);
  }
  Value EraseBkGnd(HDC) override { return Value(1); }
};

}  // namespace

// The edit field over a row.
class TTreeEdit : public TGet {
 public:
  // Weak, so an open edit field doesn't keep the tree alive.
  std::weak_ptr<TTreeView> oTree;
  Value GotFocus(HWND hCtlLost) override {
    Value r = TGet::GotFocus(hCtlLost);
    // The whole text is selected when the field gains focus.
    if (hWnd) SendMsg(EM_SETSEL, 0, -1);
    return r;
  }
  Value KeyDown(int nKey, LPARAM nFlags) override {
    auto t = oTree.lock();
    // Enter stores and Escape discards. The key is kept in the tree's nLastKey, which decides
    // whether a later focus loss stores; it keeps its value from one edit to the next.
    if (t && (nKey == VK_RETURN || nKey == VK_ESCAPE)) {
      t->nLastKey = nKey;
      t->editDone(nKey == VK_RETURN);
      return Value(0);
    }
    Value r = TGet::KeyDown(nKey, nFlags);
    // After every key the field is resized to its text.
    if (auto t2 = oTree.lock()) t2->editResize();
    return r;
  }
  Value KeyChar(int nKey, LPARAM nFlags) override {
    Value r = TGet::KeyChar(nKey, nFlags);
    if (auto t = oTree.lock()) t->editResize();
    return r;
  }
  Value KillFocus(HWND hWndGetFocus) override {
    Value r = TGet::KillFocus(hWndGetFocus);
    // Only the field still registered as the tree's current edit finishes. editDone clears that
    // registration first, so the focus loss caused by closing the field doesn't finish it twice.
    if (auto t = oTree.lock(); t && t->oEditGet.get() == this) t->editDone(t->nLastKey == VK_RETURN);
    return r;
  }
};

// ---------------------------------------------------------------- class
rt::ClassInfo& TTreeView::ci() {
  static rt::ClassDef<TTreeView> d("TTREEVIEW", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    // Bitmap handles are exposed to scripts as numbers.
    auto handles = [](const std::vector<HGDI>& v) {
      std::vector<Value> out;
      for (auto h : v) out.push_back(Value(h));
      return Value::array(out);
    };
    d.prop("lRegistered", [](TTreeView&) { return Value(TTreeView::lRegistered); })
        .var("RootLink", &TTreeView::RootLink)
        .var("nIndent", &TTreeView::nIndent)
        .prop("aBitmaps", [handles](TTreeView& t) { return handles(t.aBitmaps); })
        .prop("aMasks", [handles](TTreeView& t) { return handles(t.aMasks); })
        .var("oItem", &TTreeView::oItem)
        .var("oEditTimer", &TTreeView::oEditTimer)
        .var("lEdit", &TTreeView::lEdit)
        .var("oTipTimer", &TTreeView::oTipTimer)
        .var("nTreeStyle", &TTreeView::nTreeStyle)
        .var("lProcessInit", &TTreeView::lProcessInit)
        .prop("aDataLinks", [](TTreeView& t) {
          std::vector<Value> out;
          for (auto& l : t.aDataLinks) out.push_back(linkValue(l));
          return Value::array(out);
        })
        .var("lDrawFocusRect", &TTreeView::lDrawFocusRect)
        .method("New", [](TTreeView& t, Args a) { t.NewInit(a); return selfOf(t); })
        .method("ReDefine", [](TTreeView& t, Args a) { t.ReDefineInit(a); return selfOf(t); })
        .method("Default", [](TTreeView& t, Args) { t.Default(); return Value(); })
        .method("SetBitmaps", [](TTreeView& t, Args a) { t.SetBitmaps(textList(a[0])); return Value(); })
        .method("SetColor", [](TTreeView& t, Args a) { t.SetColor(a[0], a[1]); return Value(); })
        .method("GetRoot", [](TTreeView& t, Args) { return linkValue(t.GetRoot()); })
        .method("GetLinkAt", [](TTreeView& t, Args a) { return linkValue(t.GetLinkAt(int(a[0].asInt()))); })
        .method("GetCurSel", [](TTreeView& t, Args) { return Value(t.GetCurSel()); })
        .method("SetCurSel", [](TTreeView& t, Args a) { t.SetCurSel(int(a[0].asInt())); return Value(); })
        .method("GetTopIndex", [](TTreeView& t, Args) { return Value(t.GetTopIndex()); })
        .method("SetTopIndex", [](TTreeView& t, Args a) { t.SetTopIndex(int(a[0].asInt())); return Value(); })
        .method("nCount", [](TTreeView& t, Args) { return Value(t.nCount()); })
        .method("GetHorExt", [](TTreeView& t, Args) { return Value(t.GetHorExt()); })
        .method("GetRect", [](TTreeView& t, Args a) {
          RECT r = t.GetRect(rowArg(a[0]));
          return Value::array({Value(r.top), Value(r.left), Value(r.bottom), Value(r.right)});
        })
        .method("InsertString", [](TTreeView& t, Args a) { return Value(t.InsertString(a[0].as<TTreeLink>(), rowArg(a[1]))); })
        .method("DeleteString", [](TTreeView& t, Args a) { return Value(t.DeleteString(int(a[0].asInt()))); })
        .method("ClearList", [](TTreeView& t, Args) { t.ClearList(); return Value(); })
        .method("LBSetData", [](TTreeView& t, Args a) {
          t.LBSetData(HWND(a[0].asInt()), int(a[1].asInt()), a[2].as<TTreeLink>());
          return Value();
        })
        .method("LBGetData", [](TTreeView& t, Args a) {
          return linkValue(t.LBGetData(HWND(a[0].asInt()), int(a[1].asInt()), a[2].asBool()));
        })
        .method("AddLinks", [](TTreeView& t, Args a) {
          return Value(t.AddLinks(a[0].as<TTreeLink>(), int(a[1].asInt()), int(a[2].asInt())));
        })
        .method("UpdateTV", [](TTreeView& t, Args) { t.UpdateTV(); return Value(); })
        .method("OpenLink", [](TTreeView& t, Args a) { t.OpenLink(a[0].as<TTreeLink>(), int(a[1].asInt())); return Value(); })
        .method("CloseLink", [](TTreeView& t, Args a) { t.CloseLink(a[0].as<TTreeLink>(), int(a[1].asInt())); return Value(); })
        .method("Expand", [](TTreeView& t, Args a) { return Value(t.Expand(rowArg(a[0]), a[1].isNumber() ? int(a[1].asInt()) : 1)); })
        .method("OpenAll", [](TTreeView& t, Args) { t.OpenAll(); return Value(); })
        .method("CloseAll", [](TTreeView& t, Args) { t.CloseAll(); return Value(); })
        .method("InsertChild", [](TTreeView& t, Args a) {
          return linkValue(t.InsertChild(a[0].asString(), int(a[1].asInt()), int(a[2].asInt()),
                                         a[3].isNumber() ? int(a[3].asInt()) : 3, rowArg(a[4])));
        })
        .method("Modify", [](TTreeView& t, Args a) { return Value(t.Modify(rowArg(a[0]), a[1].asString(), a[2], a[3])); })
        .method("Del", [](TTreeView& t, Args a) { t.Del(rowArg(a[0])); return Value(); })
        .method("GetNext", [](TTreeView& t, Args a) { return t.GetNext(rowArg(a[0]), a[1].isNumber() ? int(a[1].asInt()) : 1); })
        .method("GetStyle", [](TTreeView& t, Args a) {
          std::vector<Value> out;
          for (int f : t.GetStyle(a[0].as<TTreeLink>())) out.push_back(Value(f));
          return Value::array(out);
        })
        .method("GetExtent", [](TTreeView& t, Args a) { return Value(t.GetExtent(int(a[0].asInt()))); })
        .method("GetLongest", [](TTreeView& t, Args) { return Value(t.GetLongest()); })
        .method("SetHorExt", [](TTreeView& t, Args) { t.SetHorExt(); return Value(); })
        .method("IndexFromPoint", [](TTreeView& t, Args a) { return Value(t.IndexFromPoint(int(a[0].asInt()), int(a[1].asInt()))); })
        .method("IsVisible", [](TTreeView& t, Args a) { return Value(t.IsVisible(int(a[0].asInt()))); })
        .method("IsOverLabel", [](TTreeView& t, Args a) {
          return Value(t.IsOverLabel(int(a[0].asInt()), int(a[1].asInt()), int(a[2].asInt())));
        })
        .method("Change", [](TTreeView& t, Args) { return t.Change(); })
        .method("EditLabel", [](TTreeView& t, Args) { t.EditLabel(); return Value(); })
        .method("CheckTreeTip", [](TTreeView& t, Args a) { t.CheckTreeTip(int(a[0].asInt())); return Value(); })
        .method("ShowTreeTip", [](TTreeView& t, Args a) { return t.ShowTreeTip(int(a[0].asInt())); })
        .method("Init", [](TTreeView& t, Args a) { t.Init(HWND(a[0].asInt())); return Value(); })
        .method("Destroy", [](TTreeView& t, Args) { return t.Destroy(); })
        .method("cToChar", [](TTreeView& t, Args a) { return Value(t.cToChar(a[0].isString() ? a[0].asString() : "")); });
  }
  return d.info();
}

TTreeView::TTreeView() = default;

// Destroy deletes the bitmaps and empties the list, so this loop only deletes those still held.
TTreeView::~TTreeView() {
  for (auto h : aBitmaps)
    if (h) DeleteObject(h);
}

TTreeViewPtr TTreeView::New(Args a) {
  auto t = std::make_shared<TTreeView>();
  t->NewInit(a);
  return t;
}

// An owner-drawn list box with rows of varying height, with no integral height and with redraw
// off; the border and the two scroll bars are added unless turned off.
static long long treeStyleBits(bool noBorder, bool noV, bool noH) {
  return WS_CHILD | WS_VISIBLE | (noBorder ? 0LL : (long long)WS_BORDER) | WS_TABSTOP | (noV ? 0LL : (long long)WS_VSCROLL) |
         (noH ? 0LL : (long long)WS_HSCROLL) | LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | LBS_NOINTEGRALHEIGHT | LBS_NOREDRAW;
}

// The arguments New and ReDefine share, from the bitmap names (at) on: aBitmapNames, xUnused,
// bChange, bLDblClick, bValid, nHelpId, nClrText, nClrPane, oFont, cMsg, bWhen; nTreeStyle at
// `style`. Answers the colours for SetColor.
static std::pair<Value, Value> sharedArgs(TTreeView& t, Args a, size_t at, size_t style) {
  t.bChange = a[at + 2];
  t.bLDblClick = a[at + 3];
  t.bValid = a[at + 4];
  // The help id is 100 when none is given.
  t.nHelpId = a.has(at + 5) ? a[at + 5] : Value(100);
  Value fore = a.has(at + 6) ? a[at + 6] : Value((long long)GetSysColor(COLOR_WINDOWTEXT));
  // A given background is used as is. When only a foreground is given, the background stays empty,
  // and SetColor then leaves the bitmaps unmasked; with neither given, the system window colour is
  // used.
  Value back = a.has(at + 7) ? a[at + 7] : (a.has(at + 6) ? Value() : Value((long long)GetSysColor(COLOR_WINDOW)));
  t.oFont = a[at + 8].as<TFont>();
  if (!t.oFont) t.oFont = TFont::New("MS Sans Serif", 0, -8);
  t.cMsg = a[at + 9].isString() ? a[at + 9].asString() : "";
  t.bWhen = a[at + 10];
  // The default style shows boxes and lines and allows label editing.
  t.nTreeStyle = a.has(style) ? int(a[style].asInt()) : (TVS_BOXES | TVS_LINES | TVS_EDITLABELS);
  // Bitmaps are loaded before the caller's SetColor, so they can take the background colour.
  t.SetBitmaps(textList(a[at]));
  return {fore, back};
}

void TTreeView::NewInit(Args a) {
  // Argument layout: row, column, width, height and parent at 0 to 4, the shared arguments from 5,
  // the pixel flag at 16, the style at 17, and the no-border, no-vertical and no-horizontal flags
  // at 18 to 20.
  int row = int(a[0].asInt()), col = int(a[1].asInt());
  int width = a.has(2) ? int(a[2].asInt()) : 40, height = a.has(3) ? int(a[3].asInt()) : 40;
  oWnd = a[4].as<TWindow>();
  if (!oWnd) oWnd = GetWndDefault();
  bool pixel = a[16].asBool();
  auto [fore, back] = sharedArgs(*this, a, 5, 17);
  // Without the pixel flag, row and column are in text units of 14 by 8 pixels: row 2, column 5
  // gives top 28 and left 40, and a width of 40 gives right 79.
  if (!pixel) row *= 14, col *= 8;
  nTop = row, nLeft = col, nBottom = row + height - 1, nRight = col + width - 1;
  nStyle = treeStyleBits(a[18].asBool(), a[19].asBool(), a[20].asBool());
  SetColor(fore, back);
  nId = GetNewId();
  lUpdate = true;
  lRegistered = true;
  // Whether the parent had a window is taken before creation; the font is applied only when it did
  // and creation succeeded.
  bool live = oWnd && oWnd->hWnd;
  CreateOrDefine("LISTBOX");
  if (live && hWnd) {
    Default();
    lVisible = true;
  }
  nIndent = 20;
  // Every tree starts with a new empty root, which replaces any earlier one.
  RootLink = TTreeLink::New(self<TTreeView>());
}

TTreeViewPtr TTreeView::ReDefine(Args a) {
  auto t = std::make_shared<TTreeView>();
  t->ReDefineInit(a);
  return t;
}

void TTreeView::ReDefineInit(Args a) {
  // Redefining takes the id and parent at 0 and 1, the shared arguments from 2, and the style at
  // 13.
  auto [fore, back] = sharedArgs(*this, a, 2, 13);
  SetColor(fore, back);
  lUpdate = true;
  lRegistered = true;
  cSysClass = "LISTBOX";
  Redefine(a[0].asInt(), a[1].as<TWindow>());
  nIndent = 20;
  RootLink = TTreeLink::New(self<TTreeView>());
}

void TTreeView::Default() {
  // An existing font is kept; only a missing one is replaced.
  if (!oFont) oFont = TFont::New("MS Sans Serif", 0, -9);
  TWindow::SetFont(oFont);
}

// Each name is tried as a file first and then through LoadBitmap. A failure is stored as 0, so
// later bitmaps keep their numbers; new bitmaps are appended to the list, not put in place of it.
void TTreeView::SetBitmaps(const std::vector<std::string>& names) {
  for (auto& n : names) {
    HGDI h = 0;
    if (!n.empty() && QFileInfo(QString::fromStdString(n)).isFile()) h = ReadBitmap(n);
    if (!h) h = kit::LoadBitmap(n);
    aBitmaps.push_back(h);
  }
}

void TTreeView::SetColor(Value fore, Value back, TBrushPtr brush) {
  // Bitmaps are drawn opaque: their background takes the pane colour.
  if (back.isNumber())
    for (auto h : aBitmaps)
      if (h) SetMasked(h, COLORREF(back.asInt()));
  TControl::SetColor(fore, back, brush);
}

TTreeLinkPtr TTreeView::GetLinkAt(int n) const {
  // Out of range answers null.
  if (n < 0 || n >= int(aDataLinks.size())) return nullptr;
  return aDataLinks[size_t(n)];
}

// ---------------------------------------------------------------- the list
int TTreeView::GetCurSel() { return hWnd ? int(SendMsg(LB_GETCURSEL)) : -1; }
void TTreeView::SetCurSel(int n) {
  if (hWnd) SendMsg(LB_SETCURSEL, n);
}
int TTreeView::GetTopIndex() { return hWnd ? int(SendMsg(LB_GETTOPINDEX)) : 0; }
void TTreeView::SetTopIndex(int n) {
  if (hWnd) SendMsg(LB_SETTOPINDEX, n);
}
// Without a window the count comes from the model.
int TTreeView::nCount() { return hWnd ? int(SendMsg(LB_GETCOUNT)) : int(aDataLinks.size()); }
int TTreeView::GetHorExt() { return hWnd ? int(SendMsg(LB_GETHORIZONTALEXTENT)) : 0; }
// -2 stands for the current selection.
RECT TTreeView::GetRect(int n) { return LbGetRect(hWnd, n == -2 ? GetCurSel() : n); }

// -2 means the current selection. Negative or past-the-end rows append. The list box's own answer
// decides the row, and aDataLinks gets the link at that row, keeping it parallel to the list. A
// failed insert answers the error and leaves the model unchanged.
int TTreeView::InsertString(const TTreeLinkPtr& link, int nRow) {
  if (nRow == -2) nRow = GetCurSel();
  int n = int(aDataLinks.size());
  int at = nRow < 0 || nRow > n ? n : nRow;
  if (hWnd) {
    std::string text = link ? link->GetText() : std::string();
    at = int(SendMsg(LB_INSERTSTRING, at, reinterpret_cast<LPARAM>(text.c_str())));
    if (at < 0) return at;
  }
  LBSetData(hWnd, at, link);
  return at;
}

int TTreeView::DeleteString(int nRow) {
  // An invalid row changes nothing and answers the count.
  if (nRow < 0 || nRow >= int(aDataLinks.size())) return nCount();
  // The link leaves the model first, then the row leaves the list box.
  LBGetData(hWnd, nRow, true);
  return hWnd ? int(SendMsg(LB_DELETESTRING, nRow)) : int(aDataLinks.size());
}

void TTreeView::ClearList() {
  aDataLinks.clear();
  if (hWnd) SendMsg(LB_RESETCONTENT);
}

void TTreeView::LBSetData(HWND, int nRow, const TTreeLinkPtr& link) {
  // The window handle is ignored; only the model changes, with the row clamped into it.
  int at = std::clamp(nRow, 0, int(aDataLinks.size()));
  aDataLinks.insert(aDataLinks.begin() + at, link);
}

TTreeLinkPtr TTreeView::LBGetData(HWND, int nRow, bool lRemove) {
  if (nRow < 0 || nRow >= int(aDataLinks.size())) return nullptr;
  TTreeLinkPtr l = aDataLinks[size_t(nRow)];
  if (lRemove) aDataLinks.erase(aDataLinks.begin() + nRow);
  return l;
}

// ---------------------------------------------------------------- rows from links
namespace {
// The rows a link stands for, in order: itself (unless the root) and, when open or the root,
// its children's rows, each with its level.
void subtreeRows(const TTreeLinkPtr& link, int level, bool root, std::vector<std::pair<TTreeLinkPtr, int>>& out) {
  // The root never gets a row of its own, but its children are always listed; any other link lists
  // its children only when it is open and has children.
  if (!root) out.emplace_back(link, level);
  if (root || (link->lOpened && link->IsParent()))
    for (auto c = link->FirstChild; c; c = c->NextSibling) subtreeRows(c, level + 1, false, out);
}
}  // namespace

// Inserts the rows at `at` and on, top to bottom; answers the first row (-1 for none).
static int insertRows(TTreeView& t, const std::vector<std::pair<TTreeLinkPtr, int>>& rows, int at) {
  int first = -1;
  for (auto& [l, level] : rows) {
    int r = t.InsertString(l, at);
    // A failed insert stops the run, and later rows are not inserted.
    if (r < 0) break;
    if (first < 0) first = r;
    // Every inserted link takes the level it was listed with; the next row goes right below.
    l->IndentLevel = level;
    at = r + 1;
  }
  return first;
}

int TTreeView::AddLinks(const TTreeLinkPtr& link, int nLevel, int nRow) {
  if (!link) return nRow;
  // The rows come out as inserting the link, then its children from the last to the first
  // right after it, would leave them; they go in top to bottom, so that a list that grows
  // at its end only appends.
  bool root = link->IsRoot();
  // The root is always level 0 and answers -1. Any other link answers its first row, or nRow when
  // nothing was inserted.
  if (root) nLevel = 0;
  std::vector<std::pair<TTreeLinkPtr, int>> rows;
  subtreeRows(link, nLevel, root, rows);
  int first = insertRows(*this, rows, nRow);
  link->IndentLevel = nLevel;
  return root ? -1 : (first < 0 ? nRow : first);
}

void TTreeView::UpdateTV() {
  // The top row and the selection survive the rebuild. Redraw is off meanwhile, and with no
  // selection the first row is chosen.
  int top = GetTopIndex(), sel = GetCurSel();
  if (hWnd) SendMsg(WM_SETREDRAW, 0);
  ClearList();
  AddLinks(RootLink, 0, 0);
  SetHorExt();
  SetTopIndex(top);
  SetCurSel(sel >= 0 ? sel : 0);
  if (hWnd) SendMsg(WM_SETREDRAW, 1);
}

void TTreeView::OpenLink(const TTreeLinkPtr& link, int nRow) {
  if (!link) return;
  if (hWnd) SendMsg(WM_SETREDRAW, 0);
  link->lOpened = true;
  // The children's rows below the link's row, in order, each with its open subtree.
  std::vector<std::pair<TTreeLinkPtr, int>> rows;
  // The link's own row must already be at nRow; its children are listed one level deeper. Callers
  // check lOpened first, so rows aren't inserted twice.
  for (auto c = link->FirstChild; c; c = c->NextSibling) subtreeRows(c, link->IndentLevel + 1, false, rows);
  insertRows(*this, rows, nRow + 1);
  if (hWnd) SendMsg(WM_SETREDRAW, 1);
}

void TTreeView::CloseLink(const TTreeLinkPtr& link, int nRow) {
  if (!link) return;
  link->lOpened = false;
  // The rows deeper than the link right after it go; open nodes among them are closed too.
  // They are taken from the last up, which leaves the same list as taking them one by one.
  int end = nRow + 1, n = int(aDataLinks.size());
  // The run stops at the first row no deeper than the link, or at one with no link. With the link
  // at level 1 in row 3, rows 4 and 5 at levels 2 and 3, and row 6 at level 1, rows 5 and 4 are
  // deleted.
  while (end < n && aDataLinks[size_t(end)] && aDataLinks[size_t(end)]->IndentLevel > link->IndentLevel) {
    aDataLinks[size_t(end)]->lOpened = false;
    ++end;
  }
  // With no rows below, nothing is deleted, but the link is already marked closed.
  if (end == nRow + 1) return;
  if (hWnd) SendMsg(WM_SETREDRAW, 0);
  for (int r = end - 1; r > nRow; --r) DeleteString(r);
  if (hWnd) SendMsg(WM_SETREDRAW, 1);
}

// Mode 0 closes, 1 opens and 2 toggles; any other mode, or a row whose link has no children,
// answers false and changes nothing.
bool TTreeView::Expand(int nRow, int nMode) {
  if (nRow == -2) nRow = GetCurSel();
  TTreeLinkPtr l = GetLinkAt(nRow);
  if (!l || !l->IsParent()) return false;
  switch (nMode) {
    case 0:
      if (l->lOpened) CloseLink(l, nRow);
      return true;
    case 1:
      if (!l->lOpened) OpenLink(l, nRow);
      return true;
    case 2:
      if (l->lOpened) CloseLink(l, nRow);
      else OpenLink(l, nRow);
      return true;
  }
  return false;
}

void TTreeView::CloseAll() {
  // Init rebuilds the rows from the links; only the subtree of the first row's link is then
  // closed, and other top-level links keep their state.
  Init();
  if (TTreeLinkPtr first = GetLinkAt(0)) {
    SetCurSel(0);
    if (first->lOpened) CloseLink(first, 0);
  }
  SetHorExt();
  Refresh();
}

// Depth first: nRow is the link's row on entry and the row of its last descendant on return. Every
// parent met is opened, so each child's subtree fills the rows right after it.
void OpenLinks(const TTreeLinkPtr& link, TTreeView& tree, int& nRow, int& nSel) {
  if (!link) return;
  if (!link->lOpened && link->IsParent()) tree.OpenLink(link, nRow);
  // The link carrying the mark reports its row as the new selection.
  if (link->Cargo.isNumber() && link->Cargo.asDouble() == TTreeView::kOpenMark) nSel = nRow;
  for (auto c = link->FirstChild; c; c = c->NextSibling) {
    ++nRow;
    OpenLinks(c, tree, nRow, nSel);
  }
}

void TTreeView::OpenAll() {
  Init();
  TTreeLinkPtr first = GetLinkAt(0);
  if (!first) return;
  int sel = GetCurSel();
  // The selected link is marked through its Cargo, so its new row can be found after the rows
  // shift; its old Cargo is put back afterwards.
  TTreeLinkPtr marked = GetLinkAt(sel);
  Value oldCargo;
  if (marked) {
    oldCargo = marked->Cargo;
    marked->Cargo = Value(kOpenMark);
  }
  if (!first->lOpened) OpenLink(first, 0);
  // The selection falls back to row 0 when no marked link is found.
  int nRow = 0, nSel = 0;
  OpenLinks(first, *this, nRow, nSel);
  if (marked) marked->Cargo = oldCargo;
  SetHorExt();
  SetCurSel(nSel);
  Refresh();
}

// ---------------------------------------------------------------- nodes by row
TTreeLinkPtr TTreeView::InsertChild(const std::string& cPrompt, int iBmpOpen, int iBmpClose, int nMode, int nRow) {
  if (nRow == -2) nRow = GetCurSel();
  TTreeLinkPtr l = GetLinkAt(nRow);
  if (!l) return nullptr;
  TTreeLinkPtr made;
  // Mode 1 adds at the head of the row's siblings, 2 at their tail, 4 as first child and 5 as last
  // child; any other mode, including the script default 3, adds right after. The whole list is
  // then rebuilt.
  switch (nMode) {
    case 1: made = l->AddAtHead(cPrompt, iBmpOpen, iBmpClose); break;
    case 2: made = l->AddAtTail(cPrompt, iBmpOpen, iBmpClose); break;
    case 4: made = l->AddFirstChild(cPrompt, iBmpOpen, iBmpClose); break;
    case 5: made = l->AddLastChild(cPrompt, iBmpOpen, iBmpClose); break;
    default: made = l->AddAfter(cPrompt, iBmpOpen, iBmpClose); break;
  }
  UpdateTV();
  return made;
}

bool TTreeView::Modify(int nRow, const std::string& cText, Value iBmpOpen, Value iBmpClose) {
  if (nRow == -2) nRow = GetCurSel();
  TTreeLinkPtr l = GetLinkAt(nRow);
  if (!l) return false;
  // A link without an item gets an empty one first.
  if (!l->TreeItem) l->TreeItem = TVItem::New("");
  l->TreeItem->SetText(cText);
  if (iBmpOpen.isNumber()) l->TreeItem->iBmpOpen = int(iBmpOpen.asInt());
  if (iBmpClose.isNumber()) l->TreeItem->iBmpClose = int(iBmpClose.asInt());
  UpdateTV();
  return false;
}

void TTreeView::Del(int nRow) {
  if (nRow == -2) nRow = GetCurSel();
  TTreeLinkPtr l = GetLinkAt(nRow);
  // Kill refuses a link with no parent, and the list is then left as it was.
  if (l && l->Kill()) UpdateTV();
}

Value TTreeView::GetNext(int nRow, int nMode) {
  if (nRow == -2) nRow = GetCurSel();
  TTreeLinkPtr l = GetLinkAt(nRow);
  if (!l) return Value();
  // Mode 0 answers the root, 1 the next sibling, 2 the previous one, 3 the parent, 4 the first
  // child when there are children, and 5 the link itself.
  switch (nMode) {
    case 0: return linkValue(RootLink);
    case 1: return linkValue(l->NextSibling);
    case 2: return linkValue(l->Prev());
    case 3: return linkValue(l->Parent());
    case 4: return l->IsParent() ? linkValue(l->FirstChild) : Value();
    case 5: return linkValue(l);
  }
  return Value();
}

// One flag set per level, from 1 to the link's level; the entry for level k describes the ancestor
// at that level. A link at level 2 gets its own flags in out[1] and its parent's in out[0], which
// TreeDrawItem reads to decide which columns keep a line.
std::vector<int> TTreeView::GetStyle(const TTreeLinkPtr& link) const {
  if (!link) return {};
  int levels = std::max(link->IndentLevel, 0);
  std::vector<int> out(size_t(levels), 0);
  TTreeLinkPtr l = link;
  for (int level = levels; level >= 1 && l; --level, l = l->Parent())
    out[size_t(level - 1)] = (l->IsFirstChild() ? TVS_FIRSTCHILD : 0) | (l->IsLastChild() ? TVS_LASTCHILD : 0) |
                             (l->IsParent() ? TVS_HASCHILDREN : 0) | (l->lOpened ? TVS_OPEN : 0);
  return out;
}

// ---------------------------------------------------------------- extents and hits
namespace {
// The tree font's line height and the advance of each of the 256 characters: a text's width
// is the sum of its characters' (as the system's text extent of a plain font gives it).
struct Metrics {
  int height = 0;
  int advance[256] = {};
};
}  // namespace

// hFont and cache are the tree's own members; the table is rebuilt when it is empty or the font
// handle changed. Characters below 32 count as width 0, and each byte is read as cp1252 before it
// is measured.
static Metrics& metricsOf(TTreeView& t, kit::HGDI& hFont, std::shared_ptr<void>& cache) {
  kit::HGDI h = t.oFont ? t.oFont->hFont : 0;
  if (!cache || hFont != h) {
    auto m = std::make_shared<Metrics>();
    QFontMetrics fm(fontOf(t.oFont));
    m->height = fm.height();
    for (int c = 0; c < 256; ++c) {
      std::string one(1, char(c));
      m->advance[c] = c < 32 ? 0 : fm.horizontalAdvance(QString::fromUtf8(rt::cp1252ToUtf8(one)));
    }
    cache = m;
    hFont = h;
  }
  return *static_cast<Metrics*>(cache.get());
}

// The width is the sum of the byte advances: "ab" is advance['a'] + advance['b'].
int TTreeView::TextWidth(const std::string& c) {
  const Metrics& m = metricsOf(*this, hMetricsFont, oMetrics);
  int w = 0;
  for (unsigned char ch : c) w += m.advance[ch];
  return w;
}

int TTreeView::LineHeight() { return metricsOf(*this, hMetricsFont, oMetrics).height; }

// Matches TreeDrawItem's layout: level times nIndent, plus 18 when the bitmap for the link's
// current open state is nonzero.
int TTreeView::TextStart(int nRow) {
  TTreeLinkPtr l = GetLinkAt(nRow);
  if (!l) return 0;
  auto [open, closed] = l->GetBitmap();
  return l->IndentLevel * nIndent + ((l->lOpened ? open : closed) ? 18 : 0);
}

int TTreeView::GetExtent(int nRow) {
  TTreeLinkPtr l = GetLinkAt(nRow);
  if (!l) return 77;
  int width = 0;
  if (TVItem* it = l->TreeItem.get()) {
    long long font = oFont ? oFont->hFont : 0;
    // The stored width is reused until the font or the prompt changes; a negative width means it
    // was never measured.
    if (it->nWidth < 0 || it->hWidthFont != font || it->cWidthText != it->cPrompt) {
      it->nWidth = TextWidth(it->cPrompt);
      it->hWidthFont = font;
      it->cWidthText = it->cPrompt;
    }
    width = it->nWidth;
  }
  return TextStart(nRow) + width;
}

int TTreeView::GetLongest() {
  int longest = 0;
  for (int i = 0, n = int(aDataLinks.size()); i < n; ++i) longest = std::max(longest, GetExtent(i));
  return longest;
}

void TTreeView::SetHorExt() {
  int longest = GetLongest();
  // The list gets the longest extent plus 4 pixels of margin.
  if (hWnd && GetHorExt() != longest) SendMsg(LB_SETHORIZONTALEXTENT, longest + 4);
}

int TTreeView::IndexFromPoint(int nRow, int nCol) {
  // Logical to device units in the list's mapping (the default one: a DC of its own kind,
  // without painting on the list at every mouse move).
  POINT p{nCol, nRow};
  HDC dc = CreateCompatibleDC(0);
  LPtoDPPoint(dc, p);
  DeleteDC(dc);
  // Rows are as high as FillMeasure makes them (16 pixels with the system font of the
  // original platform).
  int row = GetTopIndex() + p.y / std::max(1, LineHeight() + 3);
  // With a line height of 13, rows are 16 pixels; y 40 at top index 5 gives row 7. The result is
  // clamped to the last row, so an empty list answers -1.
  return std::min(row, nCount() - 1);
}

// A row counts as visible when its label ends inside the row rectangle's right edge.
bool TTreeView::IsVisible(int nRow) { return GetExtent(nRow) <= GetRect(nRow).right; }

// Any column from the label's start onward counts, wherever the label ends.
bool TTreeView::IsOverLabel(int nRow, int, int nMCol) { return nMCol >= TextStart(nRow); }

POINT TTreeView::ContextPoint() {
  int sel = GetCurSel();
  if (sel < 0) return {0, 0};
  RECT r = GetRect(sel);
  // A point just inside the label's start, kept within the row, at half the row's height; with
  // nothing selected, (0, 0).
  return {std::max(r.left, std::min(r.left + TextStart(sel) + 1, r.right - 1)), (r.top + r.bottom) / 2};
}

// ---------------------------------------------------------------- events
Value TTreeView::Change() {
  // The change block gets the selected link, or an empty value when there is none.
  if (bChange.isBlock()) bChange.asBlock()->call(std::vector<Value>{linkValue(GetLinkAt(GetCurSel()))});
  return Value();
}

Value TTreeView::FillMeasure(MEASUREITEMSTRUCT* m) {
  // The height is the line height plus 3, the same step IndexFromPoint divides by.
  TreeMeasure(m, LineHeight() + 3);
  return Value(1);
}

Value TTreeView::DrawItem(int, DRAWITEMSTRUCT* d) {
  if (!d) return Value(1);
  HDC dc = d->hDC;
  // oItem is set only while a row is drawn and is cleared after it.
  oItem = GetLinkAt(LbxGetId(d));
  HGDI oldFont = oFont ? SelectObject(dc, oFont->hFont) : 0;
  if (nClrText.isNumber()) SetTextColor(dc, COLORREF(nClrText.asInt()));
  if (nClrPane.isNumber()) SetBkColor(dc, COLORREF(nClrPane.asInt()));
  // A row without a link gets only the focus rectangle.
  if (!oItem) {
    DRAWITEMSTRUCT focusOnly = *d;
    focusOnly.itemID = -1;
    TreeDrawItem(&focusOnly, "", 0, nIndent, nTreeStyle, {}, {0, 0}, aBitmaps, lDrawFocusRect);
  } else {
    TreeDrawItem(d, oItem->GetText(), oItem->IndentLevel, nIndent, nTreeStyle, GetStyle(oItem), oItem->GetBitmap(), aBitmaps,
                 lDrawFocusRect);
  }
  if (oldFont) SelectObject(dc, oldFont);
  oItem.reset();
  return Value(1);
}

Value TTreeView::HandleEvent(int nMsg, WPARAM wp, LPARAM lp) {
  // The draw message carries the item id in wParam and the draw struct in lParam.
  if (nMsg == FM_DRAW) return DrawItem(int(wp), reinterpret_cast<DRAWITEMSTRUCT*>(lp));
  return TControl::HandleEvent(nMsg, wp, lp);
}

Value TTreeView::GetDlgCode(int nKey) {
  // Unless the parent is validating, it records up, down, Enter and Tab and stores 0 for any other
  // key; every key is asked for.
  if (oWnd && !oWnd->lValidating)
    oWnd->nLastKey = (nKey == VK_UP || nKey == VK_DOWN || nKey == VK_RETURN || nKey == VK_TAB) ? nKey : 0;
  return Value(DLGC_WANTALLKEYS);
}

// In a dialog the tree draws its focus rectangle while it has the focus.
static void showFocusRect(TTreeView& t, bool on) {
  // Only parents whose class name contains "DIALOG" are affected.
  if (t.oWnd && t.oWnd->className().find("DIALOG") != std::string::npos) {
    t.lDrawFocusRect = on;
    if (t.hWnd) InvalidateRect(t.hWnd, nullptr, false);
  }
}

Value TTreeView::GotFocus(HWND hCtlLost) {
  showFocusRect(*this, true);
  return TControl::GotFocus(hCtlLost);
}

Value TTreeView::LostFocus(HWND hWndGetFocus) {
  showFocusRect(*this, false);
  return TControl::LostFocus(hWndGetFocus);
}

Value TTreeView::KeyDown(int nKey, LPARAM nFlags) {
  int sel = GetCurSel();
  TTreeLinkPtr l = GetLinkAt(sel);
  // Right opens a closed parent and Left closes an open row, both using up the key. Plus and minus
  // do the same but still pass the key to the base handler.
  if (l) {
    switch (nKey) {
      case VK_RIGHT:
        if (!l->lOpened && l->IsParent()) {
          OpenLink(l, sel);
          SetHorExt();
          return Value(0);
        }
        SetHorExt();
        break;
      case VK_LEFT:
        if (l->lOpened) {
          CloseLink(l, sel);
          SetHorExt();
          return Value(0);
        }
        SetHorExt();
        break;
      case VK_ADD:
        if (!l->lOpened && l->IsParent()) OpenLink(l, sel);
        SetHorExt();
        break;
      case VK_SUBTRACT:
        if (l->lOpened) CloseLink(l, sel);
        SetHorExt();
        break;
    }
  }
  return TControl::KeyDown(nKey, nFlags);
}

// Ends the timer and drops it; an empty pointer is fine.
void TTreeView::endTimer(TTimerPtr& t) {
  if (t) t->End();
  t.reset();
}

Value TTreeView::LButtonDown(int nRow, int nCol, int nFlags) {
  // A click on the row that is already selected, with no edit and no timer running, starts an 800
  // ms timer that opens the editor. A click while that timer runs cancels it. The selection is
  // read before the base handler runs.
  if (nTreeStyle & TVS_EDITLABELS) {
    int row = IndexFromPoint(nRow, nCol);
    bool timing = oEditTimer && oEditTimer->lActive;
    if (row >= 0 && row == GetCurSel() && !lEdit && !timing) {
      std::weak_ptr<TTreeView> weak = self<TTreeView>();
      // A weak capture, so the timer doesn't keep the tree alive.
      oEditTimer = TTimer::New(800, Value(rt::makeBlock([weak](Args) {
                                 // One shot: it stops itself (its object goes with the next timer).
                                 if (auto t = weak.lock()) {
                                   if (t->oEditTimer) t->oEditTimer->DeActivate();
                                   t->EditLabel();
                                 }
                                 return Value();
                               })),
                               selfWnd());
      oEditTimer->Activate();
    } else if (timing) {
      endTimer(oEditTimer);
    }
  }
  return TControl::LButtonDown(nRow, nCol, nFlags);
}

Value TTreeView::LDblClick(int nRow, int nCol, int nFlags) {
  // A double click cancels a pending edit and toggles the selected parent.
  if (oEditTimer && oEditTimer->lActive) endTimer(oEditTimer);
  int sel = GetCurSel();
  if (TTreeLinkPtr l = GetLinkAt(sel); l && l->IsParent()) {
    if (l->lOpened) CloseLink(l, sel);
    else OpenLink(l, sel);
    SetHorExt();
  }
  return TControl::LDblClick(nRow, nCol, nFlags);
}

void TTreeView::EditLabel() {
  int nRow = GetCurSel();
  TTreeLinkPtr l = GetLinkAt(nRow);
  // Needs a link, a window and no edit already open.
  if (!l || !hWnd || oEditGet) return;
  RECT r = GetRect(nRow);
  int left = TextStart(nRow);
  if (nStyle & WS_HSCROLL) {
    // Scrolls fully right when the label ends past the row rectangle, and fully left otherwise;
    // the field's left edge then follows the scroll position.
    SendMsg(WM_HSCROLL, GetExtent(nRow) > r.right ? SB_BOTTOM : SB_TOP);
    left -= GetScrollPos(hWnd, false);
  }
  std::string prompt = l->GetText();
  // Shorter prompts are padded with spaces to 64 characters, so "Docs" gets 60 spaces; longer ones
  // are kept as they are.
  std::string padded = prompt.size() < 64 ? prompt + std::string(64 - prompt.size(), ' ') : prompt;
  cEditText = Value(padded);
  nEditRow = nRow;
  nEditLeft = left;
  // The starting width is the trimmed text's width plus 8.
  nEditWidth = TextWidth(rt::trimSpaces(prompt)) + 8;
  nEditRight = r.right;
  auto edit = std::make_shared<TTreeEdit>();
  edit->oTree = self<TTreeView>();
  std::weak_ptr<TTreeView> weak = self<TTreeView>();
  // The block reads cEditText, or writes it when given an argument, and serves as the field's
  // value.
  Value setGet(rt::makeBlock([weak](Args a) {
    auto t = weak.lock();
    if (!t) return Value();
    if (a.size() > 0) t->cEditText = a[0];
    return t->cEditText;
  }));
  // Positional arguments for the field: top, left, value block, owner, width, height, colours at 8
  // and 9, font at 10 and a flag at 13; the rest are empty.
  std::vector<Value> args(14);
  args[0] = Value(r.top);
  args[1] = Value(left);
  args[2] = setGet;
  args[3] = selfOf(*this);
  args[4] = Value(nEditWidth);
  args[5] = Value(r.bottom - r.top);
  args[8] = nClrText;
  args[9] = nClrPane;
  args[10] = oFont ? Value(rt::ObjectPtr(oFont)) : Value();
  args[13] = Value(true);
  // The edit is registered before it is created, so focus events during creation see it as the
  // current edit.
  oEditGet = edit;
  lEdit = true;
  edit->NewInit(Args(args));
  if (edit->hWnd) edit->SetFocus();
}

void TTreeView::editResize() {
  if (!oEditGet || !oEditGet->hWnd) return;
  // The width grows to the text plus 20, never below the starting width, and is capped at the room
  // up to the row's right edge, or at the starting width if that is larger.
  int w = std::max(nEditWidth, TextWidth(rt::trimSpaces(GetWindowText(oEditGet->hWnd))) + 20);
  w = std::min(w, std::max(nEditRight - nEditLeft, nEditWidth));
  RECT r = GetRect(nEditRow);
  MoveWindow(oEditGet->hWnd, nEditLeft, r.top, w, r.bottom - r.top, true);
}

void TTreeView::editDone(bool lStore) {
  if (!oEditGet) return;
  // Clearing oEditGet first makes a re-entry through KillFocus during End do nothing.
  auto edit = oEditGet;
  oEditGet.reset();
  // The text is read while the field still exists; without a window, the stored value is used.
  std::string text = edit->hWnd ? GetWindowText(edit->hWnd) : cEditText.asString();
  lEdit = false;
  bool hadFocus = edit->hWnd && GetFocus() == edit->hWnd;
  edit->End();
  // Modify rebuilds the list; when not storing, the text is dropped.
  if (lStore) Modify(nEditRow, text);
  // Focus returns to the tree only if the field had it.
  if (hadFocus && hWnd) TControl::SetFocus();
}

Value TTreeView::MouseMove(int nRow, int nCol, int nFlags) {
  int row = IndexFromPoint(nRow, nCol);
  TControl::MouseMove(nRow, nCol, nFlags);
  // While a tip shows, leaving the tip's screen rectangle removes it and refocuses the tree;
  // moving over the tip keeps it, and nothing else is done.
  if (controlsState().tipShown) {
    HWND tip = TipWindow();
    POINT scr = ClientToScreen(hWnd, POINT{nCol, nRow});
    RECT tr = tip ? GetWindowRect(tip) : RECT{};
    bool over = tip && scr.x >= tr.left && scr.x < tr.right && scr.y >= tr.top && scr.y < tr.bottom;
    if (!over) {
      RemoveTip();
      if (hWnd) TControl::SetFocus();
    }
    return Value(0);
  }
  // Only a label cut off at the right arms the tip timer when the pointer is over it; moving
  // anywhere else cancels a pending one.
  if (row >= 0 && !IsVisible(row)) {
    if (IsOverLabel(row, nRow, nCol)) CheckTreeTip(row);
  } else if (oTipTimer && oTipTimer->lActive) {
    endTimer(oTipTimer);
  }
  return Value();
}

void TTreeView::CheckTreeTip(int nRow) {
  endTimer(oTipTimer);
  std::weak_ptr<TTreeView> weak = self<TTreeView>();
  // One shot after 900 ms; it checks again that the label is still cut off before showing the tip.
  oTipTimer = TTimer::New(900, Value(rt::makeBlock([weak, nRow](Args) {
                            int row = nRow;
                            if (auto t = weak.lock()) {
                              if (t->oTipTimer) t->oTipTimer->DeActivate();
                              if (!t->IsVisible(row)) t->ShowTreeTip(row);
                            }
                            return Value();
                          })),
                          selfWnd());
  oTipTimer->Activate();
}

// The tip lives in the process-wide controls state, so only one shows at a time.
HWND TTreeView::TipWindow() { return controlsState().tip ? controlsState().tip->hWnd : 0; }

void TTreeView::RemoveTip() {
  controlsState().tipShown = false;
  if (controlsState().tip) {
    if (controlsState().tip->hWnd) DestroyWindow(controlsState().tip->hWnd);
    controlsState().tip->hWnd = 0;
    controlsState().tip.reset();
  }
  // Capture is released even when no tip existed.
  kit::ReleaseCapture();
}

Value TTreeView::ShowTreeTip(int nRow) {
  TTreeLinkPtr l = GetLinkAt(nRow);
  if (!l || !hWnd) return Value(0);
  if (controlsState().tip) RemoveTip();
  // Capture sends the mouse to the tree, so MouseMove can remove the tip when the pointer leaves
  // it.
  kit::SetCapture(hWnd);
  EnableWindow(hWnd, false);
  RECT r = GetRect(nRow);
  // The tip is placed at the label's start, less the horizontal scroll, on the row's top, in
  // screen coordinates.
  POINT at = ClientToScreen(hWnd, POINT{TextStart(nRow) - GetScrollPos(hWnd, false), r.top});
  auto tip = std::make_shared<TTreeTip>();
  tip->cText = l->GetText();
  // Its width from the tip's own font.
  LOGFONT lf;
  lf.face = "Ms Sans Serif";
  lf.height = -8;
  HGDI font = CreateFont(lf);
  int width = QFontMetrics(QFontOf(font)).horizontalAdvance(QString::fromUtf8(rt::cp1252ToUtf8(tip->cText))) + 7;
  DeleteObject(font);
  tip->nStyle = WS_POPUP | WS_BORDER;
  tip->hWndOwner = hWnd;
  // 16 pixels high and as wide as the text plus 7, starting one pixel left of the label.
  tip->nLeft = at.x - 1, tip->nTop = at.y, tip->nRight = at.x - 1 + width - 1, tip->nBottom = at.y + 16 - 1;
  tip->Create("TTREETIP");
  if (tip->hWnd) ShowWindow(tip->hWnd, SW_SHOWNA);
  controlsState().tip = tip;
  controlsState().tipShown = true;
  EnableWindow(hWnd, true);
  kit::SetCapture(hWnd);
  return Value(0);
}

void TTreeView::Init(HWND hDlg) {
  // With a dialog handle, the tree first binds to it; the rows are then rebuilt from the links.
  lProcessInit = true;
  if (hDlg) TControl::Initiate(hDlg);
  UpdateTV();
}

void TTreeView::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  if (!hWnd) return;
  // Once bound to the dialog's control, the tree gets its font and then its rows.
  Default();
  Init();
}

Value TTreeView::Display() {
  lProcessInit = true;
  return TControl::Display();
}

Value TTreeView::Destroy() {
  // Teardown order: rows, edit timer, open edit field, tip timer, the tip if this tree owns it,
  // bitmaps, then the base class.
  aDataLinks.clear();
  endTimer(oEditTimer);
  if (oEditGet) {
    auto e = oEditGet;
    oEditGet.reset();
    e->End();
    lEdit = false;
  }
  endTimer(oTipTimer);
  if (controlsState().tip && controlsState().tip->hWndOwner == hWnd) RemoveTip();
  for (auto h : aBitmaps)
    if (h) DeleteObject(h);
  aBitmaps.clear();
  return TControl::Destroy();
}

// ---------------------------------------------------------------- scripts
void registerTreeViewFunctions() {
  // These make blank objects; the New and ReDefine methods set them up.
  rt::registerFunction("TTREEVIEW", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TTreeView>())); });
  rt::registerFunction("TTREELINK", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TTreeLink>())); });
  rt::registerFunction("TVITEM", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TVItem>())); });
  rt::registerFunction("OPENLINKS", [](Args a) {
    auto tree = a[1].as<TTreeView>();
    if (!tree) return Value();
    // The arguments are link, tree, starting row and selection; the answer is the row found for
    // the mark, or the given selection.
    int nRow = int(a[2].asInt()), nSel = int(a[3].asInt());
    OpenLinks(a[0].as<TTreeLink>(), *tree, nRow, nSel);
    return Value(nSel);
  });
  registerTreeDrawFunctions();
}

}  // namespace rb
