// TXBrowse: a grid of rows over a work area (current order, scope and filter), an array of
// rows or a text file. Rows are reached by skipping from the current row, so only the
// visible rows are ever read; the program sets the logical length (key count, array
// length) that drives the vertical scroll bar.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/control.h"

namespace rb {

class TXBrowse;
using TXBrowsePtr = std::shared_ptr<TXBrowse>;

// One column: heading, data (field, expression text or action), look.
class TXBrwColumn : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }

  std::string cHeader;
  rt::Value bEditValue;     // action giving the cell value (array browses: NIL = element nArrayCol)
  std::string cExpr;        // field name or expression text the action was made from
  int nArrayCol = 0;        // array browses: the element of the row shown
  int nWidth = 0;           // pixels (0 = from the heading and data width)
  int nDataStrAlign = 0;    // 0 left, 1 centre, 2 right
  int nHeadStrAlign = 0;
  std::string cEditPicture;
  rt::Value nClrText, nClrBack;  // NIL: the browse's colours
  bool lEditable = false;

  std::weak_ptr<TXBrowse> oBrw;
  int nFieldPos = 0;  // table browses: the field read straight from the record (0 = expression)

  rt::Value Value();        // the cell value on the browse's current row
  std::string Text(const rt::Value& v) const;  // dates "dd-mm-yyyy", pictures applied
};
using TXBrwColumnPtr = std::shared_ptr<TXBrwColumn>;

// A window's own vertical scroll bar as the program reaches it (oVScroll): range and thumb.
class TBrwScroll : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  HWND hOwner = 0;
  long long nMin = 1, nMax = 0, nPos = 1;
  void SetRange(long long mn, long long mx);
  void SetPos(long long n);
  long long GetPos() const { return nPos; }
  // The browse's window exists: the range and position kept so far go to its scroll bar.
  void Attach(HWND h);
};

