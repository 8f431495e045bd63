// test_host.h - a small, deliberately configurable host for the Wine tests
// that drive the real module: it loads Orvane.8bf, keeps a filter record, an
// RGB image and its mask, and delivers the requested rectangles (or, when
// told, less) in buffers that end right at an inaccessible page, so a read or
// write past a buffer's end stops the test program at once. Handles it is
// told to make short end at such a page too.
//
// Each hostile behaviour a test wants is a field of HostBehaviour.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "contract/host_interface.h"
#include "call/plugin_data.h"

namespace test_host {

// --- Buffers that end at a guard page --------------------------------------

struct GuardedBuffer {
  void* base = nullptr;
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

inline GuardedBuffer NewGuarded(std::size_t size) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  std::size_t page = info.dwPageSize;
  std::size_t body = (size + page - 1) / page * page;
  if (body == 0) body = page;
  GuardedBuffer b;
  b.base = VirtualAlloc(nullptr, body + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (b.base == nullptr) return b;
  DWORD old = 0;
  VirtualProtect(static_cast<std::uint8_t*>(b.base) + body, page, PAGE_NOACCESS, &old);
  b.data = static_cast<std::uint8_t*>(b.base) + (body - size);
  b.size = size;
  return b;
}

inline void FreeGuarded(GuardedBuffer& b) {
  if (b.base != nullptr) VirtualFree(b.base, 0, MEM_RELEASE);
  b = GuardedBuffer{};
}

// --- Handles -----------------------------------------------------------------

struct HandleCounts {
  int made = 0;
  int disposed = 0;
  int locked = 0;
  int unlocked = 0;
};
inline HandleCounts handleCounts;

// New handles are this many bytes smaller than asked for (and say so).
inline std::int32_t handlesShortBy = 0;

inline HostHandle NewHandle(std::int32_t size) {
  if (size < 0) return nullptr;
  // The handle's first word is the data address, its second the size, its
  // third the guarded block of a short handle.
  auto handle = static_cast<HostHandle>(std::calloc(3, sizeof(void*)));
  if (handlesShortBy > 0 && size > handlesShortBy) {
    size -= handlesShortBy;
    auto* guarded = new GuardedBuffer(NewGuarded(static_cast<std::size_t>(size)));
    std::memset(guarded->data, 0, guarded->size);
    *handle = guarded->data;
    handle[2] = guarded;
  } else {
    *handle = std::calloc(static_cast<std::size_t>(size) + 1, 1);
  }
  handle[1] = reinterpret_cast<void*>(static_cast<std::intptr_t>(size));
  ++handleCounts.made;
  return handle;
}
inline void DisposeHandle(HostHandle handle) {
  if (handle == nullptr) return;
  if (auto* guarded = static_cast<GuardedBuffer*>(handle[2])) {
    FreeGuarded(*guarded);
    delete guarded;
  } else {
    std::free(*handle);
  }
  std::free(handle);
  ++handleCounts.disposed;
}
inline std::int32_t GetHandleSize(HostHandle handle) {
  return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(handle[1]));
}
inline std::int16_t SetHandleSize(HostHandle, std::int32_t) { return -108; }
inline void* LockHandle(HostHandle handle, HostBoolean) {
  ++handleCounts.locked;
  return *handle;
}
inline void UnlockHandle(HostHandle) { ++handleCounts.unlocked; }
inline void RecoverSpace(std::int32_t) {}

// --- Scripting ---------------------------------------------------------------
//
// Suites that pass the module's test but record nothing: a run plays back
// silently (no dialog) with the mode the test put in the parameters.

inline DescriptorToken OpenNoReader(HostHandle, const FourCharCode*) { return nullptr; }
inline DescriptorToken OpenNoWriter() { return nullptr; }
template <typename... Args>
std::int16_t NotCalled(Args...) {
  return -1;
}

inline ReadDescriptorProcs SilentReading() {
  ReadDescriptorProcs p{0, 18, OpenNoReader, NotCalled, nullptr};
  p.getKey = [](DescriptorToken, FourCharCode*, FourCharCode*, std::int32_t*) -> HostBoolean {
    return 0;
  };
  p.getInteger = NotCalled;
  p.getFloat = NotCalled;
  p.getUnitFloat = NotCalled;
  p.getBoolean = NotCalled;
  p.getText = NotCalled;
  p.getAlias = NotCalled;
  p.getEnumerated = NotCalled;
  p.getClass = NotCalled;
  p.getSimpleReference = NotCalled;
  p.getObject = NotCalled;
  p.getCount = NotCalled;
  p.getString = NotCalled;
  p.getPinnedInteger = NotCalled;
  p.getPinnedFloat = NotCalled;
  p.getPinnedUnitFloat = NotCalled;
  return p;
}

inline WriteDescriptorProcs SilentWriting() {
  WriteDescriptorProcs p{0, 16, OpenNoWriter, NotCalled, nullptr};
  p.putInteger = NotCalled;
  p.putFloat = NotCalled;
  p.putUnitFloat = NotCalled;
  p.putBoolean = NotCalled;
  p.putText = NotCalled;
  p.putAlias = NotCalled;
  p.putEnumerated = NotCalled;
  p.putClass = NotCalled;
  p.putSimpleReference = NotCalled;
  p.putObject = NotCalled;
  p.putCount = NotCalled;
  p.putString = NotCalled;
  p.putScopedClass = NotCalled;
  p.putScopedObject = NotCalled;
  return p;
}

// --- The host ------------------------------------------------------------------

struct HostBehaviour {
  bool nullBuffers = false;          // answer 0 but deliver no buffers
  bool noMaskBuffer = false;         // say there is a mask, deliver none
  std::int32_t strideShortBy = 0;    // row strides this many bytes short of a row
  int failRequest = 0;               // the n-th request (1-based) answers failCode
  std::int16_t failCode = -108;
  bool changePlaneRange = false;     // hand back another plane range than asked for
  int clipRequest = 0;               // the n-th request (1-based) delivers a row less of
                                     // every area, in buffers sized for what it delivers
  bool moveFilterRect = false;       // the filter rectangle changes during a request
  std::int16_t planeShift = 0;       // delivered planes reported this much higher
};

struct Image {
  int rows = 0;
  int columns = 0;
  std::vector<std::uint8_t> pixels;  // RGB, interleaved
  std::vector<std::uint8_t> mask;    // one byte a pixel, empty: no selection
};

inline Image MakeImage(int rows, int columns, unsigned seed) {
  Image image;
  image.rows = rows;
  image.columns = columns;
  image.pixels.resize(static_cast<std::size_t>(rows) * columns * 3);
  std::uint32_t state = seed;
  for (auto& p : image.pixels) {
    state = state * 1664525u + 1013904223u;
    p = static_cast<std::uint8_t>(state >> 24);
  }
  return image;
}

struct Host;
inline Host* current = nullptr;

struct Host {
  HMODULE module = nullptr;
  EntryPointProc entry = nullptr;
  HandleServices services{1, 7, NewHandle, DisposeHandle, GetHandleSize, SetHandleSize,
                          LockHandle, UnlockHandle, RecoverSpace};
  PlatformData platform{nullptr};
  ReadDescriptorProcs reading = SilentReading();
  WriteDescriptorProcs writing = SilentWriting();
  DescriptorParameters descriptor{0, 0, 0, nullptr, &writing, &reading};
  FilterRecord record{};
  std::intptr_t data = 0;
  std::int16_t result = 0;
  Image image;
  HostBehaviour behaviour;
  int requests = 0;
  GuardedBuffer in, out, mask;
  HostRect deliveredOut{};
  int outBytesPerPixel = 0;

