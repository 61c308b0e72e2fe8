// Opening a dialog of 40 controls from a resource (created and shown offscreen); goal: under 50 ms.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "kit/dialog.h"

using namespace kit;

static std::string fortyControls() {
  // Each of the 10 rows adds a label, an edit, a combo box and a button, giving 40 controls. Rows
  // start at y = 8 and are 22 units apart.
  std::string s = "DLG_BENCH DIALOG 0, 0, 300, 260\nSTYLE WS_POPUP | DS_MODALFRAME | WS_CAPTION | WS_SYSMENU\n"
                  "CAPTION \"Cuarenta controles\"\nFONT 8, \"MS Sans Serif\"\nBEGIN\n";
  for (int i = 0; i < 10; ++i) {
    std::string y = std::to_string(8 + i * 22);
    // The edit, combo and button take 100+4i, 101+4i and 102+4i, and labels use -1, so no two
    // controls share an id.
    std::string id = std::to_string(100 + i * 4);
    s += "  LTEXT \"Campo " + std::to_string(i) + ":\", -1, 8, " + y + ", 40, 8\n";
    s += "  EDITTEXT " + id + ", 50, " + y + ", 80, 12\n";
    s += "  COMBOBOX " + std::to_string(101 + i * 4) + ", 140, " + y + ", 80, 60, CBS_DROPDOWNLIST\n";
    s += "  PUSHBUTTON \"&Buscar\", " + std::to_string(102 + i * 4) + ", 230, " + y + ", 50, 14\n";
  }
  return s + "END\n";
}

static void BM_OpenDialog40(benchmark::State& state) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Init and the resource text are set up once, outside the timed loop.
  Init();
  std::string text = fortyControls();
  for (auto _ : state) {
    HWND h = CreateDialogIndirect(text, 0, nullptr);
    ShowWindow(h, SW_SHOW);
    // Processing events after showing lets the show finish, and processing again after
    // DestroyWindow makes each iteration include the teardown.
    QApplication::processEvents();
    benchmark::DoNotOptimize(h);
    DestroyWindow(h);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_OpenDialog40)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
