// Shared by the tools that draw the resource modules' pictures: saving a drawing as a PNG and
// the magnifier both modules show.
#pragma once

#include <QDir>
#include <QImage>
#include <QPainter>
#include <functional>

namespace pictures {

// Draws a picture of s x s pixels on a 20 x 20 grid and saves it as <folder>/<sub>/<name>.png.
inline void save(const QString& folder, const QString& sub, const QString& name, int s,
                 const std::function<void(QPainter&)>& draw) {
  QImage img(s, s, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(s / 20.0, s / 20.0);
    draw(p);
  }
  QDir().mkpath(folder + "/" + sub);
  img.save(folder + "/" + sub + "/" + name + ".png");
}

// A magnifying glass in `ink`, with a plus or a minus.
inline void lens(QPainter& p, bool plus, const QColor& ink) {
  p.setPen(QPen(ink, 2));
  p.setBrush(QColor(230, 240, 255));
  p.drawEllipse(QRectF(3, 3, 10, 10));
  p.drawLine(QPointF(12, 12), QPointF(17, 17));
  p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
  if (plus) p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
}

}  // namespace pictures
