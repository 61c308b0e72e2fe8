// Script print routines and output through the printer object: lines in centimetres, the
// printer list, text reports to the preview, PDF output and the raw copy of a preview.
#include <QCoreApplication>
#include <QImage>
#include <cstdio>

#include "fixture.h"
#include "kit/screenshot.h"
#include "kit/testing.h"
#include "print/printers.h"
#include "printing/pdfport.h"
#include "printing/preview.h"
#include "printing/printer.h"
#include "printing/rawport.h"
#include "printing/report.h"
#include "kit/winapi.h"
#include "rt/files.h"

using namespace reptest;

namespace {

// Fixture with two test printer queues and a dialog hook that answers an empty string. A shell
// hook records each verb and target in shell instead of opening anything.
class PrintTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    prn::SetQueuesForTests(std::vector<prn::PrinterInfo>{{"Epson_LX", "Epson LX-300", "LPT1:", false},
                                                         {"Laser", "HP LaserJet", "USB1:", false}});
    prn::SetDialogHook([](const std::string&) { return std::optional<std::string>(""); });
    prn::ResetPrinting();
    kit::SetShellHook([this](const std::string& verb, const std::string& target, const std::vector<std::string>&) {
      shell.push_back(verb + " " + target);
      return true;
    });
  }
  void TearDown() override {
    // Previews are ended and events pumped before the hooks are undone, so their closing work
    // still sees the test setup.
    for (auto& pv : rb::livePreviews()) pv->End();
    pump();
    kit::SetShellHook(nullptr);
    prn::SetPdfFolder("");
    prn::SetDialogHook(nullptr);
    prn::SetQueuesForTests(std::nullopt);
    prn::ResetPrinting();
    ReportsTest::TearDown();
  }
  static void pump() {
    // Five rounds of event processing let deferred preview and window work finish before results
    // are read.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // A recorded document of n pages, each with its own text, shown in a preview.
  rb::TMultiPreviewPtr document(const std::string& name, int pages) {
    auto p = rb::printBegin(name, false, true);
    for (int i = 1; i <= pages; ++i) {
      rb::pageBegin();
      p->Say(600, 600, "Pagina numero " + std::to_string(i), kit::TFont::New("Arial", 0, -120));
      rb::pageEnd();
    }
    rb::printEnd();
    pump();
    auto live = rb::livePreviews();
    // The preview opened last is returned, or null when none is live.
    return live.empty() ? nullptr : live.back();
  }
  static std::string pdfText(const std::string& file) {
    std::string out;
    // The file name is single-quoted so names with spaces such as "Listado de prueba.pdf" reach
    // the command whole, and error output is discarded. An empty string comes back when the pipe
    // cannot be opened.
    FILE* f = popen(("pdftotext -layout '" + file + "' - 2>/dev/null").c_str(), "r");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
  }
  // Holds "verb target" for each shell request, in order.
  std::vector<std::string> shell;
};

// Runs the body inside the program's main loop (a preview shown outside one would run it).
void inMainLoop(const std::function<void()>& body) {
  auto main = kit::TWindow::New(0, 0, 20, 40, "Principal");
  // The captures are by reference, which holds because Activate runs the loop until the posted
  // body ends the window.
  kittest::Post([&] {
    body();
    main->End();
  });
  main->Activate("NORMAL");
}

std::vector<std::string> pageTexts(const rb::TPrinterPtr& p) {
  std::vector<std::string> v;
  // Pages whose recording cannot be read are skipped rather than failing the list.
  for (const auto& m : p->aMeta) {
    prn::PageRecording page;
    if (!prn::readPage(rt::hostPath(m), page)) continue;
    // Keeps everything after the second comma of each dumped line, so "A,B,Primera linea" gives
    // "Primera linea".
    for (auto& line : prn::dumpPage(page)) v.push_back(line.substr(line.find(',', line.find(',') + 1) + 1));
  }
  return v;
}

}  // namespace

