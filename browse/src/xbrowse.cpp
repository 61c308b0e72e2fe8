// TXBrowse: rows reached by skipping from the current row; see xbrowse.h.
#include "browse/xbrowse.h"

#include <algorithm>
#include <fstream>

#include "controls/dialog.h"
#include "dbf/engine.h"
#include "kit/frame.h"
#include "kit/services.h"
#include "rt/compile.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "rt/text.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

// Selects a work area for the duration of a block and gives back the previous one.
struct AreaGuard {
  // The area that was current when the guard was made; the destructor selects it again only if
  // something changed the selection in between.
  int prev;
  explicit AreaGuard(int n) : prev(engine().current()) {
    // A zero area number, or the area already current, leaves the selection as it is.
    if (n && n != prev) engine().select(n);
  }
  ~AreaGuard() {
    if (engine().current() != prev) engine().select(prev);
  }
};

// A number is the colour itself, and a non-empty array gives its first item, so a gradient slot
// still yields one colour for text; nil or an empty array gives def.
COLORREF clrOf(const Value& v, COLORREF def) {
  if (v.isNumber()) return COLORREF(v.asInt());
  if (v.isArray() && !v.asArray()->items.empty()) return COLORREF(v.asArray()->items[0].asInt());
  return def;
}

// Fills a rectangle with a colour slot: a number is solid, {from, to} a top-down gradient.
void fillSlot(HDC dc, const RECT& r, const Value& v, COLORREF def) {
  // Two or more items draw a gradient from the first to the second and ignore the rest; a one-item
  // array falls through and paints solid.
  if (v.isArray() && v.asArray()->items.size() >= 2) {
    GradientFill(dc, r, COLORREF(v.asArray()->items[0].asInt()), COLORREF(v.asArray()->items[1].asInt()), true);
    return;
  }
  // The brush is deleted right after the fill, so each call leaves no GDI object behind.
  HGDI b = CreateSolidBrush(clrOf(v, def));
  FillRect(dc, r, b);
  DeleteObject(b);
}

// The focus mark: a dotted frame just inside a row, in the row's text colour (an inverted frame
// is lost on a green bar).
void focusFrame(HDC dc, const RECT& r, COLORREF clr) {
  // Below 4 pixels either way the inset frame would collapse, so nothing is drawn.
  if (r.right - r.left < 4 || r.bottom - r.top < 4) return;
  HGDI pen = CreatePen(PS_DOT, 1, clr);
  HGDI old = SelectObject(dc, pen);
  // Inset by one pixel at the top and left and two at the right and bottom: a row {0, 20, 100, 40}
  // gets a frame from (1, 21) to (98, 38).
  int left = r.left + 1, top = r.top + 1, right = r.right - 2, bottom = r.bottom - 2;
  MoveTo(dc, left, top);
  LineTo(dc, right, top);
  LineTo(dc, right, bottom);
  LineTo(dc, left, bottom);
  LineTo(dc, left, top);
  // The old pen goes back in before the new one is deleted, so the DC never holds a deleted pen.
  SelectObject(dc, old);
  DeleteObject(pen);
}

std::string dateText(rt::Date d) {
  // Ten spaces, the width of the dd-mm-yyyy text, keep an empty date as wide as a filled one.
  if (d.empty()) return "          ";
  int y, m, dd;
  rt::dateToYmd(d, y, m, dd);
  char buf[16];
  // Day first, then month, then the four-digit year, each padded with zeros.
  snprintf(buf, sizeof buf, "%02d-%02d-%04d", dd, m, y);
  return buf;
}

// Pixels kept free at the right of the client area; Paint and GoRight subtract it from the client
// width.
constexpr int kBarWidth = 16;


}  // namespace

// ---------------------------------------------------------------- column
rt::ClassInfo& TXBrwColumn::ci() {
  // The class table is built on the first call only; the static flag keeps later calls from
  // registering the members twice.
  static rt::ClassDef<TXBrwColumn> d("TXBRWCOLUMN", &rt::Object::rootClass());
  static bool done = false;
  if (!done) {
    done = true;
    // Scripts read and write these fields directly; cText gives the current value as the rows show
    // it, through Text.
    d.var("cHeader", &TXBrwColumn::cHeader)
        .var("bEditValue", &TXBrwColumn::bEditValue)
        .var("cExpr", &TXBrwColumn::cExpr)
        .var("nArrayCol", &TXBrwColumn::nArrayCol)
        .var("nWidth", &TXBrwColumn::nWidth)
        .var("nDataStrAlign", &TXBrwColumn::nDataStrAlign)
        .var("nHeadStrAlign", &TXBrwColumn::nHeadStrAlign)
        .var("cEditPicture", &TXBrwColumn::cEditPicture)
        .var("nClrText", &TXBrwColumn::nClrText)
        .var("nClrBack", &TXBrwColumn::nClrBack)
        .var("lEditable", &TXBrwColumn::lEditable)
        .method("Value", [](TXBrwColumn& c, Args) { return c.Value(); })
        .method("cText", [](TXBrwColumn& c, Args) { return rt::Value(c.Text(c.Value())); });
  }
  return d.info();
}

// The result depends on the owning browse's source; a column with no live owner only evaluates
// bEditValue if it is a block.
Value TXBrwColumn::Value() {
  auto b = oBrw.lock();
  if (!b) return rt::evalIfBlock(bEditValue);
  switch (b->nSource) {
    case TXBrowse::Src::Area: {
      WorkArea* w = engine().area(b->nArea);
      // An area at end of file has no current record, so every column reads nil.
      if (!w || w->eof()) return rt::Value();
      // A resolved field position reads the record without changing the selected area.
      if (nFieldPos) return w->fieldGet(nFieldPos);
      if (bEditValue.isBlock()) {
        // The block runs with the browse's area selected, and the guard selects the previous area
        // again when the block returns.
        AreaGuard g(b->nArea);
        return bEditValue.asBlock()->call(Args());
      }
      return bEditValue;
    }
    case TXBrowse::Src::Array: {
      // A block wins over the array; otherwise the row at nArrayAt (1-based) is read, a row that
      // is no array is returned whole, an nArrayCol below 1 counts as 1, and a column past the
      // row's end gives nil. With nArrayAt 3 and nArrayCol 2 the value is items[2], item [1].
      if (bEditValue.isBlock()) return bEditValue.asBlock()->call(Args());
      if (!b->aArrayData || b->nArrayAt < 1 || b->nArrayAt > (long long)b->aArrayData->items.size()) return rt::Value();
      const rt::Value& row = b->aArrayData->items[size_t(b->nArrayAt - 1)];
      if (!row.isArray()) return row;
      size_t i = size_t(std::max(1, nArrayCol));
      return i <= row.asArray()->items.size() ? row.asArray()->items[i - 1] : rt::Value();
    }
    case TXBrowse::Src::Text:
      // A text source shows the whole line in the column unless a block is given.
      if (bEditValue.isBlock()) return bEditValue.asBlock()->call(Args());
      if (b->nArrayAt < 1 || b->nArrayAt > (long long)b->aLines.size()) return rt::Value();
      return rt::Value(b->aLines[size_t(b->nArrayAt - 1)]);
    default: return rt::evalIfBlock(bEditValue);
  }
}

// Nil shows as empty and dates always use dateText; strings and logicals without a picture skip
// transform, and everything else goes through rt::transform with the picture, even an empty one.
std::string TXBrwColumn::Text(const rt::Value& v) const {
  if (v.isNil()) return "";
  if (v.isDate()) return dateText(v.asDate());
  if (v.isString() && cEditPicture.empty()) return v.asString();
  if (v.isLogical() && cEditPicture.empty()) return v.asBool() ? ".T." : ".F.";
  return rt::transform(v, cEditPicture);
}

