// wait_clock.cpp - waiting on the seconds clock through the platform layer,
// which lets tests run the passes on a clock of their own.
#include "stats/wait_clock.h"

#include "platform/platform.h"

void WaitClockSeconds(std::int64_t n) {
  const std::int64_t until = PlatformClockSeconds() + n;
  while (PlatformClockSeconds() < until) PlatformPauseBriefly();
}
