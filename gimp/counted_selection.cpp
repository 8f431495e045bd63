// counted_selection.cpp - the alpha rule over the editor's selection.
#include "gimp/counted_selection.h"

std::vector<std::uint8_t> CountedSelection(const std::uint8_t* pixels, std::size_t count,
                                           std::uint32_t planes,
                                           const std::vector<std::uint8_t>& selection) {
  if (planes != 4) return selection;
  // A selection of any size but count, the empty one included, limits nothing here: alpha alone
  // then decides.
  const bool masked = selection.size() == count;
  std::vector<std::uint8_t> counted(count);
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    // Both tests are strict: alpha 129 is in and 128 is out, and an opaque pixel under a selection
    // byte of 128 is out too.
    bool in = pixels[i * 4 + 3] > 128 && (!masked || selection[i] > 128);
    counted[i] = in ? 255 : 0;
    any = any || in;
  }
  if (!any) return selection;
  return counted;
}

bool SelectsAnyPixel(const std::vector<std::uint8_t>& mask) {
  for (std::uint8_t m : mask) {
    if (m > 128) return true;
  }
  return false;
}
