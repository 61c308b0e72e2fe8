// Draws the program's bitmaps and icon (resources/bitmaps, resources/icons) as PNG files.
// Build: the kit's CMake target kit_make_bitmaps; run: kit_make_bitmaps <resources folder>.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <functional>

namespace {

// Folder that every PNG is written under; main sets it from the first argument before any save
// call, so the drawing helpers depend on it being filled first.
QString g_root;

// Renders one picture: draw gets a painter on a w×h ARGB image, and the result is written to
// g_root/sub/name.png. Opaque pictures start on white; the rest start fully transparent, so their
// edges keep alpha.
void save(const QString& sub, const QString& name, int w, int h, const std::function<void(QPainter&)>& draw,
          bool opaque = false) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(opaque ? Qt::white : Qt::transparent);
  {
    // The painter lives in its own block so it is destroyed, ending the painting, before the image
    // is written.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw(p);
  }
  img.save(g_root + "/" + sub + "/" + name + ".png");
}

// A variant for the pressed state of a two-bitmap button: one pixel down-right, a little darker.
void savePair(const QString& n1, const QString& n2, int s, const std::function<void(QPainter&)>& draw) {
  save("bitmaps", n1, s, s, draw);
  // draw is captured by reference; the lambda is only called inside this save call, while draw is
  // still alive.
  save("bitmaps", n2, s, s, [&](QPainter& p) {
    p.translate(1, 1);
    draw(p);
    // The transform is reset so the darkening covers the whole image rather than the shifted area.
    p.resetTransform();
    // SourceAtop tints only pixels that already carry paint, so the pressed bitmap's transparent
    // background stays transparent.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(0, 0, s, s, QColor(0, 0, 0, 40));
  });
}

// Round caps and joins keep the one-pixel outlines of small shapes from showing square corners.
QPen outline(const QColor& c, double w = 1.0) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Draws a sheet of paper inside r with a folded top-right corner and ruled lines; fill sets the
// sheet colour.
void page(QPainter& p, QRectF r, const QColor& fill = QColor(255, 255, 255)) {
  // The dog-ear is 30% of the width on both sides, so the 20×26 page on the 32-pixel buttons gets
  // a 6-pixel fold.
  double fold = r.width() * 0.3;
  QPainterPath path;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(outline(QColor(70, 80, 100)));
  p.setBrush(fill);
  p.drawPath(path);
  // The ear is an open path; with a brush it fills as the triangle between the cut corner and the
  // fold, drawn over the sheet.
  QPainterPath ear;
  ear.moveTo(r.right() - fold, r.top());
  ear.lineTo(r.right() - fold, r.top() + fold);
  ear.lineTo(r.right(), r.top() + fold);
  p.setBrush(QColor(215, 222, 235));
  p.drawPath(ear);
  p.setPen(outline(QColor(150, 165, 190)));
  // Lines start 2 pixels below the fold and step by a seventh of the height. For QRectF(4, 2, 20,
  // 26) they fall at y = 10, 13.7, 17.4, 21.1 and 24.9, five lines, and stop before 26 (bottom
  // minus 2).
  for (double y = r.top() + fold + 2; y < r.bottom() - 2; y += r.height() / 7)
    p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

// Side view of a car fitted to r: the body outline is given as fractions of r's width and height,
// then a window, then two wheels.
void car(QPainter& p, QRectF r, const QColor& body) {
  double w = r.width(), h = r.height();
  QPainterPath b;
  b.moveTo(r.left(), r.top() + h * 0.55);
  b.lineTo(r.left() + w * 0.18, r.top() + h * 0.52);
  b.lineTo(r.left() + w * 0.32, r.top() + h * 0.22);
  b.lineTo(r.left() + w * 0.70, r.top() + h * 0.22);
  b.lineTo(r.left() + w * 0.85, r.top() + h * 0.52);
  b.lineTo(r.right(), r.top() + h * 0.58);
  b.lineTo(r.right(), r.top() + h * 0.80);
  b.lineTo(r.left(), r.top() + h * 0.80);
  b.closeSubpath();
  // The vertical gradient runs from a lighter to a darker shade of body across r, so the body
  // looks lit from above.
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, body.lighter(140));
  g.setColorAt(1, body.darker(120));
  p.setPen(outline(body.darker(200)));
  p.setBrush(g);
  p.drawPath(b);
  p.setBrush(QColor(200, 230, 250));
  p.setPen(outline(body.darker(200), 0.6));
  QPolygonF win;
  win << QPointF(r.left() + w * 0.35, r.top() + h * 0.28) << QPointF(r.left() + w * 0.67, r.top() + h * 0.28)
      << QPointF(r.left() + w * 0.78, r.top() + h * 0.50) << QPointF(r.left() + w * 0.26, r.top() + h * 0.50);
  p.drawPolygon(win);
  p.setPen(outline(QColor(30, 30, 30)));
  p.setBrush(QColor(40, 40, 40));
  // Wheel centres sit on the body's bottom edge at 80% of the height with a radius of 15%, so the
  // tyres reach 95% of r. For Auto1's height of 26 that is a 3.9-pixel radius.
  double wr = h * 0.15;
  p.drawEllipse(QPointF(r.left() + w * 0.25, r.top() + h * 0.80), wr, wr);
  p.drawEllipse(QPointF(r.left() + w * 0.75, r.top() + h * 0.80), wr, wr);
  // Hub caps are grey discs of 45% of the tyre radius, drawn over the tyres.
  p.setBrush(QColor(190, 190, 190));
  p.drawEllipse(QPointF(r.left() + w * 0.25, r.top() + h * 0.80), wr * 0.45, wr * 0.45);
  p.drawEllipse(QPointF(r.left() + w * 0.75, r.top() + h * 0.80), wr * 0.45, wr * 0.45);
}

