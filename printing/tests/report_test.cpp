/*
 * Drives banded reports over in-memory expense rows and checks what they record. expenses builds
 * the rows, and Rig builds a report whose column and group blocks all read the row at one shared
 * cursor. Rig's activate installs skip and preview actions, so the report's own loop moves the
 * cursor and hands back the printer it filled. pages dumps each recorded page into "x,y,text"
 * lines, runs parses them, and onLineOf and money find totals by the row a label shares. Tests
 * call make, then adjust report fields, then call activate, and end the device afterwards.
 */
#include <map>
#include <memory>
#include <regex>

#include "fixture.h"
#include "kit/gdi.h"
#include "rt/files.h"
#include "rt/ops.h"
#include "kit/dialog.h"

namespace {

using rbtest::PrintingFixture;
using rt::Args;
using rt::Value;

// One expense record; amount and gallons feed the totalled columns, and memo feeds the wrapped
// notes column.
struct Row {
  std::string plate, group, detail;
  double amount, gallons;
  std::string memo;
};

// Builds 3 plates × 2 groups × perGroup rows, in plate-then-group order, which is the order both
// report groups need. With the default 9 that is 54 rows, D001 to D054. Amount is 1000 + n·7.25,
// so D001 is 1007.25. Gallons are 10.5 + n only for "Combustible". Every seventh row (D007, D014
// …) gets the long memo.
std::vector<Row> expenses(int perGroup = 9) {
  std::vector<Row> v;
  int n = 0;
  for (std::string plate : {"ABC-123", "XYZ-987", "KLM-555"})
    for (std::string group : {"Combustible", "Repuestos"})
      for (int i = 0; i < perGroup; ++i) {
        ++n;
        char d[16];
        std::snprintf(d, sizeof d, "D%03d", n);
        v.push_back({plate, group, d, 1000.0 + n * 7.25, group == "Combustible" ? 10.5 + n : 0.0,
                     n % 7 == 0 ? "Cambio de aceite y filtros con revisión general del sistema de frenos" : ""});
      }
  return v;
}

// Wraps a no-argument function as a runtime block that ignores whatever arguments the report
// passes.
Value blk(std::function<Value()> f) {
  return Value(rt::makeBlock([f](Args) { return f(); }));
}
// Report arguments that take several lines, such as titles and data, are arrays of blocks.
Value lines(std::vector<Value> v) { return Value::array(std::move(v)); }
// A block that returns the same string on every call.
Value text(std::string s) { return blk([s] { return Value(s); }); }

// A recording printer that also logs its rules (pen widths of Line calls).
struct LogPrinter : rb::TPrinter {
  // One entry per Line call, in call order: the pen's width, or -1 when no pen was passed.
  std::vector<int> lineWidths;
  void Line(int t, int l, int b, int r, kit::TPenPtr pen) override {
    lineWidths.push_back(pen ? pen->nWidth : -1);
    TPrinter::Line(t, l, b, r, pen);
  }
};

// A report over rows in memory: the loop and the skip are actions of the report.
struct Rig {
  std::vector<Row> rows;
  // Shared by every field block and the skip action, so advancing it moves all columns to the next
  // row together.
  std::shared_ptr<size_t> at = std::make_shared<size_t>(0);
  rb::TReportPtr rpt;
  rb::TPrinterPtr device;  // kept from the preview action
  // Shared with the amount block, so the count can still be read after the report has run.
  std::shared_ptr<int> amountCalls = std::make_shared<int>(0);

