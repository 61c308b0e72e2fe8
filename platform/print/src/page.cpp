// Page recordings: the recording paint engine, the file format and the player.
#include "print/page.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <cmath>
#include <functional>
#include <cstring>

#include "rt/text.h"

namespace prn {

namespace {

// decodePage rejects any data whose first four bytes differ from these, and also any version other
// than kVersion.
constexpr char kMagic[4] = {'R', 'B', 'P', 'G'};
constexpr uint16_t kVersion = 1;
// Set through setWriteHook; while empty, writePage writes without asking anyone.
WriteHook g_writeHook;

// ---- payload writers and readers ----
struct Out {
  // Each value is appended by copying its bytes as they lie in memory, so the reading side must
  // use the same widths and order.
  QByteArray b;
  Out() { b.reserve(64); }
  void u8(uint8_t v) { b.append(char(v)); }
  void u16(uint16_t v) { raw(&v, 2); }
  void u32(uint32_t v) { raw(&v, 4); }
  void i32(int32_t v) { raw(&v, 4); }
  void f64(double v) { raw(&v, 8); }
  void raw(const void* p, int n) { b.append(static_cast<const char*>(p), n); }
  // The length is the count of UTF-16 code units, not bytes: "Año" is stored as u32 3 followed by
  // 6 bytes.
  void text(const QString& s) {
    u32(uint32_t(s.size()));
    raw(s.utf16(), int(s.size() * 2));
  }
  // A null image fails to save, so its payload is just a u32 0; In::image then reads that back as
  // a null image.
  void image(const QImage& img) {
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    u32(uint32_t(png.size()));
    b.append(png);
  }
  // The comma operator evaluates left to right, so the fields always go out as x, y, width,
  // height.
  void rect(const QRectF& r) { f64(r.x()), f64(r.y()), f64(r.width()), f64(r.height()); }
  // Each element takes 17 bytes (u8 type plus two f64), which In::path relies on to check the size
  // up front.
  void path(const QPainterPath& p) {
    u8(p.fillRule() == Qt::WindingFill ? 1 : 0);
    u32(uint32_t(p.elementCount()));
    for (int i = 0; i < p.elementCount(); ++i) {
      auto e = p.elementAt(i);
      u8(uint8_t(e.type));
      f64(e.x), f64(e.y);
    }
  }
};
// Reads over a borrowed buffer that must outlive it; once ok turns false it stays false, and every
// later read yields zero or an empty value.
struct In {
  const QByteArray& b;
  qsizetype pos = 0;
  bool ok = true;
  explicit In(const QByteArray& d) : b(d) {}
  // A negative size or one running past the end marks the reader failed; pos is not moved.
  bool need(qsizetype n) {
    if (!ok || n < 0 || pos + n > b.size()) return ok = false;
    return true;
  }
  // On a short buffer the value-initialised T is returned and pos stays where it was.
  template <class T> T get() {
    T v{};
    if (need(sizeof(T))) std::memcpy(&v, b.constData() + pos, sizeof(T)), pos += sizeof(T);
    return v;
  }
  uint8_t u8() { return get<uint8_t>(); }
  uint32_t u32() { return get<uint32_t>(); }
  int32_t i32() { return get<int32_t>(); }
  // No page of ours holds a number this large (a metre and a half at 600 dpi): such a
  // value is damage, and drawing it would keep the painter busy for hours.
  static constexpr double kMaxMagnitude = 36000;
  double f64() {
    double d = get<double>();
    // NaN, infinities and out-of-range values mark the whole reader failed, so the caller's single
    // ok check covers them.
    return std::isfinite(d) && std::fabs(d) <= kMaxMagnitude ? d : (ok = false, 0.0);
  }
  QString text() {
    uint32_t n = u32();
    // The count is widened before doubling so a huge damaged count cannot wrap around and pass the
    // check.
    if (!need(qsizetype(n) * 2)) return {};
    QString s(reinterpret_cast<const QChar*>(b.constData() + pos), qsizetype(n));
    pos += qsizetype(n) * 2;
    return s;
  }
  QImage image() {
    uint32_t n = u32();
    if (!need(n)) return {};
    // A damaged PNG gives a null image while ok stays true, so callers test isNull as well.
    QImage img = QImage::fromData(reinterpret_cast<const uchar*>(b.constData() + pos), int(n), "PNG");
    pos += n;
    return img;
  }
  QRectF rect() {
    double x = f64(), y = f64(), w = f64(), h = f64();
    return {x, y, w, h};
  }
  QPainterPath path() {
    QPainterPath p;
    // A non-zero byte means winding, matching Out::path, which writes 1 for winding and 0
    // otherwise.
    p.setFillRule(u8() ? Qt::WindingFill : Qt::OddEvenFill);
    uint32_t n = u32();
    // Checking 17 bytes per element before looping makes a huge damaged count fail at once instead
    // of allocating.
    if (!need(qsizetype(n) * 17)) return p;
    std::vector<QPointF> curve;
    for (uint32_t i = 0; i < n && ok; ++i) {
      int t = u8();
      double x = f64(), y = f64();
      // A cubic is stored as a CurveTo element holding the first control point followed by two
      // data elements; the third collected point completes it, e.g. Curve(c1), Data(c2), Data(end)
      // gives cubicTo(c1, c2, end).
      if (t == QPainterPath::MoveToElement) p.moveTo(x, y);
      else if (t == QPainterPath::LineToElement) p.lineTo(x, y);
      else if (t == QPainterPath::CurveToElement) curve = {{x, y}};
      else {
        curve.push_back({x, y});
        if (curve.size() == 3) p.cubicTo(curve[0], curve[1], curve[2]), curve.clear();
      }
    }
    return p;
  }
};

uint32_t rgba(const QColor& c) { return c.rgba(); }

}  // namespace

// ---------------------------------------------------------------- recording engine
class RecordEngine : public QPaintEngine {
 public:
  // AllFeatures makes QPainter hand primitives straight to this engine instead of emulating them;
  // dpi_ is used only to turn point-sized fonts into pixels.
  explicit RecordEngine(double dpi) : QPaintEngine(AllFeatures), dpi_(dpi) {}
  bool begin(QPaintDevice*) override {
    // Every new painter starts with a complete state dump, so a page never depends on an earlier
    // painter's state.
    emitFullState_ = true;
    return true;
  }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }

