// The .cube reader over any bytes: it either refuses them with one line that
// names a line (or the file's end) or gives a LUT whose entries fill its size
// and lie within its domain; an accepted LUT becomes a look that maps any
// pixel without reading past its grid.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "command/grade/cube_reader.h"
#include "command/grade/look.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return -1;
  CubeLut lut;
  std::string error;
  if (!ParseCubeText(reinterpret_cast<const char*>(data), size, &lut, &error)) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (lut.dimensions != 1 && lut.dimensions != 3) std::abort();
  std::uint64_t entries = lut.dimensions == 3
                              ? static_cast<std::uint64_t>(lut.size) * lut.size * lut.size
                              : lut.size;
  if (lut.size < 2 || lut.values.size() != entries * 3) std::abort();
  for (std::size_t i = 0; i < lut.values.size(); ++i) {
    const int p = static_cast<int>(i % 3);
    if (!std::isfinite(lut.values[i]) || lut.values[i] < static_cast<float>(lut.domainMin[p]) ||
        lut.values[i] > static_cast<float>(lut.domainMax[p])) {
      std::abort();
    }
  }
  const Look look = LookFromCube(lut, "fuzz.cube");
  for (int v : {0, 1, 127, 128, 254, 255}) {
    const std::uint8_t level = static_cast<std::uint8_t>(v);
    (void)LookPixel(look, level, static_cast<std::uint8_t>(255 - v), level);
  }
  (void)LookCurves(look);
  return 0;
}
