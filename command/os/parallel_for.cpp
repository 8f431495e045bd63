// parallel_for.cpp - std::thread over one shared counter.
#include "command/os/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Each worker claims an index with an atomic fetch_add, so no two run the same one, and tests the
// stop flag before claiming another; the joins keep the locals that work captures alive until the
// last worker ends.
void ParallelFor(std::size_t count, const std::function<bool(std::size_t)>& step,
                 unsigned most) {
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  if (most > 0) threads = std::min(threads, most);
  // With a count of 0 this becomes 0 and no step runs.
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));
  std::atomic<std::size_t> next{0};
  std::atomic<bool> over{false};
  auto work = [&] {
    for (std::size_t i; !over.load() && (i = next.fetch_add(1)) < count;) {
      if (!step(i)) over.store(true);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  if (threads > 0) work();
  for (std::thread& t : pool) t.join();
}
