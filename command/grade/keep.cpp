// keep.cpp - the pixel-by-pixel choice in linear light, the levels decoded
// through one table and encoded with sRGB's curve.
#include "command/grade/keep.h"

#include <array>
#include <cmath>

#include "command/grade/strength.h"

namespace {

// Combines the lightness of one image with the colour of another, pixel by pixel in linear light,
// with lightness as a weighted sum of the planes. FinishMatch is the last step of a match: it
// tests the original for colour, lets KeepPixels or a grey path rewrite the matched pixels in
// place, and then blends by strength. AtLightness does the actual work for one pixel. The weights
// add up to 1, so a grey of linear value y has lightness y, which the arithmetic there depends on.
constexpr double kRed = 0.2126, kGreen = 0.7152, kBlue = 0.0722;

double Decode(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double Encode(double linear) {
  // Holding the ends keeps the result between 0 and 1, so Level cannot leave 0 to 255 when it
  // narrows to a byte.
  if (linear <= 0) return 0;
  if (linear >= 1) return 1;
  return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

const std::array<double, 256>& Linear() {
  // Built on the first call and shared afterwards; C++ makes the initialisation of a local static
  // safe between threads.
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = Decode(v / 255.0);
    return t;
  }();
  return table;
}

std::uint8_t Level(double linear) {
  return static_cast<std::uint8_t>(std::lround(Encode(linear) * 255.0));
}

// The pixel with colour's R : G : B at lightness y, brought towards the grey
// of y where a plane would pass white.
void AtLightness(const std::uint8_t* colour, double y, std::uint8_t* out) {
  const std::array<double, 256>& lin = Linear();
  const double rgb[3] = {lin[colour[0]], lin[colour[1]], lin[colour[2]]};
  const double own = kRed * rgb[0] + kGreen * rgb[1] + kBlue * rgb[2];
  double scaled[3];
  // Scaling all planes by one factor keeps their ratios. Black has no ratios to keep and nothing
  // to divide by, so it becomes the grey of y.
  for (int p = 0; p < 3; ++p) scaled[p] = own > 0 ? rgb[p] * (y / own) : y;
  double towardsGrey = 1;
  for (int p = 0; p < 3; ++p) {
    // Finds the share of the distance from grey that just reaches white: with y at 0.5 and a plane
    // at 1.5 it is 0.5 / 1.0 = 0.5. The smallest share over the planes is kept, so none passes 1.
    if (scaled[p] > 1) towardsGrey = std::fmin(towardsGrey, (1 - y) / (scaled[p] - y));
  }
  // One share for all planes keeps the lightness at y before rounding, because the weighted
  // distances from y add up to 0. colour was read in full above, so out may be the same pixel.
  for (int p = 0; p < 3; ++p) out[p] = Level(y + towardsGrey * (scaled[p] - y));
}

}  // namespace

bool ParseKeep(const std::string& text, Keep* keep) {
  if (text == "lightness") {
    *keep = Keep::kLightness;
  } else if (text == "colour" || text == "color") {
    *keep = Keep::kColour;
  } else {
    return false;
  }
  return true;
}

bool HasNoColour(const std::uint8_t* pixels, std::size_t count, std::uint32_t planes) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = pixels + i * planes;
    int low = p[0], high = p[0];
    for (int c = 1; c < 3; ++c) {
      low = p[c] < low ? p[c] : low;
      high = p[c] > high ? p[c] : high;
    }
    // A spread of one level still counts as grey: 100, 101, 100 passes and 100, 102, 101 does not.
    // No pixels at all also count as having no colour.
    if (high - low > 1) return false;
  }
  return true;
}

double Lightness(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const std::array<double, 256>& lin = Linear();
  return kRed * lin[red] + kGreen * lin[green] + kBlue * lin[blue];
}

// How far lightness can move when each plane is rounded to a whole level. It takes the larger of
// the half steps up and down, since the curve is not straight, and adds them by weight as if all
// planes erred the same way.
double KeptLightnessSlack(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const std::uint8_t levels[3] = {red, green, blue};
  const double weights[3] = {kRed, kGreen, kBlue};
  double slack = 0;
  for (int p = 0; p < 3; ++p) {
    const double at = Decode(levels[p] / 255.0);
    // Held at 255, as the line below is at 0, because no level lies beyond the ends.
    const double up = Decode(std::fmin(levels[p] + 0.5, 255.0) / 255.0) - at;
    const double down = at - Decode(std::fmax(levels[p] - 0.5, 0.0) / 255.0);
    slack += weights[p] * std::fmax(up, down);
  }
  return slack;
}

void KeepPixels(const std::uint8_t* original, std::uint8_t* matched, std::size_t count,
                std::uint32_t planes, Keep keep) {
  if (keep == Keep::kNothing) return;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* from = original + i * planes;
    std::uint8_t* to = matched + i * planes;
    if (keep == Keep::kLightness) {
      const std::uint8_t colour[3] = {to[0], to[1], to[2]};
      AtLightness(colour, Lightness(from[0], from[1], from[2]), to);
    } else {
      // The matched pixel's lightness is worked out before the call, so overwriting that pixel is
      // no problem.
      AtLightness(from, Lightness(to[0], to[1], to[2]), to);
    }
  }
}

std::string FinishMatch(const std::uint8_t* original, std::uint8_t* matched, std::size_t count,
                        std::uint32_t planes, Keep keep, int strength) {
  // The original decides, not the match, which may have put a cast on a grey image.
  const bool noColour = HasNoColour(original, count, planes);
  std::string note;
  if (noColour) {
    note = keep == Keep::kLightness
               ? "has no colour, and --keep lightness keeps its lightness: left as it was"
               : "has no colour: it takes the match's lightness as grey, and no colour cast";
  }
  if (!noColour) {
    KeepPixels(original, matched, count, planes, keep);
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* from = original + i * planes;
      std::uint8_t* to = matched + i * planes;
      if (keep == Keep::kLightness) {
        to[0] = from[0], to[1] = from[1], to[2] = from[2];
      } else {
        // Reached for Keep::kNothing too, so a colourless original turns out grey even when
        // nothing was asked to be kept.
        const std::uint8_t grey = Level(Lightness(to[0], to[1], to[2]));
        to[0] = to[1] = to[2] = grey;
      }
    }
  }
  // The blend comes last so that strength acts on the finished pixels and not on the raw match.
  BlendPixels(original, matched, count, planes, strength);
  return note;
}
