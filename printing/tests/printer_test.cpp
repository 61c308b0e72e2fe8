/*
 * Tests the printing layer end to end through the fixture's faked queues, recorded sounds and
 * messages, and scratch folders. It covers choosing a printer by model, naming and placing page
 * files, unit conversion inside the margin, text alignment, document and page commands, and
 * cleanup after a failed write. It also checks that a page recorded to file and replayed matches
 * the same drawing made directly. Tests that use the page commands pair printBegin with printEnd
 * or End, so currentPrinter is null again afterwards.
 */
#include <QImage>
#include <QPainter>
#include <filesystem>

#include "fixture.h"
#include "kit/gdi.h"
#include "rt/files.h"

namespace {

using rbtest::PrintingFixture;
using rt::Value;

// One model argument and the queue name it must select.
struct ModelCase {
  Value model;
  std::string selected;  // "" = the dialog is asked
};

// A text model matches part of a queue name in any case, or a space-padded full name; a number
// picks a queue by 1-based position. Zero, negatives, 4 (past the last faked queue) and unknown
// names fall back to the dialog.
TEST_F(PrintingFixture, PrintBeginModelsSelectOrAskLeavingDeviceUnchanged) {
  fakeQueues();
  std::string device = prn::GetProfileString("windows", "device");
  const ModelCase cases[] = {
      {Value("bodega"), "Matriz_Bodega"},                        // part of the name, other case
      {Value("  Matriz_Bodega                   "), "Matriz_Bodega"},  // padded to 32
      {Value(1), "Laser_Oficina"},
      {Value(3), "PDF Rodavantis"},
      {Value(0), ""},
      {Value(-1), ""},
      {Value(4), ""},
      {Value("Inexistente"), ""},
  };
  for (auto& c : cases) {
    std::vector<std::string> asked;
    // The hook logs which dialog was requested and answers with an empty choice, which the code
    // takes as a cancel.
    prn::SetDialogHook([&](const std::string& k) {
      asked.push_back(k);
      return std::optional<std::string>("");  // cancelled
    });
    // Cleared per case so each case is judged only on its own sounds and messages.
    sounds.clear(), msgs.clear();
    auto p = rb::printBegin("Doc", false, false, c.model);
    SCOPED_TRACE(c.model.isString() ? c.model.asString() : std::to_string(c.model.asInt()));
    EXPECT_EQ(rb::currentPrinter(), p);
    if (c.selected.empty()) {
      EXPECT_EQ(asked, std::vector<std::string>{"PRINTER"});
      EXPECT_EQ(p->hDC, 0);
      EXPECT_EQ(sounds, std::vector<std::string>{"TONE:100:1"});
      EXPECT_TRUE(msgs.empty());  // a cancelled dialog says nothing
    } else {
      EXPECT_TRUE(asked.empty());
      ASSERT_NE(p->hDC, 0);
      // Only a prefix is compared, because cModel may keep the caller's padding.
      EXPECT_EQ(p->cModel.substr(0, c.selected.size()), c.selected);
      EXPECT_EQ(prn::PrinterOf(p->hDC).name, c.selected);
    }
    // Selecting a queue must not rewrite the profile's default device entry.
    EXPECT_EQ(prn::GetProfileString("windows", "device"), device);
    rb::printEnd();
    EXPECT_EQ(rb::currentPrinter(), nullptr);
  }
}

// Two names drawn back to back must differ. Each is the folder, a run of digits and ".wmf", and
// the file already exists when the name is returned.
TEST_F(PrintingFixture, PageFileNamesAreTickCountsAndNeverShared) {
  std::string folder = dir("pages") + "/";
  std::string a = rb::cTmpName(folder), b = rb::cTmpName(folder);
  EXPECT_NE(a, b);
  for (auto& n : {a, b}) {
    EXPECT_EQ(n.rfind(folder, 0), 0u);
    EXPECT_EQ(n.substr(n.size() - 4), ".wmf");
    // The digits lie between the folder prefix and the 4-character extension.
    std::string digits = n.substr(folder.size(), n.size() - folder.size() - 4);
    EXPECT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(n)));  // taken at once
  }
}

