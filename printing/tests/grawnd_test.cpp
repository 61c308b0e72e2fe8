// The chart window: defaults, tool bar, refresh timer, keys and pop-up menu, driven headless.
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "fixture.h"
#include "kit/objects.h"
#include "kit/testing.h"
#include "controls/button.h"
#include "controls/get.h"
#include "controls/widgets.h"
#include "printing/grawnd.h"

namespace {

// Adds the chart window functions to the fixture's own. TearDown ends the window if it still has a
// handle, then destroys it and clears the menu hook before the base teardown.
struct ChartWindowTest : rbtest::PrintingFixture {
  static void SetUpTestSuite() {
    PrintingFixture::SetUpTestSuite();
    rb::registerChartWindowFunctions();
  }
  std::shared_ptr<rb::GraWnd> w;
  void TearDown() override {
    rb::setChartMenuHook(nullptr);
    if (w) {
      if (w->oWnd && w->oWnd->hWnd) w->oWnd->End();
      w->Destroy();
    }
    w = nullptr;
    // New defines NRECURSANTER, as the defaults test checks, so it is released after every test.
    rt::releaseVar("NRECURSANTER");
    PrintingFixture::TearDown();
  }
  // A window in pixels over 30 rows of 3 series; timer arguments appended when given.
  void open(std::vector<rt::Value> extra = {}) {
    // Thirty rows labelled F1 to F30; row i holds i, 2i and 3i for series A, B and C.
    auto srv = std::make_shared<rb::GraServer>();
    for (int i = 0; i < 30; ++i) {
      srv->data.labels.push_back("F" + std::to_string(i + 1));
      srv->data.values.push_back({double(i), double(2 * i), double(3 * i)});
    }
    srv->data.series = {"A", "B", "C"};
    make(srv, extra);
    // This is set after New, so with 30 rows the last full view starts at row 25.
    w->chart.nRowView = 5;
    w->Activate();
    ASSERT_TRUE(w->oWnd && w->oWnd->hWnd);
  }
  // A window in pixels over the source (not yet shown); timer arguments appended when given.
  void make(std::shared_ptr<rb::GraServer> srv, std::vector<rt::Value> extra = {}) {
    w = std::make_shared<rb::GraWnd>();
    // Positions 0 to 3 are the coordinates, 4 the caption and 5 the data source. The extra values
    // start at position 10, so {Value(), 1, block} fill positions 10, 11 and 12.
    std::vector<rt::Value> args{rt::Value(0LL), rt::Value(0LL), rt::Value(500LL), rt::Value(700LL),
                                rt::Value(std::string("Prueba")), rt::Value(rt::ObjectPtr(srv)),
                                rt::Value(false), rt::Value(true), rt::Value(true), rt::Value()};
    for (auto& e : extra) args.push_back(e);
    w->New(rt::Args(args));
  }
  // Gives nullptr for an unknown tip, so callers that are unsure assert before clicking.
  std::shared_ptr<kit::TBarBtn> button(const std::string& tip) {
    for (auto& b : w->oBar->aButtons)
      if (b->cToolTip == tip) return b;
    return nullptr;
  }
};

TEST_F(ChartWindowTest, NewWithoutArgumentsTakesTheDefaults) {
  w = std::make_shared<rb::GraWnd>();
  w->New(rt::Args());
  EXPECT_EQ(w->nTop, 32);
  EXPECT_EQ(w->nLeft, 16);
  EXPECT_EQ(w->nBottom, 320);
  EXPECT_EQ(w->nRight, 560);
  EXPECT_EQ(w->cCaption, rt::W("Gráfica"));
  EXPECT_FALSE(w->lDialog);
  EXPECT_TRUE(w->lAdjust);
  EXPECT_TRUE(rt::varExists("NRECURSANTER"));
  ASSERT_TRUE(w->oTimer);
  EXPECT_FALSE(w->oTimer->lActive);
  EXPECT_FALSE(w->oTimer->bAction.isBlock());
  ASSERT_TRUE(w->oFont);
}

TEST_F(ChartWindowTest, ToolBarHasTheButtonsInOrderWithTheirBitmapsAndActions) {
  open();
  ASSERT_TRUE(w->oBar);
  // Each pair is a bitmap resource name and a tool tip, in bar order; every bitmap must exist
  // among the Qt resources.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Exit", "Salir"}, {"PRINTER", "Imprimir"}, {"MENU", "Menu"}, {"ROT_SKIP", "Rotar Filas-Columnas"},
      {"ZOOM_OUT", "Menos Filas"}, {"ZOOM_IN", "Mas Filas"}, {"ZOOM_OUT", "Menos Columnas"},
      {"ZOOM_IN", "Mas Columnas"}, {"Sa_Left", "Primer Fila"}, {"Da_Left", "Fila anterior"},
      {"Da_Right", "Fila siguiente"}, {"Sa_Right", "Ultima Fila"}, {"ALINE_L", "Primer Columna"},
      {"AR_LEFT", "Columna anterior"}, {"AR_RIGHT", "Columna siguiente"}, {"ALINE_R", "Ultima Columna"},
      {"UNDO", "Invertir Ejes X/Y"}, {"TIMER", "Activar/Suspender Timer"}};
  ASSERT_EQ(w->oBar->aButtons.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(w->oBar->aButtons[i]->cResName1, expected[i].first);
    EXPECT_EQ(w->oBar->aButtons[i]->cToolTip, expected[i].second);
    EXPECT_TRUE(QFile::exists(QString(":/kitres/graficaa/bitmaps/%1.png").arg(expected[i].first.c_str())))
        << expected[i].first;
  }
  EXPECT_TRUE(QFile::exists(":/kitres/graficaa/icons/Brunelvs.png"));

