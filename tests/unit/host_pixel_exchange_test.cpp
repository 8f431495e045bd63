// The host's pixel exchange, natively under the sanitizers: exactly the
// requested area and planes go out, the output comes back once, areas the
// image lacks are refused, a stop delivers nothing, and the record's
// callbacks serve only the run in hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/pixel_exchange.h"
#include "host/record_callbacks.h"

namespace {

class HostPixelExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    image.width = 6;
    image.height = 5;
    image.planes = 4;
    image.pixels.resize(6 * 5 * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      image.pixels[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    mask.resize(6 * 5);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>(i * 9);
  }
  void TearDown() override {
    DetachImage(&exchange);
    ReleaseExchangeBuffers(&exchange);
  }

  void Attach(bool withMask) {
    AttachImage(&exchange, &record, &image, withMask ? &mask : nullptr,
                StopTest{[](void* flag) { return *static_cast<bool*>(flag); }, &stop});
  }
  void Ask(HostRect rect, std::int16_t lo, std::int16_t hi) {
    record.inRect = record.outRect = record.maskRect = rect;
    record.inLoPlane = record.outLoPlane = lo;
    record.inHiPlane = record.outHiPlane = hi;
  }
  std::uint8_t At(int x, int y, int p) const {
    return image.pixels[(static_cast<std::size_t>(y) * 6 + x) * 4 + p];
  }

  Image image;
  SelectionMask mask;
  FilterRecord record{};
  PixelExchange exchange;
  bool stop = false;
};

TEST_F(HostPixelExchange, DeliversExactlyTheRequestedPlanesAndTakesTheOutputBackOnce) {
  Attach(true);
  Ask(HostRect{1, 2, 4, 5}, 1, 2);
  const Image before = image;
  ASSERT_EQ(DeliverRequest(&exchange), 0);
  ASSERT_EQ(record.inRowBytes, 3 * 2);
  ASSERT_EQ(record.maskRowBytes, 3);
  const auto* in = static_cast<const std::uint8_t*>(record.inData);
  const auto* m = static_cast<const std::uint8_t*>(record.maskData);
  auto* out = static_cast<std::uint8_t*>(record.outData);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(m[y * 3 + x], mask[static_cast<std::size_t>(y + 1) * 6 + x + 2]);
      for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(in[y * 6 + x * 2 + p], At(x + 2, y + 1, p + 1));
        EXPECT_EQ(out[y * 6 + x * 2 + p], At(x + 2, y + 1, p + 1)) << "output starts as the image";
      }
    }
  }
  std::memset(out, 0xAA, 3 * 6);
  EXPECT_EQ(image.pixels, before.pixels) << "nothing is taken back before the module is done";
  TakeOutputBack(&exchange);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      for (int p = 0; p < 4; ++p) {
        bool asked = y >= 1 && y < 4 && x >= 2 && x < 5 && (p == 1 || p == 2);
        std::size_t at = (static_cast<std::size_t>(y) * 6 + x) * 4 + p;
        ASSERT_EQ(image.pixels[at], asked ? 0xAA : before.pixels[at]) << x << "," << y << "," << p;
      }
    }
  }
  image.pixels[(1 * 6 + 2) * 4 + 1] = 1;
  TakeOutputBack(&exchange);
  EXPECT_EQ(At(2, 1, 1), 1) << "the output is taken back once";
  EXPECT_EQ(exchange.outputsTaken, 1);
  EXPECT_EQ(exchange.requests, 1);
}