  void updateState(const QPaintEngineState& s) override {
    auto f = s.state();
    bool all = emitFullState_;
    // On the first call after begin every flag is treated as dirty, so the cached values are all
    // written once.
    if (all) f = QPaintEngine::AllDirty;
    emitFullState_ = false;
    // Only changes are recorded: the painter reports its state again before most drawings.
    if ((f & DirtyTransform) && (all || s.transform() != transform_)) {
      transform_ = s.transform();
      emitTransform();
    }
    if ((f & DirtyPen) && (all || s.pen() != pen_)) {
      pen_ = s.pen();
      emitPen();
    }
    if ((f & DirtyBrush) && (all || s.brush() != brush_)) {
      brush_ = s.brush();
      emitBrush();
    }
    // Background, hints, opacity, composition and clip are not compared with a cache: each flagged
    // change adds a command.
    if (f & (DirtyBackground | DirtyBackgroundMode)) {
      bg_ = s.backgroundBrush().color();
      bgMode_ = s.backgroundMode();
      emitBackground();
    }
    if ((f & DirtyFont) && (all || s.font() != font_)) {
      font_ = s.font();
      emitFont();
    }
    if (f & DirtyHints) {
      Out o;
      o.u32(uint32_t(s.renderHints()));
      add(OpHints, o);
    }
    if (f & DirtyOpacity) {
      Out o;
      o.f64(s.opacity());
      add(OpOpacity, o);
    }
    if (f & DirtyCompositionMode) {
      Out o;
      o.u32(uint32_t(s.compositionMode()));
      add(OpComposition, o);
    }
    if (f & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) {
      // When only the path or region changed, clipping counts as enabled; when only the enable
      // flag changed, the cached path and operation are kept.
      bool enabled = (f & DirtyClipEnabled) ? s.isClipEnabled() : true;
      if (f & DirtyClipPath) {
        clipPath_ = s.clipPath();
        clipOp_ = s.clipOperation();
      } else if (f & DirtyClipRegion) {
        clipPath_ = QPainterPath();
        clipPath_.addRegion(s.clipRegion());
        clipOp_ = s.clipOperation();
      }
      clipOn_ = enabled && clipOp_ != Qt::NoClip;
      emitClip();
    }
  }

