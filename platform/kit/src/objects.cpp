// Graphic objects and timers.
#include <QCoreApplication>
#include <QTimer>
#include <map>

#include "internal.h"
#include "rt/clock.h"
#include "rt/error.h"

namespace kit {

using rt::Value;

// ---------------------------------------------------------------- TFont
rt::ClassInfo& TFont::ci() {
  // The class is registered on the first call only. Later calls return the same info with the
  // fields and the End method already bound to their script names.
  static rt::ClassDef<TFont> d("TFONT", &rt::Object::rootClass());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("hFont", &TFont::hFont).var("cFaceName", &TFont::cFaceName).var("nWidth", &TFont::nWidth)
        .var("nHeight", &TFont::nHeight).var("nWeight", &TFont::nWeight).var("lBold", &TFont::lBold)
        .var("lItalic", &TFont::lItalic).var("lUnderline", &TFont::lUnderline).var("lStrikeOut", &TFont::lStrikeOut)
        .var("nEscapement", &TFont::nEscapement).var("nOrientation", &TFont::nOrientation).var("nCharSet", &TFont::nCharSet)
        .method("End", [](TFont& f, rt::Args) { f.End(); return Value(); });
  }
  return d.info();
}
// The object's fields and the LOGFONT passed to CreateFont are filled from the same arguments, so
// the fields describe the handle that was created.
std::shared_ptr<TFont> TFont::New(const std::string& face, int w, int h, bool bold, bool italic, int esc, int orient, int weight,
                                  bool underline, bool strike, int charset) {
  Init();
  auto f = std::make_shared<TFont>();
  f->cFaceName = face;
  f->nWidth = w;
  f->nHeight = h;
  f->lBold = bold;
  f->lItalic = italic;
  f->nEscapement = esc;
  f->nOrientation = orient;
  // A weight of 0 is derived from bold. For example, weight 0 with bold true gives FW_BOLD, and
  // with bold false gives FW_NORMAL.
  f->nWeight = weight ? weight : (bold ? FW_BOLD : FW_NORMAL);
  f->lUnderline = underline;
  f->lStrikeOut = strike;
  f->nCharSet = charset;
  LOGFONT lf;
  lf.face = face;
  lf.width = w;
  lf.height = h;
  lf.weight = f->nWeight;
  lf.italic = italic;
  lf.underline = underline;
  lf.strikeOut = strike;
  lf.escapement = esc;
  lf.orientation = orient;
  lf.charSet = charset;
  f->hFont = CreateFont(lf);
  return f;
}
// Wraps an existing handle without calling Init. Fields are read back from the handle, and lBold
// is true for any weight of FW_BOLD or more. Escapement, orientation, strike-out and character set
// keep their defaults. The destructor's End deletes the wrapped handle.
std::shared_ptr<TFont> TFont::FromHandle(HGDI h) {
  auto f = std::make_shared<TFont>();
  f->hFont = h;
  LOGFONT lf = GetFontInfo(h);
  f->cFaceName = lf.face;
  f->nWidth = lf.width;
  f->nHeight = lf.height;
  f->nWeight = lf.weight;
  f->lBold = lf.weight >= FW_BOLD;
  f->lItalic = lf.italic;
  f->lUnderline = lf.underline;
  return f;
}
TFont::~TFont() { End(); }
// Zeroing the handle makes End safe to call again, so the destructor after an explicit End deletes
// nothing.
void TFont::End() {
  if (hFont) DeleteObject(hFont);
  hFont = 0;
}

