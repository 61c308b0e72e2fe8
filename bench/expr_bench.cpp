// Index-key evaluation speed: compiled key texts over an in-memory record.
#include <benchmark/benchmark.h>

#include <cstring>

#include "rt/runtime.h"

namespace {

// One record of a fixed layout: PLACA C7, TIP_EGR C2, FECH_EGR D, VALOR N(12,2).
class RecordHost : public rt::FieldHost {
 public:
  // Seven characters plus the terminator; fieldGet hands out exactly the 7 characters.
  char placa[8] = "ABC1234";
  char tip[3] = "02";
  rt::Value fecha = rt::Value::date(2024, 3, 5);
  // Every area question answers 1, and only the alias "EGRESOS" maps to it, so compiled keys read
  // their fields from this one record.
  int currentArea() override { return 1; }
  int selectArea(int) override { return 1; }
  int areaOfAlias(std::string_view a) override { return a == "EGRESOS" ? 1 : 0; }
  uint64_t areaStamp(int) override { return 1; }
  // Positions 1 to 3 match the cases in fieldGet; any other name gives 0.
  int fieldPos(int, std::string_view n) override {
    if (n == "PLACA") return 1;
    if (n == "TIP_EGR") return 2;
    if (n == "FECH_EGR") return 3;
    return 0;
  }
  rt::Value fieldGet(int, int pos) override {
    switch (pos) {
      case 1: return rt::Value(std::string_view(placa, 7));
      case 2: return rt::Value(std::string_view(tip, 2));
      case 3: return fecha;
    }
    return rt::Value();
  }
  // Writes are accepted and discarded.
  void fieldPut(int, int, const rt::Value&) override {}
};

void evalKey(benchmark::State& state, const char* text) {
  rt::registerStdlib();
  RecordHost host;
  // The host is installed before compiling and cleared after the loop, so field names resolve
  // against this record.
  rt::setFieldHost(&host);
  rt::BlockPtr key = rt::compile(text);
  // The day number starts at 2024-03-05 and rises by one each iteration, so every call formats a
  // different date.
  int32_t jd = host.fecha.asDate().jd;
  for (auto _ : state) {
    host.fecha = rt::Value(rt::Date{++jd});
    rt::Value v = key->call(rt::Args());
    benchmark::DoNotOptimize(v);
  }
  // Each iteration evaluates one key, so items per second equals keys per second.
  state.SetItemsProcessed(state.iterations());
  rt::setFieldHost(nullptr);
}

void BM_KeyDateThenPlate(benchmark::State& s) { evalKey(s, "DtoS(FECH_EGR)+PLACA"); }
void BM_KeyPlateTypeDate(benchmark::State& s) { evalKey(s, "PLACA+TIP_EGR+DtoS(FECH_EGR)"); }

void BM_CompileKey(benchmark::State& state) {
  rt::registerStdlib();
  // Only compilation is timed here, one key text per iteration.
  for (auto _ : state) benchmark::DoNotOptimize(rt::compile("PLACA+TIP_EGR+DtoS(FECH_EGR)"));
}

}  // namespace

BENCHMARK(BM_KeyDateThenPlate);
BENCHMARK(BM_KeyPlateTypeDate);
BENCHMARK(BM_CompileKey);
BENCHMARK_MAIN();
