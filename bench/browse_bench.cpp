// The browse over a large table: open and draw the first page, jump to the end, scroll
// 100 pages; each step timed with the drawing of the browse into an image (goal: under
// 20 ms a step offscreen). The same steps run over a small table before (warming Qt up)
// and after, to show that the memory the browse uses does not grow with the table.
//
// Usage: browse_bench [rows] [folder]   (defaults: 1000000, /tmp). Builds the tables once
// (big.dbf and small.dbf with a tag on PLACA) and reuses them on later runs.
#include <stdlib.h>

#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "browse/xbrowse.h"
#include "dbf/engine.h"
#include "dbf/functions.h"
#include "kit/screenshot.h"
#include "kit/winapi.h"
#include "rt/runtime.h"
#include "rt/settings.h"

using namespace rt::dbf;
using rt::Value;
using Clock = std::chrono::steady_clock;

namespace {

long rssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void build(const std::string& file, const std::string& bag, long n) {
  if (std::filesystem::exists(file) && std::filesystem::exists(bag)) return;
  std::vector<FieldInfo> f(3);
  f[0].name = "PLACA", f[0].type = 'C', f[0].len = 8;
  f[1].name = "MARCA", f[1].type = 'C', f[1].len = 20;
  f[2].name = "FECHA", f[2].type = 'D', f[2].len = 8;
  std::filesystem::remove(file);
  std::filesystem::remove(bag);
  engine().create(file, f);
  engine().use(true, file, "MK", 0, false);
  WorkArea* w = engine().currentWorkArea();
  unsigned s = 12345;
  for (long i = 0; i < n; ++i) {
    s = s * 1103515245u + 12345u;
    char placa[16];
    snprintf(placa, sizeof placa, "%c%07u", 'A' + int(s % 26), (s >> 8) % 10000000u);
    w->append();
    w->fieldPut(1, Value(placa));
    w->fieldPut(2, Value(i % 3 ? "RENAULT" : "MAZDA"));
    w->fieldPut(3, Value::date(2020 + int(i % 5), 1 + int(i % 12), 1 + int(i % 28)));
  }
  w->commit();
  w->orderCreate(bag, "Placa", "PLACA", nullptr, false, "!Deleted()", nullptr, false);
  engine().close(0);
}

struct Steps {
  double open = 0, end = 0, worstPage = 0, pages = 0;
  long rssGrowth = 0;
  int paints = 0;
};

Steps run(const std::string& file, kit::TWindowPtr wnd) {
  Steps st;
  long rss0 = rssKb();
  auto t0 = Clock::now();
  engine().use(true, file, "BIG", 1, false);
  WorkArea* w = engine().currentWorkArea();
  w->setOrder(1);
  w->goTop();
  auto b = rb::TXBrowse::New(0, 0, 600, 400, wnd);
  b->AddCol("Placa", Value("PLACA"), 90);
  b->AddCol("Marca", Value("MARCA"), 160);
  b->AddCol("Fecha", Value("FECHA"), 90);
  b->nLen = w->eof() ? 0 : (long long)w->keyCount();  // the program's ORDKEYCOUNT
  auto tc = Clock::now();
  b->Refresh();
  auto tr = Clock::now();
  kit::GrabWindow(b->hWnd);
  auto t1 = Clock::now();
  if (getenv("BROWSE_BENCH_DETAIL")) std::printf("  open+create+count %.2f  refresh %.2f  draw %.2f\n", ms(t0, tc), ms(tc, tr), ms(tr, t1));
  st.open = ms(t0, t1);
  b->GoBottom();
  kit::GrabWindow(b->hWnd);
  auto t2 = Clock::now();
  st.end = ms(t1, t2);
  b->GoTop();
  for (int i = 0; i < 100; ++i) {
    auto a = Clock::now();
    b->PageDown();
    kit::GrabWindow(b->hWnd);
    auto z = Clock::now();
    st.worstPage = std::max(st.worstPage, ms(a, z));
    st.pages += ms(a, z);
  }
  st.rssGrowth = rssKb() - rss0;
  st.paints = b->nPaints;
  kit::DestroyWindow(b->hWnd);
  engine().close(0);
  return st;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  std::string dir = std::string(argc > 2 ? argv[2] : "/tmp") + "/browse_bench";
  std::filesystem::create_directories(dir);
  kit::Init();
  rt::registerStdlib();
  registerDbfFunctions();
  rt::settings().deleted = true;
  auto t = Clock::now();
  build(dir + "/big.dbf", dir + "/big.cdx", n);
  build(dir + "/small.dbf", dir + "/small.cdx", 10000);
  std::printf("tables ready (%.0f ms): %ld rows and 10000 rows\n", ms(t, Clock::now()), n);
  auto wnd = kit::TWindow::New(0, 0, 420, 620, "Bench");
  wnd->Show();
  for (const char* name : {"small", "big", "small"}) {
    Steps s = run(dir + "/" + name + ".dbf", wnd);
    std::printf("%-5s open + first page %7.2f ms | jump to end %7.2f ms | 100 pages %8.2f ms (worst page %6.2f ms) | RSS growth %ld kB | %d paints\n",
                name, s.open, s.end, s.pages, s.worstPage, s.rssGrowth, s.paints);
  }
  return 0;
}
