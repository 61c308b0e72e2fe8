// The chart model and renderer.
#include "chart/chart.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace chart {

namespace {
// Palette colour for index i: the first ten entries as they stand, and from i = 10 on the entry i
// % 10 darkened by 25 more per round of ten, e.g. i = 13 gives c[3].darker(125). Legend swatches,
// bars, lines and slices all call it with the data index, so one series keeps one colour whatever
// the view.
QColor colour(int i) {
  static const QColor c[] = {QColor(31, 119, 180), QColor(255, 127, 14), QColor(44, 160, 44), QColor(214, 39, 40),
                             QColor(148, 103, 189), QColor(140, 86, 75), QColor(227, 119, 194), QColor(127, 127, 127),
                             QColor(188, 189, 34), QColor(23, 190, 207)};
  QColor base = c[i % 10];
  return i < 10 ? base : base.darker(100 + 25 * (i / 10));
}
// Every string from data, labels and the menu goes through this UTF-8 to QString conversion before
// drawing.
QString q(const std::string& s) { return QString::fromUtf8(s.c_str()); }
}  // namespace

std::string NumberText(double v, int decimals) {
  decimals = std::clamp(decimals, 0, 40);
  // Rounding before formatting sends halves away from zero, e.g. -2.5 becomes -3 and 2.5 becomes
  // 3.
  if (decimals == 0) v = std::round(v);  // half away from zero
  // Digits with a point whatever the C locale says.
  char buf[400];
  // The magnitude is formatted with std::to_chars, which ignores the locale, and the sign is added
  // back at the end; a failed conversion prints "0".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, decimals);
  std::string d = ec == std::errc() ? std::string(buf, end) : std::string("0");
  // With no decimals there is no point, so point becomes the length. A comma goes before digit i
  // when the count of digits left before the point is a multiple of three, e.g. "1234567" gives
  // "1,234,567".
  size_t point = std::min(d.find('.'), d.size());
  std::string out;
  for (size_t i = 0; i < point; ++i) {
    if (i && (point - i) % 3 == 0) out += ',';
    out += d[i];
  }
  out += d.substr(point);
  // A text made only of zeros and a point gets no sign, so -0.04 with one decimal reads "0.0", not
  // "-0.0".
  bool zero = d.find_first_not_of("0.") == std::string::npos;
  return v < 0 && !zero ? "-" + out : out;
}

namespace {
// The value axis: from lo to hi (0 lies between them) in about five round steps, 1, 2 or 5
// times a power of ten, each label with the decimals its step needs, so no two are equal.
struct Axis {
  double lo = 0, hi = 1, step = 0.2;
  int decimals = 1;
};
Axis valueAxis(double lo, double hi) {
  // The negated test also catches NaN ranges. A flat range becomes [-1, 0] when lo is negative,
  // else [0, 1].
  if (!(hi - lo >= 1e-12)) {  // flat: one unit below or above zero
    lo = lo < 0 ? -1 : 0;
    hi = lo + 1;
  }
  // Negative exponents divide by a power of ten instead of multiplying by a small fraction, so 5
  // at e = -1 gives 0.5 directly.
  auto scaled = [](double m, int e) { return e >= 0 ? m * std::pow(10.0, e) : m / std::pow(10.0, -e); };
  // The raw step is a fifth of the range. Its leading part norm lies in [1, 10) and is raised to
  // 1, 2, 5 or 10, with eps absorbing rounding noise. For 0..2: raw 0.4, e = -1, norm 4, m = 5,
  // step 0.5. For 0..3: raw 0.6, norm 6, m = 10, which becomes a step of 1 at e = 0.
  double raw = (hi - lo) / 5;
  int e = int(std::floor(std::log10(raw)));
  double norm = raw / scaled(1, e);
  constexpr double eps = 1e-9;
  int m = norm <= 1 + eps ? 1 : norm <= 2 + eps ? 2 : norm <= 5 + eps ? 5 : 10;
  if (m == 10) m = 1, ++e;
  Axis a;
  a.step = scaled(m, e);
  // The decimals follow the step's decade, so labels differ: step 0.5 gets one decimal, step
  // 500,000 none.
  a.decimals = std::max(0, -e);
  // The ends snap outward to multiples of the step. The eps keeps an end already on a multiple
  // from moving a further step, e.g. hi = 2 with step 0.5 stays at 2.
  a.lo = std::floor(lo / a.step + eps) * a.step;
  a.hi = std::ceil(hi / a.step - eps) * a.step;
  return a;
}
}  // namespace