// ---------------------------------------------------------------- scroll bar
rt::ClassInfo& TBrwScroll::ci() {
  // Built once, as in the column's table.
  static rt::ClassDef<TBrwScroll> d("TBRWSCROLL", &rt::Object::rootClass());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("nMin", &TBrwScroll::nMin)
        .var("nMax", &TBrwScroll::nMax)
        .method("SetRange", [](TBrwScroll& s, Args a) { s.SetRange(a[0].asInt(), a[1].asInt()); return Value(); })
        .method("SetPos", [](TBrwScroll& s, Args a) { s.SetPos(a[0].asInt()); return Value(); })
        .method("GetPos", [](TBrwScroll& s, Args) { return Value(s.GetPos()); });
  }
  return d.info();
}
void TBrwScroll::SetRange(long long mn, long long mx) {
  nMin = mn, nMax = mx;
  if (hOwner) SetScrollRange(hOwner, true, int(mn), int(std::max(mn, mx)));
  SetPos(nPos);
}
// Applies the stored range and position to the new window, so values set before the window existed
// are not lost.
void TBrwScroll::Attach(HWND h) {
  hOwner = h;
  SetRange(nMin, nMax);
}
void TBrwScroll::SetPos(long long n) {
  // The upper bound max(nMin, nMax) keeps std::clamp's low-not-above-high precondition when the
  // range is inverted.
  nPos = std::clamp(n, nMin, std::max(nMin, nMax));
  if (hOwner) SetScrollPos(hOwner, true, int(nPos));
}

// ---------------------------------------------------------------- browse: class table

rt::ClassInfo& TXBrowse::ci() {
  // The browse's table extends the control's table, so the control's members stay reachable from
  // scripts.
  static rt::ClassDef<TXBrowse> d("TXBROWSE", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    // Reads argument i as an integer when it was passed, else def; New uses 0, 0, 200 and 100 for
    // top, left, width and height.
    auto intv = [](Args a, int i, int def) { return a.has(size_t(i)) ? int(a[size_t(i)].asInt()) : def; };
    // The getter goes through Len, which counts the rows on first use; the setter clamps negatives
    // to 0 and neither rebuilds nor repaints.
    d.prop("nLen", [](TXBrowse& b) { return Value(b.Len()); },
           [](TXBrowse& b, const Value& v) { b.nLen = std::max<long long>(0, v.asInt()); })
        .prop("nAt", [](TXBrowse& b) { return Value(b.nSource == Src::Area ? b.KeyNo() : b.nArrayAt); },
              [](TXBrowse& b, const Value& v) { b.GoToBook(v.asInt()); })
        .prop("nArrayAt", [](TXBrowse& b) { return Value(b.nArrayAt); },
              [](TXBrowse& b, const Value& v) { b.GoToBook(v.asInt()); })
        .prop("aArrayData", [](TXBrowse& b) { return b.aArrayData ? Value(b.aArrayData) : Value(); },
              [](TXBrowse& b, const Value& v) { b.SetArray(v.asArray()); })
        .prop("oVScroll", [](TXBrowse& b) { return Value(rt::ObjectPtr(b.VBar())); })
        .prop("cAlias", [](TXBrowse& b) {
          WorkArea* w = engine().area(b.nArea);
          return Value(w ? w->alias() : std::string());
        })
        .prop("nColSel", [](TXBrowse& b) { return Value(b.nColSel); },
              [](TXBrowse& b, const Value& v) { b.nColSel = std::clamp(int(v.asInt()), 1, std::max(1, int(b.aCols.size()))); b.Repaint(); })
        .prop("nRowSel", [](TXBrowse& b) { return Value(b.nRowSel); })
        .prop("nFreeze", [](TXBrowse& b) { return Value(b.nFreeze); },
              [](TXBrowse& b, const Value& v) { b.nFreeze = std::max(0, int(v.asInt())); b.Repaint(); })
        .prop("aCols", [](TXBrowse& b) {
          // A new array is built on each read, so adding items to it adds no columns.
          std::vector<Value> v;
          for (auto& c : b.aCols) v.push_back(Value(rt::ObjectPtr(c)));
          return Value::array(v);
        })
        .var("bChange", &TXBrowse::bChange)
        .var("bEnter", &TXBrowse::bEnter)
        .var("lHeader", &TXBrowse::lHeader)
        .var("lFooter", &TXBrowse::lFooter)
        .var("lHScroll", &TXBrowse::lHScroll)
        .var("lHighlight", &TXBrowse::lHighlight)
        .var("lColMovable", &TXBrowse::lColMovable)
        .var("lRecordSelector", &TXBrowse::lRecordSelector)
        .var("nLineStyle", &TXBrowse::nLineStyle)
        .var("nRowHeight", &TXBrowse::nRowHeight)
        .var("nRowDelta", &TXBrowse::nRowDelta)
        .var("nHeaderDelta", &TXBrowse::nHeaderDelta)
        .var("nHeaderHeight", &TXBrowse::nHeaderHeight)
        .var("oHeaderFont", &TXBrowse::oHeaderFont)
        .var("cFile", &TXBrowse::cFile)
        .method("New", [intv](TXBrowse& b, Args a) {
          // Arguments are top, left, width, height, parent window and alias; a missing parent
          // falls back to the default window in NewInit.
          b.NewInit(intv(a, 0, 0), intv(a, 1, 0), intv(a, 2, 200), intv(a, 3, 100), a[4].as<TWindow>(), a[5].asString());
          return selfOf(b);
        })
        .method("ReDefine", [](TXBrowse& b, Args a) {
          // Arguments are id, parent and alias; the area is set before Redefine so the rows can be
          // read when the dialog creates the control.
          b.nId = a[0].asInt();
          b.SetArea(a[2].asString());
          b.cSysClass = "TXBROWSE";
          b.Redefine(b.nId, a[1].as<TWindow>());
          return selfOf(b);
        })
        .method("SetArea", [](TXBrowse& b, Args a) { b.SetArea(a[0].asString()); return selfOf(b); })
        .method("SetArray", [](TXBrowse& b, Args a) { b.SetArray(a[0].asArray()); return selfOf(b); })
        .method("SetTextFile", [](TXBrowse& b, Args a) { return Value(b.SetTextFile(a[0].asString())); })
        .method("AddCol", [](TXBrowse& b, Args a) {
          auto c = b.AddCol(a[0].asString(), a[1], int(a[2].asInt()), int(a[3].asInt()), a[4].asString());
          return Value(rt::ObjectPtr(c));
        })
        .method("Col", [](TXBrowse& b, Args a) { auto c = b.Col(int(a[0].asInt())); return c ? Value(rt::ObjectPtr(c)) : Value(); })
        .method("Reset", [](TXBrowse& b, Args) { b.Reset(); return Value(); })
        .method("Skip", [](TXBrowse& b, Args a) { return Value((long long)b.Skip(a.has(0) ? long(a[0].asInt()) : 1)); })
        .method("GoUp", [](TXBrowse& b, Args) { b.GoUp(); return Value(); })
        .method("GoDown", [](TXBrowse& b, Args) { b.GoDown(); return Value(); })
        .method("PageUp", [](TXBrowse& b, Args) { b.PageUp(); return Value(); })
        .method("PageDown", [](TXBrowse& b, Args) { b.PageDown(); return Value(); })
        .method("GoTop", [](TXBrowse& b, Args) { b.GoTop(); return Value(); })
        .method("GoBottom", [](TXBrowse& b, Args) { b.GoBottom(); return Value(); })
        .method("GoLeft", [](TXBrowse& b, Args) { b.GoLeft(); return Value(); })
        .method("GoRight", [](TXBrowse& b, Args) { b.GoRight(); return Value(); })
        .method("UpStable", [](TXBrowse& b, Args) { b.UpStable(); return Value(); })
        .method("Refresh", [](TXBrowse& b, Args a) { b.Refresh(a.has(0) ? a[0].asBool() : true); return Value(); })
        .method("Repaint", [](TXBrowse& b, Args) { b.Repaint(); return Value(); })
        .method("Paint", [](TXBrowse& b, Args) { b.Repaint(); return Value(); })
        .method("GoToKey", [](TXBrowse& b, Args a) { return Value(b.GoToKey(a[0].asInt())); })
        .method("GoToBook", [](TXBrowse& b, Args a) { return Value(b.GoToBook(a[0].asInt())); })
        .method("SeekRow", [](TXBrowse& b, Args a) { return Value(b.SeekRow(int(a[0].asInt()), a[1])); })
        .method("KeyNo", [](TXBrowse& b, Args) { return Value(b.KeyNo()); })
        .method("BookMark", [](TXBrowse& b, Args) { return Value(b.BookMark()); })
        .method("nRowCount", [](TXBrowse& b, Args) { return Value(b.nRowCount()); })
        .method("MouseRowPos", [](TXBrowse& b, Args a) { return Value(b.RowFromPixel(int(a[0].asInt()))); })
        .method("MouseColPos", [](TXBrowse& b, Args a) { return Value(b.ColFromPixel(int(a[0].asInt()))); })
        .method("SelectedRow", [](TXBrowse& b, Args) { return b.SelectedRow(); })
        .method("CellText", [](TXBrowse& b, Args a) { return Value(b.CellText(int(a[0].asInt()), int(a[1].asInt()))); })
        .method("SetColorSlot", [](TXBrowse& b, Args a) { b.SetColorSlot(int(a[0].asInt()), a[1]); return Value(); })
        .method("ColorSlot", [](TXBrowse& b, Args a) { return b.ColorSlot(int(a[0].asInt())); })
        .method("SetColor", [](TXBrowse& b, Args a) {
          // (nSlot, {from, to}) sets a colour slot; otherwise the text and pane colours.
          if (a[0].isNumber() && a[1].isArray()) b.SetColorSlot(int(a[0].asInt()), a[1]);
          else b.TWindow::SetColor(a[0], a[1]), b.Repaint();
          return Value();
        })
        .method("EditCell", [](TXBrowse& b, Args a) { return Value(b.EditCell(int(a[0].asInt()), a[1])); })
        .method("lEditCol", [](TXBrowse& b, Args a) { return Value(b.EditCell(int(a[0].asInt()), a[1])); });
  }
  return d.info();
}