  void drawTextItem(const QPointF& p, const QTextItem& ti) override {
    Out o;
    o.f64(p.x()), o.f64(p.y());
    // The item's font is compared with the cache and, when different, an OpFont is added before
    // the OpText, because add for the text runs after emitFont.
    if (ti.font() != font_) {
      font_ = ti.font();
      emitFont();
    }
    // Only the characters are stored, not glyphs; the player shapes them again with the recorded
    // font.
    o.text(ti.text());
    add(OpText, o);
  }
  void drawLines(const QLineF* lines, int n) override {
    Out o;
    o.u32(uint32_t(n));
    for (int i = 0; i < n; ++i) o.f64(lines[i].x1()), o.f64(lines[i].y1()), o.f64(lines[i].x2()), o.f64(lines[i].y2());
    add(OpLines, o);
  }
  void drawLines(const QLine* lines, int n) override {
    // Integer overloads convert to floating point and reuse the float path, so every coordinate in
    // the file is f64.
    std::vector<QLineF> v(lines, lines + n);
    drawLines(v.data(), n);
  }
  void drawRects(const QRectF* r, int n) override {
    Out o;
    o.u32(uint32_t(n));
    for (int i = 0; i < n; ++i) o.rect(r[i]);
    add(OpRects, o);
  }
  void drawRects(const QRect* r, int n) override {
    std::vector<QRectF> v(r, r + n);
    drawRects(v.data(), n);
  }
  void drawEllipse(const QRectF& r) override {
    Out o;
    o.rect(r);
    add(OpEllipse, o);
  }
  void drawEllipse(const QRect& r) override { drawEllipse(QRectF(r)); }
  void drawPath(const QPainterPath& path) override {
    Out o;
    o.path(path);
    add(OpPath, o);
  }
  void drawPoints(const QPointF* pts, int n) override {
    Out o;
    o.u32(uint32_t(n));
    for (int i = 0; i < n; ++i) o.f64(pts[i].x()), o.f64(pts[i].y());
    add(OpPoints, o);
  }
  void drawPoints(const QPoint* pts, int n) override {
    std::vector<QPointF> v(pts, pts + n);
    drawPoints(v.data(), n);
  }
  void drawPolygon(const QPointF* pts, int n, PolygonDrawMode mode) override {
    Out o;
    // Odd-even is 0, polyline 2, and every other mode, winding or convex, is stored as 1.
    o.u8(mode == OddEvenMode ? 0 : mode == PolylineMode ? 2 : 1);
    o.u32(uint32_t(n));
    for (int i = 0; i < n; ++i) o.f64(pts[i].x()), o.f64(pts[i].y());
    add(OpPolygon, o);
  }
  void drawPolygon(const QPoint* pts, int n, PolygonDrawMode mode) override {
    std::vector<QPointF> v(pts, pts + n);
    drawPolygon(v.data(), n, mode);
  }
  // Pixmaps are converted to images so both end up as PNG payloads.
  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override { drawImage(r, pm.toImage(), sr, {}); }
  void drawImage(const QRectF& r, const QImage& img, const QRectF& sr, Qt::ImageConversionFlags) override {
    Out o;
    o.rect(r);
    o.rect(sr);
    o.image(img);
    add(OpImage, o);
  }
  void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF& off) override {
    Out o;
    o.rect(r);
    o.f64(off.x()), o.f64(off.y());
    o.image(pm.toImage());
    add(OpTiled, o);
  }

  std::vector<PageCommand> take() {
    std::vector<PageCommand> out;
    // Swapping leaves the engine with an empty list; the state commands added next become the
    // first commands of the following page, so after take count() is 6.
    out.swap(cmds_);
    // The next page starts with the state in force.
    emitTransform(), emitPen(), emitBrush(), emitBackground(), emitFont(), emitClip();
    return out;
  }
  size_t count() const { return cmds_.size(); }

 private:
  // The payload is moved, leaving the Out empty.
  void add(uint8_t op, Out& o) { cmds_.push_back({op, std::move(o.b)}); }
  void emitTransform() {
    Out o;
    const QTransform& t = transform_;
    for (double v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()}) o.f64(v);
    add(OpTransform, o);
  }
  void emitPen() {
    Out o;
    o.u32(rgba(pen_.color()));
    o.f64(pen_.widthF());
    o.u8(uint8_t(pen_.style()));
    // Qt's cap values are 0x00, 0x10, 0x20 and join values 0x00, 0x40, 0x80, 0x100, so the shifts
    // give 0, 1, 2 and 0, 1, 2, 4, which fit a byte; the player shifts them back.
    o.u8(uint8_t(pen_.capStyle() >> 4));
    o.u8(uint8_t(pen_.joinStyle() >> 6));
    o.u8(pen_.isCosmetic() ? 1 : 0);
    add(OpPen, o);
  }
  void emitBrush() {
    Out o;
    o.u8(uint8_t(brush_.style()));
    o.u32(rgba(brush_.color()));
    // Brushes other than textures still carry an image field, written as a zero-length one.
    QImage tex = brush_.style() == Qt::TexturePattern ? brush_.textureImage() : QImage();
    o.image(tex);
    const QTransform& t = brush_.transform();
    // Only the affine part is kept, read back as QTransform(m11, m12, m21, m22, dx, dy).
    for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()}) o.f64(v);
    add(OpBrush, o);
  }
  void emitBackground() {
    Out o;
    o.u8(bgMode_ == Qt::OpaqueMode ? 2 : 1);
    o.u32(rgba(bg_));
    add(OpBackground, o);
  }
  void emitFont() {
    Out o;
    o.text(font_.family());
    // pixelSize() is not positive when the size was set in points; then 10 pt at 600 dpi gives 10
    // * 600 / 72 = 83.33 pixels.
    double px = font_.pixelSize() > 0 ? font_.pixelSize() : font_.pointSizeF() * dpi_ / 72.0;
    o.f64(px);
    o.i32(font_.weight());
    o.u8(font_.italic()), o.u8(font_.underline()), o.u8(font_.strikeOut());
    o.i32(font_.stretch());
    o.u8((font_.styleStrategy() & QFont::PreferNoShaping) != 0);
    add(OpFont, o);
  }
  void emitClip() {
    Out o;
    // A disabled clip writes 0 and an empty path; otherwise intersect writes 2 and any other
    // operation 1 (replace).
    o.u8(clipOn_ ? (clipOp_ == Qt::IntersectClip ? 2 : 1) : 0);
    o.path(clipOn_ ? clipPath_ : QPainterPath());
    add(OpClip, o);
  }

  // The members after cmds_ cache the last state written, which updateState compares against and
  // take re-emits.
  double dpi_;
  std::vector<PageCommand> cmds_;
  bool emitFullState_ = true;
  QTransform transform_;
  QPen pen_;
  QBrush brush_;
  QColor bg_ = Qt::white;
  Qt::BGMode bgMode_ = Qt::TransparentMode;
  QFont font_;
  QPainterPath clipPath_;
  Qt::ClipOperation clipOp_ = Qt::NoClip;
  bool clipOn_ = false;
};

