// output_files.cpp - checks over stat() and access(), mkstemp and rename.
#include "command/os/output_files.h"

#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "command/os/held_entries.h"
#include "command/os/parallel_for.h"
#include "command/os/link_walk.h"
#include "command/os/paths.h"
#include "command/os/signals.h"
#include "command/status/status_printer.h"

namespace {

constexpr std::size_t kLongestName = 255;
constexpr char kTemporaryTail[] = ".orvane-XXXXXX";

mode_t NewFileMode() {
  // Read once: umask() sets as it reads, so it is not for threads.
  static const mode_t mode = [] {
    mode_t mask = umask(022);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

bool SameInode(const std::string& a, const std::string& b) {
  struct stat x {};
  struct stat y {};
  return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const char* KindOf(mode_t mode) {
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

std::string WrittenPath(const std::string& output) {
  struct stat st {};
  if (lstat(output.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return output;
  WalkedPath walked;
  std::string refused;
  if (WalkPath(output, &walked, &refused) != 0) return output;
  close(walked.folder);
  return walked.entry;
}

bool SameFile(const std::string& a, const std::string& b) {
  return SameInode(a, b) || EntryKey(a) == EntryKey(b);
}

namespace {

struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity& o) const { return device == o.device && inode == o.inode; }
};
// What each output of this process's check was: the file (or no file) that
// its commit may replace, and for a link the folder and name it led to. A
// result is written only over what was checked, so a link or a file put at
// an output's name while the module ran redirects nothing.
struct CheckedOutput {
  bool exists = false;
  Identity file{};
  bool throughLink = false;  // the output's own name was a link
  Identity folder{};
  std::string name;
};

std::mutex checkedLock;
std::unordered_map<std::string, CheckedOutput> checkedOutputs;

std::optional<CheckedOutput> CheckedAs(const std::string& output) {
  std::lock_guard<std::mutex> hold(checkedLock);
  auto at = checkedOutputs.find(output);
  if (at == checkedOutputs.end()) return std::nullopt;
  return at->second;
}

void Remember(const std::string& output, const CheckedOutput& checked) {
  std::lock_guard<std::mutex> hold(checkedLock);
  checkedOutputs[output] = checked;
}

Identity FolderIdentity(int folder) {
  struct stat st {};
  if (fstat(folder, &st) != 0) return Identity{0, 0};
  return Identity{st.st_dev, st.st_ino};
}

std::string NotFollowed(const std::string& output, const std::string& link) {
  return "cannot write " + output + ": " + link +
         " is another user's link in a folder anyone may write (sticky, as /tmp); it is not "
         "followed";
}

std::string ChangedDuringRun(const std::string& output) {
  return "cannot write " + output +
         ": something else was put at its name during the run (a link or another file); it is "
         "left as it is";
}

struct IdentityHash {
  std::size_t operator()(const Identity& i) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(i.inode) * 1000003u ^
                                      static_cast<std::uint64_t>(i.device));
  }
};

// What a folder of outputs or inputs is, looked up once however many names
// lie in it: a batch has thousands of names in a handful of folders.
struct Folder {
  std::string resolved;  // realpath, or the path itself when it has none
  bool exists = false;
  bool writable = false;
  std::string refused;  // a link on the way that is not followed
};

class Folders {
 public:
  const Folder& Of(const std::string& absoluteFolder) {
    auto at = folders_.find(absoluteFolder);
    if (at != folders_.end()) return at->second;
    Folder f;
    f.exists = IsFolder(absoluteFolder);
    f.writable = f.exists && access(absoluteFolder.c_str(), W_OK | X_OK) == 0;
    WalkedPath walked;
    if (WalkPath(absoluteFolder, &walked, &f.refused) == 0) close(walked.folder);
    char* resolved = realpath(absoluteFolder.c_str(), nullptr);
    f.resolved = resolved != nullptr ? resolved : absoluteFolder;
    std::free(resolved);
    return folders_.emplace(absoluteFolder, std::move(f)).first->second;
  }

  // EntryKey through the cache (and the current folder asked for once).
  std::string Key(const std::string& path) {
    if (here_.empty()) here_ = AbsolutePath(".");
    std::string absolute =
        !path.empty() && path[0] == '/' ? path : (here_ == "/" ? "/" : here_ + "/") + path;
    std::string name = BaseName(absolute);
    if (name == "." || name == "..") return EntryKey(path);
    const std::string& folder = Of(FolderOf(absolute)).resolved;
    return folder == "/" ? "/" + name : folder + "/" + name;
  }

 private:
  std::string here_;
  std::unordered_map<std::string, Folder> folders_;
};

// Every so many names, whether a stop signal came.
constexpr std::size_t kStopCheckEvery = 256;

// What stat() says of a path: whether something is there, and what (a link
// is followed; link says it was one, exists whether it leads anywhere).
struct Looked {
  bool exists = false;
  bool folder = false;
  Identity identity{};
  bool link = false;
  mode_t mode = 0;
};

// What lies at an output's path, as cp takes it: nothing yet, or a regular
// file the user may write, reached through any links. "" when it may be
// written, else the reason.
std::string PathProblem(const std::string& out, const Looked& looked) {
  if (looked.link && !looked.exists) {
    return "it is a link to nothing; not written through a dangling link";
  }
  if (!looked.exists) return "";
  if (looked.folder) return "it is a folder";
  if (!S_ISREG(looked.mode)) {
    return std::string("it is ") + KindOf(looked.mode) + (looked.link ? " (through a link)" : "") +
           "; only regular files are written";
  }
  if (access(out.c_str(), W_OK) != 0) return std::strerror(errno);
  return "";
}

// stat() of every path, on a few threads: the file system's lookups are
// most of the check's time in a long batch. Ends early on a stop signal.
template <typename PathOf>
std::vector<Looked> LookAtAll(std::size_t n, PathOf pathOf) {
  std::vector<Looked> looked(n);
  // A short list is looked at on this thread alone, where starting threads
  // would cost more than they save; a long one on up to 8, past which the
  // lookups only queue up at the file system's own locks.
  const unsigned threads = n < 4096 ? 1 : 8;
  ParallelFor(
      n,
      [&](std::size_t i) {
        if (StopSignal() != 0) return false;
        struct stat st {};
        const std::string& path = pathOf(i);
        if (path.empty() || lstat(path.c_str(), &st) != 0) return true;
        bool link = S_ISLNK(st.st_mode);
        if (link && stat(path.c_str(), &st) != 0) {
          looked[i].link = true;
          return true;
        }
        looked[i] = Looked{true, S_ISDIR(st.st_mode), Identity{st.st_dev, st.st_ino}, link,
                           st.st_mode};
        return true;
      },
      threads);
  return looked;
}

}  // namespace

Outcome CheckOutputs(const std::vector<Job>& jobs, const std::vector<std::string>& readOnly,
                     const std::string& statisticsFile) {
  NewFileMode();
  Folders folders;
  // Linear in the names: the outputs' entries and, for those that exist,
  // their file identities go into two tables, and every input is looked up
  // in them once. An output that does not exist yet can be an input only
  // under the same entry, so inputs are looked at by identity only when
  // some output exists.
  std::unordered_map<std::string, std::size_t> entries;
  std::unordered_map<Identity, std::size_t, IdentityHash> identities;
  entries.reserve(jobs.size());
  std::vector<Looked> outputs =
      LookAtAll(jobs.size(), [&](std::size_t j) -> const std::string& { return jobs[j].output; });
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (j % kStopCheckEvery == 0 && StopSignal() != 0) return Outcome::Stopped();
    const std::string& out = jobs[j].output;
    std::string problem = PathProblem(out, outputs[j]);
    if (!problem.empty()) return Outcome::Failed("cannot write " + out + ": " + problem);
    // A link is written through: the new file replaces its target.
    CheckedOutput checked{outputs[j].exists, outputs[j].identity, false, {}, BaseName(out)};
    std::string written = out;
    if (outputs[j].link) {
      WalkedPath walked;
      std::string refused;
      int walk = WalkPath(out, &walked, &refused);
      if (walk == kLinkNotFollowed) return Outcome::Failed(NotFollowed(out, refused));
      if (walk != 0) return Outcome::Failed("cannot write " + out + ": " + std::strerror(walk));
      written = walked.entry;
      checked = CheckedOutput{walked.exists, Identity{walked.device, walked.inode},
                              walked.lastIsLink, FolderIdentity(walked.folder), walked.name};
      close(walked.folder);
    }
    std::string folder = FolderOf(written);
    const Folder& f = folders.Of(AbsolutePath(folder));
    if (!f.refused.empty()) return Outcome::Failed(NotFollowed(out, f.refused));
    if (!f.exists) {
      return Outcome::Failed("cannot write " + out + ": there is no folder " + folder);
    }
    if (!f.writable) {
      return Outcome::Failed("cannot write " + out + ": the folder " + folder +
                             " is not writable");
    }
    auto [at, fresh] = entries.emplace(folders.Key(written), j);
    if (!fresh) {
      // An output of no image (the LUT) is named by what it is.
      auto what = [&](std::size_t k) {
        return jobs[k].input.empty() ? "the LUT " + jobs[k].output
                                     : "the result of " + jobs[k].input;
      };
      if (jobs[at->second].input.empty() || jobs[j].input.empty()) {
        return Outcome::Failed(what(at->second) + " and " + what(j) +
                               " would be one file; give them different names");
      }
      // Photos of one name from different folders are the common case, and
      // either option keeps them apart; one file named twice needs neither.
      struct stat first {}, second {};
      const bool oneFile = stat(jobs[at->second].input.c_str(), &first) == 0 &&
                           stat(jobs[j].input.c_str(), &second) == 0 &&
                           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
      return Outcome::Failed("the results of " + jobs[at->second].input + " and " +
                             jobs[j].input + " would both be " + out +
                             (oneFile ? "; it is one image named twice"
                                      : "; keep their folders with --keep-folders, write each "
                                        "beside its image with --suffix, or give the inputs "
                                        "different names"));
    }
    if (outputs[j].exists) identities.emplace(outputs[j].identity, j);
    Remember(out, checked);
  }
  // The statistics file is looked at as the last of the inputs.
  auto input = [&](std::size_t i) -> const std::string& {
    return i < readOnly.size() ? readOnly[i] : statisticsFile;
  };
  std::size_t inputs = readOnly.size() + 1;
  std::vector<Looked> looked;
  if (!identities.empty()) looked = LookAtAll(inputs, input);
  for (std::size_t i = 0; i < inputs; ++i) {
    if (i % kStopCheckEvery == 0 && StopSignal() != 0) return Outcome::Stopped();
    const std::string& in = input(i);
    if (in.empty()) continue;
    std::optional<std::size_t> j;
    auto entry = entries.find(folders.Key(in));
    if (entry != entries.end()) {
      j = entry->second;
    } else if (!looked.empty() && looked[i].exists) {
      auto identity = identities.find(looked[i].identity);
      if (identity != identities.end()) j = identity->second;
    }
    if (!j) continue;
    if (i == readOnly.size()) {
      return Outcome::Failed("the output " + jobs[*j].output +
                             " is the Wine prefix's statistics file");
    }
    return Outcome::Failed("the output " + jobs[*j].output + " would replace the input " + in +
                           "; inputs are never changed");
  }
  return Outcome::Done();
}

bool NoRoomLeft(const std::string& path) {
  struct statvfs fs {};
  if (statvfs(FolderOf(path).c_str(), &fs) != 0) return false;
  return fs.f_bavail == 0 || (geteuid() == 0 && fs.f_bfree == 0) ||
         (fs.f_files > 0 && fs.f_favail == 0);
}

std::string TemporaryPattern(const std::string& output) {
  std::string name = BaseName(output);
  std::size_t room = kLongestName - 1 - (sizeof kTemporaryTail - 1);
  if (name.size() > room) {
    name.resize(room);
    // Not in the middle of a UTF-8 sequence.
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) {
      name.pop_back();
    }
    if (!name.empty() && (static_cast<unsigned char>(name.back()) & 0x80) != 0) name.pop_back();
  }
  std::string folder = FolderOf(output);
  std::string hidden = "." + name + kTemporaryTail;
  return folder == "." && output.find('/') == std::string::npos
             ? hidden
             : (folder == "/" ? "/" : folder + "/") + hidden;
}

int MakeFolderPath(const std::string& folder, std::vector<std::string>* made, std::string* failed) {
  for (std::size_t at = 0; at != std::string::npos;) {
    at = folder.find('/', at + 1);
    std::string part = folder.substr(0, at);
    if (part.empty() || part.back() == '/') continue;
    if (mkdir(part.c_str(), 0777) == 0) {
      if (made != nullptr) made->push_back(part);
    } else if (errno != EEXIST) {
      int error = errno;
      if (failed != nullptr) *failed = part;
      return error;
    }
  }
  return 0;
}

namespace {

// mkostemp's six characters, filled in for a name opened in a folder held
// open (there is no mkostempat).
void FillTemporaryName(std::string* name) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    static std::atomic<unsigned> counter{0};
    unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + counter.fetch_add(7919);
    for (unsigned char& r : random) r = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16);
  }
  for (std::size_t i = 0; i < 6; ++i) {
    (*name)[name->size() - 6 + i] = kLetters[random[i] % (sizeof kLetters - 1)];
  }
}

}  // namespace