TEST_F(PrintTest, LinesInCentimetresPixelsOrNothing) {
  auto p = rb::printBegin("Lineas", false, true);
  rb::pageBegin();
  auto pen = kit::TPen::New(kit::PS_SOLID, 2, 0);
  EXPECT_TRUE(rb::linea(1, 1, 1, 5, p, pen, 1, false));
  EXPECT_TRUE(rb::linea(10, 10, 100, 100, p, pen, 2, true));
  // Units 1 and 2 draw a line; any other unit value returns false.
  EXPECT_FALSE(rb::linea(1, 1, 2, 2, p, pen, 3, false)) << "units 3 draws nothing";
  // The text-report steps by name on the printer of the page command.
  EXPECT_TRUE(call("PONELAFONT", {Value("|*#CHR(27)+CHR(69)FNT|")}).isObject());
  call("PINTALINEA", {Value("\xC4"), Value(1.0)});
  call("LINEAINF", {Value(1.0), Value(1.0), Value(1.0), Value(3.0)});
  call("PONEWIND", {Value::array({Value("texto")}), Value(0), Value(10)});
  rb::pageEnd();
  // ACTIVAFONT and ACTIVAPEN still return objects after the page is closed when handed the printer
  // directly.
  EXPECT_TRUE(call("ACTIVAFONT", {Value("Arial"), Value(0), Value(-20), Value(rt::ObjectPtr(p)), Value(true)}).isObject());
  EXPECT_TRUE(call("ACTIVAPEN", {Value(rt::ObjectPtr(p))}).isObject());
  p->End();
}

TEST_F(PrintTest, PrinterNamesArePaddedAndStillSelectTheirPrinter) {
  auto names = rb::aGetPrinters();
  ASSERT_GE(names.size(), 3u);
  // Every name is padded to 32 characters, and the padded name of queue 2 still selects it as the
  // model.
  for (auto& n : names) EXPECT_EQ(n.size(), 32u);
  EXPECT_EQ(names[0].substr(0, 9), "Epson_LX ");
  auto p = rb::printBegin("Uno", false, true, Value(names[1]));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetModel(), "Laser");
  p->End();
}

TEST_F(PrintTest, TextReportGoesToThePreviewThroughTheNamedPrinter) {
  inMainLoop([&] {
    rt::declarePublic("ACODIGOS",
                      eval("{{\"CHR(27)+CHR(69)\", \"FNT\"}, {\"CHR(13)+CHR(10)\", \"CNT\"}, {\"CHR(12)\", \"CNT\"}}"));
    rt::declarePublic("ANCHO", Value(80));
    rt::declarePublic("lParmImpNr", Value(""));
    // The literal is split after "\x1B" so the hex escape does not swallow the following E.
    // Together they form the CHR(27)+CHR(69) code listed in ACODIGOS, which is removed from the
    // printed text.
    write("A.TXT", "\x1B" "EPrimera linea\r\n\xDA\xC4\xBF\r\n\fSegunda hoja\r\n");
    // lParmImpNr is empty, so only the info message appears and no preview is made.
    call("PRT_CLOSE", {Value(80), Value(true), Value("A.TXT"), Value("Titulo")});
    ASSERT_EQ(p.count("info"), 1u) << "no printer chosen";
    EXPECT_EQ(p.asked[0].text, rt::W("Debe seleccionar Impresora Normal por [Otros - Instalación Periféricos]"));
    EXPECT_TRUE(rb::livePreviews().empty());

    rt::setVar("lParmImpNr", Value("Laser"));
    rt::declarePublic("OINFBMP", Value());
    call("PRINTLEAME", {Value("A.TXT")});
    pump();
    auto live = rb::livePreviews();
    ASSERT_EQ(live.size(), 1u);
    auto dev = live[0]->oDevice;
    // The form feed splits A.TXT into two pages, and only its two text lines appear in the page
    // texts.
    ASSERT_EQ(dev->aMeta.size(), 2u);
    EXPECT_EQ(pageTexts(dev), (std::vector<std::string>{"Primera linea", "Segunda hoja"}));
    // A screenshot is saved only when RB_SCREENSHOT_DIR is set.
    if (const char* shots = std::getenv("RB_SCREENSHOT_DIR"))
      kit::SaveWindowPng(live[0]->oWnd->hWnd, std::string(shots) + "/informe_texto.png");
  });
}

