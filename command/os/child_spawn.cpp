// child_spawn.cpp - the pipes, the memory file and posix_spawnp's set-up.
#include "command/os/child_spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

// Turns a ChildLaunch into a running program and hands the caller this side's ends. The pipes and
// the error file come first, then the recorded steps that put them on descriptors 0, 1 and 2; the
// spawn is tried only if all of that worked. The child's ends are then closed here, and Child
// carries either open descriptors or an error number.
extern char** environ;

namespace {

// The pointers borrow the strings' own storage, so strings has to outlive the spawn; the closing
// null marks the end of the vector.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (const std::string& s : strings) p.push_back(const_cast<char*>(s.c_str()));
  p.push_back(nullptr);
  return p;
}

}  // namespace

Child SpawnChild(const ChildLaunch& launch) {
  Child child;
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (launch.input && pipe2(in, O_CLOEXEC) != 0) {
    child.pipeError = errno;
    return child;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    child.pipeError = errno;
    if (launch.input) {
      close(in[0]);
      close(in[1]);
    }
    return child;
  }
  child.errors = static_cast<int>(syscall(SYS_memfd_create, launch.errorsName, MFD_CLOEXEC));
  if (child.errors < 0) child.errors = open("/dev/null", O_WRONLY | O_CLOEXEC);

  // Every set-up call answers an error number; the first one that fails
  // ends the start with its reason, before anything is spawned.
  int failed = 0;
  // Keeps the first non-zero code: after ENOMEM, a later 0 or EINVAL leaves ENOMEM in place.
  auto check = [&failed](int code) {
    if (failed == 0) failed = code;
  };
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool haveActions = posix_spawn_file_actions_init(&actions) == 0;
  bool haveAttributes = posix_spawnattr_init(&attributes) == 0;
  if (!haveActions || !haveAttributes) check(ENOMEM);
  if (failed == 0) {
    if (launch.input) {
      // The duplicate does not inherit close-on-exec, so descriptor 0 survives the exec while
      // in[0] and in[1] close by themselves.
      check(posix_spawn_file_actions_adddup2(&actions, in[0], 0));
    } else {
      check(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0));
    }
    check(posix_spawn_file_actions_adddup2(&actions, out[1], 1));
    check(posix_spawn_file_actions_adddup2(&actions, child.errors, 2));
    if (!launch.workingFolder.empty()) {
      check(posix_spawn_file_actions_addchdir_np(&actions, launch.workingFolder.c_str()));
    }
    // Its own process group: the terminal's Ctrl-C is this command's to
    // handle.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
    check(posix_spawnattr_setsigdefault(&attributes, &defaults));
    // Group 0 means a new group numbered by the child's pid, which is what lets
    // HelperProcess::Kill signal -pid.
    check(posix_spawnattr_setpgroup(&attributes, 0));
    check(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF));
  }

  std::vector<char*> argv = Pointers(launch.argv);
  std::vector<char*> envp;
  if (launch.environment != nullptr) envp = Pointers(*launch.environment);
  pid_t pid = -1;
  if (failed == 0) {
    check(posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(),
                       launch.environment != nullptr ? envp.data() : environ));
  }
  if (haveActions) posix_spawn_file_actions_destroy(&actions);
  if (haveAttributes) posix_spawnattr_destroy(&attributes);
  if (launch.input) close(in[0]);
  // With this write end still open here, a reader of out[0] would never see the end of the output,
  // even after the child exited.
  close(out[1]);
  if (failed != 0) {
    if (launch.input) close(in[1]);
    close(out[0]);
    child.spawnError = failed;
    return child;
  }
  child.pid = pid;
  child.input = launch.input ? in[1] : -1;
  child.output = out[0];
  return child;
}
