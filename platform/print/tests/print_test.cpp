/*
 * Tests for the print layer: pages recorded through a painter device are encoded, written, read
 * back and replayed, and the printer functions are exercised from selection to finished job. The
 * fixture puts every test on the same footing. SetUp starts the kit, routes kit messages into msgs
 * and empties the queue list, so only the PDF printer exists. TearDown clears the dialog and write
 * hooks, gives back the system's queues and restores the previous message hook. Image checks
 * compare a replay with direct drawing through differing(), which allows small per-channel and
 * per-share differences.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "kit/gdi.h"
#include "kit/services.h"
#include "kit/window.h"
#include "print/page.h"
#include "print/printers.h"
#include "rt/text.h"

namespace {

struct PrintFixture : ::testing::Test {
  QTemporaryDir tmp;
  // Each message arrives as "kind:text"; tests that expect an error look at the last entry or
  // count the entries.
  std::vector<std::string> msgs;
  kit::MsgHook oldMsg;
  void SetUp() override {
    kit::Init();
    oldMsg = kit::SetMsgHook([this](const std::string& k, const std::string& t, const std::string&) {
      msgs.push_back(k + ":" + t);
      return false;
    });
    prn::ResetState();
    // With an empty list the PDF printer is the only printer;
    // PdfPrinterIsAlwaysThereAndSelectedWithoutQueues relies on this.
    prn::SetQueuesForTests(std::vector<prn::PrinterInfo>{});
    prn::ResetPrinting();
  }
  void TearDown() override {
    prn::SetDialogHook(nullptr);
    prn::setWriteHook(nullptr);
    // std::nullopt lifts the test list, so later code sees the system's queues again.
    prn::SetQueuesForTests(std::nullopt);
    prn::ResetPrinting();
    kit::SetMsgHook(oldMsg);
  }
  // Joins a name to the temporary folder, which QTemporaryDir removes when the fixture is
  // destroyed.
  std::string path(const std::string& n) { return (tmp.path() + "/" + QString::fromStdString(n)).toStdString(); }
};

// Pixels that differ by more than `tol` in any channel, as a share of all pixels.
double differing(const QImage& a, const QImage& b, int tol) {
  // Images of different sizes count as wholly different.
  if (a.size() != b.size()) return 1.0;
  long long n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > tol || std::abs(qGreen(p) - qGreen(q)) > tol || std::abs(qBlue(p) - qBlue(q)) > tol)
        ++n;
    }
  // The share is over all pixels: 10 differing pixels in a 100 x 100 image give 0.001.
  return double(n) / (a.width() * a.height());
}

// Covers a thick line, a brushed rectangle and ellipse, italic text with non-ASCII letters, a 16 x
// 16 image scaled to 64 x 64, rotated text and a clipped fill, so replay must carry pen, brush,
// font, transform and clip.
void drawSample(QPainter& p) {
  p.setPen(QPen(Qt::black, 3));
  p.drawLine(10, 10, 300, 10);
  p.setBrush(QColor(200, 200, 200));
  p.drawRect(20, 40, 200, 60);
  p.drawEllipse(QRectF(250, 40, 80, 60));
  QFont f("Liberation Serif");
  f.setPixelSize(30);
  f.setItalic(true);
  p.setFont(f);
  p.drawText(QPointF(30, 160), QString::fromUtf8("Página año"));
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(Qt::red);
  p.drawImage(QRectF(350, 120, 64, 64), img);
  // save/restore keeps the rotation from reaching the clip and fill that follow.
  p.save();
  p.translate(420, 300);
  p.rotate(-90);
  p.drawText(QPointF(0, 0), "Vertical");
  p.restore();
  p.setClipRect(0, 200, 100, 40);
  // The clip cuts this fill from 400 x 100 to the 100 x 40 band at y 200..240.
  p.fillRect(0, 180, 400, 100, Qt::blue);
}

TEST_F(PrintFixture, RecordedPageReplaysLikeDirectDrawing) {
  prn::PageGeometry g = prn::makeGeometry(120, 100, 120);
  QImage direct = prn::imagePage(g);
  {
    QPainter p(&direct);
    drawSample(p);
  }
  prn::RecordDevice dev(g);
  {
    QPainter p(&dev);
    drawSample(p);
  }
  prn::PageRecording page = dev.takePage();
  // The page makes a round trip through a file, so the replay also tests writePage and readPage.
  ASSERT_TRUE(prn::writePage(page, path("p.wmf")));
  prn::PageRecording back;
  ASSERT_TRUE(prn::readPage(path("p.wmf"), back));
  QImage replay = prn::imagePage(g);
  {
    QPainter p(&replay);
    prn::playPage(back, &p);
  }
  // A channel tolerance of 40 and under 0.2 % of pixels allows for antialiasing differences
  // between the two paths.
  EXPECT_LT(differing(direct, replay, 40), 0.002);
  auto dump = prn::dumpPage(back);
  // Two entries, as many as drawSample's drawText calls; the first carries its position 30,160 and
  // its text.
  ASSERT_EQ(dump.size(), 2u);
  EXPECT_EQ(dump[0], "30,160," + rt::W("Página año"));
}

TEST_F(PrintFixture, ReplayOnAnotherResolutionKeepsThePhysicalPlace) {
  prn::PageGeometry rec = prn::makeGeometry(100, 100, 200, 1, 40, 40);  // margins 40 px
  prn::PageGeometry target = prn::makeGeometry(100, 100, 100);          // half resolution, no margins
  prn::RecordDevice dev(rec);
  {
    QPainter p(&dev);
    p.fillRect(QRectF(60, 60, 40, 40), Qt::black);  // sheet 100..140 px at 200 dpi
  }
  QImage img = prn::imagePage(target);
  {
    QPainter p(&img);
    // Replay goes through the physical sheet: recorded x 60 plus the 40 px margin is 100 px at 200
    // dpi, half an inch, which lands on 50 px at 100 dpi without margins, so the square spans
    // 50..70.
    prn::playPage(dev.takePage(), &p, target);
  }
  EXPECT_EQ(qGray(img.pixel(60, 60)), 0);    // sheet 50..70 px at 100 dpi
  EXPECT_EQ(qGray(img.pixel(45, 45)), 255);
  EXPECT_EQ(qGray(img.pixel(72, 72)), 255);
}

TEST_F(PrintFixture, BadPageFilesAreRefused) {
  prn::PageRecording page;
  // A text command whose payload is only three bytes.
  page.commands.push_back({prn::OpText, QByteArray(3, 'x')});
  QByteArray b = prn::encodePage(page);
  prn::PageRecording out;
  // Refused inputs: an empty array, four bytes alone, the encoding missing its last byte, and the
  // encoding with its first four bytes replaced.
  for (QByteArray bad : {QByteArray(), QByteArray("RBPG"), b.left(b.size() - 1), QByteArray("XXXX") + b.mid(4)})
    EXPECT_FALSE(prn::decodePage(bad, out)) << bad.size();
  ASSERT_TRUE(prn::decodePage(b, out));  // a truncated payload inside a command only draws nothing
  QImage img = prn::imagePage(out.geometry.horzRes() ? prn::makeGeometry(10, 10, 96) : out.geometry);
  QPainter p(&img);
  // Playing the decoded page only has to return; no pixel is checked.
  prn::playPage(out, &p);
}

TEST_F(PrintFixture, NumbersNoPageHoldsAreDamageAndDrawNothing) {
  // A dashed line a thousand kilometres long (a damaged file) would keep the player busy
  // for hours: the command is skipped, the rest of the page still plays.
  prn::PageGeometry g = prn::makeGeometry(20, 20, 96);
  prn::RecordDevice dev(g);
  {
    QPainter p(&dev);
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawLine(QPointF(0, 0), QPointF(1e9, 1e9));
    p.fillRect(QRectF(40, 0, 20, 20), Qt::black);
  }
  prn::PageRecording back;
  ASSERT_TRUE(prn::decodePage(prn::encodePage(dev.takePage()), back));
  QImage img = prn::imagePage(g);
  {
    QPainter p(&img);
    prn::playPage(back, &p);
  }
  // Pixels on the diagonal stay white because the dashed line was skipped, while the fill after it
  // at x 40..60 still lands.
  EXPECT_EQ(qGray(img.pixel(1, 1)), 255);
  EXPECT_EQ(qGray(img.pixel(2, 2)), 255);
  EXPECT_EQ(qGray(img.pixel(50, 10)), 0);
  // A page whose geometry holds such numbers is no page.
  prn::PageRecording huge;
  huge.geometry.dpiX = 1e12;
  // A resolution of 1e12 dpi makes decodePage refuse the whole page.
  EXPECT_FALSE(prn::decodePage(prn::encodePage(huge), back));
}

TEST_F(PrintFixture, FailedWriteLeavesNoFile) {
  prn::RecordDevice dev(prn::makeGeometry(50, 50, 96));
  {
    QPainter p(&dev);
    p.drawLine(0, 0, 10, 10);
  }
  auto page = dev.takePage();
  // A hook that fails every write makes writePage fail; the test expects an error text and no file
  // left behind.
  prn::setWriteHook([](size_t) { return false; });
  std::string err;
  EXPECT_FALSE(prn::writePage(page, path("full.wmf"), &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path("full.wmf"))));
  prn::setWriteHook(nullptr);
  // A folder that does not exist fails as well, with the hook cleared.
  EXPECT_FALSE(prn::writePage(page, path("missing/dir/x.wmf"), &err));
}

TEST_F(PrintFixture, ResetStatePutsPrintingBackAsAtStart) {
  // A complete PDF job first, so LastPdfFile is set before ResetState.
  prn::SetPdfFolder(tmp.path().toStdString());
  kit::HDC done = prn::CreatePrinterDC();  // the PDF printer: there are no queues
  ASSERT_TRUE(prn::StartDoc(done, "Hecho"));
  prn::StartPage(done);
  kit::TextOut(done, 100, 100, "x");
  ASSERT_TRUE(prn::EndPage(done));
  ASSERT_TRUE(prn::EndDoc(done));
  ASSERT_FALSE(prn::LastPdfFile().empty());
  prn::DeletePrinterDC(done);

  prn::SetQueuesForTests(std::vector<prn::PrinterInfo>{{"Laser_Prueba", "CUPS", "FILE:" + path("q.pdf")}});
  prn::ResetPrinting();
  // Queues, profile, settings and write hook are all changed and a job is left open, so ResetState
  // has each of them to undo.
  prn::WriteProfileString("windows", "device", "Laser_Prueba,CUPS,FILE:x");
  prn::Settings().orientation = 2;
  prn::Settings().copies = 3;
  prn::setWriteHook([](size_t) { return false; });
  kit::HDC open = prn::CreatePrinterDC();
  ASSERT_TRUE(prn::IsPrinterDC(open));
  ASSERT_TRUE(prn::StartDoc(open, "Abierto"));

  prn::ResetState();
  EXPECT_FALSE(prn::IsPrinterDC(open));
  EXPECT_EQ(prn::LastPdfFile(), "");
  EXPECT_EQ(prn::PdfFolder(), "");
  EXPECT_EQ(prn::Settings().orientation, 1);
  EXPECT_EQ(prn::Settings().copies, 1);
  EXPECT_FALSE(prn::FindPrinter("Laser_Prueba"));  // the system's queues again
  EXPECT_NE(prn::GetProfileString("windows", "device"), "Laser_Prueba,CUPS,FILE:x");
  prn::RecordDevice dev(prn::makeGeometry(50, 50, 96));
  // Succeeds only because ResetState removed the failing write hook.
  EXPECT_TRUE(prn::writePage(dev.takePage(), path("libre.wmf")));  // no write hook
}

TEST_F(PrintFixture, PdfPrinterIsAlwaysThereAndSelectedWithoutQueues) {
  auto list = prn::Printers();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].pdf);
  EXPECT_EQ(prn::GetModel(), prn::PdfPrinterName());
  std::string keys = prn::GetProfileString("Devices", "");
  // An empty key lists the device names, each ended by a NUL, the list closed by one more NUL.
  EXPECT_EQ(keys, prn::PdfPrinterName() + std::string(1, '\0') + '\0');
}

TEST_F(PrintFixture, ProfileDeviceChangesOnlyThisProgramsSelection) {
  prn::SetQueuesForTests(std::vector<prn::PrinterInfo>{{"Laser_Oficina", "CUPS", "FILE:" + path("q1.pdf")},
                                                       {"Matriz", "CUPS", "FILE:" + path("q2.pdf")}});
  prn::ResetPrinting();
  EXPECT_EQ(prn::GetModel(), "Laser_Oficina");
  prn::WriteProfileString("windows", "device", "Matriz,CUPS,FILE:x");
  EXPECT_EQ(prn::GetModel(), "Laser_Oficina");  // not until re-read
  // Re-reads the profile's device line, picking up the earlier write.
  prn::ReadDefault();
  EXPECT_EQ(prn::GetModel(), "Matriz");
}

TEST_F(PrintFixture, DeviceUnitsOfTheSelection) {
  kit::HDC dc = prn::CreatePrinterDC();
  ASSERT_NE(dc, 0);
  // The PDF printer's page: 5100 x 6600 at 600 dpi is 8.5 x 11 inches, which is 215 x 279 mm after
  // truncation.
  EXPECT_EQ(kit::GetDeviceCaps(dc, kit::HORZRES), 5100);
  EXPECT_EQ(kit::GetDeviceCaps(dc, kit::VERTRES), 6600);
  EXPECT_EQ(kit::GetDeviceCaps(dc, kit::LOGPIXELSX), 600);
  EXPECT_EQ(kit::GetDeviceCaps(dc, kit::HORZSIZE), 215);
  EXPECT_EQ(kit::GetDeviceCaps(dc, kit::VERTSIZE), 279);
  EXPECT_EQ(prn::PrintableOffset(dc).x, 0);
  prn::DeletePrinterDC(dc);
  prn::SetQueuesForTests(std::vector<prn::PrinterInfo>{{"Laser", "CUPS", "FILE:" + path("q.pdf")}});
  prn::ResetPrinting();
  dc = prn::CreatePrinterDC();
  // A queue printer has a printable offset, and HORZRES loses twice that offset: 2550 minus 100.
  EXPECT_EQ(prn::PrintableOffset(dc).x, 50);
  EXPECT_EQ(kit::GetDeviceCaps(dc, kit::HORZRES), 2550 - 100);
  prn::DeletePrinterDC(dc);
}

TEST_F(PrintFixture, TextMeasuresTheSameOnThePageAsItPrints) {
  kit::HDC dc = prn::CreatePrinterDC();
  kit::LOGFONT lf;
  lf.face = "Arial";
  lf.height = -100;
  kit::HGDI f = kit::CreateFont(lf);
  kit::SelectObject(dc, f);
  int w = kit::GetTextWidth(dc, "Informe de egresos");
  // Measured on the printer's paint device when the offset is zero, as with the PDF printer, and
  // without a device otherwise; the kit's width must equal either measure.
  QFontMetrics fm(kit::QFontOf(f), prn::PrintableOffset(dc).x == 0 ? static_cast<QPaintDevice*>(kit::PainterOf(dc)->device()) : nullptr);
  EXPECT_EQ(w, fm.horizontalAdvance("Informe de egresos"));
  prn::DeletePrinterDC(dc);
  kit::DeleteObject(f);
}

std::string pdfText(const std::string& file) {
  QProcess p;
  p.start("pdftotext", {"-layout", QString::fromStdString(file), "-"});
  // Waits at most 20 seconds and returns whatever the tool has written by then.
  p.waitForFinished(20000);
  return p.readAllStandardOutput().toStdString();
}

TEST_F(PrintFixture, PdfJobWritesOnlyWithPagesAndRenamesAtTheEnd) {
  // QProcess::execute answers a negative value when the program cannot be run, so the test is
  // skipped rather than failed.
  if (QProcess::execute("pdftotext", {"-v"}) < 0) GTEST_SKIP() << "pdftotext missing";
  prn::SetPdfFolder(tmp.path().toStdString() + "/");
  kit::HDC dc = prn::CreatePrinterDC();
  ASSERT_TRUE(prn::StartDoc(dc, "Sin páginas"));
  // A document without pages writes no file at all.
  EXPECT_TRUE(prn::EndDoc(dc));
  EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());

  ASSERT_TRUE(prn::StartDoc(dc, "Egresos: 2024/12"));
  for (int i = 1; i <= 2; ++i) {
    prn::StartPage(dc);
    kit::LOGFONT lf;
    lf.face = "Times New Roman";
    lf.height = -120;
    kit::HGDI f = kit::CreateFont(lf);
    kit::SelectObject(dc, f);
    kit::SetBkMode(dc, kit::TRANSPARENT);
    kit::TextOut(dc, 600, 600 * i, rt::W("Página ") + std::to_string(i));
    EXPECT_TRUE(prn::EndPage(dc));
    kit::DeleteObject(f);
  }
  EXPECT_EQ(QDir(tmp.path()).entryList({"*.pdf"}, QDir::Files).size(), 0);  // still under a temporary name
  ASSERT_TRUE(prn::EndDoc(dc));
  // The file is named after the title, with ':' and '/' each turned into '_': "Egresos: 2024/12"
  // gives "Egresos_ 2024_12.pdf".
  std::string file = path("Egresos_ 2024_12.pdf");
  EXPECT_EQ(prn::LastPdfFile(), file);
  std::string text = pdfText(file);
  EXPECT_NE(text.find("Página 1"), std::string::npos);
  EXPECT_NE(text.find("Página 2"), std::string::npos);
  // The temporary file is gone after the rename, leaving only the PDF.
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 1);
  prn::DeletePrinterDC(dc);
}

TEST_F(PrintFixture, PdfSaveCancelledOrUnwritableLeavesNothing) {
  // An empty answer from the file chooser makes StartDoc fail.
  auto old = kit::SetChooserHook([](const std::string&, const std::string&) { return std::optional<std::string>(""); });
  kit::HDC dc = prn::CreatePrinterDC();
  EXPECT_FALSE(prn::StartDoc(dc, "x"));
  kit::SetChooserHook(old);
  // An unwritable folder does not stop StartDoc; the failure shows at EndPage, with a message
  // mentioning PDF.
  prn::SetPdfFolder(path("no/such/folder"));
  ASSERT_TRUE(prn::StartDoc(dc, "x"));
  prn::StartPage(dc);
  EXPECT_FALSE(prn::EndPage(dc));
  ASSERT_FALSE(msgs.empty());
  EXPECT_NE(msgs.back().find("PDF"), std::string::npos);
  prn::DeletePrinterDC(dc);
}

TEST_F(PrintFixture, VanishedQueueIsNamedAndGivesNoContext) {
  prn::SetQueuesForTests(std::vector<prn::PrinterInfo>{{"Laser", "CUPS", "FILE:" + path("q.pdf")}});
  prn::ResetPrinting();
  kit::HDC dc = prn::CreatePrinterDC();
  ASSERT_NE(dc, 0);
  ASSERT_TRUE(prn::StartDoc(dc, "doc"));
  prn::StartPage(dc);
  ASSERT_TRUE(prn::EndPage(dc));
  // The queue disappears between EndPage and EndDoc.
  prn::SetQueuesForTests(std::vector<prn::PrinterInfo>{});
  EXPECT_FALSE(prn::EndDoc(dc));  // gone during the job
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path("q.pdf"))));
  ASSERT_FALSE(msgs.empty());
  EXPECT_NE(msgs.back().find("Laser"), std::string::npos);
  prn::DeletePrinterDC(dc);
  msgs.clear();
  // The selection still names the vanished queue, so no context is made; CommDlgError stays 0 and
  // exactly one message names the queue.
  EXPECT_EQ(prn::CreatePrinterDC(), 0);  // the selection still names it
  EXPECT_EQ(prn::CommDlgError(), 0);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_NE(msgs[0].find("Laser"), std::string::npos);
}

TEST_F(PrintFixture, PrinterDialogHookChoosesOrCancels) {
  // The hook answers by dialog kind; an empty answer for "PRINTER" cancels without an error code
  // or message.
  prn::SetDialogHook([](const std::string& k) { return std::optional<std::string>(k == "PRINTER" ? "" : "OK"); });
  EXPECT_EQ(prn::PrinterDialog(), 0);
  EXPECT_EQ(prn::CommDlgError(), 0);
  EXPECT_TRUE(msgs.empty());
  prn::SetDialogHook([](const std::string& k) {
    return std::optional<std::string>(k == "PRINTER" ? "pdf rodavantis" : "2,4");
  });
  kit::HDC dc = prn::PrinterDialog(true);
  ASSERT_NE(dc, 0);
  EXPECT_EQ(prn::Settings().fromPage, 2);
  EXPECT_EQ(prn::Settings().toPage, 4);
  prn::DeletePrinterDC(dc);
}

}  // namespace