TEST_F(HostPixelExchange, WholeRowsOfEveryPlaneBothWaysAreTheImagesOwnRows) {
  // Pixels that lie in memory shared with the command, as a batch hands them.
  std::vector<std::uint8_t> sharedPixels = image.pixels;
  image.pixels.clear();
  image.shared = sharedPixels.data();
  Attach(false);
  Ask(HostRect{2, 0, 4, 6}, 0, 3);
  ASSERT_EQ(DeliverRequest(&exchange), 0);
  EXPECT_EQ(record.inData, sharedPixels.data() + 2 * 24);
  EXPECT_EQ(record.outData, record.inData);
  EXPECT_EQ(record.outRowBytes, 24);
  static_cast<std::uint8_t*>(record.outData)[0] = 0x11;
  EXPECT_EQ(sharedPixels[2 * 24], 0x11);
  EXPECT_EQ(exchange.in.data, nullptr) << "no buffer beside the image";
  EXPECT_EQ(exchange.out.data, nullptr);
  // Input alone, as a count asks for it: the image's rows too.
  record.outRect = HostRect{};
  ASSERT_EQ(DeliverRequest(&exchange), 0);
  EXPECT_EQ(record.inData, sharedPixels.data() + 2 * 24);
  EXPECT_EQ(record.outData, nullptr);
  EXPECT_EQ(exchange.in.data, nullptr);
  // Both ways over different rows: copies, so writes do not change the input.
  Ask(HostRect{2, 0, 4, 6}, 0, 3);
  record.outRect = HostRect{3, 0, 5, 6};
  ASSERT_EQ(DeliverRequest(&exchange), 0);
  EXPECT_NE(record.inData, sharedPixels.data() + 2 * 24);
  EXPECT_NE(exchange.in.data, nullptr);
  TakeOutputBack(&exchange);
  // Fewer planes than the image has: copies, as before, over the shared rows.
  Ask(HostRect{0, 0, 5, 6}, 0, 2);
  ASSERT_EQ(DeliverRequest(&exchange), 0);
  EXPECT_EQ(exchange.outputsTaken, 2);
  EXPECT_NE(record.inData, record.outData);
  EXPECT_EQ(static_cast<const std::uint8_t*>(record.inData)[2 * 18], 0x11);
  static_cast<std::uint8_t*>(record.outData)[1] = 0x22;
  TakeOutputBack(&exchange);
  EXPECT_EQ(sharedPixels[1], 0x22);
  EXPECT_EQ(exchange.outputsTaken, 3);
}

TEST_F(HostPixelExchange, RefusesAreasAndPlanesTheImageDoesNotHave) {
  struct Case {
    HostRect rect;
    std::int16_t lo, hi;
  } cases[] = {
      {{0, 0, 6, 6}, 0, 2},   // one row too many
      {{0, 0, 5, 7}, 0, 2},   // one column too many
      {{-1, 0, 2, 2}, 0, 2},  // above the image
      {{3, 3, 1, 4}, 0, 2},   // upside down
      {{0, 0, 2, 2}, 0, 4},   // a plane the image lacks
      {{0, 0, 2, 2}, -1, 2},  // a plane below the first
      {{0, 0, 2, 2}, 2, 1},   // planes in the wrong order
  };
  Attach(true);
  for (const Case& c : cases) {
    Ask(c.rect, c.lo, c.hi);
    EXPECT_EQ(DeliverRequest(&exchange), kHostRequestOutsideImage);
    EXPECT_EQ(record.inData, nullptr);
    EXPECT_EQ(record.outData, nullptr);
    EXPECT_EQ(record.maskData, nullptr);
  }
}

TEST_F(HostPixelExchange, NoSelectionMeansNoMaskAndAStopDeliversNothing) {
  Attach(false);
  Ask(HostRect{0, 0, 5, 6}, 0, 3);
  ASSERT_EQ(DeliverRequest(&exchange), 0);
  EXPECT_NE(record.inData, nullptr);
  EXPECT_EQ(record.maskData, nullptr);
  stop = true;
  EXPECT_EQ(DeliverRequest(&exchange), -128);
  EXPECT_EQ(record.inData, nullptr);
  EXPECT_EQ(record.outData, nullptr);
  EXPECT_EQ(exchange.outputsTaken, 1) << "the earlier output still came back";
}

TEST_F(HostPixelExchange, TheRecordCallbacksServeOnlyTheRunInHand) {
  Attach(false);
  Ask(HostRect{0, 0, 1, 1}, 0, 2);
  EXPECT_EQ(RecordAdvanceState(), kHostRequestOutsideImage);
  EXPECT_EQ(RecordAbortTest(), 0);
  HostServices services;
  services.exchange = &exchange;
  BeginRecordCallbacks(&services);
  EXPECT_EQ(RecordAdvanceState(), 0);
  EXPECT_NE(record.inData, nullptr);
  EXPECT_EQ(RecordAbortTest(), 0);
  stop = true;
  EXPECT_EQ(RecordAbortTest(), 1);
  EndRecordCallbacks();
  EXPECT_EQ(RecordAbortTest(), 0);
  EXPECT_EQ(RecordAdvanceState(), kHostRequestOutsideImage);
}

}  // namespace