TEST_F(PrintTest, PdfThroughTheMarkedPrinterObjectAndItsPreview) {
  inMainLoop([&] {
    auto pv = document("Listado de prueba", 2);
    ASSERT_TRUE(pv);
    // fCamImpre switches the preview's device to PDF output with autosave on, while the current
    // printer stays the first queue.
    ASSERT_TRUE(rb::fCamImpre(pv->oDevice));
    EXPECT_EQ(*kit::RegQueryValue("HKEY_CURRENT_USER", "SoftWare\\PDFPrinter\\Program", "UseAutosave"), "1");
    EXPECT_EQ(prn::CurrentPrinter().name, "Epson_LX") << "the current printer stays";
    // Printing the preview writes "<dir>/Listado de prueba.pdf" with both pages, and exactly one
    // OPEN request goes to the shell for the last PDF file.
    ASSERT_TRUE(pv->PrintPrv(nullptr, 1));
    std::string file = dir + "/Listado de prueba.pdf";
    ASSERT_TRUE(exists("Listado de prueba.pdf"));
    std::string text = pdfText(file);
    EXPECT_NE(text.find("Pagina numero 1"), std::string::npos);
    EXPECT_NE(text.find("Pagina numero 2"), std::string::npos);
    ASSERT_EQ(shell.size(), 1u);
    EXPECT_EQ(shell[0], "OPEN " + prn::LastPdfFile());
    // restauraImpres clears the PDF folder and returns the device to a non-PDF printer.
    rb::restauraImpres(pv->oDevice);
    EXPECT_EQ(prn::PdfFolder(), "");
    EXPECT_FALSE(prn::PrinterOf(pv->oDevice->hDC).pdf);
  });
}

TEST_F(PrintTest, Rep2PdfWritesEveryPageIntoTheChosenFolder) {
  inMainLoop([&] {
    auto pv = document("Informe/de:prueba", 3);
    ASSERT_TRUE(pv);
    std::filesystem::create_directory(dir + "/salida");
    // The chooser must be asked for a directory with this title. Its answer decides where the file
    // goes.
    kit::SetChooserHook([this](const std::string& kind, const std::string& title) -> std::optional<std::string> {
      EXPECT_EQ(kind, "DIR");
      EXPECT_EQ(title, "Elija Directorio para PDF");
      return dir + "/salida";
    });
    std::string file = rb::rep2Pdf(pv->oDevice);
    ASSERT_FALSE(file.empty());
    // Although the title holds "/" and ":", the file lands directly inside the chosen folder, with
    // all three pages and an info message naming it.
    EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(dir + "/salida"));
    std::string text = pdfText(file);
    for (int i = 1; i <= 3; ++i) EXPECT_NE(text.find("Pagina numero " + std::to_string(i)), std::string::npos) << i;
    ASSERT_EQ(p.count("info"), 1u);
    EXPECT_NE(p.asked.back().text.find(file), std::string::npos);

    // A folder that cannot be written: the message and no file.
    write("nocarpeta", "x");
    kit::SetChooserHook([this](const std::string&, const std::string&) -> std::optional<std::string> {
      return dir + "/nocarpeta";
    });
    p.clear();
    EXPECT_EQ(rb::rep2Pdf(pv->oDevice), "");
    EXPECT_EQ(p.count("stop"), 1u);
    // Cancelled: nothing.
    kit::SetChooserHook([](const std::string&, const std::string&) -> std::optional<std::string> { return ""; });
    p.clear();
    EXPECT_EQ(rb::rep2Pdf(pv->oDevice), "");
    EXPECT_TRUE(p.asked.empty());
  });
}

TEST_F(PrintTest, RawCopyPrintsEachPreviewsOwnDocument) {
  inMainLoop([&] {
    write("uno.prn", "documento uno\r\n");
    write("dos.prn", "documento dos\r\n");
    auto a = document("uno.prn", 1);
    auto b = document("dos.prn", 1);
    ASSERT_TRUE(a && b && a != b);
    rt::declarePublic("LESFACNOR", Value(true));
    rt::setVar("LIMPRIMIO", Value(false));
    // A raw copy sends the preview's own .prn file to LPT1.PRN and sets LIMPRIMIO.
    a->PrintP16(nullptr, 1);
    EXPECT_EQ(read("LPT1.PRN"), "documento uno\r\n") << "not the last opened preview's";
    EXPECT_TRUE(rt::getVar("LIMPRIMIO").asBool());
    b->PrintP16(nullptr, 1);
    EXPECT_EQ(read("LPT1.PRN"), "documento dos\r\n");

    rt::setVar("LIMPRIMIO", Value(false));
    std::filesystem::remove(dir + "/uno.prn");
    // With its file gone, the copy leaves LIMPRIMIO false and a stop message names the missing
    // file.
    a->PrintP16(nullptr, 1);
    EXPECT_FALSE(rt::getVar("LIMPRIMIO").asBool());
    ASSERT_EQ(p.count("stop"), 1u);
    EXPECT_NE(p.asked.back().text.find("uno.prn"), std::string::npos);
  });
}

