// file_values.h - a result made from the file's own values: an image whose
// file holds more than the 8-bit sRGB the module sees (16-bit RGB, or RGB in
// a wider profile such as Display P3 or ProPhoto) goes through the tables
// the module applied, read off the 8-bit pair, with its values as the file
// stores them: 16 bits stay 16 bits (the tables interpolated between
// levels), and colours beyond sRGB are mapped in sRGB's encoding beyond its
// ends, where a table's ends move them as they move its last level, so a
// match that leaves its darkest and brightest levels alone leaves them
// where they were. Tables that move nothing give the file's values back,
// byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "command/grade/level_tables.h"
#include "command/image/image_decode.h"
#include "command/status/outcome.h"

// Where each input level goes, a plane, on the 0 to 255 scale, unrounded.
using LevelCurves = std::array<std::array<float, 256>, 3>;

// tables blended by --strength (strength.h's blend, before rounding).
LevelCurves CurvesOf(const LevelTables& tables, int strength);

// A level (possibly between levels, or beyond 0 and 255) through a curve:
// interpolated between the levels either side; beyond the ends, moved as
// the end level is moved.
float ThroughCurve(const std::array<float, 256>& curve, float level);

// The tables a module applied, read off the image before and after it (8-bit
// pixels of planes 3 or 4 bytes; the fourth is not read). Levels the image
// has no pixel at are filled in between the known levels either side, or a
// level a level beyond the first and last known ones. False when pixels of
// one level went to different levels (the module is no table: a result
// cannot be made from the file's values) or no pixel was there at all.
bool ReadTablesOff(const std::uint8_t* before, const std::uint8_t* after, std::size_t pixels,
                   std::uint32_t planes, LevelTables* tables);

// The file's own values through the curves, into *result (decoded at its
// depth, its metadata and coding kept; alpha as it was). Curves that move
// nothing leave the decoded values as they are.
// False in *usable (and Done) when the file's profile cannot be converted
// both ways: the result is then made the 8-bit way. Stopped when a stop
// signal came between its strips (a few threads map them).
Outcome MapFileValues(const std::string& path, const LevelCurves& curves, ColourValues values,
                      DecodedImage* result, bool* usable);
