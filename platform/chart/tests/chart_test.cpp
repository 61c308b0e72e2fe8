// The chart model's window and the renderer.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <climits>
#include <functional>
#include <memory>
#include <numeric>
#include <set>
#include <string>

#include "chart/chart.h"

namespace {

chart::Data table(int rows, int cols) {
  chart::Data d;
  for (int r = 0; r < rows; ++r) {
    d.labels.push_back("R" + std::to_string(r + 1));
    std::vector<double> v;
    for (int c = 0; c < cols; ++c) v.push_back((r + 1) * 10 + c);
    d.values.push_back(v);
  }
  for (int c = 0; c < cols; ++c) d.series.push_back("S" + std::to_string(c + 1));
  d.title = "Egresos";
  return d;
}

QImage draw(chart::Chart& c) {
  QImage img(640, 400, QImage::Format_RGB32);
  QPainter p(&img);
  c.Render(p, img.rect());
  return img;
}

int coloured(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2) {
      QColor c = img.pixelColor(x, y);
      if (c.saturation() > 80) ++n;
    }
  return n;
}

// The data cells in view as (data row, data column), whatever the rotation.
std::set<std::pair<int, int>> cellsInView(const chart::Chart& c) {
  std::set<std::pair<int, int>> s;
  for (int r = c.nFirstRow; r < c.nFirstRow + c.nRowView; ++r)
    for (int k = c.nFirstCol; k < c.nFirstCol + c.nColView; ++k)
      s.insert(c.lRotate ? std::pair(k, r) : std::pair(r, k));
  return s;
}

// Three years of yearly sums, the first without movements.
chart::Data threeYears(std::vector<std::string> series, std::vector<std::vector<double>> values) {
  return {{"2024", "2025", "2026"}, std::move(series), std::move(values), "Egresos", ""};
}

// An axis label back as a number ("1,500,000" -> 1500000).
double labelValue(std::string t) {
  std::erase(t, ',');
  return std::stod(t);
}

}  // namespace

TEST(Chart, WindowMovesAndZoomsStayInsideTheData) {
  chart::Chart c;
  c.data = table(12, 5);
  c.Clamp();
  EXPECT_EQ(c.nRowView, 12);
  EXPECT_EQ(c.nColView, 5);
  struct Step {
    std::function<void()> op;
    int firstRow, rowView, firstCol, colView;
  } steps[] = {
      {[&] { c.ZoomIn(4, 1, 3, 2); }, 0, 8, 0, 4},
      {[&] { c.MoveRows(1); }, 1, 8, 0, 4},
      {[&] { c.MoveRows(8); }, 4, 8, 0, 4},     // page, bounded by the last row
      {[&] { c.MoveCols(1); }, 4, 8, 1, 4},
      {[&] { c.MoveCols(1); }, 4, 8, 1, 4},     // already at the last column
      {[&] { c.ZoomIn(10, 10, 3, 2); }, 4, 3, 1, 2},  // not below the least
      {[&] { c.Home(); }, 0, 3, 0, 2},
      {[&] { c.End(); }, 9, 3, 3, 2},
      {[&] { c.ZoomOut(100, 100); }, 0, 12, 0, 5},
      {[&] { c.MoveRows(-5); }, 0, 12, 0, 5},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    steps[i].op();
    EXPECT_EQ(c.nFirstRow, steps[i].firstRow) << i;
    EXPECT_EQ(c.nRowView, steps[i].rowView) << i;
    EXPECT_EQ(c.nFirstCol, steps[i].firstCol) << i;
    EXPECT_EQ(c.nColView, steps[i].colView) << i;
  }
  c.lRotate = true;  // rows and columns swapped
  c.Clamp();
  EXPECT_EQ(c.Rows(), 5);
  EXPECT_EQ(c.Cols(), 12);
  EXPECT_EQ(c.Value(1, 2), 31);
}

TEST(Chart, BarHeightsFollowTheValues) {
  chart::Chart c;
  c.data = {{"Ene", "Feb", "Mar"}, {"Total"}, {{100}, {50}, {-25}}, "Egresos", ""};
  draw(c);
  auto& bars = c.Bars();
  ASSERT_EQ(bars.size(), 3u);
  double h0 = bars[0][0].height(), h1 = bars[1][0].height(), h2 = bars[2][0].height();
  EXPECT_NEAR(h1 / h0, 0.5, 0.01);
  EXPECT_NEAR(h2 / h0, 0.25, 0.01);
  EXPECT_LT(bars[0][0].top(), bars[2][0].top());  // positive up, negative down
  EXPECT_NEAR(bars[0][0].bottom(), bars[2][0].top(), 0.5);
}

