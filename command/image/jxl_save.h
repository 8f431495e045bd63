// jxl_save.h - JPEG-XL results through libjxl itself. libvips 8.14's saver
// writes a bare codestream, which has no place for EXIF or XMP, and leaves
// the orientation at 1; this one writes a container with the EXIF and XMP
// in their boxes and the orientation in the codestream, coded as libvips'
// saver codes it (effort 7, distance 1 unless a quality or lossless is
// asked for).
#pragma once

#include <string>
#include <vips/vips8>

struct JxlCoding {
  int quality = 0;  // 1 to 100, as libvips' Q; 0: distance 1
  bool lossless = false;
};

// Writes image (8-bit sRGB or with a profile, 3 or 4 bands, its metadata
// on it) to the descriptor. False with one line.
bool SaveJxl(const vips::VImage& image, int descriptor, const JxlCoding& coding,
             std::string* error);

// The butteraugli distance libvips gives a quality.
float JxlDistance(int quality);