  // Rows: last, previous, first; columns and zoom; rotate and axes.
  button("Ultima Fila")->Click();
  // 25 = 30 rows less the 5 in view. The next clicks step back one row, jump to 0, then move
  // forward one.
  EXPECT_EQ(w->chart.nFirstRow, 25);
  button("Fila anterior")->Click();
  EXPECT_EQ(w->chart.nFirstRow, 24);
  button("Primer Fila")->Click();
  EXPECT_EQ(w->chart.nFirstRow, 0);
  button("Fila siguiente")->Click();
  EXPECT_EQ(w->chart.nFirstRow, 1);
  button("Menos Filas")->Click();
  EXPECT_EQ(w->chart.nRowView, 4);
  button("Mas Filas")->Click();
  EXPECT_EQ(w->chart.nRowView, 5);
  // The column count in view is read first, since this test does not set it.
  int cols = w->chart.nColView;
  button("Menos Columnas")->Click();
  EXPECT_EQ(w->chart.nColView, cols - 1);
  button("Columna siguiente")->Click();
  EXPECT_EQ(w->chart.nFirstCol, 1);
  button("Primer Columna")->Click();
  EXPECT_EQ(w->chart.nFirstCol, 0);
  button("Rotar Filas-Columnas")->Click();
  EXPECT_TRUE(w->chart.lRotate);
  button("Invertir Ejes X/Y")->Click();
  EXPECT_TRUE(w->chart.lAxisInv);
  button("Salir")->Click();
  // Salir ends the window, which clears its handle.
  EXPECT_FALSE(w->oWnd->hWnd);
}

// A yearly total of 2024 to 2026 (2024 without movements) rotated: the one row shows the three
// years; the tool bar's commands move within the rotated table, and rotating back shows the
// years as rows again.
TEST_F(ChartWindowTest, ARotatedYearlyTotalShowsEveryYearAndTheToolBarMovesWithinIt) {
  auto srv = std::make_shared<rb::GraServer>();
  // Three year labels, one series "Total" and one value per year, with 2024 at 0.
  srv->data = {{"2024", "2025", "2026"}, {"Total"}, {{0}, {2}, {1}}, "Egresos", ""};
  make(srv);
  w->Activate();
  ASSERT_TRUE(w->oWnd && w->oWnd->hWnd);
  // Each step is a tool bar tip and the view expected after clicking it. Rotated, the table has 1
  // row (Total) and 3 columns (the years), so Mas Columnas and Mas Filas stay at their limits.
  // Menos Columnas leaves 2 columns, so Ultima Columna starts at 3 - 2 = 1. Rotating back gives 3
  // rows with 1 column; Menos Filas leaves 2 rows and Ultima Fila starts at 1. The last rotation
  // carries that window over as columns 1 and 2.
  struct Step {
    const char* tip;
    int firstRow, rowView, firstCol, colView;
  } steps[] = {
      {"Rotar Filas-Columnas", 0, 1, 0, 3},
      {"Mas Columnas", 0, 1, 0, 3},
      {"Mas Filas", 0, 1, 0, 3},
      {"Menos Columnas", 0, 1, 0, 2},
      {"Ultima Columna", 0, 1, 1, 2},
      {"Columna anterior", 0, 1, 0, 2},
      {"Columna siguiente", 0, 1, 1, 2},
      {"Primer Columna", 0, 1, 0, 2},
      {"Menos Filas", 0, 1, 0, 2},
      {"Ultima Fila", 0, 1, 0, 2},
      {"Primer Fila", 0, 1, 0, 2},
      {"Mas Columnas", 0, 1, 0, 3},
      {"Invertir Ejes X/Y", 0, 1, 0, 3},
      {"Rotar Filas-Columnas", 0, 3, 0, 1},
      {"Invertir Ejes X/Y", 0, 3, 0, 1},
      {"Menos Filas", 0, 2, 0, 1},
      {"Ultima Fila", 1, 2, 0, 1},
      {"Rotar Filas-Columnas", 0, 1, 1, 2},  // 2025 and 2026 as columns
  };
  for (auto& s : steps) {
    auto b = button(s.tip);
    ASSERT_TRUE(b) << s.tip;
    b->Click();
    EXPECT_EQ(w->chart.nFirstRow, s.firstRow) << s.tip;
    EXPECT_EQ(w->chart.nRowView, s.rowView) << s.tip;
    EXPECT_EQ(w->chart.nFirstCol, s.firstCol) << s.tip;
    EXPECT_EQ(w->chart.nColView, s.colView) << s.tip;
  }
  EXPECT_TRUE(w->chart.lRotate);
  EXPECT_EQ(w->chart.ColName(w->chart.nFirstCol), "2025");
}

