// image_coding.h - how an input's pixels were stored: whether its format's
// coding was lossless, and a TIFF's compression, so a result in the same
// format can be stored as its input was. libvips' loaders do not say, so the
// file's own header is read for it (bounded reads, never the whole file).
#pragma once

#include <string>
#include <vips/vips8>

struct StoredCoding {
  std::string loader;  // libvips' loader ("webpload", "tiffload", ...); empty: unknown
  // A WebP whose image is VP8L, a JPEG-XL that keeps its original colour
  // space (which a lossless one must: lossy ones are coded in XYB), an AVIF
  // whose nclx profile says the identity matrix (RGB samples as they are),
  // a TIFF with a lossless compression.
  bool lossless = false;
  bool tiff = false;  // then the compression and predictor below are the file's
  VipsForeignTiffCompression tiffCompression = VIPS_FOREIGN_TIFF_COMPRESSION_NONE;
  VipsForeignTiffPredictor tiffPredictor = VIPS_FOREIGN_TIFF_PREDICTOR_NONE;
};

// What file (as libvips opened it from path) says of its coding. Anything
// unreadable leaves the defaults: lossy, no compression known.
StoredCoding ReadCoding(const std::string& path, const vips::VImage& file);

// The readers behind it, one a format; false for a file they cannot read.
bool WebpIsLossless(const std::string& path);
bool JxlKeepsOriginalColour(const std::string& path);
