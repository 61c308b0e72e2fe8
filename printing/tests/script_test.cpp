// The printing names as report scripts reach them.
#include "fixture.h"
#include "rt/compile.h"
#include "rt/files.h"

namespace {

using rbtest::PrintingFixture;

// Runs script lines through the page commands: a printer that records one page with two texts,
// whose vertical resolution the script reads back. It then defines and runs a text-file report
// from the report commands, and finally builds a report with the class constructor itself.
TEST_F(PrintingFixture, ScriptsPrintThroughThePageCommandsAndTheReportCommands) {
  rt::declarePublic("OPRN");
  rt::declarePublic("ORPT");
  rt::declarePublic("NROW", rt::Value(0));
  const char* lines[] = {
      "OPRN := PRINTBEGIN('Guion', .F., .T.)",
      "PAGEBEGIN()",
      "OPRN:Say(100, 200, 'Hola desde el guion')",
      "OPRN:CmSay(2, 2, 'Dos centimetros')",
      "PAGEEND()",
      "NROW := OPRN:nVertRes()",
  };
  // The lines run in order; the Say calls need the page begun by PAGEBEGIN.
  for (auto l : lines) rt::evalText(l);
  auto p = rb::currentPrinter();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->aMeta.size(), 1u);
  auto dump = rbtest::dumpFile(p->aMeta[0]);
  ASSERT_EQ(dump.size(), 2u);
  EXPECT_NE(dump[0].find("Hola desde el guion"), std::string::npos);
  EXPECT_EQ(rt::getVar("NROW").asInt(), 6600);
  p->End();

  // A text-file report from the report commands.
  std::string file = dir("guion.txt");
  rt::declarePublic("CFILE", rt::Value(file));
  rt::declarePublic("NREC", rt::Value(0));
  const char* report[] = {
      "ORPT := RPTBEGIN({{|| 'Listado'}}, , , , , .F., , , .F., .F., CFILE)",
      "RPTADDCOLUMN({{|| 'Numero'}}, {{|| NREC}}, 8, '9999', .T.)",
      "RPTEND()",
      "ORPT:Activate(, {|| NREC < 3}, , , , , , , , , , , , )",
  };
  rt::declarePublic("BSKIP");
  rt::evalText(report[0]);
  rt::evalText(report[1]);
  rt::evalText(report[2]);
  // The skip action is set after RPTEND and before Activate. The while block stops at NREC 3, so
  // the totalled column sums 0 + 1 + 2.
  rt::evalText("ORPT:bSkip := {|n| NREC := NREC + n}");
  rt::evalText(report[3]);
  std::string out;
  ASSERT_TRUE(rt::readWholeFile(file, out));
  EXPECT_NE(out.find("Listado"), std::string::npos);
  EXPECT_NE(out.find("   3"), std::string::npos);  // 0 + 1 + 2

  // The class as scripts build it themselves.
  rt::evalText("ORPT := TREPORT():New({{|| 'Otro'}}, , , , , .F., , , .F., .F., CFILE)");
  auto r = rt::getVar("ORPT").as<rb::TReport>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->cName, file);  // no report name: the device's document name
  EXPECT_TRUE(r->lCreated);
  for (const char* n : {"OPRN", "ORPT", "NROW", "CFILE", "NREC", "BSKIP"}) rt::releaseVar(n);
}

// A script records one page, then opens a preview whose window title is the document name. It
// places a page view of that page inside the preview's window, then shows the preview and closes
// it, counting open previews along the way.
TEST_F(PrintingFixture, ScriptsBuildAPreviewAndAPageViewThemselves) {
  rt::declarePublic("OPRN");
  rt::declarePublic("OPRV");
  rt::declarePublic("OMETA");
  rt::evalText("OPRN := PRINTBEGIN('Vista del guion', .F., .T.)");
  rt::evalText("PAGEBEGIN()");
  rt::evalText("OPRN:Say(100, 200, 'Pagina del guion')");
  rt::evalText("PAGEEND()");
  rt::evalText("OPRV := TMULTIPREVIEW():New(OPRN)");
  auto pv = rt::getVar("OPRV").as<rb::TMultiPreview>();
  ASSERT_NE(pv, nullptr);
  ASSERT_TRUE(pv->oWnd && pv->oWnd->hWnd);
  EXPECT_EQ(kit::GetWindowText(pv->oWnd->hWnd), "Vista del guion");
  EXPECT_EQ(rt::evalText("OPRV:nPage").asInt(), 1);
  // A page view of the recorded page in the preview's window.
  rt::evalText("OMETA := TMETAFILE():New(10, 20, 200, 260, OPRN:aMeta[1], OPRV:oWnd)");
  auto m = rt::getVar("OMETA").as<rb::TMetaFile>();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->hWnd);
  EXPECT_EQ(kit::GetParent(m->hWnd), pv->oWnd->hWnd);
  // The view's caption is the recorded page's file name, the same entry the script passed as
  // OPRN:aMeta[1].
  EXPECT_EQ(m->cCaption, pv->oDevice->aMeta[0]);
  EXPECT_EQ(m->nWidth(), 200);
  rt::evalText("OPRV:Activate()");  // not modal: shown, then back here
  EXPECT_EQ(rb::openPreviews(), 1);
  rt::evalText("OPRV:End()");
  EXPECT_EQ(rb::openPreviews(), 0);
  for (const char* n : {"OPRN", "OPRV", "OMETA"}) rt::releaseVar(n);
}

}  // namespace
