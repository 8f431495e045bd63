// serve_requests.cpp - requests into runs of the module, outcomes into answers.
//
// The pixels of a request become the run's image without a copy, and the
// image after the run becomes the answer's pixels the same way: a large image
// lies in the 32-bit host's memory as few times as the run needs. Pixels in a
// shared file are mapped for the run and the module works on them in place.
#include "host/serve_requests.h"

#include <utility>

#include "contract/host_interface.h"
#include "host/module_description.h"
#include "host/result_text.h"
#include "host/shared_files_win32.h"
#include "host/statistics_location_win32.h"

namespace {

HostAnswer Answer(RequestKind kind, std::int16_t result, std::int16_t selector) {
  HostAnswer answer;
  answer.kind = kind;
  answer.result = result;
  answer.selector = selector;
  answer.resultText = ResultText(result);
  return answer;
}

// A request the host could not do has no result of the module's to name.
void SetHostError(HostAnswer* answer, const std::string& error) {
  answer->hostError = error;
  if (!error.empty() && answer->result == 0) answer->resultText.clear();
}

HostAnswer Run(FilterSession* session, RequestQueue* queue, QueuedRequest* queued,
               SharedFiles* shared) {
  HostRequest& request = queued->request;
  // A run stopped before it began (a stop that came right after it, or the
  // end of the input) never reaches the module, so no dialog opens for it.
  if (RunStopped(*queue, queued->run)) return Answer(RequestKind::kRun, kResultUserCancelled, 0);
  if (request.showDialog && session->window == nullptr) {
    HostAnswer answer = Answer(RequestKind::kRun, 0, 0);
    SetHostError(&answer, "the dialog needs a display, and there is none");
    return answer;
  }
  Image image;
  image.width = static_cast<int>(request.width);
  image.height = static_cast<int>(request.height);
  image.planes = static_cast<int>(request.planes);
  image.pixels = std::move(request.pixels);
  std::uint8_t* view = nullptr;
  if (request.sharedSlot >= 0) {
    std::string error;
    std::size_t pixelBytes = PixelCount(image) * static_cast<std::size_t>(image.planes);
    view = MapShared(shared, request.sharedSlot,
                     SharedBytes(request.width, request.height, request.planes, request.hasMask),
                     &error);
    if (view == nullptr) {
      HostAnswer answer = Answer(RequestKind::kRun, 0, 0);
      SetHostError(&answer, error);
      return answer;
    }
    image.shared = view;
    if (request.hasMask) request.mask.assign(view + pixelBytes, view + pixelBytes + PixelCount(image));
  }
  RunStopContext stopContext{queue, queued->run};
  RunRequest run;
  run.mode = request.mode;
  run.showDialog = request.showDialog;
  run.stop = StopTest{RunStopRequested, &stopContext};
  RunOutcome outcome =
      RunFilter(session, &image, request.mask.empty() ? nullptr : &request.mask, run);
  // What the module wrote is in the command's memory already.
  UnmapShared(view);

  HostAnswer answer = Answer(RequestKind::kRun, outcome.result, outcome.selector);
  SetHostError(&answer, outcome.hostError);
  answer.recordedMode = outcome.recordedMode;
  if (outcome.result == 0 && outcome.hostError.empty() && outcome.outputTaken) {
    answer.width = request.width;
    answer.height = request.height;
    answer.planes = request.planes;
    answer.pixels = std::move(image.pixels);
    answer.pixelsInPlace = view != nullptr;
  }
  return answer;
}

HostAnswer About(FilterSession* session) {
  if (session->window == nullptr) {
    HostAnswer answer = Answer(RequestKind::kAbout, 0, kSelectorAbout);
    SetHostError(&answer, "the about box needs a display, and there is none");
    return answer;
  }
  return Answer(RequestKind::kAbout, ShowModuleAbout(session), kSelectorAbout);
}

}  // namespace

HostAnswer DescribeAnswer(const FilterSession* session, const std::string& shownModule,
                          const std::string& loadError) {
  HostAnswer answer = Answer(RequestKind::kDescribe, 0, 0);
  SetHostError(&answer, loadError);
  if (loadError.empty() && session != nullptr) {
    answer.description =
        DescribeModule(session->module.properties, shownModule, StatisticsFileLocation());
  }
  return answer;
}

ServeEnd ServeRequests(FilterSession* session, RequestQueue* queue, const ByteWriter& out,
                       const std::string& shownModule, std::string* error) {
  SharedFiles shared;
  ServeEnd end = ServeEnd::kDone;
  for (;;) {
    QueuedRequest next;
    NextRequest taken = TakeRequest(queue, &next, error);
    if (taken == NextRequest::kEnd) break;
    if (taken == NextRequest::kBroken) {
      end = ServeEnd::kBrokenInput;
      break;
    }
    HostAnswer answer;
    switch (next.request.kind) {
      case RequestKind::kRun:
        answer = Run(session, queue, &next, &shared);
        break;
      case RequestKind::kShare: {
        answer = Answer(RequestKind::kShare, 0, 0);
        std::string why;
        if (!ShareFile(&shared, next.request.sharedSlot, next.request.sharedPath, &why)) {
          SetHostError(&answer, why);
        }
        break;
      }
      case RequestKind::kAbout:
        answer = About(session);
        break;
      case RequestKind::kDescribe:
        answer = DescribeAnswer(session, shownModule, "");
        break;
      case RequestKind::kStop:
      case RequestKind::kQuit:
        continue;  // the queue keeps neither
    }
    // The request's pixels went into the run; what is left of it goes now.
    next = QueuedRequest{};
    if (!WriteAnswer(out, answer)) {
      *error = "could not write an answer: the command has gone";
      end = ServeEnd::kOutputClosed;
      break;
    }
  }
  CloseSharedFiles(&shared);
  return end;
}
