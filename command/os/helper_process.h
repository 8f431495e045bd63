// helper_process.h - a helper program (ffmpeg, ffprobe) run from an argument
// vector with posix_spawnp, never through a shell.
//
// Its standard input is /dev/null, its standard output a pipe this side
// reads, its standard error an anonymous memory file whose last lines make
// the message when it fails. It runs in a process group of its own, so a
// Ctrl-C at the terminal reaches only this command; every read waits in
// poll() beside the stop descriptor (signals.h), and a stop kills the
// helper's group at once: nothing it half-wrote is kept by the callers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class HelperProcess {
 public:
  HelperProcess() = default;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  ~HelperProcess();

  // argv[0] is looked up on PATH. False with one line in *error.
  bool Start(const std::vector<std::string>& argv, std::string* error);

  enum class Read { kData, kEnd, kStopped };
  // Fills `into` with exactly n bytes of its output: kData; kEnd when the
  // output ended first (*got says how much came); kStopped after a stop.
  Read ReadExactly(std::uint8_t* into, std::size_t n, std::size_t* got);
  // The next line of its output, without the line break.
  Read ReadLine(std::string* line);

  // Waits for it to end; true when it exited with status 0. After a stop it
  // has been killed and this is false.
  bool Wait();
  // Kills its process group and reaps it. Safe to call twice.
  void Kill();

  // The last line it wrote to its standard error that says something.
  std::string LastError() const;
  // The first such line: where ffmpeg says the cause, before the lines that
  // only say what failed because of it.
  std::string FirstError() const;

  // Whether a stop signal ended it: a read or the wait saw one and killed it.
  bool stopped() const { return stopped_; }

 private:
  Read Fill();  // more bytes into buffer_

  pid_t pid_ = -1;
  int output_ = -1;
  int errors_ = -1;
  bool ended_ = false;  // its output is at its end
  bool stopped_ = false;
  std::vector<std::uint8_t> buffer_;
  std::size_t taken_ = 0;
};
