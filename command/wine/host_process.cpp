// host_process.cpp - spawning, the framed exchange with poll(), and ending.
#include "command/wine/host_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command/os/child_spawn.h"
#include "command/os/signals.h"

namespace {

// A module stops at its next abort test, after the pause of the pass in
// hand: a few seconds. Beyond this the host is taken to be stuck.
constexpr long long kStopGraceMs = 20000;
// A host that neither reads nor writes for this long past the module's
// pause (about three seconds) is stopped (SIGSTOP) or stuck: it is ended as
// a dead one, so a batch goes on without it instead of waiting for ever.
constexpr long long kModulePauseMs = 3000;
constexpr long long kSilenceLimitMs = kModulePauseMs + 30000;

// The limit, or the one tests set through kSilenceLimitVariable.
long long SilenceLimitMs() {
  const char* set = std::getenv(kSilenceLimitVariable);
  if (set == nullptr || *set == 0) return kSilenceLimitMs;
  char* end = nullptr;
  double seconds = std::strtod(set, &end);
  if (end == set || *end != 0 || !(seconds > 0) || seconds > 86400) return kSilenceLimitMs;
  return static_cast<long long>(seconds * 1000);
}
constexpr long long kQuitGraceMs = 10000;
constexpr std::size_t kErrorTailBytes = 4096;
constexpr int kPipeBytes = 1 << 20;

long long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace

HostProcess::~HostProcess() {
  Finish();
  CloseFd(&errors_);
}

Outcome HostProcess::Start(const HostLaunch& launch) {
  if (StopSignal() != 0) return Outcome::Stopped();
  ChildLaunch child;
  child.argv = launch.argv;
  child.environment = &launch.environment;
  child.workingFolder = launch.workingFolder;
  child.input = true;
  child.errorsName = "orvane-host-stderr";
  Child started = SpawnChild(child);
  if (started.pipeError != 0) {
    return Outcome::Failed(std::string("cannot make a pipe: ") + std::strerror(started.pipeError));
  }
  errors_ = started.errors;
  if (started.spawnError != 0) {
    return Outcome::Failed("cannot start " + launch.argv[0] + ": " +
                           std::strerror(started.spawnError));
  }
  pid_ = started.pid;
  toHost_ = started.input;
  fromHost_ = started.output;
  // An image is tens of megabytes: a larger pipe means far fewer switches
  // between the two processes (the system's limit caps it; failure is fine).
  fcntl(toHost_, F_SETPIPE_SZ, kPipeBytes);
  // Never blocked on the host's input: every write waits in poll(), where a
  // stop or the host's end is seen.
  fcntl(toHost_, F_SETFL, fcntl(toHost_, F_GETFL) | O_NONBLOCK);
  fcntl(fromHost_, F_SETPIPE_SZ, kPipeBytes);
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  hostGone_ = false;
  return Outcome::Done();
}

// Waits until fd is ready (readable, or writable for the host's input)
// while watching the stop descriptor and the process. False when the host is
// gone, or when a stop came and its grace ran out.
bool HostProcess::WaitReady(int fd) {
  const bool forWrite = fd == toHost_;
  const short wanted = forWrite ? POLLOUT : POLLIN;
  for (;;) {
    pollfd fds[3];
    int n = 0;
    fds[n++] = pollfd{fd, wanted, 0};
    if (StopSignal() == 0) fds[n++] = pollfd{StopDescriptor(), POLLIN, 0};
    int pidAt = -1;
    if (pidfd_ >= 0) {
      pidAt = n;
      fds[n++] = pollfd{pidfd_, POLLIN, 0};
    }
    int timeout = 200;  // without a process descriptor, the process is polled
    if (deadlineMs_ != 0) {
      long long left = deadlineMs_ - NowMs();
      if (left <= 0) return false;
      if (left < timeout) timeout = static_cast<int>(left);
    } else if (silenceLimitMs_ > 0 && NowMs() - lastHeardMs_ > silenceLimitMs_) {
      // Killed with its group: a stopped process ends on SIGKILL too.
      silent_ = true;
      abandoned_ = true;
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      return false;
    }
    int ready = poll(fds, static_cast<nfds_t>(n), timeout);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && (fds[0].revents & (wanted | POLLERR | POLLHUP)) != 0) return true;
    if (StopSignal() != 0 && !stopSent_) {
      // A request half written cannot be followed by a frame: the host sees
      // its input end inside the frame instead and quits.
      if (forWrite || !requestSent_) return false;
      if (deadlineMs_ == 0) deadlineMs_ = NowMs() + kStopGraceMs;
      HostRequest stop;
      stop.kind = RequestKind::kStop;
      MemoryStream frame;
      WriteRequest(MemoryWriter(&frame), stop);
      // 32 bytes go into a pipe whole or not at all; a pipe still full of
      // the request takes them on a later round.
      ssize_t written = write(toHost_, frame.bytes.data(), frame.bytes.size());
      if (written == static_cast<ssize_t>(frame.bytes.size())) {
        stopSent_ = true;
      } else if (written >= 0 || (errno != EAGAIN && errno != EINTR)) {
        return false;
      }
      continue;
    }
    bool exited = pidAt >= 0 && ready > 0 && (fds[pidAt].revents & POLLIN) != 0;
    if (pidfd_ < 0) exited = Reaped();
    if (!exited && ready == 0) exited = MainThreadEnded();
    if (exited) {
      // Whatever it wrote before it ended is still read.
      pollfd last{fd, wanted, 0};
      return !forWrite && poll(&last, 1, 0) > 0 && (last.revents & POLLIN) != 0;
    }
  }
}

