// statistics_file.h - the statistics record and the file that carries it from
// an Analyze to every later Apply.
//
// The format is documented in docs/statistics-file.md; the constants below are
// part of it, shared by writer and reader, and must never change.
#pragma once

#include <cstdint>

#include "contract/recorded_settings.h"
#include "stats/statistics_types.h"

// The file (its size in contract/recorded_settings.h, which hosts share): 1024
// little-endian 32-bit floats, slot n at byte 4n, no header.
static_assert(kStatisticsFileBytes == 4 * kRecordSlots, "one 32-bit float a slot");

// The seed: (clock seconds mod 86400) x 37, always below 2^24.
constexpr std::int64_t kSeedModulus = 86400;
constexpr std::uint32_t kSeedMultiplier = 37;
constexpr std::uint32_t kSeedLimit = (1u << 24) - 1;  // largest seed a float holds exactly
// The red level whose slot carries the seed instead of its value.
constexpr int kSeedEntry = 7;

constexpr std::uint32_t SeedFromClock(std::int64_t seconds) {
  const std::int64_t dayTime = ((seconds % kSeedModulus) + kSeedModulus) % kSeedModulus;
  return static_cast<std::uint32_t>(dayTime) * kSeedMultiplier;
}

// The four arrays of the record, in placement order.
enum RecordArray { kArrayRed = 0, kArrayGreen = 1, kArrayBlue = 2, kArrayRedCopy = 3 };

// Slot of the value of array a at level i: k = 256a + i goes to
// (621k + 5) mod 1024, one-to-one since 621 is odd.
constexpr int PlacementSlot(int array, int level) {
  return (621 * (kLevelCount * array + level) + 5) % kRecordSlots;
}

// --- The generator of the masking multipliers -------------------------------
// The module's own, so that no runtime (and no host sharing the runtime's
// generator) can change the sequence: state := state x 214013 + 2531011 mod
// 2^32, each draw (state >> 16) & 0x7FFF, a draw of 0 drawn again.
struct MaskGenerator {
  std::uint32_t state;
};

void SeedMaskGenerator(MaskGenerator& generator, std::uint32_t seed);
std::uint32_t DrawMultiplier(MaskGenerator& generator);  // 1 to 32767

// --- Operations on the record --------------------------------------------------

void ScatterRecord(const ChannelDistribution& red, const ChannelDistribution& green,
                   const ChannelDistribution& blue, const ChannelDistribution& redCopy,
                   StatisticsRecord& record);
void GatherRecord(ChannelDistribution& red, ChannelDistribution& green, ChannelDistribution& blue,
                  ChannelDistribution& redCopy, const StatisticsRecord& record);

// Each value v becomes (v - 1/256) x its draw, rounded once to a float; draws
// run level by level, red, green, blue, red copy. UnmaskDistributions undoes
// it with the same seed: value / draw + 1/256.
void MaskDistributions(ChannelDistribution& red, ChannelDistribution& green,
                       ChannelDistribution& blue, ChannelDistribution& redCopy,
                       std::uint32_t seed);
void UnmaskDistributions(ChannelDistribution& red, ChannelDistribution& green,
                         ChannelDistribution& blue, ChannelDistribution& redCopy,
                         std::uint32_t seed);

// The seed a record's seed slot holds, when it holds a whole number from 0 to
// 2^24 - 1; false for anything else (NaN, infinity, fraction, out of range).
bool SeedOfSlot(float slot, std::uint32_t* seed);

// Red's seed entry from the other 255: 1 - (1e-7 + the others in index order,
// the sum rounded to a float after each addition), rounded once.
void RebuildSeedEntry(ChannelDistribution& red);

// --- The file ------------------------------------------------------------------

// Writes the record to a temporary file beside the statistics path and moves
// it over the old file in one step. kResultOk, or kResultIoError with the old
// file exactly as it was; a path (or temporary name) that holds anything but
// a regular file is never written or replaced.
std::int16_t WriteStatisticsFile(const StatisticsRecord& record);

// Reads the first 4096 bytes of the statistics file. kResultOk,
// kResultFileNotFound when there is none, kResultEndOfFile when it is shorter,
// cannot be read or is not a regular file (never opened so that it waits).
std::int16_t ReadStatisticsFile(StatisticsRecord& record);

// The reading with which Apply begins: the file, the placement undone, the
// seed checked, the values unmasked and the seed entry rebuilt. kResultOk, or
// the file's error (kResultFileNotFound, kResultEndOfFile) with red, green and
// blue not to be used.
std::int16_t ReadStatistics(ChannelDistribution& red, ChannelDistribution& green,
                            ChannelDistribution& blue);
