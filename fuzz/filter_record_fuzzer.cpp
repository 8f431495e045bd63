// A hostile host: arbitrary rectangles, strides, plane ranges, flags and
// selector orders, over real buffers exactly as large as the record's own
// fields say. The module must never read or write outside them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include <unistd.h>

#include "platform/platform_test_hooks.h"
#include "shell/entry_point.h"
#include "shell/host_handles.h"
#include "shell/host_interface.h"
#include "shell/plugin_data.h"

namespace {

FuzzedDataProvider* provider = nullptr;
FilterRecord record;
std::vector<std::uint8_t> inBuffer, outBuffer, maskBuffer;

std::int64_t clockNow = 0;
std::int64_t ReadClock(void*) { return clockNow += 1; }
void Pause(void*) {}
const ClockSource fastClock{ReadClock, Pause, nullptr};

std::int64_t Rows(const HostRect& r) { return std::int64_t{r.bottom} - r.top; }

constexpr std::int64_t kLargestBuffer = 64 << 20;

bool TooLarge(const HostRect& rect, std::int32_t rowBytes) {
  return Rows(rect) * rowBytes > kLargestBuffer;
}

// Gives a buffer exactly the size the record claims: the rows of the
// rectangle at the row stride; a stride or rectangle that claims nothing
// gets a buffer of one byte, so any read past it is caught.
void* Deliver(std::vector<std::uint8_t>& buffer, const HostRect& rect, std::int32_t rowBytes) {
  std::int64_t size = Rows(rect) * rowBytes;
  if (size <= 0) size = 1;
  buffer.assign(static_cast<std::size_t>(size), 0x5A);
  buffer.shrink_to_fit();
  return buffer.data();
}

std::int16_t FuzzedAdvance() {
  FuzzedDataProvider& p = *provider;
  if (p.ConsumeBool()) {
    // A refusal; a host that answers 0 delivers buffers for this request.
    std::int16_t refusal = p.ConsumeIntegral<std::int16_t>();
    if (refusal != 0) return refusal;
  }
  record.inRowBytes = p.ConsumeBool() ? p.ConsumeIntegral<std::int32_t>()
                                      : (std::int32_t{record.inRect.right} - record.inRect.left) * 3;
  record.outRowBytes = p.ConsumeBool() ? p.ConsumeIntegral<std::int32_t>() : record.inRowBytes;
  record.maskRowBytes = p.ConsumeBool() ? p.ConsumeIntegral<std::int32_t>()
                                        : std::int32_t{record.maskRect.right} - record.maskRect.left;
  // A host that cannot hold what it was asked for says so.
  if (TooLarge(record.inRect, record.inRowBytes) || TooLarge(record.outRect, record.outRowBytes) ||
      TooLarge(record.maskRect, record.maskRowBytes)) {
    return -108;
  }
  record.inData = p.ConsumeBool() ? nullptr : Deliver(inBuffer, record.inRect, record.inRowBytes);
  record.outData =
      p.ConsumeBool() ? nullptr : Deliver(outBuffer, record.outRect, record.outRowBytes);
  record.maskData =
      p.ConsumeBool() ? nullptr : Deliver(maskBuffer, record.maskRect, record.maskRowBytes);
  if (p.ConsumeBool()) {
    // A host that changes the plane range it was asked for.
    record.inLoPlane = p.ConsumeIntegral<std::int16_t>();
    record.inHiPlane = p.ConsumeIntegral<std::int16_t>();
    record.outLoPlane = p.ConsumeIntegral<std::int16_t>();
    record.outHiPlane = p.ConsumeIntegral<std::int16_t>();
  }
  return 0;
}

HostBoolean FuzzedAbort() { return provider->ConsumeBool() ? 1 : 0; }
std::int16_t Display(const void*, const HostRect*, std::int32_t, std::int32_t, void*) { return 0; }

HostRect ConsumeRect(FuzzedDataProvider& p) {
  if (p.ConsumeBool()) {
    // Mostly small, sane images, so the passes get past their checks.
    auto rows = p.ConsumeIntegralInRange<std::int16_t>(0, 40);
    auto columns = p.ConsumeIntegralInRange<std::int16_t>(0, 40);
    return HostRect{0, 0, rows, columns};
  }
  return HostRect{p.ConsumeIntegral<std::int16_t>(), p.ConsumeIntegral<std::int16_t>(),
                  p.ConsumeIntegral<std::int16_t>(), p.ConsumeIntegral<std::int16_t>()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char path[64];
  std::snprintf(path, sizeof path, "/dev/shm/orvane-fuzz-%d", static_cast<int>(getpid()));
  PlatformSetStatisticsPath(path);
  PlatformSetClockSource(&fastClock);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider p(data, size);
  provider = &p;
  record = FilterRecord{};
  PlatformData platform{nullptr};
  record.platformData = &platform;
  record.filterRect = ConsumeRect(p);
  record.imageRows = p.ConsumeBool() ? record.filterRect.bottom : p.ConsumeIntegral<std::int16_t>();
  record.imageColumns =
      p.ConsumeBool() ? record.filterRect.right : p.ConsumeIntegral<std::int16_t>();
  record.planes = p.ConsumeIntegralInRange<std::int16_t>(-2, 6);
  record.maxSpace = p.ConsumeIntegral<std::int32_t>();
  record.haveMask = p.ConsumeBool() ? 1 : 0;
  record.advanceState = p.ConsumeBool() ? FuzzedAdvance : nullptr;
  record.displayPixels = p.ConsumeBool() ? Display : nullptr;
  record.abortProc = p.ConsumeBool() ? FuzzedAbort : nullptr;
  record.supportsAbsolutePlanes = p.ConsumeBool() ? 1 : 0;

  std::intptr_t dataWord = 0;
  std::int16_t result = 0;
  for (int call = 0; call < 8 && p.remaining_bytes() > 0; ++call) {
    auto selector = p.ConsumeIntegralInRange<std::int16_t>(-1, 6);
    if (selector == kSelectorAbout) continue;  // needs a window
    ENTRYPOINT(selector, &record, &dataWord, &result);
    if (record.parameters != nullptr && *record.parameters != nullptr && p.ConsumeBool()) {
      auto* parameters = static_cast<FilterParameters*>(*record.parameters);
      parameters->mode = kModeAnalyze + p.ConsumeIntegralInRange<std::uint32_t>(0, 3);
    }
  }
  // The module's handles are its own system handles here (no host services).
  DisposeSystemHandle(record.parameters);
  DisposeSystemHandle(reinterpret_cast<HostHandle>(dataWord));
  return 0;
}
