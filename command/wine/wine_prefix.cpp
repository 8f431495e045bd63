// wine_prefix.cpp - prefix, environment, and the one-time wineboot (or, on a
// node, the one-time copy of the template and each run's view of it).
#include "command/wine/wine_prefix.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command/os/paths.h"
#include "command/os/signals.h"
#include "command/status/status_printer.h"

extern char** environ;

namespace {

struct SetupLock {
  explicit SetupLock(int descriptor) : fd(descriptor) {}
  SetupLock(const SetupLock&) = delete;
  SetupLock& operator=(const SetupLock&) = delete;
  ~SetupLock() {
    if (fd >= 0) close(fd);
  }
  int fd;
};

// Runs argv with env and waits; stdout and stderr go to /dev/null.
int RunQuietly(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // Wine's words must not reach the user's terminal: no spawn without them.
  if (posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) != 0 ||
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  std::vector<char*> a, e;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The run's own view of a node's copy: a folder in the copy's ".runs"
// beside it, locked for as long as the run lives.
struct RunView {
  std::string of;      // the copy it views
  std::string folder;  // empty: none taken
  int lock = -1;
  pid_t owner = 0;     // a forked child neither keeps nor removes its parent's
};

RunView& TheView() {
  static RunView view;
  return view;
}

void RemoveFolder(const std::string& folder) {
  // Depth first, never through a link (drive_c is one, to the copy's).
  nftw(
      folder.c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) {
        remove(path);
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

void LeaveView() {
  RunView& view = TheView();
  if (view.folder.empty()) return;
  if (view.owner == getpid()) RemoveFolder(view.folder);
  if (view.lock >= 0) close(view.lock);
  view = RunView{};
}

// The views of runs that are gone (killed: their lock is free) go.
void SweepLeftViews(const std::string& runs) {
  DIR* dir = opendir(runs.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind("run-", 0) != 0) continue;
    std::string folder = runs + "/" + name;
    int fd = open((folder + "/.orvane-run").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) RemoveFolder(folder);
    close(fd);
  }
  closedir(dir);
}

bool TakeRunView(WinePrefix* prefix, std::string* error) {
  RunView& view = TheView();
  if (!view.folder.empty() && view.of == prefix->path && view.owner == getpid()) {
    prefix->winePath = view.folder;
    return true;
  }
  LeaveView();
  std::string runs = prefix->path + ".runs";
  auto failed = [&](const std::string& what) {
    *error = "cannot make this run's view of the Wine prefix " + prefix->path + ": " + what +
             ": " + std::strerror(errno);
    return false;
  };
  if (mkdir(runs.c_str(), 0700) != 0 && errno != EEXIST) return failed("cannot make " + runs);
  SweepLeftViews(runs);
  // Made under a name the sweep passes by, and locked, before it is a view.
  std::string made = runs + "/.new-XXXXXX";
  if (mkdtemp(&made[0]) == nullptr) return failed("cannot make a folder in " + runs);
  int lock = open((made + "/.orvane-run").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
    if (lock >= 0) close(lock);
    RemoveFolder(made);
    return failed("cannot lock " + made);
  }
  std::string folder = runs + "/run-" + made.substr(made.size() - 6);
  if (rename(made.c_str(), folder.c_str()) != 0) {
    close(lock);
    RemoveFolder(made);
    return failed("cannot name " + folder);
  }
  static bool leaveAtExit = [] { return std::atexit(LeaveView) == 0; }();
  (void)leaveAtExit;
  view.of = prefix->path;
  view.folder = folder;
  view.lock = lock;
  view.owner = getpid();
  // The registry files and the drive letters are the run's; drive_c, with
  // the statistics file and its lock, is the copy's own.
  std::vector<std::string> copy = {"cp", "-a", "--"};
  if (DIR* dir = opendir(prefix->path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == ".." || name == "drive_c" || name.rfind(".orvane", 0) == 0) {
        continue;
      }
      copy.push_back(prefix->path + "/" + name);
    }
    closedir(dir);
  }
  copy.push_back(folder);
  if (copy.size() > 4 && RunQuietly(copy, WineEnvironment(*prefix)) != 0) {
    errno = EIO;
    LeaveView();
    return failed("cannot copy its registry files");
  }
  if (symlink((prefix->path + "/drive_c").c_str(), (folder + "/drive_c").c_str()) != 0) {
    int why = errno;
    LeaveView();
    errno = why;
    return failed("cannot link its drive_c");
  }
  prefix->winePath = folder;
  return true;
}

bool MakeOnce(const WinePrefix& prefix, std::string* error);

}  // namespace

bool ResolveWinePrefix(WinePrefix* prefix, std::string* error) {
  const char* named = std::getenv("WINEPREFIX");
  std::string path;
  if (named != nullptr && *named != '\0') {
    path = named;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
      *error = "no WINEPREFIX and no HOME to put the default prefix ~/.wine in";
      return false;
    }
    path = std::string(home) + "/.wine";
  }
  // Wine takes only an absolute prefix; a relative one means this folder.
  auto absolute = [](const std::string& given) {
    std::string made = AbsolutePath(given);
    while (made.size() > 1 && made.back() == '/') made.pop_back();
    return made;
  };
  *prefix = WinePrefix{};
  prefix->path = absolute(path);
  const char* node = std::getenv("ORVANE_NODE_PREFIX");
  if (node != nullptr && *node != '\0') {
    prefix->nodeCopy = true;
    prefix->copiedFrom = prefix->path;
    prefix->path = absolute(node);
    if (prefix->path == prefix->copiedFrom) {
      *error = "ORVANE_NODE_PREFIX names the template prefix " + prefix->copiedFrom +
               " itself; name a folder on the node's own disk (the template is $WINEPREFIX "
               "or ~/.wine)";
      return false;
    }
  }
  prefix->statistics = prefix->path + "/drive_c/e11hh33";
  return true;
}

