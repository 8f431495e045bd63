// keep_test.cpp - --keep lightness keeps each pixel's Y and takes the
// match's colour, --keep colour the other way round, each to within the
// rounding the header names; an image with no colour takes no cast; the
// blend by --strength comes after.
#include "command/grade/keep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> RandomPixels(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> pixels(count * 3);
  for (auto& p : pixels) p = static_cast<std::uint8_t>(random() & 255);
  return pixels;
}

double LinearOf(std::uint8_t level) {
  double e = level / 255.0;
  return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}

TEST(Keep, TakesItsTwoWords) {
  const std::pair<const char*, bool> cases[] = {
      {"lightness", true}, {"colour", true}, {"color", true},
      {"Lightness", false}, {"tone", false}, {"", false}};
  for (const auto& c : cases) {
    Keep keep = Keep::kNothing;
    EXPECT_EQ(ParseKeep(c.first, &keep), c.second) << c.first;
  }
}

TEST(Keep, LightnessKeepsEachPixelsYAndTakesTheMatchedColour) {
  const std::size_t count = 20000;
  std::vector<std::uint8_t> original = RandomPixels(count, 1);
  std::vector<std::uint8_t> matched = RandomPixels(count, 2);
  std::vector<std::uint8_t> result = matched;
  FinishMatch(original.data(), result.data(), count, 3, Keep::kLightness, 100);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* o = &original[i * 3];
    const std::uint8_t* r = &result[i * 3];
    ASSERT_LE(std::fabs(Lightness(r[0], r[1], r[2]) - Lightness(o[0], o[1], o[2])),
              KeptLightnessSlack(r[0], r[1], r[2]) + 1e-12)
        << i;
  }
  // A colour that fits at the new Y keeps its proportions: a dark red made
  // as light as a mid grey stays red, not grey.
  std::uint8_t light[3] = {128, 100, 160};
  std::uint8_t darkRed[3] = {120, 20, 20};
  FinishMatch(light, darkRed, 1, 3, Keep::kLightness, 100);
  EXPECT_GT(darkRed[0], darkRed[1] + 60);
  EXPECT_NEAR(LinearOf(darkRed[1]) / LinearOf(darkRed[0]), LinearOf(20) / LinearOf(120), 0.02);
}

TEST(Keep, ColourKeepsEachPixelsProportionsAtTheMatchedY) {
  const std::size_t count = 20000;
  std::vector<std::uint8_t> original = RandomPixels(count, 3);
  std::vector<std::uint8_t> matched = RandomPixels(count, 4);
  std::vector<std::uint8_t> result = matched;
  FinishMatch(original.data(), result.data(), count, 3, Keep::kColour, 100);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* m = &matched[i * 3];
    const std::uint8_t* r = &result[i * 3];
    ASSERT_LE(std::fabs(Lightness(r[0], r[1], r[2]) - Lightness(m[0], m[1], m[2])),
              KeptLightnessSlack(r[0], r[1], r[2]) + 1e-12)
        << i;
  }
  // Made darker, an orange stays the same orange.
  std::uint8_t orange[3] = {230, 120, 40};
  std::uint8_t darker[3] = {90, 90, 90};
  FinishMatch(orange, darker, 1, 3, Keep::kColour, 100);
  EXPECT_NEAR(LinearOf(darker[1]) / LinearOf(darker[0]), LinearOf(120) / LinearOf(230), 0.02);
  EXPECT_NEAR(LinearOf(darker[2]) / LinearOf(darker[0]), LinearOf(40) / LinearOf(230), 0.02);
}

TEST(Keep, AnImageWithNoColourTakesNoCast) {
  // Grey to within a level, as a black-and-white photograph saved as RGB.
  std::vector<std::uint8_t> original = {0, 0, 0, 100, 101, 100, 255, 254, 255, 60, 60, 60};
  std::vector<std::uint8_t> matched = {20, 0, 40, 150, 90, 60, 255, 200, 180, 10, 90, 30};
  EXPECT_TRUE(HasNoColour(original.data(), 4, 3));
  EXPECT_FALSE(HasNoColour(matched.data(), 4, 3));

  struct Case {
    Keep keep;
    bool unchanged;
  };
  for (const Case& c : {Case{Keep::kNothing, false}, Case{Keep::kColour, false},
                        Case{Keep::kLightness, true}}) {
    std::vector<std::uint8_t> result = matched;
    std::string note = FinishMatch(original.data(), result.data(), 4, 3, c.keep, 100);
    EXPECT_NE(note.find("has no colour"), std::string::npos);
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint8_t* r = &result[i * 3];
      if (c.unchanged) {
        EXPECT_TRUE(std::equal(r, r + 3, &original[i * 3])) << i;
        continue;
      }
      EXPECT_TRUE(r[0] == r[1] && r[1] == r[2]) << i << ": " << int(r[0]) << " " << int(r[1])
                                                << " " << int(r[2]);
      const std::uint8_t* m = &matched[i * 3];
      EXPECT_LE(std::fabs(Lightness(r[0], r[1], r[2]) - Lightness(m[0], m[1], m[2])),
                KeptLightnessSlack(r[0], r[1], r[2]) + 1e-12);
    }
  }
  // One pixel two levels apart is colour: the match stands as it was.
  original[4] = 102;
  std::vector<std::uint8_t> result = matched;
  EXPECT_EQ(FinishMatch(original.data(), result.data(), 4, 3, Keep::kNothing, 100), "");
  EXPECT_EQ(result, matched);
}

TEST(Keep, TheBlendComesAfterAndTransparencyIsTheOriginals) {
  std::vector<std::uint8_t> original = {200, 100, 50, 9};
  std::vector<std::uint8_t> matched = {40, 60, 200, 250};
  std::vector<std::uint8_t> none = matched;
  FinishMatch(original.data(), none.data(), 1, 4, Keep::kColour, 0);
  EXPECT_EQ(none, original);
  std::vector<std::uint8_t> full = matched, half = matched;
  FinishMatch(original.data(), full.data(), 1, 4, Keep::kColour, 100);
  FinishMatch(original.data(), half.data(), 1, 4, Keep::kColour, 50);
  EXPECT_EQ(full[3], 9);
  for (int p = 0; p < 3; ++p) {
    EXPECT_NEAR(half[p], (original[p] + full[p]) / 2.0, 0.5 + 1e-9) << p;
  }
}

}  // namespace
