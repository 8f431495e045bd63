// statistics_record.h - the statistics record and the bytes of the file that
// carries it from an Analyze to every later Apply: the placement, the
// masking, the seed and the check a reader makes, in one place for the
// module and the command alike.
//
// Portable and without heap: the module's passes call it on their own
// stack, so nothing here touches the system or allocates. Includes only
// contract/ and its own folder. The format is documented in
// docs/statistics-file.md; the constants below are part of it, shared by
// writer and reader, and must never change.
#pragma once

#include <array>
#include <cstdint>

#include "contract/recorded_settings.h"
#include "record/distribution.h"

// The 1024 float slots that the statistics file holds.
constexpr int kRecordSlots = 4 * kLevelCount;
using StatisticsRecord = std::array<float, kRecordSlots>;

// The file (its size in contract/recorded_settings.h, which hosts share): 1024
// little-endian 32-bit floats, slot n at byte 4n, no header.
static_assert(kStatisticsFileBytes == 4 * kRecordSlots, "one 32-bit float a slot");
using StatisticsBytes = std::array<std::uint8_t, kStatisticsFileBytes>;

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

// --- The record and the file's bytes --------------------------------------------

// Slot n from bytes 4n to 4n + 3, least significant first, whatever the
// machine, so both builds read each other's files.
void EncodeRecord(const StatisticsRecord& record, StatisticsBytes& bytes);
void DecodeRecord(const StatisticsBytes& bytes, StatisticsRecord& record);

// --- What the writer and the reader do with a record ----------------------------

// Analyze's record of three distributions: a red copy taken, all four
// masked with the seed's draws, the seed put in red's seed entry, and the
// four scattered over the slots.
void MaskRecord(const ChannelDistribution& red, const ChannelDistribution& green,
                const ChannelDistribution& blue, std::uint32_t seed, StatisticsRecord& record);

// Apply's reading of a record: the placement undone, the seed checked, the
// values unmasked and red's seed entry rebuilt. False, with red, green and
// blue not to be used, when the seed slot holds nothing Analyze can have
// written (a damaged or foreign file).
bool UnmaskRecord(const StatisticsRecord& record, ChannelDistribution& red,
                  ChannelDistribution& green, ChannelDistribution& blue);

// --- The steps those two are made of ----------------------------------------------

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
