// histogram_plot.h - the red, green and blue level histograms of one or more
// images, drawn side by side into an RGB image: one column per image, one row
// per plane, each bar the share of the image's pixels at that level.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/image.h"

struct PlotColumn {
  std::string title;                            // shown above the column
  std::array<std::array<std::uint32_t, 256>, 3> counts{};  // red, green, blue
  std::uint64_t pixels = 0;
};

// Counts planes 0 to 2 of every pixel.
PlotColumn CountLevels(const Image& image, const std::string& title);

// Rows share one scale, so equal bars mean equal shares in every column.
Image DrawHistogramPlot(const std::vector<PlotColumn>& columns);
