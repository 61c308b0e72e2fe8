// TReport, its column, group and line objects, and the text-file device.
#include "printing/report.h"
#include "state.h"

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <ctime>

#include "kit/dialog.h"
#include "kit/gdi.h"
#include "kit/services.h"
#include "print/printers.h"
#include "printing/preview.h"
#include "rt/clock.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "rt/text.h"
#include "rt/vars.h"

using rt::Args;
using rt::Value;

namespace rb {

namespace {
// When set, Activate runs Play directly without the progress dialog.
bool g_quiet = false;
// When set, answers the too-wide question in Stabilize in place of the yes/no box.
WideQuestionHook g_wideHook;
// The report made by rptBegin, held weakly so it ends when its owner drops it.
std::weak_ptr<TReport> g_current;
// Columns and groups made after rptBegin. They are attached to the current report only in rptEnd.
std::vector<TRColumnPtr> g_pendingCols;
std::vector<TRGroupPtr> g_pendingGroups;

// Indices into guards_, each keeping one report block from running inside itself.
enum Guard { GPageStart, GPageEnd, GLineStart, GLineEnd, GGroupStart, GGroupEnd, GChange };

Value eval(const Value& b, std::vector<Value> args = {}) {
  // Non-blocks come back unchanged, so any report field can hold a constant or a block.
  if (!b.isBlock()) return b;
  return b.asBlock()->call(Args(args));
}
std::string textOf(const Value& v) {
  // Nil becomes an empty string; other non-strings use their display form.
  if (v.isString()) return v.asString();
  if (v.isNil()) return {};
  return rt::displayForm(v);
}
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
std::string ltrim(std::string s) {
  size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(i);
}
// Maps names to 1 left, 2 right and 3 centre, the codes TRLine::Say reads; anything else gives
// def.
int alignCode(const Value& v, int def) {
  if (!v.isString()) return def;
  std::string a = rt::upper(v.asString());
  if (a == "LEFT") return 1;
  if (a == "RIGHT") return 2;
  if (a == "CENTER" || a == "CENTERED") return 3;
  return def;
}
std::vector<Value> listOf(const Value& v) {
  // An array gives its items, nil gives nothing, and any other value becomes a one-item list.
  if (v.isArray() && v.asArray()) return v.asArray()->items;
  if (v.isNil()) return {};
  return {v};
}
}  // namespace

// ================================================================ TRLine
rt::ClassInfo& TRLine::ci() {
  // The script-visible fields and methods are registered once; later calls reuse the same class
  // info.
  static rt::ClassDef<TRLine> d("TRLINE");
  static bool done = false;
  if (!done) {
    done = true;
    d.var("nWidth", &TRLine::nWidth).var("nHeight", &TRLine::nHeight).var("nRow", &TRLine::nRow).var("nCol", &TRLine::nCol)
        .var("nPad", &TRLine::nPad)
        .method("Say", [](TRLine& s, Args) { s.Say(); return Value(); });
  }
  return d.info();
}
std::shared_ptr<TRLine> TRLine::New(std::vector<Value> aLine, TReport* r, int pad) {
  // The report pointer is raw; the report owns its lines and must outlive them.
  auto l = std::make_shared<TRLine>();
  l->aLine = std::move(aLine);
  l->oReport = r;
  l->nPad = pad;
  return l;
}
void TRLine::Stabilize() {
  auto& r = *oReport;
  // The line is measured in the standard font. Its height is line count × "B" height, and its
  // width is that of the widest trimmed text. Blocks are evaluated now, so widths reflect their
  // values at Stabilize time.
  nFont = r.StdFont();
  auto f = r.Font(nFont);
  int h = r.oDevice->GetTextHeight("B", f);
  nHeight = h * int(aLine.size());
  nWidth = 0;
  aWidth.clear();
  for (auto& a : aLine) {
    int w = r.oDevice->GetTextWidth(rtrim(textOf(eval(a))), f);
    aWidth.push_back(w);
    nWidth = std::max(nWidth, w);
  }
}
void TRLine::Stabilize(int nTop, int nLeft) { nRow = nTop, nCol = nLeft; }
// Each line is evaluated again when drawn. nPad 2 right-aligns it within nRptWidth starting at
// nCol, and 3 centres it there. For example, with nCol 300, nRptWidth 4000 and a text width of
// 1000, centring draws at 1800.
void TRLine::Say() {
  auto& r = *oReport;
  auto f = r.Font(nFont);
  int h = r.oDevice->GetTextHeight("B", f);
  int row = nRow;
  for (auto& a : aLine) {
    std::string t = rtrim(textOf(eval(a)));
    int w = r.oDevice->GetTextWidth(t, f);
    int col = nCol;
    if (nPad == 2) col = nCol + r.nRptWidth - w;
    else if (nPad == 3) col = nCol + (r.nRptWidth - w) / 2;
    // Uses the text colour of the line's font; nFont comes from StdFont, so it is in range.
    r.oDevice->Say(row, std::max(0, col), t, f, 0, Value(r.aClrText.empty() ? 0LL : r.aClrText[size_t(nFont - 1)]));
    row += h;
  }
}

// ================================================================ TRColumn
rt::ClassInfo& TRColumn::ci() {
  static rt::ClassDef<TRColumn> d("TRCOLUMN");
  static bool done = false;
  if (!done) {
    done = true;
    d.var("nWidth", &TRColumn::nWidth).var("nCol", &TRColumn::nCol).var("nCalCol", &TRColumn::nCalCol)
        .var("nSize", &TRColumn::nSize).var("nPen", &TRColumn::nPen).var("nFont", &TRColumn::nFont)
        .var("lTotal", &TRColumn::lTotal).var("lTotalExpr", &TRColumn::lTotalExpr).var("bTotalExpr", &TRColumn::bTotalExpr)
        .var("nTotal", &TRColumn::nTotal).var("lShadow", &TRColumn::lShadow).var("lGrid", &TRColumn::lGrid)
        .var("lMemo", &TRColumn::lMemo).var("nDataHeight", &TRColumn::nDataHeight)
        .var("nTitleHeight", &TRColumn::nTitleHeight).var("cPicture", &TRColumn::cPicture);
  }
  return d.info();
}
std::shared_ptr<TRColumn> TRColumn::New(Args a) {
  // Arguments in order: titles, data, width in characters (at least 1, default 10), picture, total
  // flag, total condition, font, alignment, shadow, grid, memo, pen, fixed column position.
  auto c = std::make_shared<TRColumn>();
  c->aTitle = listOf(a[0]);
  c->aData = listOf(a[1]);
  c->nSize = a[2].isNumber() ? std::max(1, int(a[2].asInt())) : 10;
  c->cPicture = a[3].isString() ? a[3].asString() : "";
  c->lTotal = a[4].asBool();
  c->bTotalExpr = a[5];
  c->lTotalExpr = a[5].isBlock();
  c->nFont = a[6].isNumber() ? int(a[6].asInt()) : 1;
  c->cAlign = a[7].isString() ? rt::upper(a[7].asString()) : "";
  c->lShadow = a[8].asBool();
  c->lGrid = a[9].asBool();
  c->lMemo = a[10].asBool();
  c->nPen = a[11].isNumber() ? int(a[11].asInt()) : 1;
  c->nCol = a[12].isNumber() ? int(a[12].asInt()) : 0;
  return c;
}
std::string TRColumn::Format(const Value& v) const {
  // A number with a picture is transformed. A number without one uses its display form with
  // leading blanks removed. Anything else is right-trimmed text.
  if (v.isNumber() && !cPicture.empty()) return rt::transform(v, cPicture);
  if (v.isNumber()) return ltrim(rt::displayForm(v));
  return rtrim(textOf(v));
}
int TRColumn::LineCount() {
  // A memo column wraps its first data value to nSize characters, then recuts the lines by pixel
  // width, giving at least one line. Other columns have one line per data entry. memo_ is rebuilt
  // for each record.
  memo_.clear();
  if (lMemo && !aData.empty()) {
    memo_ = FitWidth(rt::wrapLines(textOf(eval(aData[0])), std::max(1, nSize)));
    return std::max(1, int(memo_.size()));
  }
  return int(aData.size());
}
// Lines of nSize characters that are still wider than the column (wide capitals) are cut again
// at their last blank that fits, or at the last character that fits.
std::vector<std::string> TRColumn::FitWidth(const std::vector<std::string>& lines) {
  auto& r = *oReport;
  // With no device or no width yet, the lines are returned unchanged.
  if (!r.oDevice || nWidth <= 0) return lines;
  auto f = r.Font(nFont);
  std::vector<std::string> out;
  for (std::string rest : lines) {
    bool cut = false;
    while (r.oDevice->GetTextWidth(rtrim(rest), f) > nWidth) {
      size_t n = rest.size();
      while (n > 1 && r.oDevice->GetTextWidth(rtrim(rest.substr(0, n)), f) > nWidth) --n;
      // A blank at position 0 is ignored, so the cut never produces an empty first part.
      size_t blank = rest.rfind(' ', n);
      size_t at = blank != std::string::npos && blank > 0 ? blank : n;
      out.push_back(rtrim(rest.substr(0, at)));
      rest = rest.substr(at);
      while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      cut = true;
    }
    // A line that was never cut is kept even when empty; an empty remainder after cuts is dropped.
    if (!cut || !rest.empty()) out.push_back(rest);
  }
  return out;
}
std::string TRColumn::DataText(int n) {
  // n is 1-based; out of range gives an empty text.
  if (lMemo) return n >= 1 && size_t(n) <= memo_.size() ? rtrim(memo_[size_t(n - 1)]) : "";
  if (n < 1 || size_t(n) > aData.size()) return "";
  return Format(eval(aData[size_t(n - 1)]));
}
void TRColumn::SayText(int row, int col, const std::string& t, int font) {
  auto& r = *oReport;
  if (t.empty()) return;
  auto f = r.Font(font);
  // Alignment codes here are 2 right and 3 centre within nWidth; any other value draws at col.
  int x = col;  // left: no need to measure
  if (nPad == 2) x = col + nWidth - r.oDevice->GetTextWidth(t, f);
  else if (nPad == 3) x = col + (nWidth - r.oDevice->GetTextWidth(t, f)) / 2;
  // The colour index falls back to font 1, matching the fallback in Font.
  int fi = font >= 1 && size_t(font) <= r.aFont.size() ? font : 1;
  r.oDevice->Say(row, std::max(0, x), t, f, 0, Value(r.aClrText.empty() ? 0LL : r.aClrText[size_t(fi - 1)]));
}
void TRColumn::SayData(int row, int col, int line) { SayText(row, col, DataText(line), nFont); }
void TRColumn::SayTitle(int row, int col, int line) {
  if (line < 1 || size_t(line) > aTitle.size()) return;
  SayText(row, col, rtrim(textOf(eval(aTitle[size_t(line - 1)]))), oReport->StdFont());
}
void TRColumn::SayTotal(int row, int col) {
  // Prints the column's running total in its own format, only for totalled columns.
  if (!lTotal) return;
  SayText(row, col, Format(Value::num(nTotal, cPicture.empty() ? 2 : 0)), nFont);
}
void TRColumn::Separator(int row) {
  auto& r = *oReport;
  // The rule sits two pen widths below row and reaches half a separator past each side, so
  // adjacent columns' rules meet.
  double pw = r.nPenHorzWidth;
  r.oDevice->Line(row + int(2 * pw), nCalCol - r.nSeparator / 2, row + int(2 * pw), nCalCol + nWidth + r.nSeparator / 2,
                  r.oPenHorz);
}
void TRColumn::Stabilize(int index) {
  auto& r = *oReport;
  nIndex = index;
  if (nFont < 1 || size_t(nFont) > r.aFont.size()) nFont = 1;
  auto df = r.Font(nFont), sf = r.Font(r.StdFont());
  std::string pattern;
  // The width is the larger of cCharPattern repeated nSize times in the data font and the widest
  // title in the standard font. For example, nSize 10 with a pattern width of 40 gives 400; a
  // title of 520 raises it to 520.
  for (int i = 0; i < nSize; ++i) pattern += r.cCharPattern;
  nWidth = r.oDevice->GetTextWidth(pattern, df);
  for (auto& t : aTitle) nWidth = std::max(nWidth, r.oDevice->GetTextWidth(rtrim(textOf(eval(t))), sf));
  nDataHeight = r.oDevice->GetTextHeight("B", df);
  nTitleHeight = r.oDevice->GetTextHeight("B", sf);
  // The codes are 1 left, 2 right, 3 centre.
  nPad = cAlign == "LEFT" ? 1 : cAlign == "RIGHT" ? 2 : cAlign == "CENTER" || cAlign == "CENTERED" ? 3 : 0;
  if (!nPad) {
    // Without an explicit alignment, a column is right-aligned when it is totalled, its picture
    // holds a "9", or its first value is a number. That value is checked only while records
    // remain. Memo columns are always left-aligned.
    bool numeric = lTotal || cPicture.find('9') != std::string::npos;
    if (!numeric && !lMemo && !aData.empty() && r.whileHolds()) numeric = eval(aData[0]).isNumber();
    nPad = numeric && !lMemo ? 2 : 1;
  }
}

// ================================================================ TRGroup
rt::ClassInfo& TRGroup::ci() {
  // aTotal is exposed as a read-only property that builds a fresh array on each read.
  static rt::ClassDef<TRGroup> d("TRGROUP");
  static bool done = false;
  if (!done) {
    done = true;
    d.var("bGroup", &TRGroup::bGroup).var("bHeader", &TRGroup::bHeader).var("bFooter", &TRGroup::bFooter)
        .var("lEject", &TRGroup::lEject).var("nCounter", &TRGroup::nCounter).var("cValue", &TRGroup::cValue)
        .prop("aTotal", [](TRGroup& g) {
          std::vector<Value> v;
          for (double t : g.aTotal) v.push_back(Value(t));
          return Value::array(v);
        });
  }
  return d.info();
}
std::shared_ptr<TRGroup> TRGroup::New(Args a) {
  // Arguments in order: group expression, header, footer, font number, eject flag.
  auto g = std::make_shared<TRGroup>();
  g->bGroup = a[0];
  g->bHeader = a[1];
  g->bFooter = a[2];
  g->nFont = a[3].isNumber() ? int(a[3].asInt()) : 1;
  g->lEject = a[4].asBool();
  return g;
}
void TRGroup::Reset() {
  // Totals restart at zero, one per report column. cValue captures the group value of the current
  // record, or nil when no record is left.
  nCounter = 0;
  aTotal.assign(oReport ? oReport->aColumns.size() : 0, 0.0);
  cValue = oReport && oReport->whileHolds() ? eval(bGroup) : Value();
}
// Counts the records printed in the current group.
void TRGroup::Evaluate() { ++nCounter; }
bool TRGroup::Check() {
  // Running out of records counts as a change, so every group ends at the end of the data.
  if (!oReport->whileHolds()) return true;
  return !rt::valuesExactEqual(eval(bGroup), cValue);
}
void TRGroup::Header(int row) {
  auto& r = *oReport;
  if (r.aColumns.empty()) return;
  // The header text is followed by the group's current value and drawn at the first column's
  // position.
  std::string t = rtrim(textOf(eval(bHeader))) + " " + rtrim(textOf(cValue));
  r.oDevice->Say(row, r.aColumns[0]->nCalCol, t, r.Font(nFont), 0, Value(r.aClrText[size_t(nFont - 1)]));
}
void TRGroup::Footer(int row) {
  auto& r = *oReport;
  if (r.aColumns.empty()) return;
  // The footer text is followed by each totalled column's group total, printed in its own column.
  std::string t = rtrim(textOf(eval(bFooter)));
  if (!t.empty()) r.oDevice->Say(row, r.aColumns[0]->nCalCol, t, r.Font(nFont), 0, Value(r.aClrText[size_t(nFont - 1)]));
  for (size_t i = 0; i < r.aColumns.size() && i < aTotal.size(); ++i) {
    auto& c = r.aColumns[i];
    if (!c->lTotal) continue;
    c->SayText(row, c->nCalCol, c->Format(Value::num(aTotal[i], c->cPicture.empty() ? 2 : 0)), c->nFont);
  }
}
void TRGroup::Stabilize(int index) {
  auto& r = *oReport;
  nIndex = index;
  if (nFont < 1 || size_t(nFont) > r.aFont.size()) nFont = 1;
  lHeader = bHeader.isBlock() || bHeader.isString();
  // A footer line is kept whenever the report has totals, even without footer text.
  lFooter = bFooter.isBlock() || bFooter.isString() || r.lTotal;
  nHeaderHeight = nFooterHeight = r.oDevice->GetTextHeight("B", r.Font(nFont));
}

// ================================================================ TRFile
rt::ClassInfo& TRFile::ci() {
  // TRFile is registered as a subclass of TPrinter's class info.
  static rt::ClassDef<TRFile> d("TRFILE", &TPrinter::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("cFile", &TRFile::cFile);
  }
  return d.info();
}
// A text device measured in character cells. Pages are built as lines in memory, added to cOut,
// and written to cFile by End.
std::shared_ptr<TRFile> TRFile::New(const std::string& file) {
  auto f = std::make_shared<TRFile>();
  f->cFile = file;
  f->cDocument = file;
  f->hDC = 1;  // a device that is there: every page operation works on the text pages
  f->lMeta = false;
  return f;
}
void TRFile::StartPage() {
  ++nPage;
  // Each page starts with nHeightLines empty lines; Say grows the page when a row lies beyond
  // them.
  aPage.assign(size_t(nHeightLines), std::string());
}
void TRFile::Say(int row, int col, const std::string& t, kit::TFontPtr, int, Value, Value, Value pad) {
  // Positions are characters; negative positions are dropped.
  if (row < 0 || col < 0) return;
  int align = pad.isNumber() ? int(pad.asInt()) : nPad;
  // Alignment 1 makes the text end at col and 2 centres it. For example, "abc" at col 5 on the
  // line "xy" gives "xy   abc".
  if (align == 1) col = std::max(0, col - int(t.size()));
  else if (align == 2) col = std::max(0, col - int(t.size()) / 2);
  if (size_t(row) >= aPage.size()) aPage.resize(size_t(row) + 1);
  std::string& line = aPage[size_t(row)];
  if (line.size() < size_t(col) + t.size()) line.resize(size_t(col) + t.size(), ' ');
  line.replace(size_t(col), t.size(), t);
}
// Rows and columns are 1-based here.
void TRFile::CharSay(int row, int col, const std::string& t) { Say(std::max(row - 1, 0), std::max(col - 1, 0), t); }
void TRFile::EndPage() {
  // Trailing blank lines are dropped, each line is right-trimmed and ends in CRLF, and a form feed
  // closes the page.
  size_t last = aPage.size();
  while (last > 0 && rtrim(aPage[last - 1]).empty()) --last;
  for (size_t i = 0; i < last; ++i) cOut += rtrim(aPage[i]) + "\r\n";
  cOut += "\f";
  aPage.clear();
}
void TRFile::End() {
  // The file is written once. A failed write removes the partial file and sets lWriteError.
  // Clearing hDC keeps a second End from writing again.
  if (hDC && !cFile.empty()) {
    if (!rt::writeWholeFile(cFile, cOut)) {
      lWriteError = true;
      QFile::remove(QString::fromLocal8Bit(rt::hostPath(cFile).c_str()));
      kit::MsgStop(rt::W("No se pudo escribir el archivo del informe \"") + cFile + "\".", rt::W("Informe"));
    }
  }
  hDC = 0;
}

// ================================================================ TReport
rt::ClassInfo& TReport::ci() {
  // Maps script names to report fields and methods. The script method New runs Init on an object
  // that already exists, such as one made by TREPORT, and returns it.
  static rt::ClassDef<TReport> d("TREPORT");
  static bool done = false;
  if (!done) {
    done = true;
    d.var("oDevice", &TReport::oDevice).var("oTitle", &TReport::oTitle).var("oHeader", &TReport::oHeader)
        .var("oFooter", &TReport::oFooter).var("oPenHorz", &TReport::oPenHorz)
        .var("bFor", &TReport::bFor).var("bWhile", &TReport::bWhile).var("bInit", &TReport::bInit).var("bEnd", &TReport::bEnd)
        .var("bStartLine", &TReport::bStartLine).var("bEndLine", &TReport::bEndLine).var("bStartPage", &TReport::bStartPage)
        .var("bEndPage", &TReport::bEndPage).var("bStartGroup", &TReport::bStartGroup).var("bEndGroup", &TReport::bEndGroup)
        .var("bSkip", &TReport::bSkip).var("bStdFont", &TReport::bStdFont).var("bPreview", &TReport::bPreview)
        .var("bChange", &TReport::bChange).var("bPostEnd", &TReport::bPostEnd).var("bPostPage", &TReport::bPostPage)
        .var("bPostGroup", &TReport::bPostGroup).var("bStartRecord", &TReport::bStartRecord)
        .var("cRptFile", &TReport::cRptFile).var("cResName", &TReport::cResName).var("cFile", &TReport::cFile)
        .var("cName", &TReport::cName).var("cPageTotal", &TReport::cPageTotal).var("cGrandTotal", &TReport::cGrandTotal)
        .var("cCharPattern", &TReport::cCharPattern)
        .var("nWidth", &TReport::nWidth).var("nHeight", &TReport::nHeight).var("nMargin", &TReport::nMargin)
        .var("nRow", &TReport::nRow).var("nPage", &TReport::nPage).var("nMaxTitle", &TReport::nMaxTitle)
        .var("nMaxData", &TReport::nMaxData).var("nSeparator", &TReport::nSeparator)
        .var("nLeftMargin", &TReport::nLeftMargin).var("nRightMargin", &TReport::nRightMargin)
        .var("nTopMargin", &TReport::nTopMargin).var("nDnMargin", &TReport::nDnMargin).var("nTitleRow", &TReport::nTitleRow)
        .var("nBottomRow", &TReport::nBottomRow).var("nStdLineHeight", &TReport::nStdLineHeight)
        .var("nRptWidth", &TReport::nRptWidth).var("nLogPixX", &TReport::nLogPixX).var("nLogPixY", &TReport::nLogPixY)
        .var("nFirstdrow", &TReport::nFirstdrow).var("nLastdrow", &TReport::nLastdrow)
        .var("nTitleHeight", &TReport::nTitleHeight).var("nCounter", &TReport::nCounter)
        .var("nTotalLine", &TReport::nTotalLine).var("nGroupLine", &TReport::nGroupLine)
        .var("nTitleUpLine", &TReport::nTitleUpLine).var("nTitleDnLine", &TReport::nTitleDnLine)
        .var("nClrShadow", &TReport::nClrShadow).var("nDataLine", &TReport::nDataLine)
        .var("lSummary", &TReport::lSummary).var("lTotal", &TReport::lTotal).var("lFinish", &TReport::lFinish)
        .var("lStable", &TReport::lStable).var("lGroup", &TReport::lGroup).var("lPrinter", &TReport::lPrinter)
        .var("lScreen", &TReport::lScreen).var("lFirstRow", &TReport::lFirstRow).var("lCreated", &TReport::lCreated)
        .var("lBreak", &TReport::lBreak).var("lShadow", &TReport::lShadow).var("lGrid", &TReport::lGrid)
        .var("lJoin", &TReport::lJoin).var("lSeparator", &TReport::lSeparator).var("lAutoLand", &TReport::lAutoLand)
        .var("lIsNarrow", &TReport::lIsNarrow).var("lBoxOnTotal", &TReport::lBoxOnTotal)
        .var("lNoCancel", &TReport::lNoCancel).var("lPageTotal", &TReport::lPageTotal)
        .var("nMemoLines", &TReport::nMemoLines).var("nStretchCol", &TReport::nStretchCol)
        .prop("Cargo", [](TReport& s) { return s.cargo; }, [](TReport& s, const Value& v) { s.cargo = v; })
        .method("New", [](TReport& s, Args a) {
          s.Init(a);
          return Value(rt::ObjectPtr(s.shared_from_this()));
        })
        .method("AddColumn", [](TReport& s, Args a) { s.AddColumn(a[0].as<TRColumn>()); return Value(); })
        .method("DelColumn", [](TReport& s, Args a) { s.DelColumn(int(a[0].asInt())); return Value(); })
        .method("InsColumn", [](TReport& s, Args a) { s.InsColumn(a[0].as<TRColumn>(), int(a[1].asInt())); return Value(); })
        .method("AddGroup", [](TReport& s, Args a) { s.AddGroup(a[0].as<TRGroup>()); return Value(); })
        .method("DelGroup", [](TReport& s, Args a) { s.DelGroup(int(a[0].asInt())); return Value(); })
        .method("Activate", [](TReport& s, Args a) { s.Activate(a); return Value(); })
        .method("Stabilize", [](TReport& s, Args) { s.Stabilize(); return Value(); })
        .method("Skip", [](TReport& s, Args a) { s.Skip(a.has(0) ? int(a[0].asInt()) : 1); return Value(); })
        .method("StartLine", [](TReport& s, Args a) { s.StartLine(a.has(0) ? int(a[0].asInt()) : -1, a[1].asBool()); return Value(); })
        .method("EndLine", [](TReport& s, Args a) { s.EndLine(a.has(0) ? int(a[0].asInt()) : -1); return Value(); })
        .method("NewLine", [](TReport& s, Args a) { s.NewLine(a.has(0) ? int(a[0].asInt()) : -1); return Value(); })
        .method("BackLine", [](TReport& s, Args a) { s.BackLine(a.has(0) ? int(a[0].asInt()) : 1); return Value(); })
        .method("StartPage", [](TReport& s, Args) { s.StartPage(); return Value(); })
        .method("EndPage", [](TReport& s, Args) { s.EndPage(); return Value(); })
        .method("NeedNewPage", [](TReport& s, Args) { return Value(s.NeedNewPage()); })
        .method("Margin", [](TReport& s, Args a) {
          s.Margin(a.has(0) ? a[0].asDouble() : 0.2, a.has(1) ? int(a[1].asInt()) : 1, a.has(2) ? int(a[2].asInt()) : 1);
          return Value();
        })
        .method("PhyWidth", [](TReport& s, Args a) { return Value(s.PhyWidth(a.has(0) ? int(a[0].asInt()) : 1)); })
        .method("PhyHeight", [](TReport& s, Args a) { return Value(s.PhyHeight(a.has(0) ? int(a[0].asInt()) : 1)); })
        .method("ColTitle", [](TReport& s, Args) { s.ColTitle(); return Value(); })
        .method("TotalLine", [](TReport& s, Args a) { s.TotalLine(a[0], int(a[1].asInt())); return Value(); })
        .method("PageTotal", [](TReport& s, Args) { s.PageTotal(); return Value(); })
        .method("Grid", [](TReport& s, Args a) {
          // The third argument's first character is the grid character; an empty string gives the
          // default.
          s.Grid(a.has(0) ? int(a[0].asInt()) : -1, a[1], a.has(2) ? (unsigned char)(a[2].asString().empty() ? 0xB3 : a[2].asString()[0]) : 0xB3);
          return Value();
        })
        .method("Separator", [](TReport& s, Args a) { s.Separator(a.has(0) ? int(a[0].asInt()) : 1, a[1]); return Value(); })
        .method("Shadow", [](TReport& s, Args a) { s.Shadow(a.has(0) ? int(a[0].asInt()) : s.nStdLineHeight); return Value(); })
        .method("Say", [](TReport& s, Args a) { s.Say(a); return Value(); })
        .method("SayBitmap", [](TReport& s, Args a) { s.SayBitmap(a); return Value(); })
        .method("Box", [](TReport& s, Args a) { s.Box(a); return Value(); })
        .method("Line", [](TReport& s, Args a) { s.Line(a); return Value(); })
        .method("SetPenColor", [](TReport& s, Args a) { s.SetPenColor(a[0]); return Value(); })
        .method("SetTxtColor", [](TReport& s, Args a) { s.SetTxtColor(a[0], a.has(1) ? int(a[1].asInt()) : 1); return Value(); })
        .method("SetShdColor", [](TReport& s, Args a) { s.SetShdColor(a[0].asInt()); return Value(); })
        .method("CellView", [](TReport& s, Args) { s.CellView(); return Value(); })
        .method("End", [](TReport& s, Args) { s.End(); return Value(); })
        .method("Init", [](TReport& s, Args) { s.Init(); return Value(); });
  }
  return d.info();
}

TReport::~TReport() = default;

TReportPtr TReport::New(Args a) {
  auto r = std::make_shared<TReport>();
  r->Init(a);
  return r;
}

void TReport::Init(Args a) {
  auto lines = [](const Value& v) {
    // An empty line list gets one block returning "", so every TRLine has at least one line.
    auto l = listOf(v);
    if (l.empty()) l.push_back(Value(rt::makeBlock([](Args) { return Value(""); })));
    return l;
  };
  std::vector<Value> title = lines(a[0]), header = lines(a[1]), footer = lines(a[2]);
  std::vector<Value> fonts = listOf(a[3]), pens = listOf(a[4]);
  lSummary = a[5].asBool();
  cRptFile = a[6].isString() ? a[6].asString() : "";
  cResName = a[7].isString() ? a[7].asString() : "";
  lPrinter = a[8].asBool();
  lScreen = a[9].asBool();
  cFile = a[10].isString() ? a[10].asString() : "";
  std::string name = a[12].isString() ? a[12].asString() : "";
  // Defaults are a centred title and left-aligned header and footer.
  int titleAlign = alignCode(a.has(13) ? a[13] : Value("CENTER"), 3);
  int headAlign = alignCode(a.has(14) ? a[14] : Value("LEFT"), 1);
  int footAlign = alignCode(a.has(15) ? a[15] : Value("LEFT"), 1);
  std::weak_ptr<TReport> ws = std::static_pointer_cast<TReport>(shared_from_this());
  bStdFont = Value(1);
  // The default bPreview hands the device to rPreview.
  bPreview = Value(rt::makeBlock([](Args x) {
    if (auto d = x[0].as<TPrinter>()) rPreview(d);
    return Value();
  }));
  // 3. the device
  if (auto d = a[11].as<TPrinter>()) {
    oDevice = d;
    lScreen = d->lMeta;
    lPrinter = !lScreen;
  } else if (lPrinter) {
    oDevice = TPrinter::New(name, false, false);
  } else if (lScreen) {
    oDevice = TPrinter::New(name, false, true);
  } else if (!cFile.empty()) {
    oDevice = TRFile::New(cFile);
    lPrinter = false;
  } else {
    oDevice = TPrinter::New(name, false, false);
    lPrinter = true;
  }
  cName = !name.empty() ? name : !oDevice->cDocument.empty() ? oDevice->cDocument : "Printing report";
  // Without a device, lCreated stays false and Activate only ends the report.
  if (!oDevice->hDC) {
    lCreated = false;
    return;
  }
  lCreated = true;
  nWidth = oDevice->nHorzRes(), nHeight = oDevice->nVertRes();
  nLogPixX = oDevice->nLogPixelX(), nLogPixY = oDevice->nLogPixelY();
  // 6. fonts scaled as points
  kit::TFontPtr tmpFont;
  if (fonts.empty()) tmpFont = kit::TFont::New("ARIAL", 0, -10), fonts.push_back(Value(rt::ObjectPtr(tmpFont)));
  for (auto& fv : fonts) {
    auto f = fv.as<kit::TFont>();
    if (!f) continue;
    // Font sizes are in points and are scaled by device pixels per inch over 72. For example, a
    // height of -10 at 600 dpi becomes -83. Copies are made, so the caller's fonts are untouched;
    // the temporary Arial font is released after copying.
    int w = int(f->nWidth * nLogPixX / 72.0), h = int(f->nHeight * nLogPixY / 72.0);
    aFont.push_back(kit::TFont::New(f->cFaceName, w, h, f->lBold, f->lItalic, f->nEscapement, f->nOrientation,
                                    f->nWeight, f->lUnderline, f->lStrikeOut, f->nCharSet));
  }
  if (tmpFont) tmpFont->End();
  if (aFont.empty()) aFont.push_back(kit::TFont::New("ARIAL", 0, int(-10 * nLogPixY / 72.0)));
  // 7. pens
  kit::TPenPtr tmpPen;
  if (pens.empty()) tmpPen = kit::TPen::New(0, 1, 0), pens.push_back(Value(rt::ObjectPtr(tmpPen)));
  auto first = pens[0].as<kit::TPen>();
  // The fractional width is kept to space the rules, while the pen itself is at least one pixel
  // wide. For example, width 1 at 600 dpi gives 8.33.
  nPenHorzWidth = (first ? first->nWidth : 1) * double(nLogPixX) / 72.0;
  oPenHorz = kit::TPen::New(first ? first->nStyle : 0, std::max(1, int(nPenHorzWidth)), first ? first->nColor : 0);
  for (auto& pv : pens)
    if (auto p = pv.as<kit::TPen>()) aPen.push_back(kit::TPen::New(p->nStyle, int(p->nWidth * nLogPixX / 72.0), p->nColor));
  if (tmpPen) tmpPen->End();
  // 8.
  aClrText.assign(aFont.size(), 0);
  // The default margins are 0.2 inch on each side.
  nLeftMargin = nRightMargin = int(0.2 * nLogPixX);
  nTopMargin = nDnMargin = int(0.2 * nLogPixY);
  // 9.
  oHeader = TRLine::New(header, this, headAlign);
  oTitle = TRLine::New(title, this, titleAlign);
  oFooter = TRLine::New(footer, this, footAlign);
}

void TReport::AddColumn(TRColumnPtr c) {
  // A null column is ignored; the back pointer is set so the column can reach fonts and device.
  if (c) c->oReport = this, aColumns.push_back(c);
}
void TReport::DelColumn(int n) {
  if (n >= 1 && size_t(n) <= aColumns.size()) aColumns.erase(aColumns.begin() + (n - 1));
}
void TReport::InsColumn(TRColumnPtr c, int n) {
  if (!c) return;
  c->oReport = this;
  // The position is clamped, so an out-of-range value inserts first or appends.
  n = std::clamp(n, 1, int(aColumns.size()) + 1);
  aColumns.insert(aColumns.begin() + (n - 1), c);
}
void TReport::AddGroup(TRGroupPtr g) {
  if (g) g->oReport = this, aGroups.push_back(g);
}
void TReport::DelGroup(int n) {
  if (n >= 1 && size_t(n) <= aGroups.size()) aGroups.erase(aGroups.begin() + (n - 1));
}

int TReport::StdFont() {
  // bStdFont, a constant 1 by default, is evaluated with the report. An out-of-range result gives
  // font 1.
  int n = int(eval(bStdFont, {Value(rt::ObjectPtr(shared_from_this()))}).asInt());
  return n >= 1 && size_t(n) <= aFont.size() ? n : 1;
}
kit::TFontPtr TReport::Font(int n) {
  if (aFont.empty()) return nullptr;
  // Out-of-range numbers fall back to the first font; null only when there are no fonts.
  return n >= 1 && size_t(n) <= aFont.size() ? aFont[size_t(n - 1)] : aFont[0];
}
// True for a text device, where rules and grids are drawn as characters.
bool TReport::TextForm() const { return std::dynamic_pointer_cast<TRFile>(oDevice) != nullptr; }

bool TReport::evalGuarded(int g, const Value& action, const Value& arg) {
  // The block is skipped while its guard is set. The guard is cleared even when the block throws.
  // The result says whether the block ran.
  if (!action.isBlock() || guards_[g]) return false;
  guards_[g] = true;
  try {
    eval(action, {arg});
  } catch (...) {
    guards_[g] = false;
    throw;
  }
  guards_[g] = false;
  return true;
}
bool TReport::whileHolds() {
  // Uses bWhile if set, otherwise the runtime's EOF function. With neither, there are no records.
  if (bWhile.isBlock()) return eval(bWhile, {Value(rt::ObjectPtr(shared_from_this()))}).asBool();
  if (rt::findFunction("EOF")) return !rt::callFunction("EOF").asBool();
  return false;
}
// With no bFor block every record passes.
bool TReport::forHolds() { return !bFor.isBlock() || eval(bFor, {Value(rt::ObjectPtr(shared_from_this()))}).asBool(); }

void TReport::Skip(int n) {
  // Counts the record, runs bChange under its guard, then moves with bSkip or, failing that,
  // DBSKIP.
  ++nCounter;
  evalGuarded(GChange, bChange, Value(rt::ObjectPtr(shared_from_this())));
  if (bSkip.isBlock()) eval(bSkip, {Value(n)});
  else if (rt::findFunction("DBSKIP")) rt::callFunction("DBSKIP", std::vector<Value>{Value(n)});
}

// Play calls this after the first page starts, so bInit can already print.
void TReport::Init() { eval(bInit, {Value(rt::ObjectPtr(shared_from_this()))}); }

namespace {
// The progress dialog: runs Play once shown and closes itself.
class ProgressDlg : public kit::TWindow {
 public:
  TReport* rpt = nullptr;
  // Play is deferred by a zero timer so the dialog is shown first. Play then runs inside the
  // dialog's loop, and the dialog closes when it returns.
  Value InitDialog(kit::HWND, kit::HWND dlg) override {
    hWnd = dlg;
    kit::SetWindowText(dlg, rpt->cName);
    // Button 2 is the cancel control; lNoCancel disables it.
    if (rpt->lNoCancel) kit::EnableWindow(kit::GetDlgItem(dlg, 2), false);
    QTimer::singleShot(0, [this, dlg] {
      rpt->oRptWnd = selfWnd();
      rpt->Play();
      rpt->oRptWnd.reset();
      kit::EndDialog(dlg, 1);
    });
    return Value(true);
  }
  Value Command(kit::WPARAM wp, kit::LPARAM lp) override {
    // Cancel only sets lBreak; Play checks it once per record.
    if (kit::LOWORD(wp) == 2) {
      rpt->lBreak = true;
      return Value(0);
    }
    return TWindow::Command(wp, lp);
  }
};
}  // namespace

void TReport::Activate(Args a) {
  hOldRes = kit::GetResources();
  // The resource library must provide the strings resource, or the report stops before anything
  // else. The previous resources are restored in that case.
  kit::SetResources(kit::LoadLibrary("prev32.dll"));
  if (kit::FindResourcePath("strings", "strings").empty()) {
    kit::MsgStop("Prev32.dll not found", "Error");
    kit::SetResources(hOldRes);
    return;
  }
  // The positional actions only fill blocks not already set on the object.
  Value* acts[] = {&bFor, &bWhile, &bInit, &bEnd, &bStartPage, &bEndPage, &bStartGroup,
                    &bEndGroup, &bStartLine, &bEndLine, &bChange, &bPostEnd, &bPostPage, &bPostGroup};
  for (size_t i = 0; i < 14 && i < a.size(); ++i)
    if (acts[i]->isNil() && !a[i].isNil()) *acts[i] = a[i];
  // With groups, leading records that fail bFor are skipped first, so Reset captures the group
  // value of the first printed record.
  if (!aGroups.empty())
    while (whileHolds() && !forHolds()) kit::SysRefresh(), Skip(1);
  if (!lCreated) return End();
  Stabilize();
  // Stabilize sets lIsNarrow when the report is too wide and may turn. The device then goes
  // landscape and the layout is measured again.
  if (lIsNarrow) {
    oDevice->SetLandscape();
    nWidth = oDevice->nHorzRes(), nHeight = oDevice->nVertRes();
    Stabilize();
  }
  if (!lStable) return End();
  if (g_quiet) {
    Play();
  } else {
    auto dlg = std::make_shared<ProgressDlg>();
    dlg->rpt = this;
    auto t = kit::FindDialog(lScreen ? "PREVIEW_PROC" : "PRINT_PROC");
    if (t) kit::DialogBoxTemplate(*t, kit::GetActiveWindow(), dlg);
    else Play();
  }
  // The preview opens after Play only for a screen device that has not failed.
  if (lScreen && oDevice && !lDeviceFailed()) eval(bPreview, {Value(rt::ObjectPtr(oDevice))});
}

void TReport::Stabilize() {
  // A report without columns is marked not created.
  if (aColumns.empty()) {
    lCreated = false;
    return;
  }
  auto sf = Font(StdFont());
  // An nSeparator left at zero becomes the width of cCharPattern in the standard font.
  if (nSeparator == 0) nSeparator = oDevice->GetTextWidth(cCharPattern, sf);
  nStdLineHeight = oDevice->GetTextHeight(cCharPattern, sf);
  nMaxTitle = nMaxData = 0;
  for (auto& c : aColumns) {
    c->oReport = this;
    nMaxTitle = std::max(nMaxTitle, int(c->aTitle.size()));
    nMaxData = std::max(nMaxData, int(c->aData.size()));
  }
  Value empty(rt::makeBlock([](Args) { return Value(""); }));
  aText.clear(), aData.clear();
  for (auto& c : aColumns) {
    auto t = c->aTitle, d = c->aData;
    // aText and aData pad every column to the same line counts with empty blocks.
    t.resize(size_t(nMaxTitle), empty), d.resize(size_t(nMaxData), empty);
    aText.push_back(t), aData.push_back(d);
  }
  lGroup = !aGroups.empty();
  lTotal = std::any_of(aColumns.begin(), aColumns.end(), [](auto& c) { return c->lTotal; });
  oHeader->Stabilize(), oFooter->Stabilize(), oTitle->Stabilize();
  for (size_t i = 0; i < aGroups.size(); ++i) aGroups[i]->oReport = this, aGroups[i]->Stabilize(int(i) + 1);
  for (size_t i = 0; i < aColumns.size(); ++i) aColumns[i]->Stabilize(int(i) + 1);
  lShadow = std::any_of(aColumns.begin(), aColumns.end(), [](auto& c) { return c->lShadow; });
  lGrid = std::any_of(aColumns.begin(), aColumns.end(), [](auto& c) { return c->lGrid; });
  // The sum of column widths with one separator between each pair. For example, widths 400 and 600
  // with a separator of 40 give 1040.
  auto width = [&] {
    int w = 0;
    for (auto& c : aColumns) w += c->nWidth + nSeparator;
    return w - nSeparator;
  };
  nRptWidth = width();
  int free = nWidth - nLeftMargin - nRightMargin;
  // The stretch column fills the free space, or gives up the overflow but never more than 3/4 of
  // its width. For example, free 4000, width 4500 and column 1000 shrink the column to 500. A memo
  // column's nSize scales the same way, so 20 characters become 10.
  if (nStretchCol >= 1 && size_t(nStretchCol) <= aColumns.size() && !TextForm()) {
    auto& c = aColumns[size_t(nStretchCol - 1)];
    int w0 = c->nWidth;
    if (nRptWidth < free) c->nWidth += free - nRptWidth;
    else c->nWidth -= std::min(nRptWidth - free, int(0.75 * w0));
    if (c->lMemo && w0 > 0) c->nSize = std::max(1, int(double(c->nWidth) * c->nSize / w0));
    nRptWidth = width();  // the width after stretching drives the fit test and the centring
  }
  nRptWidth = std::max({nRptWidth, oTitle->nWidth, oHeader->nWidth, oFooter->nWidth});
  // A text device widens its line length to fit the report plus ten separators, then the page
  // width is read back.
  if (auto f = std::dynamic_pointer_cast<TRFile>(oDevice)) {
    f->nWidthChars = std::max(f->nWidthChars, nRptWidth + 10 * nSeparator);
    nWidth = oDevice->nHorzRes();
    free = nWidth - nLeftMargin - nRightMargin;
  }
  lStable = false;
  if (!TextForm() && nRptWidth > nWidth) {
    // With auto-landscape on a portrait page, this returns with lStable false and lIsNarrow set,
    // so Activate turns the page and retries. Otherwise the user is asked, and "no" leaves lStable
    // false so Activate ends the report.
    if (lAutoLand && !lIsNarrow && oDevice->GetOrientation() == 1) {
      lIsNarrow = true;
      return;
    }
    long long old = kit::SetResources(kit::LoadLibrary("prev32.dll"));
    std::string q = kit::LoadString(5), title = kit::LoadString(6);
    kit::SetResources(old);
    bool yes = g_wideHook ? g_wideHook() : kit::MsgYesNo(q, title);
    if (!yes) return;
  }
  // After a "yes" the report width is clipped to the page.
  nRptWidth = std::min(nRptWidth, nWidth);
  // Centred between the margins; a report wider than that but not than the page is centred on
  // the page, so its right edge stays on it.
  nMargin = nRptWidth <= free ? int((free - nRptWidth) / 2) + nLeftMargin : std::max(int((nWidth - nRptWidth) / 2), 0);
  aCols.clear();
  for (size_t i = 0; i < aColumns.size(); ++i) {
    auto& c = aColumns[i];
    // A fixed nCol wins; otherwise a column starts after the previous one plus a separator.
    int pos = c->nCol > 0 ? c->nCol : i == 0 ? nMargin : aCols.back() + aColumns[i - 1]->nWidth + nSeparator;
    aCols.push_back(pos);
    c->nCalCol = pos;
  }
  // The header sits at the top margin, the title below it, and the footer ends at the bottom
  // margin.
  oHeader->Stabilize(nTopMargin, nMargin);
  oTitle->Stabilize(oHeader->nHeight + nTopMargin, nMargin);
  oFooter->Stabilize(nHeight - nDnMargin - oFooter->nHeight, nMargin);
  nTitleRow = oHeader->nHeight + oTitle->nHeight + nTopMargin;
  int m = 0, mt = 0;
  for (auto& c : aColumns) m = std::max(m, c->nDataHeight), mt = std::max(mt, c->nTitleHeight);
  // Space is reserved for the total line (a standard line plus the tallest data line) and for the
  // rules. StartLine breaks the page for a line that would reach nBottomRow.
  nBottomRow = nHeight - oFooter->nHeight - nDnMargin - (lTotal ? nStdLineHeight + m : 0) -
               (!lTotal && lSeparator ? int(10 * nPenHorzWidth) : 0) - (lTotal && lBoxOnTotal ? nStdLineHeight : 0);
  nTitleHeight = nMaxTitle * mt;
  aDataHeight.assign(size_t(nMaxData), 0);
  // The height of each data line is the tallest data font among the columns that have that line.
  for (auto& c : aColumns)
    for (size_t l = 0; l < c->aData.size(); ++l) aDataHeight[l] = std::max(aDataHeight[l], c->nDataHeight);
  if (aDataHeight.empty()) aDataHeight.push_back(nStdLineHeight);
  // Data rows start below the title rows and the optional rule lines.
  nFirstdrow = nTitleRow + (nTitleUpLine ? nStdLineHeight : 0) + nTitleHeight + (nTitleDnLine ? nStdLineHeight : 0);
  nLastdrow = nBottomRow - (lTotal ? nStdLineHeight / 2 : 0) - (!lTotal && lSeparator ? int(10 * nPenHorzWidth) : 0) -
              (lTotal && lBoxOnTotal ? nStdLineHeight : 0);
  lStable = true;
  lFinish = false;
}

// Order: first page, bInit, then group reset and group starts. Each record is filtered, counted in
// its groups and drawn line by line into totals, then the data advances and group changes are
// handled.
void TReport::Play() {
  Value self = Value(rt::ObjectPtr(shared_from_this()));
  StartPage();
  Init();
  for (auto& g : aGroups) g->Reset();
  for (size_t i = 0; i < aGroups.size(); ++i) StartGroup(int(i) + 1);
  while (!lBreak && whileHolds()) {
    kit::SysRefresh();
    if (lDeviceFailed()) {
      lBreak = true;
      break;
    }
    if (!forHolds()) {
      Skip(1);
      continue;
    }
    for (auto& g : aGroups) g->Evaluate();
    if (bStartRecord.isBlock()) eval(bStartRecord, {self});
    nMemoLines = 0;
    for (auto& c : aColumns) nMemoLines = std::max(nMemoLines, c->LineCount());
    int lines = std::max(nMaxData, nMemoLines);
    for (int n = 1; n <= lines; ++n) {
      nDataLine = n;
      // Memo lines beyond nMaxData use the height of the last data line.
      int h = aDataHeight[size_t(std::clamp(std::min(n, nMaxData), 1, int(aDataHeight.size())) - 1)];
      // The separator goes only before a record's first line, never at the top of a page.
      if (!lSummary) StartLine(h, n == 1 && lSeparator && !lFirstRow);
      for (size_t i = 0; i < aColumns.size(); ++i) {
        auto& c = aColumns[i];
        // The value is evaluated once: printed and added to the totals.
        Value v;
        bool data = !c->lMemo && n <= int(c->aData.size());
        if (data) v = eval(c->aData[size_t(n - 1)]);
        if (!lSummary) c->SayText(nRow, c->nCalCol, c->lMemo ? c->DataText(n) : data ? c->Format(v) : "", c->nFont);
        // Only numeric data that passes bTotalExpr, when set, is added to the column total and to
        // every group.
        if (lTotal && c->lTotal && data && v.isNumber() && (!c->lTotalExpr || eval(c->bTotalExpr).asBool())) {
          c->nTotal += v.asDouble();
          for (auto& g : aGroups)
            if (i < g->aTotal.size()) g->aTotal[i] += v.asDouble();
        }
      }
      if (!lSummary) EndLine(h);
    }
    Skip(1);
    // The first changed group is found. It and every group inside it are ended, innermost first,
    // and then restarted.
    if (!aGroups.empty()) {
      while (whileHolds() && !forHolds()) Skip(1);
      // An outer group's change ends the groups inside it too.
      size_t k = aGroups.size();
      for (size_t i = 0; i < aGroups.size(); ++i)
        if (aGroups[i]->Check()) {
          k = i;
          break;
        }
      for (size_t i = aGroups.size(); i-- > k;) EndGroup(int(i) + 1);
      for (size_t i = 0; i < aGroups.size(); ++i)
        if (aGroups[i]->lNeedStart) StartGroup(int(i) + 1);
    }
  }
  // At the end, groups that printed records are ended innermost first, then the report ends.
  for (size_t i = aGroups.size(); i-- > 0;)
    if (aGroups[i]->nCounter > 0) EndGroup(int(i) + 1);
  End();
}

void TReport::StartPage() {
  // Each new page gets its header, title and column titles; bStartPage runs under its guard.
  oDevice->StartPage();
  ++nPage;
  ShowPage();
  evalGuarded(GPageStart, bStartPage, Value(rt::ObjectPtr(shared_from_this())));
  oHeader->Say();
  oTitle->Say();
  ColTitle();
  lFirstRow = true;
}

void TReport::ShowPage() {
  // Dialog item 101 shows the page number while the progress dialog is up.
  if (oRptWnd && oRptWnd->hWnd) kit::SetWindowText(kit::GetDlgItem(oRptWnd->hWnd, 101), std::to_string(nPage));
}

void TReport::EndPage() {
  Value self = Value(rt::ObjectPtr(shared_from_this()));
  // The guard keeps bEndPage, bPostPage and bPostEnd from running again when one of them ends the
  // page itself. The page total and footer are drawn every time.
  bool running = guards_[GPageEnd];
  if (!running) guards_[GPageEnd] = true;
  if (!running && bEndPage.isBlock()) eval(bEndPage, {self});
  PageTotal();
  oFooter->Say();
  if (!running && bPostPage.isBlock()) eval(bPostPage, {self});
  if (!running && !lBreak && lFinish && bPostEnd.isBlock()) eval(bPostEnd, {self});
  if (!running) guards_[GPageEnd] = false;
  oDevice->EndPage();
  if (lDeviceFailed()) lBreak = true;
  // After the last page, or when the device fails, no new page is started.
  if (!lFinish && !lDeviceFailed()) StartPage();
}

void TReport::StartLine(int h, bool sep) {
  // A negative height means the standard line height; zero does nothing.
  if (h < 0) h = nStdLineHeight;
  if (h == 0) return;
  // When the line would reach nBottomRow, the page ends first and the separator is dropped on the
  // fresh page.
  if (nRow + h >= nBottomRow) {
    EndPage();
    sep = false;
  }
  if (sep) Separator();
  Shadow(h);
  Grid(h);
  evalGuarded(GLineStart, bStartLine, Value(rt::ObjectPtr(shared_from_this())));
}
void TReport::EndLine(int h) {
  if (h < 0) h = nStdLineHeight;
  evalGuarded(GLineEnd, bEndLine, Value(rt::ObjectPtr(shared_from_this())));
  // The row advances before NeedNewPage decides on a page break.
  nRow += h;
  lFirstRow = false;
  if (NeedNewPage()) EndPage();
}
void TReport::NewLine(int h) {
  bool first = lFirstRow;
  StartLine(h);
  // On the first row of a page only StartLine runs, so nRow is not advanced.
  if (!first) EndLine(h);
}
// Moves the row up n standard lines, with no lower limit.
void TReport::BackLine(int n) { nRow -= nStdLineHeight * n; }

void TReport::StartGroup(int n) {
  auto& g = aGroups[size_t(n - 1)];
  // lNeedStart is cleared even when no records remain.
  g->lNeedStart = false;
  if (!whileHolds()) return;
  evalGuarded(GGroupStart, bStartGroup, Value(rt::ObjectPtr(g)));
  if (g->lHeader) {
    // Kept with what follows it: the headings of the groups inside it and the first line.
    int need = g->nHeaderHeight + (aDataHeight.empty() ? nStdLineHeight : aDataHeight[0]);
    for (size_t k = size_t(n); k < aGroups.size(); ++k)
      if (aGroups[k]->lNeedStart && aGroups[k]->lHeader) need += aGroups[k]->nHeaderHeight;
    if (!lFirstRow && nRow + need >= nBottomRow) EndPage();
    StartLine(g->nHeaderHeight);
    g->Header(nRow);
    EndLine(g->nHeaderHeight);
  }
}
void TReport::EndGroup(int n) {
  auto& g = aGroups[size_t(n - 1)];
  bool running = guards_[GGroupEnd];
  if (!running) guards_[GGroupEnd] = true;
  if (!running && bEndGroup.isBlock()) eval(bEndGroup, {Value(rt::ObjectPtr(g))});
  if (!lSummary && lTotal) {
    StartLine(2 * g->nFooterHeight);
    // nGroupLine 1 draws a single rule and 2 a double; other values draw nothing.
    TotalLine(Value(nGroupLine), 0);
  }
  if (g->lFooter) {
    StartLine(g->nFooterHeight);
    g->Footer(nRow);
    EndLine(g->nFooterHeight);
  }
  if (!running && bPostGroup.isBlock()) eval(bPostGroup, {Value(rt::ObjectPtr(g))});
  if (!running) guards_[GGroupEnd] = false;
  // A group ejects the page only when a record that will print follows.
  if (!lFirstRow && g->lEject && whileHolds() && forHolds()) EndPage();
  g->Reset();
  g->lNeedStart = true;
}

void TReport::End() {
  // lFinish is set first, so EndPage starts no new page and PageTotal prints the grand total.
  lFinish = true;
  auto release = [&] {
    if (oShdBrush) oShdBrush->End(), oShdBrush.reset();
    for (auto& f : aFont) f->End();
    for (auto& p : aPen) p->End();
    if (oPenHorz) oPenHorz->End();
  };
  // An unfinished or unstable report only releases its objects and ends the device.
  if (!lCreated || !lStable) {
    release();
    if (oDevice) oDevice->End();
    kit::SetResources(hOldRes);
    return;
  }
  if (!lBreak) eval(bEnd, {Value(rt::ObjectPtr(shared_from_this()))});
  if (!lDeviceFailed()) EndPage();
  kit::SetResources(hOldRes);
  // A screen device is left open for the preview, unless it failed.
  if (!lScreen || lDeviceFailed()) oDevice->End();
  release();
}

void TReport::Margin(double v, int side, int scale) {
  // Values are in inches, or in centimetres with scale 2. Side 1 is left, 2 right, 4 top and 5
  // bottom; other sides are ignored. For example, 0.5 inch at 600 dpi gives 300. Any change marks
  // the layout unstable.
  if (scale == 2) v /= 2.54;
  switch (side) {
    case 1: nLeftMargin = int(nLogPixX * v); break;
    case 2: nRightMargin = int(nLogPixX * v); break;
    case 4: nTopMargin = int(nLogPixY * v); break;
    case 5: nDnMargin = int(nLogPixY * v); break;
  }
  lStable = false;
}
double TReport::PhyWidth(int unit) {
  // Page size in inches, or in centimetres with unit 2; zero when the resolution is unknown.
  double in = nLogPixX ? double(nWidth) / nLogPixX : 0;
  return unit == 2 ? in * 2.54 : in;
}
double TReport::PhyHeight(int unit) {
  double in = nLogPixY ? double(nHeight) / nLogPixY : 0;
  return unit == 2 ? in * 2.54 : in;
}

// ================================================================ rules, grid, shadows, totals
void TReport::printCp437(int row, int col, const std::string& bytes) { oDevice->Say(row, col, bytes, Font(StdFont())); }

// The titles are redrawn from nTitleRow with a rule above and one below. Grid lines run beside the
// titles only when the top rule is on.
void TReport::ColTitle() {
  nRow = nTitleRow;
  TotalLine(Value(nTitleUpLine), 1);
  for (int l = 1; l <= nMaxTitle; ++l) {
    int h = 0;
    for (auto& c : aColumns) {
      c->SayTitle(nRow, c->nCalCol, l);
      h = std::max(h, c->nTitleHeight);
    }
    if (nTitleUpLine != 0) Grid(h);
    nRow += h;
  }
  TotalLine(Value(nTitleDnLine), 2);
  lFirstRow = true;
}

void TReport::TotalLine(Value type, int pos) {
  // Type 1 is a single rule and 2 a double; other types draw nothing. pos picks the variant: 0
  // closes below, 1 opens above, and any other value crosses between them.
  int t = int(type.asInt());
  if (t != 1 && t != 2) return;
  // lJoin lengthens each rule by half a separator on both sides, so the rules of neighbouring
  // columns meet.
  int j = lJoin ? nSeparator / 2 : 0;
  if (TextForm()) {
    static const unsigned char cross[2][3] = {{0xC1, 0xC2, 0xC5}, {0xCF, 0xD1, 0xD8}};
    static const unsigned char ends[2][3][2] = {{{0xC0, 0xD9}, {0xDA, 0xBF}, {0xC3, 0xB4}},
                                                {{0xD4, 0xBE}, {0xD5, 0xB8}, {0xC6, 0xB5}}};
    int ti = t - 1, pi = std::clamp(pos, 0, 2);
    Grid(nStdLineHeight, Value(nRow), cross[ti][pi]);
    // On a text device each column's rule is a run of characters as wide as the column.
    for (auto& c : aColumns) printCp437(nRow, c->nCalCol, std::string(size_t(c->nWidth), char(t == 1 ? 0xC4 : 0xCD)));
    if (!aColumns.empty() && aColumns.front()->lGrid)
      printCp437(nRow, aColumns.front()->nCalCol - 1, std::string(1, char(ends[ti][pi][0])));
    if (!aColumns.empty() && aColumns.back()->lGrid)
      printCp437(nRow, aColumns.back()->nCalCol + aColumns.back()->nWidth, std::string(1, char(ends[ti][pi][1])));
    nRow += nStdLineHeight;
    return;
  }
  if (t == 1) {
    // For example, a pen width of 8.33 gives p 83 and half 41: the rule is drawn at nRow + 41 and
    // nRow advances 83. pos 0 runs the grid through the upper half, 1 through the lower half, and
    // others through the whole height.
    int p = int(10 * nPenHorzWidth);
    int half = int(0.5 * p);
    if (pos == 0) Grid(half, Value(nRow));
    else if (pos == 1) Grid(half, Value(nRow + half));
    else Grid(p, Value(nRow));
    for (auto& c : aColumns) oDevice->Line(nRow + half, c->nCalCol - j, nRow + half, c->nCalCol + c->nWidth + j, oPenHorz);
    nRow += p;
  } else {
    // The double rule draws two lines at 0.4 and 0.6 of the band.
    double p = 10 * nPenHorzWidth;
    if (pos == 0) Grid(int(0.6 * p), Value(nRow));
    else if (pos == 1) Grid(int(0.6 * p), Value(nRow + int(0.4 * p)));
    else Grid(int(p), Value(nRow));
    for (auto& c : aColumns) {
      oDevice->Line(nRow + int(0.4 * p), c->nCalCol - j, nRow + int(0.4 * p), c->nCalCol + c->nWidth + j, oPenHorz);
      oDevice->Line(nRow + int(0.6 * p), c->nCalCol - j, nRow + int(0.6 * p), c->nCalCol + c->nWidth + j, oPenHorz);
    }
    nRow += int(p);
  }
}

void TReport::PageTotal() {
  // Totals print only on the last page unless lPageTotal is set. Otherwise only a closing rule is
  // drawn, when separators or joins are on.
  if (!lTotal || (!lPageTotal && !lFinish)) {
    if (lSeparator || lJoin) TotalLine(Value(nTotalLine), 0);
    return;
  }
  if (lBoxOnTotal) {
    TotalLine(Value(nTotalLine), 2);
    Grid(nStdLineHeight);
  } else {
    TotalLine(Value(nTotalLine), 0);
  }
  const std::string& label = lFinish ? cGrandTotal : cPageTotal;
  if (!label.empty() && !aColumns.empty()) {
    int f = StdFont();
    kit::TFontPtr font = Font(f);
    // The label's opaque background covers the grid beneath it.
    oDevice->Say(nRow, aColumns[0]->nCalCol, label, font, 0, Value(aClrText[size_t(f - 1)]), Value(kit::OPAQUE));
  }
  // Each column shows nTotal as Play has accumulated it.
  for (auto& c : aColumns) c->SayTotal(nRow, c->nCalCol);
  nRow += nStdLineHeight;
  if (lBoxOnTotal) TotalLine(Value(nTotalLine), 0);
}

void TReport::Grid(int h, Value row, unsigned char ch) {
  // Draws vertical lines half a separator outside both edges of each gridded column, from r to r +
  // h, with the column's pen. A text device prints separator-wide runs of the grid character
  // instead.
  if (h < 0) h = nStdLineHeight;
  if (!lGrid || h == 0) return;
  int r = row.isNumber() ? int(row.asInt()) : nRow;
  if (TextForm()) {
    for (auto& c : aColumns) {
      if (!c->lGrid) continue;
      std::string s(size_t(std::max(1, nSeparator)), char(ch ? ch : 0xB3));
      printCp437(r, c->nCalCol - nSeparator, s);
      printCp437(r, c->nCalCol + c->nWidth, s);
    }
    return;
  }
  for (auto& c : aColumns) {
    if (!c->lGrid) continue;
    auto pen = c->nPen >= 1 && size_t(c->nPen) <= aPen.size() ? aPen[size_t(c->nPen - 1)] : oPenHorz;
    oDevice->Line(r, c->nCalCol - nSeparator / 2, r + h, c->nCalCol - nSeparator / 2, pen);
    oDevice->Line(r, c->nCalCol + c->nWidth + nSeparator / 2, r + h, c->nCalCol + c->nWidth + nSeparator / 2, pen);
  }
}

void TReport::Separator(int pen, Value row) {
  // A text device prints one row of rule characters from the left margin and advances a line.
  int r = row.isNumber() ? int(row.asInt()) : nRow;
  if (TextForm()) {
    std::string s(1, char(0xC3));
    for (auto& c : aColumns) s += std::string(size_t(c->nWidth), char(0xC4)) + char(0xC5);
    if (!aColumns.empty()) s.back() = char(0xB4);
    printCp437(r, nMargin - nSeparator, s);
    Shadow(nStdLineHeight);
    nRow += nStdLineHeight;
    return;
  }
  kit::TPenPtr p = pen >= 1 && size_t(pen) <= aPen.size() ? aPen[size_t(pen - 1)] : oPenHorz;
  // The chosen pen and its raw width replace oPenHorz for the column rules and are restored
  // afterwards. The row then advances by four pen widths.
  auto saved = oPenHorz;
  double savedW = nPenHorzWidth;
  oPenHorz = p, nPenHorzWidth = p->nWidth;
  for (auto& c : aColumns) c->Separator(r);
  oPenHorz = saved, nPenHorzWidth = savedW;
  NewLine(4 * std::max(1, p->nWidth));
}

void TReport::Shadow(int h) {
  if (!lShadow || TextForm()) return;
  // The brush is made once from nClrShadow, when the first shadow is drawn.
  if (!oShdBrush) oShdBrush = kit::TBrush::Solid(kit::COLORREF(nClrShadow));
  for (auto& c : aColumns) {
    if (!c->lShadow) continue;
    int e = 0;
    // Gridded columns are filled two pen widths wider on each side, so the shade reaches under the
    // grid lines.
    if (c->lGrid) {
      auto pen = c->nPen >= 1 && size_t(c->nPen) <= aPen.size() ? aPen[size_t(c->nPen - 1)] : oPenHorz;
      e = 2 * pen->nWidth;
    }
    oDevice->FillRect(kit::RECT{c->nCalCol - e, nRow, c->nCalCol + c->nWidth + e, nRow + h}, oShdBrush);
  }
}

void TReport::Say(Args a) {
  if (aColumns.empty()) return;
  // Arguments: column, text, font, alignment (1 left, 2 right, 3 centre within the column) and
  // row. An out-of-range column or font falls back to 1.
  int col = a.has(0) ? int(a[0].asInt()) : 1;
  if (col < 1 || size_t(col) > aColumns.size()) col = 1;
  int font = a.has(2) ? int(a[2].asInt()) : 1;
  if (font < 1 || size_t(font) > aFont.size()) font = 1;
  int align = a.has(3) ? int(a[3].asInt()) : 1;
  int row = a.has(4) ? int(a[4].asInt()) : nRow;
  std::string t = rtrim(a.has(1) ? textOf(a[1]) : "");
  auto& c = aColumns[size_t(col - 1)];
  auto f = Font(font);
  int w = oDevice->GetTextWidth(t, f);
  int x = c->nCalCol;
  if (align == 2) x = c->nCalCol + c->nWidth - w;
  else if (align == 3) x = c->nCalCol + c->nWidth / 2 - w / 2;
  oDevice->Say(row, std::max(0, x), t, f, 0, Value(aClrText[size_t(font - 1)]));
}

void TReport::SayBitmap(Args a) {
  // Scale 1 positions in inches and scale 2 in centimetres; other scales take the values as
  // pixels. Sizes are converted to inches, then multiplied by each axis's resolution. For example,
  // 2.54 cm at 600 dpi gives 600 px.
  double row = a.has(0) ? a[0].asDouble() : 0.2, col = a.has(1) ? a[1].asDouble() : 0.2;
  double w = a.has(3) ? a[3].asDouble() : 1, h = a.has(4) ? a[4].asDouble() : 1;
  int scale = a.has(5) ? int(a[5].asInt()) : 1;
  if (scale == 2) {
    std::tie(row, col) = oDevice->Cmtr2Pix(row, col);
    w /= 2.54, h /= 2.54;
  } else if (scale == 1) {
    std::tie(row, col) = oDevice->Inch2Pix(row, col);
  }
  // Each axis with its own resolution.
  int pw = scale > 0 ? int(nLogPixX * w) : int(w), ph = scale > 0 ? int(nLogPixY * h) : int(h);
  Value img = a[2];
  // A string argument is loaded as an image file.
  if (img.isString()) img = Value(rt::ObjectPtr(kit::TImage::New(img.asString())));
  oDevice->SayImage(int(row), int(col), img, pw, ph);
}

namespace {
// The arguments of Box and Line: top, left, bottom, right (inches, or cm with scale 2), the pen's
// number and the scale, as device pixels and the pen.
struct Corners {
  int top, left, bottom, right;
  kit::TPenPtr pen;
};
Corners corners(const TReport& rep, Args a) {
  // Missing values default to a box from 0.2 to 5 units. A pen number out of range uses oPenHorz.
  double t = a.has(0) ? a[0].asDouble() : 0.2, l = a.has(1) ? a[1].asDouble() : 0.2;
  double b = a.has(2) ? a[2].asDouble() : 5, r = a.has(3) ? a[3].asDouble() : 5;
  int pen = a.has(4) ? int(a[4].asInt()) : 1, scale = a.has(5) ? int(a[5].asInt()) : 1;
  auto conv = [&](double x, double y) { return scale == 2 ? rep.oDevice->Cmtr2Pix(x, y) : rep.oDevice->Inch2Pix(x, y); };
  auto [t1, l1] = conv(t, l);
  auto [b1, r1] = conv(b, r);
  kit::TPenPtr p = pen >= 1 && size_t(pen) <= rep.aPen.size() ? rep.aPen[size_t(pen - 1)] : rep.oPenHorz;
  return {int(t1), int(l1), int(b1), int(r1), p};
}
}  // namespace

void TReport::Box(Args a) {
  Corners c = corners(*this, a);
  oDevice->Box(c.top, c.left, c.bottom, c.right, c.pen);
}
void TReport::Line(Args a) {
  Corners c = corners(*this, a);
  oDevice->Line(c.top, c.left, c.bottom, c.right, c.pen);
}

void TReport::SetPenColor(Value c) {
  if (!c.isNumber()) return;
  if (oPenHorz) oPenHorz->End();
  // The horizontal pen becomes a solid one-point pen of the given colour, and its width is
  // recomputed.
  nPenHorzWidth = std::max(1, int(nLogPixX / 72.0));
  oPenHorz = kit::TPen::New(kit::PS_SOLID, int(nPenHorzWidth), kit::COLORREF(c.asInt()));
}
void TReport::SetTxtColor(Value c, int font) {
  // The colour is stored only for an existing font number.
  if (c.isNumber() && font >= 1 && size_t(font) <= aFont.size()) aClrText[size_t(font - 1)] = c.asInt();
}
void TReport::SetShdColor(long long c) { nClrShadow = c; }
void TReport::CellView() {
  // Only columns already added get the grid; later columns keep their own setting.
  lJoin = lSeparator = lBoxOnTotal = true;
  for (auto& c : aColumns) c->lGrid = true;
}

// ================================================================ report commands
TReportPtr rptBegin(Args a) {
  auto r = TReport::New(a);
  g_current = r;
  // A new report starts with no pending columns or groups.
  g_pendingCols.clear(), g_pendingGroups.clear();
  return r;
}
TRColumnPtr rptAddColumn(Args a) {
  auto c = TRColumn::New(a);
  g_pendingCols.push_back(c);
  return c;
}
TRGroupPtr rptAddGroup(Args a) {
  auto g = TRGroup::New(a);
  g_pendingGroups.push_back(g);
  return g;
}
void rptEnd() {
  auto r = g_current.lock();
  if (r) {
    // Pending items are attached in order. If the report is gone, they are discarded.
    for (auto& c : g_pendingCols) r->AddColumn(c);
    for (auto& g : g_pendingGroups) r->AddGroup(g);
  }
  g_pendingCols.clear(), g_pendingGroups.clear();
}
TReportPtr currentReport() { return g_current.lock(); }

void setReportQuietForTests(bool q) { g_quiet = q; }
// Returns the previous hook.
WideQuestionHook setWideQuestionHook(WideQuestionHook h) { return std::exchange(g_wideHook, std::move(h)); }
void resetReportState() {
  g_quiet = false;
  g_wideHook = nullptr;
  g_current.reset();
  g_pendingCols.clear(), g_pendingGroups.clear();
}

// ================================================================ the error-log printout
void printErrorReport(const std::string& title, const std::vector<std::string>& lines) {
  // Builds a screen report with the title, a date and time header and a page-number footer, plus
  // one column 65 characters wide. bWhile always returns false, so no records print, and bInit
  // prints each line on the first page.
  auto font = kit::TFont::New("Times New Roman", 0, -10);
  std::tm tm = rt::localTime();
  char date[48], hour[48];
  // The date is written as day-month-year.
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  std::snprintf(hour, sizeof hour, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  auto blk = [](std::string s) { return Value(rt::makeBlock([s](Args) { return Value(s); })); };
  std::shared_ptr<TReport> holder;
  std::weak_ptr<TReport> weak;
  // weak is captured by reference. It is assigned after New and before Activate evaluates the
  // footer, and it lives for the whole call.
  Value footer(rt::makeBlock([&weak](Args) {
    auto r = weak.lock();
    char b[8];
    std::snprintf(b, sizeof b, "%3d", r ? r->nPage : 0);
    return Value(rt::W("Página ") + b);
  }));
  std::vector<Value> args(16);
  args[0] = Value::array({blk(title)});
  args[1] = Value::array({blk(rt::W("Fecha :") + date), blk("Hora :" + std::string(hour))});
  args[2] = Value::array({footer});
  args[3] = Value::array({Value(rt::ObjectPtr(font))});
  args[9] = Value(true);
  args[12] = Value("Registro de Errores");
  args[13] = Value("CENTER"), args[14] = Value("RIGHT"), args[15] = Value("CENTER");
  holder = TReport::New(Args(args));
  weak = holder;
  std::vector<Value> col(3);
  col[0] = Value::array({blk(rt::W("Descripción del error"))});
  col[1] = Value::array({blk("")});
  col[2] = Value(65);
  holder->AddColumn(TRColumn::New(Args(col)));
  std::vector<std::string> text = lines;
  Value init(rt::makeBlock([text](Args a) {
    auto r = a[0].as<TReport>();
    if (!r) return Value();
    for (auto& l : text) {
      r->StartLine();
      std::vector<Value> s{Value(1), Value(l)};
      r->Say(Args(s));
      r->EndLine();
    }
    return Value();
  }));
  std::vector<Value> act(14);
  act[1] = Value(rt::makeBlock([](Args) { return Value(false); }));  // no records: only the text
  act[2] = init;
  holder->Activate(Args(act));
  font->End();
}

void registerReportFunctions() {
  // TREPORT returns a bare report, which the script then sets up through its New method.
  rt::registerFunction("TREPORT", [](Args) { return Value(rt::ObjectPtr(std::make_shared<TReport>())); });
  rt::registerFunction("RPTBEGIN", [](Args a) { return Value(rt::ObjectPtr(rptBegin(a))); });
  rt::registerFunction("RPTADDCOLUMN", [](Args a) { return Value(rt::ObjectPtr(rptAddColumn(a))); });
  rt::registerFunction("RPTADDGROUP", [](Args a) { return Value(rt::ObjectPtr(rptAddGroup(a))); });
  rt::registerFunction("RPTEND", [](Args) {
    rptEnd();
    return Value();
  });
  rt::registerFunction("TRCOLUMN", [](Args a) { return Value(rt::ObjectPtr(TRColumn::New(a))); });
  rt::registerFunction("TRGROUP", [](Args a) { return Value(rt::ObjectPtr(TRGroup::New(a))); });
  rt::registerFunction("TRFILE", [](Args a) { return Value(rt::ObjectPtr(TRFile::New(a[0].asString()))); });
}

}  // namespace rb
