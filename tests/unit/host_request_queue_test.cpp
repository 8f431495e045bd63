// The request queue: a stop reaches exactly the runs read before it, the end
// of the input and a broken frame stop every run read so far, and what came
// before either is still handed out in order.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/request_queue.h"

namespace {

HostRequest Of(RequestKind kind) {
  HostRequest r;
  r.kind = kind;
  if (kind == RequestKind::kRun) {
    r.width = r.height = 1;
    r.planes = 3;
    r.pixels.assign(3, 9);
  }
  return r;
}

MemoryStream Stream(const std::vector<RequestKind>& kinds) {
  MemoryStream s;
  for (RequestKind k : kinds) EXPECT_TRUE(WriteRequest(MemoryWriter(&s), Of(k)));
  return s;
}

constexpr RequestKind kRun = RequestKind::kRun;
constexpr RequestKind kStop = RequestKind::kStop;

// Reads the whole stream into the queue, as the reader thread does.
void ReadAll(MemoryStream* stream, RequestQueue* queue) {
  ReadRequests(MemoryReader(stream), queue);
}

TEST(HostRequestQueue, AStopReachesTheRunsBeforeItAndNoneAfter) {
  MemoryStream stream = Stream({kStop, kRun, kRun, kStop, kRun, RequestKind::kQuit});
  RequestQueue queue;
  ReadAll(&stream, &queue);
  std::vector<bool> stopped;
  QueuedRequest next;
  std::string error;
  while (TakeRequest(&queue, &next, &error) == NextRequest::kRequest) {
    ASSERT_EQ(next.request.kind, kRun) << "a stop is never queued";
    stopped.push_back(RunStopped(queue, next.run));
  }
  EXPECT_EQ(stopped, (std::vector<bool>{true, true, false}));
  RunStopContext context{&queue, 3};
  EXPECT_FALSE(RunStopRequested(&context));
}

TEST(HostRequestQueue, NothingAfterQuitIsRead) {
  MemoryStream stream = Stream({RequestKind::kDescribe, RequestKind::kQuit, kRun});
  std::size_t afterQuit = stream.bytes.size() - 35;  // the run's frame
  RequestQueue queue;
  ReadAll(&stream, &queue);
  EXPECT_EQ(stream.at, afterQuit);
  QueuedRequest next;
  std::string error;
  ASSERT_EQ(TakeRequest(&queue, &next, &error), NextRequest::kRequest);
  EXPECT_EQ(next.request.kind, RequestKind::kDescribe);
  EXPECT_EQ(TakeRequest(&queue, &next, &error), NextRequest::kEnd);
}

TEST(HostRequestQueue, TheEndOrABreakStopsEveryRunReadAndHandsOutTheRestFirst) {
  for (bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "broken" : "ended");
    MemoryStream stream = Stream({RequestKind::kDescribe, kRun, kRun});
    if (broken) stream.bytes.insert(stream.bytes.end(), {'O', 'R', 'V'});
    RequestQueue queue;
    ReadAll(&stream, &queue);
    QueuedRequest next;
    std::string error;
    ASSERT_EQ(TakeRequest(&queue, &next, &error), NextRequest::kRequest);
    EXPECT_EQ(next.request.kind, RequestKind::kDescribe);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(TakeRequest(&queue, &next, &error), NextRequest::kRequest);
      EXPECT_TRUE(RunStopped(queue, next.run));
    }
    EXPECT_EQ(TakeRequest(&queue, &next, &error),
              broken ? NextRequest::kBroken : NextRequest::kEnd);
    EXPECT_EQ(error.empty(), !broken) << error;
  }
}

// The host's thread waits until the reader thread has something for it.
TEST(HostRequestQueue, TheHostWaitsForTheReaderThread) {
  MemoryStream stream = Stream({kRun, RequestKind::kQuit});
  RequestQueue queue;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ReadAll(&stream, &queue);
  });
  QueuedRequest next;
  std::string error;
  EXPECT_EQ(TakeRequest(&queue, &next, &error), NextRequest::kRequest);
  reader.join();
  EXPECT_FALSE(RunStopped(queue, next.run)) << "quit stops nothing";
  // Ctrl-C stops what was read, as a stop frame would.
  StopAllRuns(&queue);
  EXPECT_TRUE(RunStopped(queue, next.run));
  EXPECT_FALSE(RunStopped(queue, next.run + 1));
}

}  // namespace
