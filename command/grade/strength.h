// strength.h - --strength: the result moved only part of the way from the
// original to the matched image, as an editor's Fade after a filter.
//
//   out = orig + P/100 * (matched - orig), P a whole number from 0 to 100
//
// rounded to the nearest level, halves away from the original (towards the
// matched level), so brightening and darkening round alike. 100 gives the
// matched level itself, 0 the original's. Transparency is never blended: it
// stays the original's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "command/grade/level_tables.h"

constexpr int kFullStrength = 100;

// "0" to "100", with or without a trailing "%". False for anything else
// (a sign, a fraction, spaces, a number out of range).
bool ParseStrength(const std::string& text, int* strength);

std::uint8_t BlendLevel(std::uint8_t original, std::uint8_t matched, int strength);

// matched (pixels x planes bytes, 3 or 4 planes) becomes the blend of
// original and itself; a fourth plane is set to original's.
void BlendPixels(const std::uint8_t* original, std::uint8_t* matched, std::size_t pixels,
                 std::uint32_t planes, int strength);

// The tables a blended mapping follows: entry v blended between v and table[v].
LevelTables BlendTables(const LevelTables& tables, int strength);
