// deep_levels_test.cpp - the layer's levels, the strip the module's tables
// are read back off, and values between levels through those tables.
#include "gimp/deep_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A table unlike the identity and unlike its own neighbours.
std::array<std::uint8_t, 256> Reversed() {
  std::array<std::uint8_t, 256> t{};
  for (std::size_t v = 0; v < 256; ++v) t[v] = static_cast<std::uint8_t>(255 - v);
  return t;
}

// Each plane gets a different table, so a mix-up of planes shows. The second maps pairs of levels
// to one value (10 and 11 both give 5), so it cannot be undone from its results alone.
LevelTables ThreeTables() {
  LevelTables tables;
  for (std::size_t v = 0; v < 256; ++v) {
    tables.planes[0][v] = static_cast<std::uint8_t>(255 - v);
    tables.planes[1][v] = static_cast<std::uint8_t>(v / 2);
    // The product wraps past 255: level 10 gives 70, level 40 gives 280 - 256 = 24.
    tables.planes[2][v] = static_cast<std::uint8_t>((v * 7) % 256);
  }
  return tables;
}

// What the module does to every pixel of the image it is handed.
void WriteThroughTables(LevelImage* image, const LevelTables& tables) {
  const std::size_t pixels = static_cast<std::size_t>(image->width) * image->height;
  for (std::size_t i = 0; i < pixels; ++i) {
    // Three planes even when the image has four: alpha stays as it was.
    for (std::size_t p = 0; p < 3; ++p) {
      std::uint8_t& level = image->pixels[i * image->planes + p];
      level = tables.planes[p][level];
    }
  }
}

TEST(NearestLevel, RoundsOnTheScaleAndClampsWhatLiesBeyondIt) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 127.4 and 127.6 fall on either side of the rounding point. NaN has no place on the scale and
  // must give 0, while the infinities go to the nearer end.
  const struct {
    float value;
    int level;
  } cases[] = {{0.0f, 0},         {1.0f, 255},         {128.0f / 255, 128},
               {127.4f / 255, 127}, {127.6f / 255, 128}, {-0.5f, 0},
               {1.5f, 255},       {nan, 0},            {inf, 255},
               {-inf, 0}};
  for (const auto& c : cases) EXPECT_EQ(NearestLevel(c.value), c.level) << c.value;
}

TEST(ThroughTable, ExactLevelsGiveTheirEntriesAndValuesBetweenTheLine) {
  const auto table = Reversed();
  for (int v = 0; v < 256; ++v) {
    EXPECT_NEAR(ThroughTable(table, static_cast<float>(v) / 255.0f) * 255.0f, 255 - v, 1e-3)
        << v;
  }
  // A quarter of the way from level 10 (245) to level 11 (244).
  EXPECT_NEAR(ThroughTable(table, 10.25f / 255.0f) * 255.0f, 244.75f, 1e-3);
  // A 16-bit value between two levels keeps its place between them.
  std::array<std::uint8_t, 256> steps{};
  // One step from 0 at level 127 to 200 at level 128: halfway between them must give 100, where
  // rounding to a level first would give 0 or 200.
  for (std::size_t v = 0; v < 256; ++v) steps[v] = static_cast<std::uint8_t>(v < 128 ? 0 : 200);
  EXPECT_NEAR(ThroughTable(steps, 127.5f / 255.0f) * 255.0f, 100.0f, 1e-3);
}

TEST(ThroughTable, ValuesBeyondTheScaleMoveWithItsEndsAndNanStays) {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>(v / 2 + 20);
  // Beyond the scale the distance is kept, not clamped: 1.5 lies 127.5 levels above the top, whose
  // entry is 127 + 20 = 147, so the result is 274.5 / 255, above 1.
  EXPECT_NEAR(ThroughTable(table, 1.5f), (table[255] + 127.5f) / 255.0f, 1e-5);
  // Likewise below: 63.75 levels under the entry 20 gives -43.75 / 255, a negative value.
  EXPECT_NEAR(ThroughTable(table, -0.25f), (table[0] - 63.75f) / 255.0f, 1e-5);
  EXPECT_TRUE(std::isnan(ThroughTable(table, std::numeric_limits<float>::quiet_NaN())));
}

