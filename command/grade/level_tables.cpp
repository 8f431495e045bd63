// level_tables.cpp - the identity tables.
#include "command/grade/level_tables.h"

// Entry v holds v in each plane, so mapping through it changes nothing.
LevelTables IdentityTables() {
  LevelTables t;
  for (auto& plane : t.planes) {
    for (std::size_t v = 0; v < 256; ++v) plane[v] = static_cast<std::uint8_t>(v);
  }
  return t;
}