// TEMP wins when it names an existing folder. An empty TEMP falls to TMP, and an empty TMP falls
// to the system temp path. A TEMP naming a missing folder goes straight to the system path.
TEST_F(PrintingFixture, PageFileFolderFromTempOrTmpOrTheSystem) {
  std::string sys = QDir::tempPath().toStdString();
  struct Case {
    const char* temp;
    const char* tmp;
    std::string expect;
  } cases[] = {
      {"pages/", nullptr, dir("pages")},
      {"", "", sys},
      {"", "pages", dir("pages")},
      {"no-such-folder", "pages", sys},  // TMP is not tried then
  };
  for (auto& c : cases) {
    // A null or empty case sets the variable to an empty string instead of unsetting it.
    std::string t = c.temp && *c.temp ? dir(c.temp) : "";
    setenv("TEMP", t.c_str(), 1);
    std::string m = c.tmp && *c.tmp ? dir(c.tmp) : "";
    setenv("TMP", m.c_str(), 1);
    EXPECT_EQ(rb::pageFileFolder(), c.expect) << (c.temp ? c.temp : "-");
  }
}

// The faked device has a 50-pixel unprintable offset, so the origin clamps to 0 instead of going
// negative.
TEST_F(PrintingFixture, UnitsClampInsideTheUnprintableMargin) {
  fakeQueues();
  auto p = rb::TPrinter::New("Doc");
  ASSERT_NE(p->hDC, 0);
  EXPECT_EQ(p->nXOffset, 50);
  EXPECT_EQ(p->Cmtr2Pix(0, 0), std::make_pair(0.0, 0.0));
  EXPECT_EQ(p->Inch2Pix(0, 0), std::make_pair(0.0, 0.0));
  // 1 inch rounded to 25 mm gives 25 / 25.4 × 300 ≈ 295, minus 50 ≈ 245, which is inside the
  // tolerance of 6.
  auto [r, c] = p->Inch2Pix(1, 1);  // a whole-millimetre size: about 300 - 50
  EXPECT_NEAR(r, 250, 6);
  EXPECT_NEAR(c, 250, 6);
  auto mm = p->GetPhySize();
  EXPECT_NEAR(mm.first, 215.9, 0.2);
  EXPECT_NEAR(mm.second, 279.4, 0.2);
  p->End();
}

// Say takes row, then column; the alignment value 1 right-aligns and 2 centres at the column. Each
// dumped line starts with the drawn x.
TEST_F(PrintingFixture, SayAlignmentsAndAWideRightAlignedText) {
  auto p = rb::TPrinter::New("Doc", false, true);
  auto f = kit::TFont::New("Arial", 0, -100);
  p->StartPage();
  int w = p->GetTextWidth("Texto ancho", f);
  p->Say(100, 3000, "Izquierda", f);
  p->Say(300, 3000, "Texto ancho", f, 0, {}, {}, Value(1));
  p->Say(500, 3000, "Texto ancho", f, 0, {}, {}, Value(2));
  // Right-aligning at w / 2 would start at -w / 2, so the text is pushed to 0.
  p->Say(700, w / 2, "Texto ancho", f, 0, {}, {}, Value(1));  // wider than its column
  p->EndPage();
  auto dump = rbtest::dumpFile(p->aMeta[0]);
  ASSERT_EQ(dump.size(), 4u);
  auto x = [&](int i) { return std::atoi(dump[size_t(i)].c_str()); };
  EXPECT_EQ(x(0), 3000);
  EXPECT_EQ(x(1), 3000 - w);
  EXPECT_EQ(x(2), 3000 - w / 2);
  EXPECT_EQ(x(3), 0);
  p->End();
  // End deletes the page files this object recorded.
  EXPECT_EQ(pageFiles(), 0);  // the object's page files go with it
}

// Ending any printer, even one that is not current, clears the printer used by the page commands.
TEST_F(PrintingFixture, EndingAnyPrinterClearsThePageCommandPrinter) {
  auto p = rb::printBegin("Doc", false, true);
  ASSERT_EQ(rb::currentPrinter(), p);
  auto other = rb::TPrinter::New("Otro", false, true);
  other->End();
  EXPECT_EQ(rb::currentPrinter(), nullptr);
}