TXBrowse::TXBrowse() {
  // Colour slots are numbered 1 to 12, the range SetColorSlot and ColorSlot accept; all start as
  // nil, so Paint uses the system colours.
  for (int i = 1; i <= 12; ++i) aClr[i] = Value();
}
TXBrowse::~TXBrowse() = default;

TXBrowsePtr TXBrowse::New(int nTop, int nLeft, int nWidth, int nHeight, TWindowPtr oWnd, const std::string& cAlias) {
  auto b = std::make_shared<TXBrowse>();
  b->NewInit(nTop, nLeft, nWidth, nHeight, std::move(oWnd), cAlias);
  return b;
}

// Width and height become inclusive edges: top 10 with height 100 gives bottom 109. Text and pane
// colours are only defaulted when not already numbers, and the scroll bar is attached only when a
// window was created.
void TXBrowse::NewInit(int top, int left, int width, int height, TWindowPtr parent, const std::string& cAlias) {
  oWnd = parent ? parent : GetWndDefault();
  nTop = top, nLeft = left, nBottom = top + height - 1, nRight = left + width - 1;
  nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL;
  nDlgCode = Value(DLGC_WANTALLKEYS);
  if (!nClrText.isNumber()) nClrText = Value((long long)GetSysColor(COLOR_WINDOWTEXT));
  if (!nClrPane.isNumber()) nClrPane = Value((long long)GetSysColor(COLOR_WINDOW));
  SetArea(cAlias);
  CreateOrDefine("TXBROWSE");
  if (hWnd) VBar()->Attach(hWnd);
}

// Sets up a control that a dialog resource defines; its window and scroll bar come later, through
// Initiate.
TXBrowsePtr TXBrowse::ReDefine(long long id, TWindowPtr parent, const std::string& cAlias) {
  auto b = std::make_shared<TXBrowse>();
  b->SetArea(cAlias);
  b->nDlgCode = Value(DLGC_WANTALLKEYS);
  b->cSysClass = "TXBROWSE";
  b->Redefine(id, std::move(parent));
  return b;
}

// After the base setup, scroll bars are created only when the dialog has no item under that id;
// then the bar is attached and Refresh reads the rows and runs bChange once.
void TXBrowse::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  if (hWnd) {
    if (!GetDlgItem(hWnd, 0xFFF0)) CreateScrollBars(hWnd, true, false);
    VBar()->Attach(hWnd);
    Refresh();
  }
}

// Created on first use; an oVScroll holding any other type is replaced. hOwner may still be 0
// here, and Attach gives the window later.
std::shared_ptr<TBrwScroll> TXBrowse::VBar() {
  auto s = std::dynamic_pointer_cast<TBrwScroll>(oVScroll);
  if (!s) {
    s = std::make_shared<TBrwScroll>();
    s->hOwner = hWnd;
    oVScroll = s;
  }
  return s;
}

// ---------------------------------------------------------------- sources
void TXBrowse::SetArea(const std::string& cAlias) {
  nSource = Src::Area;
  // An empty alias takes whatever area is current when this runs.
  nArea = cAlias.empty() ? engine().current() : engine().areaOf(cAlias);
  WorkArea* w = engine().area(nArea);
  (void)w;
  // The count of a previous source no longer holds, so Len counts again on demand.
  nLen = -1;  // counted when first needed, unless the program sets it first
  // Columns built from text look their expression up again in the new area: a field name there
  // gives its position, anything else 0. Nothing is rebuilt or repainted here.
  for (auto& c : aCols)
    if (!c->cExpr.empty() && w) c->nFieldPos = w->fieldPos(c->cExpr) > 0 ? w->fieldPos(c->cExpr) : 0;
}

void TXBrowse::SetArray(rt::ArrayPtr a) {
  nSource = Src::Array;
  // A null array becomes an empty one; nLen is fixed at the size now, and rawSkip and rawBottom
  // use the smaller of nLen and the array's size, so items added later stay out of reach until
  // nLen is set again.
  aArrayData = a ? a : std::make_shared<rt::Array>();
  nLen = (long long)aArrayData->items.size();
  nArrayAt = 1;
  nRowSel = 1;
  if (hWnd) Refresh();
}

// A file that cannot be opened returns false and leaves the current source untouched. The whole
// file is read into aLines.
bool TXBrowse::SetTextFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  nSource = Src::Text;
  cFile = file;
  aLines.clear();
  std::string line;
  while (std::getline(in, line)) {
    // A trailing carriage return is dropped, so files with CRLF and with LF endings give the same
    // lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    aLines.push_back(line);
  }
  nLen = (long long)aLines.size();
  nArrayAt = 1;
  nRowSel = 1;
  // A browse with no columns gets a single column, which reads the whole line for a text source;
  // Paint widens it to at least the client width.
  if (aCols.empty()) AddCol("", Value(), 0);
  if (hWnd) Refresh();
  return true;
}

