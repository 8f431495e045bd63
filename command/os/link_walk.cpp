// link_walk.cpp - openat(O_PATH) and fstatat one name at a time, readlinkat
// for the links, the rule over the folder's and the link's owners.
#include "command/os/link_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>
#include <vector>

#include "command/os/paths.h"

namespace {

// As the kernel's limit on the links of one lookup.
constexpr int kMostLinks = 40;

bool MayFollow(const struct stat& folder, const struct stat& link) {
  bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == folder.st_uid || link.st_uid == geteuid();
}

// The names of path in order, put before what is still to walk.
void PutFirst(const std::string& path, std::deque<std::string>* left) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) names.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  left->insert(left->begin(), names.begin(), names.end());
}

bool ReadLink(int at, const std::string& name, std::string* target) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = readlinkat(at, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      target->assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The walk's end: the last entry, which exists, named in the folder at.
void Found(WalkedPath* walked, const struct stat& st, const std::string& name, int at,
           std::string entry) {
  walked->exists = true;
  walked->device = st.st_dev;
  walked->inode = st.st_ino;
  walked->mode = st.st_mode;
  walked->name = name;
  walked->folder = at;
  walked->entry = std::move(entry);
}

}  // namespace

int WalkPath(const std::string& path, WalkedPath* walked, std::string* refused) {
  *walked = WalkedPath{};
  if (path.empty()) return ENOENT;
  bool absolute = path[0] == '/';
  int at = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return errno;
  // Where at is, as text; only used once a link was followed.
  std::string here = absolute ? "/" : AbsolutePath(".");
  std::deque<std::string> left;
  PutFirst(path, &left);
  if (left.empty()) left.push_back(".");  // "/" itself
  int links = 0;
  auto fail = [&](int error) {
    close(at);
    return error;
  };
  while (!left.empty()) {
    std::string name = left.front();
    left.pop_front();
    bool last = left.empty();
    struct stat st {};
    if (name == "." || name == "..") {
      if (name == "." && !last) continue;
      int next = openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (next < 0) return fail(errno);
      if (last) {
        // The folder itself: named in the folder above it.
        if (fstat(next, &st) != 0) {
          close(next);
          return fail(errno);
        }
        Found(walked, st, name, at,
              walked->lastIsLink ? (name == ".." ? FolderOf(here) : here) : path);
        close(next);
        return 0;
      }
      close(at);
      at = next;
      here = FolderOf(here);
      continue;
    }
    if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !last) return fail(errno);
      walked->name = name;
      walked->folder = at;
      walked->entry = walked->lastIsLink ? Joined(here, name) : path;
      return 0;
    }
    if (S_ISLNK(st.st_mode)) {
      struct stat folder {};
      if (fstat(at, &folder) != 0) return fail(errno);
      if (!MayFollow(folder, st)) {
        *refused = last && !walked->throughLink ? path : Joined(here, name);
        return fail(kLinkNotFollowed);
      }
      std::string target;
      if (++links > kMostLinks) return fail(ELOOP);
      if (!ReadLink(at, name, &target)) return fail(errno);
      if (target.empty()) return fail(ENOENT);
      if (target[0] == '/') {
        close(at);
        at = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (at < 0) return errno;
        here = "/";
      }
      PutFirst(target, &left);
      if (left.empty()) left.push_back(".");
      // The first link met as the last name is the path's own: what follows
      // at the end of the walk are its target's names.
      if (last) walked->lastIsLink = true;
      walked->throughLink = true;
      continue;
    }
    if (last) {
      Found(walked, st, name, at, walked->lastIsLink ? Joined(here, name) : path);
      return 0;
    }
    if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
    int next = openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return fail(errno);
    close(at);
    at = next;
    here = Joined(here, name);
  }
  return fail(ENOENT);
}
