// Draws the chart window's resource module pictures (resources/graficaa: tool-bar bitmaps and
// the icon "Brunelvs") as PNG files. Build: target printing_make_graficaa; run it with <resources folder>.
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "pictures.h"

namespace {
// Resources folder given on the command line; every picture is saved under its graficaa subfolder.
QString g_root;
const QColor kInk(40, 60, 110), kRed(170, 40, 40), kGreen(40, 130, 60), kPaper(250, 250, 245);

// Saves one picture of side s under root/graficaa/sub, with the drawing supplied by the caller.
void save(const QString& sub, const QString& name, int s, const std::function<void(QPainter&)>& draw) {
  pictures::save(g_root + "/graficaa", sub, name, s, draw);
}
// A triangle pointing left, right, up or down; doubled or with a stop bar.
void tri(QPainter& p, double cx, bool left, QColor c = kInk) {
  // Spans cx ± 4 across and y 4 to 16, with the point at y 10. For left with cx 12 the flat side
  // is at x 16 and the point at x 8.
  QPainterPath a;
  double x0 = left ? cx + 4 : cx - 4, x1 = left ? cx - 4 : cx + 4;
  a.moveTo(x0, 4), a.lineTo(x1, 10), a.lineTo(x0, 16), a.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(a);
}
// Three bars rising from y 17 (heights 7, 11 and 14) over a base line at y 17.5.
void bars(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 110, 190));
  p.drawRect(QRectF(4, 10, 3, 7));
  p.setBrush(QColor(200, 120, 40));
  p.drawRect(QRectF(8.5, 6, 3, 11));
  p.setBrush(kGreen);
  p.drawRect(QRectF(13, 3, 3, 14));
  p.setPen(QPen(kInk, 1));
  p.drawLine(QPointF(2.5, 17.5), QPointF(17.5, 17.5));
}
void lens(QPainter& p, bool plus) { pictures::lens(p, plus, kInk); }
// An edge line at x 3 or 17, and four lines at y 4.5, 8, 11.5 and 15 that alternate 12 and 8 long
// and start or end at that edge plus or minus 2.
void align(QPainter& p, bool left) {
  p.setPen(QPen(kInk, 1.5));
  p.drawLine(QPointF(left ? 3 : 17, 3), QPointF(left ? 3 : 17, 17));
  for (int i = 0; i < 4; ++i) {
    double w = i % 2 ? 8 : 12;
    double y = 4.5 + i * 3.5;
    p.drawLine(QPointF(left ? 5 : 15 - w, y), QPointF(left ? 5 + w : 15, y));
  }
}
// A shaft from x 4 to 16 at y 10, with two strokes forming the head at the chosen end.
void arrow(QPainter& p, bool left) {
  p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(4, 10), QPointF(16, 10));
  p.drawLine(QPointF(left ? 4 : 16, 10), QPointF(left ? 9 : 11, 5));
  p.drawLine(QPointF(left ? 4 : 16, 10), QPointF(left ? 9 : 11, 15));
}
}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // Without the folder argument nothing is drawn and the exit code is 1.
  if (argc < 2) return 1;
  g_root = argv[1];
  save("bitmaps", "Exit", 24, [](QPainter& p) {
    p.setPen(QPen(kRed, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(15, 15));
    p.drawLine(QPointF(15, 5), QPointF(5, 15));
  });
  save("bitmaps", "PRINTER", 24, [](QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(5.5, 1.5, 9, 7));
    p.setBrush(QColor(209, 224, 246));
    p.drawRoundedRect(QRectF(1.5, 7.5, 17, 7), 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(5.5, 12.5, 9, 6));
  });
  save("bitmaps", "MENU", 24, [](QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(3.5, 2.5, 13, 15));
    p.fillRect(QRectF(4, 3, 12, 3), QColor(70, 110, 190));
    for (int i = 0; i < 3; ++i) p.drawLine(QPointF(6, 9 + i * 3), QPointF(14, 9 + i * 3));
  });
  save("bitmaps", "ROT_SKIP", 24, [](QPainter& p) {
    p.setPen(QPen(kInk, 1.8));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree: the arc starts at 30° and spans 270°, leaving a
    // gap for the arrowhead drawn next.
    p.drawArc(QRectF(3, 3, 14, 14), 30 * 16, 270 * 16);
    QPainterPath h;
    h.moveTo(16.5, 2), h.lineTo(17, 8), h.lineTo(11.5, 6.5), h.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(h);
  });
  save("bitmaps", "ZOOM_OUT", 24, [](QPainter& p) { lens(p, false); });
  save("bitmaps", "ZOOM_IN", 24, [](QPainter& p) { lens(p, true); });
  // A left triangle with a stop bar at its left, x 4 to 6.
  save("bitmaps", "Sa_Left", 24, [](QPainter& p) {
    tri(p, 12, true);
    p.fillRect(QRectF(4, 4, 2, 12), kInk);
  });
  // Two triangles side by side, at centres 7 and 13.
  save("bitmaps", "Da_Left", 24, [](QPainter& p) { tri(p, 7, true), tri(p, 13, true); });
  save("bitmaps", "Da_Right", 24, [](QPainter& p) { tri(p, 7, false), tri(p, 13, false); });
  save("bitmaps", "Sa_Right", 24, [](QPainter& p) {
    tri(p, 8, false);
    p.fillRect(QRectF(14, 4, 2, 12), kInk);
  });
  save("bitmaps", "ALINE_L", 24, [](QPainter& p) { align(p, true); });
  save("bitmaps", "ALINE_R", 24, [](QPainter& p) { align(p, false); });
  save("bitmaps", "AR_LEFT", 24, [](QPainter& p) { arrow(p, true); });
  save("bitmaps", "AR_RIGHT", 24, [](QPainter& p) { arrow(p, false); });
  save("bitmaps", "UNDO", 24, [](QPainter& p) {
    p.setPen(QPen(kInk, 1.5));
    p.drawLine(QPointF(3, 17), QPointF(17, 17));
    p.drawLine(QPointF(3, 17), QPointF(3, 3));
    p.setPen(QPen(kGreen, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 14), QPointF(14, 6));
    p.drawLine(QPointF(14, 6), QPointF(10, 6));
    p.drawLine(QPointF(14, 6), QPointF(14, 10));
  });
  // A clock face with two hands drawn from the centre point (10, 10).
  save("bitmaps", "TIMER", 24, [](QPainter& p) {
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kPaper);
    p.drawEllipse(QRectF(3, 3, 14, 14));
    p.setPen(QPen(kRed, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(10, 5));
    p.drawLine(QPointF(10, 10), QPointF(13.5, 11.5));
  });
  // The icon is drawn at 32 and reuses the chart bars inside a rounded frame.
  save("icons", "Brunelvs", 32, [](QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(0.5, 0.5, 19, 19), 2, 2);
    bars(p);
  });
  return 0;
}
