// The passes' wait: it lasts until the clock has moved on n seconds, and a
// clock that fails or goes back cannot hold the host for ever.
#include <gtest/gtest.h>

#include "platform/platform_test_hooks.h"
#include "stats/wait_clock.h"

namespace {

struct ScriptedClock {
  std::int64_t reading;
  std::int64_t step;  // added at each pause
  int pauses = 0;
  static std::int64_t Seconds(void* c) { return static_cast<ScriptedClock*>(c)->reading; }
  static void Pause(void* c) {
    auto* clock = static_cast<ScriptedClock*>(c);
    clock->reading += clock->step;
    ++clock->pauses;
  }
};

int PausesOfAWait(std::int64_t start, std::int64_t step) {
  ScriptedClock clock{start, step};
  ClockSource source{ScriptedClock::Seconds, ScriptedClock::Pause, &clock};
  PlatformSetClockSource(&source);
  WaitClockSeconds(3);
  PlatformSetClockSource(nullptr);
  return clock.pauses;
}

}  // namespace

TEST(StatsWait, EndsWhenTheClockReadsThreeMore) {
  EXPECT_EQ(PausesOfAWait(1000, 1), 3);
}

TEST(StatsWait, AFailedOrBackwardClockEndsAfterABoundedNumberOfPauses) {
  EXPECT_EQ(PausesOfAWait(-1, 0), 1200) << "time() answering -1 for good";
  EXPECT_EQ(PausesOfAWait(5000, -1), 1200) << "a clock running back";
}