// nArrayCol defaults to the column's place, 1-based; a number in data replaces it, and a block or
// any other value becomes bEditValue, returned as it is when it is not a block.
TXBrwColumnPtr TXBrowse::AddCol(const std::string& cHeader, const Value& data, int width, int align,
                                const std::string& cPicture) {
  auto c = std::make_shared<TXBrwColumn>();
  c->cHeader = cHeader;
  c->nWidth = width;
  c->nDataStrAlign = align;
  c->nHeadStrAlign = align;
  c->cEditPicture = cPicture;
  c->oBrw = self<TXBrowse>();
  c->nArrayCol = int(aCols.size()) + 1;
  if (data.isString()) {
    // A field name reads straight from the record; any other text is an expression.
    c->cExpr = data.asString();
    WorkArea* w = engine().area(nArea);
    int pos = w ? w->fieldPos(rt::trimSpaces(c->cExpr)) : 0;
    // A field number is used only for an area source; for arrays and text the string is compiled,
    // and a compile that returns no block leaves the column without one.
    if (nSource == Src::Area && pos > 0) c->nFieldPos = pos;
    else if (rt::BlockPtr blk = rt::compile(c->cExpr)) c->bEditValue = Value(blk);  // a bad text raised EG_SYNTAX
  } else if (data.isNumber()) {
    c->nArrayCol = int(data.asInt());
  } else {
    c->bEditValue = data;
  }
  aCols.push_back(c);
  return c;
}

// Columns are numbered from 1; any other number gives null.
TXBrwColumnPtr TXBrowse::Col(int n) const { return n >= 1 && n <= int(aCols.size()) ? aCols[size_t(n - 1)] : nullptr; }

// Primitive moves on the source; they do not touch the screen.
long TXBrowse::rawSkip(long n) {
  if (n == 0) return 0;
  switch (nSource) {
    case Src::Area: {
      WorkArea* w = engine().area(nArea);
      if (!w) return 0;
      AreaGuard g(nArea);
      long moved = w->skip(n);
      // The skip past the end leaves the area on its end-of-file record, so one step back makes
      // the last real row current again.
      if (n > 0 && w->eof()) w->skip(-1);  // back from the phantom record to the last row
      return moved;
    }
    case Src::Array:
    case Src::Text: {
      long long len = nSource == Src::Text ? (long long)aLines.size() : (aArrayData ? (long long)aArrayData->items.size() : 0);
      len = std::min(len, nLen);
      long long to = std::clamp(nArrayAt + n, 1LL, std::max(1LL, len));
      long moved = long(to - nArrayAt);
      nArrayAt = to;
      return moved;
    }
    default: return 0;
  }
}
void TXBrowse::rawTop() {
  if (nSource == Src::Area) {
    if (WorkArea* w = engine().area(nArea)) {
      AreaGuard g(nArea);
      w->goTop();
    }
  } else {
    nArrayAt = 1;
  }
}
void TXBrowse::rawBottom() {
  if (nSource == Src::Area) {
    if (WorkArea* w = engine().area(nArea)) {
      AreaGuard g(nArea);
      w->goBottom();
    }
  } else {
    long long len = nSource == Src::Text ? (long long)aLines.size() : (aArrayData ? (long long)aArrayData->items.size() : 0);
    // The last row is the smaller of the size and nLen, never below 1.
    nArrayAt = std::max(1LL, std::min(len, nLen));
  }
}
// A bookmark is the record number in an area, 0 at end of file, and the row index otherwise.
long long TXBrowse::rawBook() {
  if (nSource == Src::Area) {
    WorkArea* w = engine().area(nArea);
    return w && !w->eof() ? (long long)w->recno() : 0;
  }
  return nArrayAt;
}
// For areas, values below 1 are ignored; for arrays and text the index is stored unchecked, so
// callers pass one from rawBook or a checked range.
void TXBrowse::rawGoBook(long long bk) {
  if (nSource == Src::Area) {
    WorkArea* w = engine().area(nArea);
    if (w && bk > 0) {
      AreaGuard g(nArea);
      w->goTo(uint32_t(bk));
    }
  } else {
    nArrayAt = bk;
  }
}
// A length of 0 or less counts as empty before the source is asked. An area at end of file is
// moved to its bottom; if that is still end of file there are no rows, and otherwise the current
// record is now the last one.
bool TXBrowse::rawEmpty() {
  if (Len() <= 0) return true;
  switch (nSource) {
    case Src::Area: {
      WorkArea* w = engine().area(nArea);
      if (!w) return true;
      if (w->eof()) {
        AreaGuard g(nArea);
        w->goBottom();
      }
      return w->eof();
    }
    case Src::Array: return !aArrayData || aArrayData->items.empty();
    case Src::Text: return aLines.empty();
    default: return true;
  }
}
long long TXBrowse::rawKeyNo() {
  if (nSource == Src::Area) {
    WorkArea* w = engine().area(nArea);
    if (!w || w->eof()) return 0;
    AreaGuard g(nArea);
    return (long long)w->keyNo();
  }
  return nArrayAt;
}

// ---------------------------------------------------------------- rows
long long TXBrowse::Len() {
  // A negative nLen means not yet counted: an area is counted once by keys, at end of file as 0,
  // and any other source without a count gets 0.
  if (nLen < 0) {
    WorkArea* w = nSource == Src::Area ? engine().area(nArea) : nullptr;
    if (w) {
      AreaGuard g(nArea);
      nLen = w->eof() ? 0 : (long long)w->keyCount();
    } else {
      nLen = 0;
    }
  }
  return nLen;
}
bool TXBrowse::lEmpty() { return rawEmpty(); }
// Both give 0 for an empty list, so the thumb and scripts never read a position that has no row.
long long TXBrowse::KeyNo() { return lEmpty() ? 0 : rawKeyNo(); }
long long TXBrowse::BookMark() { return lEmpty() ? 0 : rawBook(); }

// Heights of a font's text (0 = the default font), measured once per font: the line's ascent and
// descent, and the line with the room the accents of capitals need when it is centred.
struct TextHeights {
  int line = 0, whole = 0;
};
// Heights are cached by font handle in a linear list; past 64 entries the list is emptied and
// filled again from scratch.
static TextHeights textHeights(HGDI f) {
  static std::vector<std::pair<HGDI, TextHeights>> cache;
  for (auto& [h, v] : cache)
    if (h == f) return v;
  HDC dc = CreateCompatibleDC();
  HGDI old = f ? SelectObject(dc, f) : 0;
  // line comes from GetTextHeight, whole from GetTextLineHeight.
  TextHeights th{GetTextHeight(dc), GetTextLineHeight(dc)};
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  if (cache.size() > 64) cache.clear();
  cache.push_back({f, th});
  return th;
}
static int textHeight(HGDI f) { return textHeights(f).line; }

// A row set shorter than the default by its delta still holds its text whole.
int TXBrowse::nDataHeight() {
  if (nRowHeight > 0) return nRowHeight;
  TextHeights th = textHeights(oFont ? oFont->hFont : 0);
  return std::max(th.whole, th.line + 4 + nRowDelta);
}
int TXBrowse::nHeadHeight() {
  if (!lHeader) return 0;
  if (nHeaderHeight > 0) return nHeaderHeight;
  HGDI f = oHeaderFont ? oHeaderFont->hFont : oFont ? oFont->hFont : 0;
  return std::max(4, textHeight(f) + 6 + nHeaderDelta);
}
// Uses the client height once a window exists, else the designed rectangle; a footer takes a
// heading's height. With client 200, heading 19 and rows of 17: 181 / 17 = 10 rows, and never
// fewer than 1.
int TXBrowse::nRowCount() {
  int h = hWnd ? GetCliRect().bottom : nBottom - nTop + 1;
  h -= nHeadHeight();
  if (lFooter) h -= nHeadHeight();
  return std::max(1, h / nDataHeight());
}

