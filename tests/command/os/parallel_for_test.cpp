// parallel_for_test.cpp - the one pool: every index taken once, never more
// threads at a time than the caller's cap, and a step that answers false
// lets no further index start.
#include "command/os/parallel_for.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(ParallelFor, EveryIndexOnceWithinTheCap) {
  struct Case {
    std::size_t count;
    unsigned most;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{3, 0}, Case{500, 0}, Case{500, 1},
                        Case{500, 2}}) {
    std::vector<std::atomic<int>> taken(c.count);
    std::atomic<unsigned> running{0}, most{0};
    ParallelFor(
        c.count,
        [&](std::size_t i) {
          unsigned now = ++running;
          unsigned seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          // Long enough that the threads meet.
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          ++taken[i];
          --running;
          return true;
        },
        c.most);
    for (std::size_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(taken[i].load(), 1) << c.count << " indices, index " << i;
    }
    if (c.most > 0) EXPECT_LE(most.load(), c.most) << c.count << " indices";
    EXPECT_LE(most.load(), std::max<std::size_t>(c.count, 1)) << c.count << " indices";
  }
}

TEST(ParallelFor, AFalseAnswerStartsNoFurtherIndex) {
  // On one thread the indices come in order: none after the false one.
  std::size_t steps = 0;
  ParallelFor(
      100000,
      [&](std::size_t i) {
        ++steps;
        return i != 10;
      },
      1);
  EXPECT_EQ(steps, 11u);
  // On several, those the others took in the meantime may still run; the
  // bound leaves room for a thread put aside by a busy machine.
  std::atomic<std::size_t> shared{0};
  ParallelFor(
      100000,
      [&](std::size_t i) {
        ++shared;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return i != 10;
      },
      4);
  EXPECT_LT(shared.load(), 10000u);
}

}  // namespace
