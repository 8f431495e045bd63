// look.cpp - a 1D LUT turned into tables once; a 3D grid weighed for every
// pixel, its places on the grid found once for each of the 256 levels.
#include "command/grade/look.h"

#include <cmath>
#include <vector>

#include "command/grade/level_mapping.h"
#include "command/grade/strength.h"

namespace {

// Turns a look into output levels in one of two ways: a 1D look is a plain lookup for each plane,
// a 3D look a weighing of four grid points for each pixel. PlaceOf says where a level falls
// between two points and ToLevel brings a value back to a byte. Both 1D LUTs and 3D grids rest on
// them. BlendLook and KeptLook make new looks out of old ones, so strength and keep can be built
// in before any pixel is mapped. gridSize alone decides which way a look goes.
std::uint8_t ToLevel(double value) {
  // Written as a negation so that a NaN, which fails every comparison, becomes 0 and never reaches
  // lround.
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  return static_cast<std::uint8_t>(std::lround(value * 255.0));
}

// Where level v falls on n points spread over [low, high]: the point below
// it and how far on towards the next (the last point is never "below").
struct Place {
  std::uint32_t below = 0;
  double along = 0;
};

// Needs at least two points and high above low. Level 128 on 33 points over 0 to 1 gives t = 128 *
// 32 / 255 = 16.06, so below is 16 and along 0.06.
Place PlaceOf(unsigned level, double low, double high, std::uint32_t points) {
  double x = level / 255.0;
  // Exactly on a point for the usual domain, not a rounding away from it.
  double t = low == 0 && high == 1 ? level * (points - 1) / 255.0
                                   : (std::fmin(std::fmax(x, low), high) - low) / (high - low) *
                                         (points - 1);
  Place place;
  double floor = std::floor(t);
  place.below = static_cast<std::uint32_t>(floor);
  // The top level lands on the last point, which has no next one. It is told as the end of the
  // last cell instead: level 255 on 33 points is below 31, along 1. Readers may then always take
  // below + 1.
  if (place.below >= points - 1) {
    place.below = points - 2;
    place.along = 1;
  } else {
    place.along = t - floor;
  }
  return place;
}

// Each plane has its own places, as each may have its own domain. Finding all 768 beforehand
// leaves only lookups for each pixel.
struct GridPlaces {
  std::array<std::array<Place, 256>, 3> planes;
};

GridPlaces PlacesOn(const Look& look) {
  GridPlaces places;
  for (int p = 0; p < 3; ++p) {
    for (unsigned v = 0; v < 256; ++v) {
      places.planes[p][v] = PlaceOf(v, look.domainMin[p], look.domainMax[p], look.gridSize);
    }
  }
  return places;
}

// Walks from the cell's low corner to its high one, stepping first along the plane with the
// largest fraction, then the middle one, then the smallest. The weights are the gaps between the
// sorted fractions and sum to 1.
std::array<std::uint8_t, 3> Tetrahedral(const Look& look, const GridPlaces& places,
                                        std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const Place& r = places.planes[0][red];
  const Place& g = places.planes[1][green];
  const Place& b = places.planes[2][blue];
  const std::size_t n = look.gridSize;
  // Red changes fastest, then green, then blue, three floats a point. No bounds check is needed,
  // since below is at most n - 2.
  auto corner = [&](int dr, int dg, int db) {
    return &look.grid[((r.below + dr) + (g.below + dg) * n + (b.below + db) * n * n) * 3];
  };
  const double fr = r.along, fg = g.along, fb = b.along;
  const float* c000 = corner(0, 0, 0);
  const float* c111 = corner(1, 1, 1);
  const float* first;
  const float* second;
  double w0, w1, w2, w3;
  // Fractions 0.7, 0.5, 0.2 for red, green, blue take corners 000, 100, 110, 111 with weights 0.3,
  // 0.2, 0.3, 0.2. On a tie the corner the branches disagree on weighs 0, so either branch gives
  // the same colour. With all three equal only 000 and 111 count.
  if (fr > fg) {
    if (fg > fb) {
      first = corner(1, 0, 0), second = corner(1, 1, 0);
      w0 = 1 - fr, w1 = fr - fg, w2 = fg - fb, w3 = fb;
    } else if (fr > fb) {
      first = corner(1, 0, 0), second = corner(1, 0, 1);
      w0 = 1 - fr, w1 = fr - fb, w2 = fb - fg, w3 = fg;
    } else {
      first = corner(0, 0, 1), second = corner(1, 0, 1);
      w0 = 1 - fb, w1 = fb - fr, w2 = fr - fg, w3 = fg;
    }
  } else {
    if (fb > fg) {
      first = corner(0, 0, 1), second = corner(0, 1, 1);
      w0 = 1 - fb, w1 = fb - fg, w2 = fg - fr, w3 = fr;
    } else if (fb > fr) {
      first = corner(0, 1, 0), second = corner(0, 1, 1);
      w0 = 1 - fg, w1 = fg - fb, w2 = fb - fr, w3 = fr;
    } else {
      first = corner(0, 1, 0), second = corner(1, 1, 0);
      w0 = 1 - fg, w1 = fg - fr, w2 = fr - fb, w3 = fb;
    }
  }
  std::array<std::uint8_t, 3> out;
  for (int p = 0; p < 3; ++p) {
    out[p] = ToLevel(w0 * c000[p] + w1 * first[p] + w2 * second[p] + w3 * c111[p]);
  }
  return out;
}

}  // namespace

