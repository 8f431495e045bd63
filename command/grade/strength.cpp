// strength.cpp - the blend in whole numbers: no float decides a level.
#include "command/grade/strength.h"

// Reads a strength and moves levels that share of the way, for pixels or for tables, with
// BlendLevel deciding each level in both. Three digits at most keep the parsed value far from
// overflow, and *strength is written only on success.
bool ParseStrength(const std::string& text, int* strength) {
  std::string digits = text;
  if (!digits.empty() && digits.back() == '%') digits.pop_back();
  if (digits.empty() || digits.size() > 3) return false;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > kFullStrength) return false;
  *strength = value;
  return true;
}

std::uint8_t BlendLevel(std::uint8_t original, std::uint8_t matched, int strength) {
  int difference = static_cast<int>(matched) - static_cast<int>(original);
  // Rounds the size of the difference and puts the sign back after, so both directions agree: at
  // 50, 100 towards 103 gives 102 and towards 97 gives 98.
  int step = (strength * (difference < 0 ? -difference : difference) + 50) / 100;
  return static_cast<std::uint8_t>(original + (difference < 0 ? -step : step));
}

void BlendPixels(const std::uint8_t* original, std::uint8_t* matched, std::size_t pixels,
                 std::uint32_t planes, int strength) {
  // At full strength the colours already stand, but a fourth plane must still be copied from the
  // original.
  if (strength == kFullStrength && planes == 3) return;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* from = original + i * planes;
    std::uint8_t* to = matched + i * planes;
    for (std::uint32_t p = 0; p < 3; ++p) to[p] = BlendLevel(from[p], to[p], strength);
    if (planes == 4) to[3] = from[3];
  }
}

LevelTables BlendTables(const LevelTables& tables, int strength) {
  LevelTables blended;
  for (std::size_t p = 0; p < 3; ++p) {
    for (std::size_t v = 0; v < 256; ++v) {
      blended.planes[p][v] =
          BlendLevel(static_cast<std::uint8_t>(v), tables.planes[p][v], strength);
    }
  }
  return blended;
}
