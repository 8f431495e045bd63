// Long use of the real module in one host process: a thousand runs leave
// memory and handles where they were, and the largest image a 32-bit host
// can hold next to its buffers goes through Analyze and Apply.
#include <gtest/gtest.h>

#include "tests/wine/test_host.h"

#include <psapi.h>

using test_host::Host;

namespace {

SIZE_T PrivateBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PagefileUsage;
}

}  // namespace

TEST(Soak, AThousandRunsLeaveMemoryAndHandlesFlat) {
  DeleteFileA(test_host::kStatisticsPath);
  Host host;
  ASSERT_TRUE(host.Load());
  host.Wire();
  test_host::Image image = test_host::MakeImage(64, 48, 9);
  image.mask.assign(static_cast<std::size_t>(image.rows) * image.columns, 0);  // nothing selected
  host.SetImage(image);

  // Runs that go through every selector and the passes' counting but end
  // before the passes' wait: Apply without a statistics file, Analyze of an
  // empty selection.
  auto runs = [&](int count) {
    for (int i = 0; i < count; ++i) {
      ModeCode mode = (i % 2 == 0) ? kModeApply : kModeAnalyze;
      std::int16_t expected = (i % 2 == 0) ? kResultFileNotFound : kResultEmptySelection;
      ASSERT_EQ(host.Run(mode), expected) << "run " << i;
    }
  };
  runs(50);
  SIZE_T before = PrivateBytes();
  int handlesBefore = test_host::handleCounts.made - test_host::handleCounts.disposed;
  runs(1000);
  SIZE_T after = PrivateBytes();
  int handlesAfter = test_host::handleCounts.made - test_host::handleCounts.disposed;
  EXPECT_EQ(handlesAfter, handlesBefore) << "handles leaked";
  EXPECT_EQ(test_host::handleCounts.locked, test_host::handleCounts.unlocked);
  EXPECT_LT(after, before + 256 * 1024) << "memory grew from " << before << " to " << after;
}

TEST(Soak, LargestImageAnalyzedAndApplied) {
  // Image, input, output and the host's copies at 3 bytes a pixel each fit a
  // large-address-aware 32-bit process; the module adds no buffer of its own.
  const int side = 12000;
  Host host;
  ASSERT_TRUE(host.Load());
  host.Wire();
  test_host::Image image;
  image.rows = side;
  image.columns = side;
  image.pixels.resize(static_cast<std::size_t>(side) * side * 3);
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 11));
  host.SetImage(std::move(image));
  ASSERT_EQ(host.Run(kModeAnalyze), 0);
  ASSERT_EQ(host.Run(kModeApply), 0);
  EXPECT_EQ(host.requests, 3);
}
