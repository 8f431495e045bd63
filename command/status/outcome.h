// outcome.h - how a step of the command ended: done, failed (with one line
// that says why, naming the file), or stopped by a stop signal.
//
// Decoding, saving, the statistics lock, the exchange with a host and the
// analysis each return one, and the caller passes it up as it is: nobody
// asks the stop signal afterwards to tell a stop from a failure. Only the
// code that waits (poll, flock, libvips' eval hook), the steps that run long
// without waiting, and main, which turns the command's outcome into its exit
// status, look at the signal (StopSignal(), os/signals.h).
#pragma once

#include <string>
#include <utility>

class [[nodiscard]] Outcome {
 public:
  static Outcome Done() { return Outcome(Ending::kDone, "", ""); }
  static Outcome Failed(std::string why, std::string said = "") {
    return Outcome(Ending::kFailed, std::move(why), std::move(said));
  }
  static Outcome Stopped() { return Outcome(Ending::kStopped, "", ""); }

  bool done() const { return ending_ == Ending::kDone; }
  bool failed() const { return ending_ == Ending::kFailed; }
  bool stopped() const { return ending_ == Ending::kStopped; }
  // The line that says why; empty unless failed.
  const std::string& failure() const { return failure_; }
  // What a host that died wrote to its standard error, shown after the
  // failure; usually empty.
  const std::string& said() const { return said_; }

 private:
  enum class Ending { kDone, kFailed, kStopped };
  Outcome(Ending ending, std::string failure, std::string said)
      : ending_(ending), failure_(std::move(failure)), said_(std::move(said)) {}
  Ending ending_;
  std::string failure_;
  std::string said_;
};
