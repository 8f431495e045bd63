// platform_test_hooks.h - what the native build lets a test replace.
//
// Only the native platform (platform_posix.cpp) has these; the module that
// ships has none of them. A null argument puts the system's own back.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct ClockSource {
  std::int64_t (*seconds)(void* context);  // the clock reading
  void (*pause)(void* context);            // called while a pass waits
  void* context;
};

void PlatformSetClockSource(const ClockSource* source);
void PlatformSetStatisticsPath(const char* path);
void PlatformSetVersionApi(const VersionApi* api);

// When set, the next PlatformNewFixedBlock calls fail (answer null) while the
// count is above zero, counting down; lets tests see out-of-memory paths.
void PlatformFailFixedBlocks(int count);