bool EnsureWinePrefix(WinePrefix* prefix, std::string* error) {
  if (prefix->nodeCopy) {
    WinePrefix source;
    source.path = prefix->copiedFrom;
    source.statistics = source.path + "/drive_c/e11hh33";
    if (!MakeOnce(source, error)) return false;
  }
  if (!MakeOnce(*prefix, error)) return false;
  prefix->winePath = prefix->path;
  return !prefix->nodeCopy || TakeRunView(prefix, error);
}

namespace {

bool MakeOnce(const WinePrefix& prefix, std::string* error) {
  struct stat st {};
  // Wine refuses such a prefix only once the host starts, after the
  // statistics would have been lent into it: said before anything changes.
  if (stat(prefix.path.c_str(), &st) == 0 && st.st_uid != getuid()) {
    *error = "the Wine prefix " + prefix.path +
             " belongs to another user; Wine runs only in a prefix of your own (set WINEPREFIX)";
    return false;
  }
  // A copy cut short (a task killed on the way) has its drive_c early too:
  // only the mark written after the whole copy says it is whole.
  const std::string copied = prefix.path + "/.orvane-copied";
  auto ready = [&] {
    if (prefix.nodeCopy) return lstat(copied.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return stat((prefix.path + "/drive_c").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  // Two first runs at once (a node's two jobs) set the prefix up once: the
  // one that sets it up holds a lock on the prefix's folder alone while Wine
  // makes it (drive_c appears early, long before Wine is done), every run
  // looks under the lock shared, and one that has to wait says so.
  mkdir(prefix.path.c_str(), 0700);
  SetupLock lock(open(prefix.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  bool said = false;
  auto take = [&](int kind) {
    if (lock.fd < 0 || flock(lock.fd, kind | LOCK_NB) == 0) return true;
    if (!said) {
      Status().Notice("waiting for another run to finish setting up the Wine prefix " +
                      prefix.path);
      said = true;
    }
    while (flock(lock.fd, kind) != 0) {
      if (errno != EINTR) return true;
      if (StopSignal() != 0) return false;
    }
    return true;
  };
  if (!take(LOCK_SH)) {
    error->clear();
    return false;
  }
  if (ready()) return true;
  if (!take(LOCK_EX)) {
    error->clear();
    return false;
  }
  if (ready()) return true;
  if (prefix.nodeCopy) {
    Status().Notice("copying the Wine prefix " + prefix.copiedFrom + " to " + prefix.path +
                    " (once on this node)");
    // Over what a cut copy left: cp replaces every file it copies.
    int status = RunQuietly({"cp", "-a", "--", prefix.copiedFrom + "/.", prefix.path},
                            WineEnvironment(prefix));
    int mark = status == 0 ? open(copied.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                                  0644)
                           : -1;
    if (mark < 0) {
      *error = "cannot copy the Wine prefix " + prefix.copiedFrom + " to " + prefix.path +
               (status == 0 ? ": " + std::string(std::strerror(errno)) : "");
      return false;
    }
    close(mark);
    return true;
  }
  Status().Notice("setting up the Wine prefix " + prefix.path + " (once)");
  std::vector<std::string> env = WineEnvironment(prefix);
  env.push_back("WINEARCH=win32");
  int booted = RunQuietly({"wineboot", "-i"}, env);
  RunQuietly({"wineserver", "-w"}, env);
  if (stat((prefix.path + "/drive_c").c_str(), &st) != 0) {
    *error = booted < 0 ? "cannot run wineboot: is Wine installed? (scripts/setup.sh installs it)"
                        : "Wine could not set up the prefix " + prefix.path;
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> WineEnvironment(const WinePrefix& prefix) {
  std::vector<std::string> env;
  bool overrides = false;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("WINEPREFIX=", 0) == 0 || entry.rfind("WINEDEBUG=", 0) == 0 ||
        entry.rfind("WINEARCH=", 0) == 0) {
      continue;
    }
    if (entry.rfind("WINEDLLOVERRIDES=", 0) == 0) overrides = true;
    env.push_back(entry);
  }
  env.push_back("WINEPREFIX=" + (prefix.winePath.empty() ? prefix.path : prefix.winePath));
  env.push_back("WINEDEBUG=-all");
  // Wine's browser and .NET add-ons are never needed; leaving them out keeps
  // a new prefix from asking to download them. Without its debugger, a host
  // that faults ends at once and the command says so, instead of waiting in
  // a crash dialog nobody sees.
  if (!overrides) env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=;winedbg.exe=d");
  return env;
}

HostLaunch HostLaunchFor(const WinePrefix& prefix, const std::string& hostProgram,
                         const std::string& plugin) {
  HostLaunch launch;
  std::string host = AbsolutePath(hostProgram);
  launch.argv = {"wine", host};
  if (!plugin.empty()) {
    launch.argv.push_back("--module");
    launch.argv.push_back(AbsolutePath(plugin));
  }
  launch.environment = WineEnvironment(prefix);
  // Wine starts in the host's folder: the user's folder may be one Windows
  // cannot name (too deep, say), and no user path crosses over.
  launch.workingFolder = FolderOf(host);
  return launch;
}

std::string CommandFolder() {
  char path[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
  if (n <= 0) return ".";
  return FolderOf(std::string(path, static_cast<std::size_t>(n)));
}

HostLaunch WithoutDisplay(HostLaunch launch) {
  std::vector<std::string>& env = launch.environment;
  env.erase(std::remove_if(env.begin(), env.end(),
                           [](const std::string& e) {
                             return e.rfind("DISPLAY=", 0) == 0 ||
                                    e.rfind("WAYLAND_DISPLAY=", 0) == 0;
                           }),
            env.end());
  // Nor a window of the host's own: a host that makes none never loads
  // Windows' window system, whose start in every process (joining the
  // desktop through the prefix's one server) would cost a batch of a few
  // hundred hosts seconds before its first run.
  launch.argv.push_back("--no-window");
  return launch;
}