// The timer ended with the window, and again when the tool bar restarted it.
TEST_F(ChartWindowTest, TimerButtonTogglesWithItsTextsAndTheTimerEndsWithTheWindow) {
  // Counts the calls of the timer's action block.
  int runs = 0;
  rt::Value act(rt::makeBlock([&runs](rt::Args) {
    ++runs;
    return rt::Value();
  }));
  // A 1 at position 11 yields an interval of 1000, as checked below; the block at position 12 is
  // the action.
  open({rt::Value(), rt::Value(1LL), act});
  std::weak_ptr<kit::TTimer> timer = w->oTimer;
  ASSERT_TRUE(w->oTimer);
  EXPECT_EQ(w->oTimer->nInterval, 1000);
  EXPECT_FALSE(w->oTimer->lActive);  // a window returns at once and its timer ends then
  auto t = button("Activar/Suspender Timer");
  t->Click();
  EXPECT_TRUE(w->oTimer->lActive);
  t->Click();
  EXPECT_FALSE(w->oTimer->lActive);
  // The hook records each message's kind with its text, so the toggles show as INFO messages.
  EXPECT_EQ(msgs, (std::vector<std::string>{"INFO:Timer activado", "INFO:Timer desactivado"}));
  t->Click();
  ASSERT_TRUE(w->oTimer->lActive);
  // Run called directly invokes the block once.
  w->oTimer->Run();
  EXPECT_EQ(runs, 1);
  button("Salir")->Click();
  // After Salir the window holds no timer. Any timer object still alive must be inactive, and
  // running it must not call the block, so runs stays at 1.
  EXPECT_FALSE(w->oTimer);
  if (auto k = timer.lock()) {
    EXPECT_FALSE(k->lActive);
    k->Run();
  }
  EXPECT_EQ(runs, 1);
}

TEST_F(ChartWindowTest, KeysPageThroughTheRowsAsKeyOrCharacter) {
  open();
  struct Case {
    int key, from, to;
  } cases[] = {{35, 0, 25}, {36, 25, 0}, {34, 0, 5}, {34, 23, 25}, {33, 10, 5}, {33, 3, 0}, {37, 10, 10}, {40, 10, 10}};
  for (bool asChar : {false, true})
    for (auto& c : cases) {
      w->chart.nFirstRow = c.from;
      asChar ? w->oWnd->KeyChar(c.key, 0) : w->oWnd->KeyDown(c.key, 0);
      EXPECT_EQ(w->chart.nFirstRow, c.to) << "key " << c.key << " from " << c.from << (asChar ? " char" : " key");
    }
}