// A direct document with no pages leaves no output in the faked queue's file; one page is enough
// to produce it.
TEST_F(PrintingFixture, DirectDocumentWithoutPagesSendsNoJob) {
  fakeQueues();
  auto p = rb::TPrinter::New("Doc", false, false);
  ASSERT_NE(p->hDC, 0);
  p->End();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir("laser.pdf"))));
  auto q = rb::TPrinter::New("Doc", false, false);
  q->StartPage();
  q->Say(100, 100, "Hola");
  q->EndPage();
  q->End();
  EXPECT_TRUE(QFile::exists(QString::fromStdString(dir("laser.pdf"))));
}

// Each pageBegin/pageEnd pair becomes one PDF page named after the document. The "yes" in the
// pdffonts output shows embedded fonts.
TEST_F(PrintingFixture, PageCommandsRecordAndPrintToThePdfPrinter) {
  if (!rbtest::havePoppler()) GTEST_SKIP() << "poppler-utils missing";
  auto p = rb::printBegin("Listado", false, false);
  auto f = kit::TFont::New("Times New Roman", 0, -120);
  for (int i = 1; i <= 3; ++i) {
    rb::pageBegin();
    p->Say(600, 600, rt::W("Página número ") + std::to_string(i), f);
    rb::pageEnd();
  }
  rb::printEnd();
  std::string pdf = dir("pdf") + "/Listado.pdf";
  EXPECT_EQ(rbtest::pdfPages(pdf), 3);
  std::string text = rbtest::pdfText(pdf);
  EXPECT_NE(text.find("Página número 3"), std::string::npos);
  std::string fonts = rbtest::run("pdffonts", {QString::fromStdString(pdf)});
  EXPECT_NE(fonts.find("yes"), std::string::npos);  // embedded
}

TEST_F(PrintingFixture, FailedPageWriteCancelsDeletesAndOpensNoPreview) {
  auto p = rb::printBegin("Doc", false, true);
  rb::pageBegin();
  p->Say(100, 100, "uno");
  rb::pageEnd();
  int writes = 0;
  // The first call already returns false (1 < 1), so every page write fails while the hook is set.
  prn::setWriteHook([&](size_t) { return ++writes < 1; });
  rb::pageBegin();
  p->Say(100, 100, "dos");
  rb::pageEnd();
  prn::setWriteHook(nullptr);
  // The failure cancels the job and drops every page, including the first one written earlier.
  EXPECT_TRUE(p->lCancel);
  EXPECT_TRUE(p->aMeta.empty());
  EXPECT_EQ(pageFiles(), 0);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].rfind("STOP:Could not create temporary file: ", 0), 0u) << msgs[0];
  rb::pageBegin();  // nothing more is recorded
  EXPECT_EQ(pageFiles(), 0);
  rb::printEnd();
  EXPECT_EQ(rb::openPreviews(), 0);
}

// The same drawing through the kit, directly on an image page and recorded then replayed.
void drawKitPage(kit::HDC dc) {
  // Four faces, each with its own height and style, drawn 40 units apart starting at y = 20.
  const char* faces[] = {"Arial", "Times New Roman", "Courier New", "Ms Sans Serif"};
  int y = 20;
  for (int i = 0; i < 4; ++i) {
    kit::LOGFONT lf;
    lf.face = faces[i];
    lf.height = -(14 + 4 * i);
    lf.weight = i == 1 ? kit::FW_BOLD : kit::FW_NORMAL;
    lf.italic = i == 2;
    lf.underline = i == 3;
    kit::HGDI f = kit::CreateFont(lf);
    kit::HGDI old = kit::SelectObject(dc, f);
    kit::SetBkMode(dc, kit::TRANSPARENT);
    kit::TextOut(dc, 20, y, rt::W("Línea ñandú ") + faces[i]);
    // The old font is put back before the new one is deleted.
    kit::SelectObject(dc, old);
    kit::DeleteObject(f);
    y += 40;
  }
  kit::LOGFONT lf;
  lf.face = "Arial";
  lf.height = -16;
  // The escapement is in tenths of a degree, so 900 gives vertical text.
  lf.escapement = 900;
  kit::HGDI rot = kit::CreateFont(lf);
  kit::SelectObject(dc, rot);
  kit::TextOut(dc, 440, 300, "Vertical");
  kit::HGDI pen = kit::CreatePen(kit::PS_SOLID, 3, kit::RGB(200, 0, 0));
  kit::SelectObject(dc, pen);
  kit::MoveTo(dc, 10, 200), kit::LineTo(dc, 400, 200);
  kit::HGDI brush = kit::CreateSolidBrush(kit::RGB(192, 192, 192));
  kit::FillRect(dc, kit::RECT{20, 220, 300, 240}, brush);  // a shadow band
  // The null brush makes Rectangle draw only the outline.
  kit::SelectObject(dc, kit::GetStockObject(kit::NULL_BRUSH));
  kit::Rectangle(dc, 20, 250, 200, 320);
  kit::HGDI bmp = kit::CreateBitmap(8, 8, kit::RGB(0, 0, 255));
  kit::DrawBitmap(dc, bmp, 330, 20, 64, 32);
  // Drawing straight on the device's painter must be recorded too.
  if (QPainter* p = kit::PainterOf(dc)) {  // any painter drawing records too
    p->setRenderHint(QPainter::Antialiasing);
    p->setBrush(QColor(0, 128, 0));
    p->drawEllipse(QRectF(250, 330, 60, 40));
  }
  kit::DeleteObject(bmp), kit::DeleteObject(brush), kit::DeleteObject(pen), kit::DeleteObject(rot);
}