TEST(Chart, PieSharesAddToAHundred) {
  chart::Chart c;
  c.data = table(4, 3);
  for (auto t : {chart::GPieSerie, chart::GPiePeriod}) {
    c.SetType(t);
    for (int i = 0; i < 3; ++i) {
      auto s = c.PieShares(i);
      EXPECT_NEAR(std::accumulate(s.begin(), s.end(), 0.0), 100.0, 1e-9) << t << " " << i;
    }
  }
  c.data.values = {{0, 0}, {0, 0}};
  c.data.labels = {"a", "b"};
  c.data.series = {"x", "y"};
  auto s = c.PieShares(0);
  EXPECT_EQ(std::accumulate(s.begin(), s.end(), 0.0), 0.0);  // nothing to share
}

TEST(Chart, EveryTypeAndSwitchDraws) {
  chart::Chart c;
  c.data = table(12, 4);
  for (auto t : {chart::GTypeBar, chart::GTypeLine, chart::GTypePoint, chart::GTypeAll, chart::GPieSerie, chart::GPiePeriod})
    for (int sw = 0; sw < 16; ++sw) {
      c.SetType(t);
      c.l3D = sw & 1, c.lFill = sw & 2, c.lRotate = sw & 4, c.lAxisInv = sw & 8;
      c.nRowView = 12, c.nColView = 20;
      EXPECT_GT(coloured(draw(c)), 20) << t << " " << sw;
    }
}

// Rotating swaps the view window with the table: the cells in view stay the same, and
// rotating back gives the view as it was.
TEST(Chart, RotationKeepsTheCellsInViewAndRotatingBackRestoresTheView) {
  struct Case {
    const char* what;
    chart::Data data;
    std::function<void(chart::Chart&)> before;
  } cases[] = {
      {"three years, one total", threeYears({"Total"}, {{0}, {2}, {1}}), [](chart::Chart&) {}},
      {"three years, four types", threeYears({"A", "B", "C", "D"}, {{0, 0, 0, 0}, {1, 0, 3, 0}, {0, 2, 0, 1}}),
       [](chart::Chart&) {}},
      {"a year of five types", table(12, 5), [](chart::Chart&) {}},
      {"zoomed and moved", table(12, 5),
       [](chart::Chart& c) {
         c.ZoomIn(4, 2, 1, 1);
         c.MoveRows(3);
         c.MoveCols(1);
       }},
      {"a page of many rows", table(30, 3),
       [](chart::Chart& c) {
         c.nRowView = 5;
         c.MoveRows(20);
       }},
  };
  for (auto& k : cases) {
    chart::Chart c;
    c.data = k.data;
    c.Clamp();
    k.before(c);
    int firstRow = c.nFirstRow, rowView = c.nRowView, firstCol = c.nFirstCol, colView = c.nColView;
    auto cells = cellsInView(c);
    c.lRotate = true;  // as the tool bar's command does
    c.Clamp();
    EXPECT_EQ(cellsInView(c), cells) << k.what;
    EXPECT_EQ(c.Rows(), int(k.data.series.size())) << k.what;
    c.MenuPick(8);  // the pop-up menu's rotation, back
    EXPECT_FALSE(c.lRotate);
    EXPECT_EQ(c.nFirstRow, firstRow) << k.what;
    EXPECT_EQ(c.nRowView, rowView) << k.what;
    EXPECT_EQ(c.nFirstCol, firstCol) << k.what;
    EXPECT_EQ(c.nColView, colView) << k.what;
  }
}

// The yearly total of 2024 to 2026, 2024 without movements: rotated, the one row holds a bar
// for each year, and the value axis reads distinct values.
TEST(Chart, ARotatedYearlyTotalShowsEveryYear) {
  chart::Chart c;
  c.data = threeYears({"Total"}, {{0}, {2}, {1}});
  c.Clamp();
  c.lRotate = true;
  draw(c);
  ASSERT_EQ(c.Bars().size(), 1u);
  ASSERT_EQ(c.Bars()[0].size(), 3u);
  EXPECT_EQ(c.RowLabel(c.nFirstRow), "Total");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.ColName(c.nFirstCol + i), c.data.labels[size_t(i)]);
  EXPECT_NEAR(c.Bars()[0][0].height(), 0, 0.5);
  EXPECT_NEAR(c.Bars()[0][1].height(), 2 * c.Bars()[0][2].height(), 0.5);
  auto labels = c.AxisLabels();
  EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size());
  EXPECT_GE(labelValue(labels.back()), 2);
}

TEST(Chart, NumberTextGroupsThousandsWithTheDecimalsAsked) {
  struct Case {
    double v;
    int decimals;
    const char* text;
  } cases[] = {{1234567.4, 0, "1,234,567"}, {-2.5, 0, "-3"},      {2.5, 0, "3"},       {-0.4, 0, "0"},
               {-0.04, 1, "0.0"},           {999.95, 1, "1,000.0"}, {0.2, 1, "0.2"},   {-1500.25, 2, "-1,500.25"},
               {123, 0, "123"},             {1000, 0, "1,000"}};
  for (auto& k : cases) EXPECT_EQ(chart::NumberText(k.v, k.decimals), k.text) << k.v;
}

