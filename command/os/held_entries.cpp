// held_entries.cpp - fstat against fstatat for a name, mkdtemp and flock.
#include "command/os/held_entries.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// Ties names to open descriptors by device and inode, so that a folder is handed out only once its
// lock is known to sit on what the name still leads to.
bool StillNamed(int fd, int at, const char* name) {
  struct stat open {};
  struct stat named {};
  return fstat(fd, &open) == 0 && fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int MakeHeldFolder(char* pattern, int* held) {
  const std::string asked = pattern;
  for (int attempt = 0; attempt < 4; ++attempt) {
    // mkdtemp overwrites the XXXXXX in place, so every attempt needs the pattern restored.
    std::strcpy(pattern, asked.c_str());
    if (mkdtemp(pattern) == nullptr) return errno;
    int fd = open(pattern, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Checked only after the lock is held, as the folder could vanish before that.
    if (!StillNamed(fd, AT_FDCWD, pattern)) {
      close(fd);
      continue;
    }
    *held = fd;
    return 0;
  }
  return kHeldFolderTakenEachTime;
}