PageGeometry makeGeometry(double wMm, double hMm, double dpi, int orientation, double mx, double my) {
  PageGeometry g;
  // For landscape the longer side becomes the width whichever order the sizes come in.
  if (orientation == 2 && wMm < hMm) std::swap(wMm, hMm);
  // Letter at 600 dpi: 215.9 mm / 25.4 * 600 = 5100 and 279.4 mm gives 6600; margins of 100 leave
  // printable (100, 100, 4900, 6400).
  g.physWidth = std::round(wMm / 25.4 * dpi);
  g.physHeight = std::round(hMm / 25.4 * dpi);
  g.printable = QRectF(mx, my, g.physWidth - 2 * mx, g.physHeight - 2 * my);
  g.dpiX = g.dpiY = dpi;
  g.orientation = orientation;
  return g;
}

// The engine gets the vertical resolution, so point-to-pixel font conversion follows dpiY.
RecordDevice::RecordDevice(const PageGeometry& g) : geom_(g), engine_(std::make_unique<RecordEngine>(g.dpiY)) {}
RecordDevice::~RecordDevice() = default;
QPaintEngine* RecordDevice::paintEngine() const { return engine_.get(); }
PageRecording RecordDevice::takePage() { return {geom_, engine_->take()}; }
size_t RecordDevice::commandCount() const { return engine_->count(); }
int RecordDevice::metric(PaintDeviceMetric m) const {
  switch (m) {
    // Width and height report the printable area, not the sheet, so a painter's coordinates start
    // at the printable corner.
    case PdmWidth: return geom_.horzRes();
    case PdmHeight: return geom_.vertRes();
    // Millimetres are truncated: 5100 pixels at 600 dpi give 215, not 215.9.
    case PdmWidthMM: return geom_.horzSize();
    case PdmHeightMM: return geom_.vertSize();
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX: case PdmPhysicalDpiX: return int(geom_.dpiX);
    case PdmDpiY: case PdmPhysicalDpiY: return int(geom_.dpiY);
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    // Any other metric answers 0.
    default: return 0;
  }
}

