// The expense register on a large data folder: the window opening with its first page drawn,
// the switch among the five orders, the save of a new expense (checks, append, write with its
// eight tag updates, unlock) with the browse re-synchronisation timed apart, and a seek in the
// current order landing the browse on the key with a repaint. Goals: 50 ms, 30 ms a switch,
// 5 ms median a save, 20 ms a seek.
//
// Usage: registers_bench [expenses] [incomes] [folder]   (defaults 1000000, 300000, /tmp).
// The program folder <folder>/registers_bench is built once (2,000 plates, 40 groups, ten
// years of movements) and reused on later runs.
#include <stdlib.h>
#include <time.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browse/xbrowse.h"
#include "controls/register.h"
#include "dbf/engine.h"
#include "dbf/functions.h"
#include "dbf/path.h"
#include "kit/screenshot.h"
#include "kit/window.h"
#include "registers/registers.h"
#include "registers/reportdlgs.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "rt/vars.h"
#include "shell_ui/look.h"
#include "shell_state/shell.h"
#include "shell_ui/startup.h"
#include "tables/bases.h"
#include "tables/dictionary.h"
#include "tables/loaders.h"
#include "tables/prompts.h"
#include "tables/tables.h"
#include "tables/varpubli.h"
#include "modal_wait.h"
#include "program_state.h"

using namespace rt::dbf;
using rt::Value;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// CPU time of this thread in ms: on a busy machine the window opening's wall time also
// holds the time other processes had the processor.
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::string plate(unsigned i) {
  char b[16];
  std::snprintf(b, sizeof b, "%c%c%c-%03u", 'A' + int(i % 26), 'A' + int(i / 26 % 26), 'A' + int(i / 676 % 26), i % 1000);
  return b;
}
std::string group(unsigned i) { return i == 0 ? "COMBUSTIBLE GASOLINA" : "GRUPO " + std::to_string(100 + i); }

long count(const char* file) {
  if (!rt::dbf::pathExists(file)) return 0;
  if (!engine().use(true, file, "CNT", 1, false)) return 0;
  long n = long(engine().currentWorkArea()->recCount());
  engine().close(0);
  return n;
}

// Fills a register table with n movements (exclusive, without its index), then builds its tags.
void fill(const char* file, const char* bag, long n, bool expense) {
  if (count(file) >= n) return;  // reused (the saves of earlier runs add a few)
  engine().use(true, file, "FILL", 0, false);
  WorkArea* w = engine().currentWorkArea();
  w->zap();
  unsigned s = 12345;
  for (long i = 0; i < n; ++i) {
    s = s * 1103515245u + 12345u;
    unsigned p = (s >> 8) % 2000u, g = (s >> 4) % 40u;
    Value date = Value::date(2015 + int(i * 10 / n), 1 + int(s % 12), 1 + int((s >> 3) % 28));
    w->append();
    w->fieldPut(1, date);
    w->fieldPut(2, Value(plate(p)));
    w->fieldPut(3, Value(group(g)));
    if (expense) {
      w->fieldPut(4, Value("SUB 1"));
      w->fieldPut(5, Value("MOVIMIENTO"));
      w->fieldPut(6, Value(1000 + int(i % 5000)));
      w->fieldPut(8, Value(12345.5));
      w->fieldPut(9, Value(g == 0 ? 10.0 : 0.0));
    } else {
      w->fieldPut(4, Value("INGRESO"));
      w->fieldPut(7, Value(50000.0));
    }
  }
  w->commit();
  w->orderListAdd(bag);
  w->reindex();
  engine().close(0);
}

