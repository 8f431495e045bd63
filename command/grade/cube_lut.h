// cube_lut.h - three level tables as a 1D LUT in the Cube format (.cube):
// LUT_1D_SIZE 256, one "R G B" line for each input level, values from 0 to 1.
//
// A reader turns a value x back into a level either by rounding x * 255 or
// by truncating it (ffmpeg's lut1d truncates). Both agree on level v for
// x * 255 in [v, v + 1/2), so every entry is written a quarter of a level
// above v / 255: (v + 1/4) / 255 to six decimals, which no float parse moves
// out of that interval. The ends stay on the domain: level 0 is 0 and level
// 255 is 1 exactly (1 * 255 is exact in any float). With 256 entries a
// reader looking an 8-bit level up by nearest (or exact) index takes back
// the table's level for every input.
//
// As 3D (--cube-size N): LUT_3D_SIZE N, red changing fastest. Point i of a
// plane stands for level i * 255 / (N - 1), which falls between two levels
// unless N - 1 divides 255; its value is the table there, linear between
// the two, and written as a 1D value is: a quarter of a level above, the
// ends on 0 and 1. A reader interpolating between the points so differs from
// the tables only where a table bends between two points (docs/series.md
// says how far, measured).
#pragma once

#include <string>

#include "command/grade/level_tables.h"
#include "command/grade/look.h"

// How 1D entries are written: a quarter level up, for readers that look an
// 8-bit level up (above); or exactly level / 255, for a reader that
// interpolates between the entries (ffmpeg's lut1d on more than 8 bits),
// where the quarter would lift every value.
enum class CubeValues { kForLevelLookUp, kExact };

// The file's text; title goes on its TITLE line (quotes and line breaks
// left out).
std::string CubeText(const LevelTables& tables, const std::string& title,
                     CubeValues values = CubeValues::kForLevelLookUp);

// The same tables as a 3D LUT of size points a side (2 or more).
std::string CubeText3D(const LevelTables& tables, unsigned size, const std::string& title);

// A look as a LUT again: a 1D look as CubeText writes its tables, a 3D one
// with its own domain and grid, six decimals.
std::string LookCubeText(const Look& look, const std::string& title);

// The value written for a level, as text: "0.000000", "(v + 1/4) / 255", "1.000000".
std::string CubeValue(unsigned level);

// Writes the text to path through a hidden temporary file beside it, renamed
// into place once whole: 1D, or 3D of size3D points a side when that is not
// 0 (values: how a 1D file's entries are written). False with one line in
// *error.
bool WriteCubeFile(const std::string& path, const LevelTables& tables, const std::string& title,
                   std::string* error, unsigned size3D = 0,
                   CubeValues values = CubeValues::kForLevelLookUp);
// The same for a look (LookCubeText).
bool WriteLookFile(const std::string& path, const Look& look, const std::string& title,
                   std::string* error);
