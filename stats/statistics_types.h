// statistics_types.h - the fixed-size arrays of the colour statistics.
//
// Every array of a pass lives on the stack of one Start call; nothing here
// allocates. Levels are 8-bit and index the per-plane arrays directly. The
// distribution is the statistics record's own (record/), which the command
// shares.
#pragma once

#include <array>
#include <cstdint>

#include "record/distribution.h"

// Counted pixels of one plane, by level.
using ChannelHistogram = std::array<std::uint32_t, kLevelCount>;

// Output level for each input level of one plane; every entry lies in 0..255.
using MatchTable = std::array<std::int16_t, kLevelCount>;