  const Row& cur() const { return rows[std::min(*at, rows.size() - 1)]; }
  // Returns an empty Value once the cursor has passed the last row, so blocks evaluated after the
  // loop ends do not index past the vector.
  Value field(std::function<Value(const Row&)> f) {
    auto r = &rows;
    auto a = at;
    return blk([r, a, f] { return *a < r->size() ? f((*r)[*a]) : Value(); });
  }
  // Builds and ends the report definition. Only one output is chosen: a given device goes in
  // argument 11, otherwise a file name in argument 10, otherwise argument 9 is set to true. groups
  // adds the plate and group bands, and memo adds the notes column.
  void make(rb::TPrinterPtr dev = nullptr, std::string file = "", bool groups = true, bool memo = true) {
    auto f1 = kit::TFont::New("Arial", 0, -10), f2 = kit::TFont::New("Arial", 0, -10, true);
    auto p1 = kit::TPen::New(0, 1, 0), p2 = kit::TPen::New(0, 2, 0);
    std::vector<Value> a(16);
    a[0] = lines({text(rt::W("Egresos por vehículo"))});
    a[1] = lines({text("Encabezado del informe")});
    // The page-number block needs the report, which exists only after rptBegin returns. It
    // therefore reads a weak pointer filled in afterwards, so the block holds no owning reference
    // to the report. Before that assignment, lock yields null and the block prints page 0.
    std::weak_ptr<rb::TReport>* w = new std::weak_ptr<rb::TReport>();
    auto wp = std::shared_ptr<std::weak_ptr<rb::TReport>>(w);
    a[2] = lines({blk([wp] {
      auto r = wp->lock();
      char b[8];
      // "%3d" pads to three characters, so page 1 prints as "Página   1". The footer check in the
      // first test expects exactly that padding.
      std::snprintf(b, sizeof b, "%3d", r ? r->nPage : 0);
      return Value(rt::W("Página ") + b);
    })});
    a[3] = lines({Value(rt::ObjectPtr(f1)), Value(rt::ObjectPtr(f2))});
    a[4] = lines({Value(rt::ObjectPtr(p1)), Value(rt::ObjectPtr(p2))});
    if (dev) a[11] = Value(rt::ObjectPtr(dev));
    else if (!file.empty()) a[10] = Value(file);
    else a[9] = Value(true);
    a[12] = Value("Egresos");
    rpt = rb::rptBegin(Args(a));
    *wp = rpt;
    // Adds one column from positional arguments. Data that is already an array is passed as is,
    // and a single block is wrapped. The column is returned so that callers can set a flag on it.
    auto col = [&](std::string title, Value data, int size, std::string pic = "", bool total = false) {
      std::vector<Value> c(13);
      c[0] = lines({text(title)});
      c[1] = data.isArray() ? data : lines({data});
      c[2] = Value(size);
      c[3] = Value(pic);
      c[4] = Value(total);
      c[9] = Value(true);  // grid
      return rb::rptAddColumn(Args(c));
    };
    col("Placa", field([](const Row& r) { return Value(r.plate); }), 8)->lShadow = true;
    col("Detalle", field([](const Row& r) { return Value(r.detail); }), 10);
    auto calls = amountCalls;
    auto r = &rows;
    auto ap = at;
    // Counts its own evaluations so that a test can check the amount is computed once per printed
    // line.
    col("Valor", blk([r, ap, calls] {
          ++*calls;
          return *ap < r->size() ? Value((*r)[*ap].amount) : Value();
        }),
        11, "999999.99", true);
    col("Galones", field([](const Row& x) { return Value(x.gallons); }), 8, "9999.99", true);
    if (memo) col("Notas", field([](const Row& x) { return Value(x.memo); }), 20)->lMemo = true;
    // Plate is added first and group second, so the plate band is group 1 (outer) and the group
    // band is group 2 (inner), as the start and end order test expects.
    if (groups) {
      std::vector<Value> g1{field([](const Row& x) { return Value(x.plate); }), text(rt::W("Vehículo:")),
                            text(rt::W("Total vehículo"))};
      std::vector<Value> g2{field([](const Row& x) { return Value(x.group); }), text("Grupo:"), text("Total grupo")};
      rb::rptAddGroup(Args(g1));
      rb::rptAddGroup(Args(g2));
    }
    rb::rptEnd();
    // Set after rptEnd. These are the labels the tests look for on the page-total and grand-total
    // lines.
    rpt->cPageTotal = "Acumulado";
    rpt->cGrandTotal = "Total general";
    f1->End(), f2->End(), p1->End(), p2->End();
  }
  // Runs the report. Skip adds its argument to the cursor, and the preview action keeps the
  // printer it receives instead of showing it. The while block (action argument 1) is true until
  // the cursor reaches the row count taken here, so rows added after this call are not read.
  void activate() {
    auto a = at;
    auto n = rows.size();
    rpt->bSkip = Value(rt::makeBlock([a](Args x) {
      *a += size_t(x[0].asInt());
      return Value();
    }));
    auto keep = &device;
    rpt->bPreview = Value(rt::makeBlock([keep](Args x) {
      *keep = x[0].as<rb::TPrinter>();
      return Value();
    }));
    std::vector<Value> act(14);
    act[1] = blk([a, n] { return Value(*a < n); });
    rpt->Activate(Args(act));
  }
  // Is empty when no preview action ran, which happens when the report was never printed.
  std::vector<std::vector<std::string>> pages() const {
    std::vector<std::vector<std::string>> v;
    if (device)
      for (auto& f : device->aMeta) v.push_back(rbtest::dumpFile(f));
    return v;
  }
};

struct TextRun {
  int x, y;
  std::string text;
};
// Parses "x,y,text" lines. The text is everything after the second comma, so it may itself contain
// commas. For example "120,340,D001" gives x 120, y 340 and "D001".
std::vector<TextRun> runs(const std::vector<std::string>& page) {
  std::vector<TextRun> v;
  for (auto& l : page) {
    TextRun r;
    size_t a = l.find(','), b = l.find(',', a + 1);
    r.x = std::atoi(l.c_str()), r.y = std::atoi(l.c_str() + a + 1), r.text = l.substr(b + 1);
    v.push_back(r);
  }
  return v;
}
// Collects every other text on the same y as each occurrence of label, which is how a total is
// tied to its line. A label printed twice yields both lines' texts.
std::vector<std::string> onLineOf(const std::vector<TextRun>& rs, const std::string& label) {
  std::vector<std::string> out;
  for (auto& r : rs)
    if (r.text == label)
      for (auto& s : rs)
        if (s.y == r.y && s.text != label) out.push_back(s.text);
  return out;
}
// Formats as the report's totals are expected to print: right-aligned in nine characters with two
// decimals, so 15 becomes "    15.00".
std::string money(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%9.2f", v);
  return b;
}
bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// 54 rows with the amount column stretched and separators on. Each page must carry the title and
// its page number. Each page's running total must appear on its Acumulado line, or on the Total
// general line on the last page. Every detail must print exactly once, and every group and vehicle
// subtotal must match its rows.
TEST_F(PrintingFixture, BandedReportPrintsEveryRowOnceWithItsTotals) {
  Rig rig;
  rig.rows = expenses();
  rig.make();
  rig.rpt->nStretchCol = 2;
  rig.rpt->lSeparator = true;
  rig.activate();
  ASSERT_NE(rig.device, nullptr);
  auto pages = rig.pages();
  EXPECT_EQ(pages.size(), 3u);  // worked out once on letter and checked by eye
  std::map<std::string, int> seen;
  double running = 0;
  std::map<std::string, double> amountOf;
  for (auto& r : rig.rows) amountOf[r.detail] = r.amount;
  for (size_t p = 0; p < pages.size(); ++p) {
    auto rs = runs(pages[p]);
    SCOPED_TRACE("page " + std::to_string(p + 1));
    bool title = false, footer = false;
    for (auto& r : rs) {
      if (r.text == rt::W("Egresos por vehículo")) title = true;
      if (r.text == rt::W("Página ") + (p + 1 < 10 ? "  " : " ") + std::to_string(p + 1)) footer = true;
      // running sums amounts over this and every earlier page, so it is the cumulative total the
      // page total line should show.
      if (amountOf.count(r.text)) ++seen[r.text], running += amountOf[r.text];
    }
    EXPECT_TRUE(title);
    EXPECT_TRUE(footer);
    bool last = p + 1 == pages.size();
    auto totals = onLineOf(rs, last ? "Total general" : "Acumulado");
    EXPECT_TRUE(has(totals, money(running))) << money(running);
  }
  for (auto& r : rig.rows) EXPECT_EQ(seen[r.detail], 1) << r.detail;
  // Each group subtotal is the sum of its rows.
  std::map<std::string, double> byGroup, byPlate;
  // The key joins plate and group, giving six inner subtotals, while byPlate gives three vehicle
  // subtotals.
  for (auto& r : rig.rows) byGroup[r.plate + r.group] += r.amount, byPlate[r.plate] += r.amount;
  std::vector<std::string> groupTotals, plateTotals;
  for (auto& page : pages) {
    auto rs = runs(page);
    for (auto& t : onLineOf(rs, "Total grupo")) groupTotals.push_back(t);
    for (auto& t : onLineOf(rs, rt::W("Total vehículo"))) plateTotals.push_back(t);
  }
  for (auto& [k, v] : byGroup) EXPECT_TRUE(has(groupTotals, money(v))) << k;
  for (auto& [k, v] : byPlate) EXPECT_TRUE(has(plateTotals, money(v))) << k;
  EXPECT_EQ(*rig.amountCalls, int(rig.rows.size()));  // evaluated once per line: printed and added
  rig.device->End();
  // pageFiles is a fixture count; it must be zero once the device has been ended.
  EXPECT_EQ(pageFiles(), 0);
}

// 18 rows are printed through the preview to a PDF named after the report name "Egresos". The test
// checks the extracted text for each detail and the grand total, and that pdffonts lists a font
// with "yes".
TEST_F(PrintingFixture, BandedReportToThePdfPrinterKeepsTextAndFonts) {
  if (!rbtest::havePoppler()) GTEST_SKIP();
  Rig rig;
  rig.rows = expenses(3);
  rig.make();
  rig.activate();
  ASSERT_NE(rig.device, nullptr);
  auto pv = rb::TMultiPreview::New(rig.device);
  ASSERT_NE(pv, nullptr);
  EXPECT_TRUE(pv->PrintPrv(nullptr, 1));
  std::string pdf = dir("pdf") + "/Egresos.pdf";
  std::string text = rbtest::pdfText(pdf);
  for (auto& r : rig.rows) EXPECT_NE(text.find(r.detail), std::string::npos) << r.detail;
  EXPECT_NE(text.find("Total general"), std::string::npos);
  EXPECT_NE(rbtest::run("pdffonts", {QString::fromStdString(pdf)}).find("yes"), std::string::npos);
  pv->End();
}

// With no rows the while block is false at once, yet one page must still carry headings and a
// grand total of money(0), "     0.00".
TEST_F(PrintingFixture, ReportOverNoRecordsPrintsHeadingsAndZeroTotals) {
  Rig rig;
  rig.rows = {};
  rig.make();
  rig.activate();
  ASSERT_NE(rig.device, nullptr);
  auto pages = rig.pages();
  ASSERT_EQ(pages.size(), 1u);
  auto rs = runs(pages[0]);
  auto totals = onLineOf(rs, "Total general");
  EXPECT_TRUE(has(totals, money(0))) << totals.size();
  rig.device->End();
}

// One row, with no groups and no built-in notes column. A ten-wide column, with argument 10 set,
// wraps the memo into at least five lines. The amount column gets a second data line returning
// 5.0.
TEST_F(PrintingFixture, MemoLinesOutnumberDataLines) {
  Rig rig;
  rig.rows = {{"AAA-111", "G", "D001", 10, 1, "uno dos tres cuatro cinco seis siete ocho nueve diez once"}};
  rig.make(nullptr, "", false, false);
  std::vector<Value> c(13);
  c[0] = lines({text("Notas")});
  c[1] = lines({rig.field([](const Row& r) { return Value(r.memo); })});
  c[2] = Value(10);
  c[10] = Value(true);
  rig.rpt->AddColumn(rb::TRColumn::New(Args(c)));
  // the amount column gets a second data line: 2 data lines
  auto& amount = rig.rpt->aColumns[2];
  amount->aData.push_back(blk([] { return Value(5.0); }));
  rig.activate();
  auto rs = runs(rig.pages()[0]);
  auto wrapped = rt::wrapLines(rig.rows[0].memo, 10);
  ASSERT_GE(wrapped.size(), 5u);
  std::vector<int> ys;
  for (auto& w : wrapped) {
    std::string t = w;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    auto it = std::find_if(rs.begin(), rs.end(), [&](const TextRun& r) { return r.text == t; });
    ASSERT_NE(it, rs.end()) << t;
    ys.push_back(it->y);
  }
  for (size_t i = 1; i < ys.size(); ++i) EXPECT_GT(ys[i], ys[i - 1]);
  EXPECT_EQ(ys[4] - ys[3], ys[2] - ys[1]);  // lines 3 on take the height of line 2
  auto totals = onLineOf(rs, "Total general");
  // 15 is the row's amount 10 plus the second data line's 5.
  EXPECT_TRUE(has(totals, money(15))) << "lines 3 on add nothing";
  rig.device->End();
}

// Six rows, one per plate and group. The first record starts both groups (S1 S2). The second
// changes only the group (E2 S2). The third changes the plate, so the inner group ends before the
// outer one and the outer one starts first.
TEST_F(PrintingFixture, TwoGroupsChangingOnOneRecordEndInnerFirstAndStartOuterFirst) {
  Rig rig;
  rig.rows = expenses(1);
  rig.make();
  std::vector<std::string> order;
  auto log = [&order](std::string tag) {
    return Value(rt::makeBlock([&order, tag](Args a) {
      // Argument 0 is the group. A missing group is logged with index 0.
      auto g = a[0].as<rb::TRGroup>();
      order.push_back(tag + std::to_string(g ? g->nIndex : 0));
      return Value();
    }));
  };
  rig.rpt->bEndGroup = log("E");
  rig.rpt->bStartGroup = log("S");
  rig.activate();
  // records: ABC/Comb, ABC/Rep, XYZ/Comb ...: the third record changes both groups
  std::vector<std::string> expect{"S1", "S2", "E2", "S2", "E2", "E1", "S1", "S2"};
  ASSERT_GE(order.size(), expect.size());
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 8), expect);
  rig.device->End();
}