// Gear of `teeth` teeth around c with outer radius R, shaded by a radial gradient, with a round
// hole cut out of the middle.
void gear(QPainter& p, QPointF c, double R, int teeth, const QColor& col) {
  QPainterPath g;
  // The circle is split into 2*teeth equal sectors of π/teeth each. Even sectors form a tooth tip
  // at R and odd ones a gap at 0.78R; with 8 teeth each sector spans 22.5°.
  for (int i = 0; i < teeth * 2; ++i) {
    double a0 = M_PI * i / teeth, a1 = M_PI * (i + 1) / teeth;
    double rr = (i % 2 == 0) ? R : R * 0.78;
    QPointF p0(c.x() + rr * std::cos(a0), c.y() + rr * std::sin(a0)), p1(c.x() + rr * std::cos(a1), c.y() + rr * std::sin(a1));
    // Joining p0 to the previous sector's end draws the radial flank between the two radii; each
    // sector itself is a straight chord, not an arc.
    if (i == 0) g.moveTo(p0);
    else g.lineTo(p0);
    g.lineTo(p1);
  }
  g.closeSubpath();
  QPainterPath hole;
  // The hole is 32% of R; subtracting it from the outline leaves the centre transparent instead of
  // painting over it.
  hole.addEllipse(c, R * 0.32, R * 0.32);
  p.setPen(outline(col.darker(180)));
  QRadialGradient rg(c, R);
  rg.setColorAt(0, col.lighter(150));
  rg.setColorAt(1, col);
  p.setBrush(rg);
  p.drawPath(g.subtracted(hole));
}

// Magnifying glass in an s×s square: a brown handle toward the lower right and a glass lens with a
// rim.
void magnifier(QPainter& p, double s) {
  p.setPen(QPen(QColor(90, 60, 30), s * 0.16, Qt::SolidLine, Qt::RoundCap));
  // The handle is drawn first so the lens, centred at 0.40s with radius 0.28s and so reaching
  // 0.68s, covers the handle's inner end at 0.60s.
  p.drawLine(QPointF(s * 0.60, s * 0.60), QPointF(s * 0.90, s * 0.90));
  QRadialGradient g(QPointF(s * 0.35, s * 0.33), s * 0.32);
  g.setColorAt(0, QColor(240, 250, 255));
  g.setColorAt(1, QColor(150, 200, 235));
  p.setBrush(g);
  p.setPen(QPen(QColor(60, 70, 90), s * 0.09));
  p.drawEllipse(QPointF(s * 0.40, s * 0.40), s * 0.28, s * 0.28);
}

