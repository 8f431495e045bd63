// child_spawn.h - one child program started with posix_spawnp from an
// argument vector, never through a shell: the host program and the helpers
// (ffmpeg, ffprobe) alike.
//
// Its standard output is a pipe this side reads; its standard input a pipe
// this side writes, or /dev/null; its standard error an anonymous memory
// file (/dev/null when none can be made) that the caller reads when the
// child fails. It runs in a process group of its own, so a Ctrl-C at the
// terminal reaches only this command, with the stop signals' dispositions
// set back to the defaults. Every descriptor this side keeps is close-on-exec.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildLaunch {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH
  // "NAME=VALUE", the whole environment; null: this process's own.
  const std::vector<std::string>* environment = nullptr;
  std::string workingFolder;  // empty: this process's own
  bool input = false;         // a pipe to its standard input, else /dev/null
  const char* errorsName = "orvane-child-stderr";  // the memory file's name
};

struct Child {
  pid_t pid = -1;
  int input = -1;   // the write end of its standard input (when asked for)
  int output = -1;  // the read end of its standard output
  int errors = -1;  // its standard error; kept even when the spawn failed
  // Why nothing runs: a pipe that could not be made (nothing else was
  // tried), or the first set-up call or the spawn that failed; 0 and 0 when
  // the child runs.
  int pipeError = 0;
  int spawnError = 0;
};

Child SpawnChild(const ChildLaunch& launch);
