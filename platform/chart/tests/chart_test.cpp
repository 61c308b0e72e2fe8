// The chart model's window and the renderer.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <functional>
#include <memory>
#include <numeric>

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