TEST(LevelStrip, TheModulesTablesComeBackOffTheStripWhateverTheWidth) {
  const LevelTables tables = ThreeTables();
  // The widths cover a strip of one pixel a row (256 rows), one that spills a single level into a
  // second row (255), an exact fit (256), and rows longer than the levels need (257, 1000).
  for (std::uint32_t width : {1u, 3u, 255u, 256u, 257u, 1000u}) {
    for (std::uint32_t planes : {3u, 4u}) {
      const std::uint32_t height = 2;
      // The layer holds one value throughout, so it shows the tables at one level at most; the
      // other entries can come only from the strip.
      std::vector<float> values(static_cast<std::size_t>(width) * height * planes, 0.25f);
      LevelImage image;
      std::string error;
      ASSERT_TRUE(LevelsWithStrip(values.data(), width, height, planes, &image, &error)) << error;
      WriteThroughTables(&image, tables);
      const LevelTables back = TablesOffLevelStrip(image, image.pixels.data());
      EXPECT_EQ(back.planes, tables.planes) << width << " x " << planes;
    }
  }
}

TEST(LevelStrip, OnlyTheLayerIsSelectedAndItsOwnMaskIsKept) {
  const std::uint32_t width = 5, height = 2, planes = 4;
  std::vector<float> values(width * height * planes, 1.0f);
  values[0] = 0.5f;
  LevelImage image;
  std::string error;
  ASSERT_TRUE(LevelsWithStrip(values.data(), width, height, planes, &image, &error)) << error;
  EXPECT_EQ(image.height, height + 52);  // 256 levels over rows of 5
  // 0.5 is level 127.5, which rounds up.
  EXPECT_EQ(image.pixels[0], 128);
  // The layer takes 5 * 2 * 4 = 40 bytes, so byte 43 is the alpha of the strip's first pixel.
  EXPECT_EQ(image.pixels[width * height * planes + 3], 255) << "the strip is opaque";
  ASSERT_EQ(image.mask.size(), std::size_t{width} * image.height);
  for (std::size_t i = 0; i < image.mask.size(); ++i) {
    EXPECT_EQ(image.mask[i], i < width * height ? 255 : 0) << i;
  }
  std::vector<std::uint8_t> layerMask(width * height, 0);
  layerMask[3] = 129;
  // The layer's mask has 10 bytes, the image's 270. The layer's part is replaced byte for byte, so
  // 129 is not raised to 255, and the strip's part stays 0.
  SetLayerMask(&image, layerMask);
  for (std::size_t i = 0; i < image.mask.size(); ++i) {
    EXPECT_EQ(image.mask[i], i == 3 ? 129 : 0) << i;
  }
}

TEST(LevelStrip, ALayerWhoseStripWouldPassTheHostsLimitsIsRefused) {
  const struct {
    // At width 1 the strip needs 256 rows, and 29745 + 256 is one row over 30000. The last size
    // keeps both sides within 30000 even with its strip, and is refused all the same at 200
    // million pixels.
    std::uint32_t width, height;
  } tooLarge[] = {{1, 30000 - 255}, {30001, 1}, {20000, 10000}};
  for (const auto& c : tooLarge) {
    std::vector<float> one(4, 0.0f);
    LevelImage image;
    std::string error;
    // The size is refused before a value is read.
    EXPECT_FALSE(LevelsWithStrip(one.data(), c.width, c.height, 4, &image, &error));
    EXPECT_NE(error.find("larger"), std::string::npos) << error;
    EXPECT_TRUE(image.pixels.empty());
  }
  // The largest height that fits at width 1: 29744 + 256 is exactly 30000.
  std::vector<float> values((30000 - 256) * 3, 0.0f);
  LevelImage image;
  std::string error;
  EXPECT_TRUE(LevelsWithStrip(values.data(), 1, 30000 - 256, 3, &image, &error)) << error;
}

TEST(MapValues, ColoursGoThroughTheirOwnTablesAndAlphaStays) {
  const LevelTables tables = ThreeTables();
  std::vector<float> rgba = {10.0f / 255, 10.0f / 255, 10.0f / 255, 0.3f};
  MapValues(rgba.data(), 1, 4, tables);
  EXPECT_NEAR(rgba[0] * 255, 245, 1e-3);
  EXPECT_NEAR(rgba[1] * 255, 5, 1e-3);
  EXPECT_NEAR(rgba[2] * 255, 70, 1e-3);
  // Compared exactly, unlike the colours: alpha must not even make the trip to levels and back.
  EXPECT_EQ(rgba[3], 0.3f);
}

}  // namespace
