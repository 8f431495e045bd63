// look_test.cpp - a look from a .cube: the command's own 1D LUT gives back
// its tables exactly, another tool's 1D LUT of any size and domain becomes
// the levels it stands for, and a 3D grid is indexed red fastest and
// interpolated so that what is affine stays exact; the command's own 3D LUT
// of identity tables is the identity at every size.
#include "command/grade/look.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "command/grade/cube_lut.h"
#include "command/grade/cube_reader.h"
#include "command/grade/strength.h"

namespace {

Look Read(const std::string& text) {
  CubeLut lut;
  std::string error;
  EXPECT_TRUE(ParseCubeText(text.data(), text.size(), &lut, &error)) << error;
  return LookFromCube(lut, "test.cube");
}

LevelTables RandomTables(unsigned seed) {
  std::mt19937 random(seed);
  LevelTables tables;
  for (auto& plane : tables.planes) {
    for (auto& entry : plane) entry = static_cast<std::uint8_t>(random() & 255);
  }
  return tables;
}

TEST(Look, TheCommandsOwnOneDimensionalLutGivesBackItsTables) {
  LevelTables steps;
  for (int v = 0; v < 256; ++v) {
    steps.planes[0][v] = static_cast<std::uint8_t>(v < 128 ? 0 : 255);
    steps.planes[1][v] = static_cast<std::uint8_t>(255 - v);
    steps.planes[2][v] = static_cast<std::uint8_t>(v / 2);
  }
  for (const LevelTables& tables : {IdentityTables(), steps, RandomTables(1), RandomTables(2)}) {
    Look look = Read(CubeText(tables, "orvane"));
    ASSERT_FALSE(look.threeD());
    EXPECT_EQ(look.tables.planes, tables.planes);
  }
}

TEST(Look, AnotherToolsOneDimensionalLutBecomesTheLevelsItStandsFor) {
  struct Case {
    const char* name;
    std::string text;
    unsigned level;
    std::uint8_t red, green, blue;
  };
  const Case cases[] = {
      // Two points: a straight line, read between them.
      {"a straight line", "LUT_1D_SIZE 2\n0 1 0\n1 0 0.5\n", 51, 51, 204, 26},
      {"its ends", "LUT_1D_SIZE 2\n0 1 0\n1 0 0.5\n", 255, 255, 0, 128},
      // Three points, the middle one at 0.5: level 64 is a quarter along.
      {"between points", "LUT_1D_SIZE 3\n0 0 0\n0.2 0.5 1\n1 1 1\n", 64, 26, 64, 128},
      // A domain of 0 to 0.5: every level above 128 takes the last point.
      {"a narrow domain", "DOMAIN_MAX 0.5 0.5 0.5\nLUT_1D_SIZE 2\n0 0 0\n0.5 0.5 0.5\n", 200,
       128, 128, 128},
      {"a wide domain", "DOMAIN_MAX 2 2 2\nLUT_1D_SIZE 2\n0 0 0\n2 2 2\n", 100, 100, 100, 100},
  };
  for (const Case& c : cases) {
    Look look = Read(c.text);
    EXPECT_EQ(look.tables.planes[0][c.level], c.red) << c.name;
    EXPECT_EQ(look.tables.planes[1][c.level], c.green) << c.name;
    EXPECT_EQ(look.tables.planes[2][c.level], c.blue) << c.name;
  }
}

TEST(Look, AThreeDimensionalGridIsReadRedFastestAndKeepsWhatIsAffine) {
  // Two points a side holding (g, b, 1 - r): an affine map, which the
  // tetrahedra reproduce exactly wherever a pixel falls.
  std::string text = "LUT_3D_SIZE 2\n";
  for (int b = 0; b < 2; ++b) {
    for (int g = 0; g < 2; ++g) {
      for (int r = 0; r < 2; ++r) {
        text += std::to_string(g) + " " + std::to_string(b) + " " + std::to_string(1 - r) + "\n";
      }
    }
  }
  Look look = Read(text);
  ASSERT_TRUE(look.threeD());
  std::mt19937 random(3);
  for (int i = 0; i < 2000; ++i) {
    std::uint8_t r = random() & 255, g = random() & 255, b = random() & 255;
    std::array<std::uint8_t, 3> out = LookPixel(look, r, g, b);
    ASSERT_EQ(out[0], g);
    ASSERT_EQ(out[1], b);
    ASSERT_EQ(out[2], 255 - r);
  }
  // Its curves run along the grey line.
  LevelTables curves = LookCurves(look);
  EXPECT_EQ(curves.planes[0][40], 40);
  EXPECT_EQ(curves.planes[2][40], 215);
}

TEST(Look, TheCommandsOwnThreeDimensionalLutFollowsItsTables) {
  // Identity tables are the identity at any size; tables that are straight
  // between the points come back exactly; any tables come back exactly on
  // the points.
  LevelTables straight;
  for (int v = 0; v < 256; ++v) {
    straight.planes[0][v] = static_cast<std::uint8_t>(255 - v);
    straight.planes[1][v] = static_cast<std::uint8_t>(v / 5 * 5);
    straight.planes[2][v] = static_cast<std::uint8_t>(v);
  }
  for (unsigned size : {2u, 17u, 33u, 52u}) {
    Look identity = Read(CubeText3D(IdentityTables(), size, "orvane"));
    for (int v = 0; v < 256 * 256; v += 7) {
      std::uint8_t r = v & 255, g = (v >> 8) & 255, b = (v * 13) & 255;
      std::array<std::uint8_t, 3> out = LookPixel(identity, r, g, b);
      ASSERT_EQ(out[0], r) << size;
      ASSERT_EQ(out[1], g) << size;
      ASSERT_EQ(out[2], b) << size;
    }
  }
  Look look = Read(CubeText3D(straight, 52, "orvane"));
  for (int v = 0; v < 256; ++v) {
    std::uint8_t level = static_cast<std::uint8_t>(v);
    std::array<std::uint8_t, 3> out = LookPixel(look, level, level, static_cast<std::uint8_t>(255 - v));
    EXPECT_EQ(out[0], straight.planes[0][v]) << v;
    EXPECT_EQ(out[2], 255 - v) << v;
  }
  LevelTables any = RandomTables(4);
  Look onPoints = Read(CubeText3D(any, 18, "orvane"));  // a point every 15 levels
  for (int v = 0; v < 256; v += 15) {
    std::uint8_t level = static_cast<std::uint8_t>(v);
    std::array<std::uint8_t, 3> out = LookPixel(onPoints, level, level, level);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(out[p], any.planes[p][v]) << v;
  }
}

TEST(Look, MapsEveryPixelAndKeepsTransparency) {
  Look look = Read(CubeText3D(RandomTables(5), 9, "orvane"));
  std::vector<std::uint8_t> pixels = {10, 20, 30, 7, 200, 100, 0, 255};
  std::vector<std::uint8_t> mapped;
  std::string error;
  ASSERT_TRUE(MapThroughLook(pixels, 2, 1, 4, look, &mapped, &error)) << error;
  ASSERT_EQ(mapped.size(), pixels.size());
  std::array<std::uint8_t, 3> second = LookPixel(look, 200, 100, 0);
  EXPECT_EQ(mapped[3], 7);
  EXPECT_EQ(mapped[7], 255);
  EXPECT_EQ(mapped[4], second[0]);
  EXPECT_EQ(mapped[6], second[2]);
  EXPECT_FALSE(MapThroughLook(pixels, 3, 1, 4, look, &mapped, &error));
}

TEST(Look, WrittenAgainAndBlendedForAClip) {
  // A 3D look with a domain of its own is written as it was read; at 0 %
  // every point is the colour it stands for, at 100 % the look itself.
  std::string text = "DOMAIN_MAX 2 2 2\nLUT_3D_SIZE 3\n";
  for (int i = 0; i < 27; ++i) text += std::to_string(i % 3 * 0.5) + " 1.25 0.125\n";
  Look look = Read(text);
  Look again = Read(LookCubeText(look, "orvane"));
  EXPECT_EQ(again.grid, look.grid);
  EXPECT_EQ(again.domainMax, look.domainMax);
  Look none = BlendLook(look, 0);
  Look full = BlendLook(look, 100);
  EXPECT_EQ(full.grid, look.grid);
  // Point (2, 1, 0) stands for (2, 1, 0) in this domain.
  const std::size_t at = (2 + 1 * 3 + 0 * 9) * 3;
  EXPECT_FLOAT_EQ(none.grid[at], 2.0f);
  EXPECT_FLOAT_EQ(none.grid[at + 1], 1.0f);
  EXPECT_FLOAT_EQ(none.grid[at + 2], 0.0f);
  EXPECT_FLOAT_EQ(BlendLook(look, 50).grid[at + 1], 1.125f);
  // A 1D look blends its tables as a series' are blended.
  LevelTables tables = RandomTables(6);
  EXPECT_EQ(BlendLook(TablesLook(tables), 40).tables.planes, BlendTables(tables, 40).planes);
}

TEST(Look, AKeptLookHoldsTheKeptColourOnEveryThirdLevel) {
  // Through a look that shifts every colour, a grid that holds --keep's
  // result exactly on its points, and the look alone at --keep nothing.
  LevelTables tables = RandomTables(7);
  const Look look = TablesLook(tables);
  for (Keep keep : {Keep::kNothing, Keep::kLightness, Keep::kColour}) {
    const Look kept = KeptLook(look, keep, 70);
    ASSERT_EQ(kept.gridSize, kKeptGridSize);
    for (int v = 0; v < 2000; ++v) {
      std::uint8_t colour[3] = {static_cast<std::uint8_t>((v * 3) % 255 / 3 * 3),
                                static_cast<std::uint8_t>((v * 21) % 255 / 3 * 3),
                                static_cast<std::uint8_t>((v * 57) % 255 / 3 * 3)};
      std::uint8_t want[3] = {tables.planes[0][colour[0]], tables.planes[1][colour[1]],
                              tables.planes[2][colour[2]]};
      KeepPixels(colour, want, 1, 3, keep);
      BlendPixels(colour, want, 1, 3, 70);
      std::array<std::uint8_t, 3> got = LookPixel(kept, colour[0], colour[1], colour[2]);
      for (int p = 0; p < 3; ++p) ASSERT_EQ(got[p], want[p]) << v;
    }
  }
}

}  // namespace
