// heif_save.h - lossless HEIF and AVIF through libheif itself. libvips 8.14
// codes a lossless one in YCbCr, which loses up to a level a sample; coded
// with the identity matrix (the RGB samples themselves, no chroma
// subsampling) it keeps every one. The colour profile, EXIF and XMP go in as
// libvips' saver puts them.
#pragma once

#include <string>
#include <vips/vips8>

// Writes image (8-bit, 3 or 4 bands, its metadata on it) to the descriptor,
// AV1 coded when av1, HEVC otherwise. False with one line.
bool SaveLosslessHeif(const vips::VImage& image, int descriptor, bool av1, std::string* error);

// Whether the HEIF or AVIF at path is coded as a lossless one is: its
// primary image's profile says RGB samples under the identity matrix. Only
// an AVIF says it so (libheif writes the matrix of a HEIC, and of a file
// with an ICC profile, into the stream alone).
bool HeifIsLossless(const std::string& path);