bool TemporaryOutput::Create(const std::string& output, std::string* error, GoneFolder gone) {
  Discard();
  // The name is walked once, here; what it led to is held open and is what
  // the commit replaces, whatever the name leads to by then.
  WalkedPath walked;
  std::string refused;
  int walk = WalkPath(output, &walked, &refused);
  if (walk == ENOENT && gone == GoneFolder::kMakeAgain &&
      MakeFolderPath(FolderOf(output), nullptr, nullptr) == 0) {
    walk = WalkPath(output, &walked, &refused);
  }
  if (walk == kLinkNotFollowed) {
    *error = NotFollowed(output, refused);
    return false;
  }
  if (walk != 0) {
    *error = "cannot write " + output + ": " + std::strerror(walk);
    return false;
  }
  folder_ = walked.folder;
  name_ = walked.name;
  output_ = walked.entry;
  if (walked.exists && S_ISDIR(walked.mode)) {
    *error = "cannot write " + output + ": it is a folder";
    Discard();
    return false;
  }
  if (walked.exists && !S_ISREG(walked.mode)) {
    *error = "cannot write " + output + ": it is " + KindOf(walked.mode) +
             (walked.lastIsLink ? " (through a link)" : "") + "; only regular files are written";
    Discard();
    return false;
  }
  CheckedOutput now{walked.exists, Identity{walked.device, walked.inode}, walked.lastIsLink,
                    FolderIdentity(folder_), walked.name};
  std::optional<CheckedOutput> before = CheckedAs(output);
  if (before && (before->exists != now.exists || (now.exists && !(before->file == now.file)) ||
                 before->throughLink != now.throughLink ||
                 (now.throughLink && (!(before->folder == now.folder) || before->name != now.name)))) {
    *error = ChangedDuringRun(output);
    Discard();
    return false;
  }
  checkedAs_ = output;
  replaces_ = now.exists;
  device_ = static_cast<std::uint64_t>(now.file.device);
  inode_ = static_cast<std::uint64_t>(now.file.inode);
  std::string pattern = TemporaryPattern(output_);
  std::string name = BaseName(pattern);
  // Locked while it is ours, so another run can tell it from an orphan. A
  // run that looks for orphans may find the name in the moment before the
  // lock and remove it: the lock is then taken on a file that has no name,
  // and a new one is made.
  for (int attempt = 0, taken = 0; fd_ < 0; ++attempt) {
    if (taken == 4) {
      *error = "cannot write " + output + ": other runs took its temporary file each time";
      Discard();
      return false;
    }
    FillTemporaryName(&name);
    int fd = openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
    if (fd < 0 && errno == EEXIST && attempt < 100) continue;
    if (fd < 0) {
      *error = "cannot write " + output + ": " + std::strerror(errno);
      Discard();
      return false;
    }
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (!StillNamed(fd, folder_, name.c_str())) {
      close(fd);
      ++taken;
      continue;
    }
    fd_ = fd;
    temporaryName_ = name;
    path_ = pattern.substr(0, pattern.size() - name.size()) + name;
  }
  // A file replaced keeps its permissions, and its owner and group where
  // the user may give them (root may), as it does under cp, which writes
  // into it. Owner first: a change of owner clears the set-id bits.
  struct stat existing {};
  bool replaces = replaces_ &&
                  fstatat(folder_, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
                  S_ISREG(existing.st_mode);
  if (replaces && (existing.st_uid != geteuid() || existing.st_gid != getegid()) &&
      fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
    (void)fchown(fd_, static_cast<uid_t>(-1), existing.st_gid);
  }
  fchmod(fd_, replaces ? existing.st_mode & 07777 : NewFileMode());
  // A second descriptor keeps the lock from the close to the rename.
  lock_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  return true;
}

bool TemporaryOutput::Commit(std::string* error) {
  if (fd_ >= 0) {
    if (close(fd_) != 0) {
      fd_ = -1;
      *error = "cannot write " + output_ + ": " + std::strerror(errno);
      Discard();
      return false;
    }
    fd_ = -1;
  }
  // Looked at again by the folder held open since the check: the file that
  // was checked is the one replaced, and a name that was free still is.
  struct stat now {};
  bool present = fstatat(folder_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  if (!present && errno != ENOENT) {
    *error = "cannot write " + output_ + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  bool same = replaces_ ? present && S_ISREG(now.st_mode) &&
                              static_cast<std::uint64_t>(now.st_dev) == device_ &&
                              static_cast<std::uint64_t>(now.st_ino) == inode_
                        : !present;
  if (!same) {
    *error = ChangedDuringRun(checkedAs_);
    Discard();
    return false;
  }
  // rename never follows a link at its target; over a name that was free,
  // it must not replace what another put there since the look above.
  int renamed = replaces_ ? renameat(folder_, temporaryName_.c_str(), folder_, name_.c_str())
                          : renameat2(folder_, temporaryName_.c_str(), folder_, name_.c_str(),
                                      RENAME_NOREPLACE);
  if (renamed != 0 && !replaces_ && errno == EINVAL) {
    // A file system without RENAME_NOREPLACE: the look above has to do.
    renamed = renameat(folder_, temporaryName_.c_str(), folder_, name_.c_str());
  }
  if (renamed != 0) {
    *error = errno == EEXIST ? ChangedDuringRun(checkedAs_)
                             : "cannot write " + output_ + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  // What the name holds now is this run's: written again, it may be replaced.
  struct stat made {};
  if (lock_ >= 0 && fstat(lock_, &made) == 0 && CheckedAs(checkedAs_)) {
    CheckedOutput was = *CheckedAs(checkedAs_);
    was.exists = true;
    was.file = Identity{made.st_dev, made.st_ino};
    Remember(checkedAs_, was);
  }
  path_.clear();
  temporaryName_.clear();
  Discard();
  return true;
}

void TemporaryOutput::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporaryName_.empty() && folder_ >= 0) unlinkat(folder_, temporaryName_.c_str(), 0);
  temporaryName_.clear();
  path_.clear();
  if (lock_ >= 0) close(lock_);
  lock_ = -1;
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
}

namespace {

// `.NAME.orvane-XXXXXX`, as mkostemp fills in TemporaryPattern.
bool LooksLikeOurTemporary(const char* name) {
  std::size_t n = std::strlen(name);
  constexpr std::size_t kTail = sizeof kTemporaryTail - 1;
  if (n < kTail + 2 || name[0] != '.') return false;
  if (std::strncmp(name + n - kTail, kTemporaryTail, kTail - 6) != 0) return false;
  for (std::size_t i = n - 6; i < n; ++i) {
    if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) return false;
  }
  return true;
}

}  // namespace

void RemoveOrphanedTemporaries(const std::vector<Job>& jobs) {
  std::unordered_set<std::string> folders;
  // A link's result is made beside its target, and so is its temporary file.
  for (const Job& job : jobs) {
    folders.insert(FolderOf(job.output));
    folders.insert(FolderOf(WrittenPath(job.output)));
  }
  for (const std::string& folder : folders) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) continue;
    while (dirent* entry = readdir(dir)) {
      if (!LooksLikeOurTemporary(entry->d_name)) continue;
      int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st {};
      struct stat named {};
      // Unlocked: no run holds it (a run locks its own before it uses it,
      // and makes another when this one took the name first). Removed while
      // the lock is ours and the name still is the file's.
      if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
          fstatat(dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          named.st_dev == st.st_dev && named.st_ino == st.st_ino &&
          unlinkat(dirfd(dir), entry->d_name, 0) == 0) {
        std::string shown = (folder == "/" ? "/" : folder + "/") + entry->d_name;
        Status().Notice("removed " + shown + ", a temporary file a killed run left");
      }
      close(fd);
    }
    closedir(dir);
  }
}

int WriteAll(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, at + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

bool WriteNewFile(const std::string& path, const void* data, std::size_t size, std::string* error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  if (int failed = WriteAll(fd, data, size); failed != 0) {
    *error = "cannot write " + path + ": " + std::strerror(failed);
    close(fd);
    return false;
  }
  if (close(fd) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
