// The mode dialog's placement over its reference window, as plain numbers.
#include <gtest/gtest.h>

#include "ui/dialog_placement.h"

namespace {

// The input lists the owner's left, top, right and bottom, the caption button width, whether there
// is a system menu, the dialog's width and height, and the screen's width and height.
struct PlacementCase {
  const char* what;
  DialogPlacementInput input;
  DialogPosition expected;
};

// Caption buttons 18 wide: without a system menu the shift is 18 - 6 = 12.
const PlacementCase kCases[] = {
    {"centred over a wide owner, a third of the free height down",
     {100, 50, 700, 650, 18, false, 300, 240, 1024, 768}, {100 + 150 - 12, 50 + 120}},
    {"a system menu keeps the whole caption-button width",
     {100, 50, 700, 650, 18, true, 300, 240, 1024, 768}, {100 + 150 - 18, 50 + 120}},
    {"odd free space rounds down",
     {0, 0, 301, 244, 18, false, 200, 200, 1024, 768}, {50 - 12, 14}},
    {"owner narrower and lower than the dialog: starts left of its client area",
     {40, 30, 140, 90, 18, false, 300, 240, 1024, 768}, {40 - 12, 30}},
    {"narrow owner at the screen's left edge: x goes negative, never clamped",
     {0, 0, 100, 60, 18, false, 300, 240, 1024, 768}, {-12, 0}},
    {"owner near the right edge: the right edge moves onto the screen's",
     {900, 100, 1300, 500, 18, false, 300, 240, 1024, 768}, {1024 - 300, 100 + 160 / 3}},
    {"dialog wider than the screen: x is 0, not negative",
     {900, 100, 1300, 500, 18, false, 1100, 240, 1024, 768}, {0, 100 + 160 / 3}},
    {"owner near the bottom edge: the bottom edge moves onto the screen's",
     {100, 700, 700, 1000, 18, false, 300, 240, 1024, 768}, {100 + 150 - 12, 768 - 240}},
    {"dialog taller than the screen: y is 0",
     {100, 700, 700, 1000, 18, false, 300, 900, 1024, 768}, {100 + 150 - 12, 0}},
    {"desktop of 1024 x 768",
     {0, 0, 1024, 768, 18, false, 227, 221, 1024, 768}, {(1024 - 227) / 2 - 12, (768 - 221) / 3}},
    {"caption width not a multiple of three truncates its third",
     {0, 0, 1024, 768, 20, false, 224, 221, 1024, 768}, {400 - 14, (768 - 221) / 3}},
};

// In the first row the owner leaves 600 - 300 = 300 free across and 600 - 240 = 360 down. Half and
// a third of these put the dialog at 100 + 150 - 12 = 238 and 50 + 120 = 170.
TEST(DialogPlacement, FollowsTheTable) {
  for (const PlacementCase& c : kCases) {
    // Free space below zero counts as none, so the narrow owner at 40 gives 40 - 12 = 28. The
    // screen limit comes after the shift: for the owner at 900, 900 + 50 - 12 = 938 would end at
    // 1238, so x becomes 1024 - 300 = 724.
    const DialogPosition got = ComputeDialogPosition(c.input);
    EXPECT_EQ(got.x, c.expected.x) << c.what;
    EXPECT_EQ(got.y, c.expected.y) << c.what;
  }
}

// The owner is 2^32 - 1 wide and high, which a 32-bit int cannot hold, so the differences have to
// be taken in a wider type.
TEST(DialogPlacement, ExtremeRectanglesDoNotOverflow) {
  // Rectangles at the ends of the 32-bit range: differences exceed 32 bits.
  const DialogPlacementInput input = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 18, false,
                                      300, 240, INT32_MAX, INT32_MAX};
  const DialogPosition got = ComputeDialogPosition(input);
  // (2^32 - 1 - 300) / 2 and (2^32 - 1 - 240) / 3 from the bottom of the range.
  EXPECT_EQ(got.x, INT32_MIN + 2147483497 - 12);
  // 4294967295 - 240 = 4294967055, and a third of that is exactly 1431655685. No caption shift
  // applies to y.
  EXPECT_EQ(got.y, INT32_MIN + 1431655685);
}

}  // namespace
