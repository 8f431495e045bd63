// private_descriptors.cpp - /proc/self/fd walked, each descriptor flagged.
#include "gimp/private_descriptors.h"

#include <dirent.h>
#include <fcntl.h>

#include <cstdlib>
#include <vector>

// Collects the numbers of the open descriptors first, then flags each in a second pass, so
// programs started by exec do not inherit them.
bool KeepDescriptorsFromChildren() {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return false;
  std::vector<int> open;
  while (dirent* entry = readdir(folder)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    // Only wholly numeric names count, which drops "." and ".."; the walk's own descriptor ends
    // with closedir.
    if (end != entry->d_name && *end == '\0' && fd > 2 && fd != dirfd(folder)) {
      open.push_back(static_cast<int>(fd));
    }
  }
  closedir(folder);
  bool all = true;
  for (int fd : open) {
    int flags = fcntl(fd, F_GETFD);
    if (flags < 0) continue;  // closed since the walk
    // One failure turns the answer false, yet the remaining descriptors are still marked.
    if ((flags & FD_CLOEXEC) == 0 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) all = false;
  }
  return all;
}