// ---------------------------------------------------------------- TBrush
rt::ClassInfo& TBrush::ci() {
  static rt::ClassDef<TBrush> d("TBRUSH", &rt::Object::rootClass());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("hBrush", &TBrush::hBrush).var("hBitmap", &TBrush::hBitmap).var("cStyle", &TBrush::cStyle)
        .var("nRGBColor", &TBrush::nRGBColor).var("cBmpFile", &TBrush::cBmpFile).var("cBmpRes", &TBrush::cBmpRes)
        .method("End", [](TBrush& b, rt::Args) { b.End(); return Value(); });
  }
  return d.info();
}
// A bitmap takes priority over the style. The style is compared upper-cased, and an unknown or
// empty style gives a solid brush of c.
std::shared_ptr<TBrush> TBrush::New(const std::string& style, COLORREF c, const std::string& file, const std::string& res) {
  Init();
  auto b = std::make_shared<TBrush>();
  b->cStyle = style;
  b->nRGBColor = c;
  b->cBmpFile = file;
  b->cBmpRes = res;
  std::string up = Upper(style);
  if (!file.empty() || !res.empty()) {
    // A given file is tried first. Otherwise the resource is loaded with LoadBitmap. If that
    // fails, the resource name is tried as a file.
    b->hBitmap = !file.empty() ? ReadBitmap(file) : LoadBitmap(res);
    if (!b->hBitmap && !res.empty()) b->hBitmap = ReadBitmap(res);
  }
  if (b->hBitmap) b->hBrush = CreatePatternBrush(b->hBitmap);
  else if (up == "NULL" || up == "HOLLOW") b->hBrush = GetStockObject(NULL_BRUSH);
  else if (up == "CHECKER" || up == "CHECK") {
    // 8 x 8 checkerboard of the colour and white
    b->hBitmap = CreateBitmap(8, 8, 0xFFFFFF);
    // A pixel is coloured when x + y is odd, so (0,0) stays white and (1,0) takes c. Without an
    // image, the bitmap stays white.
    if (auto img = ImageOf(b->hBitmap))
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          if ((x + y) & 1) img->setPixelColor(x, y, QColorOf(c));
    b->hBrush = CreatePatternBrush(b->hBitmap);
  } else if (up == "HORIZONTAL") b->hBrush = CreateHatchBrush(0, c);
  else if (up == "VERTICAL") b->hBrush = CreateHatchBrush(1, c);
  else if (up == "FDIAGONAL") b->hBrush = CreateHatchBrush(2, c);
  else if (up == "BDIAGONAL") b->hBrush = CreateHatchBrush(3, c);
  else if (up == "CROSS") b->hBrush = CreateHatchBrush(4, c);
  else if (up == "DIAGCROSS") b->hBrush = CreateHatchBrush(5, c);
  else b->hBrush = CreateSolidBrush(c);
  return b;
}
TBrush::~TBrush() { End(); }
// Deletes both handles and zeroes them, so a later End or the destructor does nothing.
void TBrush::End() {
  if (hBrush) DeleteObject(hBrush);
  if (hBitmap) DeleteObject(hBitmap);
  hBrush = hBitmap = 0;
}

// ---------------------------------------------------------------- TPen
rt::ClassInfo& TPen::ci() {
  static rt::ClassDef<TPen> d("TPEN", &rt::Object::rootClass());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("hPen", &TPen::hPen).var("nStyle", &TPen::nStyle).var("nWidth", &TPen::nWidth).var("nColor", &TPen::nColor)
        .method("End", [](TPen& p, rt::Args) { p.End(); return Value(); });
  }
  return d.info();
}
std::shared_ptr<TPen> TPen::New(int style, int width, COLORREF c) {
  Init();
  auto p = std::make_shared<TPen>();
  p->nStyle = style;
  p->nWidth = width;
  p->nColor = c;
  p->hPen = CreatePen(style, width, c);
  return p;
}
TPen::~TPen() { End(); }
void TPen::End() {
  if (hPen) DeleteObject(hPen);
  hPen = 0;
}

// ---------------------------------------------------------------- TCursor / TIcon / TImage
rt::ClassInfo& TCursor::ci() {
  static rt::ClassDef<TCursor> d("TCURSOR", &rt::Object::rootClass());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("hCursor", &TCursor::hCursor).var("cName", &TCursor::cName);
  }
  return d.info();
}
std::shared_ptr<TCursor> TCursor::New(const std::string& name) {
  Init();
  auto c = std::make_shared<TCursor>();
  c->cName = name;
  c->hCursor = LoadCursor(name);
  return c;
}

