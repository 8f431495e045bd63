// report_folder.cpp - mkdtemp beside DIR, one rename at the end.
#include "command/report/report_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "command/os/held_entries.h"
#include "command/os/output_files.h"
#include "command/os/paths.h"
#include "command/report/report_page.h"
#include "command/status/status_printer.h"

namespace {

bool EmptyFolder(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  bool empty = true;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(d);
  return empty;
}

// Removes the files of one folder that this command made, then the folder.
void RemoveOwnFolder(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.push_back(e->d_name);
  }
  closedir(d);
  for (const std::string& n : names) {
    std::string path = dir + "/" + n;
    if (unlink(path.c_str()) != 0 && errno == EISDIR) RemoveOwnFolder(path);
  }
  rmdir(dir.c_str());
}

// Whether name is `.DIR.orvane-XXXXXX` as mkdtemp fills in the pattern.
bool IsStagingName(const std::string& name, const std::string& pattern) {
  std::size_t fixed = pattern.size() - 6;
  if (name.size() != pattern.size() || name.compare(0, fixed, pattern, 0, fixed) != 0) {
    return false;
  }
  for (std::size_t i = fixed; i < name.size(); ++i) {
    if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) return false;
  }
  return true;
}

DIR* OpenFolderAt(int at, const char* name) {
  int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* d = fdopendir(fd);
  if (d == nullptr) close(fd);
  return d;
}

// Removes what a page's folder holds (index.html, img/ and its thumbnails)
// and then the folder; anything else in it keeps it. True when it went.
bool RemovePageFolder(int at, const char* name) {
  if (DIR* top = OpenFolderAt(at, name)) {
    bool others = false;
    while (dirent* e = readdir(top)) {
      others = others || (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
                          std::strcmp(e->d_name, "img") != 0 &&
                          std::strcmp(e->d_name, "index.html") != 0);
    }
    closedir(top);
    if (others) return false;
  }
  int img = openat(at, (std::string(name) + "/img").c_str(),
                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (img >= 0) {
    if (DIR* d = fdopendir(img)) {
      std::vector<std::string> names;
      while (dirent* e = readdir(d)) {
        struct stat st {};
        if (e->d_type == DT_REG ||
            (e->d_type == DT_UNKNOWN &&
             fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))) {
          names.push_back(e->d_name);
        }
      }
      for (const std::string& n : names) unlinkat(dirfd(d), n.c_str(), 0);
      closedir(d);
    } else {
      close(img);
    }
  }
  std::string folder = name;
  unlinkat(at, (folder + "/img").c_str(), AT_REMOVEDIR);
  unlinkat(at, (folder + "/index.html").c_str(), 0);
  return unlinkat(at, name, AT_REMOVEDIR) == 0;
}

// Hidden folders of pages for DIR that no run holds (a run killed while it
// made its page leaves its own): removed, each named in one line. A run
// holds a lock on its own from its making to its rename.
void RemoveOrphanedPageFolders(const std::string& dir) {
  std::string pattern = BaseName(TemporaryPattern(dir));
  std::string parent = FolderOf(dir);
  DIR* d = opendir(parent.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    if (!IsStagingName(e->d_name, pattern)) continue;
    int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        StillNamed(fd, dirfd(d), e->d_name) && RemovePageFolder(dirfd(d), e->d_name)) {
      std::string shown = parent == "." && dir.find('/') == std::string::npos ? ""
                          : parent == "/"                                 ? "/"
                                                                          : parent + "/";
      Status().Notice("removed " + shown + e->d_name + ", the folder of a page a killed run left");
    }
    close(fd);
  }
  closedir(d);
}

}  // namespace

std::string CheckReportFolder(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return "cannot put the report in " + dir + ": it is not a folder";
    if (!EmptyFolder(dir)) {
      return "cannot put the report in " + dir +
             ": the folder is not empty (name a new folder, or empty this one)";
    }
  } else if (errno != ENOENT) {
    return "cannot put the report in " + dir + ": " + std::strerror(errno);
  }
  std::string parent = FolderOf(dir);
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return "cannot put the report in " + dir + ": the folder " + parent + " does not exist";
  }
  if (access(parent.c_str(), W_OK | X_OK) != 0) {
    return "cannot put the report in " + dir + ": the folder " + parent + " is not writable";
  }
  return "";
}

bool ReportFolder::Open(const std::string& dir, std::string* error) {
  dir_ = dir;
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
  RemoveOrphanedPageFolders(dir_);
  std::string pattern = TemporaryPattern(dir_);
  // Locked while it is ours, so another run can tell it from an orphan; one
  // that another run removed before the lock was on it is made again.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int made = MakeHeldFolder(name.data(), &held_);
  if (made != 0) {
    *error = "cannot put the report in " + dir + ": " +
             (made == kHeldFolderTakenEachTime ? "other runs took its folder each time"
                                               : std::strerror(made));
    return false;
  }
  staging_ = name.data();
  // mkdtemp's folder is the owner's only; the page is read as a new folder would be.
  mode_t mask = umask(0);
  umask(mask);
  chmod(staging_.c_str(), 0777 & ~mask);
  if (mkdir((staging_ + "/img").c_str(), 0777) != 0) {
    *error = "cannot put the report in " + dir + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  return true;
}

bool ReportFolder::Publish(const ReportPage& page, std::string* error) {
  std::string html = RenderReportPage(page);
  std::string failure;
  if (!WriteNewFile(staging_ + "/index.html", html.data(), html.size(), &failure)) {
    *error = "cannot write the report " + dir_ + ": " + failure;
    Discard();
    return false;
  }
  // Over a missing or empty folder only: rename refuses one that holds anything.
  if (rename(staging_.c_str(), dir_.c_str()) != 0) {
    *error = "cannot put the report in " + dir_ + ": " +
             (errno == ENOTEMPTY || errno == EEXIST ? std::string("the folder is no longer empty")
                                                    : std::string(std::strerror(errno)));
    Discard();
    return false;
  }
  staging_.clear();
  Release();
  return true;
}

void ReportFolder::Discard() {
  if (!staging_.empty()) RemoveOwnFolder(staging_);
  staging_.clear();
  Release();
}

void ReportFolder::Release() {
  if (held_ >= 0) close(held_);
  held_ = -1;
}


std::string FileUrl(const std::string& path) {
  std::string absolute = AbsolutePath(path);
  std::string url = "file://";
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : absolute) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::strchr("/-._~", c) != nullptr;
    if (plain && c != 0) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}
