// gather_histograms.cpp - one request for the whole filter rectangle, then the
// count over exactly the delivered rectangle.
//
// The request has made sure the host delivered the requested rectangle and
// planes, so pixel (r, c) of the image sits at row r - top and column
// c - left of the buffer; the count walks the buffer from its start and never
// reads outside the rectangle.
#include "stats/histograms.h"

#include "stats/host_area.h"
#include "stats/kernels.h"

std::int16_t GatherHistograms(PluginData* pluginData, ChannelHistogram& red,
                              ChannelHistogram& green, ChannelHistogram& blue) {
  FilterRecord* record = pluginData->filterRecord;
  const AreaSize size = SizeOfRect(record->filterRect);
  if (size.rows == 0) {
    StoreResult(pluginData, kResultBadHostData);
    return kResultBadHostData;
  }
  const std::int16_t answer = RequestWholeArea(pluginData, RequestOutput::kNo);
  if (answer != kResultOk) return answer;

  const bool masked = record->haveMask != 0;
  const bool fits =
      MeasureBuffer(record->inData, record->inRowBytes, size, kPixelBytes) &&
      (!masked || MeasureBuffer(record->maskData, record->maskRowBytes, size, 1));
  if (!fits) {
    StoreResult(pluginData, kResultBadHostData);
    return kResultBadHostData;
  }
  CountLevels(static_cast<const std::uint8_t*>(record->inData), record->inRowBytes,
              masked ? static_cast<const std::uint8_t*>(record->maskData) : nullptr,
              record->maskRowBytes, size.rows, size.columns, red, green, blue);
  return kResultOk;
}