// Ejecting on the plate group puts each vehicle's two rows on its own page. After the last vehicle
// no blank page may follow, so the page count stays at 3.
TEST_F(PrintingFixture, AnEjectingGroupLeavesNoEmptyPage) {
  Rig rig;
  rig.rows = expenses(1);
  rig.make();
  rig.rpt->aGroups[0]->lEject = true;
  rig.activate();
  auto pages = rig.pages();
  EXPECT_EQ(pages.size(), 3u);  // one page per vehicle
  for (auto& p : pages) {
    int details = 0;
    for (auto& r : runs(p))
      if (r.text.size() == 4 && r.text[0] == 'D') ++details;
    EXPECT_EQ(details, 2);
  }
  rig.device->End();
}

// A 78-wide second column is laid out by turning landscape, with no question asked. A 200-wide one
// still does not fit, so the hook is asked once. Because the hook answers false, nothing is
// printed. Either way the report is marked narrow, and the shared printer settings end in
// orientation 1.
TEST_F(PrintingFixture, ReportWiderThanThePageTurnsLandscapeOnceThenAsks) {
  struct Case {
    int size;
    bool asked;
    bool printed;
  } cases[] = {{78, false, true}, {200, true, false}};
  for (auto& c : cases) {
    Rig rig;
    rig.rows = expenses(1);
    rig.make(nullptr, "", false, false);
    rig.rpt->aColumns[1]->nSize = c.size;
    int questions = 0;
    rb::setWideQuestionHook([&] {
      ++questions;
      return false;
    });
    rig.activate();
    EXPECT_TRUE(rig.rpt->lIsNarrow);
    EXPECT_EQ(questions, c.asked ? 1 : 0);
    EXPECT_EQ(rig.device != nullptr, c.printed);
    if (rig.device) {
      // Landscape shows as a horizontal resolution greater than the vertical one.
      EXPECT_GT(rig.device->nHorzRes(), rig.device->nVertRes());
      rig.device->End();
    }
    EXPECT_EQ(prn::Settings().orientation, 1);  // the printer object leaves portrait
  }
}

