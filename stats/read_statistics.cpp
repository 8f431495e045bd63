// read_statistics.cpp - the stored red, green and blue distributions, from the
// file to values the matching walk can use.
#include "contract/host_interface.h"
#include "stats/statistics_file.h"

std::int16_t ReadStatistics(ChannelDistribution& red, ChannelDistribution& green,
                            ChannelDistribution& blue) {
  StatisticsRecord record;
  const std::int16_t read = ReadStatisticsFile(record);
  if (read != kResultOk) return read;
  return UnmaskRecord(record, red, green, blue) ? kResultOk : kResultEndOfFile;
}