class TXBrowse : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  TXBrowse();
  ~TXBrowse() override;

  enum class Src { None, Area, Array, Text };

  // ---- source ----
  Src nSource = Src::None;
  int nArea = 0;                 // work area number of a table browse
  rt::ArrayPtr aArrayData;       // array browse rows (each an array, or a single value)
  std::vector<std::string> aLines;  // text-file browse
  long long nArrayAt = 1;        // current row of an array or text browse (1-based)
  long long nLen = 0;            // logical length set by the program (-1: not yet counted)
  long long Len();               // nLen, counting the keys of a table browse when not set
  std::string cFile;

  // ---- columns ----
  std::vector<TXBrwColumnPtr> aCols;
  int nColSel = 1;     // current column (1-based)
  int nFreeze = 0;     // leading columns that never scroll sideways
  int nColOffset = 1;  // first non-frozen column shown

  // ---- rows on screen ----
  int nRowSel = 1;  // screen row of the current row (1-based)
  struct Row {
    long long nBook = 0;  // record number or array index
    std::vector<std::string> aText;
  };
  std::vector<Row> aRows;  // the visible rows, rebuilt by Refresh

  // ---- actions ----
  rt::Value bChange;  // run on a change of row and each time the rows are displayed
  rt::Value bEnter;   // Enter key (NIL: bLDblClick)
  // bLDblClick, bKeyDown, bKeyChar, bRClicked come from TWindow.

  // ---- look ----
  bool lHeader = true, lFooter = false, lHScroll = false, lVScroll = true, lHighlight = true;
  bool lColMovable = false, lRecordSelector = false;
  int nLineStyle = 4;           // 0 none, 1 horizontal, 2 vertical, 3 both raised, 4 both flat (grey)
  int nRowHeight = 0;           // 0: from the font (plus nRowDelta)
  int nRowDelta = 0, nHeaderDelta = 0;
  int nHeaderHeight = 0;        // 0: from the font (plus nHeaderDelta)
  rt::Value aClr[13];           // colour slots 1..12: a number or a two-colour gradient {from, to}
  kit::TFontPtr oHeaderFont;

  // ---- construction ----
  // A table browse (pixels) over the current work area, or cAlias when given; SetArray and
  // SetTextFile turn it into an array or text-file browse.
  static TXBrowsePtr New(int nTop, int nLeft, int nWidth, int nHeight, TWindowPtr oWnd, const std::string& cAlias = "");
  void NewInit(int nTop, int nLeft, int nWidth, int nHeight, TWindowPtr oWnd, const std::string& cAlias);
  // A browse taken from a dialog resource control id.
  static TXBrowsePtr ReDefine(long long nId, TWindowPtr oWnd, const std::string& cAlias = "");
  void Initiate(HWND hDlg) override;

  void SetArea(const std::string& cAlias);  // "" = the current work area
  void SetArray(rt::ArrayPtr a);            // binds and recounts (nLen = row count)
  bool SetTextFile(const std::string& file);  // one row per line; false when unreadable

  TXBrwColumnPtr AddCol(const std::string& cHeader, const rt::Value& data, int nWidth = 0, int nAlign = 0,
                        const std::string& cPicture = "");
  TXBrwColumnPtr Col(int n) const;  // 1-based, nullptr outside

  // ---- navigation ----
  void Reset();
  long Skip(long n);  // moves the current row; answers how far it moved
  // Moves the rows shown by n lines, the current row keeping its place on the screen and
  // nothing shown past the first or last row; answers how far they moved.
  long ScrollRows(long n);
  void GoUp() { Skip(-1); }
  void GoDown() { Skip(1); }
  void PageUp();
  void PageDown();
  void GoTop();
  void GoBottom();
  void UpStable();
  void Refresh(bool lFull = true) override;  // also runs bChange (the list is displayed)
  void Repaint();
  void GoLeft();
  void GoRight();
  bool GoToKey(long long nKey);         // position on the key position (table) or row (array)
  bool GoToBook(long long nBook);       // position on a record number / array index
  bool SeekRow(int nCol, const rt::Value& v);  // first row whose column equals v (from the top)
  int nRowCount();                      // rows that fit on screen
  int RowFromPixel(int y) const;        // 0 = header / outside
  int ColFromPixel(int x) const;        // 0 = outside
  long long KeyNo();                    // key position of the current row (1-based, 0 empty)
  long long BookMark();                 // record number / array index of the current row
  bool lEmpty();                        // no rows to show
  std::string CellText(int nRow, int nCol) const;  // a visible row's text ("" outside)
  rt::Value SelectedRow();              // array browses: the current row; tables: the record number

  // ---- look ----
  void SetColorSlot(int nSlot, const rt::Value& clr);
  rt::Value ColorSlot(int nSlot) const;
  int nDataHeight();
  int nHeadHeight();

  // ---- in-place edit of one cell ----
  // Opens an edit field over the current row's cell; Enter runs bOnPost(value) and redraws,
  // Esc drops it. Answers false when there is nothing to edit.
  bool EditCell(int nCol, rt::Value bOnPost);
  void EndEdit(bool lSave);
  std::shared_ptr<TWindow> oEdit;
  rt::Value bEditPost;
  int nEditCol = 0;

  // ---- window ----
  rt::Value Display() override;
  rt::Value Paint() override;
  rt::Value EraseBkGnd(HDC) override { return rt::Value(1); }
  rt::Value KeyDown(int nKey, LPARAM nFlags) override;
  rt::Value KeyChar(int nKey, LPARAM nFlags) override;
  rt::Value GetDlgCode(int nKey) override;
  rt::Value LButtonDown(int nRow, int nCol, int nFlags) override;
  rt::Value LDblClick(int nRow, int nCol, int nFlags) override;
  rt::Value RButtonDown(int nRow, int nCol, int nFlags) override;
  kit::POINT ContextPoint() override;  // the current cell
  rt::Value MouseWheel(int nKeys, int nDelta, int nX, int nY) override;
  rt::Value VScroll(WPARAM wp, LPARAM lp) override;
  rt::Value ReSize(int nSizeType, int nWidth, int nHeight) override;
  rt::Value GotFocus(HWND hCtlLost) override;
  rt::Value LostFocus(HWND hWndGetFocus) override;
  std::string cToChar(const std::string& cClass = "") override { return TControl::cToChar(cClass.empty() ? "TXBROWSE" : cClass); }

  std::shared_ptr<TBrwScroll> VBar();
  int nChangeCount = 0;  // how often bChange ran (diagnostics)
  int nPaints = 0;       // how often the rows were painted (diagnostics)

 private:
  long rawSkip(long n);
  void rawTop();
  void rawBottom();
  long long rawBook();
  void rawGoBook(long long b);
  bool rawEmpty();
  long long rawKeyNo();
  void rebuild();
  void afterMove(long moved);
  long lineMove(long n);
  void clickRow(int r);  // the screen row clicked becomes current
  void redraw();
  void runChange();
  void syncThumb();
  std::vector<std::string> rowTexts();
  int dataWidth() const;
  std::vector<int> columnOrder() const;  // the columns shown, left to right
};

void registerBrowseFunctions();

}  // namespace rb
