// metadata_blobs.cpp - the walks over a TIFF header's first directory and
// over Photoshop's image resources.
#include "command/image/metadata_blobs.h"

#include <cstdint>

namespace {

constexpr char kExifStart[] = "Exif\0\0";
// Given outright because sizeof would count the literal's closing NUL and make it 7.
constexpr std::size_t kExifStartSize = 6;
constexpr char kPhotoshop[] = "Photoshop 3.0";  // and its NUL
constexpr std::size_t kPhotoshopSize = sizeof kPhotoshop;  // 14, the NUL counted
constexpr std::uint16_t kIptcResource = 0x0404;
constexpr unsigned char kRecordMarker = 0x1C;

bool StartsWith(const std::string& s, const char* prefix, std::size_t n) {
  return s.size() >= n && s.compare(0, n, prefix, n) == 0;
}

// Nothing is checked here: callers make sure that at + bytes lies within s. The cast keeps bytes
// from 0x80 up from being sign-extended.
std::uint32_t BigEndian(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

std::uint32_t Read(const std::string& s, std::size_t at, int bytes, bool little) {
  if (!little) return BigEndian(s, at, bytes);
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// The records of resource 0x0404 among the image resources from `at`.
std::string RecordsFromResources(const std::string& s, std::size_t at) {
  // 12 bytes is the smallest resource: signature 4, id 2, empty name 2, size 4.
  while (at + 12 <= s.size() && s.compare(at, 4, "8BIM") == 0) {
    std::uint32_t id = BigEndian(s, at + 4, 2);
    // A Pascal string, padded to an even length with its length byte.
    std::size_t nameLength = static_cast<unsigned char>(s[at + 6]);
    // Length byte and name are rounded up to even: a name of 0 takes 2 bytes, 3 takes 4, 4 takes
    // 6.
    std::size_t sizeAt = at + 6 + ((nameLength + 2) & ~std::size_t{1});
    if (sizeAt + 4 > s.size()) break;
    std::size_t size = BigEndian(s, sizeAt, 4);
    std::size_t dataAt = sizeAt + 4;
    // Compared by subtraction, which cannot wrap, as dataAt is already known to be within s.
    if (size > s.size() - dataAt) break;
    if (id == kIptcResource) return s.substr(dataAt, size);
    // Odd data has a padding byte after it: size 5 moves on by 6.
    at = dataAt + size + (size & 1);
  }
  return "";
}

}  // namespace

// Zeroes the link from the first directory to the next, where the thumbnail is described. The
// length stays the same, so other offsets still hold; a header that cannot be followed is returned
// unchanged.
std::string ExifWithoutThumbnail(const std::string& exif) {
  std::size_t base = StartsWith(exif, kExifStart, kExifStartSize) ? kExifStartSize : 0;
  if (exif.size() < base + 8) return exif;
  bool little = exif.compare(base, 2, "II") == 0;
  if (!little && exif.compare(base, 2, "MM") != 0) return exif;
  if (Read(exif, base + 2, 2, little) != 42) return exif;
  std::size_t tiff = exif.size() - base;
  std::size_t first = Read(exif, base + 4, 4, little);
  if (first > tiff || tiff - first < 2) return exif;
  std::size_t entries = Read(exif, base + first, 2, little);
  // A 2-byte count, then 12 bytes an entry: a directory at 8 with 10 entries has its link at 130,
  // counted from the TIFF header.
  std::size_t next = first + 2 + 12 * entries;
  if (next > tiff || tiff - next < 4) return exif;
  std::string without = exif;
  for (std::size_t i = 0; i < 4; ++i) without[base + next + i] = '\0';
  return without;
}

// Takes bare records, resources behind Photoshop's header, or resources alone; anything else gives
// an empty string.
std::string IptcAsRecords(const std::string& iptc) {
  if (!iptc.empty() && static_cast<unsigned char>(iptc[0]) == kRecordMarker) return iptc;
  if (StartsWith(iptc, kPhotoshop, kPhotoshopSize)) return RecordsFromResources(iptc, kPhotoshopSize);
  return RecordsFromResources(iptc, 0);
}

std::string IptcAsPhotoshop(const std::string& iptc) {
  if (StartsWith(iptc, kPhotoshop, kPhotoshopSize)) return iptc;
  std::string records = IptcAsRecords(iptc);
  if (records.empty()) return "";
  std::string out(kPhotoshop, kPhotoshopSize);
  out += "8BIM";
  out += static_cast<char>(kIptcResource >> 8);
  out += static_cast<char>(kIptcResource & 0xFF);
  out += std::string(2, '\0');  // an empty name, padded to even
  // The size goes in big-endian, as RecordsFromResources reads it: 300 becomes 00 00 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((records.size() >> shift) & 0xFF);
  }
  out += records;
  if (records.size() & 1) out += '\0';
  return out;
}
