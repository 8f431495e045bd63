// stop_test.h - how the host's callbacks learn that the user asked to stop.
//
// The run does not know where a stop comes from (a stop frame, the end of the
// input, Ctrl-C, a test); it only asks. Without a test nothing ever stops.
#pragma once

struct StopTest {
  bool (*requested)(void* context) = nullptr;
  void* context = nullptr;
};

inline bool StopRequested(const StopTest& stop) {
  return stop.requested != nullptr && stop.requested(stop.context);
}