Look TablesLook(const LevelTables& tables) {
  Look look;
  look.tables = tables;
  return look;
}

Look LookFromCube(const CubeLut& lut, const std::string& name) {
  Look look;
  look.name = name;
  look.domainMin = lut.domainMin;
  look.domainMax = lut.domainMax;
  // A grid is kept as it is and the tables stay unused. A 1D LUT is worked out here for all 256
  // levels and gridSize stays 0, so its domain is already spent in the tables.
  if (lut.dimensions == 3) {
    look.gridSize = lut.size;
    look.grid = lut.values;
    return look;
  }
  for (int p = 0; p < 3; ++p) {
    for (unsigned v = 0; v < 256; ++v) {
      Place at = PlaceOf(v, lut.domainMin[p], lut.domainMax[p], lut.size);
      double low = lut.values[at.below * 3 + p];
      double high = lut.values[(at.below + 1) * 3 + p];
      // On a point exactly, its own value is taken and the next point has no part in it.
      look.tables.planes[p][v] = ToLevel(at.along == 0 ? low : low + at.along * (high - low));
    }
  }
  return look;
}

Look BlendLook(const Look& look, int strength) {
  Look blended = look;
  if (!look.threeD()) {
    blended.tables = BlendTables(look.tables, strength);
    return blended;
  }
  const std::size_t n = look.gridSize;
  const double share = strength / 100.0;
  for (std::size_t i = 0; i < n * n * n; ++i) {
    // The point's place along red, green and blue, the reverse of the index sum in Tetrahedral.
    const std::size_t at[3] = {i % n, i / n % n, i / (n * n)};
    for (int p = 0; p < 3; ++p) {
      const double low = look.domainMin[p], high = look.domainMax[p];
      // The colour that would leave the point unchanged. Point 16 of 33 over 0 to 1 stands for
      // 0.5; if it holds 0.7, a strength of 50 stores 0.6. Nothing is rounded to a level here.
      const double input = low + (high - low) * static_cast<double>(at[p]) / static_cast<double>(n - 1);
      const double value = look.grid[i * 3 + p];
      blended.grid[i * 3 + p] = static_cast<float>(input + share * (value - input));
    }
  }
  return blended;
}

