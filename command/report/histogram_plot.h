// histogram_plot.h - the red, green and blue level histograms of one or more
// images, drawn side by side into an RGB image: one column per image, one row
// per plane, each bar the share of the image's pixels at that level. Rows
// share one scale, so equal bars mean equal shares in every column.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "command/report/level_counts.h"

struct PlotColumn {
  std::string title;  // shown above the column
  LevelCounts levels;
};

struct Plot {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

// Counts planes 0 to 2 of every pixel.
PlotColumn CountLevels(const std::uint8_t* pixels, std::size_t pixelCount, std::uint32_t planes,
                       const std::string& title);

// Captions are rendered by libvips (InitImageFiles first).
Plot DrawHistogramPlot(const std::vector<PlotColumn>& columns);