TEST_F(ChartWindowTest, PopMenuOffersTypesAndSwitchesAndPausesTheTimer) {
  open({rt::Value(), rt::Value(5LL)});
  w->oTimer->Activate();
  std::vector<std::string> texts;
  bool paused = false;
  int pick = 4;
  // The hook stands in for the pop-up menu. It records each item's text, with "*" when checked,
  // and whether the timer was paused while the menu was up. It returns the index chosen, and -1
  // chooses nothing.
  rb::setChartMenuHook([&](const std::vector<chart::Chart::MenuItem>& items) {
    texts.clear();
    for (auto& i : items) texts.push_back(i.text + (i.checked ? "*" : ""));
    paused = w->oTimer->lPaused;
    return pick;
  });
  button("Menu")->Click();
  // Pick 4 is "Torta por serie", hence the GPieSerie check. Pick 6 is "Efecto 3D"; pick -1 changes
  // neither setting.
  EXPECT_EQ(texts, (std::vector<std::string>{"Barras*", "Líneas", "Puntos", "Barras y líneas", "Torta por serie",
                                             "Torta por período", "Efecto 3D", "Relleno*", "Rotar filas-columnas",
                                             "Invertir ejes X/Y"}));
  EXPECT_TRUE(paused);
  EXPECT_FALSE(w->oTimer->lPaused);
  EXPECT_EQ(w->chart.type, chart::GPieSerie);
  pick = 6;
  w->PopMenu(100, 100);
  EXPECT_TRUE(w->chart.l3D);
  EXPECT_EQ(texts[4], "Torta por serie*");
  pick = -1;
  w->PopMenu(100, 100);
  EXPECT_TRUE(w->chart.l3D);
  EXPECT_EQ(w->chart.type, chart::GPieSerie);
}

}  // namespace

namespace {

TEST_F(ChartWindowTest, PrintDialogDisablesTheEditsWithFitAndPausesTheTimer) {
  open({rt::Value(), rt::Value(5LL)});
  w->oTimer->Activate();
  bool up = false, paused = false;
  std::vector<bool> enabledBefore, enabledFit;
  kittest::DialogScript script;
  // The script runs this lambda while a modal titled "Imprimir ..." is up.
  script.expect("Imprimir ...", [&](const kit::ModalEvent&) {
    auto d = rb::openPrintCoorsDialog();
    ASSERT_TRUE(d);
    up = true;
    paused = w->oTimer && w->oTimer->lPaused;
    std::vector<std::shared_ptr<rb::TGet>> edits;
    std::shared_ptr<rb::TCheckBox> fitBox;
    std::shared_ptr<rb::TButton> cancel;
    for (auto& c : d->aControls) {
      if (auto g = std::dynamic_pointer_cast<rb::TGet>(c)) edits.push_back(g);
      // An rfind at position 0 that returns 0 is a prefix test on the caption.
      if (auto b = std::dynamic_pointer_cast<rb::TCheckBox>(c); b && b->cCaption.rfind("Ajustar", 0) == 0) fitBox = b;
      if (auto b = std::dynamic_pointer_cast<rb::TButton>(c); b && b->cCaption == "&Cancelar") cancel = b;
    }
    for (auto& g : edits) enabledBefore.push_back(kit::IsWindowEnabled(g->hWnd));
    // Without those controls the dialog is ended, so the modal returns and the expectations fail
    // instead of hanging the test.
    if (!fitBox || !cancel) return d->End(), void();
    fitBox->SetCheck(true);
    fitBox->Click();
    for (auto& g : edits) enabledFit.push_back(kit::IsWindowEnabled(g->hWnd));
    cancel->Click();
  });
  button("Imprimir")->Click();
  ASSERT_TRUE(up);
  EXPECT_TRUE(paused);
  // All four edit fields start enabled; checking the fit box disables every one of them.
  EXPECT_EQ(enabledBefore, std::vector<bool>(4, true));
  EXPECT_EQ(enabledFit, std::vector<bool>(4, false));
  EXPECT_FALSE(w->oTimer->lPaused);
  EXPECT_TRUE(w->oTimer->lActive);
  // After Cancelar no print dialog is open any more.
  EXPECT_FALSE(rb::openPrintCoorsDialog());
}

}  // namespace

