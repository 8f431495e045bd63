// apply_statistics.cpp - the Apply pass: the stored distributions, the count
// of the current image, one matching table a plane, and the image rewritten
// through them.
//
// A file Apply cannot trust ends the pass before any request is made, so the
// image is never touched by a bad file; a refused count ends it before the
// second request, keeping the host's first answer.
#include "stats/histograms.h"
#include "stats/host_area.h"
#include "stats/match_table.h"
#include "stats/passes.h"
#include "stats/statistics_file.h"
#include "stats/wait_clock.h"

namespace {

void ApplyStored(PluginData* pluginData) {
  ChannelDistribution storedRed, storedGreen, storedBlue;
  const std::int16_t read = ReadStatistics(storedRed, storedGreen, storedBlue);
  if (read != kResultOk) {
    StoreResult(pluginData, read);
    return;
  }

  ChannelHistogram redCounts{}, greenCounts{}, blueCounts{};
  if (GatherHistograms(pluginData, redCounts, greenCounts, blueCounts) != kResultOk) return;
  // No pixel counted gives NaN distributions and with them identity tables:
  // every pixel is written back as it was.
  const std::uint32_t pixelCount = PixelCount(redCounts);
  ChannelDistribution red, green, blue;
  NormaliseHistogram(redCounts, pixelCount, red);
  NormaliseHistogram(greenCounts, pixelCount, green);
  NormaliseHistogram(blueCounts, pixelCount, blue);

  MatchTable redTable, greenTable, blueTable;
  BuildMatchTable(red, storedRed, redCounts, redTable);
  BuildMatchTable(green, storedGreen, greenCounts, greenTable);
  BuildMatchTable(blue, storedBlue, blueCounts, blueTable);

  WaitClockSeconds(3);
  ApplyMatchTables(pluginData, redTable, greenTable, blueTable);
}

}  // namespace

void ApplyStatistics(PluginData* pluginData) {
  ApplyStored(pluginData);
  EmptyRectangles(pluginData->filterRecord);
}
