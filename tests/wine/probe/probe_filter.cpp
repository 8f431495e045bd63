// probe_filter.cpp - the probe filter: inverts what it asks for, and records
// what the host handed it. Never used outside the host's tests and benchmarks.
//
// Built in variants (tests/wine/host.cmake): PROBE_PASS_THROUGH asks for the
// whole image, every plane, and hands it back unchanged; PROBE_WAITS first
// polls the abort test for up to 20 seconds, as a long pass would, and ends
// with -128 once it says stop.
#include "tests/wine/probe/probe_filter.h"

#include <windows.h>

#include <cstring>

#include "contract/recorded_settings.h"

extern "C" {
// Acts as a scripted filter: a test sets the request in one exported variable and reads what
// happened from the other. At Start the entry point either fetches its area at once through
// advanceState and processes it there, or, when bands are scripted, only sets the first band and
// handles each delivery in Continue. An empty rectangle says that nothing more is wanted. The run
// count is kept in the parameters handle, so it lasts as long as the host keeps that handle, while
// the script and log are globals of the module.
__declspec(dllexport) ProbeScript probeScript = {{0, 0, 0, 0}, 0, 2, 0};
__declspec(dllexport) ProbeLog probeLog;
}

namespace {

// Listed among the expected keys but never written, so that closing the reader has a missing key
// to report.
constexpr FourCharCode kKeyAbsent = MakeFourCharCode('A', 'm', 'n', 't');

void Invert(FilterRecord* r) {
  // The plane range includes both ends while the rectangle's right and bottom are exclusive, so
  // planes 1 to 2 over columns 2 to 4 make 2 * 3 = 6 bytes a row.
  int planes = r->outHiPlane - r->outLoPlane + 1;
  int rows = r->outRect.bottom - r->outRect.top;
  int bytes = (r->outRect.right - r->outRect.left) * planes;
  if (r->outData == nullptr || r->inData == nullptr) return;
  for (int y = 0; y < rows; ++y) {
    // Input and output each step by their own row length, which may be longer than the bytes in
    // use.
    const auto* in = static_cast<const std::uint8_t*>(r->inData) + y * r->inRowBytes;
    auto* out = static_cast<std::uint8_t*>(r->outData) + y * r->outRowBytes;
    for (int x = 0; x < bytes; ++x) out[x] = static_cast<std::uint8_t>(255 - in[x]);
  }
}

void Note(std::int16_t answer, FilterRecord* r) {
  if (probeLog.answerCount < 64) probeLog.answers[probeLog.answerCount++] = answer;
  // The count has already gone up, so 1 means this is the first answer; later deliveries leave the
  // first input and mask as they were noted.
  if (probeLog.answerCount == 1 && answer == 0 && r->inData != nullptr) {
    probeLog.inRowBytes = r->inRowBytes;
    std::memcpy(probeLog.firstInput, r->inData, 8);
    if (r->maskData != nullptr) {
      probeLog.maskRowBytes = r->maskRowBytes;
      probeLog.firstMask = *static_cast<const std::uint8_t*>(r->maskData);
    }
  }
}

void Copy(FilterRecord* r) {
  int planes = r->outHiPlane - r->outLoPlane + 1;
  int rows = r->outRect.bottom - r->outRect.top;
  int bytes = (r->outRect.right - r->outRect.left) * planes;
  if (r->outData == nullptr || r->inData == nullptr) return;
  for (int y = 0; y < rows; ++y) {
    std::memcpy(static_cast<std::uint8_t*>(r->outData) + y * r->outRowBytes,
                static_cast<const std::uint8_t*>(r->inData) + y * r->inRowBytes,
                static_cast<std::size_t>(bytes));
  }
}

// True when the abort test said stop within the time.
bool StoppedWithin(FilterRecord* r, int milliseconds) {
  // Counts only the time asked of Sleep, so the real wait can be longer. The test is polled before
  // the first sleep, and a stop already requested returns at once.
  for (int waited = 0; waited < milliseconds; waited += 10) {
    if (r->abortProc != nullptr && r->abortProc() != 0) return true;
    Sleep(10);
  }
  return false;
}

void SetRects(FilterRecord* r, const HostRect& rect) {
  // One rectangle serves input, output and mask; Invert and Copy rely on this, as they take their
  // size from the output side alone.
  r->inRect = r->outRect = r->maskRect = rect;
  r->inLoPlane = r->outLoPlane = probeScript.loPlane;
  r->inHiPlane = r->outHiPlane = probeScript.hiPlane;
}

void ReadMode(FilterRecord* r) {
  DescriptorParameters* d = r->descriptorParameters;
  if (d == nullptr || d->readProcs == nullptr) return;
  // The zero ends the list.
  const FourCharCode keys[] = {kKeyMode, kKeyAbsent, 0};
  DescriptorToken token = d->readProcs->openReader(d->descriptor, keys);
  FourCharCode key = 0, type = 0;
  std::int32_t flags = 0;
  while (d->readProcs->getKey(token, &key, &type, &flags)) {
    if (key == kKeyMode) d->readProcs->getEnumerated(token, &probeLog.modeRead);
  }
  probeLog.readerClose = d->readProcs->closeReader(token);
  // The reader is closed before its descriptor is disposed of, and the pointer is then cleared so
  // that no stale handle remains until Finish stores a new one.
  r->handleServices->disposeHandle(d->descriptor);
  d->descriptor = nullptr;
}

bool HandlesWork(const HandleServices* s) {
  HostHandle h = s->newHandle(8);
  if (h == nullptr) return false;
  auto* p = static_cast<std::uint8_t*>(s->lockHandle(h, 1));
  // A new block must be zeroed, and locking must give the same address as the handle points to. A
  // failure here skips the resize, but the handle is still unlocked and disposed of.
  bool ok = p == *h && p[0] == 0 && p[7] == 0;
  s->unlockHandle(h);
  ok = ok && s->setHandleSize(h, 64) == 0 && s->getHandleSize(h) == 64;
  s->disposeHandle(h);
  return ok;
}

}  // namespace

