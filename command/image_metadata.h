// image_metadata.h - what a result carries over from its input: the colour
// profile (when it still describes RGB), EXIF, XMP, IPTC, orientation and
// resolution. They travel in a 1 x 1 carrier image, so the input's file (its
// descriptor, its decoder) can go once it is decoded.
#pragma once

#include <string>
#include <vector>
#include <vips/vips8>

// The carrier of what file's result keeps; a note when its profile is left
// out.
vips::VImage Carrier(const vips::VImage& file, std::vector<std::string>* notes);

// Sets the carried fields of carrier on image.
void CopyCarried(const vips::VImage& carrier, vips::VImage* image);
