/*
 * Times one iteration: open a fresh frame, declare private BX as 1, then read BX back.
 */
#include <benchmark/benchmark.h>

#include "rt/runtime.h"

static void BM_PrivateDeclare(benchmark::State& state) {
  for (auto _ : state) {
    rt::FrameGuard f("BENCH");
    rt::declarePrivate("BX", rt::Value(1));
    benchmark::DoNotOptimize(rt::getVar("BX"));
  }
}
BENCHMARK(BM_PrivateDeclare);
BENCHMARK_MAIN();
