// dialog_placement.cpp - the placement arithmetic of the mode dialog.
//
// Integer arithmetic as the system's own numbers come; worked in 64 bits so
// no rectangle the system reports can overflow on the way, and saturated back
// to 32 bits for the window position.
#include "ui/dialog_placement.h"

#include <algorithm>
#include <limits>

namespace {

std::int32_t Saturate(std::int64_t value) {
  constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(value, kLow, kHigh));
}

}  // namespace

DialogPosition ComputeDialogPosition(const DialogPlacementInput& input) {
  std::int64_t shift = input.captionButtonWidth;
  if (!input.hasSystemMenu) shift -= shift / 3;

  const std::int64_t width = input.dialogWidth;
  const std::int64_t height = input.dialogHeight;
  const std::int64_t freeWidth =
      std::max<std::int64_t>(0, std::int64_t{input.referenceRight} - input.referenceLeft - width);
  const std::int64_t freeHeight =
      std::max<std::int64_t>(0, std::int64_t{input.referenceBottom} - input.referenceTop - height);

  std::int64_t x = input.referenceLeft + freeWidth / 2 - shift;
  if (x + width > input.screenWidth) x = std::max<std::int64_t>(0, input.screenWidth - width);

  std::int64_t y = input.referenceTop + freeHeight / 3;
  if (y + height > input.screenHeight) y = std::max<std::int64_t>(0, input.screenHeight - height);

  return {Saturate(x), Saturate(y)};
}
