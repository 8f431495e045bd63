// deep_levels.h - a layer of more than 8 bits a plane (16-bit, 32-bit,
// floating point) through the module, which counts and writes 8-bit levels.
//
// The module is handed the layer rounded to levels, with rows below it that
// hold every level 0 to 255 in each plane and are never selected: it counts
// the layer alone, and writes the strip through the same three tables as
// every pixel, so the tables can be read back off it. The layer's own values
// are then mapped through those tables, between two levels by the straight
// line between their outputs, so the detail between levels is kept.
//
// Pure: it reads and writes only the buffers it is handed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command/grade/level_tables.h"

// The image the module gets: the layer's levels, then the strip.
struct LevelImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;       // the layer's rows and the strip's
  std::uint32_t layerHeight = 0;  // the layer's rows alone
  std::uint32_t planes = 0;       // 3 or 4, as the layer's values
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> mask;  // always one: the strip is never selected
};

// The nearest level of a value on the scale 0 to 1 (perceptual); values
// outside the scale, and NaN, go to the nearer end (NaN to 0).
std::uint8_t NearestLevel(float value);

// The layer's values (width x height pixels of `planes` floats, 0 to 1 on
// the perceptual scale) as levels, with the strip below. False with one
// line when the layer and its strip are larger than the host takes.
bool LevelsWithStrip(const float* values, std::uint32_t width, std::uint32_t height,
                     std::uint32_t planes, LevelImage* image, std::string* error);

// The mask of the layer's rows (empty: every pixel counted) put in place
// over the strip's, which stays unselected.
void SetLayerMask(LevelImage* image, const std::vector<std::uint8_t>& layerMask);

// The three tables, read off the strip of `after`: the module's pixels
// after its run, in the layout of `image`.
LevelTables TablesOffLevelStrip(const LevelImage& image, const std::uint8_t* after);

// A value through one table: an exact level gives its entry, a value
// between two levels the point on the line between their entries, a value
// beyond the scale its end's entry moved by as much as the value lies
// beyond it. NaN stays NaN.
float ThroughTable(const std::array<std::uint8_t, 256>& table, float value);

// Every pixel's red, green and blue through the tables; alpha as it was.
void MapValues(float* values, std::size_t pixels, std::uint32_t planes,
               const LevelTables& tables);
