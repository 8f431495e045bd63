// placement.cpp - the four arrays scattered over the record's 1024 slots, and
// gathered back.
#include "record/statistics_record.h"

void ScatterRecord(const ChannelDistribution& red, const ChannelDistribution& green,
                   const ChannelDistribution& blue, const ChannelDistribution& redCopy,
                   StatisticsRecord& record) {
  const ChannelDistribution* arrays[4] = {&red, &green, &blue, &redCopy};
  for (int a = 0; a < 4; ++a) {
    for (int level = 0; level < kLevelCount; ++level) {
      record[PlacementSlot(a, level)] = (*arrays[a])[level];
    }
  }
}

void GatherRecord(ChannelDistribution& red, ChannelDistribution& green, ChannelDistribution& blue,
                  ChannelDistribution& redCopy, const StatisticsRecord& record) {
  ChannelDistribution* arrays[4] = {&red, &green, &blue, &redCopy};
  for (int a = 0; a < 4; ++a) {
    for (int level = 0; level < kLevelCount; ++level) {
      (*arrays[a])[level] = record[PlacementSlot(a, level)];
    }
  }
}
