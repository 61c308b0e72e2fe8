// Window screenshots.
#include "kit/screenshot.h"

#include <QDir>
#include <QRegularExpression>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "internal.h"

namespace kit {

// Returns an empty image when the handle has no widget. A hidden top-level window is shown
// off-screen first so it can be rendered, and it stays shown afterwards.
QImage GrabWindow(HWND h) {
  QWidget* w = WidgetOf(h);
  if (!w) return {};
  if (!w->isVisible() && w->isWindow()) {
    w->setAttribute(Qt::WA_DontShowOnScreen, true);
    w->show();
  }
  return w->grab().toImage();
}

bool SaveWindowPng(HWND h, const std::string& path) {
  QImage img = GrabWindow(h);
  // Returns false when the grab is empty or the PNG cannot be written.
  return !img.isNull() && img.save(QString::fromLocal8Bit(path.c_str()), "PNG");
}

void ScreenshotOnOpen(HWND h) {
  QByteArray dir = qgetenv("RB_SCREENSHOT_DIR");
  // Does nothing unless RB_SCREENSHOT_DIR is set. The title keeps only letters, digits, "_",
  // space, "." and "-", and an empty title is named after the handle.
  if (dir.isEmpty()) return;
  QString name = Q(GetWindowText(h));
  name.replace(QRegularExpression("[^A-Za-z0-9_ .-]"), "_");
  if (name.isEmpty()) name = QString("window_%1").arg(h);
  QDir().mkpath(QString::fromLocal8Bit(dir));
  SaveWindowPng(h, (QString::fromLocal8Bit(dir) + "/" + name + ".png").toLocal8Bit().toStdString());
}

}  // namespace kit
