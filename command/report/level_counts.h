// level_counts.h - how many pixels lie at each red, green and blue level:
// the one count under the histogram plot and the report page's histograms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct LevelCounts {
  std::array<std::array<std::uint64_t, 256>, 3> counts{};  // red, green, blue
  std::uint64_t pixels = 0;                                // those counted
};

// Counts planes 0 to 2 of `planes`-byte pixels; with a mask of one byte a
// pixel, only the pixels whose byte is above 128, as the module counts a
// selection (a mask shorter than the image is none).
LevelCounts TallyLevels(const std::uint8_t* pixels, std::size_t pixelCount, std::uint32_t planes,
                        const std::vector<std::uint8_t>* mask = nullptr);