Look KeptLook(const Look& look, Keep keep, int strength) {
  Look kept;
  kept.name = look.name;
  kept.gridSize = kKeptGridSize;
  const std::size_t n = kKeptGridSize;
  // 255 / 85 is exactly 3, so the points stand for levels 0, 3, 6 up to 255. Another grid size
  // must also divide 255 this way, or the last point would miss white.
  const unsigned step = 255 / (kKeptGridSize - 1);
  kept.grid.resize(n * n * n * 3);
  // One row of red at a time.
  std::vector<std::uint8_t> original(n * 3), matched(n * 3);
  for (std::size_t b = 0; b < n; ++b) {
    for (std::size_t g = 0; g < n; ++g) {
      for (std::size_t r = 0; r < n; ++r) {
        const std::uint8_t colour[3] = {static_cast<std::uint8_t>(r * step),
                                        static_cast<std::uint8_t>(g * step),
                                        static_cast<std::uint8_t>(b * step)};
        std::array<std::uint8_t, 3> out = LookPixel(look, colour[0], colour[1], colour[2]);
        for (int p = 0; p < 3; ++p) {
          original[r * 3 + p] = colour[p];
          matched[r * 3 + p] = out[p];
        }
      }
      // Keep comes before strength, as the blend has to start from the finished result. The look
      // itself is applied at full strength above.
      KeepPixels(original.data(), matched.data(), n, 3, keep);
      BlendPixels(original.data(), matched.data(), n, 3, strength);
      for (std::size_t r = 0; r < n; ++r) {
        const std::size_t i = r + g * n + b * n * n;
        for (int p = 0; p < 3; ++p) {
          // The quarter level survives both rounding and cutting off: level 100 is stored as
          // 100.25 / 255 and reads back as 100 either way.
          const std::uint8_t level = matched[r * 3 + p];
          // As the 1D LUT writes a level: a quarter above, the ends on 0 and 1.
          kept.grid[i * 3 + p] = level == 0     ? 0.0f
                                 : level == 255 ? 1.0f
                                                : static_cast<float>((level + 0.25) / 255.0);
        }
      }
    }
  }
  return kept;
}

std::array<std::uint8_t, 3> LookPixel(const Look& look, std::uint8_t red, std::uint8_t green,
                                      std::uint8_t blue) {
  if (!look.threeD()) {
    return {look.tables.planes[0][red], look.tables.planes[1][green], look.tables.planes[2][blue]};
  }
  // Finds the places of all levels for this one pixel. MapThroughLook and LookCurves find them
  // once, ahead of their loops.
  return Tetrahedral(look, PlacesOn(look), red, green, blue);
}

LevelTables LookCurves(const Look& look) {
  if (!look.threeD()) return look.tables;
  GridPlaces places = PlacesOn(look);
  LevelTables curves;
  for (unsigned v = 0; v < 256; ++v) {
    const std::uint8_t level = static_cast<std::uint8_t>(v);
    std::array<std::uint8_t, 3> out = Tetrahedral(look, places, level, level, level);
    for (int p = 0; p < 3; ++p) curves.planes[p][v] = out[p];
  }
  return curves;
}

bool MapThroughLook(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                    std::uint32_t height, std::uint32_t planes, const Look& look,
                    std::vector<std::uint8_t>* mapped, std::string* error) {
  if (!look.threeD()) {
    return MapThroughTables(pixels, width, height, planes, look.tables, mapped, error);
  }
  const std::size_t count = static_cast<std::size_t>(width) * height;
  // The loop below reads by index with no checks of its own, so the size must be right before it
  // starts.
  if (pixels.size() != count * planes || (planes != 3 && planes != 4)) {
    *error = "cannot map the levels: the pixels do not fill the image";
    return false;
  }
  const GridPlaces places = PlacesOn(look);
  mapped->resize(pixels.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* from = pixels.data() + i * planes;
    std::uint8_t* to = mapped->data() + i * planes;
    std::array<std::uint8_t, 3> out = Tetrahedral(look, places, from[0], from[1], from[2]);
    to[0] = out[0], to[1] = out[1], to[2] = out[2];
    if (planes == 4) to[3] = from[3];
  }
  return true;
}
