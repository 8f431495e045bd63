// host_area.cpp - the request for the whole image and the checks of what the
// host delivered. Touches only the filter record's request fields and reads
// no buffer.
#include "stats/host_area.h"

AreaSize SizeOfRect(const HostRect& rect) {
  const std::int32_t rows = static_cast<std::int32_t>(rect.bottom) - rect.top;
  const std::int32_t columns = static_cast<std::int32_t>(rect.right) - rect.left;
  if (rows <= 0 || columns <= 0) return AreaSize{0, 0};
  return AreaSize{rows, columns};
}

namespace {

constexpr std::int16_t kFirstPlane = 0;
constexpr std::int16_t kLastPlane = 2;

bool SameRect(const HostRect& a, const HostRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// What the host reports as delivered, against what was asked for.
bool DeliveredAsAsked(const FilterRecord& record, const HostRect& asked, RequestOutput output) {
  if (!SameRect(record.filterRect, asked) || !SameRect(record.inRect, asked) ||
      !SameRect(record.maskRect, asked)) {
    return false;
  }
  if (record.inLoPlane != kFirstPlane || record.inHiPlane != kLastPlane) return false;
  if (output == RequestOutput::kNo) return true;
  return SameRect(record.outRect, asked) && record.outLoPlane == kFirstPlane &&
         record.outHiPlane == kLastPlane;
}

}  // namespace

std::int16_t RequestWholeArea(PluginData* pluginData, RequestOutput output) {
  FilterRecord* record = pluginData->filterRecord;
  const HostRect asked = record->filterRect;
  record->supportsAbsolutePlanes = 1;
  record->wantsAbsolutePlanes = 1;
  record->inRect = record->filterRect;
  if (output == RequestOutput::kYes) record->outRect = record->filterRect;
  record->maskRect = record->filterRect;
  record->inLoPlane = kFirstPlane;
  record->inHiPlane = kLastPlane;
  if (output == RequestOutput::kYes) {
    record->outLoPlane = kFirstPlane;
    record->outHiPlane = kLastPlane;
  }
  std::int16_t answer =
      record->advanceState != nullptr ? record->advanceState()
                                      : static_cast<std::int16_t>(kResultBadHostData);
  if (answer == kResultOk && !DeliveredAsAsked(*record, asked, output)) {
    answer = kResultBadHostData;
  }
  StoreResult(pluginData, answer);
  return answer;
}

bool MeasureBuffer(const void* buffer, std::int32_t rowBytes, AreaSize size,
                   std::int32_t pixelBytes) {
  if (buffer == nullptr || size.rows <= 0 || size.columns <= 0 || pixelBytes <= 0) return false;
  const std::int64_t rowPixelBytes = static_cast<std::int64_t>(size.columns) * pixelBytes;
  if (rowBytes < rowPixelBytes) return false;
  // The last byte the walk touches must be addressable from the buffer start
  // without the pointer arithmetic wrapping (a real danger on 32-bit).
  const std::int64_t span = static_cast<std::int64_t>(size.rows - 1) * rowBytes + rowPixelBytes;
  if (static_cast<std::uint64_t>(span) > static_cast<std::uint64_t>(PTRDIFF_MAX)) return false;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(buffer);
  return static_cast<std::uint64_t>(span) <= UINTPTR_MAX - start;
}