// ---------------------------------------------------------------- file
QByteArray encodePage(const PageRecording& page) {
  Out o;
  o.raw(kMagic, 4);
  o.u16(kVersion), o.u16(0);
  auto& g = page.geometry;
  o.f64(g.physWidth), o.f64(g.physHeight);
  o.rect(g.printable);
  o.f64(g.dpiX), o.f64(g.dpiY);
  o.i32(g.orientation);
  o.u32(uint32_t(page.commands.size()));
  for (auto& c : page.commands) {
    o.u8(c.op);
    // Each payload is preceded by its length so a reader can step over opcodes it does not know.
    o.u32(uint32_t(c.data.size()));
    o.b.append(c.data);
  }
  return o.b;
}

bool decodePage(const QByteArray& bytes, PageRecording& page) {
  In in(bytes);
  // The eight bytes checked cover the magic, version and reserved field; the reserved field is
  // read and ignored.
  if (!in.need(8) || std::memcmp(bytes.constData(), kMagic, 4) != 0) return false;
  in.pos = 4;
  uint16_t ver = in.get<uint16_t>();
  in.get<uint16_t>();
  if (ver != kVersion) return false;
  // Decoding goes into a local recording and is moved into page only at the end, so on any failure
  // page is left untouched.
  PageRecording r;
  auto& g = r.geometry;
  g.physWidth = in.f64(), g.physHeight = in.f64();
  g.printable = in.rect();
  g.dpiX = in.f64(), g.dpiY = in.f64();
  g.orientation = in.i32();
  uint32_t n = in.u32();
  // The f64 checks above also fail on unusable geometry values; non-positive resolutions are
  // refused here because the player divides by them.
  if (!in.ok || g.dpiX <= 0 || g.dpiY <= 0) return false;
  for (uint32_t i = 0; i < n; ++i) {
    PageCommand c;
    c.op = in.u8();
    uint32_t len = in.u32();
    if (!in.need(len)) return false;
    // Payloads are copied unparsed; their contents are checked only when played or scanned.
    c.data = bytes.mid(in.pos, len);
    in.pos += len;
    r.commands.push_back(std::move(c));
  }
  if (!in.ok) return false;
  page = std::move(r);
  return true;
}

// The previous hook is returned so a test can put it back.
WriteHook setWriteHook(WriteHook h) { return std::exchange(g_writeHook, std::move(h)); }

