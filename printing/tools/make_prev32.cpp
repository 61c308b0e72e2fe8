// Draws the preview resource module's pictures (resources/prev32: bitmaps, cursor "Lupa",
// icon "Print0") as PNG files. Build: target printing_make_prev32; run it with <resources folder>.
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "pictures.h"

namespace {
// Set once from the first command-line argument before any picture is saved; every file lands
// under <root>/prev32/<sub>.
QString g_root;
const QColor kInk(40, 60, 110), kPaper(250, 250, 245), kAccent(209, 224, 246);

// Each drawing uses a 20 x 20 grid, and s is the output size in pixels, so the 32-pixel cursor and
// icon are the same drawings scaled by 1.6.
void save(const QString& sub, const QString& name, int s, const std::function<void(QPainter&)>& draw) {
  pictures::save(g_root + "/prev32", sub, name, s, draw);
}
// A page outline ruled every 3 units, from 4 below its top to 2 above its bottom and inset 3 at
// each side. For example, the sheet at y 3.5 with height 13 gets lines at 7.5, 10.5 and 13.5.
void sheet(QPainter& p, QRectF r) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  p.drawRect(r);
  p.setPen(QPen(QColor(150, 160, 180), 1));
  for (double y = r.top() + 4; y < r.bottom() - 2; y += 3) p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}
void arrow(QPainter& p, bool left, bool bar) {
  QPainterPath a;
  // With left, the base is at x 15 and the tip at x 6; otherwise the base is at x 5 and the tip at
  // x 14. The triangle spans y 4 to 16 with its point at 10.
  double x0 = left ? 15 : 5, x1 = left ? 6 : 14;
  a.moveTo(x0, 4), a.lineTo(x1, 10), a.lineTo(x0, 16), a.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawPath(a);
  // The bar sits just past the tip (x 3 or x 15), so Top2 and Bottom2 read as first and last,
  // unlike Previous2 and Next2.
  if (bar) p.fillRect(QRectF(left ? 3 : 15, 4, 2, 12), kInk);
}
void lens(QPainter& p, bool plus) { pictures::lens(p, plus, kInk); }
}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // Without a root folder nothing is drawn and the exit code is 1.
  if (argc < 2) return 1;
  g_root = argv[1];
  save("bitmaps", "Top2", 20, [](QPainter& p) { arrow(p, true, true); });
  save("bitmaps", "Previous2", 20, [](QPainter& p) { arrow(p, true, false); });
  save("bitmaps", "Next2", 20, [](QPainter& p) { arrow(p, false, false); });
  save("bitmaps", "Bottom2", 20, [](QPainter& p) { arrow(p, false, true); });
  save("bitmaps", "Zoom2", 20, [](QPainter& p) { lens(p, true); });
  save("bitmaps", "UNZOOM2", 20, [](QPainter& p) { lens(p, false); });
  save("bitmaps", "Two_Pages2", 20, [](QPainter& p) { sheet(p, {1.5, 3.5, 8, 13}), sheet(p, {10.5, 3.5, 8, 13}); });
  save("bitmaps", "ONE_PAGE2", 20, [](QPainter& p) { sheet(p, {5.5, 2.5, 9, 15}); });
  save("bitmaps", "Printer2", 20, [](QPainter& p) {
    sheet(p, {5.5, 1.5, 9, 7});
    p.setPen(QPen(kInk, 1));
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(1.5, 7.5, 17, 7), 1.5, 1.5);
    sheet(p, {5.5, 12.5, 9, 6});
  });
  save("bitmaps", "Exit2", 20, [](QPainter& p) {
    p.setPen(QPen(QColor(150, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(15, 15));
    p.drawLine(QPointF(15, 5), QPointF(5, 15));
  });
  // The cursor and Zoom2 share the plus lens; only the pixel size differs.
  save("cursors", "Lupa", 32, [](QPainter& p) { lens(p, true); });
  save("icons", "Print0", 32, [](QPainter& p) {
    sheet(p, {2.5, 1.5, 10, 16});
    sheet(p, {7.5, 3.5, 10, 15});
  });
  return 0;
}