// One text per column, read at the source's current position.
std::vector<std::string> TXBrowse::rowTexts() {
  std::vector<std::string> t;
  t.reserve(aCols.size());
  for (auto& c : aCols) t.push_back(c->Text(c->Value()));
  return t;
}

// Rebuilds the visible rows: back nRowSel-1 rows, then forward a screenful.
void TXBrowse::rebuild() {
  // An empty source leaves no rows and puts the selection on the first line.
  aRows.clear();
  if (rawEmpty()) {
    nRowSel = 1;
    return;
  }
  int rows = nRowCount();
  nRowSel = std::clamp(nRowSel, 1, rows);
  long long start = rawBook();
  long up = -rawSkip(-(nRowSel - 1));
  nRowSel = int(up) + 1;
  for (int i = 0; i < rows; ++i) {
    aRows.push_back({rawBook(), rowTexts()});
    // Stops at the last row, so the rows list may be shorter than the screen.
    if (i + 1 < rows && rawSkip(1) != 1) break;
  }
  // Going back to the remembered row leaves the current row as it was before the rebuild.
  rawGoBook(start);
}

// With a highlight bar the thumb shows the current row among all rows. Without one the current
// row is not seen and the thumb shows the rows in view: its position is the top row's, whose
// last place is the last screenful, so that the thumb reaches the bar's end with the last row
// whichever way the rows were scrolled.
void TXBrowse::syncThumb() {
  auto s = VBar();
  long long last = Len(), pos = KeyNo();
  if (!lHighlight) {
    last = std::max(1LL, last - nRowCount() + 1);
    if (pos > 0) pos = std::max(1LL, pos - (nRowSel - 1));
  }
  if (s->nMax != last || s->nMin != 1) s->SetRange(1, last);
  s->SetPos(pos);
}

void TXBrowse::runChange() {
  // Counts every change notice; the block gets the browse as its argument.
  ++nChangeCount;
  if (bChange.isBlock()) bChange.asBlock()->call(std::vector<Value>{Value(rt::ObjectPtr(shared_from_this()))});
}

void TXBrowse::afterMove(long moved) {
  // The rows are always read again, but the change action runs only when the move went somewhere.
  redraw();
  if (moved) runChange();
}

void TXBrowse::redraw() {
  // rebuild comes first because it can change nRowSel, which syncThumb reads.
  rebuild();
  syncThumb();
  Repaint();
}

void TXBrowse::Reset() {
  // For arrays and text, the row is clamped into the current length first, so a list that shrank
  // keeps a valid row; Reset neither repaints nor runs the change action.
  if (nSource != Src::Area) {
    long long len = nSource == Src::Text ? (long long)aLines.size() : (aArrayData ? (long long)aArrayData->items.size() : 0);
    nArrayAt = std::clamp(nArrayAt, 1LL, std::max(1LL, std::min(len, nLen)));
  }
  rebuild();
  syncThumb();
}

long TXBrowse::Skip(long n) {
  if (lEmpty() || n == 0) return 0;
  long moved = rawSkip(n);
  nRowSel = std::clamp(nRowSel + int(moved), 1, nRowCount());
  afterMove(moved);
  return moved;
}

// Moves the rows shown rather than the bar: the current row moves by as many rows as exist beyond
// the screen's edge, up to n, and nRowSel stays, so the same line now shows a later or earlier
// row.
long TXBrowse::ScrollRows(long n) {
  if (lEmpty() || n == 0) return 0;
  long long start = rawBook();
  // how far the rows go on past the screen's last (or first) row, up to n
  long room, below = nRowCount() - nRowSel;
  if (n > 0) room = rawSkip(below) < below ? 0 : rawSkip(n);
  else rawSkip(-(nRowSel - 1)), room = rawSkip(n);
  rawGoBook(start);
  long moved = rawSkip(room);
  afterMove(moved);
  return moved;
}

// A line up or down from the keys, the wheel or the scroll bar's arrows: the current row moves;
// without a highlight bar there is none to see, and the rows shown scroll instead.
long TXBrowse::lineMove(long n) { return lHighlight ? Skip(n) : ScrollRows(n); }

void TXBrowse::PageDown() {
  if (lEmpty()) return;
  int rows = nRowCount();
  long moved = rawSkip(rows);
  // A move shorter than a page reached the end.
  if (moved < rows) {
    nRowSel = rows;  // the last page: the last row at the bottom
  } else {
    // Fewer rows after the new row than the screen holds below its place: it moves down so
    // that the screen stays full.
    long long at = rawBook();
    long below = rawSkip(rows - nRowSel);
    rawGoBook(at);
    nRowSel = std::max(nRowSel, rows - int(below));
  }
  afterMove(moved);
}
void TXBrowse::PageUp() {
  if (lEmpty()) return;
  int rows = nRowCount();
  long moved = rawSkip(-rows);
  // A move shorter than a page reached the top, so the bar goes to the first line.
  if (-moved < rows) nRowSel = 1;
  afterMove(moved);
}
void TXBrowse::GoTop() {
  if (lEmpty()) return;
  long long before = rawBook();
  rawTop();
  nRowSel = 1;
  // The change action runs only when the row differs from the one before.
  afterMove(rawBook() != before);
}
void TXBrowse::GoBottom() {
  if (lEmpty()) return;
  long long before = rawBook();
  rawBottom();
  // rebuild moves the bar up when the list has fewer rows than the screen.
  nRowSel = nRowCount();
  afterMove(rawBook() != before);
}

// Keeps the current row and places it so that the screen is as full as it can be:
// rows above it as far as they exist, and no empty space left below.
void TXBrowse::UpStable() {
  // An empty list clears the rows and the thumb but does not repaint.
  if (lEmpty()) {
    aRows.clear();
    nRowSel = 1;
    syncThumb();
    return;
  }
  // Counts the rows that exist below and above the current one, each up to a screenful, and goes
  // back to the current row after each count.
  int rows = nRowCount();
  long long start = rawBook();
  long below = rawSkip(rows - 1);
  rawGoBook(start);
  long above = -rawSkip(-(rows - 1));
  rawGoBook(start);
  int want = std::max(std::min(nRowSel - 1, int(above)), std::min(int(above), rows - 1 - int(below)));
  nRowSel = want + 1;
  rebuild();
  syncThumb();
}

// Rebuilds and repaints the rows; the change action runs as on every display of the list.
void TXBrowse::Refresh(bool) {
  redraw();
  runChange();
}

// Only invalidates; drawing happens on the next paint message, and false skips erasing because
// Paint fills the whole client area itself.
void TXBrowse::Repaint() {
  if (hWnd) InvalidateRect(hWnd, nullptr, false);
}

void TXBrowse::GoLeft() {
  // Frozen columns never scroll; the first scrolled column follows the selection when it moves
  // left past it.
  if (nColSel > 1) --nColSel;
  if (nColSel > nFreeze && nColSel < nColOffset) nColOffset = nColSel;
  Repaint();
}
void TXBrowse::GoRight() {
  if (nColSel < int(aCols.size())) ++nColSel;
  // bring the column into view when the non-frozen columns overflow
  int width = GetCliRect().right - kBarWidth;
  for (;;) {
    int x = 0;
    for (int i = 1; i <= nFreeze && i <= int(aCols.size()); ++i) x += aCols[size_t(i - 1)]->nWidth;
    for (int i = std::max(nColOffset, nFreeze + 1); i <= nColSel; ++i) x += aCols[size_t(i - 1)]->nWidth;
    // It also stops when the offset has reached the selection or the selection is frozen, so a
    // column wider than the screen cannot loop forever.
    if (x <= width || nColOffset >= nColSel || nColSel <= nFreeze) break;
    ++nColOffset;
  }
  Repaint();
}

