// cube_lut.cpp - the Cube text and its file.
#include "command/grade/cube_lut.h"


#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "command/os/write_output.h"

// Turns three 256-entry level tables, or a look, into Cube text and puts that text in a file.
// CubeText and CubeText3D pass table values through small level-to-text helpers, after a head of
// title, size and domain lines. LookCubeText hands a 1D look to CubeText and prints a 3D look's
// own grid. The two write functions build the whole text in memory before WriteText opens any
// output, and a failed write comes back as one message in *error.
std::string CubeValue(unsigned level) {
  if (level == 0) return "0.000000";
  if (level >= 255) return "1.000000";
  char text[16];
  // Level 128 becomes 128.25 / 255, written 0.502941; times 255 that is just under 128.25, which
  // rounds and truncates to 128 alike.
  std::snprintf(text, sizeof text, "%.6f", (level + 0.25) / 255.0);
  return text;
}

namespace {

std::string TitleLine(const std::string& title) {
  std::string clean;
  for (char c : title) {
    // A quote would end the quoted title early, and a line break would start a line that readers
    // take for a keyword or an entry.
    if (c != '"' && c != '\n' && c != '\r') clean += c;
  }
  return "TITLE \"" + clean + "\"\n";
}

std::string ExactValue(unsigned level) {
  char text[16];
  std::snprintf(text, sizeof text, "%.6f", level / 255.0);
  return text;
}

// A level between two whole ones, written as CubeValue writes a whole one.
std::string BetweenValue(double level) {
  if (level <= 0) return "0.000000";
  if (level >= 255) return "1.000000";
  char text[16];
  std::snprintf(text, sizeof text, "%.6f", (level + 0.25) / 255.0);
  return text;
}

}  // namespace

std::string CubeText3D(const LevelTables& tables, unsigned size, const std::string& title) {
  // Each plane's value at each point, worked out once.
  std::vector<std::array<std::string, 3>> values(size);
  for (unsigned i = 0; i < size; ++i) {
    // With 33 points, point 1 stands at 255 / 32 = 7.96875, so below is 7 and along is 0.96875.
    const double at = i * 255.0 / (size - 1);
    // The last point lands on 255, where below is held at 254 so that below + 1 stays inside the
    // table; along is then 1 and the blend gives entry 255 itself.
    const unsigned below = static_cast<unsigned>(at) < 255 ? static_cast<unsigned>(at) : 254;
    const double along = at - below;
    for (int p = 0; p < 3; ++p) {
      const double low = tables.planes[p][below], high = tables.planes[p][below + 1];
      values[i][p] = along == 0 ? CubeValue(tables.planes[p][below])
                                : BetweenValue(low + along * (high - low));
    }
  }
  std::string text = TitleLine(title);
  text +=
      "# Written by orvane: three 1D tables as a 3D LUT, each plane's value taken from\n"
      "# its own table, a quarter of a level above it.\n";
  text += "LUT_3D_SIZE " + std::to_string(size) + "\nDOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n";
  // An entry line is three values of eight characters, two spaces and a line break: 27 bytes.
  text.reserve(text.size() + static_cast<std::size_t>(size) * size * size * 27);
  for (unsigned b = 0; b < size; ++b) {
    for (unsigned g = 0; g < size; ++g) {
      for (unsigned r = 0; r < size; ++r) {
        text += values[r][0] + " " + values[g][1] + " " + values[b][2] + "\n";
      }
    }
  }
  return text;
}

std::string CubeText(const LevelTables& tables, const std::string& title, CubeValues values) {
  auto value = values == CubeValues::kExact ? ExactValue : CubeValue;
  std::string text = TitleLine(title);
  // The note describes the quarter level, so exact entries go without it.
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

std::string LookCubeText(const Look& look, const std::string& title) {
  if (!look.threeD()) return CubeText(look.tables, title);
  std::string text = TitleLine(title) + "LUT_3D_SIZE " + std::to_string(look.gridSize) + "\n";
  char line[160];
  // Nine significant digits are enough to tell any two floats apart, so a domain end held as a
  // float survives being written and read back.
  std::snprintf(line, sizeof line, "DOMAIN_MIN %.9g %.9g %.9g\nDOMAIN_MAX %.9g %.9g %.9g\n",
                look.domainMin[0], look.domainMin[1], look.domainMin[2], look.domainMax[0],
                look.domainMax[1], look.domainMax[2]);
  text += line;
  // The bound stops before an incomplete last triple, and an empty grid writes no entries.
  for (std::size_t i = 0; i + 2 < look.grid.size(); i += 3) {
    std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", look.grid[i], look.grid[i + 1],
                  look.grid[i + 2]);
    text += line;
  }
  return text;
}

namespace {

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  Outcome written = WriteOutput(path, [&](TemporaryOutput* into) {
    // A non-zero result is taken as an errno value and worded by strerror.
    int failed = WriteAll(into->descriptor(), text.data(), text.size());
    return failed == 0 ? Outcome::Done()
                       : Outcome::Failed("cannot write " + path + ": " + std::strerror(failed));
  });
  if (!written.done()) *error = written.failure();
  return written.done();
}

}  // namespace

bool WriteCubeFile(const std::string& path, const LevelTables& tables, const std::string& title,
                   std::string* error, unsigned size3D, CubeValues values) {
  // values only reaches the 1D form; the 3D form has the quarter level whatever the caller passes.
  return WriteText(
      path, size3D == 0 ? CubeText(tables, title, values) : CubeText3D(tables, size3D, title),
      error);
}

bool WriteLookFile(const std::string& path, const Look& look, const std::string& title,
                   std::string* error) {
  return WriteText(path, LookCubeText(look, title), error);
}
