// helper_process.cpp - spawn, poll, read, reap.
#include "command/helper_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "command/signals.h"

// Runs a helper program with its output on a pipe and its error text in a memory file, and ends it
// when a stop signal comes. Start must succeed first; ReadExactly and ReadLine then share one
// buffer, which Fill tops up, and taken_ marks how much of it has been handed out. Wait closes the
// pipe and judges the exit, so it belongs after the reading. Kill ends the helper at any point,
// and the destructor calls it too.
extern char** environ;

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::size_t kErrorTailBytes = 4096;

}  // namespace

HelperProcess::~HelperProcess() {
  Kill();
  if (errors_ >= 0) close(errors_);
}

bool HelperProcess::Start(const std::vector<std::string>& argv, std::string* error) {
  int out[2];
  // Close-on-exec keeps these ends out of other programs; the copies made for the helper's
  // descriptors 1 and 2 do not inherit the flag.
  if (pipe2(out, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  // A file takes any amount of error text with nobody reading it, where a second pipe could fill
  // up and block the helper. With /dev/null instead, LastError finds a size of 0 and returns "".
  errors_ = static_cast<int>(syscall(SYS_memfd_create, "orvane-helper-stderr", MFD_CLOEXEC));
  if (errors_ < 0) errors_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int failed = 0;
  // Keeps the first failure. The spawn calls return their error code instead of setting errno.
  auto check = [&failed](int code) {
    if (failed == 0) failed = code;
  };
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool haveActions = posix_spawn_file_actions_init(&actions) == 0;
  bool haveAttributes = posix_spawnattr_init(&attributes) == 0;
  if (!haveActions || !haveAttributes) check(ENOMEM);
  if (failed == 0) {
    check(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0));
    check(posix_spawn_file_actions_adddup2(&actions, out[1], 1));
    check(posix_spawn_file_actions_adddup2(&actions, errors_, 2));
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so these are put back to their defaults for the
    // helper.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
    check(posix_spawnattr_setsigdefault(&attributes, &defaults));
    // A group of its own, numbered by the helper's pid, lets Kill reach the processes it starts as
    // well.
    check(posix_spawnattr_setpgroup(&attributes, 0));
    check(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF));
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (failed == 0) check(posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ));
  if (haveActions) posix_spawn_file_actions_destroy(&actions);
  if (haveAttributes) posix_spawnattr_destroy(&attributes);
  // While this end stays open here, reading would never see the end of the output.
  close(out[1]);
  if (failed != 0) {
    close(out[0]);
    *error = "cannot run " + argv[0] + ": " + std::strerror(failed) +
             (failed == ENOENT ? " (it comes with Debian's " + argv[0] + " package)" : "");
    return false;
  }
  pid_ = pid;
  output_ = out[0];
  return true;
}

HelperProcess::Read HelperProcess::Fill() {
  if (ended_) return Read::kEnd;
  // Drops what was handed out, so the buffer holds only unread bytes and does not grow with the
  // whole output.
  if (taken_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(taken_));
    taken_ = 0;
  }
  for (;;) {
    if (StopSignal() != 0) {
      stopped_ = true;
      Kill();
      return Read::kStopped;
    }
    // Waits on both without a timeout, so a stop is noticed even while the helper is silent.
    pollfd fds[2] = {{output_, POLLIN, 0}, {StopDescriptor(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ended_ = true;
      return Read::kEnd;
    }
    // Goes back to the check at the top before any more output is read.
    if (fds[1].revents != 0) continue;
    std::size_t had = buffer_.size();
    // Makes room for a full chunk after the unread bytes, then cuts back to what came.
    buffer_.resize(had + kChunkBytes);
    ssize_t n = read(output_, buffer_.data() + had, kChunkBytes);
    buffer_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) return Read::kData;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A read error ends the output just as a true end does; what Wait returns tells how the helper
    // fared.
    ended_ = true;
    return Read::kEnd;
  }
}

HelperProcess::Read HelperProcess::ReadExactly(std::uint8_t* into, std::size_t n,
                                               std::size_t* got) {
  *got = 0;
  // Asked for 10 bytes with 6 buffered, it takes 6, calls Fill and takes 4 more. If the output
  // ends early, *got says how many arrived.
  while (*got < n) {
    std::size_t ready = buffer_.size() - taken_;
    if (ready > 0) {
      std::size_t take = std::min(ready, n - *got);
      std::memcpy(into + *got, buffer_.data() + taken_, take);
      taken_ += take;
      *got += take;
      continue;
    }
    Read r = Fill();
    if (r != Read::kData) return r;
  }
  return Read::kData;
}

HelperProcess::Read HelperProcess::ReadLine(std::string* line) {
  for (;;) {
    // Found afresh each round, as Fill moves the bytes and changes taken_.
    auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(taken_);
    auto end = std::find(begin, buffer_.end(), '\n');
    if (end != buffer_.end()) {
      line->assign(begin, end);
      taken_ = static_cast<std::size_t>(end - buffer_.begin()) + 1;
      return Read::kData;
    }
    Read r = Fill();
    // A last line without a newline still counts as a line; the next call reports the end.
    if (r == Read::kEnd && buffer_.size() > taken_) {
      line->assign(buffer_.begin() + static_cast<std::ptrdiff_t>(taken_), buffer_.end());
      taken_ = buffer_.size();
      return Read::kData;
    }
    if (r != Read::kData) return r;
  }
}

bool HelperProcess::Wait() {
  if (pid_ <= 0) return false;
  if (output_ >= 0) {
    // What it still writes is not wanted; closing lets it finish.
    close(output_);
    output_ = -1;
  }
  int status = 0;
  // A signal breaks the wait with EINTR. One that asks for a stop kills the helper, any other
  // resumes waiting.
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) break;
    if (StopSignal() != 0) {
      stopped_ = true;
      Kill();
      return false;
    }
  }
  pid_ = -1;
  // A stop counts even if the helper had already exited with 0.
  stopped_ = stopped_ || StopSignal() != 0;
  return !stopped_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void HelperProcess::Kill() {
  if (pid_ > 0) {
    // The negative pid addresses the whole group. The wait below reaps the helper, and clearing
    // pid_ keeps a later call from signalling a reused number.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  if (output_ >= 0) close(output_);
  output_ = -1;
}

std::string HelperProcess::LastError() const {
  if (errors_ < 0) return "";
  off_t size = lseek(errors_, 0, SEEK_END);
  if (size <= 0) return "";
  // Only the tail is read: of 10000 bytes, those from 5904 on.
  off_t from = std::max<off_t>(0, size - static_cast<off_t>(kErrorTailBytes));
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  // The helper shares this file offset, and pread leaves it where it is.
  ssize_t n = pread(errors_, tail.data(), tail.size(), from);
  tail.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  std::string last;
  std::size_t at = 0;
  while (at < tail.size()) {
    std::size_t end = tail.find('\n', at);
    if (end == std::string::npos) end = tail.size();
    std::string line = tail.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines are passed over, so the last line with any text wins.
    if (line.find_first_not_of(" \t") != std::string::npos) last = line;
    at = end + 1;
  }
  return last;
}