bool TXBrowse::GoToKey(long long nKey) {
  if (lEmpty() || nKey < 1) return false;
  bool ok;
  if (nSource == Src::Area) {
    WorkArea* w = engine().area(nArea);
    AreaGuard g(nArea);
    // With an order active the number is a key position; without one it is a record number, and
    // end of file counts as failure.
    ok = w->order() ? w->keyGoto(uint64_t(nKey)) : (w->goTo(uint32_t(nKey)), !w->eof());
  } else {
    long long len = nSource == Src::Text ? (long long)aLines.size() : (long long)aArrayData->items.size();
    // For arrays and text the key is the row index, valid up to the smaller of the size and nLen.
    ok = nKey <= std::min(len, nLen);
    if (ok) nArrayAt = nKey;
  }
  // A found row is placed by UpStable, and the change action runs even when it was already
  // current.
  if (ok) UpStable(), Repaint(), runChange();
  return ok;
}

// For an area any record number from 1 is accepted; for arrays and text an index outside the list
// returns false without moving.
bool TXBrowse::GoToBook(long long bk) {
  if (nSource == Src::Area) {
    if (bk < 1) return false;
    rawGoBook(bk);
  } else {
    long long len = nSource == Src::Text ? (long long)aLines.size() : (aArrayData ? (long long)aArrayData->items.size() : 0);
    if (bk < 1 || bk > len) return false;
    nArrayAt = bk;
  }
  UpStable();
  Repaint();
  runChange();
  return true;
}

// Searches from the top, one row at a time, by the column's value: two strings match once spaces
// are trimmed from both, other values only when exactly equal.
bool TXBrowse::SeekRow(int nCol, const Value& v) {
  auto c = Col(nCol);
  if (!c || lEmpty()) return false;
  long long start = rawBook();
  rawTop();
  do {
    Value x = c->Value();
    if (x.isString() && v.isString() ? rt::trimSpaces(x.asString()) == rt::trimSpaces(v.asString()) : rt::valuesExactEqual(x, v)) {
      // A match stays current, placed as UpStable places it.
      UpStable();
      Repaint();
      runChange();
      return true;
    }
  } while (rawSkip(1) == 1);
  // Without a match the browse returns to where it was and does not repaint.
  rawGoBook(start);
  return false;
}

// Gives a 1-based line, or 0 on the heading or below the rows read: with a 19-pixel heading and
// 17-pixel rows, y 40 gives (21 / 17) + 1 = 2.
int TXBrowse::RowFromPixel(int y) const {
  int hh = const_cast<TXBrowse*>(this)->nHeadHeight();
  if (y < hh) return 0;
  int r = (y - hh) / const_cast<TXBrowse*>(this)->nDataHeight() + 1;
  return r <= int(aRows.size()) ? r : 0;
}
// Frozen columns come first, then the columns from the offset on; columns between them are hidden.
// With one frozen column, offset 3 and 5 columns the order is 1, 3, 4, 5.
std::vector<int> TXBrowse::columnOrder() const {
  std::vector<int> order;
  for (int i = 1; i <= nFreeze && i <= int(aCols.size()); ++i) order.push_back(i);
  for (int i = std::max(nColOffset, nFreeze + 1); i <= int(aCols.size()); ++i) order.push_back(i);
  return order;
}

// Walks the shown order by width and gives the column under x, or 0 past the last one.
int TXBrowse::ColFromPixel(int x) const {
  int px = 0;
  const std::vector<int> order = columnOrder();
  for (int i : order) {
    int w = aCols[size_t(i - 1)]->nWidth;
    if (x >= px && x < px + w) return i;
    px += w;
  }
  return 0;
}

// Reads the texts stored at the last rebuild, not the source, so it shows what is on screen.
std::string TXBrowse::CellText(int r, int c) const {
  if (r < 1 || r > int(aRows.size()) || c < 1 || c > int(aRows[size_t(r - 1)].aText.size())) return "";
  return aRows[size_t(r - 1)].aText[size_t(c - 1)];
}

// An array gives the row value itself, a text source the line, and an area the record number.
Value TXBrowse::SelectedRow() {
  if (lEmpty()) return Value();
  if (nSource == Src::Array) return aArrayData->items[size_t(nArrayAt - 1)];
  if (nSource == Src::Text) return Value(aLines[size_t(nArrayAt - 1)]);
  return Value(rawBook());
}

// Slots out of 1..12 are ignored. Paint reads 3 and 4 for the heading, 5 and 6 for the focused
// selection, 11 and 12 for the unfocused one, and 10 for the footer.
void TXBrowse::SetColorSlot(int nSlot, const Value& clr) {
  if (nSlot < 1 || nSlot > 12) return;
  aClr[nSlot] = clr;
  Repaint();
}
Value TXBrowse::ColorSlot(int nSlot) const { return nSlot >= 1 && nSlot <= 12 ? aClr[nSlot] : Value(); }

// ---------------------------------------------------------------- painting
int TXBrowse::dataWidth() const {
  int w = 0;
  for (auto& c : aCols) w += c->nWidth;
  return w;
}

// Brackets Paint with BeginPaint and EndPaint for a direct call; Paint itself needs the DC they
// provide.
Value TXBrowse::Display() {
  BeginPaint();
  Paint();
  EndPaint();
  return Value(0);
}