TEST_F(PrintTest, MiPrintPageRefusesAnImpossibleRangeLikeThePreview) {
  inMainLoop([&] {
    auto pv = document("Rango", 3);
    ASSERT_TRUE(pv);
    int asked = 0;
    rb::setPrintDialogHook([&](rb::TMultiPreview&, const std::vector<bool>&) -> std::optional<rb::PrintChoice> {
      ++asked;
      // The hook answers once with a choice that the routine must refuse.
      return rb::PrintChoice{5, 3, 2, 1};
    });
    std::filesystem::create_directory(dir + "/pdf");
    // The PDF folder stays empty, which shows that nothing was printed; the copies also stay 1.
    prn::SetPdfFolder(dir + "/pdf");
    call("MIPRINTPAGE", {Value(rt::ObjectPtr(pv))});
    rb::setPrintDialogHook(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/pdf")) << "nothing printed";
    EXPECT_EQ(pv->oDevice->GetCopies(), 1);
  });
}

// PRT_CLOSE lays the text out as the start action of a report: its progress dialog counts the
// pages while they are laid out, and its cancel button stops the layout; the pages so far are
// previewed.
TEST_F(PrintTest, TextReportRunsThroughTheReportWithPageCountAndCancel) {
  std::vector<std::string> counted;
  // ESPIA runs each time the first ACODIGOS code is evaluated. It records the text of dialog
  // control 101 once per new value, or "sin dialogo" once when there is no dialog. When the page
  // reaches "2" it sends a click on control 2 of the dialog.
  rt::registerFunction("ESPIA", [&counted](rt::Args) {
    auto r = rb::currentReport();
    if (!r || !r->oRptWnd || !r->oRptWnd->hWnd) {
      if (counted.empty() || counted.back() != "sin dialogo") counted.push_back("sin dialogo");
      return Value("");
    }
    kit::HWND dlg = r->oRptWnd->hWnd;
    std::string page = kit::GetWindowText(kit::GetDlgItem(dlg, 101));
    if (!counted.empty() && counted.back() == page) return Value("");
    counted.push_back(page);
    if (page == "2") kit::SendMessage(dlg, kit::WM_COMMAND, kit::MAKELONG(2, kit::BN_CLICKED), kit::GetDlgItem(dlg, 2));
    return Value("");
  });
  inMainLoop([&] {
    rt::declarePublic("ACODIGOS", eval("{{\"ESPIA()+CHR(27)+CHR(69)\", \"FNT\"}, {\"CHR(13)+CHR(10)\", \"CNT\"}, "
                                       "{\"CHR(12)\", \"CNT\"}}"));
    rt::declarePublic("ANCHO", Value(80));
    rt::declarePublic("lParmImpNr", Value("Laser"));
    rt::declarePublic("OINFBMP", Value());
    std::string filler;
    // The filler lengthens the second page, and the third page's text after the last form feed
    // must never be laid out.
    for (int i = 0; i < 200; ++i) filler += "relleno de la segunda hoja " + std::to_string(i) + "\r\n";
    write("B.TXT", "\x1B" "EPrimera hoja\r\n\f\x1B" "ESegunda hoja\r\n" + filler + "\fTercera hoja\r\n");
    // PRT_CLOSE still answers true when the layout was cancelled, and the two pages laid out so
    // far are previewed.
    EXPECT_TRUE(call("PRT_CLOSE", {Value(80), Value(true), Value("B.TXT"), Value("Titulo")}).asBool());
    pump();
    EXPECT_EQ(counted, (std::vector<std::string>{"1", "2"}));
    auto live = rb::livePreviews();
    ASSERT_EQ(live.size(), 1u);
    auto texts = pageTexts(live[0]->oDevice);
    EXPECT_EQ(live[0]->oDevice->aMeta.size(), 2u);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Segunda hoja"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Tercera hoja"), texts.end()) << "cancelled before it";
  });
}