// The table's rows come from values and its columns from series; lRotate swaps the two counts.
int Chart::Rows() const {
  int r = int(data.values.size()), c = int(data.series.size());
  return lRotate ? c : r;
}
int Chart::Cols() const {
  int r = int(data.values.size()), c = int(data.series.size());
  return lRotate ? r : c;
}
// A cell is read through the rotation. Any index outside the table, or past the end of a short
// row, reads as 0.
double Chart::Value(int row, int col) const {
  int r = lRotate ? col : row, c = lRotate ? row : col;
  if (r < 0 || size_t(r) >= data.values.size() || c < 0 || size_t(c) >= data.values[size_t(r)].size()) return 0;
  return data.values[size_t(r)][size_t(c)];
}
std::string Chart::RowLabel(int row) const {
  const auto& v = lRotate ? data.series : data.labels;
  return row >= 0 && size_t(row) < v.size() ? v[size_t(row)] : std::string();
}
std::string Chart::ColName(int col) const {
  const auto& v = lRotate ? data.labels : data.series;
  return col >= 0 && size_t(col) < v.size() ? v[size_t(col)] : std::string();
}

// The swap must come before the counts are read, so a window fitted to the old orientation keeps
// the same cells. viewRotated_ makes the swap happen once per change of lRotate. View sizes are
// clamped before the first row and column, because their upper bound count - view depends on the
// sizes. Example: 12 rows, view 8, first 9 becomes 4.
void Chart::Clamp() {
  if (lRotate != viewRotated_) {  // the table turned: the view window turns with it
    std::swap(nFirstRow, nFirstCol);
    std::swap(nRowView, nColView);
    viewRotated_ = lRotate;
  }
  int rows = Rows(), cols = Cols();
  // An empty table gives a view of 0; otherwise each view holds from 1 up to the count.
  nRowView = std::clamp(nRowView, rows ? 1 : 0, std::max(rows, 0));
  nColView = std::clamp(nColView, cols ? 1 : 0, std::max(cols, 0));
  nFirstRow = std::clamp(nFirstRow, 0, std::max(0, rows - nRowView));
  nFirstCol = std::clamp(nFirstCol, 0, std::max(0, cols - nColView));
}
void Chart::MoveRows(int n) {
  nFirstRow += n;
  Clamp();
}
void Chart::MoveCols(int n) {
  nFirstCol += n;
  Clamp();
}
void Chart::Home() {
  nFirstRow = nFirstCol = 0;
  Clamp();
}
// Both firsts are set past the end and left for Clamp to pull back to count - view, e.g. 12 rows
// with a view of 3 start at 9.
void Chart::End() {
  nFirstRow = Rows();
  nFirstCol = Cols();
  Clamp();
}
void Chart::ZoomIn(int rowStep, int colStep, int leastRows, int leastCols) {
  // The view shrinks by the step but not below the least (at least 1). A view already under the
  // least stays as it is. Example: view 8, step 10, least 3 gives max(min(8, 3), -2) = 3.
  nRowView = std::max(std::min(nRowView, std::max(leastRows, 1)), nRowView - rowStep);
  nColView = std::max(std::min(nColView, std::max(leastCols, 1)), nColView - colStep);
  Clamp();
}
void Chart::ZoomOut(int rowStep, int colStep) {
  // Growth is unbounded here; Clamp caps it at the table's size.
  nRowView += rowStep;
  nColView += colStep;
  Clamp();
}

// i counts from the start of the view. GPiePeriod reads row nFirstRow + i across the columns in
// view; every other type reads column nFirstCol + i across the rows in view. Shares are scaled to
// sum to 100, e.g. 1 and 3 give 25 and 75. All zeros come back when nothing is positive.
std::vector<double> Chart::PieShares(int i) const {
  std::vector<double> v;
  if (type == GPiePeriod)
    for (int c = nFirstCol; c < nFirstCol + nColView; ++c) v.push_back(std::max(0.0, Value(nFirstRow + i, c)));
  else
    for (int r = nFirstRow; r < nFirstRow + nRowView; ++r) v.push_back(std::max(0.0, Value(r, nFirstCol + i)));
  double sum = 0;
  for (double x : v) sum += x;
  for (double& x : v) x = sum > 0 ? 100.0 * x / sum : 0.0;
  return v;
}

