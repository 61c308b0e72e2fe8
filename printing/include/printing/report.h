// TReport, the banded report engine, with its parts: line objects (TRLine), columns
// (TRColumn), groups (TRGroup) and the text-file device (TRFile); and the report commands
// RPTBEGIN, RPTADDCOLUMN, RPTADDGROUP, RPTEND.
//
// Usage from a script (actions are code blocks; texts in the program's code page):
//   oRpt := RPTBEGIN({{|| "Egresos"}}, {{|| "Fecha: " + DToC(Date())}}, {{|| "Página " + Str(oRpt:nPage, 3)}},
//                    {oFont1, oFont2}, {oPen1}, .F., , , .F., .T., , , "Egresos", "CENTER", "LEFT", "CENTER")
//   RPTADDCOLUMN({{|| "Placa"}}, {{|| PLACA}}, 10)                                    // title, data, size
//   RPTADDCOLUMN({{|| "Valor"}}, {{|| VALOR}}, 14, "@E 999,999,999.99", .T.)          // totalled
//   RPTADDCOLUMN({{|| "Notas"}}, {{|| NOTAS}}, 30, , , , , , , , .T.)                // memo, wrapped
//   RPTADDGROUP({|| PLACA}, {|| "Vehículo: "}, {|| "Total vehículo"}, , .F.)
//   RPTEND()   // adds the columns and groups to the report
//   oRpt:Activate()   // (for, while, init, end, start page, ... as TReport::Activate)
//
// RPTADDCOLUMN / TRColumn::New arguments, in order:
//   1 aTitle   title actions, one per title line
//   2 aData    data actions, one per data line
//   3 nSize    width in characters of the report's character pattern ("B")
//   4 cPicture picture of numbers and totals ("" = as the value shows itself)
//   5 lTotal   the column is totalled (running page totals, subtotals, grand total)
//   6 bTotalExpr  condition for adding a record to the totals (NIL = always)
//   7 nFont    font number of the data (default 1); titles use the standard font
//   8 cAlign   "LEFT", "RIGHT", "CENTER"; NIL: numbers and totalled columns right, texts left
//   9 lShadow  10 lGrid   11 lMemo (the first data action is a memo wrapped at words to nSize)
//   12 nPen    pen number of the grid (default 1)   13 nCol   fixed left position in pixels (0 = automatic)
// RPTADDGROUP / TRGroup::New arguments: 1 bGroup (key action), 2 bHeader (header text; the key
//   value follows it), 3 bFooter (footer text; the subtotals follow in their columns),
//   4 nFont (default 1), 5 lEject (new page after the group).
// TRFile: character cells 10 per inch across and 6 lines per inch, 80 x 66 cells (widened to
//   the report), CR LF lines, a form feed after each page, rules and grid in code page 437.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/objects.h"
#include "kit/window.h"
#include "printing/printer.h"
#include "rt/object.h"

namespace rb {

class TReport;
using TReportPtr = std::shared_ptr<TReport>;

class TRLine : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  static std::shared_ptr<TRLine> New(std::vector<rt::Value> aLine, TReport* oReport, int nPad);
  void Stabilize();
  void Stabilize(int nTop, int nLeft);
  void Say();
  std::vector<rt::Value> aLine;
  TReport* oReport = nullptr;
  int nPad = 1, nWidth = 0, nHeight = 0, nRow = 0, nCol = 0, nFont = 1;
  std::vector<int> aWidth;
};
using TRLinePtr = std::shared_ptr<TRLine>;

class TRColumn : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  static std::shared_ptr<TRColumn> New(rt::Args a);  // see the argument list above
  std::vector<rt::Value> aTitle, aData;
  int nWidth = 0, nCol = 0, nCalCol = 0, nSize = 10, nPen = 1, nFont = 1;
  int nDataHeight = 0, nTitleHeight = 0, nPad = 0;  // nPad: 1 left, 2 right, 3 centre (0 until stable)
  bool lTotal = false, lTotalExpr = false, lShadow = false, lGrid = false, lMemo = false;
  rt::Value bTotalExpr;
  double nTotal = 0;
  std::string cPicture, cAlign;
  TReport* oReport = nullptr;
  int nIndex = 0;

  int LineCount();                       // lines the current record needs
  void SayData(int nRow, int nCol, int nLine);
  void SayTitle(int nRow, int nCol, int nLine);
  void SayTotal(int nRow, int nCol);
  void Separator(int nRow);
  void Stabilize(int nIndex);
  // The text of data line n of the current record (memo: wrapped line n), as printed.
  std::string DataText(int nLine);
  std::vector<std::string> FitWidth(const std::vector<std::string>& lines);
  std::string Format(const rt::Value& v) const;  // picture, or the value as text
  void SayText(int nRow, int nCol, const std::string& cText, int nFont);

 private:
  std::vector<std::string> memo_;  // wrapped memo of the current record
};
using TRColumnPtr = std::shared_ptr<TRColumn>;

