// keep.h - what a match may leave as it was: --keep lightness, --keep
// colour, and an image with no colour, which takes no colour cast. The
// module's tables (or a look) still do the matching; these only decide, for
// each pixel, how much of the matched pixel is taken.
//
// The colour space is linear-light sRGB: each level decoded with sRGB's
// curve, lightness the relative luminance Y = 0.2126 R + 0.7152 G + 0.0722 B
// of sRGB's primaries (an image with another profile is in sRGB by the time
// it is matched; with --raw-values its values are taken as sRGB's), colour
// the proportions of R : G : B, which say hue and saturation.
//
// - lightness: the matched pixel's R : G : B at the original's Y.
// - colour: the original's R : G : B at the matched pixel's Y.
// A scale that would push a plane past white is brought back towards the
// grey of that same Y until every plane fits (the grey itself always does),
// so Y is never traded for the gamut. Each plane is then rounded to its
// nearest level, so the kept Y holds to within what moving each plane by
// half a level moves it (KeptLightnessSlack).
//
// No colour: an image whose every pixel has its three planes within one
// level of each other. A match by its own planes would paint a cast on it
// (a reference's red, green and blue differ where its planes are alike), so
// it takes the matched pixels' Y as grey instead; with --keep lightness it
// keeps its own Y and so stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class Keep { kNothing, kLightness, kColour };

// "lightness" or "colour" ("color" too); false for anything else.
bool ParseKeep(const std::string& text, Keep* keep);

// Every pixel's three planes within one level of each other (pixels x planes
// bytes, 3 or 4 planes; transparency is not looked at).
bool HasNoColour(const std::uint8_t* pixels, std::size_t count, std::uint32_t planes);

// The relative luminance of a pixel, 0 to 1.
double Lightness(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// How far rounding each plane to its nearest level may move Y at a result
// pixel of these levels.
double KeptLightnessSlack(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// matched (pixels x planes bytes) kept as asked, pixel by pixel, with no
// look at the image as a whole and no blend.
void KeepPixels(const std::uint8_t* original, std::uint8_t* matched, std::size_t count,
                std::uint32_t planes, Keep keep);

// matched (pixels x planes bytes) becomes what the match leaves: kept as
// asked, grey for an image with no colour, then blended by --strength
// (strength.h) with original. A fourth plane is set to original's. Returns a
// note for the image ("" for none): that it had no colour.
std::string FinishMatch(const std::uint8_t* original, std::uint8_t* matched, std::size_t count,
                        std::uint32_t planes, Keep keep, int strength);
