// statistics_types.h - the fixed-size arrays of the colour statistics.
//
// Every array of a pass lives on the stack of one Start call; nothing here
// allocates. Levels are 8-bit and index the per-plane arrays directly.
#pragma once

#include <array>
#include <cstdint>

constexpr int kLevelCount = 256;

// Counted pixels of one plane, by level.
using ChannelHistogram = std::array<std::uint32_t, kLevelCount>;

// Share of the counted pixels at each level of one plane.
using ChannelDistribution = std::array<float, kLevelCount>;

// Output level for each input level of one plane; every entry lies in 0..255.
using MatchTable = std::array<std::int16_t, kLevelCount>;

// The 1024 float slots that the statistics file holds.
constexpr int kRecordSlots = 4 * kLevelCount;
using StatisticsRecord = std::array<float, kRecordSlots>;

// The value rounded to a 32-bit float, for certain. Both builds compute in
// SSE2 registers, where a float is stored as a float; going through memory
// keeps the rounding where the arithmetic needs it even for a compiler or
// flags that would hold a "float" in a wider register across statements (the
// x87 unit), so every build computes the same values.
inline float RoundedToFloat(double value) {
  volatile float stored = static_cast<float>(value);
  return stored;
}
