// A hostile host: arbitrary rectangles, image sizes, plane counts, flags and
// selector orders, and answers drawn from the input as well. Each request is
// answered with a code or a delivery whose rectangles, planes, strides and
// buffer sizes the host chooses (as asked, clipped, moved or anything at
// all, the filter rectangle included); handles come from host services whose
// new handles may be smaller than asked for; the mode dialog opens, is
// cancelled or cannot open; a scripting descriptor may ask for the dialog or
// play back silently.
//
// Buffers and handles are exactly as large as the host says they are, so the
// address sanitizer stops any access past them. After each Start the harness
// checks what the module must have noticed on its own:
//   - a delivery that was not the request (rectangles, filter rectangle,
//     planes 0 to 2) ends Start with a code other than 0;
//   - a dialog that could not open ends Start with a code other than 0, and
//     no request was made;
//   - a Start that ends with a code other than 0 leaves the statistics file
//     as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "contract/host_interface.h"
#include "fuzz/fuzz_scratch.h"
#include "platform/platform_test_hooks.h"
#include "shell/entry_point.h"
#include "shell/host_handles.h"
#include "call/plugin_data.h"
#include "ui/ui_test_hooks.h"

namespace {

FuzzedDataProvider* provider = nullptr;
FilterRecord record;
std::vector<std::uint8_t> inBuffer, outBuffer, maskBuffer;
const char* statisticsPath = nullptr;

std::int64_t clockNow = 0;
std::int64_t ReadClock(void*) { return clockNow += 1; }
void Pause(void*) {}
const ClockSource fastClock{ReadClock, Pause, nullptr};

// --- What one Start did ----------------------------------------------------------

struct StartLog {
  int requests = 0;
  bool deliveryNotAsked = false;  // a 0 answer with something else than the request
  bool dialogNotShown = false;
};
StartLog startLog;

// --- Deliveries -------------------------------------------------------------------

constexpr std::int64_t kLargestBuffer = 1 << 22;

std::int64_t Rows(const HostRect& r) { return std::int64_t{r.bottom} - r.top; }
std::int64_t Columns(const HostRect& r) { return std::int64_t{r.right} - r.left; }

bool SameRect(const HostRect& a, const HostRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// The rectangle the host says it delivered: mostly the one asked for.
HostRect DeliveredRect(FuzzedDataProvider& p, const HostRect& asked) {
  switch (p.ConsumeIntegralInRange(0, 7)) {
    case 0: {  // clipped at the bottom or the right, as a host short of memory
      HostRect r = asked;
      const auto by = p.ConsumeIntegralInRange<std::int16_t>(1, 64);
      if (p.ConsumeBool()) {
        r.bottom = static_cast<std::int16_t>(r.bottom - by);
      } else {
        r.right = static_cast<std::int16_t>(r.right - by);
      }
      return r;
    }
    case 1:
      return HostRect{p.ConsumeIntegral<std::int16_t>(), p.ConsumeIntegral<std::int16_t>(),
                      p.ConsumeIntegral<std::int16_t>(), p.ConsumeIntegral<std::int16_t>()};
    default:
      return asked;
  }
}

// The planes the host says it delivered: mostly the ones asked for.
void DeliveredPlanes(FuzzedDataProvider& p, std::int16_t* lo, std::int16_t* hi) {
  switch (p.ConsumeIntegralInRange(0, 7)) {
    case 0: {  // the same count, other planes
      const auto shift = p.ConsumeIntegralInRange<std::int16_t>(-3, 6);
      *lo = static_cast<std::int16_t>(*lo + shift);
      *hi = static_cast<std::int16_t>(*hi + shift);
      break;
    }
    case 1:
      *lo = p.ConsumeIntegral<std::int16_t>();
      *hi = p.ConsumeIntegral<std::int16_t>();
      break;
    default:
      break;
  }
}

// A buffer for a delivered rectangle, as large as the host claims: a stride
// of its own choosing or one row of pixels, and every row padded to the
// stride or the last one cut off after its pixels. False when the host
// cannot hold it.
bool Deliver(FuzzedDataProvider& p, std::vector<std::uint8_t>& buffer, void** data,
             std::int32_t* rowBytes, const HostRect& rect, std::int64_t pixelBytes) {
  *data = nullptr;
  *rowBytes = p.ConsumeBool() ? p.ConsumeIntegral<std::int32_t>()
                              : static_cast<std::int32_t>(std::max<std::int64_t>(
                                    std::min<std::int64_t>(Columns(rect) * pixelBytes,
                                                           kLargestBuffer),
                                    0));
  if (p.ConsumeIntegralInRange(0, 15) == 0) return true;  // no buffer at all
  std::int64_t size = Rows(rect) * *rowBytes;
  if (p.ConsumeBool() && Rows(rect) > 0) {
    size = (Rows(rect) - 1) * *rowBytes + Columns(rect) * pixelBytes;
  }
  if (size > kLargestBuffer) return false;
  if (size <= 0) size = 1;
  buffer.assign(static_cast<std::size_t>(size), 0);
  buffer.shrink_to_fit();
  // Levels for the first rows; the rest stays 0, which keeps large buffers
  // cheap.
  std::uint32_t state = p.ConsumeIntegral<std::uint32_t>();
  const std::size_t levels = std::min<std::size_t>(buffer.size(), 1 << 14);
  for (std::size_t k = 0; k < levels; ++k) {
    state = state * 1103515245u + 12345u;
    buffer[k] = static_cast<std::uint8_t>(state >> 23);
  }
  *data = buffer.data();
  return true;
}

std::int16_t FuzzedAdvance() {
  FuzzedDataProvider& p = *provider;
  ++startLog.requests;
  // What was asked for: the module sets the output planes to 0..2 only when
  // it asks for output (before each Start they hold -1).
  const FilterRecord asked = record;
  const bool outputAsked = asked.outLoPlane == 0 && asked.outHiPlane == 2;
  if (p.ConsumeIntegralInRange(0, 7) == 0) {
    const std::int16_t refusal = p.ConsumeIntegral<std::int16_t>();
    if (refusal != 0) return refusal;
  }

  record.inRect = DeliveredRect(p, asked.inRect);
  record.maskRect = DeliveredRect(p, asked.maskRect);
  if (outputAsked) record.outRect = DeliveredRect(p, asked.outRect);
  DeliveredPlanes(p, &record.inLoPlane, &record.inHiPlane);
  if (outputAsked) DeliveredPlanes(p, &record.outLoPlane, &record.outHiPlane);
  const std::int64_t inPixel = std::int64_t{record.inHiPlane} - record.inLoPlane + 1;
  const std::int64_t outPixel = std::int64_t{record.outHiPlane} - record.outLoPlane + 1;
  if (!Deliver(p, inBuffer, &record.inData, &record.inRowBytes, record.inRect, inPixel) ||
      !Deliver(p, outBuffer, &record.outData, &record.outRowBytes, record.outRect, outPixel) ||
      !Deliver(p, maskBuffer, &record.maskData, &record.maskRowBytes, record.maskRect, 1)) {
    return -108;
  }
  if (p.ConsumeIntegralInRange(0, 15) == 0) {
    record.filterRect = DeliveredRect(p, asked.filterRect);
  }
  if (p.ConsumeIntegralInRange(0, 15) == 0) record.haveMask = !record.haveMask;

  const bool planesAsked = record.inLoPlane == 0 && record.inHiPlane == 2 &&
                           (!outputAsked || (record.outLoPlane == 0 && record.outHiPlane == 2));
  const bool rectsAsked = SameRect(record.inRect, asked.inRect) &&
                          SameRect(record.maskRect, asked.maskRect) &&
                          SameRect(record.filterRect, asked.filterRect) &&
                          (!outputAsked || SameRect(record.outRect, asked.outRect));
  if (!planesAsked || !rectsAsked) startLog.deliveryNotAsked = true;
  return 0;
}

HostBoolean FuzzedAbort() { return provider->ConsumeBool() ? 1 : 0; }
std::int16_t Display(const void*, const HostRect*, std::int32_t, std::int32_t, void*) { return 0; }

// --- The mode dialog ----------------------------------------------------------------

DialogOutcome FuzzedDialog(PluginData* pluginData) {
  switch (provider->ConsumeIntegralInRange(0, 3)) {
    case 0:
      startLog.dialogNotShown = true;
      return DialogOutcome::kNotShown;
    case 1:
      *pluginData->result = kResultUserCancelled;
      return DialogOutcome::kCancelled;
    default:
      return DialogOutcome::kOk;
  }
}

// --- Host handles, exactly as large as they say -----------------------------------

struct HostBlock {
  void* data;
  std::int32_t size;
};
std::vector<HostBlock*> liveHandles;
std::int32_t handlesShortBy = 0;

HostHandle NewHandle(std::int32_t size) {
  if (size < 0) return nullptr;
  const std::int32_t made = std::max(size - handlesShortBy, 0);
  auto* block = new HostBlock{std::calloc(static_cast<std::size_t>(made) + (made == 0), 1), made};
  liveHandles.push_back(block);
  return reinterpret_cast<HostHandle>(block);
}
void DisposeHandle(HostHandle handle) {
  auto* block = reinterpret_cast<HostBlock*>(handle);
  for (auto& live : liveHandles) {
    if (live == block) {
      std::free(block->data);
      delete block;
      live = liveHandles.back();
      liveHandles.pop_back();
      return;
    }
  }
  __builtin_trap();  // not one of ours, or disposed of twice
}
std::int32_t GetHandleSize(HostHandle handle) { return reinterpret_cast<HostBlock*>(handle)->size; }
std::int16_t SetHandleSize(HostHandle, std::int32_t) { return -108; }
void* LockHandle(HostHandle handle, HostBoolean) { return *handle; }
void UnlockHandle(HostHandle) {}
void RecoverSpace(std::int32_t) {}

HandleServices hostServices{1, 7, NewHandle, DisposeHandle, GetHandleSize, SetHandleSize,
                            LockHandle, UnlockHandle, RecoverSpace};

// --- Scripting: at most one recorded mode, and a writer that makes nothing ---------

FourCharCode recordedMode = 0;
int keysLeft = 0;
DescriptorToken OpenReader(HostHandle, const FourCharCode*) {
  return provider->ConsumeBool() ? &keysLeft : nullptr;
}
std::int16_t CloseReader(DescriptorToken) { return 0; }
HostBoolean GetKey(DescriptorToken, FourCharCode* key, FourCharCode* type, std::int32_t*) {
  if (keysLeft-- <= 0) return 0;
  *key = MakeFourCharCode('d', 'i', 's', 'P');
  *type = MakeFourCharCode('m', 'o', 'o', 'D');
  return 1;
}
std::int16_t GetEnumerated(DescriptorToken, FourCharCode* value) {
  *value = recordedMode;
  return 0;
}
DescriptorToken OpenWriter() { return nullptr; }
template <typename... Args>
std::int16_t Unused(Args...) {
  return 0;
}

ReadDescriptorProcs Reading() {
  ReadDescriptorProcs r{0, 18, OpenReader, CloseReader, GetKey, Unused, Unused, Unused, Unused,
                        Unused, Unused, GetEnumerated, Unused, Unused, Unused, Unused, Unused,
                        Unused, Unused, Unused};
  return r;
}
WriteDescriptorProcs Writing() {
  WriteDescriptorProcs w{0, 16, OpenWriter, Unused, Unused, Unused, Unused, Unused, Unused,
                         Unused, Unused, Unused, Unused, Unused, Unused, Unused, Unused, Unused};
  return w;
}

// --- Checks ------------------------------------------------------------------------

// The statistics file's first bytes (one more than a record, to see a
// change of length); empty when there is none.
std::vector<char> StatisticsBytes() {
  std::vector<char> bytes(4097);
  std::FILE* file = std::fopen(statisticsPath, "rb");
  const std::size_t got = file != nullptr ? std::fread(bytes.data(), 1, bytes.size(), file) : 0;
  if (file != nullptr) std::fclose(file);
  bytes.resize(got);
  return bytes;
}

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
  statisticsPath = fuzz_scratch::UseScratchStatisticsPath("filter-record");
  PlatformSetClockSource(&fastClock);
  SetModeDialogStandIn(FuzzedDialog);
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

  const bool hostHandles = p.ConsumeBool();
  handlesShortBy = hostHandles && p.ConsumeIntegralInRange(0, 3) == 0
                       ? p.ConsumeIntegralInRange<std::int32_t>(1, 64)
                       : 0;
  if (hostHandles) record.handleServices = &hostServices;

  ReadDescriptorProcs reading = Reading();
  WriteDescriptorProcs writing = Writing();
  DescriptorParameters descriptor{0, 0, 0, nullptr, &writing, &reading};
  if (p.ConsumeBool()) {
    descriptor.playInfo = p.ConsumeBool() ? 1 : 0;  // 1: the host asks for the dialog
    record.descriptorParameters = &descriptor;
  }

  std::intptr_t dataWord = 0;
  std::int16_t result = 0;
  for (int call = 0; call < 8 && p.remaining_bytes() > 0; ++call) {
    auto selector = p.ConsumeIntegralInRange<std::int16_t>(-1, 6);
    if (selector == kSelectorAbout) continue;  // needs a window
    keysLeft = p.ConsumeIntegralInRange(0, 1);
    recordedMode = kModeAnalyze + p.ConsumeIntegralInRange<std::uint32_t>(0, 3);

    std::vector<char> statisticsBefore;
    if (selector == kSelectorStart) {
      startLog = StartLog{};
      record.outLoPlane = record.outHiPlane = -1;
      statisticsBefore = StatisticsBytes();
    }
    ENTRYPOINT(selector, &record, &dataWord, &result);
    if (selector == kSelectorStart) {
      if (startLog.deliveryNotAsked && result == kResultOk) __builtin_trap();
      if (startLog.dialogNotShown && (result == kResultOk || startLog.requests != 0)) {
        __builtin_trap();
      }
      if (result != kResultOk && StatisticsBytes() != statisticsBefore) __builtin_trap();
    }

    if (record.parameters != nullptr && *record.parameters != nullptr && p.ConsumeBool()) {
      auto* parameters = static_cast<FilterParameters*>(*record.parameters);
      // Only a handle large enough holds the parameters the module reads.
      if (!hostHandles || GetHandleSize(record.parameters) >= std::int32_t{sizeof *parameters}) {
        parameters->mode = kModeAnalyze + p.ConsumeIntegralInRange<std::uint32_t>(0, 3);
      }
    }
  }
  if (hostHandles) {
    // Every handle the module made is the host's to free; the module keeps
    // its block and parameters for as long as the host keeps it.
    while (!liveHandles.empty()) DisposeHandle(reinterpret_cast<HostHandle>(liveHandles.back()));
  } else {
    DisposeSystemHandle(record.parameters);
    DisposeSystemHandle(reinterpret_cast<HostHandle>(dataWord));
  }
  return 0;
}