// Dropping the title's upper rule moves the first data row up by one standard line height.
// TotalLine with no type or type 0 draws nothing. Types 1 and 2 advance the row by 10 pen widths,
// truncated to int.
TEST_F(PrintingFixture, RulesAdvanceByTheirWidthAndTitleRulesCount) {
  Rig rig;
  rig.rows = expenses(1);
  rig.make();
  rig.rpt->Stabilize();
  int first = rig.rpt->nFirstdrow;
  rig.rpt->nTitleUpLine = 0;
  rig.rpt->Stabilize();
  EXPECT_EQ(rig.rpt->nFirstdrow, first - rig.rpt->nStdLineHeight);
  double pw = rig.rpt->nPenHorzWidth;
  struct Case {
    Value type;
    int advance;
  } cases[] = {{Value(), 0}, {Value(0), 0}, {Value(1), int(10 * pw)}, {Value(2), int(10 * pw)}};
  // TotalLine draws, so a page must be open on the device.
  rig.rpt->oDevice->StartPage();
  for (auto& c : cases) {
    rig.rpt->nRow = 1000;
    rig.rpt->TotalLine(c.type, 0);
    EXPECT_EQ(rig.rpt->nRow, 1000 + c.advance);
  }
  rig.rpt->oDevice->EndPage();
  rig.rpt->oDevice->End();
}

