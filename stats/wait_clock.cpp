// wait_clock.cpp - waiting on the seconds clock through the platform layer,
// which lets tests run the passes on a clock of their own.
#include "stats/wait_clock.h"

#include "platform/platform.h"

namespace {

// A clock that fails (time answers -1 for good) or is set back during the
// wait would hold the host's thread for ever; after this many pauses (each a
// few milliseconds, so four times the longest wait) the wait ends anyway.
constexpr std::int64_t kPausesPerSecondAtMost = 400;

}  // namespace

void WaitClockSeconds(std::int64_t n) {
  const std::int64_t until = PlatformClockSeconds() + n;
  const std::int64_t mostPauses = (n > 0 ? n : 0) * kPausesPerSecondAtMost;
  for (std::int64_t pauses = 0; pauses < mostPauses && PlatformClockSeconds() < until; ++pauses) {
    PlatformPauseBriefly();
  }
}