  bool Load() {
    const char* dist = std::getenv("ORVANE_DIST_WIN");
    std::string path = std::string(dist == nullptr ? "." : dist) + "\\Orvane.8bf";
    module = LoadLibraryA(path.c_str());
    if (module == nullptr) return false;
    entry = reinterpret_cast<EntryPointProc>(GetProcAddress(module, "ENTRYPOINT"));
    return entry != nullptr;
  }

  void SetImage(Image newImage) {
    image = std::move(newImage);
    record.imageRows = static_cast<std::int16_t>(image.rows);
    record.imageColumns = static_cast<std::int16_t>(image.columns);
    record.planes = 3;
    record.filterRect = HostRect{0, 0, record.imageRows, record.imageColumns};
    record.haveMask = image.mask.empty() ? 0 : 1;
  }

  void Wire() {
    record.handleServices = &services;
    record.platformData = &platform;
    record.advanceState = Advance;
    record.displayPixels = Display;
    record.abortProc = NoAbort;
    record.supportsAbsolutePlanes = 1;
    record.maxSpace = 1 << 30;
    record.descriptorParameters = &descriptor;
  }

  std::int16_t Call(std::int16_t selector) {
    current = this;
    entry(selector, &record, &data, &result);
    if (selector == kSelectorStart || selector == kSelectorContinue) TakeOutputBack();
    return result;
  }

