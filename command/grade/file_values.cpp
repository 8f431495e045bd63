// file_values.cpp - the curves, the tables read off a pair, and the file's
// values mapped strip by strip in sRGB's encoding as floats.
#include "command/grade/file_values.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "command/image/colour_space.h"
#include "command/image/vips_support.h"
#include "command/os/parallel_for.h"

// Applies 8-bit level tables to an image at its own depth. ReadTablesOff recovers the tables from
// an 8-bit image before and after a module, CurvesOf blends them with the identity by strength
// into unrounded curves, and MapFileValues decodes the file and sends its pixels through those
// curves in place. The mapping runs in strips on a few threads: each strip goes to sRGB-encoded
// floats, through ThroughCurve, and back to the file's own encoding.
LevelCurves CurvesOf(const LevelTables& tables, int strength) {
  LevelCurves curves{};
  const float share = static_cast<float>(strength) / 100.0f;
  for (std::size_t p = 0; p < 3; ++p) {
    for (std::size_t v = 0; v < 256; ++v) {
      const float from = static_cast<float>(v);
      curves[p][v] = from + share * (static_cast<float>(tables.planes[p][v]) - from);
    }
  }
  return curves;
}

float ThroughCurve(const std::array<float, 256>& curve, float level) {
  // Written as a negated test so that NaN lands here too and comes out as curve[0]. With curve[0]
  // at 5, a level of -3 gives 2.
  if (!(level > 0.0f)) return curve[0] + (std::isnan(level) ? 0.0f : level);
  if (level >= 255.0f) return curve[255] + (level - 255.0f);
  // The level is now above 0 and below 255, so below + 1 is at most 255. If curve[10] is 20 and
  // curve[11] is 24, level 10.25 gives 21.
  const auto below = static_cast<std::size_t>(level);
  const float part = level - static_cast<float>(below);
  return curve[below] + part * (curve[below + 1] - curve[below]);
}

bool ReadTablesOff(const std::uint8_t* before, const std::uint8_t* after, std::size_t pixels,
                   std::uint32_t planes, LevelTables* tables) {
  for (std::size_t p = 0; p < 3; ++p) {
    std::array<int, 256> to;
    // -1 marks a level no pixel has shown yet.
    to.fill(-1);
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t from = before[i * planes + p];
      const int went = after[i * planes + p];
      if (to[from] < 0) {
        to[from] = went;
      } else if (to[from] != went) {
        return false;
      }
    }
    int first = -1, last = -1;
    for (int v = 0; v < 256; ++v) {
      if (to[static_cast<std::size_t>(v)] < 0) continue;
      if (first < 0) first = v;
      // Only levels behind v are filled in, so the scan never mistakes a filled level for a known
      // one. With 10 going to 20 and 14 to 30, levels 11, 12 and 13 get 23, 25 and 28.
      if (last >= 0 && v > last + 1) {
        // Between two known levels, on the line between them.
        const int a = to[static_cast<std::size_t>(last)], b = to[static_cast<std::size_t>(v)];
        for (int u = last + 1; u < v; ++u) {
          to[static_cast<std::size_t>(u)] =
              static_cast<int>(std::lround(a + static_cast<double>(b - a) * (u - last) / (v - last)));
        }
      }
      last = v;
    }
    if (first < 0) return false;
    // Levels below the first known one share its shift, held at 0: if 10 goes to 20, level 7 goes
    // to 17.
    for (int u = 0; u < first; ++u) {
      to[static_cast<std::size_t>(u)] = std::max(0, to[static_cast<std::size_t>(first)] - (first - u));
    }
    // The same above the last known level, held at 255: if 200 goes to 210, level 230 goes to 240
    // and level 250 to 255.
    for (int u = last + 1; u < 256; ++u) {
      to[static_cast<std::size_t>(u)] = std::min(255, to[static_cast<std::size_t>(last)] + (u - last));
    }
    for (std::size_t v = 0; v < 256; ++v) tables->planes[p][v] = static_cast<std::uint8_t>(to[v]);
  }
  return true;
}

