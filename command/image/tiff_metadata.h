// tiff_metadata.h - what libvips' TIFF saver leaves out, added to the file it
// wrote: the EXIF (the camera's strings in the first directory, the EXIF and
// GPS directories linked from it) and the IPTC records (tag 33723, whose
// length libvips 8.14 and libtiff 4.5 disagree on, so libvips is not given
// them).
#pragma once

#include <string>

// Adds exif (a libvips "exif-data" block, JPEG's "Exif\0\0" before it or
// not) and iptc (the records themselves) to the TIFF at path, rewriting its
// first directory. Either may be empty. False with one line when libtiff
// cannot write the file; a tag libtiff does not know, or whose values do not
// fit it, is left out.
bool AddTiffMetadata(const std::string& path, const std::string& exif, const std::string& iptc,
                     std::string* error);