rt::ClassInfo& TIcon::ci() {
  static rt::ClassDef<TIcon> d("TICON", &rt::Object::rootClass());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("hIcon", &TIcon::hIcon).var("cResName", &TIcon::cResName).var("cIcoFile", &TIcon::cIcoFile)
        .var("nWidth", &TIcon::nWidth).var("nHeight", &TIcon::nHeight);
  }
  return d.info();
}
// The icon file wins, and the resource name is tried only when the file is empty or fails to load.
// The size is read only from a loaded icon.
std::shared_ptr<TIcon> TIcon::New(const std::string& res, const std::string& file) {
  Init();
  auto i = std::make_shared<TIcon>();
  i->cResName = res;
  i->cIcoFile = file;
  if (!file.empty()) i->hIcon = LoadIcon(file);
  if (!i->hIcon && !res.empty()) i->hIcon = LoadIcon(res);
  if (i->hIcon) {
    i->nWidth = BitmapWidth(i->hIcon);
    i->nHeight = BitmapHeight(i->hIcon);
  }
  return i;
}
TIcon::~TIcon() {
  if (hIcon) DeleteObject(hIcon);
}

rt::ClassInfo& TImage::ci() {
  static rt::ClassDef<TImage> d("TIMAGE", &rt::Object::rootClass());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("hBitmap", &TImage::hBitmap).var("cFile", &TImage::cFile)
        .prop("nWidth", [](TImage& i) { return Value(i.nWidth()); })
        .prop("nHeight", [](TImage& i) { return Value(i.nHeight()); })
        .method("LoadImage", [](TImage& i, rt::Args a) { return Value(i.LoadImage(a[0].asString())); });
  }
  return d.info();
}
std::shared_ptr<TImage> TImage::New(const std::string& f) {
  Init();
  auto i = std::make_shared<TImage>();
  i->LoadImage(f);
  return i;
}
TImage::~TImage() {
  if (hBitmap) DeleteObject(hBitmap);
}
// The previous bitmap is deleted before reading. cFile takes the new name even on failure, when
// hBitmap becomes 0 and false is returned.
bool TImage::LoadImage(const std::string& f) {
  if (hBitmap) DeleteObject(hBitmap);
  cFile = f;
  hBitmap = ReadBitmap(f);
  return hBitmap != 0;
}

// ---------------------------------------------------------------- TTimer
static std::map<int, std::weak_ptr<TTimer>> g_timers;
// Ids start at 1 and are never reused. The map holds weak pointers, so registration does not keep
// a timer alive, and the destructor removes its entry.
static int g_nextTimer = 1;

rt::ClassInfo& TTimer::ci() {
  static rt::ClassDef<TTimer> d("TTIMER", &rt::Object::rootClass());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("nId", &TTimer::nId).var("nInterval", &TTimer::nInterval).var("bAction", &TTimer::bAction)
        .var("lActive", &TTimer::lActive).var("hWndOwner", &TTimer::hWndOwner)
        .method("Activate", [](TTimer& t, rt::Args) { t.Activate(); return Value(); })
        .method("DeActivate", [](TTimer& t, rt::Args) { t.DeActivate(); return Value(); })
        .method("End", [](TTimer& t, rt::Args) { t.End(); return Value(); })
        .method("Hold", [](TTimer& t, rt::Args) { t.Hold(); return Value(); })
        .method("Release", [](TTimer& t, rt::Args) { t.Release(); return Value(); })
        .method("SetTime", [](TTimer& t, rt::Args a) { t.SetTime(int(a[0].asInt())); return Value(); });
  }
  return d.info();
}
// Deactivates every live timer but leaves all of them registered, so Activate can restart them.
void StopAllTimers() {
  for (auto& [id, weak] : g_timers)
    if (auto t = weak.lock()) t->DeActivate();
}

// A tick of timer id: through its window as WM_TIMER when it has one (its Timer method runs
// the action), else the action itself.
static void fireTimer(int id) {
  // The timer is looked up by id on each tick, so a tick queued for a timer destroyed in the
  // meantime does nothing. A paused timer skips its ticks but stays scheduled.
  auto t = TTimer::ById(id);
  if (!t || t->lPaused) return;
  if (t->hWndOwner && !IsWindow(t->hWndOwner)) {
    t->DeActivate();  // timers end with their window
    return;
  }
  Guarded([&] {
    // The window is checked again here. The message is sent only while the window exists and has
    // an object; otherwise the action runs directly.
    if (t->hWndOwner && IsWindow(t->hWndOwner) && OWndFromHWnd(t->hWndOwner)) SendMessage(t->hWndOwner, WM_TIMER, id, 0);
    else t->Run();
  });
}

