// fuzz_scratch.h - a statistics path of the fuzzing process's own, removed
// when the process ends.
//
// The folder is $ORVANE_FUZZ_WORK when run_fuzzer.sh sets it (the script
// removes that folder afterwards, also after a crash, when no exit handler
// runs), /dev/shm otherwise. The name carries the process id, so the
// processes of one run (-jobs, -fork) never share a file.
#pragma once

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "platform/platform_test_hooks.h"

namespace fuzz_scratch {

inline char path[512];

inline void RemoveScratchFiles() {
  char temporary[sizeof path + 8];
  std::snprintf(temporary, sizeof temporary, "%s.new", path);
  std::remove(path);
  std::remove(temporary);
}

// Points the module's statistics path at /FOLDER/orvane-fuzz-NAME-PID.
inline const char* UseScratchStatisticsPath(const char* name) {
  const char* folder = std::getenv("ORVANE_FUZZ_WORK");
  if (folder == nullptr || *folder == 0) folder = "/dev/shm";
  std::snprintf(path, sizeof path, "%s/orvane-fuzz-%s-%d", folder, name,
                static_cast<int>(getpid()));
  PlatformSetStatisticsPath(path);
  std::atexit(RemoveScratchFiles);
  return path;
}

}  // namespace fuzz_scratch
