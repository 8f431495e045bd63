// bench_win32.cpp - the same two ratios for the 32-bit build, where Google
// Benchmark is not available: each piece of work runs a few times and its
// best time counts, the baseline timed in the same run.
#include <chrono>
#include <cstdio>

#include "bench/bench_work.h"

namespace {

volatile std::uint64_t sink;

template <typename Work>
double BestMilliseconds(Work work) {
  double best = 1e300;
  for (int run = 0; run < 7; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best;
}

}  // namespace

int main() {
  BenchImage image;
  if (!MakeBenchImage(image)) {
    std::fprintf(stderr, "bench: not enough memory for the image\n");
    return 1;
  }
  const double read = BestMilliseconds([&] { sink = PlainRead(image); });
  const double count = BestMilliseconds([&] { sink = CountImage(image); });
  const double simpleCount = BestMilliseconds([&] { sink = SimpleCountImage(image); });
  const double copy = BestMilliseconds([&] { PlainCopy(image); sink = image.output[1]; });
  const double apply = BestMilliseconds([&] { ApplyImage(image); sink = image.output[1]; });
  const double simpleApply = BestMilliseconds([&] { SimpleApplyImage(image); sink = image.output[1]; });
  std::printf("plain read %.1f ms, count %.1f ms, memcpy %.1f ms, apply %.1f ms\n", read, count,
              copy, apply);
  std::printf("win32 count / plain read: %.2f  (simple loop %.2f)\n", count / read,
              simpleCount / read);
  std::printf("win32 apply / memcpy:     %.2f  (simple loop %.2f)\n", apply / copy,
              simpleApply / copy);
  FreeBenchImage(image);
  return 0;
}
