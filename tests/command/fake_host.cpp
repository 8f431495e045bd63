// fake_host.cpp - a native stand-in for the host program that speaks the
// protocol, for the command's unit tests. It ignores its first argument (the
// host program a launcher would name) and --module; what it does comes from
// the environment:
//   FAKE_HOST_PAUSE_MS   each run waits this long, watching for a stop frame
//   FAKE_HOST_DIE        "start": exit 3 before reading; "run": exit 4 on the
//                        first run request, after a line on stderr; "quietly":
//                        exit 0 on it; "main-thread": on it, end the main
//                        thread while another waits to read the input, as
//                        Wine does when its wineserver dies
//   FAKE_HOST_LOAD_ERROR answer a describe with this host error and exit 1
//   FAKE_HOST_CHOSEN_MODE the mode "chosen in the dialog" (mox2, mox3, mox4),
//                        run instead of the one asked for
//   FAKE_HOST_NO_SHARE   refuse every shared file, as a host that cannot
//                        open one does
//   FAKE_HOST_RUN_LOG    append this process's id, a line a run request, to
//                        the file at this path (who ran which round)
// A run inverts planes 0 to 2 (Apply) or sends no pixels back (Analyze), in
// the shared file when its pixels lie there; a stop during the pause answers
// -128.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "contract/recorded_settings.h"
#include "host/protocol.h"

namespace {

bool ReadFd(void*, std::uint8_t* into, std::size_t n) {
  while (n > 0) {
    ssize_t got = read(0, into, n);
    if (got <= 0) return false;
    into += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool WriteFd(void*, const std::uint8_t* from, std::size_t n) {
  while (n > 0) {
    ssize_t put = write(1, from, n);
    if (put <= 0) return false;
    from += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// Waits up to ms for a stop frame on stdin; true when one came.
bool StopDuring(int ms) {
  pollfd p{0, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  HostRequest request;
  std::string error;
  ByteReader in{nullptr, ReadFd};
  return ReadRequest(in, &request, &error) == FrameStatus::kOk &&
         request.kind == RequestKind::kStop;
}

}  // namespace

int main() {
  const char* die = std::getenv("FAKE_HOST_DIE");
  const char* pause = std::getenv("FAKE_HOST_PAUSE_MS");
  const char* loadError = std::getenv("FAKE_HOST_LOAD_ERROR");
  const char* chosen = std::getenv("FAKE_HOST_CHOSEN_MODE");
  const bool noShare = std::getenv("FAKE_HOST_NO_SHARE") != nullptr;
  const char* runLog = std::getenv("FAKE_HOST_RUN_LOG");
  std::string sharedPaths[kSharedSlots];
  ByteReader in{nullptr, ReadFd};
  ByteWriter out{nullptr, WriteFd};
  if (die != nullptr && std::strcmp(die, "start") == 0) return 3;
  if (loadError != nullptr) {
    HostAnswer answer;
    answer.kind = RequestKind::kDescribe;
    answer.hostError = loadError;
    WriteAnswer(out, answer);
    return 1;
  }
  for (;;) {
    HostRequest request;
    std::string error;
    FrameStatus status = ReadRequest(in, &request, &error);
    if (status != FrameStatus::kOk) return status == FrameStatus::kEnd ? 0 : 2;
    if (request.kind == RequestKind::kQuit) return 0;
    if (request.kind == RequestKind::kStop) continue;
    HostAnswer answer;
    answer.kind = request.kind;
    if (request.kind == RequestKind::kDescribe) {
      answer.description.name = "the fake host's module";
    } else if (request.kind == RequestKind::kShare) {
      if (noShare) {
        answer.hostError = "the fake host shares nothing";
      } else {
        sharedPaths[request.sharedSlot] = request.sharedPath;
      }
    } else if (request.kind == RequestKind::kRun) {
      if (runLog != nullptr) {
        int log = open(runLog, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        std::string line = std::to_string(getpid()) + "\n";
        if (log >= 0 && write(log, line.data(), line.size()) < 0) return 5;
        if (log >= 0) close(log);
      }
      if (die != nullptr && std::strcmp(die, "run") == 0) {
        std::fputs("fake host: dying as asked\n", stderr);
        return 4;
      }
      if (die != nullptr && std::strcmp(die, "quietly") == 0) return 0;
      if (die != nullptr && std::strcmp(die, "main-thread") == 0) {
        std::thread([] {
          std::uint8_t byte;
          while (read(0, &byte, 1) > 0) {
          }
        }).detach();
        pthread_exit(nullptr);
      }
      bool stopped = pause != nullptr && StopDuring(std::atoi(pause));
      if (chosen != nullptr && std::strlen(chosen) == 4) {
        request.mode = MakeFourCharCode(chosen[0], chosen[1], chosen[2], chosen[3]);
      }
      answer.recordedMode = request.mode;
      if (stopped) {
        answer.result = -128;
        answer.resultText = "cancelled";
      } else if (request.mode != kModeAnalyze) {
        answer.width = request.width;
        answer.height = request.height;
        answer.planes = request.planes;
        std::uint8_t* pixels = nullptr;
        std::size_t bytes = std::size_t{request.width} * request.height * request.planes;
        void* view = MAP_FAILED;
        if (request.sharedSlot >= 0) {
          int fd = open(sharedPaths[request.sharedSlot].c_str(), O_RDWR | O_CLOEXEC);
          if (fd >= 0) view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
          if (fd >= 0) close(fd);
          if (view == MAP_FAILED) {
            answer.hostError = "the fake host cannot map its shared file";
            answer.planes = answer.width = answer.height = 0;
            bytes = 0;
          } else {
            pixels = static_cast<std::uint8_t*>(view);
            answer.pixelsInPlace = true;
          }
        } else {
          answer.pixels = request.pixels;
          pixels = answer.pixels.data();
        }
        for (std::size_t i = 0; i < bytes; ++i) {
          if (i % request.planes < 3) pixels[i] = static_cast<std::uint8_t>(255 - pixels[i]);
        }
        if (view != MAP_FAILED) munmap(view, bytes);
      }
    }
    if (!WriteAnswer(out, answer)) return 2;
  }
}