// Separator(2) draws each column's rule with the second report pen, and Separator(3) draws it with
// the horizontal pen. With no totalled columns but separators on, PageTotal draws only a two-line
// closing rule per column and no text.
TEST_F(PrintingFixture, SeparatorPensAndPageTotalWithoutTotals) {
  auto dev = std::make_shared<LogPrinter>();
  dev->Init("Log", false, true, Value(), false);
  Rig rig;
  rig.rows = expenses(1);
  rig.make(dev, "", false, false);
  rig.rpt->Stabilize();
  dev->StartPage();
  size_t cols = rig.rpt->aColumns.size();
  auto widths = [&](int pen) {
    dev->lineWidths.clear();
    rig.rpt->Separator(pen);
    // Separator also draws the grid of the line it opens, so only the first cols widths belong to
    // the rule itself.
    dev->lineWidths.resize(std::min(dev->lineWidths.size(), cols));  // then the grid of the new line
    return dev->lineWidths;
  };
  int w2 = rig.rpt->aPen[1]->nWidth, wh = rig.rpt->oPenHorz->nWidth;
  EXPECT_EQ(widths(2), std::vector<int>(cols, w2));
  EXPECT_EQ(widths(3), std::vector<int>(cols, wh));
  // No totalled columns, separators on: only the closing rule.
  for (auto& c : rig.rpt->aColumns) c->lTotal = false;
  rig.rpt->lTotal = false;
  rig.rpt->lSeparator = true;
  for (auto& c : rig.rpt->aColumns) c->lGrid = false;
  rig.rpt->lGrid = false;
  dev->lineWidths.clear();
  rig.rpt->PageTotal();
  EXPECT_EQ(dev->lineWidths.size(), 2 * cols);  // a double rule: two lines a column
  dev->EndPage();
  auto rs = runs(rbtest::dumpFile(dev->aMeta.back()));
  EXPECT_TRUE(rs.empty());  // no total texts
  dev->End();
}

