// filter_host.cpp - the session and the order of a run.
//
// Everything goes through the module's entry point. The host keeps the data
// word and the parameters handle from run to run; the record, the buffers and
// the descriptor it hands over live for one run.
#include "host/filter_host.h"

#include <cstring>
#include <new>

#include "contract/recorded_settings.h"
#include "host/descriptor_suites.h"
#include "host/handle_services.h"
#include "host/hidden_window.h"
#include "host/record_callbacks.h"

namespace {

// What the host offers a module in Prepare; ours keeps every buffer of a run
// at once, so this is only a hint.
constexpr std::int32_t kOfferedSpace = 1 << 30;

// The host window is hidden; there is nothing to show pixels in, but the
// arguments are still checked as a real host would.
std::int16_t DisplayPixels(const void* source, const HostRect* rect, std::int32_t, std::int32_t,
                           void*) {
  return (source == nullptr || rect == nullptr) ? kHostRequestOutsideImage : 0;
}

int CaseIndex(bool transparency, bool selection) {
  if (transparency) return selection ? kCaseTransparencyWithSelection : kCaseTransparency;
  return selection ? kCaseFlatImageWithSelection : kCaseFlatImage;
}

// A module that does not say it may write outside the selection gets only
// the selected part changed, blended by the mask as an editor does.
void KeepUnselectedPixels(Image* image, const SelectionMask& mask, const Image& before) {
  std::size_t n = PixelCount(*image);
  std::uint8_t* pixels = PixelData(*image);
  for (std::size_t i = 0; i < n; ++i) {
    unsigned m = mask[i];
    for (int p = 0; p < image->planes; ++p) {
      std::size_t at = i * static_cast<std::size_t>(image->planes) + p;
      unsigned a = before.pixels[at];
      unsigned b = pixels[at];
      pixels[at] = static_cast<std::uint8_t>((a * (255 - m) + b * m + 127) / 255);
    }
  }
}

bool AnyRectSet(const FilterRecord& r) {
  auto set = [](const HostRect& x) { return x.top < x.bottom && x.left < x.right; };
  return set(r.inRect) || set(r.outRect) || set(r.maskRect);
}

}  // namespace

bool OpenFilterSession(const std::string& modulePath, FilterSession* session,
                       std::string* error, const std::string& shownAs, bool window) {
  if (!LoadFilterModule(modulePath, &session->module, error, shownAs)) return false;
  session->window = window ? MakeHiddenWindow() : nullptr;
  session->platform.hwnd = session->window;
  session->data = 0;
  session->parameters = nullptr;
  return true;
}

void CloseFilterSession(FilterSession* session) {
  // The module owns what lies in these handles; the host releases the
  // handles themselves once the module is gone, as an editor does at exit.
  UnloadFilterModule(&session->module);
  ReleaseExchangeBuffers(&session->run.exchange);
  // The parameters handle and the data word's among them: nothing the module
  // was given outlives it.
  CloseDescriptorTokens(&session->services);
  ReleaseHostHandles(&session->services);
  session->parameters = nullptr;
  session->data = 0;
  DestroyHiddenWindow(session->window);
  session->window = nullptr;
}

bool BeginRun(FilterSession* session, Image* image, const SelectionMask* mask,
              const RunRequest& request) {
  bool selection = mask != nullptr && !mask->empty();
  RunState& run = session->run;
  FilterCase filterCase =
      CaseOf(session->module.properties, CaseIndex(image->planes > 3, selection));
  run.protectUnselected = selection && (filterCase.flags & kCaseWritesOutsideSelection) == 0;
  // The copies come first: a large image may not fit twice, and nothing of
  // the run is set up yet when it does not.
  try {
    run.maskCopy = selection ? *mask : SelectionMask{};
    if (run.protectUnselected) run.original = OwnedCopy(*image);
  } catch (const std::bad_alloc&) {
    run.maskCopy = SelectionMask{};
    run.original = Image{};
    run.protectUnselected = false;
    return false;
  }
  run.image = image;

  FilterRecord& r = session->record;
  r = FilterRecord{};
  r.abortProc = RecordAbortTest;
  r.parameters = session->parameters;
  r.imageRows = static_cast<std::int16_t>(image->height);
  r.imageColumns = static_cast<std::int16_t>(image->width);
  r.planes = static_cast<std::int16_t>(image->planes);
  r.filterRect = HostRect{0, 0, r.imageRows, r.imageColumns};
  r.maxSpace = kOfferedSpace;
  r.haveMask = selection ? 1 : 0;
  r.platformData = &session->platform;
  r.displayPixels = DisplayPixels;
  r.handleServices = HostHandleServices();
  r.advanceState = RecordAdvanceState;
  r.supportsAbsolutePlanes = 1;

  DescriptorParameters& s = session->scripting;
  s = DescriptorParameters{};
  s.version = 0;
  s.playInfo = request.showDialog ? kPlayInfoShowDialog : kPlayInfoSilent;
  s.recordInfo = 0;
  s.descriptor = request.mode != 0 ? NewEnumeratedDescriptor(&session->services, kKeyMode,
                                                             kTypeMode, request.mode)
                                   : nullptr;
  s.writeProcs = HostWriteDescriptorProcs();
  s.readProcs = HostReadDescriptorProcs();
  r.descriptorParameters = &s;

  AttachImage(&run.exchange, &r, image, selection ? &run.maskCopy : nullptr, request.stop);
  session->services.exchange = &run.exchange;
  BeginRecordCallbacks(&session->services);
  return true;
}