// Returns the fraction of pixels in which any channel differs by more than 48. b must be at least
// as large as a.
double differing(const QImage& a, const QImage& b) {
  long long n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 48 || std::abs(qGreen(p) - qGreen(q)) > 48 || std::abs(qBlue(p) - qBlue(q)) > 48) ++n;
    }
  return double(n) / (a.width() * a.height());
}

// The drawing made straight on an image is compared with the same drawing recorded, written, read
// back and replayed; under 0.3% of pixels may differ.
TEST_F(PrintingFixture, RecordedKitPageEqualsTheDirectOne) {
  prn::PageGeometry g = prn::makeGeometry(130, 110, 100);
  QImage direct = prn::imagePage(g);
  kit::HDC dc = kit::CreateDCForDevice(&direct);
  drawKitPage(dc);
  kit::DeleteDC(dc);
  prn::RecordDevice dev(g);
  dc = kit::CreateDCForDevice(&dev);
  drawKitPage(dc);
  kit::DeleteDC(dc);
  std::string file = dir("pages") + "/k.wmf";
  ASSERT_TRUE(prn::writePage(dev.takePage(), file));
  prn::PageRecording page;
  ASSERT_TRUE(prn::readPage(file, page));
  QImage replay = prn::imagePage(g);
  {
    QPainter p(&replay);
    prn::playPage(page, &p);
  }
  EXPECT_LT(differing(direct, replay), 0.003);
  // Half size: the text keeps its place.
  prn::PageGeometry half = prn::makeGeometry(130, 110, 50);
  QImage small = prn::imagePage(half);
  {
    QPainter p(&small);
    // Replaying into the half-size geometry scales the page, which is checked against a smooth
    // downscale of the direct image with a looser 3% tolerance.
    prn::playPage(page, &p, half);
  }
  QImage scaled = direct.scaled(small.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  EXPECT_LT(differing(scaled, small), 0.03);
  auto dump = prn::dumpPage(page);
  ASSERT_GE(dump.size(), 5u);
  EXPECT_NE(dump[0].find(rt::W("Línea ñandú Arial")), std::string::npos);
}

// Importing copies only the commands of a valid recorded page. A foreign file and a missing file
// add nothing, so the dump equals the source's.
TEST_F(PrintingFixture, ImportWmfPlaysOurPagesOnly) {
  auto src = rb::TPrinter::New("A", false, true);
  src->StartPage();
  src->Say(200, 300, "Importado");
  src->EndPage();
  auto dst = rb::TPrinter::New("B", false, true);
  dst->StartPage();
  dst->ImportWMF(src->aMeta[0]);
  std::string junk = dir("junk.wmf");
  rt::writeWholeFile(junk, "no es una página");
  dst->ImportWMF(junk);
  dst->ImportWMF(dir("missing.wmf"));
  dst->EndPage();
  auto dump = rbtest::dumpFile(dst->aMeta[0]);
  EXPECT_EQ(dump, rbtest::dumpFile(src->aMeta[0]));
  ASSERT_EQ(dump.size(), 1u);
  // The single entry starts with the column 300 given to Say.
  EXPECT_EQ(dump[0].substr(0, 4), "300,");
  src->End(), dst->End();
}

}  // namespace
