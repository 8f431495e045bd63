// read_statistics.cpp - the stored red, green and blue distributions, from the
// file to values the matching walk can use.
#include "contract/host_interface.h"
#include "stats/statistics_file.h"

std::int16_t ReadStatistics(ChannelDistribution& red, ChannelDistribution& green,
                            ChannelDistribution& blue) {
  StatisticsRecord record;
  const std::int16_t read = ReadStatisticsFile(record);
  if (read != kResultOk) return read;

  ChannelDistribution redCopy;
  GatherRecord(red, green, blue, redCopy, record);
  // A seed slot Analyze cannot have written means a damaged or foreign file:
  // working from it would reshape the image by noise.
  std::uint32_t seed = 0;
  if (!SeedOfSlot(red[kSeedEntry], &seed)) return kResultEndOfFile;
  UnmaskDistributions(red, green, blue, redCopy, seed);
  RebuildSeedEntry(red);
  return kResultOk;
}