namespace {

// Exact comparison works here: whole levels up to 255 are exact in a float, and a level its table
// leaves alone gets a difference of 0 at any strength.
bool MovesNothing(const LevelCurves& curves) {
  for (const auto& curve : curves) {
    for (std::size_t v = 0; v < 256; ++v) {
      if (curve[v] != static_cast<float>(v)) return false;
    }
  }
  return true;
}

// Rows at a time: the floats of a strip, not of the image, are held.
constexpr std::size_t kStripPixels = 1 << 16;
constexpr std::size_t kMostThreads = 8;

}  // namespace

Outcome MapFileValues(const std::string& path, const LevelCurves& curves, ColourValues values,
                      DecodedImage* result, bool* usable) {
  *usable = true;
  Outcome decoded = DecodeImageAtItsDepth(path, result);
  if (!decoded.done()) return decoded;
  // Returning before any conversion is what keeps the bytes identical, as a trip through floats
  // and back could shift them by rounding.
  if (MovesNothing(curves)) return decoded;
  SrgbFloats conversion;
  // On this path *result holds the decoded image, not yet mapped.
  if (!OpenSrgbFloats(result->metadata, values, &conversion)) {
    *usable = false;
    return Outcome::Done();
  }
  const std::size_t pixels = static_cast<std::size_t>(result->width) * result->height;
  const std::size_t planes = result->planes;
  const bool sixteen = result->sampleBytes == 2;
  std::uint8_t* bytes = result->pixels.data();
  // lcms' float transforms are slow next to a decode (seconds for a phone's
  // photo on one core): strips go to a few threads, each strip its own.
  std::atomic<bool> stopped{false};
  // Rounded up, so 65537 pixels make two strips, the second of one pixel.
  const std::size_t strips = (pixels + kStripPixels - 1) / kStripPixels;
  ParallelFor(
      strips,
      [&](std::size_t strip) {
        // Asked before the strip is touched, so each strip is either mapped whole or left as
        // decoded. After a stop *result may hold a mixture of both.
        if (StopBetweenStrips()) {
          stopped = true;
          return false;
        }
        const std::size_t from = strip * kStripPixels;
        const std::size_t n = std::min(kStripPixels, pixels - from);
        std::vector<std::uint16_t> samples(n * 3);
        std::vector<float> rgb(samples.size());
        for (std::size_t i = 0; i < n; ++i) {
          for (std::size_t p = 0; p < 3; ++p) {
            const std::size_t at = (from + i) * planes + p;
            if (sixteen) {
              std::uint16_t v;
              // The pixels are a byte buffer, so memcpy reads the 16-bit sample without relying on
              // alignment.
              std::memcpy(&v, bytes + at * 2, 2);
              samples[i * 3 + p] = v;
            } else {
              // 255 * 257 is 65535, so this spreads 8 bits over the full 16-bit range exactly.
              samples[i * 3 + p] = static_cast<std::uint16_t>(bytes[at] * 257);
            }
          }
        }
        IntoSrgbFloats(conversion, samples.data(), n, rgb.data());
        for (std::size_t i = 0; i < n * 3; ++i) {
          // The floats run from 0 to 1 and the curves from 0 to 255, hence the scaling both ways;
          // i % 3 is the plane, as the values are interleaved.
          rgb[i] = ThroughCurve(curves[i % 3], rgb[i] * 255.0f) / 255.0f;
        }
        OutOfSrgbFloats(conversion, rgb.data(), n, samples.data());
        for (std::size_t i = 0; i < n; ++i) {
          for (std::size_t p = 0; p < 3; ++p) {
            const std::size_t at = (from + i) * planes + p;
            const std::uint16_t v = samples[i * 3 + p];
            if (sixteen) {
              std::memcpy(bytes + at * 2, &v, 2);
            } else {
              // Rounds to the nearest level and undoes the 257: 25700 gives 100 again, and 65535
              // gives 255 without passing it.
              bytes[at] = static_cast<std::uint8_t>((v + 128) / 257);
            }
          }
        }
        return true;
      },
      kMostThreads);
  if (stopped) return Outcome::Stopped();
  return Outcome::Done();
}