Value TXBrowse::Paint() {
  // Without a DC nothing is drawn; nPaints counts the frames that were.
  if (!hDC) return Value(0);
  ++nPaints;
  RECT cli = GetCliRect();
  int width = cli.right - kBarWidth, height = cli.bottom;
  COLORREF text = clrOf(nClrText, 0), pane = clrOf(nClrPane, RGB(255, 255, 255));
  // The whole client area, the bar's strip included, starts in the pane colour, so cells without
  // their own background show it.
  fillSlot(hDC, {0, 0, cli.right, height}, Value((long long)pane), pane);
  SetBkMode(hDC, TRANSPARENT);
  // column widths from the headings when not given
  for (auto& c : aCols)
    if (c->nWidth <= 0) {
      HGDI of = oFont ? SelectObject(hDC, oFont->hFont) : 0;
      size_t n = std::max<size_t>(c->cHeader.size(), 10);
      c->nWidth = GetTextWidth(hDC, std::string(n, 'N')) + 8;
      if (nSource == Src::Text) c->nWidth = std::max(c->nWidth, width);
      if (of) SelectObject(hDC, of);
    }
  const std::vector<int> order = columnOrder();
  int hh = nHeadHeight(), rh = nDataHeight();
  // Line style 3 draws its lines in the button shadow colour; the others use light grey.
  COLORREF grid = nLineStyle == 3 ? GetSysColor(COLOR_BTNSHADOW) : RGB(192, 192, 192);
  HGDI pen = CreatePen(PS_SOLID, 1, grid);
  HGDI oldPen = SelectObject(hDC, pen);
  // Leaves 3 pixels free on each side; alignment 1 centres, 2 right-aligns, and any other value
  // left-aligns.
  auto drawText = [&](const std::string& s, RECT r, int align) {
    r.left += 3, r.right -= 3;
    DrawText(hDC, s, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (align == 1 ? DT_CENTER : align == 2 ? DT_RIGHT : DT_LEFT));
  };
  // heading
  if (lHeader) {
    RECT hr{0, 0, width, hh};
    fillSlot(hDC, hr, aClr[4], GetSysColor(COLOR_BTNFACE));
    SetTextColor(hDC, clrOf(aClr[3], GetSysColor(COLOR_BTNTEXT)));
    HGDI of = (oHeaderFont || oFont) ? SelectObject(hDC, (oHeaderFont ? oHeaderFont : oFont)->hFont) : 0;
    int x = 0;
    for (int i : order) {
      auto& c = aCols[size_t(i - 1)];
      // Cells are clipped at the drawing width, and the loop stops at the first column that
      // reaches it.
      RECT r{x, 0, std::min(x + c->nWidth, width), hh};
      drawText(c->cHeader, r, c->nHeadStrAlign);
      if (l3DLook) Box3D(hDC, {r.left, r.top, r.right - 1, r.bottom - 1}, true, RGB(255, 255, 255), GetSysColor(COLOR_BTNSHADOW));
      else if (nLineStyle) MoveTo(hDC, r.right - 1, 0), LineTo(hDC, r.right - 1, hh);
      x += c->nWidth;
      if (x >= width) break;
    }
    // The line under the heading ends where the last drawn column ends.
    MoveTo(hDC, 0, hh - 1), LineTo(hDC, std::min(x, width), hh - 1);
    if (of) SelectObject(hDC, of);
  }
  // rows
  HGDI of = oFont ? SelectObject(hDC, oFont->hFont) : 0;
  bool focused = hWnd && GetFocus() == hWnd;
  // The unfocused slots fall back to the focused ones when they are nil, and those to the system
  // highlight colours.
  const Value& selBack = focused ? aClr[6] : aClr[12];
  const Value& selFore = focused ? aClr[5] : aClr[11];
  const int markRight = l3DLook ? width - 1 : width;  // inside the 3D frame
  const COLORREF selText = clrOf(selFore.isNil() ? aClr[5] : selFore, GetSysColor(COLOR_HIGHLIGHTTEXT));
  for (size_t ri = 0; ri < aRows.size(); ++ri) {
    int y = hh + int(ri) * rh;
    // Without a highlight no row is drawn as selected.
    bool sel = lHighlight && int(ri) + 1 == nRowSel;
    int x = 0;
    for (int i : order) {
      auto& c = aCols[size_t(i - 1)];
      RECT r{x, y, std::min(x + c->nWidth, width), y + rh};
      if (sel) {
        fillSlot(hDC, r, selBack.isNil() ? aClr[6] : selBack, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(hDC, selText);
      } else {
        // A column's own background is painted only when it is a number; otherwise the pane filled
        // earlier shows.
        if (c->nClrBack.isNumber()) fillSlot(hDC, r, c->nClrBack, pane);
        SetTextColor(hDC, clrOf(c->nClrText, text));
      }
      drawText(aRows[ri].aText[size_t(i - 1)], r, c->nDataStrAlign);
      // Styles 2, 3 and 4 draw the vertical lines, styles 1, 3 and 4 the horizontal ones, and 0
      // draws none.
      if (nLineStyle == 2 || nLineStyle == 3 || nLineStyle == 4) MoveTo(hDC, r.right - 1, y), LineTo(hDC, r.right - 1, y + rh);
      if (nLineStyle == 1 || nLineStyle == 3 || nLineStyle == 4) MoveTo(hDC, r.left, y + rh - 1), LineTo(hDC, r.right, y + rh - 1);
      x += c->nWidth;
      if (x >= width) break;
    }
    // the focus mark, in the 3D look too: a list whose focused and unfocused selections look
    // alike shows by it that the keys go to it
    if (sel && focused) focusFrame(hDC, {0, y, std::min(x, markRight), y + rh}, selText);
  }
  // An empty list with focus still shows a focus frame where the first row would be, in the normal
  // text colour.
  if (focused && aRows.empty() && lHighlight) {
    int w = 0;
    for (int i : order) w += aCols[size_t(i - 1)]->nWidth;
    focusFrame(hDC, {0, hh, w > 0 ? std::min(w, markRight) : markRight, hh + rh}, text);
  }
  // footer
  if (lFooter) {
    // The footer takes a heading's height at the bottom and only gets its background.
    RECT fr{0, height - hh, width, height};
    fillSlot(hDC, fr, aClr[10], GetSysColor(COLOR_BTNFACE));
  }
  if (of) SelectObject(hDC, of);
  SelectObject(hDC, oldPen);
  DeleteObject(pen);
  // The 3D frame is drawn last, over the cells.
  if (l3DLook) Box3D(hDC, {0, 0, width - 1, height - 1}, false, RGB(255, 255, 255), GetSysColor(COLOR_BTNSHADOW));
  return Value(0);
}

// ---------------------------------------------------------------- input
Value TXBrowse::GetDlgCode(int nKey) {
  // The base handler is still called, but its result is replaced, so the dialog passes every key
  // to the browse.
  TControl::GetDlgCode(nKey);
  return Value(DLGC_WANTALLKEYS);
}

Value TXBrowse::KeyDown(int nKey, LPARAM nFlags) {
  // While a cell is being edited, keys that reach the browse are ignored.
  if (oEdit) return Value();
  if (bKeyDown.isBlock()) {
    bKeyDown.asBlock()->call(std::vector<Value>{Value(nKey), Value(nFlags), Value(rt::ObjectPtr(shared_from_this()))});
    // The key block may close the window; with no window left, nothing more is done.
    if (!hWnd) return Value(0);
  }
  switch (nKey) {
    case VK_UP:
      // A beep at either end, when a line move goes nowhere; an empty list stays silent.
      if (!lEmpty() && lineMove(-1) == 0) MsgBeep();
      return Value(0);
    case VK_DOWN:
      if (!lEmpty() && lineMove(1) == 0) MsgBeep();
      return Value(0);
    case VK_PRIOR: PageUp(); return Value(0);
    case VK_NEXT: PageDown(); return Value(0);
    case VK_HOME: GoTop(); return Value(0);
    case VK_END: GoBottom(); return Value(0);
    case VK_LEFT: GoLeft(); return Value(0);
    case VK_RIGHT: GoRight(); return Value(0);
    case VK_RETURN: {
      Value me = Value(rt::ObjectPtr(shared_from_this()));
      // Without an Enter block, Enter acts as a double click, with zero coordinates and flags.
      if (bEnter.isBlock()) bEnter.asBlock()->call(std::vector<Value>{me});
      else if (bLDblClick.isBlock()) bLDblClick.asBlock()->call(std::vector<Value>{Value(0), Value(0), Value(0), me});
      return Value(0);
    }
    default: break;
  }
  // Escape and Tab go to the base handler for the dialog's use; every other key is taken here.
  if (nKey == VK_ESCAPE || nKey == VK_TAB) return TControl::KeyDown(nKey, nFlags);
  return Value(0);
}

Value TXBrowse::KeyChar(int nKey, LPARAM nFlags) {
  // Enter acts on key down, so its character message is dropped here.
  if (nKey == VK_RETURN) return Value(0);  // handled on key down
  if (nKey == VK_ESCAPE || nKey == VK_TAB) return TControl::KeyChar(nKey, nFlags);
  if (bKeyChar.isBlock())
    bKeyChar.asBlock()->call(std::vector<Value>{Value(nKey), Value(nFlags), Value(rt::ObjectPtr(shared_from_this()))});
  return Value(0);
}

// A click makes the row under the pointer current: the record that row shows, also when the
// table changed since the rows were read (a record deleted elsewhere stays the one clicked, not
// the next one still there). Below the last row, the rows are skipped.
void TXBrowse::clickRow(int r) {
  // A click outside the rows, or on the current line, changes nothing.
  if (r <= 0 || r == nRowSel) return;
  if (nSource == Src::Area && r <= int(aRows.size()) && aRows[size_t(r - 1)].nBook > 0) {
    long long before = rawBook();
    rawGoBook(aRows[size_t(r - 1)].nBook);
    nRowSel = r;
    afterMove(rawBook() != before);
    return;
  }
  long moved = rawSkip(r - nRowSel);
  nRowSel += int(moved);
  afterMove(moved);
}

Value TXBrowse::LButtonDown(int nRow, int nCol, int nFlags) {
  // An open edit is saved before the click moves the row.
  if (oEdit) EndEdit(true);
  if (hWnd && GetFocus() != hWnd) kit::SetFocus(hWnd);
  clickRow(RowFromPixel(nRow));
  int c = ColFromPixel(nCol);
  // The column under the pointer becomes the selected one too.
  if (c > 0 && c != nColSel) nColSel = c, Repaint();
  return TControl::LButtonDown(nRow, nCol, nFlags);
}

Value TXBrowse::LDblClick(int nRow, int nCol, int nFlags) {
  // A double click on a shown heading, or on an empty list, does nothing.
  if (nRow < nHeadHeight() && lHeader) return Value(0);
  if (lEmpty()) return Value(0);
  if (bLDblClick.isBlock())
    bLDblClick.asBlock()->call(std::vector<Value>{Value(nRow), Value(nCol), Value(nFlags), Value(rt::ObjectPtr(shared_from_this()))});
  return Value(0);
}

// A right click selects the row under the pointer, without taking the focus, before the
// right-click block runs.
Value TXBrowse::RButtonDown(int nRow, int nCol, int nFlags) {
  clickRow(RowFromPixel(nRow));
  if (bRClicked.isBlock())
    bRClicked.asBlock()->call(std::vector<Value>{Value(nRow), Value(nCol), Value(nFlags), Value(rt::ObjectPtr(shared_from_this()))});
  return Value(0);
}

POINT TXBrowse::ContextPoint() {
  int y = nHeadHeight() + std::max(nRowSel - 1, 0) * nDataHeight() + nDataHeight() / 2;
  int x = 0, first = -1;
  const std::vector<int> order = columnOrder();
  for (int i : order) {
    int w = aCols[size_t(i - 1)]->nWidth;
    if (first < 0) first = w / 2;
    if (i == nColSel) return {x + w / 2, y};
    x += w;
  }
  // When the selected column is not shown, the middle of the first shown column is used; with no
  // columns x is 0.
  return {std::max(first, 0), y};
}

Value TXBrowse::MouseWheel(int, int nDelta, int, int) {
  // 120 units make one notch and each notch moves three lines; part of a notch still counts as
  // one, and a positive delta moves up. A delta of 240 moves six lines up.
  int steps = nDelta / 120;
  if (steps == 0) steps = nDelta > 0 ? 1 : -1;
  lineMove(-steps * 3);
  return Value(0);
}

Value TXBrowse::VScroll(WPARAM wp, LPARAM) {
  switch (LOWORD(wp)) {
    case SB_LINEUP: lineMove(-1); break;
    case SB_LINEDOWN: lineMove(1); break;
    case SB_PAGEUP: PageUp(); break;
    case SB_PAGEDOWN: PageDown(); break;
    case SB_TOP: GoTop(); break;
    case SB_BOTTOM: GoBottom(); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The window's track position is used when a window exists, otherwise the high word of wp.
      long long pos = hWnd ? GetScrollTrackPos(hWnd, true) : HIWORD(wp);
      if (!lHighlight) nRowSel = 1;  // the thumb placed the top row
      if (pos >= 1) GoToKey(pos);
      break;
    }
  }
  return Value(0);
}