  // A whole run as an editor drives it; answers Start's result (or the first
  // non-zero one).
  std::int16_t Run(ModeCode mode) {
    if (Call(kSelectorParameters) != 0) return result;
    SetMode(mode);
    if (Call(kSelectorPrepare) != 0) return result;
    std::int16_t started = Call(kSelectorStart);
    for (int i = 0; i < 100000 && started == 0 && !AllEmpty(); ++i) {
      if (Call(kSelectorContinue) != 0) break;
    }
    Call(kSelectorFinish);
    return started;
  }

  void SetMode(ModeCode mode) {
    if (record.parameters != nullptr && *record.parameters != nullptr) {
      static_cast<FilterParameters*>(*record.parameters)->mode = mode;
    }
  }

  bool AllEmpty() const {
    auto empty = [](const HostRect& r) { return r.top >= r.bottom || r.left >= r.right; };
    return empty(record.inRect) && empty(record.outRect) && empty(record.maskRect);
  }

  static HostBoolean NoAbort() { return 0; }
  static std::int16_t Display(const void*, const HostRect*, std::int32_t, std::int32_t, void*) {
    return 0;
  }

  static bool Inside(const HostRect& r, const Image& image) {
    return r.top >= 0 && r.left >= 0 && r.top <= r.bottom && r.left <= r.right &&
           r.bottom <= image.rows && r.right <= image.columns;
  }

