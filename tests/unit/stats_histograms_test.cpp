// Counting through a host record: what the request asks for, the mask
// threshold, counts added to what the histograms hold, and a rectangle that
// is not at the origin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "stats/histograms.h"
#include "tests/unit/stats_fake_host.h"

namespace {

struct Counts {
  ChannelHistogram red{}, green{}, blue{};
};

TEST(StatsGatherHistograms, RequestsPlanesAndMaskOfFilterRect) {
  FakeHost host(3, 4);
  host.SetPixel(1, 2, 0, 128, 255);
  Counts c;
  EXPECT_EQ(GatherHistograms(&host.data, c.red, c.green, c.blue), kResultOk);
  EXPECT_EQ(host.requests, 1);
  const HostRect whole{0, 0, 3, 4};
  EXPECT_EQ(std::memcmp(&host.record.inRect, &whole, sizeof whole), 0);
  EXPECT_EQ(std::memcmp(&host.record.maskRect, &whole, sizeof whole), 0);
  EXPECT_EQ(host.record.inLoPlane, 0);
  EXPECT_EQ(host.record.inHiPlane, 2);
  EXPECT_TRUE(host.record.supportsAbsolutePlanes && host.record.wantsAbsolutePlanes);
  // Without a selection every pixel counts; (0, 128, 255) lands at 0, 128, 255.
  EXPECT_EQ(PixelCount(c.red), 12u);
  EXPECT_EQ(c.red[0], 12u);
  EXPECT_EQ(c.green[0], 11u);
  EXPECT_EQ(c.green[128], 1u);
  EXPECT_EQ(c.blue[255], 1u);
}

TEST(StatsGatherHistograms, MaskAbove128CountsAndCountsAreAdded) {
  FakeHost host(1, 4);
  host.SetPixel(0, 0, 10, 20, 30);
  host.SetPixel(0, 1, 11, 21, 31);
  host.SetPixel(0, 2, 12, 22, 32);
  host.SetPixel(0, 3, 13, 23, 33);
  host.SetMask({128, 129, 0, 255});
  Counts c;
  c.red[11] = 5;
  c.blue[200] = 2;
  EXPECT_EQ(GatherHistograms(&host.data, c.red, c.green, c.blue), kResultOk);
  EXPECT_EQ(c.red[10], 0u);  // mask 128: out
  EXPECT_EQ(c.red[11], 6u);  // mask 129: in, added to the 5 already there
  EXPECT_EQ(c.green[21], 1u);
  EXPECT_EQ(c.blue[31], 1u);
  EXPECT_EQ(c.red[12], 0u);
  EXPECT_EQ(c.red[13], 1u);
  EXPECT_EQ(c.blue[200], 2u);
  EXPECT_EQ(PixelCount(c.red), 7u);  // 5 held before, 2 counted
}

TEST(StatsGatherHistograms, RectangleOffTheOriginReadsOnlyItself) {
  FakeHost host(4, 5);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) host.SetPixel(y, x, 9, 9, 9);
  }
  host.SetPixel(1, 1, 1, 2, 3);
  host.SetPixel(2, 3, 4, 5, 6);
  host.SetMask(std::vector<std::uint8_t>(20, 255));
  host.record.filterRect = HostRect{1, 1, 3, 4};
  Counts c;
  EXPECT_EQ(GatherHistograms(&host.data, c.red, c.green, c.blue), kResultOk);
  EXPECT_EQ(PixelCount(c.red), 6u);
  EXPECT_EQ(c.red[1], 1u);
  EXPECT_EQ(c.red[4], 1u);
  EXPECT_EQ(c.red[9], 4u);
}

TEST(StatsGatherHistograms, WideRowsCountInEveryLane) {
  // Enough columns for the four-pixel steps and a tail, over padded rows.
  FakeHost host(3, 11);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 11; ++x) host.SetPixel(y, x, x, 100 + y, 200);
  }
  Counts c;
  EXPECT_EQ(GatherHistograms(&host.data, c.red, c.green, c.blue), kResultOk);
  for (int x = 0; x < 11; ++x) EXPECT_EQ(c.red[x], 3u) << x;
  for (int y = 0; y < 3; ++y) EXPECT_EQ(c.green[100 + y], 11u) << y;
  EXPECT_EQ(c.blue[200], 33u);
}

TEST(StatsNormalise, DividesByPixelCountAndGivesNaNForNone) {
  ChannelHistogram counts{};
  counts[3] = 1;
  counts[4] = 2;
  ChannelDistribution d;
  NormaliseHistogram(counts, 3, d);
  EXPECT_EQ(d[3], static_cast<float>(1.0 / 3.0));
  EXPECT_EQ(d[4], static_cast<float>(2.0 / 3.0));
  EXPECT_EQ(d[0], 0.0f);
  NormaliseHistogram(ChannelHistogram{}, 0, d);
  for (float v : d) EXPECT_TRUE(std::isnan(v));
}

}  // namespace