// Printer in an s×s square: paper sticking out of the top, a grey body, an output sheet with two
// text lines, and a green lamp.
void printer(QPainter& p, double s) {
  p.setPen(outline(QColor(60, 60, 70)));
  p.setBrush(Qt::white);
  // The paper is drawn before the body so the body hides its lower part.
  p.drawRect(QRectF(s * 0.28, s * 0.08, s * 0.44, s * 0.34));
  QLinearGradient g(0, s * 0.35, 0, s * 0.8);
  g.setColorAt(0, QColor(200, 200, 210));
  g.setColorAt(1, QColor(120, 120, 135));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(s * 0.08, s * 0.38, s * 0.84, s * 0.36), s * 0.06, s * 0.06);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(s * 0.25, s * 0.62, s * 0.50, s * 0.30));
  p.setPen(outline(QColor(150, 150, 160)));
  p.drawLine(QPointF(s * 0.32, s * 0.72), QPointF(s * 0.68, s * 0.72));
  p.drawLine(QPointF(s * 0.32, s * 0.82), QPointF(s * 0.60, s * 0.82));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 200, 80));
  p.drawEllipse(QPointF(s * 0.80, s * 0.48), s * 0.04, s * 0.04);
}

// Check mark stroked twice along one path: first a wider stroke in a darker shade, then a narrower
// one in c, which leaves a dark rim around it.
void check(QPainter& p, double s, const QColor& c) {
  QPainterPath path;
  path.moveTo(s * 0.15, s * 0.55);
  path.lineTo(s * 0.40, s * 0.80);
  path.lineTo(s * 0.88, s * 0.22);
  p.setPen(QPen(c.darker(160), s * 0.22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.setPen(QPen(c, s * 0.13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
}

// Same two-stroke rim as check, for an X along the diagonals of r; the dark stroke is 1.5 times w.
void cross(QPainter& p, QRectF r, const QColor& c, double w) {
  p.setPen(QPen(c.darker(150), w * 1.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(r.topLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomLeft());
  p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(r.topLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomLeft());
}

// Round badge of radius r around c with a white plus.
void plus(QPainter& p, QPointF c, double r, const QColor& col) {
  p.setPen(outline(col.darker(170)));
  p.setBrush(col);
  p.drawEllipse(c, r, r);
  // Flat caps keep the bars inside the disc: each arm reaches 0.55r, and a bar's corner at (0.55r,
  // 0.2r) lies about 0.59r from the centre.
  p.setPen(QPen(Qt::white, r * 0.4, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(c.x() - r * 0.55, c.y()), QPointF(c.x() + r * 0.55, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - r * 0.55), QPointF(c.x(), c.y() + r * 0.55));
}

// Folder in an s×s square: the back with its tab first, then the lighter front, either a flat
// rectangle (closed) or a slanted quadrilateral (open).
void folder(QPainter& p, double s, bool open) {
  QColor back(230, 180, 60), front(250, 210, 100);
  p.setPen(outline(QColor(150, 110, 30)));
  p.setBrush(back);
  QPainterPath tab;
  tab.moveTo(s * 0.06, s * 0.22);
  tab.lineTo(s * 0.38, s * 0.22);
  tab.lineTo(s * 0.46, s * 0.32);
  tab.lineTo(s * 0.94, s * 0.32);
  tab.lineTo(s * 0.94, s * 0.86);
  tab.lineTo(s * 0.06, s * 0.86);
  tab.closeSubpath();
  p.drawPath(tab);
  p.setBrush(front);
  if (open) {
    QPolygonF f;
    f << QPointF(s * 0.20, s * 0.46) << QPointF(s * 1.0, s * 0.46) << QPointF(s * 0.86, s * 0.86) << QPointF(s * 0.06, s * 0.86);
    p.drawPolygon(f);
  } else {
    p.drawRect(QRectF(s * 0.06, s * 0.40, s * 0.88, s * 0.46));
  }
}

// Head-and-shoulders figure; the shoulders are one cubic arch closed along the bottom at 0.95s.
void person(QPainter& p, double s, const QColor& shirt) {
  p.setPen(outline(QColor(90, 60, 40)));
  p.setBrush(QColor(240, 200, 160));
  p.drawEllipse(QPointF(s * 0.5, s * 0.30), s * 0.18, s * 0.18);
  p.setPen(outline(shirt.darker(170)));
  p.setBrush(shirt);
  QPainterPath b;
  b.moveTo(s * 0.14, s * 0.95);
  b.cubicTo(s * 0.14, s * 0.55, s * 0.86, s * 0.55, s * 0.86, s * 0.95);
  b.closeSubpath();
  p.drawPath(b);
}

// Hard hat: a dome made of one cubic curve closed at 0.70s, a brim over its lower edge, and a
// light ridge down the middle.
void helmet(QPainter& p, double s) {
  QPainterPath h;
  h.moveTo(s * 0.08, s * 0.70);
  h.cubicTo(s * 0.08, s * 0.15, s * 0.92, s * 0.15, s * 0.92, s * 0.70);
  h.closeSubpath();
  QLinearGradient g(0, s * 0.2, 0, s * 0.7);
  g.setColorAt(0, QColor(255, 220, 60));
  g.setColorAt(1, QColor(220, 160, 0));
  p.setPen(outline(QColor(140, 100, 0)));
  p.setBrush(g);
  p.drawPath(h);
  p.setBrush(QColor(235, 180, 20));
  p.drawRoundedRect(QRectF(s * 0.02, s * 0.66, s * 0.96, s * 0.12), s * 0.05, s * 0.05);
  p.setPen(QPen(QColor(250, 240, 180), s * 0.06));
  p.drawLine(QPointF(s * 0.5, s * 0.26), QPointF(s * 0.5, s * 0.64));
}

// Stack of three equal cylinder sections spaced 0.25s apart.
void cylinder(QPainter& p, double s) {
  QLinearGradient g(s * 0.15, 0, s * 0.85, 0);
  g.setColorAt(0, QColor(70, 110, 190));
  g.setColorAt(0.5, QColor(140, 180, 240));
  g.setColorAt(1, QColor(50, 80, 150));
  p.setPen(outline(QColor(30, 50, 100)));
  // Drawing from the lowest section (i = 2) upward lets each upper section cover the top of the
  // one below. For s = 32 the section tops are at 19.8, 11.8 and 3.8.
  for (int i = 2; i >= 0; --i) {
    double top = s * (0.12 + i * 0.25);
    p.setBrush(g);
    // The side rectangle spans from the top ellipse's centre (top + 0.08s) to the bottom ellipse's
    // centre (top + 0.30s). The bottom ellipse then rounds its lower edge, and the lighter top
    // ellipse is drawn last; for i = 2 and s = 32 the bottom ellipse ends at y = 32.
    p.drawRect(QRectF(s * 0.15, top + s * 0.08, s * 0.70, s * 0.22));
    p.drawEllipse(QRectF(s * 0.15, top + s * 0.22, s * 0.70, s * 0.16));
    p.setBrush(QColor(170, 200, 245));
    p.drawEllipse(QRectF(s * 0.15, top, s * 0.70, s * 0.16));
  }
}

// Diskette in an s×s square: a blue case, a metal shutter at the top with a slot, and a white
// label.
void floppy(QPainter& p, double s) {
  p.setPen(outline(QColor(20, 30, 60)));
  p.setBrush(QColor(40, 70, 140));
  p.drawRoundedRect(QRectF(s * 0.10, s * 0.10, s * 0.80, s * 0.80), s * 0.06, s * 0.06);
  p.setBrush(QColor(200, 205, 215));
  p.drawRect(QRectF(s * 0.28, s * 0.10, s * 0.44, s * 0.26));
  p.setBrush(QColor(40, 70, 140));
  p.drawRect(QRectF(s * 0.56, s * 0.14, s * 0.10, s * 0.18));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(s * 0.20, s * 0.50, s * 0.60, s * 0.36));
}

// Block arrow pointing down: the shaft starts 0.25s above c and the tip lies 0.30s below it. The
// shaft is 0.36s wide and the head 0.64s.
void arrowDown(QPainter& p, QPointF c, double s, const QColor& col) {
  QPolygonF a;
  a << QPointF(c.x() - s * 0.18, c.y() - s * 0.25) << QPointF(c.x() + s * 0.18, c.y() - s * 0.25)
    << QPointF(c.x() + s * 0.18, c.y()) << QPointF(c.x() + s * 0.32, c.y()) << QPointF(c.x(), c.y() + s * 0.30)
    << QPointF(c.x() - s * 0.32, c.y()) << QPointF(c.x() - s * 0.18, c.y());
  p.setPen(outline(col.darker(170)));
  p.setBrush(col);
  p.drawPolygon(a);
}

// Door standing open, with a red arrow to its right pointing away from it.
void door(QPainter& p, double s) {
  p.setPen(outline(QColor(90, 50, 20)));
  p.setBrush(QColor(150, 90, 40));
  p.drawRect(QRectF(s * 0.14, s * 0.08, s * 0.50, s * 0.84));
  p.setBrush(QColor(200, 130, 60));
  QPolygonF leaf;
  // The leaf is hinged on the frame's left edge and its free side reaches below the frame, which
  // makes the door read as swung open.
  leaf << QPointF(s * 0.14, s * 0.08) << QPointF(s * 0.44, s * 0.18) << QPointF(s * 0.44, s * 0.98) << QPointF(s * 0.14, s * 0.92);
  p.drawPolygon(leaf);
  p.setPen(QPen(QColor(200, 30, 30), s * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(s * 0.55, s * 0.5), QPointF(s * 0.92, s * 0.5));
  p.drawLine(QPointF(s * 0.78, s * 0.36), QPointF(s * 0.92, s * 0.5));
  p.drawLine(QPointF(s * 0.78, s * 0.64), QPointF(s * 0.92, s * 0.5));
}

// Globe lit from the upper left, with one meridian ellipse, the axis, the equator and two
// parallels in semi-transparent white.
void globe(QPainter& p, double s) {
  QRadialGradient g(QPointF(s * 0.38, s * 0.35), s * 0.55);
  g.setColorAt(0, QColor(150, 210, 255));
  g.setColorAt(1, QColor(20, 90, 190));
  p.setPen(outline(QColor(10, 50, 120)));
  p.setBrush(g);
  QRectF r(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
  p.drawEllipse(r);
  // The grid pen is s/28 wide but at least 0.6; for Explorer's s = 16 that gives 0.6 instead of
  // 0.57.
  p.setPen(outline(QColor(230, 245, 255, 200), std::max(0.6, s / 28)));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(s * 0.30, s * 0.06, s * 0.40, s * 0.88));
  p.drawLine(QPointF(s * 0.5, s * 0.06), QPointF(s * 0.5, s * 0.94));
  p.drawLine(QPointF(s * 0.06, s * 0.5), QPointF(s * 0.94, s * 0.5));
  // The parallels run from 0.14s to 0.86s, inside the ball: 0.22s from the centre, a circle of
  // radius 0.44s is about 0.38s wide on each side, i.e. from 0.12s to 0.88s.
  p.drawLine(QPointF(s * 0.14, s * 0.28), QPointF(s * 0.86, s * 0.28));
  p.drawLine(QPointF(s * 0.14, s * 0.72), QPointF(s * 0.86, s * 0.72));
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is chosen before the application object exists, so the tool runs
  // without a display; the object is still needed for fonts and text rendering.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // With no argument the pictures go under "resources" relative to the working directory; its
  // bitmaps and icons sub-folders must already exist, since QImage::save does not create folders.
  g_root = argc > 1 ? argv[1] : "resources";

  // The program's icon: a car over a gear on a blue tile.
  auto icon = [](QPainter& p, double s) {
    QLinearGradient bg(0, 0, 0, s);
    bg.setColorAt(0, QColor(40, 90, 170));
    bg.setColorAt(1, QColor(15, 45, 110));
    p.setPen(outline(QColor(10, 30, 80)));
    p.setBrush(bg);
    // The tile is inset by one pixel so its outline is not cut off at the image edge; its corner
    // radius is 18% of the size.
    p.drawRoundedRect(QRectF(1, 1, s - 2, s - 2), s * 0.18, s * 0.18);
    // The gear is drawn first so the car, placed over the lower part of the tile, covers the
    // gear's lower left.
    gear(p, QPointF(s * 0.70, s * 0.32), s * 0.22, 8, QColor(240, 160, 40));
    car(p, QRectF(s * 0.08, s * 0.36, s * 0.80, s * 0.56), QColor(220, 40, 40));
  };
  // The icon lambda takes its size and scales every coordinate with it, so one drawing serves the
  // 32- and 48-pixel icons and the logo's corner.
  save("icons", "Brunelvs", 32, 32, [&](QPainter& p) { icon(p, 32); });
  save("icons", "Brunelvs48", 48, 48, [&](QPainter& p) { icon(p, 48); });

  // Opaque 220×80 logo: a horizontal gradient tile, the icon at 64 pixels in the top-left corner,
  // and two lines of text to its right.
  save("bitmaps", "LogoKW1", 220, 80, [&](QPainter& p) {
    QLinearGradient bg(0, 0, 220, 0);
    bg.setColorAt(0, QColor(20, 50, 120));
    bg.setColorAt(1, QColor(60, 110, 190));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(0, 0, 220, 80), 10, 10);
    // The icon is drawn at the origin, so it occupies 0..64 in both directions, and the text boxes
    // start at x = 70, clear of it.
    icon(p, 64);
    p.setPen(Qt::white);
    QFont f("Liberation Sans");
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    // Both text boxes run from x = 70 to 218, inside the 220-pixel width; each text is
    // left-aligned and centred vertically in its box.
    p.drawText(QRectF(70, 10, 148, 30), Qt::AlignLeft | Qt::AlignVCenter, "Rodavantis");
    f.setPixelSize(16);
    f.setBold(false);
    f.setItalic(true);
    p.setFont(f);
    p.drawText(QRectF(70, 40, 148, 28), Qt::AlignLeft | Qt::AlignVCenter, "Brunelvast");
  }, true);

  save("bitmaps", "Explorer", 16, 16, [](QPainter& p) { globe(p, 16); });

  // Background tile: a quiet blue-grey weave that repeats without seams.
  save("bitmaps", "Brush0", 64, 64, [](QPainter& p) {
    // Antialiasing is off so each 1×1 fill lands on exactly one pixel.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(0, 0, 64, 64, QColor(196, 204, 218));
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // v mixes modular terms into the range 0..8. Only v = 0 gets a lighter speck and v = 4 a
        // darker one; the other seven values keep the base colour.
        int v = ((x * 7 + y * 13) % 17 + (x * 3 + y * 5) % 11 + ((x ^ y) & 3)) % 9;
        if (v == 0) p.fillRect(x, y, 1, 1, QColor(208, 215, 228));
        else if (v == 4) p.fillRect(x, y, 1, 1, QColor(186, 194, 209));
      }
    p.setPen(QColor(205, 212, 225));
    // The diagonals are 8 pixels apart, a divisor of 64, so they meet up at the tile edges.
    // Starting at k = -64 also covers the lower-left triangle: k = -56 enters at (0, 56) and
    // leaves at (8, 64).
    for (int k = -64; k < 64; k += 8) p.drawLine(k, 0, k + 64, 64);
  }, true);

  // Record page buttons: new, modify, delete.
  save("bitmaps", "Boton1", 32, 32, [](QPainter& p) {
    // All three record buttons share the same page on the left; each one's badge sits over the
    // page's lower-right corner. Here the radius-7 disc spans 16..30.
    page(p, QRectF(4, 2, 20, 26));
    plus(p, QPointF(23, 23), 7, QColor(40, 170, 60));
  });
  save("bitmaps", "Boton2", 32, 32, [](QPainter& p) {
    page(p, QRectF(4, 2, 20, 26));
    p.save();
    // After translating to (22, 20) and rotating 45° clockwise, the pencil is drawn as if upright
    // at the origin. Its body spans y −12..6, the eraser −15..−12 and the tip 6..11, so the tip
    // ends up toward the lower left.
    p.translate(22, 20);
    p.rotate(45);
    p.setPen(outline(QColor(80, 60, 20)));
    p.setBrush(QColor(250, 200, 40));
    p.drawRect(QRectF(-3, -12, 6, 18));
    p.setBrush(QColor(240, 150, 150));
    p.drawRect(QRectF(-3, -15, 6, 3));
    QPolygonF tip;
    tip << QPointF(-3, 6) << QPointF(3, 6) << QPointF(0, 11);
    p.setBrush(QColor(240, 220, 180));
    p.drawPolygon(tip);
    p.restore();
  });
  save("bitmaps", "Boton3", 32, 32, [](QPainter& p) {
    page(p, QRectF(4, 2, 20, 26));
    // The cross is 11 pixels square over the page's lower right, a 3-pixel red stroke over a
    // 4.5-pixel darker one.
    cross(p, QRectF(17, 17, 11, 11), QColor(215, 30, 30), 3);
  });

  // The search button needs both a normal and a pressed picture, so it goes through savePair.
  savePair("Buscar1", "Buscar2", 20, [](QPainter& p) { magnifier(p, 20); });
  save("bitmaps", "NEW2", 20, 20, [](QPainter& p) {
    // A smaller 13×17 page, whose fold works out to 3.9 pixels.
    page(p, QRectF(3, 1, 13, 17));
    p.setPen(outline(QColor(200, 140, 0)));
    p.setBrush(QColor(255, 220, 40));
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
      // The star has 10 vertices 36° apart, starting straight up (−90°) and alternating between an
      // outer radius of 5.5 and an inner radius of 2.5 around (15, 14).
      double a = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? 2.5 : 5.5;
      star << QPointF(15 + r * std::cos(a), 14 + r * std::sin(a));
    }
    p.drawPolygon(star);
  });

  save("bitmaps", "Casco1", 32, 32, [](QPainter& p) { helmet(p, 32); });
  // The 30×26 box starts 4 pixels down, so the wheels, which reach 95% of its height, end at y =
  // 28.7.
  save("bitmaps", "Auto1", 32, 32, [](QPainter& p) { car(p, QRectF(1, 4, 30, 26), QColor(30, 90, 200)); });

  // Tree pictures (16 x 16).
  save("bitmaps", "Mn_Audit1", 16, 16, [](QPainter& p) {
    p.setPen(outline(QColor(110, 80, 40)));
    p.setBrush(QColor(200, 160, 100));
    p.drawRoundedRect(QRectF(2, 2, 12, 13), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 4, 8, 10));
    p.setBrush(QColor(160, 160, 170));
    p.drawRect(QRectF(5.5, 1, 5, 3));
    // With s = 10 the check spans x 1.5..8.8 and y 2.2..8, so it lands on the upper left of the
    // paper.
    check(p, 10, QColor(40, 160, 60));
  });
  save("bitmaps", "mn_FoldClose", 16, 16, [](QPainter& p) { folder(p, 16, false); });
  save("bitmaps", "mn_FoldOpen", 16, 16, [](QPainter& p) { folder(p, 16, true); });
  save("bitmaps", "mn_Vehic1", 16, 16, [](QPainter& p) { car(p, QRectF(0, 1, 16, 14), QColor(30, 90, 200)); });
  save("bitmaps", "mn_Trabaj2", 16, 16, [](QPainter& p) { person(p, 16, QColor(40, 130, 60)); });

  // Utilities pictures (32 x 32).
  save("bitmaps", "Automant", 32, 32, [](QPainter& p) {
    // Two gears of different sizes and tooth counts; the smaller orange one is drawn last, so it
    // overlaps the larger one at the lower right.
    gear(p, QPointF(12, 13), 10, 9, QColor(120, 130, 150));
    gear(p, QPointF(23, 22), 7, 7, QColor(230, 150, 40));
  });
  save("bitmaps", "databas7", 32, 32, [](QPainter& p) { cylinder(p, 32); });
  save("bitmaps", "WinZip", 32, 32, [](QPainter& p) {
    p.setPen(outline(QColor(90, 60, 20)));
    p.setBrush(QColor(215, 170, 90));
    p.drawRect(QRectF(4, 8, 24, 20));
    p.setBrush(QColor(235, 200, 130));
    QPolygonF lid;
    lid << QPointF(4, 8) << QPointF(10, 3) << QPointF(28, 3) << QPointF(28, 8);
    p.drawPolygon(lid);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    // Six short dark bars at y = 10..25 run down the box's middle; the grey line drawn next
    // crosses over all of them.
    for (int y = 10; y < 28; y += 3) p.drawLine(QPointF(14, y), QPointF(18, y));
    p.setPen(QPen(QColor(120, 120, 130), 1.5));
    p.drawLine(QPointF(16, 8), QPointF(16, 28));
  });
  save("bitmaps", "Backup1", 32, 32, [](QPainter& p) {
    // The diskette is drawn at 28 so it fills the upper left and leaves room for the arrow at the
    // lower right.
    floppy(p, 28);
    // The arrow's tip reaches y = 24.8 and its head spans x 18.9..29.1.
    arrowDown(p, QPointF(24, 20), 16, QColor(40, 170, 60));
  });

  // Dialog buttons (20 x 20, normal and pressed).
  // The bulb on both sides of the small message window (16 x 16).
  save("bitmaps", "BOMBI1", 16, 16, [](QPainter& p) {
    // The gradient's centre is offset up and left of the bulb's middle, which gives the glass its
    // highlight.
    QRadialGradient glass(QPointF(6.5, 4.5), 7);
    glass.setColorAt(0, QColor(255, 252, 200));
    glass.setColorAt(0.6, QColor(255, 222, 60));
    glass.setColorAt(1, QColor(235, 170, 20));
    QPainterPath bulb;
    bulb.moveTo(5.5, 11);
    bulb.cubicTo(5.5, 8.5, 2, 8, 2, 5.5);
    // The arc starts at the left of its 12×10 box, (2, 5.5), exactly where the first curve ends.
    // It sweeps −180° over the top to (14, 5.5), where the second curve heads back down to the
    // neck.
    bulb.arcTo(QRectF(2, 0.5, 12, 10), 180, -180);
    bulb.cubicTo(14, 8, 10.5, 8.5, 10.5, 11);
    bulb.closeSubpath();
    p.setPen(outline(QColor(170, 120, 10)));
    p.setBrush(glass);
    p.drawPath(bulb);
    p.setPen(outline(QColor(80, 85, 95)));
    p.setBrush(QColor(165, 170, 180));
    // The screw base hangs below the neck at y = 11, with one line across it for the thread and a
    // small dark contact underneath.
    p.drawRoundedRect(QRectF(5.5, 11, 5, 3.5), 1, 1);
    p.drawLine(QPointF(5.5, 12.7), QPointF(10.5, 12.7));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 75, 85));
    p.drawEllipse(QRectF(7, 14.2, 2, 1.6));
  });

  savePair("Ok1", "Ok2", 20, [](QPainter& p) { check(p, 20, QColor(40, 170, 60)); });
  savePair("Exit1", "Exit2", 20, [](QPainter& p) { door(p, 20); });
  savePair("Impr1", "Impr2", 20, [](QPainter& p) { printer(p, 20); });
  save("bitmaps", "Imprimir", 32, 32, [](QPainter& p) { printer(p, 32); });
  // No event loop is run; every image has already been written synchronously above.
  return 0;
}