// The value axis: round steps, decimals where the range is small, never two equal labels.
TEST(Chart, ValueAxisLabelsAreDistinctRoundSteps) {
  struct Case {
    std::vector<double> values;
    std::vector<std::string> labels;
  } cases[] = {
      {{0, 0, 0}, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
      {{0, 1, 0}, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
      {{0, 2, 1}, {"0.0", "0.5", "1.0", "1.5", "2.0"}},
      {{0, 3, 1}, {"0", "1", "2", "3"}},
      {{0.5, 0.25}, {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5"}},
      {{-0.5, 1}, {"-0.5", "0.0", "0.5", "1.0"}},
      {{1234567, 999}, {"0", "500,000", "1,000,000", "1,500,000"}},
      {{-40, 12}, {"-40", "-20", "0", "20"}},
  };
  for (auto& k : cases)
    for (bool inv : {false, true}) {
      chart::Chart c;
      c.data.series = {"Total"};
      for (double v : k.values) c.data.labels.push_back("P"), c.data.values.push_back({v});
      c.lAxisInv = inv;
      draw(c);
      EXPECT_EQ(c.AxisLabels(), k.labels) << k.values[0] << " " << k.values[1] << (inv ? " inverted" : "");
    }
  // Any range, small or large: labels ascend and cover the values.
  for (double hi : {1e-9, 3e-4, 0.07, 0.5, 1.0, 1.5, 2.0, 3.0, 7.0, 12.0, 99.0, 101.0, 2500.0, 7.5e8, 4e12})
    for (double lo : {0.0, -hi / 3, -hi}) {
      chart::Chart c;
      c.data = {{"a", "b"}, {"S"}, {{lo}, {hi}}, "", ""};
      draw(c);
      auto labels = c.AxisLabels();
      ASSERT_GE(labels.size(), 2u) << hi;
      for (size_t i = 1; i < labels.size(); ++i)
        EXPECT_LT(labelValue(labels[i - 1]), labelValue(labels[i]))
            << labels[i - 1] << " " << labels[i] << " for " << lo << ".." << hi;
      EXPECT_LE(labelValue(labels.front()), lo) << hi;
      EXPECT_GE(labelValue(labels.back()), hi * (1 - 1e-9)) << hi;
    }
}

namespace {

// A paint device that keeps the texts drawn on it, each with the box it takes (unclipped).
class TextRecorder : public QPaintDevice {
 public:
  struct Text {
    QString text;
    QRectF box;
  };
  TextRecorder(int w, int h) : w_(w), h_(h) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const std::vector<Text>& texts() const { return engine_.texts; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return w_;
      case PdmHeight: return h_;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmNumColors: return INT_MAX;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  struct Engine : QPaintEngine {
    std::vector<Text> texts;
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& at, const QTextItem& t) override {
      texts.push_back({t.text(), QRectF(at.x(), at.y() - t.ascent(), t.width(), t.ascent() + t.descent())});
    }
    Type type() const override { return QPaintEngine::User; }
  };
  int w_, h_;
  mutable Engine engine_;
};

}  // namespace

// With the table rotated and the axes swapped, the row labels stand on the left axis: each is
// drawn whole inside the chart, however long; a label longer than half the chart is cut short
// with an ellipsis, still inside it.
TEST(Chart, LeftAxisLabelsLieInsideTheChartAfterRotateAndSwap) {
  struct Case {
    std::string series;
    bool whole;
  } cases[] = {{"COMBUSTIBLE GASOLINA", true}, {std::string(120, 'M'), false}};
  for (auto& k : cases) {
    chart::Chart c;
    c.data = {{"Ene", "Feb", "Mar"}, {"MANTENIMIENTO", k.series, "LLANTAS"}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
              "Egresos", ""};
    c.lRotate = true;
    c.lAxisInv = true;
    TextRecorder page(640, 400);
    {
      QPainter p(&page);
      c.Render(p, QRectF(0, 0, 640, 400));
    }
    bool found = false;
    for (auto& t : page.texts()) {
      SCOPED_TRACE(t.text.toStdString());
      EXPECT_GE(t.box.left(), 0);
      EXPECT_LE(t.box.right(), 640);
      if (t.text == QString::fromStdString(k.series)) found = true;
    }
    EXPECT_EQ(found, k.whole) << k.series.size();
  }
}

namespace {

// The GUI application the renderer's fonts need, made when the tests start (not to list them).
class GuiApplication : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[12] = "chart_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const guiApplication = ::testing::AddGlobalTestEnvironment(new GuiApplication);

}  // namespace
