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
