// level_tables.h - three 256-entry tables, one a plane (red, green, blue):
// what the module's Apply writes for each input level. A series is mapped
// through one set of them; the .cube writer and the report read them here.
#pragma once

#include <array>
#include <cstdint>

struct LevelTables {
  std::array<std::array<std::uint8_t, 256>, 3> planes{};  // red, green, blue
};

// Every level to itself.
LevelTables IdentityTables();
