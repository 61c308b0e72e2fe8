// Page recordings: what a painter draws on a printer page, kept as a file of our own and
// replayed onto any painter or device context.
//
// Usage:
//   prn::PageGeometry g = prn::geometryOf(printer);      // or a hand-made geometry
//   prn::RecordDevice dev(g);                            // a paint device with the printer's metrics
//   { QPainter p(&dev); p.drawText(...); }               // or kit::CreateDCForDevice(&dev)
//   std::string err;
//   if (!prn::writePage(dev.takePage(), "/tmp/123.wmf", &err)) ...  // every write checked
//   prn::PageRecording page; prn::readPage("/tmp/123.wmf", page);
//   prn::playPage(page, &painter, targetGeometry);      // same place on another page
//   prn::playPage(page, &painter);                      // in the recorded pixels (caller maps)
//   prn::dumpPage(page)                                 // "x,y,text" lines for tests
//
// File format (little endian), version 1:
//   magic "RBPG" (4 bytes), u16 version, u16 reserved 0
//   geometry: f64 physical width, f64 physical height (device pixels), f64 printable left, top,
//             width, height (device pixels, from the physical page's top-left corner),
//             f64 dpi x, f64 dpi y, i32 orientation (1 portrait, 2 landscape)
//   u32 command count, then each command: u8 opcode, u32 payload length, payload
//   (see Op; texts are u32 length + UTF-16 code units; images are u32 length + PNG bytes).
// All drawing coordinates are device pixels of the recording printer relative to the
// printable area's top-left corner.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPaintEngine;

namespace prn {

struct PageGeometry {
  double physWidth = 5100, physHeight = 6600;         // whole sheet, device pixels
  QRectF printable{0, 0, 5100, 6600};                  // printable area within the sheet
  double dpiX = 600, dpiY = 600;
  int orientation = 1;                                 // 1 portrait, 2 landscape
  // HORZRES/VERTRES: the printable area in device pixels.
  int horzRes() const { return int(printable.width()); }
  int vertRes() const { return int(printable.height()); }
  // HORZSIZE/VERTSIZE: the printable area in whole millimetres.
  int horzSize() const { return int(printable.width() * 25.4 / dpiX); }
  int vertSize() const { return int(printable.height() * 25.4 / dpiY); }
  friend bool operator==(const PageGeometry&, const PageGeometry&) = default;
};
// Letter (8.5 x 11 in) or another sheet in millimetres at a resolution, printable
// everywhere unless margins (device pixels) are given.
PageGeometry makeGeometry(double widthMm, double heightMm, double dpi, int orientation = 1, double marginX = 0,
                          double marginY = 0);

// One recorded command: opcode and payload as stored.
struct PageCommand {
  uint8_t op = 0;
  QByteArray data;
};
struct PageRecording {
  PageGeometry geometry;
  std::vector<PageCommand> commands;
};

enum Op : uint8_t {
  OpPen = 1,         // u32 rgba, f64 width, u8 style, u8 cap, u8 join, u8 cosmetic
  OpBrush = 2,       // u8 style, u32 rgba, image (pattern brushes), f64 x 6 brush transform
  OpFont = 3,        // text family, f64 pixel size, i32 weight, u8 italic, u8 underline, u8 strikeout, i32 stretch,
                     // u8 unshaped (plain text drawn without shaping)
  OpBackground = 4,  // u8 mode (1 transparent, 2 opaque), u32 rgba
  OpTransform = 5,   // f64 m11 m12 m13 m21 m22 m23 m31 m32 m33
  OpClip = 6,        // u8 operation (0 off, 1 replace, 2 intersect), path
  OpHints = 7,       // u32 render hints
  OpText = 10,       // f64 x, f64 y (baseline), text
  OpLines = 11,      // u32 n, n x 4 f64
  OpPolygon = 12,    // u8 mode (0 odd-even, 1 winding, 2 polyline), u32 n, n x 2 f64
  OpRects = 13,      // u32 n, n x 4 f64 (x, y, w, h)
  OpEllipse = 14,    // 4 f64
  OpPath = 15,       // path: u8 fill rule, u32 n, n x (u8 type, f64 x, f64 y)
  OpImage = 16,      // 4 f64 target, 4 f64 source, image
  OpPoints = 17,     // u32 n, n x 2 f64
  OpTiled = 18,      // 4 f64 target, 2 f64 offset, image
  OpOpacity = 19,    // f64
  OpComposition = 20 // u32 mode
};

// A paint device with a printer's metrics that records what is painted on it.
class RecordEngine;
class RecordDevice : public QPaintDevice {
 public:
  explicit RecordDevice(const PageGeometry& g);
  ~RecordDevice() override;
  QPaintEngine* paintEngine() const override;
  const PageGeometry& geometry() const { return geom_; }
  // Hands over what was recorded so far; recording goes on with the painter's state
  // carried over (a page boundary while the painter stays active).
  PageRecording takePage();
  size_t commandCount() const;

 protected:
  int metric(PaintDeviceMetric m) const override;

 private:
  PageGeometry geom_;
  std::unique_ptr<RecordEngine> engine_;
};

// Writing checks every write; on failure the partial file is removed and err says why (Spanish).
bool writePage(const PageRecording& page, const std::string& path, std::string* err = nullptr);
QByteArray encodePage(const PageRecording& page);
bool decodePage(const QByteArray& bytes, PageRecording& page);
bool readPage(const std::string& path, PageRecording& page);
// Test hook: called before each write of n bytes; answering false makes the write fail.
using WriteHook = std::function<bool(size_t n)>;
WriteHook setWriteHook(WriteHook h);

// Replays in the recorded pixels on the painter's current coordinate system.
void playPage(const PageRecording& page, QPainter* p);
// Replays onto a painter whose coordinates are the target page's printable area in its
// device pixels: the recorded sheet is laid on the target sheet (scaled by the resolutions),
// so each mark lands at the same physical place.
void playPage(const PageRecording& page, QPainter* p, const PageGeometry& target);

// Text runs "x,y,text" (x, y rounded baseline position in recorded pixels), one a line.
std::vector<std::string> dumpPage(const PageRecording& page);
// Text runs with the box each covers: from its first to its last non-blank character, ascent
// to descent, in recorded pixels.
struct TextRun {
  QRectF box;
  std::string text;  // Windows-1252
};
std::vector<TextRun> textRuns(const PageRecording& page);

// An image with a page's printable area at the page's resolution, white.
QImage imagePage(const PageGeometry& g);

}  // namespace prn