namespace {

TEST_F(ChartWindowTest, ForWardFollowsRowsAddedToTheSource) {
  open({rt::Value(), rt::Value(5LL)});
  w->oTimer->Activate();
  w->chart.nFirstRow = 25;  // the last 5 of 30 in view
  for (int i = 0; i < 3; ++i) {
    w->oData->data.labels.push_back("N" + std::to_string(i));
    w->oData->data.values.push_back({1, 2, 3});
  }
  w->ForWard();
  EXPECT_EQ(w->chart.Rows(), 33);
  // 33 rows less the 5 in view gives a first row of 28.
  EXPECT_EQ(w->chart.nFirstRow, 28);
  EXPECT_TRUE(w->oTimer->lActive);
  w->ForWard();  // nothing new: the view stays
  EXPECT_EQ(w->chart.nFirstRow, 28);
  w->chart.nFirstRow = 0;  // the first rows in view: the last ones are brought back
  w->ForWard();
  EXPECT_EQ(w->chart.nFirstRow, 28);
}

// Rotated, the source's rows are the columns: new ones come into view from the right.
TEST_F(ChartWindowTest, ForWardFollowsRowsAddedToARotatedChart) {
  open();
  // Rotating makes the 30 source rows into columns, with 5 of them in view.
  w->Command("Rotate");
  ASSERT_EQ(w->chart.nColView, 5);
  ASSERT_EQ(w->chart.nFirstCol, 0);
  w->ForWard();  // the last periods in view
  // 25 = 30 columns less the 5 in view.
  EXPECT_EQ(w->chart.nFirstCol, 25);
  EXPECT_EQ(w->chart.nFirstRow, 0);
  EXPECT_EQ(w->chart.nRowView, 3);
  for (int i = 0; i < 3; ++i) {
    w->oData->data.labels.push_back("N" + std::to_string(i));
    w->oData->data.values.push_back({1, 2, 3});
  }
  w->ForWard();
  EXPECT_EQ(w->chart.Cols(), 33);
  EXPECT_EQ(w->chart.nFirstCol, 28);
  // 28 + 4 = 32 is the last column, the row labelled N2.
  EXPECT_EQ(w->chart.ColName(w->chart.nFirstCol + 4), "N2");
  EXPECT_EQ(w->chart.nFirstRow, 0);
}

}  // namespace

namespace {

// Mean difference (0-255) between two images of the same size, over their grey levels.
double meanDiff(const QImage& a, const QImage& b) {
  // Both images are read over a's width and height.
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
  return sum / (a.width() * a.height());
}

// Fonts need the application the fixture makes, also when this test runs alone.
struct ChartOnPage : rbtest::PrintingFixture {};

TEST_F(ChartOnPage, A3DChartPrintsAsTheScreenShowsIt) {
  chart::Chart c;
  c.data.labels = {"Ene", "Feb", "Mar"};
  c.data.values = {{3, 5}, {4, 2}, {6, 1}};
  c.data.series = {"LLANTAS", "SEGUROS"};
  c.l3D = true;
  const QSize screen(480, 320);
  QImage shown(screen, QImage::Format_RGB32);
  shown.fill(Qt::white);
  {
    QPainter p(&shown);
    c.Render(p, QRectF(QPointF(0, 0), screen));
  }
  // The same area on a 600-dpi page, brought back to screen size.
  const double dpi = 600, k = dpi / rb::kScreenDpi;
  QImage page(screen * k, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    rb::renderChartOnPage(c, p, QRectF(QPointF(0, 0), QSizeF(screen) * k), dpi);
  }
  QImage back = page.scaled(screen, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Drawn at page size directly, the depth, swatches and letters shrink: far from the screen.
  QImage flat(screen * k, QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    QPainter p(&flat);
    c.Render(p, QRectF(QPointF(0, 0), QSizeF(screen) * k));
  }
  QImage flatBack = flat.scaled(screen, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The page rendering, scaled back, must stay within 6 grey levels of the screen on average. The
  // plain render at page size must differ at least twice as much.
  double same = meanDiff(shown, back), other = meanDiff(shown, flatBack);
  EXPECT_LT(same, 6.0);
  EXPECT_GT(other, 2 * same);
}

TEST_F(ChartWindowTest, AWindowGivenAParentIsItsChild) {
  auto parent = std::make_shared<kit::TWindow>();
  parent->nTop = 0, parent->nLeft = 0, parent->nBottom = 599, parent->nRight = 799;
  parent->nStyle = kit::WS_OVERLAPPEDWINDOW;
  parent->cCaption = "Principal";
  parent->Create("TWINDOW");
  ASSERT_TRUE(parent->hWnd);
  // Fifteen values: 0 to 3 are the coordinates, 7 is true as in make, 14 is the parent, and the
  // rest are empty.
  std::vector<rt::Value> args(15);
  args[0] = rt::Value(0LL), args[1] = rt::Value(0LL), args[2] = rt::Value(300LL), args[3] = rt::Value(400LL);
  args[7] = rt::Value(true), args[14] = rt::Value(rt::ObjectPtr(parent));
  w = std::make_shared<rb::GraWnd>();
  w->New(rt::Args(args));
  w->Activate();
  ASSERT_TRUE(w->oWnd && w->oWnd->hWnd);
  // The chart's window must report the given window's handle as its parent.
  EXPECT_EQ(kit::GetParent(w->oWnd->hWnd), parent->hWnd);
  w->oWnd->End();
  parent->End();
}

}  // namespace