bool HostProcess::WriteAll(const std::uint8_t* from, std::size_t n) {
  while (n > 0) {
    if (!WaitReady(toHost_)) return false;
    ssize_t written = write(toHost_, from, n);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    lastHeardMs_ = NowMs();
    from += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

bool HostProcess::ReadAll(std::uint8_t* into, std::size_t n) {
  while (n > 0) {
    if (!WaitReady(fromHost_)) return false;
    ssize_t got = read(fromHost_, into, n);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    if (got == 0) return false;
    lastHeardMs_ = NowMs();
    into += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

Outcome HostProcess::Exchange(const HostRequest& request, HostAnswer* answer, std::uint8_t* into,
                              std::size_t intoBytes) {
  if (pid_ <= 0) return Outcome::Failed("the host program is not running");
  if (StopSignal() != 0) return Outcome::Stopped();
  if (holding_) {
    holding_ = false;
    *answer = std::move(held_);
    return Outcome::Done();
  }
  stopSent_ = false;
  requestSent_ = false;
  deadlineMs_ = 0;
  // A dialog waits for the user, however long they take.
  silenceLimitMs_ = request.showDialog ? 0 : SilenceLimitMs();
  lastHeardMs_ = NowMs();
  ByteWriter writer{this, [](void* self, const std::uint8_t* from, std::size_t n) {
                      return static_cast<HostProcess*>(self)->WriteAll(from, n);
                    }};
  ByteReader reader{this, [](void* self, std::uint8_t* to, std::size_t n) {
                      return static_cast<HostProcess*>(self)->ReadAll(to, n);
                    }};
  bool written = WriteRequest(writer, request);
  requestSent_ = written;
  FrameStatus status = FrameStatus::kBroken;
  std::string frameError;
  if (written) status = ReadAnswer(reader, answer, &frameError, into, intoBytes);
  // The waits above saw the signal, or it came with the last bytes.
  if (StopSignal() != 0) return Outcome::Stopped();
  if (status == FrameStatus::kOk) return Outcome::Done();
  if (silent_) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(silenceLimitMs_) / 1000);
    return Outcome::Failed(std::string("the host program gave no answer for ") + seconds +
                           " s (stopped or stuck); it was ended");
  }
  std::string death = Death();
  if (death == "ended") return Outcome::Failed("the host program ended without answering");
  if (!death.empty()) {
    return Outcome::Failed("the host program ended without answering (it " + death + ")");
  }
  if (!frameError.empty()) {
    return Outcome::Failed("the host program broke the protocol: " + frameError);
  }
  return Outcome::Failed("the host program stopped answering");
}

bool HostProcess::Share(const PixelSlot& slot) {
  if (SharedIndex(slot) >= 0) return true;
  // The place offered longest ago: the host keeps a few files open, and a
  // batch's slots pass from worker to worker.
  const int at = nextShared_;
  nextShared_ = (nextShared_ + 1) % static_cast<int>(kSharedSlots);
  sharedIds_[at] = 0;
  std::string path = slot.SharedPath();
  if (path.empty() || holding_) return false;
  HostRequest request;
  request.kind = RequestKind::kShare;
  request.sharedSlot = at;
  request.sharedPath = path;
  HostAnswer answer;
  if (!Exchange(request, &answer).done()) return false;
  if (answer.kind != RequestKind::kShare) {
    held_ = std::move(answer);
    holding_ = true;
    return false;
  }
  if (!answer.hostError.empty()) return false;
  sharedIds_[at] = slot.id();
  return true;
}

int HostProcess::SharedIndex(const PixelSlot& slot) const {
  for (int at = 0; at < static_cast<int>(kSharedSlots); ++at) {
    if (sharedIds_[at] == slot.id()) return at;
  }
  return -1;
}

// Whether the host has ended; the first call that sees it reaps it and keeps
// its status.
bool HostProcess::Reaped() {
  if (hostGone_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  status_ = status;
  hostGone_ = true;
  return true;
}

// Whether the host's main thread has ended while a thread of its own lives
// on: a Wine process whose wineserver died ends its main thread, but the
// thread that reads the requests waits in its read for ever, and the
// process with it. Such a host is put away with its process group; the
// first call that sees it says so.
bool HostProcess::MainThreadEnded() {
  if (abandoned_) return true;
  if (pid_ <= 0 || hostGone_) return false;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid_));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return false;
  text[got] = 0;
  // "PID (NAME) STATE ...": the name may hold anything, the state follows
  // its last ')'.
  const char* end = std::strrchr(text, ')');
  if (end == nullptr || end[1] != ' ' || (end[2] != 'Z' && end[2] != 'X')) return false;
  abandoned_ = true;
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  return true;
}

// How the host ended, when it has: "exited with status 3", "was killed by
// signal 9", or "ended" (status 0, or its main thread ended and the rest
// was put away: nothing more to say); empty while it runs.
std::string HostProcess::Death() {
  // A pipe that broke may mean the process is on its way out.
  for (int i = 0; i < 20 && !Reaped(); ++i) usleep(25000);
  if (abandoned_) return "ended";
  if (!hostGone_) return "";
  if (WIFEXITED(status_) && WEXITSTATUS(status_) != 0) {
    return "exited with status " + std::to_string(WEXITSTATUS(status_));
  }
  if (WIFSIGNALED(status_)) return "was killed by signal " + std::to_string(WTERMSIG(status_));
  return "ended";
}

void HostProcess::Finish() {
  if (pid_ > 0) {
    if (toHost_ >= 0 && !hostGone_) {
      HostRequest quit;
      quit.kind = RequestKind::kQuit;
      MemoryStream frame;
      WriteRequest(MemoryWriter(&frame), quit);
      // The input is non-blocking: a host that does not read it gets its end.
      ssize_t ignored = write(toHost_, frame.bytes.data(), frame.bytes.size());
      (void)ignored;
    }
    CloseFd(&toHost_);
    long long deadline = NowMs() + kQuitGraceMs;
    while (!Reaped()) {
      if (NowMs() > deadline) {
        kill(-pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        status_ = status;
        hostGone_ = true;
        break;
      }
      if (pidfd_ >= 0) {
        pollfd p{pidfd_, POLLIN, 0};
        poll(&p, 1, 100);
      } else {
        usleep(20000);
      }
    }
    pid_ = -1;
  }
  CloseFd(&toHost_);
  CloseFd(&fromHost_);
  CloseFd(&pidfd_);
}

std::string HostProcess::ErrorOutput() const {
  if (errors_ < 0) return "";
  struct stat st {};
  if (fstat(errors_, &st) != 0 || st.st_size <= 0) return "";
  off_t from = st.st_size > static_cast<off_t>(kErrorTailBytes)
                   ? st.st_size - static_cast<off_t>(kErrorTailBytes)
                   : 0;
  std::string text(static_cast<std::size_t>(st.st_size - from), '\0');
  ssize_t got = pread(errors_, &text[0], text.size(), from);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}
