// kernels.h - the two loops over the whole image: counting levels and writing
// levels through tables.
//
// Both take buffers the caller has measured (host_area.h): rows x columns
// pixels of three bytes, rows rowBytes apart, the first pixel at the buffer
// start. They read and write nothing else, allocate nothing, and are the very
// code the passes run, so the benchmarks time what ships.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stats/statistics_types.h"

// Adds one to red[p0], green[p1] and blue[p2] for every pixel (p0, p1, p2);
// with a mask (one byte a pixel, maskRowBytes apart) only for pixels whose
// mask byte is above 128. Counts are added to what the histograms hold.
void CountLevels(const std::uint8_t* pixels, std::ptrdiff_t rowBytes, const std::uint8_t* mask,
                 std::ptrdiff_t maskRowBytes, std::int32_t rows, std::int32_t columns,
                 ChannelHistogram& red, ChannelHistogram& green, ChannelHistogram& blue);

// Writes every pixel (p0, p1, p2) of the input as (red[p0], green[p1],
// blue[p2]) to the same place of the output, the low 8 bits of each entry.
// Output may be the input itself.
void MapLevels(const std::uint8_t* input, std::ptrdiff_t inRowBytes, std::uint8_t* output,
               std::ptrdiff_t outRowBytes, std::int32_t rows, std::int32_t columns,
               const MatchTable& red, const MatchTable& green, const MatchTable& blue);