extern "C" __declspec(dllexport) void ProbeFilterMain(std::int16_t selector, void* record,
                                                      std::intptr_t* data, std::int16_t* result) {
  if (probeLog.callCount < 64) probeLog.calls[probeLog.callCount++] = selector;
  // About leaves before the record is cast or the data word and result are touched; the call
  // itself has been logged.
  if (selector == kSelectorAbout) return;
  auto* r = static_cast<FilterRecord*>(record);
  *result = 0;
  // Noted before it is set, so the very first call sees 0 and later ones see 0x5EED only if the
  // host kept the word.
  probeLog.dataWordSeen = *data;
  if (*data == 0) *data = 0x5EED;
  switch (selector) {
    case kSelectorParameters:
      // Made only when absent, so a second run goes on with the old count; the count starts at 0
      // because the host's new handles are zeroed.
      if (r->parameters == nullptr) r->parameters = r->handleServices->newHandle(sizeof(int));
      break;
    case kSelectorPrepare:
      break;
    case kSelectorStart: {
      probeLog.runs = ++*static_cast<int*>(*r->parameters);
      probeLog.windowIsReal = IsWindow(static_cast<HWND>(r->platformData->hwnd)) != 0;
      probeLog.handlesWork = HandlesWork(r->handleServices);
      probeLog.haveMask = r->haveMask;
      ReadMode(r);
      if (probeScript.bandRows > 0) {
        // Ask for the first band and let the host deliver it before Continue.
        HostRect band = r->filterRect;
        band.bottom = static_cast<std::int16_t>(band.top + probeScript.bandRows);
        SetRects(r, band);
        break;
      }
      // No area scripted: the whole image, as a plain filter asks for it.
      HostRect rect = probeScript.rect;
      // Four zeros stand for the whole filter rectangle, so an empty area cannot be scripted.
      if (rect.top == 0 && rect.left == 0 && rect.bottom == 0 && rect.right == 0) {
        rect = r->filterRect;
      }
      SetRects(r, rect);
#ifdef PROBE_WAITS
      if (StoppedWithin(r, 20000)) {
        *result = kResultUserCancelled;
        SetRects(r, HostRect{0, 0, 0, 0});
        break;
      }
#endif
#ifdef PROBE_PASS_THROUGH
      // Replaces the scripted planes, so it has to come after SetRects and before the request.
      r->inLoPlane = r->outLoPlane = 0;
      r->inHiPlane = r->outHiPlane = static_cast<std::int16_t>(r->planes - 1);
#endif
      std::int16_t answer = r->advanceState();
      Note(answer, r);
      *result = answer;
#ifdef PROBE_PASS_THROUGH
      if (answer == 0) Copy(r);
#else
      if (answer == 0) Invert(r);
#endif
      // Cleared after a refusal as well as a success, so that no request is left standing.
      SetRects(r, HostRect{0, 0, 0, 0});
      break;
    }
    case kSelectorContinue: {
      // The host delivered this band before the call, so there is no answer to pass on and 0 is
      // logged.
      Note(0, r);
      Invert(r);
      HostRect band = r->inRect;
      // The next band starts where this one ended. With 5 rows and bands of 2, rows 4 to 6 are cut
      // to row 4 alone, and after that top equals bottom and the request becomes empty.
      band.top = band.bottom;
      band.bottom = static_cast<std::int16_t>(band.bottom + probeScript.bandRows);
      if (band.bottom > r->filterRect.bottom) band.bottom = r->filterRect.bottom;
      SetRects(r, band.top < band.bottom ? band : HostRect{0, 0, 0, 0});
      break;
    }
    case kSelectorFinish: {
      DescriptorParameters* d = r->descriptorParameters;
      DescriptorToken token = d->writeProcs->openWriter();
      d->writeProcs->putEnumerated(token, kKeyMode, kTypeMode, kModeApply);
      d->writeProcs->closeWriter(token, &d->descriptor);
      break;
    }
    default:
      *result = kResultBadSelector;
  }
}