Value TXBrowse::ReSize(int nSizeType, int w, int h) {
  Value r = TControl::ReSize(nSizeType, w, h);
  // The number of lines depends on the height, so the rows are read again after a resize.
  if (hWnd) redraw();
  return r;
}

Value TXBrowse::GotFocus(HWND hCtlLost) {
  // Selection colours and the focus frame depend on focus, so gaining it and losing it both
  // repaint.
  Value r = TControl::GotFocus(hCtlLost);
  Repaint();
  return r;
}
Value TXBrowse::LostFocus(HWND hWndGetFocus) {
  Value r = TControl::LostFocus(hWndGetFocus);
  Repaint();
  return r;
}

// ---------------------------------------------------------------- in-place edit
namespace {
// The edit field over a cell: Enter posts, Esc drops; the Alt keys are the browse's, so its
// owner's Alt letters work while a cell is edited.
class TCellEdit : public TWindow {
 public:
  // A weak reference, so the edit field does not keep the browse alive.
  std::weak_ptr<TXBrowse> brw;
  Value HandleEvent(int nMsg, WPARAM wp, LPARAM lp) override {
    // The edit field asks for every key, so Enter and Escape reach it instead of the dialog.
    if (nMsg == WM_GETDLGCODE) return Value(DLGC_WANTALLKEYS);
    if (nMsg == WM_SYSKEYDOWN) {
      if (auto b = brw.lock()) return b->SysKeyDown(int(wp), lp);
    }
    // Enter saves and Escape drops the edit; every other message gets a nil result.
    if (nMsg == WM_KEYDOWN && (wp == VK_RETURN || wp == VK_ESCAPE)) {
      if (auto b = brw.lock()) b->EndEdit(wp == VK_RETURN);
      return Value(0);
    }
    // The character messages for Enter and Escape are swallowed as well.
    if (nMsg == WM_CHAR && (wp == VK_RETURN || wp == VK_ESCAPE)) return Value(0);
    return Value();
  }
};
}  // namespace

bool TXBrowse::EditCell(int nCol, Value bOnPost) {
  auto c = Col(nCol);
  // Needs a window, rows and a selected line among the rows read; an edit already open is closed
  // without saving.
  if (!c || lEmpty() || !hWnd || nRowSel < 1 || nRowSel > int(aRows.size())) return false;
  if (oEdit) EndEdit(false);
  int x = 0;
  // x is summed from the first column up to the edited one.
  for (int i = 1; i < nCol; ++i) x += aCols[size_t(i - 1)]->nWidth;
  int y = nHeadHeight() + (nRowSel - 1) * nDataHeight();
  auto e = std::make_shared<TCellEdit>();
  e->brw = self<TXBrowse>();
  e->oWnd = selfWnd();
  e->nTop = y, e->nLeft = x, e->nBottom = y + nDataHeight() - 1, e->nRight = x + c->nWidth - 1;
  e->nStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
  // The field starts with the cell's text as it is shown, picture applied.
  e->cCaption = CellText(nRowSel, nCol);
  if (oFont) e->oFont = oFont;
  e->Create("EDIT");
  oEdit = e;
  // The post block and column are kept for EndEdit, which reads them when the edit ends.
  bEditPost = bOnPost;
  nEditCol = nCol;
  kit::SetFocus(e->hWnd);
  return true;
}

void TXBrowse::EndEdit(bool lSave) {
  if (!oEdit) return;
  auto e = oEdit;
  // oEdit is cleared before the window goes, so a call that arrives while it is destroyed finds no
  // edit open.
  oEdit.reset();
  // The text is read before the window is destroyed.
  std::string text = GetWindowText(e->hWnd);
  DestroyWindow(e->hWnd);
  if (lSave) {
    // Only a save calls the post block, with the text and the browse; Escape drops the text
    // without calling it.
    if (bEditPost.isBlock()) bEditPost.asBlock()->call(std::vector<Value>{Value(text), Value(rt::ObjectPtr(shared_from_this()))});
    if (nRowSel >= 1 && nRowSel <= int(aRows.size()) && nEditCol >= 1) {
      // the row shows what the post action left in the source
      rebuild();
    }
  }
  // Focus returns to the browse whether the edit was saved or dropped.
  if (hWnd) kit::SetFocus(hWnd);
  Repaint();
}

}  // namespace rb
