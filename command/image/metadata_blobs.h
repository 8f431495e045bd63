// metadata_blobs.h - EXIF and IPTC blocks as files carry them, rewritten
// for a result. Each takes the bytes a loader gave, checks every offset
// against them, and gives back what it cannot parse unchanged (or, where a
// form is asked for, nothing).
#pragma once

#include <string>

// EXIF (with or without JPEG's "Exif\0\0" before its TIFF header) without
// its second directory, the thumbnail's: the picture was graded, the old
// thumbnail was not. Its bytes stay, linked from nowhere; libvips writes
// the block again from what it parses, without them.
std::string ExifWithoutThumbnail(const std::string& exif);

// IPTC as JPEG holds it (APP13: "Photoshop 3.0\0" and image resources, the
// records in resource 0x0404) and as TIFF holds it (tag 33723: the records
// themselves), from either. Empty when the block holds no records.
std::string IptcAsPhotoshop(const std::string& iptc);
std::string IptcAsRecords(const std::string& iptc);