// PONEBMP draws the page picture the script asked for on the printer of the page command;
// SAYREPORT lays a file out there, and answers .F. without a printer or a readable file.
TEST_F(PrintTest, PoneBmpAndSayReportOnThePrinterOfThePageCommand) {
  // An 8x8 red picture is saved as LOGO.PNG for OINFBMP to draw.
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(QString::fromStdString(dir + "/LOGO.PNG")));
  rt::declarePublic("ACODIGOS", eval("{{\"CHR(12)\", \"CNT\"}}"));
  rt::declarePublic("ANCHO", Value(80));
  rt::declarePublic("OINFBMP", eval("TPUBLIC()"));
  for (const char* line : {"OINFBMP:lUsaBmp := .T.", "OINFBMP:cElBmp := 'LOGO.PNG'", "OINFBMP:nRowBmp := 10",
                           "OINFBMP:nColBmp := 10", "OINFBMP:nWidBmp := 100", "OINFBMP:nHeiBmp := 100"})
    eval(line);
  write("C.TXT", "Hoja con logo\r\n");
  // SAYREPORT answers false when no printer has been started.
  EXPECT_FALSE(call("SAYREPORT", {Value(80), Value("C.TXT")}).asBool()) << "no printer";
  // Counts the image commands in one recorded page, or gives 0 when the page cannot be read.
  auto images = [](const std::string& file) {
    prn::PageRecording page;
    int n = 0;
    if (prn::readPage(rt::hostPath(file), page))
      for (auto& c : page.commands) n += c.op == prn::OpImage;
    return n;
  };
  auto p = rb::printBegin("Logo", false, true);
  rb::pageBegin();
  call("PONEBMP");
  rb::pageEnd();
  rb::pageBegin();
  eval("OINFBMP:lUsaBmp := .F.");
  call("PONEBMP");
  rb::pageEnd();
  rb::pageBegin();
  // A missing file gives false, and the readable file is then laid out on the same third page.
  EXPECT_FALSE(call("SAYREPORT", {Value(80), Value("FALTA.TXT")}).asBool());
  EXPECT_TRUE(call("SAYREPORT", {Value(80), Value("C.TXT")}).asBool());
  rb::pageEnd();
  ASSERT_EQ(p->aMeta.size(), 3u);
  EXPECT_EQ(images(p->aMeta[0]), 1);
  EXPECT_EQ(images(p->aMeta[1]), 0) << "lUsaBmp off";
  auto texts = pageTexts(p);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Hoja con logo"), texts.end());
  p->End();
}

// The variables the calling script provides for text reports: each missing one is reported as
// a run-time error where it is read (PRINTLEAME before it prints, SAYREPORT before it lays out).
TEST_F(PrintTest, AMissingTextReportVariableIsARunTimeError) {
  std::vector<int> exits;
  // Exit codes are collected instead of ending the program, so each case can check for code 1.
  rb::setProgramExit([&](int code) { exits.push_back(code); });
  write("C.TXT", "Hoja\r\n");
  auto sayReport = [this] {
    auto printer = rb::printBegin("Hoja", false, true);
    rb::pageBegin();
    call("SAYREPORT", {Value(80), Value("C.TXT")});
    rb::pageEnd();
    printer->End();
  };
  auto printLeame = [this] { call("PRINTLEAME", {Value("C.TXT")}); };
  struct Case {
    const char* missing;
    std::function<void()> run;
  } cases[] = {
      {"OINFBMP", printLeame},
      {"LPARMIMPNR", printLeame},
      {"OINFBMP", sayReport},
      {"ACODIGOS", sayReport},
  };
  // Each case declares all four variables afresh, releases only the one under test and answers
  // Quit to the error. It expects one BASE/1003 error naming that variable and one exit with code
  // 1.
  for (auto& c : cases) {
    rt::declarePublic("ACODIGOS", eval("{{\"CHR(12)\", \"CNT\"}}"));
    rt::declarePublic("ANCHO", Value(80));
    rt::declarePublic("lParmImpNr", Value(""));  // PRINTLEAME then prints nothing
    rt::declarePublic("OINFBMP", eval("TPUBLIC()"));
    eval("OINFBMP:lUsaBmp := .F.");
    rt::releaseVar(c.missing);
    p.clear();
    p.answers = {int(rb::ErrorChoice::Quit)};
    exits.clear();
    c.run();
    ASSERT_EQ(p.count("error"), 1u) << c.missing;
    for (auto& a : p.asked) {
      if (a.kind == "error") {
        EXPECT_EQ(a.text, std::string("Error BASE/1003  Variable does not exist: ") + c.missing);
      }
    }
    EXPECT_EQ(exits, std::vector<int>{1}) << c.missing;
  }
}
