// stats_fake_host.h - a small host for driving the statistics passes natively.
//
// FakeHost owns an RGB image (and optionally a selection mask) and answers the
// advance-state callback the way a host does: it delivers exactly the
// requested rectangles into buffers of its own, rows a chosen stride apart,
// each buffer no longer than the last row needs, so that any read or write
// past the rectangle trips the address sanitizer. A host told to deliver
// other rectangles (clipped, say) sizes its buffers for those instead, as a
// real one would. Output is taken back into
// the image when the pass has ended with a result of 0, as a host would.
//
// StatsTest gives every test a private statistics path in a fresh temporary
// folder and a fake clock that moves only when the pass pauses.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform_test_hooks.h"
#include "call/plugin_data.h"

struct FakeClock {
  std::int64_t milliseconds = 0;
  std::int64_t pauseMilliseconds = 250;
  int pauses = 0;
  std::function<void()> onPause;  // runs inside every pause of a wait

  static std::int64_t Seconds(void* context) {
    return static_cast<FakeClock*>(context)->milliseconds / 1000;
  }
  static void Pause(void* context) {
    auto* clock = static_cast<FakeClock*>(context);
    clock->milliseconds += clock->pauseMilliseconds;
    ++clock->pauses;
    if (clock->onPause) clock->onPause();
  }
};

struct FakeHost {
  std::int16_t rows = 0;
  std::int16_t columns = 0;
  std::vector<std::uint8_t> image;  // rows x columns x 3
  std::vector<std::uint8_t> mask;   // rows x columns, or empty: no selection
  std::int32_t rowPadding = 7;      // bytes between delivered rows beyond the pixels
  std::int16_t answer = 0;          // what advance-state answers...
  int answerFrom = 1;               // ...from this request on (counted from 1); 0 before
  std::function<void(FilterRecord&)> tamper;  // changes the record after a delivery
  std::function<void(FilterRecord&)> deliverInstead;  // changes the rectangles it delivers
  FakeClock* clock = nullptr;

  int requests = 0;
  std::vector<std::int64_t> requestSeconds;  // clock reading at each request

  std::vector<std::uint8_t> inBuffer, outBuffer, maskBuffer;
  FilterRecord record{};
  std::int16_t result = 0;
  PluginData data{&result, &record};

  static FakeHost*& Current() {
    static FakeHost* current = nullptr;
    return current;
  }

  FakeHost(std::int16_t r, std::int16_t c) : rows(r), columns(c), image(r * c * 3) {
    record.imageRows = r;
    record.imageColumns = c;
    record.planes = 3;
    record.filterRect = HostRect{0, 0, r, c};
    record.advanceState = &FakeHost::AdvanceState;
    Current() = this;
  }
  ~FakeHost() { Current() = nullptr; }

  void SetPixel(int y, int x, std::uint8_t p0, std::uint8_t p1, std::uint8_t p2) {
    std::uint8_t* p = &image[(y * columns + x) * 3];
    p[0] = p0;
    p[1] = p1;
    p[2] = p2;
  }
  void SetMask(std::vector<std::uint8_t> bytes) {
    mask = std::move(bytes);
    record.haveMask = 1;
  }

  // Takes the output of the last request into the image when the pass
  // succeeded; call after the pass.
  void TakeOutput() {
    if (result != 0 || outBuffer.empty()) return;
    CopyArea(lastOut, outBuffer, lastOutStride, /*toImage=*/true);
  }

 private:
  HostRect lastOut{};
  std::int32_t lastOutStride = 0;

  static std::int32_t Rows(const HostRect& r) { return r.bottom - r.top; }
  static std::int32_t Columns(const HostRect& r) { return r.right - r.left; }

  std::vector<std::uint8_t> TightBuffer(const HostRect& r, std::int32_t pixelBytes,
                                        std::int32_t* stride) const {
    *stride = Columns(r) * pixelBytes + rowPadding;
    if (Rows(r) <= 0 || Columns(r) <= 0) return {};
    return std::vector<std::uint8_t>((Rows(r) - 1) * *stride + Columns(r) * pixelBytes, 0xEE);
  }

  void CopyArea(const HostRect& r, std::vector<std::uint8_t>& buffer, std::int32_t stride,
                bool toImage) {
    for (int y = 0; y < Rows(r); ++y) {
      for (int x = 0; x < Columns(r) * 3; ++x) {
        std::uint8_t& pixel = image[((r.top + y) * columns + r.left) * 3 + x];
        std::uint8_t& held = buffer[y * stride + x];
        if (toImage) {
          pixel = held;
        } else {
          held = pixel;
        }
      }
    }
  }

  static std::int16_t AdvanceState() {
    FakeHost& host = *Current();
    ++host.requests;
    if (host.clock != nullptr) host.requestSeconds.push_back(FakeClock::Seconds(host.clock));
    FilterRecord& rec = host.record;
    rec.inData = rec.outData = rec.maskData = nullptr;
    if (host.answer != 0 && host.requests >= host.answerFrom) return host.answer;
    if (host.deliverInstead) host.deliverInstead(rec);

    host.inBuffer = host.TightBuffer(rec.inRect, 3, &rec.inRowBytes);
    host.CopyArea(rec.inRect, host.inBuffer, rec.inRowBytes, false);
    rec.inData = host.inBuffer.empty() ? nullptr : host.inBuffer.data();

    host.outBuffer = host.TightBuffer(rec.outRect, 3, &rec.outRowBytes);
    rec.outData = host.outBuffer.empty() ? nullptr : host.outBuffer.data();
    host.lastOut = rec.outRect;
    host.lastOutStride = rec.outRowBytes;

    if (!host.mask.empty()) {
      host.maskBuffer = host.TightBuffer(rec.maskRect, 1, &rec.maskRowBytes);
      for (int y = 0; y < Rows(rec.maskRect); ++y) {
        for (int x = 0; x < Columns(rec.maskRect); ++x) {
          host.maskBuffer[y * rec.maskRowBytes + x] =
              host.mask[(rec.maskRect.top + y) * host.columns + rec.maskRect.left + x];
        }
      }
      rec.maskData = host.maskBuffer.data();
    }
    if (host.tamper) host.tamper(rec);
    return 0;
  }
};

class StatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvane-stats-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    path = folder + "/e11hh33";
    PlatformSetStatisticsPath(path.c_str());
    clockSource = ClockSource{&FakeClock::Seconds, &FakeClock::Pause, &clock};
    clock.milliseconds = 1700000000LL * 1000;
    PlatformSetClockSource(&clockSource);
  }
  void TearDown() override {
    PlatformSetClockSource(nullptr);
    PlatformSetStatisticsPath(nullptr);
    std::filesystem::remove_all(folder);
  }

  std::vector<std::uint8_t> FileBytes() const { return FileBytesAt(path); }
  static std::vector<std::uint8_t> FileBytesAt(const std::string& at) {
    // Reading a FIFO would wait for a writer.
    if (!std::filesystem::is_regular_file(at)) return {};
    std::ifstream in(at, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFile(const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::string folder;
  std::string path;
  FakeClock clock;
  ClockSource clockSource{};
};
