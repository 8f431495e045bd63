// Any bytes as a stream of host protocol frames, read as requests and as
// answers. Every frame that reads must write again and read back the same;
// a stream that fails must say why; nothing is read past the input. The
// request queue takes the same bytes as the host's reader thread would.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/protocol.h"
#include "host/request_queue.h"

namespace {

bool Same(const HostRequest& a, const HostRequest& b) {
  return a.kind == b.kind && a.mode == b.mode && a.showDialog == b.showDialog &&
         a.width == b.width && a.height == b.height && a.planes == b.planes &&
         a.pixels == b.pixels && a.mask == b.mask && a.hasMask == b.hasMask &&
         a.sharedSlot == b.sharedSlot && a.sharedPath == b.sharedPath;
}

bool Same(const ModuleDescription& a, const ModuleDescription& b) {
  return a.module == b.module && a.name == b.name && a.category == b.category &&
         a.interfaceVersion == b.interfaceVersion && a.entryPoint == b.entryPoint &&
         a.statisticsFile == b.statisticsFile;
}

bool Same(const HostAnswer& a, const HostAnswer& b) {
  return a.kind == b.kind && a.result == b.result && a.selector == b.selector &&
         a.recordedMode == b.recordedMode && a.resultText == b.resultText &&
         a.hostError == b.hostError && Same(a.description, b.description) &&
         a.width == b.width && a.height == b.height && a.planes == b.planes &&
         a.pixels == b.pixels && a.pixelsInPlace == b.pixelsInPlace;
}

template <typename Frame>
void ReadAll(const std::uint8_t* data, std::size_t size,
             FrameStatus (*read)(const ByteReader&, Frame*, std::string*),
             bool (*write)(const ByteWriter&, const Frame&)) {
  MemoryStream in{std::vector<std::uint8_t>(data, data + size), 0};
  for (;;) {
    Frame frame;
    std::string error;
    FrameStatus status = read(MemoryReader(&in), &frame, &error);
    if (status == FrameStatus::kEnd) return;
    if (status == FrameStatus::kBroken) {
      if (error.empty()) std::abort();
      return;
    }
    MemoryStream out;
    if (!write(MemoryWriter(&out), frame)) std::abort();
    Frame again;
    if (read(MemoryReader(&out), &again, &error) != FrameStatus::kOk || !Same(frame, again) ||
        out.at != out.bytes.size()) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReadAll<HostRequest>(data, size, ReadRequest, WriteRequest);
  ReadAll<HostAnswer>(
      data, size,
      [](const ByteReader& in, HostAnswer* answer, std::string* error) {
        return ReadAnswer(in, answer, error);
      },
      WriteAnswer);

  MemoryStream in{std::vector<std::uint8_t>(data, data + size), 0};
  RequestQueue queue;
  ReadRequests(MemoryReader(&in), &queue);
  QueuedRequest next;
  std::string error;
  std::uint64_t lastRun = 0;
  while (TakeRequest(&queue, &next, &error) == NextRequest::kRequest) {
    if (next.request.kind == RequestKind::kStop || next.request.kind == RequestKind::kQuit) {
      std::abort();  // the queue hands out neither
    }
    if (next.run != 0) {
      if (next.run != lastRun + 1) std::abort();
      lastRun = next.run;
    }
  }
  return 0;
}
