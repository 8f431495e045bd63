// level_mapping.h - an image's pixels through three level tables with
// libvips' maplut, transparency left as it was. No host is needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/grade/level_tables.h"

// pixels: width x height x planes (3 or 4) bytes; *mapped gets the same
// layout. False with one line in *error.
bool MapThroughTables(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                      std::uint32_t height, std::uint32_t planes, const LevelTables& tables,
                      std::vector<std::uint8_t>* mapped, std::string* error);
