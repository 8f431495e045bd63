// platform_posix.cpp - the platform layer of the native build.
//
// The native build runs the module's portable logic under the unit tests and
// the sanitizers. It uses the C library and POSIX calls for memory, clock
// and files, and lets tests replace the clock, the statistics path and the
// version API (platform_test_hooks.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "contract/recorded_settings.h"
#include "platform/platform.h"
#include "platform/platform_test_hooks.h"

namespace {

const ClockSource* clockSource = nullptr;
char statisticsPath[4096] = {};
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

// Until a test names another, the file lies in the working folder.
const char* PlatformStatisticsPath() {
  return statisticsPath[0] != '\0' ? statisticsPath : kStatisticsFileName;
}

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

namespace {

// O_NONBLOCK keeps the open of a FIFO (or a device) from waiting for its
// other end; on a regular file it changes nothing.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool IsOpenRegularFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

PathKind PlatformPathKind(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return errno == ENOENT ? PathKind::kNothing : PathKind::kOther;
  return S_ISREG(st.st_mode) ? PathKind::kRegularFile : PathKind::kOther;
}

FileReading PlatformReadFileStart(const char* path, void* buffer, std::uint32_t size,
                                  std::uint32_t* got) {
  *got = 0;
  const FileReading looked = ReadingBeforeOpen(PlatformPathKind(path));
  if (looked != FileReading::kRead) return looked;
  const int fd = open(path, O_RDONLY | kOpenFlags);
  if (fd < 0) return errno == ENOENT ? FileReading::kMissing : FileReading::kFailed;
  if (!IsOpenRegularFile(fd)) {
    close(fd);
    return FileReading::kNotRegular;
  }
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  bool failed = false;
  while (*got < size) {
    const ssize_t n = read(fd, bytes + *got, size - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    *got += static_cast<std::uint32_t>(n);
  }
  close(fd);
  return failed ? FileReading::kFailed : FileReading::kRead;
}

bool PlatformWriteFile(const char* path, const void* bytes, std::uint32_t size) {
  // Made anew, never opened where something is: a link planted at the
  // module's fixed temporary name would otherwise have us write its target
  // and then move that into the statistics file's place. A regular file
  // there (an earlier write that did not end) goes first.
  struct stat st;
  if (lstat(path, &st) == 0) {
    if (!S_ISREG(st.st_mode) || unlink(path) != 0) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, 0666);
  if (fd < 0) return false;
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  std::uint32_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, from + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::uint32_t>(n);
  }
  const bool closed = close(fd) == 0;
  if (written == size && closed) return true;
  unlink(path);
  return false;
}

void* PlatformModuleInstance() { return moduleInstance; }
void PlatformSetModuleInstance(void* instance) { moduleInstance = instance; }

const VersionApi* PlatformVersionApi() { return versionApi; }

void PlatformSetClockSource(const ClockSource* source) { clockSource = source; }

void PlatformSetStatisticsPath(const char* path) {
  std::snprintf(statisticsPath, sizeof statisticsPath, "%s",
                path == nullptr ? kStatisticsFileName : path);
}

void PlatformSetVersionApi(const VersionApi* api) { versionApi = api; }

void PlatformFailFixedBlocks(int count) { failingBlocks = count; }
