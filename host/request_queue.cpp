// request_queue.cpp - the reader thread's loop and the hand-over to the
// host's thread.
#include "host/request_queue.h"

#include <new>
#include <utility>

namespace {

// Moves the mark up and never down: with 5 stored, raising to 3 leaves 5. A failed exchange
// reloads now, so the loop ends as soon as another thread has stored to or more.
void Raise(std::atomic<std::uint64_t>* through, std::uint64_t to) {
  std::uint64_t now = through->load();
  while (now < to && !through->compare_exchange_weak(now, to)) {
  }
}

// The mark, ended and error change under one lock, so a woken TakeRequest never sees ended without
// its reason.
void End(RequestQueue* queue, std::string error) {
  std::lock_guard<std::mutex> hold(queue->lock);
  Raise(&queue->stoppedThrough, queue->runsRead);
  queue->ended = true;
  queue->error = std::move(error);
  queue->arrived.notify_all();
}

}  // namespace

void ReadRequests(const ByteReader& in, RequestQueue* queue) {
  for (;;) {
    QueuedRequest next;
    std::string error;
    FrameStatus status = FrameStatus::kBroken;
    try {
      status = ReadRequest(in, &next.request, &error);
    } catch (const std::bad_alloc&) {
      // The frame's bytes are not all read, so the stream is out of step.
      return End(queue, "the host has no memory for the image of a request");
    }
    if (status == FrameStatus::kEnd) return End(queue, "");
    if (status == FrameStatus::kBroken) return End(queue, error.empty() ? "broken frame" : error);
    // Taken only after the frame is read, so a read that blocks does not keep TakeRequest from the
    // queue.
    std::lock_guard<std::mutex> hold(queue->lock);
    if (next.request.kind == RequestKind::kStop) {
      // With runs 1 and 2 read, the mark becomes 2 and a later run 3 is unaffected. No notify is
      // needed, because a run polls the mark through RunStopped.
      Raise(&queue->stoppedThrough, queue->runsRead);
      continue;
    }
    if (next.request.kind == RequestKind::kRun) next.run = ++queue->runsRead;
    bool quit = next.request.kind == RequestKind::kQuit;
    queue->waiting.push_back(std::move(next));
    // Unlike End, quit leaves the mark alone, so runs queued before it are still served.
    if (quit) queue->ended = true;
    queue->arrived.notify_all();
    // Nothing after quit is read: the host is leaving.
    if (quit) return;
  }
}

void StopAllRuns(RequestQueue* queue) {
  std::lock_guard<std::mutex> hold(queue->lock);
  Raise(&queue->stoppedThrough, queue->runsRead);
}

NextRequest TakeRequest(RequestQueue* queue, QueuedRequest* next, std::string* error) {
  std::unique_lock<std::mutex> hold(queue->lock);
  // The predicate covers spurious wakes and a notify sent before this wait began.
  queue->arrived.wait(hold, [queue] { return !queue->waiting.empty() || queue->ended; });
  if (!queue->waiting.empty()) {
    *next = std::move(queue->waiting.front());
    queue->waiting.pop_front();
    if (next->request.kind == RequestKind::kQuit) return NextRequest::kEnd;
    return NextRequest::kRequest;
  }
  if (!queue->error.empty()) {
    *error = queue->error;
    return NextRequest::kBroken;
  }
  return NextRequest::kEnd;
}

bool RunStopped(const RequestQueue& queue, std::uint64_t run) {
  // Without the test for 0, a request that is no run would count as stopped from the start, since
  // 0 >= 0.
  return run != 0 && queue.stoppedThrough.load() >= run;
}

bool RunStopRequested(void* runStopContext) {
  const auto* c = static_cast<const RunStopContext*>(runStopContext);
  return RunStopped(*c->queue, c->run);
}