void Chart::renderAxes(QPainter& p, const QRectF& plot) {
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(plot.bottomLeft(), plot.topLeft());
  p.drawLine(plot.bottomLeft(), plot.bottomRight());
  QFontMetricsF fm(p.font());
  // Labels are placed evenly by index, which holds because Render builds them at equal steps from
  // lo to hi. ticks is at least 1 so a single label does not divide by zero.
  int ticks = std::max(1, int(axis_.size()) - 1);
  for (int i = 0; i < int(axis_.size()); ++i) {
    QString t = q(axis_[size_t(i)]);
    // Normally labels run up the left edge, lowest at the bottom. With lAxisInv they run along the
    // bottom edge, lowest at the left.
    if (!lAxisInv) {
      double y = plot.bottom() - plot.height() * i / ticks;
      p.setPen(QPen(QColor(220, 220, 220), 1));
      p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
      p.setPen(Qt::black);
      p.drawText(QPointF(plot.left() - fm.horizontalAdvance(t) - 4, y + fm.ascent() / 2), t);
    } else {
      double x = plot.left() + plot.width() * i / ticks;
      p.setPen(QPen(QColor(220, 220, 220), 1));
      p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
      p.setPen(Qt::black);
      p.drawText(QPointF(x - fm.horizontalAdvance(t) / 2, plot.bottom() + fm.height()), t);
    }
  }
}

void Chart::renderPies(QPainter& p, const QRectF& plot) {
  int n = type == GPiePeriod ? nRowView : nColView;
  if (n <= 0) return;
  // Pies fill a near-square grid: per = ceil(sqrt(n)) columns and ceil(n / per) grid rows, e.g. 5
  // pies make 3 columns by 2 rows.
  int per = int(std::ceil(std::sqrt(double(n))));
  int rowsOf = (n + per - 1) / per;
  double w = plot.width() / per, h = plot.height() / rowsOf;
  QFontMetricsF fm(p.font());
  for (int i = 0; i < n; ++i) {
    QRectF cell(plot.left() + (i % per) * w, plot.top() + (i / per) * h, w, h);
    // The diameter is 80% of the smaller of the cell width and the cell height less two text
    // lines, leaving a caption line above the pie.
    double d = std::min(w, h - fm.height() * 2) * 0.8;
    QRectF pie(cell.center().x() - d / 2, cell.top() + fm.height() + (h - fm.height() - d) / 2, d, d);
    auto shares = PieShares(i);
    // Qt measures angles in sixteenths of a degree. Slices start at 90 degrees and negative spans
    // go clockwise, e.g. 25% spans -1440.
    double start = 90 * 16;
    for (size_t k = 0; k < shares.size(); ++k) {
      double span = -shares[k] * 360 * 16 / 100.0;
      // Slice k takes the colour of its data index, matching the legend's colour(idx).
      QColor c = colour(int(k) + (type == GPiePeriod ? nFirstCol : nFirstRow));
      if (l3D) {
        // The 3D shadow is a darker copy shifted down by 6% of the diameter, drawn before the pie
        // so it shows only beneath it.
        p.setBrush(c.darker(150));
        p.setPen(Qt::NoPen);
        p.drawPie(pie.translated(0, d * 0.06), int(start), int(span));
      }
      p.setBrush(lFill ? QBrush(c) : Qt::NoBrush);
      p.setPen(QPen(lFill ? Qt::white : c, 1));
      p.drawPie(pie, int(start), int(span));
      start += span;
    }
    p.setPen(Qt::black);
    QString t = q(type == GPiePeriod ? RowLabel(nFirstRow + i) : ColName(nFirstCol + i));
    p.drawText(QRectF(cell.left(), cell.top(), cell.width(), fm.height()), Qt::AlignCenter, t);
  }
}