class TRGroup : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  static std::shared_ptr<TRGroup> New(rt::Args a);
  rt::Value bGroup, bHeader, bFooter;
  int nFont = 1;
  bool lEject = false, lNeedStart = true, lHeader = false, lFooter = false;
  int nHeaderHeight = 0, nFooterHeight = 0, nCounter = 0, nIndex = 0;
  std::vector<double> aTotal;
  rt::Value cValue;  // the key of the group being printed
  TReport* oReport = nullptr;

  void Reset();
  void Evaluate();
  bool Check();
  void Header(int nRow);
  void Footer(int nRow);
  void Stabilize(int nIndex);
};
using TRGroupPtr = std::shared_ptr<TRGroup>;

// The text-file device: the same page operations as a printer, in character cells.
class TRFile : public TPrinter {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  static std::shared_ptr<TRFile> New(const std::string& cFile);
  std::string cFile;
  int nWidthChars = 80, nHeightLines = 66;
  bool lWriteError = false;
  void StartPage() override;
  void EndPage() override;
  void End() override;
  void Say(int nRow, int nCol, const std::string& cText, kit::TFontPtr oFont = nullptr, int nWidth = 0,
           rt::Value nClrText = {}, rt::Value nBkMode = {}, rt::Value nPad = {}) override;
  void CharSay(int nRow, int nCol, const std::string& cText) override;
  void Line(int, int, int, int, kit::TPenPtr = nullptr) override {}
  void Box(int, int, int, int, kit::TPenPtr = nullptr) override {}
  void FillRect(const kit::RECT&, kit::TBrushPtr) override {}
  int nVertRes() override { return nHeightLines; }
  int nHorzRes() override { return nWidthChars; }
  int nVertSize() override { return int(nHeightLines * 25.4 / 6); }
  int nHorzSize() override { return int(nWidthChars * 25.4 / 10); }
  int nLogPixelX() override { return 10; }
  int nLogPixelY() override { return 6; }
  int GetTextWidth(const std::string& cText, kit::TFontPtr) override { return int(cText.size()); }
  int GetTextHeight(const std::string&, kit::TFontPtr) override { return 1; }
  void SetLandscape() override {}
  void SetPortrait() override {}
  std::vector<std::string> aPage;  // the page being filled, one text per line
  std::string cOut;                // pages written so far
};
using TRFilePtr = std::shared_ptr<TRFile>;

