// bench_native.cpp - Google Benchmark of the count and the table application,
// each printed at the end as a ratio against its baseline of the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/bench_work.h"

namespace {

// Times six pieces of work on one global image and prints four quotients from them: the count and
// the table application, each as a kernel and as a simple loop, divided by the baseline for its
// job. main has to fill the image before it starts the benchmarks, because their bodies use it
// unchecked. While they run, the reporter files each time under the benchmark's name, and main
// then looks the times up by those same names, so renaming a benchmark also means changing the
// strings in main.
BenchImage image;

void BM_PlainRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(PlainRead(image));
}
void BM_CountLevels(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CountImage(image));
}
void BM_Memcpy(benchmark::State& state) {
  for (auto _ : state) {
    PlainCopy(image);
    // Nothing reads the output buffer, so without this barrier the compiler could treat the writes
    // as dead and drop them.
    benchmark::ClobberMemory();
  }
}
void BM_MapLevels(benchmark::State& state) {
  for (auto _ : state) {
    ApplyImage(image);
    benchmark::ClobberMemory();
  }
}

void BM_SimpleCount(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SimpleCountImage(image));
}
void BM_SimpleApply(benchmark::State& state) {
  for (auto _ : state) {
    SimpleApplyImage(image);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CountLevels)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MapLevels)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SimpleCount)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SimpleApply)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps each benchmark's time per iteration so the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    // Names carry their options ("BM_Memcpy/min_time:1.000"); keep the stem.
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      // A name without a slash is kept whole, since find then gives npos. A later run of the same
      // stem overwrites the earlier time. All six report in milliseconds, so the unit cancels in
      // the ratios.
      times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!MakeBenchImage(image)) {
    std::fprintf(stderr, "bench: not enough memory for the image\n");
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.times;
  // A filter on the command line can leave benchmarks out. Testing with count first matters
  // because operator[] would insert 0 for a missing name and the ratio would divide by it.
  if (t.count("BM_PlainRead") && t.count("BM_CountLevels") && t.count("BM_SimpleCount")) {
    std::printf("native count / plain read: %.2f  (simple loop %.2f)\n",
                t["BM_CountLevels"] / t["BM_PlainRead"], t["BM_SimpleCount"] / t["BM_PlainRead"]);
  }
  if (t.count("BM_Memcpy") && t.count("BM_MapLevels") && t.count("BM_SimpleApply")) {
    std::printf("native apply / memcpy:     %.2f  (simple loop %.2f)\n",
                t["BM_MapLevels"] / t["BM_Memcpy"], t["BM_SimpleApply"] / t["BM_Memcpy"]);
  }
  FreeBenchImage(image);
  return 0;
}
