// cube_reader.h - a .cube LUT read back: its text parsed into a record
// (1D or 3D, its domain and its entries), or one line naming the line of the
// file and what is wrong there. Reads only the file it is given, and only
// when it is a regular file.
//
// What is taken: TITLE, LUT_1D_SIZE or LUT_3D_SIZE, DOMAIN_MIN and
// DOMAIN_MAX (three values each), LUT_1D_INPUT_RANGE or LUT_3D_INPUT_RANGE
// (one minimum and one maximum for all three planes), comments after '#',
// blank lines, CR LF line ends; then one "R G B" line for each entry, red
// changing fastest in a 3D LUT. Other keyword lines before the first entry
// are passed over, as other readers do. Each entry's value must lie within
// its plane's domain (to within kCubeDomainSlack of the domain's width, which
// rounding in another tool's writer may leave; such a value is taken as the
// domain's end); NaN and infinities are refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::uint32_t kMostCube1DSize = 65536;
constexpr std::uint32_t kMostCube3DSize = 129;
// A 129-point 3D LUT written with six decimals is about 60 MB.
constexpr std::size_t kMostCubeFileBytes = 96u * 1024 * 1024;
constexpr double kCubeDomainSlack = 1e-5;
constexpr double kMostCubeMagnitude = 1e6;

struct CubeLut {
  std::string title;
  unsigned dimensions = 0;  // 1 or 3
  std::uint32_t size = 0;   // points a plane
  std::array<double, 3> domainMin{{0, 0, 0}};
  std::array<double, 3> domainMax{{1, 1, 1}};
  // size (1D) or size^3 (3D) entries of three values, red first.
  std::vector<float> values;
};

// The text of a .cube file. False with *error "line N: what is wrong" (or
// "the file ends ..." when what is missing has no line of its own).
bool ParseCubeText(const char* text, std::size_t length, CubeLut* lut, std::string* error);

// The file at path, at most kMostCubeFileBytes, parsed. False with one line
// in *error that names the path as it was given.
bool ReadCubeFile(const std::string& path, CubeLut* lut, std::string* error);