void seed(long expenses, long incomes) {
  if (count("DATA\\DatVehic.dbf") != 2000) {
    engine().use(true, "DATA\\DatVehic.dbf", "V", 0, false);
    WorkArea* w = engine().currentWorkArea();
    w->zap();
    w->orderListAdd("DATA\\DatVehix.cdx");
    for (unsigned i = 0; i < 2000; ++i) {
      w->append();
      w->fieldPut(w->fieldPos("PLACA"), Value(plate(i)));
      w->fieldPut(w->fieldPos("MARCA"), Value("MARCA"));
    }
    w->commit();
    engine().close(0);
  }
  if (count("TipoEgre.dbf") != 80) {
    engine().use(true, "TipoEgre.dbf", "T", 0, false);
    WorkArea* w = engine().currentWorkArea();
    w->zap();
    w->orderListAdd("TipoEgrx.cdx");
    for (unsigned g = 0; g < 40; ++g)
      for (int sub = 0; sub < 2; ++sub) {
        w->append();
        w->fieldPut(w->fieldPos("GRUPO"), Value(group(g)));
        w->fieldPut(w->fieldPos("SUBGRUPO"), Value(sub ? "SUB 1" : ""));
        w->fieldPut(w->fieldPos("LGRUPO"), Value(sub == 0));
      }
    w->commit();
    engine().close(0);
  }
  fill("DATA\\DatEgre1.dbf", "DATA\\DatEgr1x.cdx", expenses, true);
  fill("DATA\\DatIngr1.dbf", "DATA\\DatIng1x.cdx", incomes, false);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void draw(rb::RegisterWindow& w) { kit::GrabWindow(w.browse->hWnd); }

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  long expenses = argc > 1 ? std::atol(argv[1]) : 1000000;
  long incomes = argc > 2 ? std::atol(argv[2]) : 300000;
  std::string dir = std::string(argc > 3 ? argv[3] : "/tmp") + "/registers_bench";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  benchkit::registerProgramLayers();
  rb::registerRegistersFunctions();
  rb::registerRegisterReportFunctions();  // the window's report page
  benchkit::programSettings();
  rb::varPublicas();
  rb::publiBases();
  rb::creaIniPathBmps();
  rb::ponePathsBmps();
  rb::ScriptedPrompts prompts;
  rb::setPrompts(&prompts);
  rb::writeDictionary("");  // shipped with the program
  rb::startTables();
  engine().closeAll();
  auto t = Clock::now();
  seed(expenses, incomes);
  std::printf("tables ready (%.0f ms): %ld expenses, %ld incomes, 2000 plates, 40 groups\n", ms(t, Clock::now()),
              expenses, incomes);

  Clock::time_point opened;
  double openedCpu = 0, openCpu = 0, againCpu = 0;
  double openMs = 0, worstSwitch = 0, resync = 0;
  std::vector<double> switches, saves, seeks;
  auto isRegisterWindow = [](const kit::ModalEvent& e) {
    rb::RegisterWindow* w = rb::openRegisterWindow();
    return w && w->wnd && w->wnd->hWnd == e.hWnd;
  };
  benchkit::whenShown(isRegisterWindow, [&] {
    rb::RegisterWindow* w = rb::openRegisterWindow();
    draw(*w);
    openMs = ms(opened, Clock::now());
    openCpu = cpuMs() - openedCpu;
    for (int round = 0; round < 3; ++round)
      for (int n : {2, 3, 4, 5, 1}) {
        auto a = Clock::now();
        w->changeOrder(n);
        draw(*w);
        double d = ms(a, Clock::now());
        switches.push_back(d);
        worstSwitch = std::max(worstSwitch, d);
      }
    // Saves of new expenses in the entry dialog, once its loop runs.
    benchkit::whenShown(
        [](const kit::ModalEvent& e) {
          rb::EntryDialog* d = rb::openEntryDialog();
          return d && d->dlg->hWnd == e.hWnd;
        },
        [&, w] {
          rb::EntryDialog* e = rb::openEntryDialog();
          for (int i = 0; i < 200; ++i) {
            rt::setVar("MGALONES", Value(5.0));
            rt::setVar("MKILOMETR", Value(1000 + i));
            auto a = Clock::now();
            e->save();
            saves.push_back(ms(a, Clock::now()));
          }
          auto a = Clock::now();
          for (int i = 0; i < 20; ++i) rb::estabilInc(Value(rt::ObjectPtr(w->browse)));
          resync = ms(a, Clock::now()) / 20;
          e->salir();
        });
    rb::editMovement(*w->kind, "N", w->alias, Value(rt::ObjectPtr(w->browse)));
    // Seeks in the current order, landing the browse on the key.
    struct Seek {
      int order;
      std::vector<std::string> keys;
    };
    std::vector<Seek> seekCases = {{3, {plate(17), plate(1500), plate(999), plate(42)}},
                                   {1, {"20170305", "20230101", "20150601", "20200229"}}};
    WorkArea* area = engine().area(engine().areaOf(w->alias));
    for (auto& s : seekCases) {
      w->changeOrder(s.order);
      for (auto& k : s.keys) {
        auto a = Clock::now();
        area->seek(Value(k), true, false);
        rb::estabilInc(Value(rt::ObjectPtr(w->browse)));
        draw(*w);
        seeks.push_back(ms(a, Clock::now()));
      }
    }
    w->salir();
  });
  openedCpu = cpuMs();
  opened = Clock::now();
  rb::openRegister(rb::expenseRegister());
  // Opened again: the process has drawn its first window.
  double againMs = 0;
  benchkit::whenShown(isRegisterWindow, [&] {
    rb::RegisterWindow* w = rb::openRegisterWindow();
    draw(*w);
    againMs = ms(opened, Clock::now());
    againCpu = cpuMs() - openedCpu;
    w->salir();
  });
  openedCpu = cpuMs();
  opened = Clock::now();
  rb::openRegister(rb::expenseRegister());
  {
    engine().use(true, "DATA\\DatEgre1.dbf", "KC", 1, true);
    WorkArea* w = engine().currentWorkArea();
    w->orderListAdd("DATA\\DatEgr1x.cdx");
    w->setOrder(1);
    auto a = Clock::now();
    long long keys = (long long)w->keyCount();
    std::printf("key count of one order     %8.2f ms (%lld keys)\n", ms(a, Clock::now()), keys);
    engine().close(0);
  }
  std::printf("window open + first page  %8.2f ms first in the process, %8.2f ms again (goal 50)\n", openMs, againMs);
  std::printf("  of which processor time  %8.2f ms first in the process, %8.2f ms again\n", openCpu, againCpu);
  std::printf("order switch              %8.2f ms median, %8.2f ms worst (goal 30)\n", median(switches), worstSwitch);
  std::printf("save of a new expense     %8.2f ms median, %8.2f ms worst (goal 5), browse resync alone %6.2f ms\n",
              median(saves), saves.empty() ? 0 : *std::max_element(saves.begin(), saves.end()), resync);
  std::printf("seek + land + repaint     %8.2f ms median, %8.2f ms worst (goal 20)\n", median(seeks),
              seeks.empty() ? 0 : *std::max_element(seeks.begin(), seeks.end()));
  rb::setPrompts(nullptr);
  return 0;
}