void Chart::Render(QPainter& p, const QRectF& area) {
  // Clamp runs first so the window is valid. bars_ and axis_ are cleared so they describe only
  // this render. The painter's state is saved here and restored on both exits.
  Clamp();
  bars_.clear();
  axis_.clear();
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(area, Qt::white);
  QFont f("Arial");
  // Text scales with the area, one sixtieth of its height and at least 9 pixels, e.g. 13 for 800;
  // the title is 1.5 times that and bold.
  f.setPixelSize(std::max(9, int(area.height() / 60)));
  p.setFont(f);
  QFontMetricsF fm(f);
  // Title, note and legend.
  QFont tf = f;
  tf.setBold(true);
  tf.setPixelSize(int(f.pixelSize() * 1.5));
  p.setFont(tf);
  double top = area.top() + 4;
  p.setPen(Qt::black);
  p.drawText(QRectF(area.left(), top, area.width(), QFontMetricsF(tf).height()), Qt::AlignCenter, q(data.title));
  top += QFontMetricsF(tf).height() + 2;
  p.setFont(f);
  if (!data.note.empty()) {
    p.drawText(QRectF(area.left(), top, area.width(), fm.height()), Qt::AlignCenter, q(data.note));
    top += fm.height() + 2;
  }
  bool pie = type == GPieSerie || type == GPiePeriod;
  // The legend lists what carries colour: columns for GPiePeriod and the non-pie types, rows for
  // GPieSerie. The width allows 24 pixels for the swatch and gap.
  int legendItems = type == GPiePeriod ? nColView : pie ? nRowView : nColView;
  double legendW = 0;
  for (int i = 0; i < legendItems; ++i) {
    std::string name = type == GPiePeriod ? ColName(nFirstCol + i) : pie ? RowLabel(nFirstRow + i) : ColName(nFirstCol + i);
    legendW = std::max(legendW, fm.horizontalAdvance(q(name)) + 24);
  }
  QRectF legend(area.right() - legendW - 8, top + 8, legendW, legendItems * (fm.height() + 2));
  for (int i = 0; i < legendItems; ++i) {
    int idx = type == GPiePeriod ? nFirstCol + i : pie ? nFirstRow + i : nFirstCol + i;
    std::string name = type == GPiePeriod ? ColName(idx) : pie ? RowLabel(idx) : ColName(idx);
    double y = legend.top() + i * (fm.height() + 2);
    p.fillRect(QRectF(legend.left(), y + 2, 14, fm.height() - 4), colour(idx));
    p.setPen(Qt::black);
    p.drawText(QPointF(legend.left() + 20, y + fm.ascent()), q(name));
  }
  // The value axis over the cells in view; its labels widen the margin when they need it.
  double lo = 0, hi = 0;
  if (!pie) {
    for (int r = nFirstRow; r < nFirstRow + nRowView; ++r)
      for (int c = nFirstCol; c < nFirstCol + nColView; ++c)
        if (double v = Value(r, c); std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    Axis a = valueAxis(std::max(lo, -1e300), std::min(hi, 1e300));
    lo = a.lo, hi = a.hi;
    // The label count comes from the rounded range over the step, e.g. 0..2 at 0.5 gives 4 ticks
    // and five labels.
    int ticks = std::max(1, int(std::lround((hi - lo) / a.step)));
    for (int i = 0; i <= ticks; ++i) axis_.push_back(NumberText(lo + a.step * i, a.decimals));
  }
  // The left axis carries the value labels, or with the axes swapped the row labels in view: the
  // margin fits the widest of them (row labels up to half the width; longer ones are cut short).
  double margin = fm.horizontalAdvance("-999,999,999");
  if (lAxisInv && !pie) {
    for (int r = nFirstRow; r < nFirstRow + nRowView; ++r)
      margin = std::max(margin, fm.horizontalAdvance(q(RowLabel(r))) + 2);
    margin = std::min(margin, area.width() / 2);
  } else {
    for (auto& t : axis_) margin = std::max(margin, fm.horizontalAdvance(q(t)));
  }
  // The plot leaves the margin plus 10 on the left, the legend plus 30 on the right, and two text
  // lines plus 8 below for row labels.
  QRectF plot(area.left() + margin + 10, top + 10, area.width() - legendW - margin - 30, 0);
  plot.setBottom(area.bottom() - fm.height() * 2 - 8);
  if (pie) {
    renderPies(p, plot);
    p.restore();
    return;
  }
  renderAxes(p, plot);
  // rows and cols are kept at least 1 only to keep band and slot finite.
  int rows = std::max(nRowView, 1), cols = std::max(nColView, 1);
  bool horizontal = lAxisInv;
  double band = (horizontal ? plot.height() : plot.width()) / rows;
  auto valuePos = [&](double v) {
    return horizontal ? plot.left() + plot.width() * (v - lo) / (hi - lo) : plot.bottom() - plot.height() * (v - lo) / (hi - lo);
  };
  // Bars run from the zero line to the value, so negative values hang below it, or left of it when
  // horizontal.
  double zero = valuePos(0);
  bool bars = type == GTypeBar || type == GTypeAll;
  bars_.assign(size_t(nRowView), std::vector<QRectF>(size_t(nColView)));
  std::vector<std::vector<QPointF>> tops(static_cast<size_t>(nColView));
  for (int r = 0; r < nRowView; ++r) {
    double b0 = (horizontal ? plot.top() : plot.left()) + band * r;
    QString label = q(RowLabel(nFirstRow + r));
    p.setPen(Qt::black);
    if (horizontal) {
      QRectF room(area.left(), b0, plot.left() - area.left() - 4, band);
      p.drawText(room, Qt::AlignRight | Qt::AlignVCenter, fm.elidedText(label, Qt::ElideRight, room.width()));
    } else {
      p.drawText(QRectF(b0, plot.bottom() + 4, band, fm.height()), Qt::AlignCenter, label);
    }
    // Each row band keeps 10% free on each side and splits the rest among the columns, e.g. band
    // 100 with 4 columns gives slots of 20 starting at b0 + 10 + 20c.
    double slot = band * 0.8 / cols;
    for (int c = 0; c < nColView; ++c) {
      double v = Value(nFirstRow + r, nFirstCol + c), pos = valuePos(v);
      double s0 = b0 + band * 0.1 + slot * c;
      QRectF rect = horizontal ? QRectF(QPointF(std::min(zero, pos), s0), QPointF(std::max(zero, pos), s0 + slot))
                               : QRectF(QPointF(s0, std::min(zero, pos)), QPointF(s0 + slot, std::max(zero, pos)));
      bars_[size_t(r)][size_t(c)] = rect;
      // Value tips are collected per column even when no bars are drawn, since lines and points
      // join them.
      QPointF tip = horizontal ? QPointF(pos, s0 + slot / 2) : QPointF(s0 + slot / 2, pos);
      tops[size_t(c)].push_back(tip);
      if (!bars) continue;
      QColor col = colour(nFirstCol + c);
      if (l3D) {
        // The 3D depth is 40% of the slot, at most 12 pixels. The side and cap are drawn before
        // the face, so the face covers their inner edges.
        double dx = std::min(slot * 0.4, 12.0);
        QPolygonF side, cap;
        side << rect.topRight() << rect.topRight() + QPointF(dx, -dx) << rect.bottomRight() + QPointF(dx, -dx)
             << rect.bottomRight();
        cap << rect.topLeft() << rect.topLeft() + QPointF(dx, -dx) << rect.topRight() + QPointF(dx, -dx)
            << rect.topRight();
        p.setPen(Qt::NoPen);
        p.setBrush(col.darker(150));
        p.drawPolygon(side);
        p.setBrush(col.lighter(130));
        p.drawPolygon(cap);
      }
      p.setPen(QPen(col.darker(120), 1));
      p.setBrush(lFill ? QBrush(col) : Qt::NoBrush);
      p.drawRect(rect);
    }
  }
  // GTypeLine joins tips row to row; GTypePoint draws dots only; GTypeAll draws a darker line over
  // the bars.
  if (type != GTypeBar)
    for (int c = 0; c < nColView; ++c) {
      QColor col = type == GTypeAll ? colour(nFirstCol + c).darker(160) : colour(nFirstCol + c);
      if (type != GTypePoint) {
        p.setPen(QPen(col, 2));
        for (size_t k = 1; k < tops[size_t(c)].size(); ++k) p.drawLine(tops[size_t(c)][k - 1], tops[size_t(c)][k]);
      }
      p.setPen(QPen(col, 1));
      p.setBrush(col);
      for (auto& pt : tops[size_t(c)]) p.drawEllipse(pt, 3.5, 3.5);
    }
  p.restore();
}

std::vector<Chart::MenuItem> Chart::MenuItems() const {
  static const char* types[] = {"Barras", "L\u00EDneas", "Puntos", "Barras y l\u00EDneas", "Torta por serie",
                                "Torta por per\u00EDodo"};
  std::vector<MenuItem> m;
  // Menu items follow the enum order, so item t is checked when type is GTypeBar + t. The order
  // must match the indices MenuPick uses.
  for (int t = 0; t < 6; ++t) m.push_back({types[t], type == Type(GTypeBar + t), false});
  m.push_back({"Efecto 3D", l3D, true});
  m.push_back({"Relleno", lFill, false});
  m.push_back({"Rotar filas-columnas", lRotate, false});
  m.push_back({"Invertir ejes X/Y", lAxisInv, false});
  return m;
}

// Indices 0 to 5 pick a type and 6 to 9 toggle a switch; any other index changes nothing. Clamp
// runs at once, so a rotation toggle swaps the window right away.
void Chart::MenuPick(int i) {
  if (i >= 0 && i < 6) type = Type(GTypeBar + i);
  else if (i == 6) l3D = !l3D;
  else if (i == 7) lFill = !lFill;
  else if (i == 8) lRotate = !lRotate;
  else if (i == 9) lAxisInv = !lAxisInv;
  Clamp();
}

}  // namespace chart
