// stand_in.h - the one image a series is matched through: an equal share of
// every image's pixels, and a strip that reads the module's tables back.
//
// Every image of the series is sampled on the same grid of gw x gh points,
// by nearest neighbour (never averaged: an average makes levels of its own).
// The grid is the size the images share when the whole series fits, so each
// pixel of each image counts once; otherwise it is the largest image's size
// scaled down until the series fits in kMostStandInSamples, so each image
// counts equally whatever its size. A mask, when given, selects among each
// image's samples as it selects among its pixels.
//
// The stand-in is kStandInWidth (or fewer) pixels wide. Its first row is the
// strip: pixel v is level v in all three planes, for v = 0 to 255, and the
// mask leaves the whole row unselected, so the module's tables come from the
// samples alone while the strip is written through them like every pixel.
// The samples follow from the second row on, image after image; what is left
// of the last row is unselected. The sides stay far inside the filter
// record's 16-bit sizes and the host's limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "command/grade/level_tables.h"

constexpr std::uint64_t kMostStandInSamples = 24ull * 1000 * 1000;
constexpr std::uint32_t kStandInWidth = 4096;

struct SampleGrid {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t samples() const { return static_cast<std::uint64_t>(width) * height; }
};

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The grid for images of these sizes (none of them 0 x 0).
SampleGrid SeriesGrid(const std::vector<ImageSize>& sizes,
                      std::uint64_t mostSamples = kMostStandInSamples);

struct StandIn {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;   // width x height x 3
  std::vector<std::uint8_t> mask;  // width x height
  SampleGrid grid;
  std::size_t images = 0;
};

// A stand-in for `images` images on `grid`, strip drawn, samples still empty
// (and unselected).
StandIn LayOutStandIn(SampleGrid grid, std::size_t images);

// Samples image `index` (planes of 3 or 4 bytes a pixel; its mask of one
// byte a pixel, or nullptr: every sample selected) into its place.
void SampleInto(StandIn* standIn, std::size_t index, const std::uint8_t* pixels,
                std::uint32_t width, std::uint32_t height, std::uint32_t planes,
                const std::uint8_t* mask);

// The same stand-in with only its first `images` images (fewer came than
// it was laid out for).
StandIn KeepFirstImages(const StandIn& standIn, std::size_t images);

// The tables, read off the strip of a stand-in the module has rewritten
// (3 bytes a pixel, the stand-in's layout).
LevelTables TablesOffStrip(const std::uint8_t* rgb);
