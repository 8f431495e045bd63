// The real module in hosts that break the rules: null callbacks and services,
// null or short buffers, short handles, odd rectangles, deliveries that are
// not the request, failing requests, a dialog that cannot open, selectors out
// of order, too few planes. Every case must end without a crash or a read or
// write outside a buffer (the buffers and short handles end at an
// inaccessible page), with the image and the statistics file unchanged
// unless the run succeeded.
#include <gtest/gtest.h>

#include <functional>

#include "tests/wine/test_host.h"

using test_host::Host;
using test_host::kStatisticsPath;

namespace {

// A statistics file that some earlier Analyze left: the cases must keep it.
std::vector<std::uint8_t> GoodStatistics() {
  static std::vector<std::uint8_t> bytes;
  if (bytes.empty()) {
    Host host;
    EXPECT_TRUE(host.Load());
    host.Wire();
    host.SetImage(test_host::MakeImage(16, 24, 7));
    EXPECT_EQ(host.Run(kModeAnalyze), 0);
    bytes = test_host::ReadFileBytes(kStatisticsPath);
    EXPECT_EQ(bytes.size(), 4096u);
  }
  return bytes;
}

struct Case {
  const char* name;
  ModeCode mode;
  std::function<void(Host&)> spoil;
  bool succeeds;  // the run may change the image or the file
  std::int16_t code = 0;  // the result a failed run must end with; 0: any but 0
};

void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  std::vector<std::uint8_t> statistics = GoodStatistics();
  test_host::WriteFileBytes(kStatisticsPath, statistics);
  Host host;
  ASSERT_TRUE(host.Load());
  host.Wire();
  host.SetImage(test_host::MakeImage(12, 20, 3));
  c.spoil(host);
  std::vector<std::uint8_t> before = host.image.pixels;
  std::int16_t code = host.Run(c.mode);
  test_host::handlesShortBy = 0;
  if (!c.succeeds) {
    EXPECT_NE(code, 0);
    if (c.code != 0) EXPECT_EQ(code, c.code);
    EXPECT_EQ(host.image.pixels, before) << "the image changed";
    EXPECT_EQ(test_host::ReadFileBytes(kStatisticsPath), statistics) << "the file changed";
  } else {
    EXPECT_EQ(code, 0);
  }
}

}  // namespace

