// distribution.h - one plane's level distribution, the unit the statistics
// record stores, and the single rounding every stored value goes through.
//
// Portable, no heap: the module's passes and the command both use it, so
// nothing here may touch the system. Includes nothing of ours.
#pragma once

#include <array>

constexpr int kLevelCount = 256;

// Share of the counted pixels at each level of one plane.
using ChannelDistribution = std::array<float, kLevelCount>;

// The value rounded to a 32-bit float, for certain. Both builds compute in
// SSE2 registers, where a float is stored as a float; going through memory
// keeps the rounding where the arithmetic needs it even for a compiler or
// flags that would hold a "float" in a wider register across statements (the
// x87 unit), so every build computes the same values.
inline float RoundedToFloat(double value) {
  volatile float stored = static_cast<float>(value);
  return stored;
}
