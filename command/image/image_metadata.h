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

// The IPTC block as a format's saver writes it: JPEG's in Photoshop's image
// resources (metadata_blobs.h); left out, for a format whose saver would
// write it wrong and whose tags are added to the file afterwards. A block
// without records is left out too.
enum class IptcForm { kAsIs, kPhotoshop, kLeftOut };
void FitIptc(IptcForm form, vips::VImage* image);

// A blob field's bytes; empty when image has none.
std::string BlobField(const vips::VImage& image, const char* field);
