// image_save.h - results back to files through libvips.
//
// The saver is the one the output's extension chooses (PNG, with a note, for
// an extension libvips has no saver for), writing into the output's hidden
// temporary file; what each format takes (its options, whether it keeps
// transparency) is one row of a table beside the savers. PNG is written with
// libpng's adaptive filtering, JPEG at quality 95, the other formats at
// libvips' default quality; a lossless WebP or JPEG-XL input gives a
// lossless result in its own format, and a TIFF keeps its compression.
// Paths are taken literally: no "[options]" suffix is ever parsed from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/image/image_decode.h"
#include "command/status/outcome.h"

class TemporaryOutput;

// What the user chose for the results' coding.
struct SaveChoices {
  int quality = 0;        // --quality, 1 to 100; 0: the format's default
  bool lossless = false;  // --lossless
};

// "" when outputName's extension names a format results are written in
// (.jpg, .jpeg, .png, .tif, .tiff, .webp, .heic, .heif, .avif, .jxl, .gif);
// otherwise one line that says so and names them.
std::string UnwritableFormat(const std::string& outputName);

// Writes pixels (the layout of `original` after the run) into `into`, in the
// format of outputName's extension, with original's metadata, coded as
// choices and original's own coding say; a choice the format cannot take is
// a note. Stopped when a stop signal came while it was written: then `into`
// holds nothing to keep.
Outcome SaveResult(const std::string& outputName, TemporaryOutput* into,
                   const DecodedImage& original, const std::uint8_t* pixels,
                   const SaveChoices& choices, std::vector<std::string>* notes);

// Writes a plain 8-bit RGB image, without any carried metadata.
Outcome SavePlain(const std::string& outputName, TemporaryOutput* into, std::uint32_t width,
                  std::uint32_t height, const std::uint8_t* rgb, std::vector<std::string>* notes);
