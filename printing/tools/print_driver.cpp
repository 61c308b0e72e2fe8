// Runs the fixture report into the preview. With --shots <folder> it saves the preview with
// one page, two pages, zoom factor 1 and factor 5 as PNG files and ends; otherwise the preview
// stays until it is closed. Not shipped.
#include <QApplication>
#include <QDir>
#include <chrono>
#include <cstring>
#include <thread>

#include "kit/screenshot.h"
#include "kit/window.h"
#include "controls/combobox.h"
#include "printing/preview.h"
#include "report_fixture.h"
#include "rt/runtime.h"

int main(int argc, char** argv) {
  kit::Init();
  rt::registerStdlib();
  rb::registerPrintingFunctions();
  rb::setReportQuietForTests(argc > 2 && std::strcmp(argv[1], "--shots") == 0);
  int rows = 90;
  auto dev = rbtool::runExpenseReport(rbtool::expenses(rows));
  if (!dev) return 1;
  rb::rPreview(dev);
  auto live = rb::livePreviews();
  if (live.empty()) return 1;
  auto pv = live.back();
  auto settle = [] {
    for (int i = 0; i < 20; ++i) QApplication::processEvents(), std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  if (argc > 2 && std::strcmp(argv[1], "--shots") == 0) {
    std::string dir = argv[2];
    QDir().mkpath(QString::fromStdString(dir));
    kit::MoveWindow(pv->oWnd->hWnd, 0, 0, 1000, 760);
    settle();
    pv->Zoom(true);  // one whole page
    settle();
    kit::SaveWindowPng(pv->oWnd->hWnd, dir + "/preview_one_page.png");
    pv->TwoPages(true);
    settle();
    kit::SaveWindowPng(pv->oWnd->hWnd, dir + "/preview_two_pages.png");
    pv->TwoPages(true);
    pv->Zoom(true);  // factor 1
    settle();
    kit::SaveWindowPng(pv->oWnd->hWnd, dir + "/preview_factor1.png");
    if (auto c = std::dynamic_pointer_cast<rb::TComboBox>(pv->oFactor)) c->Select(5);
    pv->nZFactor = 5;
    pv->SetFactor(rt::Value(5));
    settle();
    kit::SaveWindowPng(pv->oWnd->hWnd, dir + "/preview_factor5.png");
    pv->End();
    return 0;
  }
  while (!rb::livePreviews().empty()) {
    kit::SysRefresh();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}
