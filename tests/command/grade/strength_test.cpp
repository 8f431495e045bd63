// strength_test.cpp - the blend's worked numbers, its halves and its ends,
// what --strength takes, and the .cube values every kind of reader takes
// back as the level they were written for.
#include "command/grade/strength.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "command/grade/cube_lut.h"

namespace {

// BlendLevel is checked at the fractions where rounding can go wrong: 10 to 11 at 50 % is 10.5 and
// gives 11, while 11 to 10 is the same 10.5 and gives 10, so a plain round-half-up would fail the
// second.
TEST(Strength, BlendsToTheNearestLevelHalvesTowardsTheMatched) {
  struct Case {
    int original, matched, strength, want;
  };
  const Case cases[] = {
      {10, 20, 50, 15},    {20, 10, 50, 15},   // exact
      {10, 11, 50, 11},    {11, 10, 50, 10},   // a half goes to the matched level
      {10, 13, 50, 12},    {13, 10, 50, 11},   // 1.5 -> 2 both ways
      {0, 255, 33, 84},    {255, 0, 33, 171},  // 84.15
      {0, 255, 1, 3},      {7, 9, 25, 8},      // 2.55 -> 3; 0.5 -> 1
      {200, 40, 100, 40},  {200, 40, 0, 200},  // the ends
      {128, 128, 37, 128},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlendLevel(static_cast<std::uint8_t>(c.original),
                         static_cast<std::uint8_t>(c.matched), c.strength),
              c.want)
        << c.original << " -> " << c.matched << " at " << c.strength;
  }
  // 100 is the matched level and 0 the original for every pair.
  for (int o = 0; o < 256; ++o) {
    // Steps of 3 still reach both 0 and 255, since 255 is a multiple of 3.
    for (int m = 0; m < 256; m += 3) {
      ASSERT_EQ(BlendLevel(static_cast<std::uint8_t>(o), static_cast<std::uint8_t>(m), 100), m);
      ASSERT_EQ(BlendLevel(static_cast<std::uint8_t>(o), static_cast<std::uint8_t>(m), 0), o);
    }
  }
}

TEST(Strength, PixelsKeepTheirTransparencyAndTablesBlendAlike) {
  std::vector<std::uint8_t> original{10, 20, 30, 40, 200, 100, 0, 255};
  std::vector<std::uint8_t> matched{20, 10, 31, 99, 100, 200, 255, 0};
  // The blend is written over the matched buffer, two pixels of four planes. The fourth value of
  // each pixel comes from the original whatever the strength, so 40 replaces 99 and 255 replaces
  // 0.
  BlendPixels(original.data(), matched.data(), 2, 4, 50);
  EXPECT_EQ(matched, (std::vector<std::uint8_t>{15, 15, 31, 40, 150, 150, 128, 255}));

  LevelTables tables;
  for (std::size_t v = 0; v < 256; ++v) {
    tables.planes[0][v] = static_cast<std::uint8_t>(255 - v);
    tables.planes[1][v] = static_cast<std::uint8_t>(v);
    tables.planes[2][v] = 0;
  }
  // A table's index is the original level and its entry the matched one: in plane 0, entry 0
  // blends 0 with 255, and 127.5 goes up to 128, towards the matched level.
  LevelTables half = BlendTables(tables, 50);
  EXPECT_EQ(half.planes[0][0], 128);
  EXPECT_EQ(half.planes[0][255], 127);  // 255 - 127.5 -> 127
  EXPECT_EQ(half.planes[0][100], 128);  // 100 + 27.5 -> 128
  EXPECT_EQ(half.planes[1], IdentityTables().planes[1]);
  EXPECT_EQ(half.planes[2][9], 4);  // 9 - 4.5 -> 4
  EXPECT_EQ(BlendTables(tables, 100).planes, tables.planes);
  // No strength at all means each level maps to itself, not to zero.
  EXPECT_EQ(BlendTables(tables, 0).planes, IdentityTables().planes);
}

TEST(Strength, TakesAWholePercentFromZeroToAHundred) {
  const std::pair<const char*, int> taken[] = {{"0", 0}, {"100", 100}, {"50%", 50}, {"007", 7}};
  for (const auto& t : taken) {
    int s = -1;
    EXPECT_TRUE(ParseStrength(t.first, &s)) << t.first;
    EXPECT_EQ(s, t.second) << t.first;
  }
  // The sign and the leading space are refused here although strtol would take both, and only one
  // percent sign may follow the digits.
  for (const char* refused : {"", "-1", "101", "abc", "50.5", "%", "+5", " 5", "1000", "5%%"}) {
    int s = 42;
    EXPECT_FALSE(ParseStrength(refused, &s)) << refused;
    // A refused text leaves the caller's value untouched.
    EXPECT_EQ(s, 42);
  }
}

TEST(CubeLut, EveryValueComesBackAsItsLevelRoundedOrTruncated) {
  for (unsigned v = 0; v < 256; ++v) {
    // A float reader, as ffmpeg's; a double reader; both ways back.
    float f = std::strtof(CubeValue(v).c_str(), nullptr);
    double d = std::strtod(CubeValue(v).c_str(), nullptr);
    // Truncation is the strict case: 1/255 cut to 0.003921 gives 0.99986 and falls to level 0,
    // while 0.003922 gives 1.0001 and stays at 1.
    EXPECT_EQ(static_cast<unsigned>(f * 255.0f), v) << CubeValue(v);
    EXPECT_EQ(static_cast<unsigned>(std::lround(f * 255.0f)), v) << CubeValue(v);
    EXPECT_EQ(static_cast<unsigned>(d * 255.0), v) << CubeValue(v);
    EXPECT_EQ(static_cast<unsigned>(std::lround(d * 255.0)), v) << CubeValue(v);
    EXPECT_GE(d, 0.0);
    EXPECT_LE(d, 1.0);
  }
}

TEST(CubeLut, OneLineALevelAfterTheHeader) {
  LevelTables tables = IdentityTables();
  tables.planes[0][1] = 255;
  tables.planes[2][255] = 0;
  std::istringstream text(CubeText(tables, "a \"look\"\nnext"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  // Stops the test here, because the first line and the last 256 are taken without further checks.
  ASSERT_GE(lines.size(), 256u);
  // Quotes and line breaks are dropped from the title, as either would break the quoted TITLE
  // line.
  EXPECT_EQ(lines[0], "TITLE \"a looknext\"");
  // Entries are counted from the end, so the header may have any number of lines.
  std::vector<std::string> entries(lines.end() - 256, lines.end());
  std::size_t header = lines.size() - 256;
  bool sized = false;
  for (std::size_t i = 0; i < header; ++i) sized = sized || lines[i] == "LUT_1D_SIZE 256";
  EXPECT_TRUE(sized);
  EXPECT_EQ(entries[0], "0.000000 0.000000 0.000000");
  EXPECT_EQ(entries[1], "1.000000 " + CubeValue(1) + " " + CubeValue(1));
  EXPECT_EQ(entries[255], "1.000000 1.000000 0.000000");
}

}  // namespace
