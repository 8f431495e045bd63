// platform_posix.cpp - the platform layer of the native build.
//
// The native build runs the module's portable logic under the unit tests and
// the sanitizers. It uses the C library for memory, clock and files, and lets
// tests replace the clock, the statistics path and the version API
// (platform_test_hooks.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_test_hooks.h"

namespace {

const ClockSource* clockSource = nullptr;
char statisticsPath[4096] = "e11hh33";
const VersionApi* versionApi = nullptr;
void* moduleInstance = nullptr;
int failingBlocks = 0;

}  // namespace

void* PlatformNewFixedBlock(std::uint32_t size) {
  if (failingBlocks > 0) {
    --failingBlocks;
    return nullptr;
  }
  // calloc(0) may answer null; a block always has an address of its own.
  return std::calloc(size == 0 ? 1 : size, 1);
}

void PlatformReleaseFixedBlock(void* address) { std::free(address); }

std::int64_t PlatformClockSeconds() {
  if (clockSource != nullptr) return clockSource->seconds(clockSource->context);
  return static_cast<std::int64_t>(std::time(nullptr));
}

void PlatformPauseBriefly() {
  if (clockSource != nullptr) {
    clockSource->pause(clockSource->context);
    return;
  }
  timespec pause{0, 10 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

const char* PlatformStatisticsPath() { return statisticsPath; }

namespace {

void FlushToDisk(const char* path, int flags) {
  int fd = open(path, flags);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The folder that holds path, for flushing the rename itself.
void FolderOf(const char* path, char* folder, std::size_t size) {
  std::snprintf(folder, size, "%s", path);
  char* slash = std::strrchr(folder, '/');
  if (slash == nullptr) {
    std::snprintf(folder, size, ".");
  } else if (slash == folder) {
    folder[1] = '\0';
  } else {
    *slash = '\0';
  }
}

}  // namespace

bool PlatformReplaceFile(const char* fromPath, const char* toPath) {
  FlushToDisk(fromPath, O_RDONLY);
  if (std::rename(fromPath, toPath) != 0) return false;
  char folder[4096];
  FolderOf(toPath, folder, sizeof folder);
  FlushToDisk(folder, O_RDONLY | O_DIRECTORY);
  return true;
}

void PlatformRemoveFile(const char* path) { std::remove(path); }

void* PlatformModuleInstance() { return moduleInstance; }
void PlatformSetModuleInstance(void* instance) { moduleInstance = instance; }

const VersionApi* PlatformVersionApi() { return versionApi; }

void PlatformSetClockSource(const ClockSource* source) { clockSource = source; }

void PlatformSetStatisticsPath(const char* path) {
  std::snprintf(statisticsPath, sizeof statisticsPath, "%s", path == nullptr ? "e11hh33" : path);
}

void PlatformSetVersionApi(const VersionApi* api) { versionApi = api; }

void PlatformFailFixedBlocks(int count) { failingBlocks = count; }
