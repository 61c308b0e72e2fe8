// The list-box tree with the assignments' sizes: 5,000 middle nodes and 20,000 leaves under
// one top node. Goals: rows rebuilt, top node opened and painted offscreen in under 200 ms;
// opening one node in under 10 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include "controls/dialog.h"
#include "controls/treeview.h"

using namespace rb;
using rt::Value;

namespace {

// An offscreen dialog with a tree: one top node with middles children, each holding leaves /
// middles leaves (integer division, 20000 / 2000 = 10, 20000 / 5000 = 4).
struct Scene {
  TDialogPtr dlg;
  TTreeViewPtr tree;
  TTreeLinkPtr top;
  Scene(int middles, int leaves) {
    // Set before kit::Init so that the widgets come up offscreen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kit::Init();
    dlg = TDialog::New(0, 0, 0, 0, "Arbol", "", Value(), false, Value(), Value(), Value(), nullptr, nullptr, true, Value(),
                       nullptr, Value(), 600, 420);
    dlg->ActivateDlg({}, {}, {}, false, {}, false, {});
    // The tree takes 21 positional arguments; slots not set stay empty Values.
    std::vector<Value> a(21);
    a[0] = Value(78), a[1] = Value(1), a[2] = Value(468), a[3] = Value(321), a[4] = Value(rt::ObjectPtr(dlg));
    a[5] = Value::array({Value("Mn_Audit1"), Value("mn_FoldClose"), Value("mn_FoldOpen"), Value("mn_Vehic1"), Value("mn_Trabaj2")});
    a[11] = Value(8388608), a[12] = Value(16777215), a[13] = Value(rt::ObjectPtr(kit::TFont::New("Courier New", 0, -11)));
    a[16] = Value(true), a[17] = Value(3);
    tree = TTreeView::New(rt::Args(a));
    top = tree->GetRoot()->AddLastChild("Conductores por Veh\xEDculo", 3, 2, true);
    for (int m = 0; m < middles; ++m) {
      auto node = top->AddLastChild("ABC-" + std::to_string(1000 + m) + " -  MARCA", 4, 4);
      for (int l = 0; l < leaves / middles; ++l) node->AddLastChild("1234567890     -  UN CONDUCTOR", 0, 5);
    }
  }
  ~Scene() { dlg->End(); }
};

void BM_TreeBuildShow(benchmark::State& state) {
  Scene s(int(state.range(0)), 20000);
  // Each iteration rebuilds the rows, collapses them, opens the top node and grabs the widget so
  // that painting is included.
  for (auto _ : state) {
    s.tree->UpdateTV();
    s.tree->CloseAll();
    s.tree->Expand(0, 1);
    benchmark::DoNotOptimize(kit::WidgetOf(s.tree->hWnd)->grab());
  }
}
BENCHMARK(BM_TreeBuildShow)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_TreeOpenNode(benchmark::State& state) {
  Scene s(5000, 20000);
  s.tree->UpdateTV();
  s.tree->CloseAll();
  s.tree->Expand(0, 1);
  for (auto _ : state) {
    // Only the opening is timed; the collapse runs with the clock paused so that every iteration
    // starts from the same state.
    s.tree->Expand(2500, 1);
    state.PauseTiming();
    s.tree->Expand(2500, 0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TreeOpenNode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
