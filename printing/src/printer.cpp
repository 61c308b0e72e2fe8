// TPrinter and the page commands.
#include "printing/printer.h"
#include "state.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <thread>

#include "kit/gdi.h"
#include "kit/services.h"
#include "kit/window.h"
#include "print/printers.h"
#include "printing/preview.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"

namespace fs = std::filesystem;
using rt::Args;
using rt::Value;

namespace rb {

namespace {
// The printer most recently returned by printBegin. It is held weakly, so the page commands can
// reach it without keeping it alive. End, printEnd and resetPrinterState clear it.
std::weak_ptr<TPrinter> g_current;
// Raw pointer kept beside g_current and cleared at the same points; nothing in this file reads it.
TPrinter* g_currentRaw = nullptr;

// Strips spaces and tabs from both ends. printBegin uses it on the device names read from the
// profile and on the requested model string.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}
}  // namespace

// A printer that still holds a device context is closed through End. End also finishes a started
// job and deletes any recorded page files.
TPrinter::~TPrinter() {
  if (hDC) End();
}

// Printers are made through this factory so a shared_ptr owns them, which Preview needs for
// shared_from_this.
TPrinterPtr TPrinter::New(const std::string& cDocument, bool lUser, bool lMeta, const Value& xModel, bool lModal) {
  auto p = std::make_shared<TPrinter>();
  p->Init(cDocument, lUser, lMeta, xModel, lModal);
  return p;
}

// There are three ways to get the device: the user's printer dialog, the default printer, or a
// named model. The first two build cModel as "model,driver,port" from the chosen printer. The
// named path stores the model string as given.
void TPrinter::Init(const std::string& doc, bool lUser, bool meta, const Value& xModel, bool lModal) {
  std::string model;
  if (lUser) {
    hDC = prn::PrinterDialog();
    if (hDC) model = prn::GetModel() + "," + prn::GetDriver() + "," + prn::GetPort();
  } else if (!xModel.isString() || xModel.asString().empty()) {
    hDC = prn::CreatePrinterDC();
    if (hDC) model = prn::GetModel() + "," + prn::GetDriver() + "," + prn::GetPort();
  } else {
    // The in-process profile: the system's default printer is never touched.
    model = xModel.asString();
    // The profile's device entry is swapped for the requested model and the default is re-read, so
    // CreatePrinterDC opens that model. The saved entry is then written back. The order matters:
    // restoring before CreatePrinterDC would open the previous default.
    std::string saved = prn::GetProfileString("windows", "device");
    prn::WriteProfileString("windows", "device", model);
    kit::SysRefresh();
    prn::ReadDefault();
    hDC = prn::CreatePrinterDC();
    kit::SysRefresh();
    prn::WriteProfileString("windows", "device", saved);
  }
  if (hDC) {
    // Cmtr2Pix and Inch2Pix subtract this printable offset, so unit positions are measured from
    // the paper edge rather than from the printable area.
    kit::POINT off = prn::PrintableOffset(hDC);
    nXOffset = off.x, nYOffset = off.y;
    // nOrient = 1 makes End put the shared settings back to portrait.
    nOrient = 1;
  } else {
    // The missing-printer message appears only when CommDlgError reports an error. With zero, the
    // object is simply left without a device and every drawing call returns at once.
    if (prn::CommDlgError() != 0)
      kit::MsgStop("There are not installed printers!\r\nPlease exit this application and install a printer");
    nXOffset = nYOffset = 0;
  }
  cDocument = doc;
  cModel = model;
  nPage = 0, nPad = 0;
  lMeta = meta;
  lStarted = lModified = false;
  lPrvModal = lModal;
  // Direct printing draws on the printer DC itself. In preview mode each page is drawn on a
  // recording device that StartPage creates, so hDCOut stays unset until the first page. Pages are
  // written to files under cDir.
  if (!lMeta) {
    hDCOut = hDC;
  } else {
    aMeta.clear();
    cDir = pageFileFolder();
  }
}

// With no device a default-constructed geometry is returned.
prn::PageGeometry TPrinter::Geometry() { return hDC ? prn::GeometryOf(hDC) : prn::PageGeometry{}; }

void TPrinter::StartPage() {
  // A cancelled printer ignores every later page call. A failed StartDoc or EndPage, or a failed
  // page write, sets lCancel.
  if (!hDC || lCancel) return;
  // The print job starts lazily on the first direct page, so a printer that never opens a page
  // never starts a job.
  if (!lMeta && !lStarted) {
    lStarted = true;
    if (!prn::StartDoc(hDC, cDocument)) {  // the PDF file was not chosen: the job is cancelled
      lStarted = false;
      lCancel = true;
      return;
    }
  }
  // nPage counts pages in both modes.
  ++nPage;
  if (lMeta) {
    // The page's file name is reserved now and EndPage writes to aMeta.back(). StartPage and
    // EndPage calls must therefore alternate, one page at a time.
    aMeta.push_back(cTmpName(cDir + "/"));
    pageDev_ = std::make_unique<prn::RecordDevice>(prn::GeometryOf(hDC));
    hDCOut = kit::CreateDCForDevice(pageDev_.get());
  } else {
    prn::StartPage(hDC);
  }
}

void TPrinter::EndPage() {
  if (!hDC || lCancel) return;
  if (lMeta) {
    // An empty list here means no preview page was ever started.
    if (aMeta.empty()) {
      kit::MsgStop("The temporal metafile could not be created", "Printer object Error");
      return;
    }
    // pageDev_ is reset after each page, so a second EndPage in a row returns here without
    // writing.
    if (!pageDev_) return;  // no page is open
    prn::PageRecording page = pageDev_->takePage();
    // The DC built over the recording device is deleted before the device itself is released.
    kit::DeleteDC(hDCOut);
    hDCOut = 0;
    pageDev_.reset();
    std::string err;
    // On a failed write every page file recorded so far is removed and the job is cancelled.
    // Preview then falls through to End instead of showing a partial set of pages.
    if (!prn::writePage(page, aMeta.back(), &err)) {
      std::string file = aMeta.back();
      dropPageFiles();
      lCancel = true;
      (void)err;
      kit::MsgStop("Could not create temporary file: " + file + "\r\n\r\n" +
                       "Please check your free space on your hard drive \r\nand the amount of files handles available.",
                   "Print preview error");
    }
  } else if (lStarted) {
    // A failed EndPage aborts the whole document. Clearing lStarted keeps End from calling EndDoc
    // on the aborted job.
    if (!prn::EndPage(hDC)) {
      lCancel = true;  // the layer said why
      lStarted = false;
      prn::AbortDoc(hDC);
    }
  }
}

// Removes every recorded page file and empties the list; the result of each removal is ignored.
void TPrinter::dropPageFiles() {
  for (auto& f : aMeta) QFile::remove(QString::fromLocal8Bit(f.c_str()));
  aMeta.clear();
}

// A second call finds hDC zero and only releases the font and clears the current-printer pointers.
void TPrinter::End() {
  if (hDC) {
    if (!lMeta) {
      if (lStarted) prn::EndDoc(hDC);
    } else {
      if (hDCOut) kit::DeleteDC(hDCOut);
      pageDev_.reset();
      dropPageFiles();
      hDCOut = 0;
    }
    if (nOrient == 1) prn::Settings().orientation = 1;  // every printer object leaves portrait
    prn::DeletePrinterDC(hDC);
    hDC = 0;
    // In preview mode hDCOut was cleared above. In direct mode it is the same handle as hDC, so it
    // must not outlive it.
    if (!lMeta) hDCOut = 0;
    lStarted = false;
  }
  // oFont may have been created lazily by SetFont; it is released here together with the device.
  if (oFont) oFont->End(), oFont.reset();
  // The current-printer pointers are cleared even when this object is not the current printer.
  g_current.reset();
  g_currentRaw = nullptr;
}

// Recreates the device after a settings change. A started job is ended rather than aborted, and
// the next StartPage begins a new document. The new device always comes from CreatePrinterDC, not
// from the dialog or named model that Init used.
void TPrinter::Rebuild() {
  if (hDC) {
    if (lStarted) prn::EndDoc(hDC);
    prn::DeletePrinterDC(hDC);
  }
  hDC = prn::CreatePrinterDC();
  if (hDC) {
    kit::POINT off = prn::PrintableOffset(hDC);
    nXOffset = off.x, nYOffset = off.y;
  }
  lStarted = false;
  // lModified records that the device was recreated; nothing in this file reads it.
  lModified = true;
  // In preview mode hDCOut belongs to the open page recorder, so it is left alone.
  if (!lMeta) hDCOut = hDC;
}

void TPrinter::Preview() {
  // The preview opens only when pages were recorded, a device exists and nothing cancelled the
  // job; in every other case the printer is closed. rPreview receives a shared pointer, so the
  // object must be owned by one.
  if (lMeta && !aMeta.empty() && hDC && !lCancel) rPreview(std::static_pointer_cast<TPrinter>(shared_from_this()));
  else End();
}

// ---------------------------------------------------------------- drawing
void TPrinter::Say(int nRow, int nCol, const std::string& cText, kit::TFontPtr font, int, Value nClr, Value nBk,
                   Value pad) {
  // Both handles are needed: hDC for measuring text and hDCOut for drawing it. When no font is
  // passed the current oFont is used, which may still be null.
  if (!hDC || !hDCOut) return;
  if (!font) font = oFont;
  // Without a number the text background is transparent.
  int bk = nBk.isNumber() ? int(nBk.asInt()) : kit::TRANSPARENT;
  int align = pad.isNumber() ? int(pad.asInt()) : nPad;
  kit::HGDI old = 0;
  if (font) old = kit::SelectObject(hDCOut, font->hFont);
  kit::SetBkMode(hDCOut, bk);
  if (nClr.isNumber()) kit::SetTextColor(hDCOut, kit::COLORREF(nClr.asInt()));
  // An alignment of 1 makes the text end at nCol, 2 centres it on nCol, and any other value draws
  // from nCol. For example, with a text width of 300 and nCol of 1000, alignment 1 draws at 700
  // and alignment 2 at 850. The result never goes below zero.
  if (align == 1 || align == 2) {
    int w = GetTextWidth(cText, font);
    nCol = align == 1 ? std::max(0, nCol - w) : std::max(0, nCol - w / 2);
  }
  kit::TextOut(hDCOut, nCol, nRow, cText);
  // The previous font is selected back so the caller's selection on hDCOut survives.
  if (old) kit::SelectObject(hDCOut, old);
}
void TPrinter::CmSay(double r, double c, const std::string& t, kit::TFontPtr f, int w, Value a, Value b, Value d) {
  // The centimetre position is converted to device pixels and truncated to whole pixels before
  // drawing.
  auto [row, col] = Cmtr2Pix(r, c);
  Say(int(row), int(col), t, f, w, a, b, d);
}
void TPrinter::InchSay(double r, double c, const std::string& t, kit::TFontPtr f, int w, Value a, Value b, Value d) {
  auto [row, col] = Inch2Pix(r, c);
  Say(int(row), int(col), t, f, w, a, b, d);
}
void TPrinter::SayBitmap(int nRow, int nCol, const Value& xBitmap, int nWidth, int nHeight, Value) {
  if (!hDC || !hDCOut) return;
  kit::HGDI bmp = 0;
  // A string is first tried as a host file path and otherwise loaded as a resource name. A number
  // is loaded as a resource named by its decimal text. The loaded bitmap is deleted after one
  // draw.
  if (xBitmap.isString()) {
    std::string host = rt::hostPath(xBitmap.asString());
    bmp = fs::exists(host) ? kit::LoadImageFile(host) : kit::LoadBitmap(xBitmap.asString());
  } else if (xBitmap.isNumber()) {
    bmp = kit::LoadBitmap(std::to_string(xBitmap.asInt()));
  }
  if (!bmp) return;
  kit::DrawBitmap(hDCOut, bmp, nRow, nCol, nWidth, nHeight);
  kit::DeleteObject(bmp);
}
void TPrinter::SayImage(int nRow, int nCol, const Value& oImage, int nWidth, int nHeight, Value) {
  if (!hDC || !hDCOut) return;
  // The image's bitmap is drawn but not deleted, since the TImage keeps ownership of it.
  auto img = oImage.as<kit::TImage>();
  if (!img || !img->hBitmap) return;
  kit::DrawBitmap(hDCOut, img->hBitmap, nRow, nCol, nWidth, nHeight);
}
void TPrinter::SetPos(int nRow, int nCol) {
  // MoveTo takes x then y, hence the column before the row.
  if (hDCOut) kit::MoveTo(hDCOut, nCol, nRow);
}
void TPrinter::Line(int t, int l, int b, int r, kit::TPenPtr pen) {
  if (!hDC || !hDCOut) return;
  // Arguments arrive as top, left, bottom, right, so the line runs from (left, top) to (right,
  // bottom).
  kit::HGDI old = pen ? kit::SelectObject(hDCOut, pen->hPen) : 0;
  kit::MoveTo(hDCOut, l, t);
  kit::LineTo(hDCOut, r, b);
  if (old) kit::SelectObject(hDCOut, old);
}
void TPrinter::Box(int t, int l, int b, int r, kit::TPenPtr pen) {
  if (!hDC || !hDCOut) return;
  kit::HGDI old = pen ? kit::SelectObject(hDCOut, pen->hPen) : 0;
  // Selecting the null brush makes Rectangle draw only the outline.
  kit::HGDI oldBrush = kit::SelectObject(hDCOut, kit::GetStockObject(kit::NULL_BRUSH));
  kit::Rectangle(hDCOut, l, t, r, b);
  if (oldBrush) kit::SelectObject(hDCOut, oldBrush);
  if (old) kit::SelectObject(hDCOut, old);
}
void TPrinter::FillRect(const kit::RECT& r, kit::TBrushPtr brush) {
  if (!hDC || !hDCOut || !brush) return;
  kit::FillRect(hDCOut, r, brush->hBrush);
}
void TPrinter::ImportWMF(const std::string& cFile, bool) {
  if (!hDC || !hDCOut) return;
  prn::PageRecording page;
  // The page is replayed with this printer's geometry.
  if (!prn::readPage(rt::hostPath(cFile), page)) return;  // only our page files play
  QPainter* p = kit::PainterOf(hDCOut);
  if (!p) return;
  // SaveDC and RestoreDC keep any state the replay changes from leaking into later drawing.
  kit::SaveDC(hDCOut);
  prn::playPage(page, p, prn::GeometryOf(hDC));
  kit::RestoreDC(hDCOut, -1);
}
void TPrinter::ImportRAW(const std::string& cFile) {
  // The raw bytes bypass the DC and go straight to the printer's queue. Preview mode and PDF
  // printers skip this.
  if (!hDC || lMeta) return;
  std::string bytes;
  if (!rt::readWholeFile(cFile, bytes)) return;
  auto info = prn::PrinterOf(hDC);
  if (info.pdf) return;
  prn::SendRaw(info.name, bytes);
}
void TPrinter::CharSay(int nRow, int nCol, const std::string& cText) {
  SetFont();
  // Cells are 1-based and sized by the letter "B" in the current font. For example, row 3 with a
  // "B" height of 50 is drawn at y 100.
  nRow = std::max(nRow - 1, 0);
  nCol = std::max(nCol - 1, 0);
  Say(nRow * GetTextHeight("B", oFont), nCol * GetTextWidth("B", oFont), cText, oFont);
}
int TPrinter::CharWidth() {
  SetFont();
  int w = GetTextWidth("B", oFont);
  // The number of "B"-wide characters across the printable width; zero when the measurement gives
  // zero.
  return w > 0 ? nHorzRes() / w : 0;
}
int TPrinter::CharHeight() {
  SetFont();
  int h = GetTextHeight("B", oFont);
  return h > 0 ? nVertRes() / h : 0;
}

// ---------------------------------------------------------------- units
std::pair<double, double> TPrinter::Cmtr2Pix(double nRow, double nCol) {
  // VERTSIZE and HORZSIZE are in millimetres, so centimetres become cm × 10 × pixels / mm. For
  // example, VERTRES 6600 over 279 mm with 2 cm gives about 473.1; subtracting nYOffset 50 leaves
  // 423.1. Results are clamped at zero, and a zero size gives zero.
  if (!hDC) return {0, 0};
  double vs = nVertSize(), hs = nHorzSize();
  double r = vs ? std::max(0.0, nRow * 10 * nVertRes() / vs - nYOffset) : 0;
  double c = hs ? std::max(0.0, nCol * 10 * nHorzRes() / hs - nXOffset) : 0;
  return {r, c};
}
std::pair<double, double> TPrinter::Inch2Pix(double nRow, double nCol) {
  if (!hDC) return {0, 0};
  // Dividing the millimetre sizes by 25.4 gives the page size in inches, so the same formula
  // yields pixels per inch.
  double vs = nVertSize() / 25.4, hs = nHorzSize() / 25.4;
  double r = vs ? std::max(0.0, nRow * nVertRes() / vs - nYOffset) : 0;
  double c = hs ? std::max(0.0, nCol * nHorzRes() / hs - nXOffset) : 0;
  return {r, c};
}
std::vector<double> TPrinter::CmRect2Pix(const std::vector<double>& a) {
  // With fewer than four values the input comes back unchanged, still in centimetres.
  if (a.size() < 4) return a;
  auto [t, l] = Cmtr2Pix(a[0], a[1]);
  auto [b, r] = Cmtr2Pix(a[2], a[3]);
  return {t, l, b, r};
}
kit::RECT TPrinter::CmRect2Pix(const kit::RECT& cm) {
  // The RECT is converted through the vector form and the four results are read back by index into
  // the RECT initializer.
  auto v = CmRect2Pix(std::vector<double>{double(cm.top), double(cm.left), double(cm.bottom), double(cm.right)});
  return {int(v[1]), int(v[0]), int(v[3]), int(v[2])};
}
std::pair<double, double> TPrinter::Pix2Mmtr(double a, double b) {
  // Pixels are divided by pixels per inch and multiplied by 25.4. For example, 300 px at 600 dpi
  // gives 12.7 mm; a zero resolution gives zero.
  int x = nLogPixelX(), y = nLogPixelY();
  return {x ? a * 25.4 / x : 0, y ? b * 25.4 / y : 0};
}
std::pair<double, double> TPrinter::Pix2Inch(double a, double b) {
  int x = nLogPixelX(), y = nLogPixelY();
  return {x ? a / x : 0, y ? b / y : 0};
}
int TPrinter::nVertRes() { return hDC ? kit::GetDeviceCaps(hDC, kit::VERTRES) : 0; }
int TPrinter::nHorzRes() { return hDC ? kit::GetDeviceCaps(hDC, kit::HORZRES) : 0; }
int TPrinter::nVertSize() { return hDC ? kit::GetDeviceCaps(hDC, kit::VERTSIZE) : 0; }
int TPrinter::nHorzSize() { return hDC ? kit::GetDeviceCaps(hDC, kit::HORZSIZE) : 0; }
int TPrinter::nLogPixelX() { return hDC ? kit::GetDeviceCaps(hDC, kit::LOGPIXELSX) : 0; }
int TPrinter::nLogPixelY() { return hDC ? kit::GetDeviceCaps(hDC, kit::LOGPIXELSY) : 0; }
std::pair<double, double> TPrinter::GetPhySize() {
  if (!hDC) return {0, 0};
  QSizeF s = prn::PhysicalSize(hDC);
  // The physical size in device pixels becomes millimetres per axis, each with its own resolution.
  return {s.width() / nLogPixelX() * 25.4, s.height() / nLogPixelY() * 25.4};
}
int TPrinter::GetTextWidth(const std::string& cText, kit::TFontPtr font) {
  // Measuring uses hDC rather than hDCOut, so it works even when no page is open. Passing a font
  // also makes it the current oFont for later calls.
  SetFont(font);
  if (!hDC) return 0;
  kit::HGDI old = kit::SelectObject(hDC, oFont->hFont);
  int w = kit::GetTextWidth(hDC, cText);
  if (old) kit::SelectObject(hDC, old);
  return w;
}
int TPrinter::GetTextHeight(const std::string& cText, kit::TFontPtr font) {
  SetFont(font);
  if (!hDC) return 0;
  kit::HGDI old = kit::SelectObject(hDC, oFont->hFont);
  // An empty text is measured as "B", so an empty line still gets a height.
  int h = kit::GetTextExtent(hDC, cText.empty() ? "B" : cText).y;
  if (old) kit::SelectObject(hDC, old);
  return h;
}
kit::TFontPtr TPrinter::SetFont(kit::TFontPtr font) {
  // With no font passed, the current one is kept or a default Courier is created once. Say calls
  // without a font draw with the font returned here.
  if (font) oFont = font;
  else if (!oFont) oFont = kit::TFont::New("COURIER", 0, -12);
  return oFont;
}
int TPrinter::SetMapMode(int m) { return hDC ? kit::SetMapMode(hDC, m) : 0; }
void TPrinter::SetWindowExt(int x, int y) {
  if (hDC) kit::SetWindowExt(hDC, x, y);
}
void TPrinter::SetViewPortExt(int x, int y) {
  if (hDC) kit::SetViewportExt(hDC, x, y);
}
void TPrinter::ResetDC() {
  // Only the mapping mode goes back to MM_TEXT; window and viewport extents are not touched here.
  if (hDC) kit::SetMapMode(hDC, kit::MM_TEXT);
}

// ---------------------------------------------------------------- settings
int TPrinter::GetOrientation() { return prn::Settings().orientation; }
void TPrinter::SetLandscape() {
  // Orientation, copies, size, paper, bin and draft live in the shared settings. Each setter
  // rebuilds the device so resolution and offsets follow the change.
  prn::Settings().orientation = 2;
  Rebuild();
}
void TPrinter::SetPortrait() {
  prn::Settings().orientation = 1;
  Rebuild();
}
void TPrinter::SetCopies(int n) {
  // The copy count is kept between 1 and 999.
  prn::Settings().copies = std::clamp(n, 1, 999);
  Rebuild();
}
void TPrinter::SetSize(int w, int h) {
  prn::Settings().widthTenthMm = w, prn::Settings().heightTenthMm = h;
  Rebuild();
}
void TPrinter::SetPage(int n) {
  prn::Settings().paper = n;
  // Choosing a paper number clears any custom size so the paper size takes over.
  prn::Settings().widthTenthMm = prn::Settings().heightTenthMm = 0;
  Rebuild();
}
void TPrinter::SetBin(int n) {
  prn::Settings().bin = n;
  Rebuild();
}
void TPrinter::DraftMode(bool on) {
  prn::Settings().draft = on;
  Rebuild();
}
void TPrinter::Setup() {
  // The device is rebuilt only when PrinterSetup returns true.
  if (prn::PrinterSetup()) Rebuild();
}
std::string TPrinter::GetModel() { return prn::GetModel(); }
std::string TPrinter::GetDriver() { return prn::GetDriver(); }
std::string TPrinter::GetPort() { return prn::GetPort(); }
int TPrinter::GetCopies() { return prn::Settings().copies; }
std::pair<int, int> TPrinter::GetPages() { return {prn::Settings().fromPage, prn::Settings().toPage}; }

// ---------------------------------------------------------------- page commands
TPrinterPtr currentPrinter() { return g_current.lock(); }

TPrinterPtr printBegin(const std::string& doc, bool lUser, bool lMeta, const Value& xModel, bool lModal) {
  TPrinterPtr p;
  // Only a nil model takes the direct path. Any other value is looked up among the device names in
  // the profile.
  if (xModel.isNil() || (xModel.isString() && trim(xModel.asString()).empty() && false)) {
    p = TPrinter::New(doc, lUser, lMeta, Value(), lModal);
  } else {
    // The key list is split at NUL characters. Each name is trimmed, cut to at most 250 characters
    // and kept only if a NUL follows it and it is not empty.
    std::string keys = prn::GetProfileString("Devices", "");
    std::vector<std::string> names;
    std::string cur;
    for (char c : keys) {
      if (c == '\0') {
        cur = trim(cur);
        if (!cur.empty()) names.push_back(cur.substr(0, 250));
        cur.clear();
      } else {
        cur += c;
      }
    }
    int sel = -1;
    // A number is a 1-based index into the names. A string matches the first name that contains
    // it, ignoring case.
    if (xModel.isNumber()) {
      long long n = xModel.asInt();
      if (n >= 1 && n <= (long long)names.size()) sel = int(n - 1);
    } else if (xModel.isString()) {
      // Trimmed: a name padded to 32 by AGETPRINTERS still matches.
      std::string m = rt::upper(trim(xModel.asString()));
      for (size_t i = 0; i < names.size() && sel < 0; ++i)
        if (rt::upper(names[i]).find(m) != std::string::npos) sel = int(i);
    }
    if (sel < 0) {
      // When nothing matches, a tone sounds and the user's printer dialog is offered instead.
      kit::Tone(100, 1);
      p = TPrinter::New(doc, true, lMeta, Value(), lModal);
    } else {
      std::string value = prn::GetProfileString("Devices", names[sel]);
      // The model passed to Init is "name,value", which Init writes into the profile's device
      // entry.
      p = TPrinter::New(doc, false, lMeta, Value(names[sel] + "," + value), lModal);
    }
  }
  // The new printer becomes current even when it failed to get a device.
  g_current = p;
  g_currentRaw = p.get();
  return p;
}
void resetPrinterState() {
  // The current printer, if any, is ended before the pointers are dropped.
  if (auto p = currentPrinter()) p->End();
  g_current.reset();
  g_currentRaw = nullptr;
}
void pageBegin() {
  if (auto p = currentPrinter()) p->StartPage();
}
void pageEnd() {
  if (auto p = currentPrinter()) p->EndPage();
}
void printEnd() {
  auto p = currentPrinter();
  if (p) {
    // A preview printer goes to Preview, which either shows the pages or ends the printer. The
    // current pointer is dropped either way, so the printer stays alive only while something else
    // holds it.
    if (p->lMeta) p->Preview();
    else p->End();
  }
  g_current.reset();
  g_currentRaw = nullptr;
}

unsigned long long tickCount() {
  // Milliseconds since boot from CLOCK_BOOTTIME, which keeps counting across suspend.
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return (unsigned long long)ts.tv_sec * 1000ULL + (unsigned long long)ts.tv_nsec / 1000000ULL;
}

// Names come from the millisecond tick. Opening with NewOnly creates the file exclusively, so two
// calls never return the same name. When the name is taken, the loop waits for the tick to change
// and tries again. The empty file is closed when f goes out of scope.
std::string cTmpName(const std::string& cDir) {
  for (;;) {
    std::string name = cDir + std::to_string(tickCount()) + ".wmf";
    QFile f(QString::fromLocal8Bit(rt::hostPath(name).c_str()));
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return name;  // ours, made exclusively
    if (!f.exists()) return name;  // an unwritable folder: the page write will say so
    unsigned long long t = tickCount();
    while (tickCount() == t) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

std::string pageFileFolder() {
  // TEMP is tried first, then TMP, with trailing separators removed. If neither names an existing
  // directory, Qt's temp path is used. StartPage adds the "/" itself.
  const char* temp = std::getenv("TEMP");
  std::string d = temp ? temp : "";
  if (d.empty()) {
    const char* tmp = std::getenv("TMP");
    d = tmp ? tmp : "";
  }
  while (!d.empty() && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  if (d.empty() || !fs::is_directory(rt::hostPath(d))) {
    d = QDir::tempPath().toStdString();
    while (d.size() > 1 && d.back() == '/') d.pop_back();
  }
  return d;
}

}  // namespace rb