bool writePage(const PageRecording& page, const std::string& path, std::string* err) {
  QByteArray b = encodePage(page);
  QFile f(QString::fromLocal8Bit(path.c_str()));
  // Closing first lets the partial file be removed; err is set only when the caller passed one.
  auto fail = [&](const char* why) {
    if (f.isOpen()) f.close();
    QFile::remove(f.fileName());
    if (err) *err = why;
    return false;
  };
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail("no se pudo crear el archivo de la página");
  constexpr qsizetype kChunk = 1 << 16;
  // The encoded page is written in 64 KiB chunks with the hook asked before each: 150000 bytes go
  // out as 65536, 65536 and 18928.
  for (qsizetype at = 0; at < b.size(); at += kChunk) {
    qsizetype n = std::min(kChunk, b.size() - at);
    if (g_writeHook && !g_writeHook(size_t(n))) return fail("no se pudo escribir la página (¿disco lleno?)");
    if (f.write(b.constData() + at, n) != n) return fail("no se pudo escribir la página (¿disco lleno?)");
  }
  if (!f.flush()) return fail("no se pudo escribir la página (¿disco lleno?)");
  f.close();
  // Errors that only surface when the file is closed are caught here.
  if (f.error() != QFileDevice::NoError) return fail("no se pudo cerrar el archivo de la página");
  return true;
}

bool readPage(const std::string& path, PageRecording& page) {
  QFile f(QString::fromLocal8Bit(path.c_str()));
  // Both an unreadable file and undecodable contents answer false and leave page unchanged.
  if (!f.open(QIODevice::ReadOnly)) return false;
  return decodePage(f.readAll(), page);
}

// ---------------------------------------------------------------- player
namespace {
// base is the painter's transform when playback starts; each recorded transform is applied on top
// of it.
struct PlayState {
  QPainter* p;
  QTransform base;
  QFont font;
  Qt::BGMode bgMode = Qt::TransparentMode;
  QColor bg = Qt::white;
};

bool decodeFont(In& in, QFont& f) {
  // The family is read first and all fields are parsed before any is applied; on failure the
  // caller discards f.
  f = QFont(in.text());
  double px = in.f64();
  int weight = in.i32();
  bool it = in.u8(), ul = in.u8(), so = in.u8();
  int stretch = in.i32();
  bool unshaped = in.u8();
  if (!in.ok) return false;
  // A recorded 83.33 pixels becomes 83; anything below 1 becomes 1. Weight is held to 1..1000, and
  // a stretch of 0 or less leaves the font's default.
  f.setPixelSize(std::max(1, int(std::lround(px))));
  f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
  f.setItalic(it), f.setUnderline(ul), f.setStrikeOut(so);
  if (stretch > 0) f.setStretch(std::min(stretch, 4000));  // Qt's widest
  f.setStyleStrategy(unshaped ? QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferNoShaping)
                              : QFont::PreferAntialias);
  return true;
}