class TReport : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  ~TReport() override;

  // 1. objects
  TPrinterPtr oDevice;
  TRLinePtr oTitle, oHeader, oFooter;
  kit::TWindowPtr oRptWnd;
  kit::TBrushPtr oShdBrush;
  kit::TPenPtr oPenHorz;
  double nPenHorzWidth = 0;  // width of oPenHorz in device pixels, not rounded
  // 2. lists
  std::vector<TRGroupPtr> aGroups;
  std::vector<TRColumnPtr> aColumns;
  std::vector<kit::TFontPtr> aFont;
  std::vector<int> aCols;
  std::vector<std::vector<rt::Value>> aText, aData;
  std::vector<kit::TPenPtr> aPen;
  std::vector<int> aDataHeight;
  std::vector<long long> aClrText;
  // 3. actions
  rt::Value bFor, bWhile, bInit, bEnd, bStartLine, bEndLine, bStartPage, bEndPage, bStartGroup, bEndGroup, bSkip,
      bStdFont, bPreview, bChange, bPostEnd, bPostPage, bPostGroup, bStartRecord;
  // 4. texts
  std::string cRptFile, cResName, cFile, cName, cPageTotal, cGrandTotal, cCharPattern = "B";
  // 5. numbers
  int nWidth = 0, nHeight = 0, nMargin = 0, nRow = 0, nPage = 0, nMaxTitle = 0, nMaxData = 0, nSeparator = 0,
      nLeftMargin = 0, nRightMargin = 0, nTopMargin = 0, nDnMargin = 0, nTitleRow = 0, nBottomRow = 0,
      nStdLineHeight = 0, nRptWidth = 0, nLogPixX = 0, nLogPixY = 0, nFirstdrow = 0, nLastdrow = 0,
      nTitleHeight = 0, nCounter = 0, nTotalLine = 2, nGroupLine = 1, nTitleUpLine = 2, nTitleDnLine = 2;
  long long nClrShadow = 12632256;
  int nDataLine = 0;
  // 6.
  long long hOldRes = 0;
  // 7. flags
  bool lSummary = false, lTotal = false, lFinish = false, lStable = false, lGroup = false, lPrinter = false,
       lScreen = false, lFirstRow = true, lCreated = false, lBreak = false, lShadow = false, lGrid = false,
       lJoin = false, lSeparator = false, lAutoLand = true, lIsNarrow = false, lBoxOnTotal = false,
       lNoCancel = false, lPageTotal = true;
  // 8.
  int nMemoLines = 0, nStretchCol = 0;
  // 9. Cargo: rt::Object::cargo

  // New(title lines, header lines, footer lines, fonts, pens, summary, report file, resource name,
  //     to printer, to preview, text file, device, report name, title/header/footer alignment)
  static TReportPtr New(rt::Args a);
  void Init(rt::Args a);
  void AddColumn(TRColumnPtr oColumn);
  void DelColumn(int n);
  void InsColumn(TRColumnPtr oColumn, int n);
  void AddGroup(TRGroupPtr oGroup);
  void DelGroup(int n);
  void Activate(rt::Args a);
  void Stabilize();
  void Play();
  void Skip(int n = 1);
  void Init();
  void End();
  void StartLine(int nHeight = -1, bool lSeparator = false);
  void EndLine(int nHeight = -1);
  void StartGroup(int n);
  void EndGroup(int n);
  void StartPage();
  void ShowPage();  // the page number in the progress dialog
  void EndPage();
  bool NeedNewPage() const { return nRow >= nBottomRow; }
  void NewLine(int nHeight = -1);
  void BackLine(int n = 1);
  void Margin(double nValue = 0.2, int nSide = 1, int nScale = 1);
  double PhyWidth(int nUnit = 1);
  double PhyHeight(int nUnit = 1);
  // 7.107
  void ColTitle();
  void TotalLine(rt::Value nType = {}, int nPosition = 0);
  void PageTotal();
  void Grid(int nHeight = -1, rt::Value nRow = {}, unsigned char cChar = 0xB3);
  void Separator(int nPen = 1, rt::Value nRow = {});
  void Shadow(int nHeight);
  void Say(rt::Args a);  // (column, value, font, alignment, row)
  void SayBitmap(rt::Args a);
  void Box(rt::Args a);
  void Line(rt::Args a);
  void SetPenColor(rt::Value nColor);
  void SetTxtColor(rt::Value nColor, int nFont = 1);
  void SetShdColor(long long nColor);
  void CellView();

  // helpers
  bool TextForm() const;       // output to the text-file device
  int StdFont() ;              // bStdFont as a valid font number
  kit::TFontPtr Font(int n);   // aFont[n], n outside: font 1
  bool evalGuarded(int guard, const rt::Value& action, const rt::Value& arg);
  bool whileHolds();
  bool forHolds();
  void printCp437(int row, int col, const std::string& bytes);
  bool lDeviceFailed() const { return oDevice && oDevice->lCancel; }

 private:
  bool guards_[7] = {};  // page start, page end, line start, line end, group start, group end, change
};

// RPTBEGIN (the sixteen New arguments), RPTADDCOLUMN, RPTADDGROUP, RPTEND.
TReportPtr rptBegin(rt::Args a);
TRColumnPtr rptAddColumn(rt::Args a);
TRGroupPtr rptAddGroup(rt::Args a);
void rptEnd();
TReportPtr currentReport();

// The error-log printout: IMPERROR's report (title, lines of at most 65 characters).
void printErrorReport(const std::string& title, const std::vector<std::string>& lines);
void registerReportFunctions();

// Test hooks: the progress dialog is not shown (Play runs at once) and the "report too wide"
// question is answered by the hook.
void setReportQuietForTests(bool quiet);
using WideQuestionHook = std::function<bool()>;
WideQuestionHook setWideQuestionHook(WideQuestionHook h);

}  // namespace rb