// Under a manual clock the timers do not run on Qt's: while a test moves the clock on, each
// tick that falls due is queued, in time order, and runs when messages are next let through,
// as Qt delivers its own timers.
static void installTimerAlarm() {
  // Installed once, by the first TTimer::New.
  static bool done = false;
  if (done) return;
  done = true;
  rt::setAlarmSource(rt::Alarm{
      [] {
        // Reports the earliest dueAt among the registered timers, or nothing when none is due.
        std::optional<rt::Clock::Steady> first;
        for (auto& [id, weak] : g_timers)
          if (auto t = weak.lock(); t && t->dueAt && (!first || *t->dueAt < *first)) first = t->dueAt;
        return first;
      },
      [](rt::Clock::Steady at) {
        // Handles one timer per call, the first by id whose dueAt equals at. Any other timer due
        // at the same instant keeps that dueAt and stays the earliest to report.
        for (auto& [id, weak] : g_timers) {
          auto t = weak.lock();
          if (!t || !t->dueAt || *t->dueAt != at) continue;
          // Rescheduled at least 1 ms later: an interval of 0 due at 100 moves to 101.
          // Rescheduling before the queued tick runs keeps the period fixed, whatever the action
          // does.
          t->dueAt = at + std::chrono::milliseconds(std::max(t->nInterval, 1));
          QMetaObject::invokeMethod(QCoreApplication::instance(), [id] { fireTimer(id); }, Qt::QueuedConnection);
          return;
        }
      }});
}

// A new timer is inactive until Activate is called. The owner's handle is copied at creation.
std::shared_ptr<TTimer> TTimer::New(int ms, Value action, std::shared_ptr<TWindow> w) {
  Init();
  installTimerAlarm();
  auto t = std::make_shared<TTimer>();
  t->nId = g_nextTimer++;
  t->nInterval = ms;
  t->bAction = action;
  t->oWnd = w;
  t->hWndOwner = w ? w->hWnd : 0;
  g_timers[t->nId] = t;
  return t;
}
std::shared_ptr<TTimer> TTimer::ById(int id) {
  auto it = g_timers.find(id);
  return it == g_timers.end() ? nullptr : it->second.lock();
}
// Deleting the QTimer also stops it.
TTimer::~TTimer() {
  delete timer_;
  g_timers.erase(nId);
}
// Under a manual clock, only dueAt is set and no QTimer is made. The QTimer is created once, and
// its slot captures the id rather than this, so ticks go through the registry. Calling Activate
// again restarts the countdown.
void TTimer::Activate() {
  lActive = true;
  rt::Clock& clock = rt::clock();
  if (clock.manual()) {
    dueAt = clock.steady() + std::chrono::milliseconds(std::max(nInterval, 1));
    return;
  }
  if (!timer_) {
    timer_ = new QTimer();
    int id = nId;
    QObject::connect(timer_, &QTimer::timeout, [id] { fireTimer(id); });
  }
  timer_->start(std::max(nInterval, 1));
}
// Clears both the Qt timer and the manual schedule.
void TTimer::DeActivate() {
  if (timer_) timer_->stop();
  dueAt.reset();
  lActive = false;
}
// Dropping the action also makes Run do nothing afterwards.
void TTimer::End() {
  DeActivate();
  bAction = Value();
}
// Only an active timer is restarted with the new interval. An inactive one uses it at its next
// Activate.
void TTimer::SetTime(int ms) {
  nInterval = ms;
  if (lActive) Activate();
}
// lBusy drops any tick that arrives while the action is still running. keep holds the timer alive
// even if the action releases the last other reference, and it is also passed as the action's
// argument.
void TTimer::Run() {
  if (lBusy || !bAction.isBlock()) return;
  lBusy = true;
  auto keep = std::static_pointer_cast<TTimer>(shared_from_this());
  rt::protect([&] { bAction.asBlock()->call(std::vector<Value>{Value(rt::ObjectPtr(keep))}); });
  lBusy = false;
}

}  // namespace kit
