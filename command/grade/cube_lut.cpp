// cube_lut.cpp - the Cube text and its file.
#include "command/grade/cube_lut.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "command/os/write_output.h"

std::string CubeValue(unsigned level) {
  if (level == 0) return "0.000000";
  if (level >= 255) return "1.000000";
  char text[16];
  std::snprintf(text, sizeof text, "%.6f", (level + 0.25) / 255.0);
  return text;
}

namespace {

std::string ExactValue(unsigned level) {
  char text[16];
  std::snprintf(text, sizeof text, "%.6f", level / 255.0);
  return text;
}

}  // namespace

std::string CubeText(const LevelTables& tables, const std::string& title, CubeValues values) {
  auto value = values == CubeValues::kExact ? ExactValue : CubeValue;
  std::string clean;
  for (char c : title) {
    if (c != '"' && c != '\n' && c != '\r') clean += c;
  }
  std::string text = "TITLE \"" + clean + "\"\n";
  if (values == CubeValues::kForLevelLookUp) {
    text +=
        "# Written by orvane: each value is a quarter of a level above level/255, so readers\n"
        "# that round and readers that truncate take back the same 8-bit level.\n";
  }
  text += "LUT_1D_SIZE 256\nDOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n";
  for (std::size_t v = 0; v < 256; ++v) {
    text += value(tables.planes[0][v]) + " " + value(tables.planes[1][v]) + " " +
            value(tables.planes[2][v]) + "\n";
  }
  return text;
}

bool WriteCubeFile(const std::string& path, const LevelTables& tables, const std::string& title,
                   std::string* error, CubeValues values) {
  const std::string text = CubeText(tables, title, values);
  Outcome written = WriteOutput(path, [&](TemporaryOutput* into) {
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      ssize_t n = write(into->descriptor(), at, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        return Outcome::Failed("cannot write " + path + ": " +
                               std::strerror(n < 0 ? errno : ENOSPC));
      }
      at += n;
      left -= static_cast<std::size_t>(n);
    }
    return Outcome::Done();
  });
  if (!written.done()) *error = written.failure();
  return written.done();
}
