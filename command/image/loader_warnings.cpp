// loader_warnings.cpp - the table of warnings known to be about metadata,
// and libpng's form of a chunk's complaint.
#include "command/image/loader_warnings.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

namespace {

// Warnings whose every word is known: libvips' EXIF parser, and libjpeg's
// header markers (each of libjpeg's lines comes as "VipsJpeg: " and its text).
constexpr const char* kMetadataWarnings[] = {
    "unknown EXIF resolution unit",
    "VipsJpeg: Warning: unknown JFIF revision number ",
};

bool StartsWith(const std::string& text, const char* start) {
  return text.rfind(start, 0) == 0;
}

// libpng names the chunk it complains of: "tEXt: CRC error", "iCCP: too
// short", "eXIf: duplicate". A chunk whose name starts with a small letter
// is ancillary, never image data; tRNS alone among them holds pixels (the
// transparency), so its damage is the image's.
bool AncillaryPngChunk(const std::string& line) {
  if (line.size() < 6 || line.compare(4, 2, ": ") != 0) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!std::isalpha(static_cast<unsigned char>(line[i]))) return false;
  }
  return std::islower(static_cast<unsigned char>(line[0])) && line.compare(0, 4, "tRNS") != 0;
}

bool AboutMetadata(const std::string& line) {
  for (const char* known : kMetadataWarnings) {
    if (StartsWith(line, known)) return true;
  }
  return AncillaryPngChunk(line);
}

std::string Bare(std::string line) {
  for (const char* word : {"VipsJpeg: ", "Warning: "}) {
    if (StartsWith(line, word)) line.erase(0, std::char_traits<char>::length(word));
  }
  return line;
}

}  // namespace

WarningKind ClassifyWarning(const std::string& message, std::string* said, std::size_t count) {
  if (WarningCount(message) > 0 && message.find('\n') == std::string::npos) {
    return WarningKind::kCount;
  }
  std::istringstream split(message);
  std::vector<std::string> lines;
  for (std::string line; std::getline(split, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  if (count > 0 && count < lines.size()) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  for (const std::string& line : lines) {
    if (!AboutMetadata(line)) {
      if (said != nullptr) *said = Bare(line);
      return WarningKind::kDamage;
    }
  }
  // A warning with no words says nothing it can be cleared by.
  if (lines.empty()) {
    if (said != nullptr) said->clear();
    return WarningKind::kDamage;
  }
  if (said != nullptr) *said = Bare(lines.front());
  return WarningKind::kMetadata;
}

std::size_t WarningCount(const std::string& message) {
  unsigned long count = 0;
  char rest[16] = {};
  if (std::sscanf(message.c_str(), "read gave %lu warning%15s", &count, rest) < 1) return 0;
  return count;
}
