// request_queue.h - the requests the host has read and not yet served, and
// the stops that arrived for them.
//
// One thread reads frames from the command (ReadRequests) while the host's
// own thread runs the module, so a stop that arrives during a run reaches it
// at once. Portable: a mutex, a condition variable and an atomic.
//
// A stop applies to every run read before it that has not finished: runs are
// numbered as they are read, and a stop raises the number up to which runs
// are stopped. The end of the input and a broken frame stop them all too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "host/protocol.h"

struct QueuedRequest {
  HostRequest request;
  std::uint64_t run = 0;  // the run's number (from 1), 0 for other kinds
};

struct RequestQueue {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<QueuedRequest> waiting;
  std::uint64_t runsRead = 0;
  bool ended = false;      // no request follows the waiting ones
  std::string error;       // why reading ended, when the stream broke
  std::atomic<std::uint64_t> stoppedThrough{0};  // runs up to this number are stopped
};

// Reads frames from in until quit, the end of the stream or a broken frame,
// queueing every request but stop. The body of the reader thread.
void ReadRequests(const ByteReader& in, RequestQueue* queue);

// Stops every run read so far (Ctrl-C, or the end of the input).
void StopAllRuns(RequestQueue* queue);

enum class NextRequest { kRequest, kEnd, kBroken };

// Waits for the next request. kEnd after quit or the end of the stream;
// kBroken (with the reason in *error) when the stream broke. Requests read
// before either are handed out first.
NextRequest TakeRequest(RequestQueue* queue, QueuedRequest* next, std::string* error);

// Whether run number run was asked to stop; a StopTest's routine takes the
// queue and the run through RunStopContext.
bool RunStopped(const RequestQueue& queue, std::uint64_t run);

struct RunStopContext {
  const RequestQueue* queue;
  std::uint64_t run;
};
bool RunStopRequested(void* runStopContext);
