// analyze_image.cpp - the Analyze pass: count the image, mask and scatter its
// distributions, and replace the statistics file with them.
//
// Reads the host's buffers only through GatherHistograms and never asks for
// output, so the image stays as it was. The old file is replaced only by a
// complete new one: not when the host refuses the request, not when no pixel
// was counted (its distributions would be all NaN), not by a failed write.
#include "stats/histograms.h"
#include "stats/host_area.h"
#include "stats/passes.h"
#include "stats/statistics_file.h"
#include "stats/wait_clock.h"

#include "platform/platform.h"

namespace {

void AnalyzeCounted(PluginData* pluginData) {
  ChannelHistogram redCounts{}, greenCounts{}, blueCounts{};
  if (GatherHistograms(pluginData, redCounts, greenCounts, blueCounts) != kResultOk) return;
  const std::uint32_t pixelCount = PixelCount(redCounts);
  if (pixelCount == 0) {
    StoreResult(pluginData, kResultEmptySelection);
    return;
  }

  ChannelDistribution red, green, blue;
  NormaliseHistogram(redCounts, pixelCount, red);
  NormaliseHistogram(greenCounts, pixelCount, green);
  NormaliseHistogram(blueCounts, pixelCount, blue);

  StatisticsRecord record;
  MaskRecord(red, green, blue, SeedFromClock(PlatformClockSeconds()), record);
  WaitClockSeconds(3);
  const std::int16_t written = WriteStatisticsFile(record);
  if (written != kResultOk) StoreResult(pluginData, written);
}

}  // namespace

void AnalyzeImage(PluginData* pluginData) {
  AnalyzeCounted(pluginData);
  EmptyRectangles(pluginData->filterRecord);
}
