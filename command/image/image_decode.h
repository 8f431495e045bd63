// image_decode.h - images and masks from files, through libvips.
//
// Whatever libvips reads (its own loaders, ImageMagick's for the rest); the
// first page or frame only, with a note when there were more. The module
// takes 8-bit RGB with or without transparency, so grey becomes RGB, 16-bit
// becomes 8-bit and CMYK becomes sRGB, each with a note. Pixels are never
// turned for an EXIF orientation. A damaged or truncated file is an error,
// even where libvips would only warn and make up the missing pixels; a
// warning about its metadata alone (loader_warnings.h) is a note. Paths
// are taken literally: no "[options]" suffix is ever parsed from them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <vips/vips8>

#include "command/image/colour_space.h"
#include "command/image/image_coding.h"
#include "command/status/outcome.h"

struct DecodedImage {
  vips::VImage metadata;  // 1 x 1, carrying what the result keeps of the file
  StoredCoding coding;    // how the file stored its pixels
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t planes = 0;  // 3 or 4
  std::vector<std::uint8_t> pixels;
  // When not null, the pixels lie here instead (a buffer the decode was
  // given, see PixelTarget) and pixels is empty.
  std::uint8_t* external = nullptr;
  std::vector<std::string> notes;
  // The pixels were converted from the file's colour profile into sRGB
  // (colour_space.h); the result goes back into it as it is saved.
  bool inSrgb = false;
  // The file holds more than these pixels say: 16-bit RGB, or RGB in a
  // profile converted into sRGB (whose colours beyond sRGB were brought to
  // its edge). Its result is best made from the file's own values
  // (DecodeImageAtItsDepth).
  bool holdsMore = false;
  // 1, or 2 for 16-bit samples (native byte order), from
  // DecodeImageAtItsDepth only.
  std::uint32_t sampleBytes = 1;

  const std::uint8_t* data() const { return external != nullptr ? external : pixels.data(); }
};

// Where a decode puts the pixels: room for the bytes asked for, or nullptr
// when there is none (the decode then fails).
using PixelTarget = std::function<std::uint8_t*(std::size_t bytes)>;

// Opens the image and reads its header only: size and whether the host can
// take it. For checking every file before the first run changes anything.
// planes, when asked: 3 or 4, as a decode would give it to the host.
Outcome ProbeImage(const std::string& path, std::uint32_t* width, std::uint32_t* height,
                   std::uint32_t* planes = nullptr);

// Decodes the whole image, in sRGB or with its values as they are (values,
// colour_space.h). With into, the pixels are decoded straight into the
// buffer it gives (image->external), with no copy of them beside it.
Outcome DecodeImage(const std::string& path, ColourValues values, DecodedImage* image,
                    const PixelTarget& into = {});

// Decodes the whole image with its values as the file stores them, whatever
// colour profile it has and whatever the run chose: for writing an image the
// module left alone as it was, not by way of sRGB.
Outcome DecodeImageAsStored(const std::string& path, DecodedImage* image);

// The file's RGB (and alpha) as it stores them, at its own depth (8 or 16
// bits), whatever its profile: for making a result from the file's own
// values. Fails for a file that is not 8- or 16-bit RGB.
Outcome DecodeImageAtItsDepth(const std::string& path, DecodedImage* image);

// A mask: one byte a pixel (a colour image counts by its luminance), of the
// image's size.
Outcome DecodeMask(const std::string& path, std::uint32_t width, std::uint32_t height,
                   std::vector<std::uint8_t>* mask);

// Sends libvips' warnings to the decodes that watch for them, and keeps them
// off the user's terminal. InitImageFiles calls it.
void TrapVipsWarnings();
