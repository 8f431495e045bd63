// The .cube writer with any three tables and any title: the first 768 bytes
// are the tables, the rest the title (a file name, as people type them). The
// text must stay a 1D LUT: one TITLE line, LUT_1D_SIZE 256, then 256 lines of
// three values that read back, rounded or truncated, as the tables' levels.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "command/grade/cube_lut.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 768 || size > 768 + 4096) return -1;
  LevelTables tables;
  for (int p = 0; p < 3; ++p) std::memcpy(tables.planes[p].data(), data + 256 * p, 256);
  const std::string title(reinterpret_cast<const char*>(data) + 768, size - 768);
  std::istringstream text(CubeText(tables, title));
  std::string line;
  int titles = 0, entries = 0;
  bool sized = false;
  while (std::getline(text, line)) {
    if (line.rfind("TITLE", 0) == 0) {
      ++titles;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    if (line == "LUT_1D_SIZE 256") {
      sized = true;
      continue;
    }
    if (line.rfind("DOMAIN_", 0) == 0) continue;
    double v[3];
    if (std::sscanf(line.c_str(), "%lf %lf %lf", &v[0], &v[1], &v[2]) != 3 || entries >= 256) {
      std::abort();
    }
    for (int p = 0; p < 3; ++p) {
      const int level = tables.planes[p][entries];
      if (!(v[p] >= 0 && v[p] <= 1)) std::abort();
      if (static_cast<int>(std::floor(v[p] * 255)) != level && level != 255) std::abort();
      if (static_cast<int>(std::lround(v[p] * 255)) != level) std::abort();
    }
    ++entries;
  }
  if (titles > 1 || !sized || entries != 256) std::abort();
  return 0;
}
