// loader_warnings.h - what a loader's warning is about: the image data
// (lost or made-up pixels: the file is damaged) or only what the file says
// about the image (an EXIF field, a PNG's text or profile chunk, a JFIF
// version), which leaves every pixel as it was stored.
//
// Tried on real files and on files damaged by hand: libjpeg's "Premature end
// of JPEG file" and "Corrupt JPEG data: premature end of data segment", and
// libpng's "not enough data", come with pixels made up; an EXIF resolution
// unit libvips does not know, a JFIF revision libjpeg does not know, and any
// libpng complaint about an ancillary chunk but transparency (tRNS) come
// with the pixels whole. Whatever is not known to be about metadata counts
// as damage, as every warning did before.
#pragma once

#include <string>

enum class WarningKind {
  kCount,     // libvips' "read gave N warnings": the text follows
  kMetadata,  // about the file's metadata; the pixels are whole
  kDamage,    // about the image data, or not known
};

// One warning as libvips passed it on: damage when any of its lines is. A
// JPEG's is libvips' whole error buffer, which may still hold other files'
// lines: after "read gave N warnings" (count: N) only its last N lines are
// the file's own. *said, when given, gets the line that decided it (the
// first about damage, or the first about metadata), without libvips' and
// libjpeg's "VipsJpeg: " and "Warning: " before it.
WarningKind ClassifyWarning(const std::string& message, std::string* said = nullptr,
                            std::size_t count = 0);

// N for libvips' "read gave N warnings", 0 for any other message.
std::size_t WarningCount(const std::string& message);
