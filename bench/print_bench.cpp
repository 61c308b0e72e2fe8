// Printing: a 10,000-row report with two group levels recorded for the preview, its pages
// written to PDF, the densest page loaded and painted at 100 % (96 dpi letter, 816 x 1056),
// and the preview's resident memory while paging through every page against a 10-page report.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <fstream>

#include "kit/services.h"
#include "kit/window.h"
#include "print/printers.h"
#include "printing/preview.h"
#include "report_fixture.h"
#include "rt/runtime.h"

namespace {

// Runs its registrations only on the first call, so every benchmark can call it first. The
// printers are reset after an empty list of queues is installed.
void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  kit::Init();
  rt::registerStdlib();
  rb::registerPrintingFunctions();
  rb::setReportQuietForTests(true);
  prn::SetQueuesForTests(std::vector<prn::PrinterInfo>{});
  prn::ResetPrinting();
}

// Finds the line that starts with "VmRSS:" and reads the number after it. atol skips the spaces
// after the six-character prefix and stops at " kB", so "VmRSS:   51234 kB" gives 51234. Returns 0
// when the file can't be read or has no such line.
long rssKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

void BM_Record10kRows(benchmark::State& st) {
  setUp();
  auto rows = rbtool::expenses(10000);
  size_t pages = 0;
  for (auto _ : st) {
    // The page count is the number of recorded page files, and 0 if no device came back. It keeps
    // only the last iteration's value.
    auto dev = rbtool::runExpenseReport(rows);
    pages = dev ? dev->aMeta.size() : 0;
    // Closing the device is left out of the timing, so only recording is measured.
    st.PauseTiming();
    if (dev) dev->End();
    st.ResumeTiming();
  }
  st.counters["pages"] = double(pages);
}
BENCHMARK(BM_Record10kRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PagesToPdf(benchmark::State& st) {
  setUp();
  QTemporaryDir tmp;
  prn::SetPdfFolder(tmp.path().toStdString());
  // The report is recorded once, outside the loop. Each iteration times only reading every page
  // file back and printing it between StartDoc and EndDoc.
  auto dev = rbtool::runExpenseReport(rbtool::expenses(10000));
  for (auto _ : st) {
    kit::HDC dc = dev->hDC;
    prn::StartDoc(dc, "Egresos");
    for (auto& f : dev->aMeta) {
      prn::PageRecording page;
      prn::readPage(f, page);
      prn::PrintRecordedPage(dc, page);
    }
    prn::EndDoc(dc);
  }
  st.counters["pages"] = double(dev->aMeta.size());
  // The size of the last PDF in whole kilobytes. Integer division drops the remainder, so 2047
  // bytes gives 1.
  st.counters["pdf_kb"] = double(QFileInfo(QString::fromStdString(prn::LastPdfFile())).size() / 1024);
  dev->End();
}
BENCHMARK(BM_PagesToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DensestPageAt96Dpi(benchmark::State& st) {
  setUp();
  auto dev = rbtool::runExpenseReport(rbtool::expenses(2000));
  std::string densest;
  // Starting at -1 lets even an empty first file be taken. On equal sizes the first file is kept,
  // and the largest file is treated as the densest page.
  qint64 best = -1;
  for (auto& f : dev->aMeta)
    if (QFileInfo(QString::fromStdString(f)).size() > best) best = QFileInfo(QString::fromStdString(f)).size(), densest = f;
  QImage img(816, 1056, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : st) {
    prn::PageRecording page;
    prn::readPage(densest, page);
    // The image is cleared on each iteration. The painter is made inside the loop, so it ends
    // before the next fill.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the recording's device resolution onto the 816 x 1056 image. For example, a width of
    // 2448 device units would give a factor of 816 / 2448 = 1/3.
    p.scale(816.0 / page.geometry.horzRes(), 1056.0 / page.geometry.vertRes());
    prn::playPage(page, &p);
  }
  st.counters["page_kb"] = double(best / 1024);
  dev->End();
}
BENCHMARK(BM_DensestPageAt96Dpi)->Unit(benchmark::kMillisecond);

// Returns how much resident memory grew, in kB, while paging from the first page to the last. The
// preview is taken as the newest entry in livePreviews after rPreview.
long pageThroughKb(int rows) {
  auto dev = rbtool::runExpenseReport(rbtool::expenses(rows));
  rb::rPreview(dev);
  auto pv = rb::livePreviews().back();
  pv->Zoom(true);
  long before = rssKb();
  int n = int(dev->aMeta.size());
  // The first page is already shown, so n pages take n - 1 NextPage calls.
  for (int i = 1; i < n; ++i) {
    pv->NextPage();
    // Each page is painted and its events handled before the next step, so its memory is counted.
    kit::UpdateWindow(pv->oMeta1->hWnd);
    QApplication::processEvents();
  }
  long grown = rssKb() - before;
  pv->End();
  return grown;
}

void BM_PreviewMemory(benchmark::State& st) {
  setUp();
  long small = 0, large = 0;
  for (auto _ : st) {
    // The 600-row report is the small case that the first counter names as 10 pages.
    small = pageThroughKb(600);
    large = pageThroughKb(10000);
  }
  st.counters["rss_growth_10_pages_kb"] = double(small);
  st.counters["rss_growth_all_pages_kb"] = double(large);
}
BENCHMARK(BM_PreviewMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