// Each command gets its own reader, so a damaged payload only loses that command; each case acts
// only when its whole payload was read.
void playOne(PlayState& st, const PageCommand& c) {
  In in(c.data);
  QPainter* p = st.p;
  switch (c.op) {
    case OpPen: {
      QPen pen(QColor::fromRgba(in.u32()));
      pen.setWidthF(in.f64());
      pen.setStyle(Qt::PenStyle(in.u8()));
      pen.setCapStyle(Qt::PenCapStyle(in.u8() << 4));
      pen.setJoinStyle(Qt::PenJoinStyle(in.u8() << 6));
      pen.setCosmetic(in.u8());
      if (in.ok) p->setPen(pen);
      break;
    }
    case OpBrush: {
      auto style = Qt::BrushStyle(in.u8());
      QColor col = QColor::fromRgba(in.u32());
      QImage tex = in.image();
      double m[6];
      for (double& v : m) v = in.f64();
      if (!in.ok) break;
      // A texture brush whose image failed to decode falls back to a solid brush of the recorded
      // colour.
      QBrush b = style == Qt::TexturePattern && !tex.isNull() ? QBrush(tex) : QBrush(col, style == Qt::TexturePattern ? Qt::SolidPattern : style);
      if (style == Qt::TexturePattern) b.setColor(col);
      b.setTransform(QTransform(m[0], m[1], m[2], m[3], m[4], m[5]));
      p->setBrush(b);
      break;
    }
    case OpFont: {
      QFont f;
      if (!decodeFont(in, f)) break;
      st.font = f;
      p->setFont(f);
      break;
    }
    case OpBackground: {
      int mode = in.u8();
      QColor col = QColor::fromRgba(in.u32());
      if (!in.ok) break;
      st.bgMode = mode == 2 ? Qt::OpaqueMode : Qt::TransparentMode;
      st.bg = col;
      p->setBackgroundMode(st.bgMode);
      p->setBackground(col);
      break;
    }
    case OpTransform: {
      double m[9];
      for (double& v : m) v = in.f64();
      // Multiplying with base on the right applies the recorded transform first and then the
      // mapping set up by playPage.
      if (in.ok) p->setTransform(QTransform(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]) * st.base);
      break;
    }
    case OpClip: {
      int op = in.u8();
      QPainterPath path = in.path();
      if (!in.ok) break;
      // 0 turns clipping off, 2 intersects and any other value replaces the clip.
      if (op == 0) p->setClipping(false);
      else p->setClipPath(path, op == 2 ? Qt::IntersectClip : Qt::ReplaceClip);
      break;
    }
    case OpHints: {
      uint32_t h = in.u32();
      if (in.ok) p->setRenderHints(QPainter::RenderHints(int(h)));
      break;
    }
    case OpOpacity: {
      double o = in.f64();
      if (in.ok) p->setOpacity(o);
      break;
    }
    case OpComposition: {
      uint32_t m = in.u32();
      // Values past the last raster operation Qt knows are skipped instead of being cast to a
      // mode.
      if (in.ok && m <= QPainter::RasterOp_SourceOrNotDestination) p->setCompositionMode(QPainter::CompositionMode(m));
      break;
    }
    case OpText: {
      double x = in.f64(), y = in.f64();
      QString s = in.text();
      if (!in.ok) break;
      p->drawText(QPointF(x, y), s);
      break;
    }
    case OpLines: {
      uint32_t n = in.u32();
      // The full size, 32 bytes per line, is checked before reserving anything.
      if (!in.need(qsizetype(n) * 32)) break;
      std::vector<QLineF> v;
      for (uint32_t i = 0; i < n; ++i) {
        double a = in.f64(), b = in.f64(), cc = in.f64(), d = in.f64();
        v.emplace_back(a, b, cc, d);
      }
      if (in.ok) p->drawLines(v.data(), int(v.size()));
      break;
    }
    case OpPoints: {
      uint32_t n = in.u32();
      if (!in.need(qsizetype(n) * 16)) break;
      std::vector<QPointF> v;
      for (uint32_t i = 0; i < n; ++i) {
        double a = in.f64(), b = in.f64();
        v.emplace_back(a, b);
      }
      if (in.ok) p->drawPoints(v.data(), int(v.size()));
      break;
    }
    case OpPolygon: {
      int mode = in.u8();
      uint32_t n = in.u32();
      if (!in.need(qsizetype(n) * 16)) break;
      QPolygonF poly;
      for (uint32_t i = 0; i < n; ++i) {
        double a = in.f64(), b = in.f64();
        poly << QPointF(a, b);
      }
      if (!in.ok) break;
      // 2 draws an open polyline, 0 fills odd-even and every other value fills winding.
      if (mode == 2) p->drawPolyline(poly);
      else p->drawPolygon(poly, mode == 0 ? Qt::OddEvenFill : Qt::WindingFill);
      break;
    }
    case OpRects: {
      uint32_t n = in.u32();
      if (!in.need(qsizetype(n) * 32)) break;
      std::vector<QRectF> v;
      for (uint32_t i = 0; i < n; ++i) v.push_back(in.rect());
      if (in.ok) p->drawRects(v.data(), int(v.size()));
      break;
    }
    case OpEllipse: {
      QRectF r = in.rect();
      if (in.ok) p->drawEllipse(r);
      break;
    }
    case OpPath: {
      QPainterPath path = in.path();
      if (in.ok) p->drawPath(path);
      break;
    }
    case OpImage: {
      QRectF r = in.rect(), sr = in.rect();
      QImage img = in.image();
      // Images that failed to decode are skipped.
      if (in.ok && !img.isNull()) p->drawImage(r, img, sr);
      break;
    }
    case OpTiled: {
      QRectF r = in.rect();
      double ox = in.f64(), oy = in.f64();
      QImage img = in.image();
      if (in.ok && !img.isNull()) p->drawTiledPixmap(r, QPixmap::fromImage(img), QPointF(ox, oy));
      break;
    }
    default: break;  // a command of a later version: skipped
  }
}
}  // namespace

