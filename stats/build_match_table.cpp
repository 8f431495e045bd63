// build_match_table.cpp - the matching walk over one plane.
//
// Masses are compared and subtracted as the 32-bit floats they are stored as;
// a pair that cannot be ordered (a NaN) counts as an exact match, so the walk
// always moves on and always writes every entry. Touches only its four
// arguments and reads no level beyond 255.
#include "stats/match_table.h"

namespace {

constexpr int kEnd = kLevelCount;

// Mass of a level, with 0 standing in for the level after the last.
inline double MassAt(const ChannelDistribution& masses, int level) {
  return level < kEnd ? static_cast<double>(masses[level]) : 0.0;
}

}  // namespace

std::int64_t BuildMatchTable(ChannelDistribution& current, ChannelDistribution& target,
                             const ChannelHistogram& counts, MatchTable& table) {
  int i = 0;  // input level in hand
  int t = 0;  // target level in hand
  int r = 0;  // target level where input level i's run began
  std::int64_t balance = 0;

  while (t < kEnd && i < kEnd) {
    const float mass = current[i];
    const float room = target[t];
    if (mass > room) {
      current[i] = RoundedToFloat(static_cast<double>(mass) - room);
      target[t] = 0.0f;
      ++t;
    } else if (mass < room) {
      target[t] = RoundedToFloat(static_cast<double>(room) - mass);
      current[i] = 0.0f;
      int entry = (r + t) / 2;
      if ((r + t) % 2 != 0) {
        bool upper;
        if (balance > 0) {
          upper = false;
        } else if (t - r > 1) {
          upper = true;
        } else {
          // Only a two-level run gets here: go up when what is left of level
          // t and all of level t + 1 cannot take the next input level.
          const double ahead = static_cast<double>(target[t]) + MassAt(target, t + 1);
          upper = !(ahead >= MassAt(current, i + 1));
        }
        if (upper) {
          entry += 1;
          balance += counts[i];
        } else {
          balance -= counts[i];
        }
      }
      table[i] = static_cast<std::int16_t>(entry);
      ++i;
      r = t;
    } else {
      table[i] = static_cast<std::int16_t>((r + t) / 2);
      current[i] = 0.0f;
      target[t] = 0.0f;
      ++i;
      ++t;
      r = t;
    }
  }

  if (i < kEnd) {
    // The target levels ran out first; an exact match at level 255 leaves no
    // run at all, and the level before is repeated.
    const std::int16_t rest =
        r < kEnd ? static_cast<std::int16_t>((r + kEnd) / 2) : table[i - 1];
    for (; i < kEnd; ++i) table[i] = rest;
  }
  return balance;
}
