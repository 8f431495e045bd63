// look.h - a look: what every 8-bit RGB pixel of an image becomes. Either
// three level tables (a series' own, or any 1D LUT brought to them) or a 3D
// grid, interpolated for each pixel. No host and no analysis: the tables or
// the grid say everything.
//
// A 1D LUT becomes exact tables: level v of each plane is looked up at v/255
// (clamped to the plane's domain, placed on the LUT's points, linear between
// two of them) and the value rounded to the nearest level. So the command's
// own 1D LUT (256 points, each a quarter level above its level) gives back
// its tables exactly.
//
// A 3D grid is interpolated tetrahedrally: each cell of the grid is cut into
// six tetrahedra along its grey diagonal and a pixel is weighed between the
// four corners of its own. It is what ffmpeg's lut3d does by default, it
// keeps a grey input on the grid's grey line, and it is exact for any LUT
// whose planes depend on their own input alone (a 1D LUT written as 3D)
// between its points. Values are clamped to 0 to 1 and rounded to the
// nearest level.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "command/grade/cube_reader.h"
#include "command/grade/keep.h"
#include "command/grade/level_tables.h"

struct Look {
  LevelTables tables;         // a 1D look (gridSize 0)
  std::uint32_t gridSize = 0;  // a 3D look: points a side
  std::vector<float> grid;     // gridSize^3 x 3 values, red changing fastest
  std::array<double, 3> domainMin{{0, 0, 0}};
  std::array<double, 3> domainMax{{1, 1, 1}};
  std::string name;  // its file as typed, or "" for a series' own

  bool threeD() const { return gridSize != 0; }
};

Look TablesLook(const LevelTables& tables);

// A look from a LUT that ReadCubeFile accepted.
Look LookFromCube(const CubeLut& lut, const std::string& name);

// The look part of the way (--strength, strength.h): a 1D look's tables
// blended level by level, a 3D look's points moved that part of the way
// from the colour each stands for.
Look BlendLook(const Look& look, int strength);

// For a tool that maps through a 3D LUT alone (ffmpeg, for a clip): the
// look, then --keep and --strength (keep.h), as a grid of kKeptGridSize
// points a side. Its points fall on every third level, each holding exactly
// what KeepPixels and the blend make of that colour, so only what lies
// between them is interpolated. The rule for an image with no colour is an
// image's, looked at over all its pixels: a clip's grid has none.
constexpr std::uint32_t kKeptGridSize = 86;
Look KeptLook(const Look& look, Keep keep, int strength);

// One pixel through the look.
std::array<std::uint8_t, 3> LookPixel(const Look& look, std::uint8_t red, std::uint8_t green,
                                      std::uint8_t blue);

// What the look does to each plane along the grey line: the tables
// themselves for a 1D look, level v of grey (v, v, v) for a 3D one. The page
// draws these as the look's curves.
LevelTables LookCurves(const Look& look);

// pixels: width x height x planes (3 or 4) bytes; *mapped gets the same
// layout, a fourth plane copied. False with one line in *error.
bool MapThroughLook(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                    std::uint32_t height, std::uint32_t planes, const Look& look,
                    std::vector<std::uint8_t>* mapped, std::string* error);
