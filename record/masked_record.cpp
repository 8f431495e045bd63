// masked_record.cpp - the writer's and the reader's order of the record's
// steps, so that Analyze, Apply and the command take them alike.
#include "record/statistics_record.h"

void MaskRecord(const ChannelDistribution& red, const ChannelDistribution& green,
                const ChannelDistribution& blue, std::uint32_t seed, StatisticsRecord& record) {
  ChannelDistribution maskedRed = red, maskedGreen = green, maskedBlue = blue, redCopy = red;
  MaskDistributions(maskedRed, maskedGreen, maskedBlue, redCopy, seed);
  maskedRed[kSeedEntry] = static_cast<float>(seed);
  ScatterRecord(maskedRed, maskedGreen, maskedBlue, redCopy, record);
}

bool UnmaskRecord(const StatisticsRecord& record, ChannelDistribution& red,
                  ChannelDistribution& green, ChannelDistribution& blue) {
  ChannelDistribution redCopy;
  GatherRecord(red, green, blue, redCopy, record);
  // A seed slot Analyze cannot have written means a damaged or foreign file:
  // working from it would reshape the image by noise.
  std::uint32_t seed = 0;
  if (!SeedOfSlot(red[kSeedEntry], &seed)) return false;
  UnmaskDistributions(red, green, blue, redCopy, seed);
  RebuildSeedEntry(red);
  return true;
}
