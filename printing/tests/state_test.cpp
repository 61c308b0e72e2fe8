// resetPrintingState: every setting, hook and object the printing layer keeps between calls
// goes back to what a fresh start has.
#include <QFile>

#include "fixture.h"
#include "kit/services.h"
#include "printing/grawnd.h"
#include "printing/metafile.h"
#include "printing/rawport.h"

namespace {

using rbtest::PrintingFixture;
using rt::Value;

TEST_F(PrintingFixture, ResetPrintingStatePutsEverySettingHookAndObjectBack) {
  kit::RegSetValue("HKEY_CURRENT_USER", "Software\\Rodavantis\\Impresion", "LPT1", dir("no/such/folder/lpt1.prn"));

  // Changed state: preview settings and hooks, a current printer with a loaded page, a report
  // being defined, a chart menu hook and a raw port job that failed.
  rb::setMultiPreview(Value(false));
  rb::setMaxPrvWnd(3);
  bool wideAsked = false, printAsked = false;
  rb::setWideQuestionHook([&] { return wideAsked = true; });
  rb::setPrintDialogHook([&](rb::TMultiPreview&, const std::vector<bool>&) {
    printAsked = true;
    return std::optional<rb::PrintChoice>();
  });
  rb::setChartMenuHook([](const std::vector<chart::Chart::MenuItem>&) { return 0; });
  auto p = rb::printBegin("Listado", false, true);
  p->StartPage();
  p->Say(100, 100, "Hola");
  p->EndPage();
  ASSERT_EQ(p->aMeta.size(), 1u);
  std::string page = dir("copia.wmf");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(p->aMeta[0]), QString::fromStdString(page)));
  long long first = rb::wmf2emf(page);
  ASSERT_NE(first, 0);
  ASSERT_NE(rb::wmf2emf(page), first);
  auto report = rb::rptBegin(rt::Args(std::vector<Value>{}));  // held: the layer keeps only a weak pointer
  ASSERT_NE(rb::currentReport(), nullptr);
  EXPECT_FALSE(rb::printerPort().open());
  ASSERT_FALSE(rb::printerPort().error().empty());

  rb::resetPrintingState();

  EXPECT_TRUE(p->hDC == 0 && !p->lStarted) << "the current printer is ended";
  EXPECT_EQ(rb::currentPrinter(), nullptr);
  EXPECT_EQ(rb::currentReport(), nullptr);
  EXPECT_TRUE(rb::setMultiPreview());
  EXPECT_EQ(rb::setMaxPrvWnd(), 10);
  EXPECT_EQ(rb::openPreviews(), 0);
  EXPECT_TRUE(rb::livePreviews().empty());
  EXPECT_EQ(rb::locoSelf(), nullptr);
  EXPECT_EQ(rb::lastPreviewDocument(), " ");
  EXPECT_EQ(rb::emfPage(first), nullptr);
  EXPECT_EQ(rb::wmf2emf(page), first) << "page handles count from the start again";
  EXPECT_EQ(rb::openChartWindow(), nullptr);
  EXPECT_FALSE(rb::setChartMenuHook(nullptr)) << "no chart menu hook is left";
  EXPECT_FALSE(rb::setPrintDialogHook(nullptr)) << "no print dialog hook is left";
  EXPECT_FALSE(rb::setWideQuestionHook(nullptr)) << "no wide-report question hook is left";
  EXPECT_FALSE(wideAsked || printAsked);
  std::string error = "sin tocar";
  EXPECT_TRUE(rb::closePrinterPort(&error)) << "the failed job is forgotten";
  EXPECT_EQ(error, "");
  EXPECT_FALSE(rb::printerPort().isOpen());
}

}  // namespace
