// host_process.h - one host program process and the protocol over its pipes.
//
// The host is started with posix_spawn from an argument vector (never through
// a shell), in a process group of its own so a Ctrl-C at the terminal reaches
// only this command, which then stops the host's run with a stop frame.
// Its standard error goes to an anonymous memory file that nobody sees unless
// the host dies. All waiting polls the stop descriptor (signals.h) and the
// process itself, so neither a signal nor a dead host can leave the command
// blocked.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "command/status/outcome.h"
#include "command/wine/pixel_slot.h"
#include "host/protocol.h"

// For tests only: the seconds a host may stay silent in an exchange before
// it is taken for dead (by default the module's pause and 30 s more).
constexpr char kSilenceLimitVariable[] = "ORVANE_TEST_HOST_SILENCE_SECONDS";

struct HostLaunch {
  std::vector<std::string> argv;         // argv[0] is looked up on PATH
  std::vector<std::string> environment;  // "NAME=VALUE", the whole environment
  std::string workingFolder;             // empty: the command's own
};

class HostProcess {
 public:
  HostProcess() = default;
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;
  ~HostProcess();

  // Starts the host: done, or failed with one line; stopped (nothing
  // started) when a stop signal has come.
  Outcome Start(const HostLaunch& launch);

  // Sends the request and reads its answer into *answer: done; failed when
  // the host died or broke the protocol (the failure says how), or said
  // nothing for far longer than the module's pause (it is then ended, and
  // no longer running(); a request that shows the dialog waits for ever);
  // stopped when
  // a stop signal came before the answer was in. When the signal arrives
  // while the host works on the request, the host gets a stop frame and its
  // answer is still read (the module ends through its abort test), within a
  // grace period.
  // into: pixels that come back through the pipe with exactly intoBytes are
  // read there (see ReadAnswer).
  Outcome Exchange(const HostRequest& request, HostAnswer* answer, std::uint8_t* into = nullptr,
                   std::size_t intoBytes = 0);

  // Offers the slot's memory file to the host for the runs after, in place
  // of the one offered longest ago when the host holds as many as it takes;
  // true at once for a slot it holds. False when the slot has none or the
  // host did not open it (its pixels then go through the pipes), or when the
  // exchange broke (the next one says how).
  bool Share(const PixelSlot& slot);
  // Where a run's pixels in the slot lie for the host, which opened this very
  // file: the place in the protocol, or -1 when it holds no such file.
  int SharedIndex(const PixelSlot& slot) const;

  // Asks the host to quit, closes its input and waits for it a while; a host
  // that does not end is killed with its process group. Safe to call twice.
  void Finish();

  bool running() const { return pid_ > 0 && !hostGone_ && !abandoned_; }
  // The last few kilobytes the host wrote to its standard error.
  std::string ErrorOutput() const;

 private:
  bool WriteAll(const std::uint8_t* from, std::size_t n);
  bool ReadAll(std::uint8_t* into, std::size_t n);
  bool WaitReady(int fd);
  bool Reaped();  // reaps the process when it has ended
  bool MainThreadEnded();
  std::string Death();

  std::uint64_t sharedIds_[kSharedSlots] = {};  // PixelSlot::id(), 0 for none
  int nextShared_ = 0;
  // The one answer of a host whose module did not load, when a share
  // request met it: the next exchange gets it.
  HostAnswer held_;
  bool holding_ = false;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int toHost_ = -1;
  int fromHost_ = -1;
  int errors_ = -1;
  bool stopSent_ = false;  // a stop frame went out for the request in hand
  bool requestSent_ = false;
  bool hostGone_ = false;
  bool abandoned_ = false;  // its main thread ended: killed, maybe not reaped yet
  long long deadlineMs_ = 0;  // after a stop: when to give up on the answer (0: none)
  long long silenceLimitMs_ = 0;  // 0: none
  long long lastHeardMs_ = 0;     // when the host last read or wrote a byte
  bool silent_ = false;           // ended for its silence
  int status_ = 0;
};