TEST(HostileHost, EveryCaseEndsCleanly) {
  const Case cases[] = {
      {"null abort test", kModeApply, [](Host& h) { h.record.abortProc = nullptr; }, true},
      {"null handle services", kModeApply, [](Host& h) { h.record.handleServices = nullptr; }, true},
      {"services without lock or unlock", kModeAnalyze,
       [](Host& h) {
         h.services.lockHandle = nullptr;
         h.services.unlockHandle = nullptr;
       },
       true},
      {"null buffers on success, analyze", kModeAnalyze,
       [](Host& h) { h.behaviour.nullBuffers = true; }, false},
      {"null buffers on success, apply", kModeApply,
       [](Host& h) { h.behaviour.nullBuffers = true; }, false},
      {"strides smaller than a row, analyze", kModeAnalyze,
       [](Host& h) { h.behaviour.strideShortBy = 1; }, false},
      {"strides smaller than a row, apply", kModeApply,
       [](Host& h) { h.behaviour.strideShortBy = 3; }, false},
      {"mask flag without a mask buffer", kModeAnalyze,
       [](Host& h) {
         h.image.mask.assign(static_cast<std::size_t>(h.image.rows) * h.image.columns, 255);
         h.record.haveMask = 1;
         h.behaviour.noMaskBuffer = true;
       },
       false},
      {"first request fails, analyze", kModeAnalyze,
       [](Host& h) { h.behaviour.failRequest = 1; }, false},
      {"first request fails, apply", kModeApply, [](Host& h) { h.behaviour.failRequest = 1; },
       false},
      {"second request fails, apply", kModeApply,
       [](Host& h) {
         h.behaviour.failRequest = 2;
         h.behaviour.failCode = -30000;
       },
       false},
      {"image size larger than the rectangle", kModeApply,
       [](Host& h) {
         h.record.imageRows = 3000;
         h.record.imageColumns = 3000;
       },
       true},
      {"filter rectangle away from the origin", kModeApply,
       [](Host& h) { h.record.filterRect = HostRect{2, 3, 10, 17}; }, true},
      {"host changes the plane range", kModeAnalyze,
       [](Host& h) { h.behaviour.changePlaneRange = true; }, false},
      {"fewer than three planes", kModeApply, [](Host& h) { h.record.planes = 1; }, false},
      // Answers of 0 that are not what was asked for.
      {"a row less delivered to the count, analyze", kModeAnalyze,
       [](Host& h) { h.behaviour.clipRequest = 1; }, false, kResultBadHostData},
      {"a row less delivered to the count, masked", kModeAnalyze,
       [](Host& h) {
         h.image.mask.assign(static_cast<std::size_t>(h.image.rows) * h.image.columns, 255);
         h.record.haveMask = 1;
         h.behaviour.clipRequest = 1;
       },
       false, kResultBadHostData},
      {"a row less delivered to the rewrite, apply", kModeApply,
       [](Host& h) { h.behaviour.clipRequest = 2; }, false, kResultBadHostData},
      {"filter rectangle moved during the request, analyze", kModeAnalyze,
       [](Host& h) { h.behaviour.moveFilterRect = true; }, false, kResultBadHostData},
      {"planes 5 to 7 delivered, analyze", kModeAnalyze,
       [](Host& h) { h.behaviour.planeShift = 5; }, false, kResultBadHostData},
      {"planes 5 to 7 delivered, apply", kModeApply,
       [](Host& h) { h.behaviour.planeShift = 5; }, false, kResultBadHostData},
      {"handles smaller than asked", kModeAnalyze,
       [](Host&) { test_host::handlesShortBy = 4; }, false, kResultOutOfMemory},
      {"dialog owner that is not a window", kModeAnalyze,
       [](Host& h) {
         h.descriptor.playInfo = 1;  // the host asks for the dialog
         h.platform.hwnd = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5EED0));
       },
       false, kResultNoDialog},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(HostileHost, NullAdvanceOrDisplayCallbackRunsNoPass) {
  for (int which = 0; which < 2; ++which) {
    std::vector<std::uint8_t> statistics = GoodStatistics();
    Host host;
    ASSERT_TRUE(host.Load());
    host.Wire();
    host.SetImage(test_host::MakeImage(8, 8, 1));
    if (which == 0) host.record.advanceState = nullptr;
    else host.record.displayPixels = nullptr;
    std::vector<std::uint8_t> before = host.image.pixels;
    EXPECT_EQ(host.Run(kModeAnalyze), 0);
    EXPECT_EQ(host.requests, 0);
    EXPECT_EQ(host.image.pixels, before);
    EXPECT_EQ(test_host::ReadFileBytes(kStatisticsPath), statistics);
  }
}

TEST(HostileHost, SelectorsOutOfOrder) {
  GoodStatistics();
  Host host;
  ASSERT_TRUE(host.Load());
  host.Wire();
  host.SetImage(test_host::MakeImage(6, 6, 2));
  EXPECT_EQ(host.Call(kSelectorContinue), 0) << "Continue before anything";
  EXPECT_EQ(host.Call(kSelectorFinish), 0) << "Finish before Start";
  host.SetMode(kModeApply);
  EXPECT_EQ(host.Call(kSelectorStart), 0) << "Start without Prepare";
  EXPECT_EQ(host.Call(kSelectorStart), 0) << "Start twice";
  EXPECT_EQ(host.Call(kSelectorContinue), 0);
  EXPECT_EQ(host.Call(kSelectorFinish), 0);
  EXPECT_EQ(host.Call(6), kResultBadSelector);
  EXPECT_EQ(test_host::handleCounts.locked, test_host::handleCounts.unlocked);
}
