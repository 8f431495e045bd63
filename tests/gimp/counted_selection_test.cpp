// counted_selection_test.cpp - which pixels the module is told to count.
#include "gimp/counted_selection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// With a fourth plane, a pixel becomes 255 when its alpha and its selection byte, if there is a
// selection, both exceed 128, and 0 otherwise. For selection 129, 128, 255, 255 over the first
// layer below, just the first pixel passes both. If no pixel passes, the selection comes back
// unchanged, empty or not.
TEST(CountedSelection, FollowsTheCommandsRuleForSelectionAndTransparency) {
  // Four pixels; alpha 255, 129, 128, 0 where the layer has transparency.
  const Bytes rgba = {9, 9, 9, 255, 9, 9, 9, 129, 9, 9, 9, 128, 9, 9, 9, 0};
  const Bytes rgb = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  // The highest alpha here is 128, which is still not above the threshold, so this layer counts as
  // transparent everywhere.
  const Bytes transparent = {9, 9, 9, 0, 9, 9, 9, 128, 9, 9, 9, 0, 9, 9, 9, 0};
  const struct {
    const char* name;
    const Bytes& pixels;
    std::uint32_t planes;
    Bytes selection;
    Bytes counted;
  } cases[] = {
      {"opaque, no selection: no mask", rgb, 3, {}, {}},
      {"opaque: the selection as it is", rgb, 3, {0, 128, 129, 200}, {0, 128, 129, 200}},
      {"alpha above 128 counts", rgba, 4, {}, {255, 255, 0, 0}},
      {"alpha and selection both above 128", rgba, 4, {129, 128, 255, 255}, {255, 0, 0, 0}},
      {"transparent everywhere: no mask", transparent, 4, {}, {}},
      {"transparent everywhere: the selection alone", transparent, 4, {0, 200, 0, 0},
       {0, 200, 0, 0}},
      {"nothing both opaque and selected: the selection alone", rgba, 4, {0, 0, 200, 255},
       {0, 0, 200, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountedSelection(c.pixels.data(), 4, c.planes, c.selection), c.counted) << c.name;
  }
}

// The threshold is strict: 128 selects nothing, 129 does.
TEST(SelectsAnyPixel, OnlyBytesAbove128Count) {
  EXPECT_FALSE(SelectsAnyPixel({}));
  EXPECT_FALSE(SelectsAnyPixel({0, 127, 128, 128}));
  EXPECT_TRUE(SelectsAnyPixel({0, 128, 129}));
}

}  // namespace