// Column 7 does not exist among the four columns, so Say places the text at the first column's
// left edge, with its trailing spaces gone. The second call right-aligns "Derecha" in column 2, so
// its x is the column's right edge minus the text width in font 1.
TEST_F(PrintingFixture, SayAtAColumnOutOfRangeUsesTheFirstColumnAndFont) {
  Rig rig;
  rig.rows = expenses(1);
  rig.make(nullptr, "", false, false);
  rig.rpt->Stabilize();
  rig.rpt->oDevice->StartPage();
  std::vector<Value> a{Value(7), Value("Libre   "), Value(0), Value(1), Value(500)};
  rig.rpt->Say(Args(a));
  std::vector<Value> b{Value(2), Value("Derecha"), Value(1), Value(2), Value(700)};
  rig.rpt->Say(Args(b));
  rig.rpt->oDevice->EndPage();
  auto rs = runs(rbtest::dumpFile(rig.rpt->oDevice->aMeta[0]));
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0].text, "Libre");
  EXPECT_EQ(rs[0].x, rig.rpt->aColumns[0]->nCalCol);
  auto& c2 = rig.rpt->aColumns[1];
  EXPECT_EQ(rs[1].x, c2->nCalCol + c2->nWidth - rig.rpt->oDevice->GetTextWidth("Derecha", rig.rpt->aFont[0]));
  rig.rpt->oDevice->End();
}

