// colour_space.h - images with a colour profile matched in sRGB.
//
// Code values mean nothing without their profile: a Display P3 photo's 200
// is another colour than an sRGB reference's 200. So, by default, an image
// whose profile describes RGB is converted to sRGB as it is decoded
// (libvips' colour management, lcms, relative colorimetric: colours outside
// sRGB are brought to its edge), counted and mapped there, and its result is
// converted back into the image's own profile as it is saved, keeping that
// profile. A profile that is sRGB already, to within a level (the many sRGB
// profiles in circulation), is left alone, as is an image without one (its
// values are sRGB's): their bytes are what they were without any of this.
// --raw-values turns it all off: code values are counted and mapped as they
// are, whatever the profile says. The choice is each decode's (image_decode.h),
// so two runs in one process may choose apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <vips/vips8>

enum class ColourValues {
  kInSrgb,  // the default
  kRaw,     // --raw-values
};

// The decode's step: image (3 or 4 bands of 8 or 16 bits, with the file's
// metadata) in sRGB, at its own depth. *converted says whether it was
// converted (and so whether its result goes back through OutOfSrgb). A
// profile lcms cannot use leaves the values as they are, with a note.
vips::VImage IntoSrgb(const vips::VImage& image, bool* converted,
                      std::vector<std::string>* notes);

// The save's step: an 8-bit result in sRGB whose metadata carries the
// profile of the image it came from, converted into that profile. Where
// that cannot be done the result stays in sRGB, tagged with sRGB's profile
// in place of its own, and a note says so. So it does for a format that
// keeps no profile (GIF, by outputName's extension): values in a profile
// the file no longer names would be shown as sRGB's.
vips::VImage OutOfSrgb(const vips::VImage& image, const std::string& outputName,
                       std::vector<std::string>* notes);

// Between an image's own values and sRGB's encoding as floats, for a result
// made from the file's own values (a Display P3 or ProPhoto photo keeps the
// colours sRGB cannot hold, a 16-bit one its depth): 0 to 1 inside sRGB's
// gamut, beyond it (below 0, above 1) for colours outside, which lcms gives
// unclipped for matrix profiles (what photographs carry) and clips for
// others. Values whose profile is sRGB already, or none, or one lcms cannot
// use (taken as they are, as the decode takes them), or any with
// --raw-values, are sRGB's as they are.
struct SrgbFloats {
  std::shared_ptr<void> into;    // the profile to sRGB; null: as they are
  std::shared_ptr<void> outOf;   // sRGB to the profile
};

// False when the image's profile can be converted from but not into (its
// result is then made the 8-bit way, in sRGB). metadata: the decoded file's;
// with values kRaw (--raw-values) no conversion is opened.
bool OpenSrgbFloats(const vips::VImage& metadata, ColourValues values, SrgbFloats* conversion);

// pixels RGB triples of 16-bit values (0 to 65535) into sRGB floats, and
// back (rounded, each held to 0 to 65535).
void IntoSrgbFloats(const SrgbFloats& conversion, const std::uint16_t* values,
                    std::size_t pixels, float* rgb);
void OutOfSrgbFloats(const SrgbFloats& conversion, const float* rgb, std::size_t pixels,
                     std::uint16_t* values);
