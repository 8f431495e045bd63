// helper_process.cpp - spawn, poll, read, reap.
#include "command/os/helper_process.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "command/os/child_spawn.h"
#include "command/os/signals.h"

namespace {

// Runs one helper and serves its output through a buffer shared by the two readers. ReadExactly
// and ReadLine take bytes from taken_ onwards and call Fill when they run short; Fill waits for
// output or a stop, whichever comes first. Start comes before any reading, and Wait after it,
// since Wait closes the output. A stop seen in a read or in the wait leads to Kill, and the error
// file stays readable until the destructor closes it.
constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::size_t kErrorTailBytes = 4096;

}  // namespace

HelperProcess::~HelperProcess() {
  Kill();
  if (errors_ >= 0) close(errors_);
}

bool HelperProcess::Start(const std::vector<std::string>& argv, std::string* error) {
  ChildLaunch launch;
  launch.argv = argv;
  launch.errorsName = "orvane-helper-stderr";
  Child child = SpawnChild(launch);
  if (child.pipeError != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(child.pipeError);
    return false;
  }
  // Taken over before the spawn's result is looked at, so the destructor closes it even when
  // nothing runs.
  errors_ = child.errors;
  if (child.spawnError != 0) {
    int failed = child.spawnError;
    *error = "cannot run " + argv[0] + ": " + std::strerror(failed) +
             (failed == ENOENT ? " (it comes with Debian's " + argv[0] + " package)" : "");
    return false;
  }
  pid_ = child.pid;
  output_ = child.output;
  return true;
}

HelperProcess::Read HelperProcess::Fill() {
  if (ended_) return Read::kEnd;
  // Bytes before taken_ were already handed out; dropping them keeps the buffer from growing with
  // the whole output. With 10 bytes held and 4 taken, the last 6 move to the front.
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
    pollfd fds[2] = {{output_, POLLIN, 0}, {StopDescriptor(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ended_ = true;
      return Read::kEnd;
    }
    // A stop wins over data ready at the same moment: going round again lets the check at the top
    // kill the helper.
    if (fds[1].revents != 0) continue;
    std::size_t had = buffer_.size();
    buffer_.resize(had + kChunkBytes);
    ssize_t n = read(output_, buffer_.data() + had, kChunkBytes);
    // Cuts the buffer back to what came; a failed read's -1 counts as 0, leaving the earlier bytes
    // as they were.
    buffer_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) return Read::kData;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    ended_ = true;
    return Read::kEnd;
  }
}

HelperProcess::Read HelperProcess::ReadExactly(std::uint8_t* into, std::size_t n,
                                               std::size_t* got) {
  *got = 0;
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
    // Worked out afresh each round, since Fill may move the bytes and reset taken_.
    auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(taken_);
    auto end = std::find(begin, buffer_.end(), '\n');
    if (end != buffer_.end()) {
      line->assign(begin, end);
      taken_ = static_cast<std::size_t>(end - buffer_.begin()) + 1;
      return Read::kData;
    }
    Read r = Fill();
    // A last line without a break still counts as a line; the next call finds nothing left and
    // gives kEnd.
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
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) break;
    if (StopSignal() != 0) {
      stopped_ = true;
      Kill();
      return false;
    }
  }
  // Once reaped, the pid may be reused, so it is forgotten before Kill could signal it.
  pid_ = -1;
  stopped_ = stopped_ || StopSignal() != 0;
  return !stopped_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void HelperProcess::Kill() {
  if (pid_ > 0) {
    // The negative pid reaches the whole group, so processes the helper started there die with it.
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

std::string HelperProcess::FirstError() const {
  if (errors_ < 0) return "";
  std::string head(kErrorTailBytes, '\0');
  // An explicit offset leaves alone the file position that the helper's own writes share.
  ssize_t n = pread(errors_, head.data(), head.size(), 0);
  head.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  std::size_t at = 0;
  while (at < head.size()) {
    std::size_t end = head.find('\n', at);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) return line;
    at = end + 1;
  }
  return "";
}

std::string HelperProcess::LastError() const {
  if (errors_ < 0) return "";
  off_t size = lseek(errors_, 0, SEEK_END);
  if (size <= 0) return "";
  // For 10000 bytes of messages, reading starts at 5904; up to 4096 bytes, it starts at 0.
  off_t from = std::max<off_t>(0, size - static_cast<off_t>(kErrorTailBytes));
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  ssize_t n = pread(errors_, tail.data(), tail.size(), from);
  tail.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  std::string last;
  std::size_t at = 0;
  while (at < tail.size()) {
    std::size_t end = tail.find('\n', at);
    if (end == std::string::npos) end = tail.size();
    std::string line = tail.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) last = line;
    at = end + 1;
  }
  return last;
}
