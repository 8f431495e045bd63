// A thousand whole runs of Analyze and Apply through the entry point in one
// process: every run ends as the first did, and memory is where it was.
#include <gtest/gtest.h>

#include "shell/entry_point.h"
#include "shell/host_handles.h"
#include "tests/unit/stats_fake_host.h"

namespace {

std::int16_t NoDisplay(const void*, const HostRect*, std::int32_t, std::int32_t, void*) {
  return 0;
}

// What the address sanitizer's allocator holds now; 0 in a build without it.
extern "C" __attribute__((weak)) std::size_t __sanitizer_get_current_allocated_bytes();

std::size_t AllocatedBytes() {
  return __sanitizer_get_current_allocated_bytes != nullptr
             ? __sanitizer_get_current_allocated_bytes()
             : 0;
}

}  // namespace

class SoakTest : public StatsTest {};

TEST_F(SoakTest, AThousandWholeRunsLeaveNothingBehind) {
  FakeHost host(12, 9);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 9; ++x)
      host.SetPixel(y, x, static_cast<std::uint8_t>(y * 20), static_cast<std::uint8_t>(x * 28),
                    static_cast<std::uint8_t>((x + y) * 12));
  host.record.displayPixels = NoDisplay;
  std::intptr_t dataWord = 0;
  const std::vector<std::uint8_t> original = host.image;

  auto run = [&](ModeCode mode) {
    for (std::int16_t selector : {kSelectorParameters, kSelectorPrepare}) {
      ENTRYPOINT(selector, &host.record, &dataWord, &host.result);
    }
    static_cast<FilterParameters*>(*host.record.parameters)->mode = mode;
    ENTRYPOINT(kSelectorStart, &host.record, &dataWord, &host.result);
    std::int16_t started = host.result;
    host.TakeOutput();
    ENTRYPOINT(kSelectorContinue, &host.record, &dataWord, &host.result);
    ENTRYPOINT(kSelectorFinish, &host.record, &dataWord, &host.result);
    return started;
  };

  // Each round analyses the same image and applies the statistics to it.
  auto round = [&] {
    host.image = original;
    std::int16_t analyzed = run(kModeAnalyze);
    host.image = original;
    std::int16_t applied = run(kModeApply);
    return analyzed == kResultOk && applied == kResultOk;
  };
  ASSERT_TRUE(round());
  const std::size_t before = AllocatedBytes();
  int failedRounds = 0;
  for (int i = 0; i < 1000; ++i) failedRounds += round() ? 0 : 1;
  EXPECT_EQ(failedRounds, 0);
  EXPECT_EQ(AllocatedBytes(), before);

  EXPECT_EQ(host.requests, 3 * 1001);

  DisposeSystemHandle(host.record.parameters);
  DisposeSystemHandle(reinterpret_cast<HostHandle>(dataWord));
}