std::int16_t CallSelector(FilterSession* session, std::int16_t selector) {
  FilterRecord& r = session->record;
  session->module.entry(selector, &r, &session->data, &session->result);
  // The parameters handle is the module's from the moment it makes one.
  if (r.parameters != nullptr) session->parameters = r.parameters;
  TakeOutputBack(&session->run.exchange);
  return session->result;
}

void EndRun(FilterSession* session) {
  RunState& run = session->run;
  TakeOutputBack(&run.exchange);
  DetachImage(&run.exchange);
  EndRecordCallbacks();
  session->services.exchange = nullptr;
  if (run.protectUnselected && run.image != nullptr) {
    KeepUnselectedPixels(run.image, run.maskCopy, run.original);
  }
  run.original = Image{};
  run.maskCopy.clear();
  run.maskCopy.shrink_to_fit();
  run.image = nullptr;
  run.protectUnselected = false;
  DescriptorParameters& s = session->scripting;
  HostDisposeHandle(&session->services, s.descriptor);
  s.descriptor = nullptr;
  session->record.descriptorParameters = nullptr;
}

RunOutcome RunFilter(FilterSession* session, Image* image, const SelectionMask* mask,
                     const RunRequest& request) {
  RunOutcome outcome;
  if (!BeginRun(session, image, mask, request)) {
    outcome.hostError = "the host has no memory left for an image of this size";
    return outcome;
  }
  auto failed = [&](std::int16_t selector, std::int16_t code) {
    if (code == 0) return false;
    outcome.result = code;
    outcome.selector = selector;
    return true;
  };
  session->result = 0;
  bool stopped = failed(kSelectorParameters, CallSelector(session, kSelectorParameters));
  if (!stopped) {
    session->record.bufferSpace = 0;
    stopped = failed(kSelectorPrepare, CallSelector(session, kSelectorPrepare));
  }
  if (!stopped) {
    session->record.inRect = session->record.outRect = session->record.maskRect = HostRect{};
    stopped = failed(kSelectorStart, CallSelector(session, kSelectorStart));
  }
  // A module that works in bands leaves rectangles set after each call; the
  // host delivers them and calls Continue. The bound keeps a module that never
  // empties them from holding the host for ever.
  int bound = image->height + 16;
  while (!stopped && AnyRectSet(session->record)) {
    if (outcome.continueCalls >= bound) {
      outcome.hostError = "the filter module did not finish its run";
      stopped = true;
      break;
    }
    std::int16_t delivered = DeliverRequest(&session->run.exchange);
    if (delivered != 0) {
      stopped = failed(kSelectorContinue, delivered);
      break;
    }
    ++outcome.continueCalls;
    stopped = failed(kSelectorContinue, CallSelector(session, kSelectorContinue));
  }
  if (!stopped) {
    CallSelector(session, kSelectorFinish);
    // Finish's answer is the module's to give, not a failure of the run.
    FourCharCode type = 0;
    FindEnumerated(&session->services, session->scripting.descriptor, kKeyMode, &type,
                   &outcome.recordedMode);
  }
  EndRun(session);
  outcome.requests = session->run.exchange.requests;
  outcome.outputTaken = session->run.exchange.outputsTaken > 0;
  // A stop that came after the module's last request does not undo the run:
  // the outcome is what the module stored.
  return outcome;
}

std::int16_t ShowModuleAbout(FilterSession* session) {
  AboutRecord about{&session->platform};
  std::int16_t result = 0;
  session->module.entry(kSelectorAbout, &about, &session->data, &result);
  return result;
}

int RequestsServed(const FilterSession& session) { return session.run.exchange.requests; }