// A text-file report cut to two columns three and two characters wide, so its separator line is a
// known byte run. The output must use CRLF line ends, end with a form feed and contain grid bars.
// Details are cut to their first two characters.
TEST_F(PrintingFixture, TextFileReportDrawsCodePage437Rules) {
  std::string file = dir("rep.txt");
  Rig rig;
  rig.rows = expenses(1);
  rig.make(nullptr, file, false, false);
  // DelColumn takes 1-based positions; deleting from the end keeps the remaining positions valid.
  for (size_t i = rig.rpt->aColumns.size(); i > 2; --i) rig.rpt->DelColumn(int(i));
  rig.rpt->aColumns[0]->nSize = 3, rig.rpt->aColumns[0]->aTitle = {text("Pl")};
  rig.rpt->aColumns[1]->nSize = 2, rig.rpt->aColumns[1]->aTitle = {text("D")};
  rig.rpt->lSeparator = true;
  rig.activate();
  std::string out;
  ASSERT_TRUE(rt::readWholeFile(file, out));
  std::string sep = "\xC3\xC4\xC4\xC4\xC5\xC4\xC4\xB4";  // ├───┼──┤
  EXPECT_NE(out.find(sep), std::string::npos);
  EXPECT_NE(out.find("\r\n"), std::string::npos);
  EXPECT_EQ(out.back(), '\f');
  EXPECT_NE(out.find("\xB3"), std::string::npos);  // grid │
  for (auto& r : rig.rows) EXPECT_NE(out.find(r.detail.substr(0, 2)), std::string::npos);
}

// 18 rows through a text file, with groups and notes. Each detail must appear exactly once, and
// the grand total must print in the same nine-character format.
TEST_F(PrintingFixture, SameReportThroughTheTextFile) {
  std::string file = dir("egresos.txt");
  Rig rig;
  rig.rows = expenses(3);
  rig.make(nullptr, file);
  rig.activate();
  std::string out;
  ASSERT_TRUE(rt::readWholeFile(file, out));
  for (auto& r : rig.rows) {
    size_t p = out.find(r.detail);
    EXPECT_NE(p, std::string::npos) << r.detail;
    EXPECT_EQ(out.find(r.detail, p + 1), std::string::npos) << r.detail;
  }
  double total = 0;
  for (auto& r : rig.rows) total += r.amount;
  EXPECT_NE(out.find(money(total)), std::string::npos);
  EXPECT_NE(out.find("Total general"), std::string::npos);
}

// The outer report's start-page action builds and runs a whole text report. The ran flag limits
// that to the first page. The inner report must call its own start-page action, not the outer
// one's.
TEST_F(PrintingFixture, AReportStartedFromAnotherReportsActionRunsItsOwnActions) {
  Rig outer;
  outer.rows = expenses(1);
  outer.make();
  int innerPages = 0;
  bool ran = false;
  outer.rpt->bStartPage = Value(rt::makeBlock([&](Args) {
    if (ran) return Value();
    ran = true;
    // inner is local to the action, so its rows and report are released when the action returns.
    Rig inner;
    inner.rows = expenses(1);
    inner.make(nullptr, dir("inner.txt"), false, false);
    inner.rpt->bStartPage = Value(rt::makeBlock([&](Args) {
      ++innerPages;
      return Value();
    }));
    inner.activate();
    return Value();
  }));
  outer.activate();
  EXPECT_GE(innerPages, 1);
  if (outer.device) outer.device->End();
}

}  // namespace

