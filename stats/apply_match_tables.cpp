// apply_match_tables.cpp - one request for input and output of the whole
// filter rectangle, then every pixel through the tables.
//
// The walk covers the image size, but never more rows or columns than the
// delivered rectangle holds (the request refuses a delivery other than the
// filter rectangle); both buffers are addressed from their start.
#include <algorithm>

#include "stats/host_area.h"
#include "stats/kernels.h"
#include "stats/match_table.h"

void ApplyMatchTables(PluginData* pluginData, const MatchTable& red, const MatchTable& green,
                      const MatchTable& blue) {
  FilterRecord* record = pluginData->filterRecord;
  const AreaSize asked = SizeOfRect(record->filterRect);
  if (asked.rows == 0) {
    StoreResult(pluginData, kResultBadHostData);
    return;
  }
  if (RequestWholeArea(pluginData, RequestOutput::kYes) != kResultOk) return;

  const AreaSize walk{std::min<std::int32_t>(record->imageRows, asked.rows),
                      std::min<std::int32_t>(record->imageColumns, asked.columns)};
  const bool fits = MeasureBuffer(record->inData, record->inRowBytes, walk, kPixelBytes) &&
                    MeasureBuffer(record->outData, record->outRowBytes, walk, kPixelBytes);
  if (!fits) {
    StoreResult(pluginData, kResultBadHostData);
    return;
  }
  MapLevels(static_cast<const std::uint8_t*>(record->inData), record->inRowBytes,
            static_cast<std::uint8_t*>(record->outData), record->outRowBytes, walk.rows,
            walk.columns, red, green, blue);
}
