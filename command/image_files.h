// image_files.h - images and masks from files, and results back to files,
// through libvips.
//
// In: whatever libvips reads (its own loaders, ImageMagick's for the rest);
// the first page or frame only, with a note when there were more. The module
// takes 8-bit RGB with or without transparency, so grey becomes RGB, 16-bit
// becomes 8-bit and CMYK becomes sRGB, each with a note. Pixels are never
// turned for an EXIF orientation.
// Out: the saver the output's extension chooses (PNG, with a note, for an
// extension libvips has no saver for), carrying over the input's colour
// profile (when it still describes RGB), EXIF, XMP, IPTC, orientation and
// resolution. PNG is written with libpng's adaptive filtering, JPEG at
// quality 95.
// Paths are taken literally: no "[options]" suffix is ever parsed from them.
// Call InitImageFiles once before anything else here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <vips/vips8>

class TemporaryOutput;

bool InitImageFiles(const char* programName, std::string* error);

struct DecodedImage {
  vips::VImage metadata;  // 1 x 1, carrying what the result keeps of the file
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t planes = 0;  // 3 or 4
  std::vector<std::uint8_t> pixels;
  // When not null, the pixels lie here instead (a buffer the decode was
  // given, see PixelTarget) and pixels is empty.
  std::uint8_t* external = nullptr;
  std::vector<std::string> notes;

  const std::uint8_t* data() const { return external != nullptr ? external : pixels.data(); }
};

// Where a decode puts the pixels: room for the bytes asked for, or nullptr
// when there is none (the decode then fails).
using PixelTarget = std::function<std::uint8_t*(std::size_t bytes)>;

// Opens the image and reads its header only: size and whether the host can
// take it. For checking every file before the first run changes anything.
// planes, when asked: 3 or 4, as a decode would give it to the host.
bool ProbeImage(const std::string& path, std::uint32_t* width, std::uint32_t* height,
                std::string* error, std::uint32_t* planes = nullptr);

// Decodes the whole image; a damaged or truncated file is an error.
// With into, the pixels are decoded straight into the buffer it gives
// (image->external), with no copy of them beside it.
bool DecodeImage(const std::string& path, DecodedImage* image, std::string* error,
                 const PixelTarget& into = {});

// A mask: one byte a pixel (a colour image counts by its luminance), of the
// image's size.
bool DecodeMask(const std::string& path, std::uint32_t width, std::uint32_t height,
                std::vector<std::uint8_t>* mask, std::string* error);

// Writes pixels (the layout of `original` after the run) into `into`, in the
// format of outputName's extension, with original's metadata.
bool SaveResult(const std::string& outputName, TemporaryOutput* into, const DecodedImage& original,
                const std::uint8_t* pixels, std::vector<std::string>* notes, std::string* error);

// Writes a plain 8-bit RGB image, without any carried metadata.
bool SavePlain(const std::string& outputName, TemporaryOutput* into, std::uint32_t width,
               std::uint32_t height, const std::uint8_t* rgb, std::vector<std::string>* notes,
               std::string* error);

// The first line of a libvips error, without the operation's name.
std::string VipsMessage(const std::string& what);
