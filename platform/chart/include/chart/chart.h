// The chart kit: a table of values (rows = periods, columns = series) seen through a window
// of rows and columns, drawn with QPainter as bars, lines, points, bars with a line through
// their tops, one pie per series or one pie per row. Texts are UTF-8 here; callers convert.
//
//   chart::Chart c;
//   c.data = {{"Ene", "Feb"}, {"Llantas", "Seguros"}, {{1, 2}, {3, 4}}, "Egresos", ""};
//   c.SetType(chart::GTypeBar); c.ZoomIn(1, 0, 1, 1);
//   QImage img(1280, 800, QImage::Format_RGB32); QPainter p(&img); c.Render(p, img.rect());
#pragma once

#include <QRectF>
#include <string>
#include <vector>

class QPainter;

namespace chart {

enum Type { GTypeBar = 1, GTypeLine, GTypePoint, GTypeAll, GPieSerie, GPiePeriod };

struct Data {
  std::vector<std::string> labels;               // one per row
  std::vector<std::string> series;               // one per column
  std::vector<std::vector<double>> values;       // [row][column]
  std::string title;
  std::string note;                              // a line under the title ("" none)
};

class Chart {
 public:
  Data data;
  Type type = GTypeBar;
  // lRotate swaps rows and columns; the next Clamp (every command, Render) turns the view
  // window with the table, so the same cells stay in view.
  bool l3D = false, lFill = true, lRotate = false, lAxisInv = false;

  int Rows() const;     // rows of the table as drawn (columns when rotated)
  int Cols() const;
  double Value(int row, int col) const;  // as drawn (rotation applied)
  std::string RowLabel(int row) const;
  std::string ColName(int col) const;

  // The window in view: rows [nFirstRow, nFirstRow + nRowView), columns likewise; always
  // inside the data.
  int nFirstRow = 0, nRowView = 12, nFirstCol = 0, nColView = 20;
  void Clamp();
  void SetType(Type t) { type = t; }
  void MoveRows(int n);  // by n rows (one-row move: 1 / -1; page: nRowView)
  void MoveCols(int n);
  void Home();
  void End();
  void ZoomIn(int rowStep, int colStep, int leastRows, int leastCols);
  void ZoomOut(int rowStep, int colStep);

  // Percentages of each slice of pie i (GPieSerie: column i over the rows in view; GPiePeriod:
  // row i over the columns in view). Negative values count as 0.
  std::vector<double> PieShares(int i) const;
  // The bar rectangles of the last Render, [row in view][column in view].
  const std::vector<std::vector<QRectF>>& Bars() const { return bars_; }
  // The value axis labels of the last Render, lowest first (none for pies).
  const std::vector<std::string>& AxisLabels() const { return axis_; }

  void Render(QPainter& p, const QRectF& area);

  // The pop-up menu: the six types, then the four switches (3D, fill, rotate, axes), texts in
  // UTF-8, checked for the current type and the switches that are on. MenuPick applies item i.
  struct MenuItem {
    std::string text;
    bool checked = false;
    bool separatorBefore = false;
  };
  std::vector<MenuItem> MenuItems() const;
  void MenuPick(int i);

 private:
  std::vector<std::vector<QRectF>> bars_;
  std::vector<std::string> axis_;
  bool viewRotated_ = false;  // lRotate as the view window was last fitted
  void renderAxes(QPainter& p, const QRectF& plot);  // along axis_, evenly
  void renderPies(QPainter& p, const QRectF& plot);
};

// A value as the program shows numbers: thousands with commas, no decimals (rounded half away
// from zero), or that many decimals after a point. Never "-0".
std::string NumberText(double v, int decimals = 0);

}  // namespace chart