namespace {

// With the quiet test mode off, the report runs under its progress dialog. No modal loop may
// remain open afterwards.
TEST_F(PrintingFixture, ProgressDialogRunsTheReportAndCloses) {
  rb::setReportQuietForTests(false);
  Rig rig;
  rig.rows = expenses(2);
  rig.make();
  rig.activate();
  ASSERT_NE(rig.device, nullptr);
  EXPECT_GE(rig.pages().size(), 1u);
  EXPECT_EQ(kit::ModalDepth(), 0);
  rig.device->End();
}

// 120 narrow rows with separators fill several text pages. On every page after the first, the line
// just before the first detail must not contain the separator's crossing byte. Separators must
// still appear elsewhere.
TEST_F(PrintingFixture, TextFormSeparatorIsDroppedAfterAPageBreak) {
  std::string file = dir("sep.txt");
  Rig rig;
  rig.rows = expenses(20);
  rig.make(nullptr, file, false, false);
  rig.rpt->lSeparator = true;
  rig.activate();
  std::string out;
  ASSERT_TRUE(rt::readWholeFile(file, out));
  size_t pages = 0, checked = 0;
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\f', start);
    if (end == std::string::npos) break;
    std::string page = out.substr(start, end - start);
    ++pages;
    // the first record line after the column titles is not preceded by a separator
    size_t first = page.find("D0");
    if (first != std::string::npos && pages > 1) {
      // lineStart is the CRLF ending the previous line, and prevStart is the one before it; the
      // text between them is that previous line.
      size_t lineStart = page.rfind("\r\n", first);
      size_t prevStart = lineStart == std::string::npos ? 0 : page.rfind("\r\n", lineStart - 1);
      std::string prev = page.substr(prevStart == std::string::npos ? 0 : prevStart + 2,
                                     lineStart - (prevStart == std::string::npos ? 0 : prevStart + 2));
      EXPECT_EQ(prev.find('\xC5'), std::string::npos) << prev;  // not ├──┼──┤
      ++checked;
    }
    start = end + 1;
  }
  EXPECT_GE(pages, 2u);
  EXPECT_GE(checked, 1u);
  EXPECT_NE(out.find("\xC3\xC4"), std::string::npos);  // separators between records otherwise
}

}  // namespace

namespace {

// Setting lBreak on the 70th record acts like the cancel button. The pages printed so far are
// kept, non-empty and hold exactly 70 details. The end action does not run, and no message is
// raised.
TEST_F(PrintingFixture, CancellingEndsThePagesSoFarAndSkipsTheEndAction) {
  Rig rig;
  rig.rows = expenses(20);
  rig.make();
  int records = 0;
  bool endRan = false;
  rig.rpt->bStartRecord = Value(rt::makeBlock([&](Args a) {
    if (++records == 70) a[0].as<rb::TReport>()->lBreak = true;  // the cancel button
    return Value();
  }));
  rig.rpt->bEnd = Value(rt::makeBlock([&](Args) {
    endRan = true;
    return Value();
  }));
  rig.activate();
  ASSERT_NE(rig.device, nullptr);
  EXPECT_FALSE(endRan);
  EXPECT_TRUE(msgs.empty()) << msgs.front();
  auto pages = rig.pages();
  ASSERT_GE(pages.size(), 2u);
  for (auto& p : pages) EXPECT_FALSE(p.empty());
  int details = 0;
  for (auto& p : pages)
    for (auto& r : runs(p))
      if (r.text.size() == 4 && r.text[0] == 'D') ++details;
  EXPECT_EQ(details, 70);
  rig.device->End();
}

}  // namespace

// A group heading needs room for itself and the group's first line: one that would stand alone
// at the foot of a page goes to the next page with its rows.
TEST_F(PrintingFixture, AGroupHeadingNeverStandsAloneAtTheFootOfAPage) {
  // Groups on and notes off. For each page, every vehicle or group heading must lie above the
  // page's lowest detail row, so no heading ends a page without a row under it.
  for (int perGroup : {1, 9, 25}) {  // 25: a heading would fall on the last line of page 1
    SCOPED_TRACE(perGroup);
    Rig rig;
    rig.rows = expenses(perGroup);
    rig.make(nullptr, "", true, false);
    rig.activate();
    ASSERT_NE(rig.device, nullptr);
    for (auto& page : rig.pages()) {
      auto rs = runs(page);
      int lastRow = -1;
      for (auto& r : rs)
        if (r.text.size() == 4 && r.text[0] == 'D') lastRow = std::max(lastRow, r.y);
      for (auto& r : rs) {
        // rfind with position 0 tests whether the text starts with the label.
        if (r.text.rfind(rt::W("Vehículo:"), 0) == 0 || r.text.rfind("Grupo:", 0) == 0) {
          EXPECT_LT(r.y, lastRow) << r.text << " with no row of its group below it";
        }
      }
    }
    rig.device->End();
  }
}
