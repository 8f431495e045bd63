// each_image.cpp - the pool of threads behind ForEachImage.
#include "command/run/each_image.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

Outcome ForEachImage(std::size_t count, const std::function<Outcome(std::size_t)>& step) {
  std::vector<std::optional<Outcome>> outcomes(count);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> over{false};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count && !over.load();) {
      outcomes[i] = step(i);
      if (!outcomes[i]->done()) over.store(true);
    }
  };
  unsigned threads = std::max(
      1u, std::min<unsigned>(std::thread::hardware_concurrency(), static_cast<unsigned>(count)));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  for (const std::optional<Outcome>& o : outcomes) {
    if (o && o->stopped()) return *o;
  }
  for (const std::optional<Outcome>& o : outcomes) {
    if (o && o->failed()) return *o;
  }
  return Outcome::Done();
}
