// write_output.cpp - Create, write, Commit, and the look at the disk.
#include "command/os/write_output.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "command/os/paths.h"

namespace {

// The file systems a write of this run found full. Workers share a disk: by
// the time one looks at it another may have freed room (its own partial
// file gone), and its library's words name no cause ("write error").
std::mutex fullLock;
std::set<dev_t> fullDevices;

bool DeviceOf(const std::string& path, dev_t* device) {
  struct stat st {};
  if (stat(FolderOf(path).c_str(), &st) != 0) return false;
  *device = st.st_dev;
  return true;
}

// The words libraries give a failed write without its cause: libvips'
// savers, libpng's and libtiff's, libjpeg's, ffmpeg's.
bool NamesNoCause(const std::string& line) {
  static const char* const kVague[] = {
      "write error",         "unable to write to target",
      "write failed",        "libvips gave no reason",
      "Unknown error -1",    "too few scanlines",
      "unix error",          "ffmpeg failed",
      "Output file write error",
  };
  for (const char* vague : kVague) {
    if (line.find(vague) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool FullDiskSeen(const std::string& path, const std::string& failure) {
  dev_t device{};
  bool known = DeviceOf(path, &device);
  const bool saysFull = failure.find(std::strerror(ENOSPC)) != std::string::npos;
  if (NoRoomLeft(path) || saysFull) {
    if (known) {
      std::lock_guard<std::mutex> held(fullLock);
      fullDevices.insert(device);
    }
    return true;
  }
  if (!known || !NamesNoCause(failure)) return false;
  std::lock_guard<std::mutex> held(fullLock);
  return fullDevices.count(device) != 0;
}

Outcome WriteOutput(const std::string& output,
                    const std::function<Outcome(TemporaryOutput* into)>& write,
                    TemporaryOutput::GoneFolder gone) {
  TemporaryOutput temporary;
  std::string error;
  Outcome written = temporary.Create(output, &error, gone) ? write(&temporary)
                                                           : Outcome::Failed(error);
  if (written.done() && !temporary.Commit(&error)) written = Outcome::Failed(error);
  // Looked at before the partial file goes, while it still fills the disk.
  if (written.failed() &&
      FullDiskSeen(temporary.path().empty() ? output : temporary.path(), written.failure())) {
    written = Outcome::Failed("cannot write " + output + ": " + std::strerror(ENOSPC));
  }
  return written;
}