void playPage(const PageRecording& page, QPainter* p) {
  // A null or inactive painter is ignored; save and restore give the caller back its painter
  // state.
  if (!p || !p->isActive()) return;
  p->save();
  PlayState st{p, p->transform(), QFont()};
  for (auto& c : page.commands) playOne(st, c);
  p->restore();
}

void playPage(const PageRecording& page, QPainter* p, const PageGeometry& t) {
  if (!p || !p->isActive()) return;
  auto& g = page.geometry;
  // recorded pixel -> physical inch -> target pixel, relative to each printable origin
  double sx = t.dpiX / g.dpiX, sy = t.dpiY / g.dpiY;
  p->save();
  QTransform m = QTransform::fromTranslate(-t.printable.x(), -t.printable.y());
  m = QTransform::fromScale(sx, sy) * m;
  m = QTransform::fromTranslate(g.printable.x(), g.printable.y()) * m;
  // Combining keeps whatever mapping the caller had already set on the painter.
  p->setTransform(m, true);
  PlayState st{p, p->transform(), QFont()};
  for (auto& c : page.commands) playOne(st, c);
  p->restore();
}

namespace {
// Each text command with the transform and font in force.
void forEachText(const PageRecording& page,
                 const std::function<void(const QTransform&, const QFont&, double, double, const QString&)>& fn) {
  // Only transforms and fonts are tracked, starting from identity and a default font, so positions
  // come out in recorded pixels; a damaged transform or font keeps the previous one.
  QTransform t;
  QFont font;
  for (auto& c : page.commands) {
    In in(c.data);
    if (c.op == OpTransform) {
      double m[9];
      for (double& v : m) v = in.f64();
      if (in.ok) t = QTransform(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    } else if (c.op == OpFont) {
      QFont f;
      if (decodeFont(in, f)) font = f;
    } else if (c.op == OpText) {
      double x = in.f64(), y = in.f64();
      QString s = in.text();
      if (in.ok) fn(t, font, x, y, s);
    }
  }
}
}  // namespace

std::vector<std::string> dumpPage(const PageRecording& page) {
  std::vector<std::string> out;
  forEachText(page, [&](const QTransform& t, const QFont&, double x, double y, const QString& s) {
    // A text at (10, 20) under a translation of (100, 200) dumps as "110,220,..." with the text
    // converted from UTF-8 to Windows-1252.
    QPointF at = t.map(QPointF(x, y));
    out.push_back(std::to_string(std::lround(at.x())) + "," + std::to_string(std::lround(at.y())) + "," +
                  rt::utf8ToCp1252(s.toStdString()));
  });
  return out;
}

std::vector<TextRun> textRuns(const PageRecording& page) {
  std::vector<TextRun> out;
  forEachText(page, [&](const QTransform& t, const QFont& font, double x, double y, const QString& s) {
    QFontMetricsF fm(font);
    // Spaces trimmed from each end narrow the box, but the stored text keeps them: "  AB "
    // measures from the advance of "  " over "AB"; an all-space text gives a zero-width box at its
    // end.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    QRectF box(x + fm.horizontalAdvance(s.left(b)), y - fm.ascent(), fm.horizontalAdvance(s.mid(b, e - b)),
               fm.ascent() + fm.descent());
    // mapRect gives the bounding rectangle, so a rotated run yields an axis-aligned box around it.
    out.push_back({t.mapRect(box), rt::utf8ToCp1252(s.toStdString())});
  });
  return out;
}

QImage imagePage(const PageGeometry& g) {
  // The image covers the printable area only, premultiplied ARGB.
  QImage img(g.horzRes(), g.vertRes(), QImage::Format_ARGB32_Premultiplied);
  // Dots per metre come from dpi / 0.0254: 600 dpi gives 23622.
  img.setDotsPerMeterX(int(std::lround(g.dpiX / 0.0254)));
  img.setDotsPerMeterY(int(std::lround(g.dpiY / 0.0254)));
  img.fill(Qt::white);
  return img;
}

}  // namespace prn
