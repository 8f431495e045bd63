// stand_in_test.cpp - the series' stand-in: the grid each image is sampled
// on, equal shares counted from the selected samples, the strip the tables
// are read off, and the sides within what the host takes.
#include "command/grade/stand_in.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "host/protocol.h"

namespace {

using Counts = std::array<std::array<std::uint64_t, 256>, 3>;

std::vector<std::uint8_t> Pattern(std::uint32_t width, std::uint32_t height, std::uint32_t planes,
                                  unsigned seed) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(width) * height * planes);
  unsigned x = seed;
  for (std::uint8_t& b : p) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return p;
}

Counts SelectedCounts(const StandIn& s) {
  Counts c{};
  for (std::size_t i = 0; i < s.mask.size(); ++i) {
    if (s.mask[i] <= 128) continue;
    for (std::size_t p = 0; p < 3; ++p) ++c[p][s.rgb[i * 3 + p]];
  }
  return c;
}

TEST(StandIn, GridIsTheSharedSizeWhenTheSeriesFitsAndScaledOtherwise) {
  EXPECT_EQ(SeriesGrid({{640, 360}, {640, 360}}).samples(), 640u * 360u);
  SampleGrid g = SeriesGrid({{640, 360}, {640, 360}, {640, 360}}, 300000);
  EXPECT_LE(g.samples() * 3, 300000u);
  EXPECT_GT(g.samples() * 3, 290000u);
  EXPECT_NEAR(static_cast<double>(g.width) / g.height, 640.0 / 360.0, 0.02);
  // 96 photographs of 4000 x 3000 fit in the budget, equally.
  std::vector<ImageSize> shoot(96, ImageSize{4000, 3000});
  g = SeriesGrid(shoot);
  EXPECT_LE(g.samples() * 96, kMostStandInSamples);
  EXPECT_GT(g.samples() * 96, kMostStandInSamples * 99 / 100);
  // Mixed sizes: one grid, the largest image's shape.
  g = SeriesGrid({{10, 10}, {40, 20}, {20, 40}});
  EXPECT_EQ(g.width, 40u);
  EXPECT_EQ(g.height, 20u);
  // A series far longer than the budget still gives every image a sample.
  EXPECT_EQ(SeriesGrid(std::vector<ImageSize>(5, ImageSize{3, 3}), 2).samples(), 1u);
}

TEST(StandIn, SelectedSamplesCountEveryPixelOfEachImageOnceWhenTheyFit) {
  const std::uint32_t w = 37, h = 23;
  std::vector<std::uint8_t> a = Pattern(w, h, 3, 1), b = Pattern(w, h, 4, 2);
  StandIn s = LayOutStandIn(SeriesGrid({{w, h}, {w, h}}), 2);
  SampleInto(&s, 0, a.data(), w, h, 3, nullptr);
  SampleInto(&s, 1, b.data(), w, h, 4, nullptr);
  Counts want{};
  for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
    for (std::size_t p = 0; p < 3; ++p) {
      ++want[p][a[i * 3 + p]];
      ++want[p][b[i * 4 + p]];
    }
  }
  EXPECT_EQ(SelectedCounts(s), want);
  // The strip: every level in every plane, unselected.
  for (std::size_t v = 0; v < 256; ++v) {
    EXPECT_EQ(s.mask[v], 0);
    EXPECT_EQ(s.rgb[v * 3], v);
    EXPECT_EQ(s.rgb[v * 3 + 2], v);
  }
  std::string why;
  EXPECT_TRUE(ImageFieldsValid(s.width, s.height, 3, &why)) << why;
}

TEST(StandIn, NearestNeighboursOnlyAndTheMaskSelectsAmongThem) {
  // Two flat halves: subsampled, only their two levels may appear, in equal
  // shares; averaging would make levels between them.
  const std::uint32_t w = 400, h = 300;
  std::vector<std::uint8_t> img(static_cast<std::size_t>(w) * h * 3);
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::size_t i = static_cast<std::size_t>(y) * w + x;
      for (std::size_t p = 0; p < 3; ++p) img[i * 3 + p] = x < w / 2 ? 10 : 200;
      mask[i] = y < h / 2 ? 129 : 128;  // 128 is not selected
    }
  }
  SampleGrid grid{40, 30};
  StandIn s = LayOutStandIn(grid, 1);
  SampleInto(&s, 0, img.data(), w, h, 3, nullptr);
  Counts c = SelectedCounts(s);
  EXPECT_EQ(c[0][10] + c[0][200], grid.samples());
  EXPECT_EQ(c[0][10], c[0][200]);
  s = LayOutStandIn(grid, 1);
  SampleInto(&s, 0, img.data(), w, h, 3, mask.data());
  c = SelectedCounts(s);
  EXPECT_EQ(c[1][10] + c[1][200], grid.samples() / 2);
}

TEST(StandIn, TablesComeOffTheStripAsTheModuleWroteThem) {
  StandIn s = LayOutStandIn(SampleGrid{16, 16}, 3);
  std::vector<std::uint8_t> rewritten = s.rgb;
  for (std::size_t i = 0; i < rewritten.size(); i += 3) {
    rewritten[i] = static_cast<std::uint8_t>(255 - rewritten[i]);
    rewritten[i + 1] = static_cast<std::uint8_t>(rewritten[i + 1] / 2);
  }
  LevelTables t = TablesOffStrip(rewritten.data());
  for (std::size_t v = 0; v < 256; ++v) {
    EXPECT_EQ(t.planes[0][v], 255 - v);
    EXPECT_EQ(t.planes[1][v], v / 2);
    EXPECT_EQ(t.planes[2][v], v);
  }
}

}  // namespace