  void TakeOutputBack() {
    if (out.data == nullptr || outBytesPerPixel < 3) return;
    const HostRect& r = deliveredOut;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const std::uint8_t* src =
            out.data + static_cast<std::size_t>(y - r.top) * record.outRowBytes +
            static_cast<std::size_t>(x - r.left) * outBytesPerPixel;
        std::memcpy(&image.pixels[(static_cast<std::size_t>(y) * image.columns + x) * 3], src, 3);
      }
    }
    FreeGuarded(out);
  }

  static std::int16_t Advance() { return current->Deliver(); }

  std::int16_t Deliver() {
    TakeOutputBack();
    FreeGuarded(in);
    FreeGuarded(mask);
    record.inData = record.outData = record.maskData = nullptr;
    ++requests;
    if (requests == behaviour.failRequest) return behaviour.failCode;
    const HostRect& ir = record.inRect;
    const HostRect& orr = record.outRect;
    const HostRect& mr = record.maskRect;
    if (!Inside(ir, image) || !Inside(orr, image) || !Inside(mr, image)) return -1;
    if (behaviour.nullBuffers) return 0;
    if (requests == behaviour.clipRequest) {
      for (HostRect* r : {&record.inRect, &record.outRect, &record.maskRect}) {
        if (r->bottom > r->top) --r->bottom;
      }
    }

    int inPlanes = record.inHiPlane - record.inLoPlane + 1;
    if (ir.bottom > ir.top && (record.inLoPlane < 0 || record.inHiPlane > 2 || inPlanes < 1))
      return -2;
    int inWidth = ir.right - ir.left;
    record.inRowBytes = inWidth * inPlanes - behaviour.strideShortBy;
    if (ir.bottom > ir.top && inWidth > 0) {
      in = NewGuarded(static_cast<std::size_t>(ir.bottom - ir.top) * record.inRowBytes);
      for (int y = ir.top; y < ir.bottom; ++y)
        for (int x = ir.left; x < ir.right; ++x)
          for (int p = 0; p < inPlanes; ++p) {
            std::size_t at = static_cast<std::size_t>(y - ir.top) * record.inRowBytes +
                             static_cast<std::size_t>(x - ir.left) * inPlanes + p;
            if (at < in.size)
              in.data[at] =
                  image.pixels[(static_cast<std::size_t>(y) * image.columns + x) * 3 +
                               record.inLoPlane + p];
          }
      record.inData = in.data;
    }
    int outPlanes = record.outHiPlane - record.outLoPlane + 1;
    int outWidth = orr.right - orr.left;
    if (orr.bottom > orr.top && outWidth > 0) {
      if (record.outLoPlane != 0 || record.outHiPlane != 2) return -2;
      record.outRowBytes = outWidth * outPlanes - behaviour.strideShortBy;
      out = NewGuarded(static_cast<std::size_t>(orr.bottom - orr.top) * record.outRowBytes);
      deliveredOut = orr;
      outBytesPerPixel = outPlanes;
      // The output starts as a copy of the image, as an editor hands it out.
      for (int y = orr.top; y < orr.bottom; ++y)
        for (int x = orr.left; x < orr.right; ++x) {
          std::size_t at = static_cast<std::size_t>(y - orr.top) * record.outRowBytes +
                           static_cast<std::size_t>(x - orr.left) * outPlanes;
          if (at + 3 <= out.size)
            std::memcpy(out.data + at,
                        &image.pixels[(static_cast<std::size_t>(y) * image.columns + x) * 3], 3);
        }
      record.outData = out.data;
    }
    if (!image.mask.empty() && mr.bottom > mr.top && !behaviour.noMaskBuffer) {
      int maskWidth = mr.right - mr.left;
      record.maskRowBytes = maskWidth - behaviour.strideShortBy;
      mask = NewGuarded(static_cast<std::size_t>(mr.bottom - mr.top) * record.maskRowBytes);
      for (int y = mr.top; y < mr.bottom; ++y)
        for (int x = mr.left; x < mr.right; ++x) {
          std::size_t at = static_cast<std::size_t>(y - mr.top) * record.maskRowBytes + (x - mr.left);
          if (at < mask.size) mask.data[at] = image.mask[static_cast<std::size_t>(y) * image.columns + x];
        }
      record.maskData = mask.data;
    }
    if (behaviour.changePlaneRange) {
      record.inLoPlane = 0;
      record.inHiPlane = 7;
    }
    record.inLoPlane = static_cast<std::int16_t>(record.inLoPlane + behaviour.planeShift);
    record.inHiPlane = static_cast<std::int16_t>(record.inHiPlane + behaviour.planeShift);
    if (orr.bottom > orr.top) {
      record.outLoPlane = static_cast<std::int16_t>(record.outLoPlane + behaviour.planeShift);
      record.outHiPlane = static_cast<std::int16_t>(record.outHiPlane + behaviour.planeShift);
    }
    if (behaviour.moveFilterRect) ++record.filterRect.top;
    return 0;
  }

  ~Host() {
    FreeGuarded(in);
    FreeGuarded(out);
    FreeGuarded(mask);
    if (module != nullptr) FreeLibrary(module);
  }
};

// --- The statistics file in the test's private prefix ----------------------------

constexpr const char* kStatisticsPath = "C:\\e11hh33";

inline std::vector<std::uint8_t> ReadFileBytes(const char* path) {
  std::vector<std::uint8_t> bytes;
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return bytes;
  std::uint8_t chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

inline void WriteFileBytes(const char* path, const std::vector<std::uint8_t>& bytes) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace test_host
