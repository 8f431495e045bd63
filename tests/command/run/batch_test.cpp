// batch_test.cpp - a batch through the fake host: every image comes back
// changed, whether its pixels lie in memory the host shares or go through
// the pipes, with slots reused across images of different sizes.
#include "command/run/batch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "command/image/image_files.h"
#include "command/wine/wine_prefix.h"
#include "tests/command/fixtures.h"

namespace {

class Batch : public WithImageFiles {
 protected:
  // A picture of its own for each index and size: a gradient, its planes
  // weighted by the index.
  std::string Picture(int i, int width, int height, int bands) {
    std::string path = dir_ + "/in-" + std::to_string(i) + ".png";
    vips::VImage xy = vips::VImage::xyz(width, height);
    vips::VImage grey = (xy[0] * 3 + xy[1] * 5 + i * 17) % 256;
    std::vector<vips::VImage> planes;
    for (int b = 0; b < bands; ++b) planes.push_back((grey + b * 40 + i) % 256);
    vips::VImage::bandjoin(planes).cast(VIPS_FORMAT_UCHAR).pngsave(path.c_str());
    return path;
  }
  void ExpectInverted(const std::string& in, const std::string& out) {
    DecodedImage before, after;
    Outcome decoded = DecodeImage(in, ColourValues::kInSrgb, &before);
    ASSERT_TRUE(decoded.done()) << decoded.failure();
    decoded = DecodeImage(out, ColourValues::kInSrgb, &after);
    ASSERT_TRUE(decoded.done()) << decoded.failure();
    ASSERT_EQ(before.pixels.size(), after.pixels.size()) << out;
    for (std::size_t k = 0; k < before.pixels.size(); ++k) {
      std::uint8_t want = k % before.planes < 3 ? 255 - before.pixels[k] : before.pixels[k];
      ASSERT_EQ(after.pixels[k], want) << out << " byte " << k;
    }
  }
};

TEST_F(Batch, EveryImageComesBackChangedThroughSharedMemoryOrThePipes) {
  const int sizes[][3] = {{40, 30, 3}, {64, 48, 4}, {17, 5, 3}, {64, 48, 3}, {3, 90, 4},
                          {40, 30, 3}, {70, 70, 3}};
  for (const char* setting : {"", "FAKE_HOST_NO_SHARE=1"}) {
    BatchPlan plan;
    for (int i = 0; i < 7; ++i) {
      std::string in = Picture(i, sizes[i][0], sizes[i][1], sizes[i][2]);
      plan.jobs.push_back(Job{in, dir_ + "/out-" + std::to_string(i) + ".png"});
    }
    plan.settings.mode = 0x6D6F7833;  // Apply
    plan.workers = 2;
    plan.launch = FakeHost(setting);
    BatchCounts counts = RunBatch(plan, nullptr);
    EXPECT_EQ(counts.done, 7u) << setting;
    for (const Job& job : plan.jobs) ExpectInverted(job.input, job.output);
  }
}

TEST_F(Batch, ImagesDecodedAlreadyAreNotDecodedAgain) {
  // The images in hand are other pictures than the files named: the outputs
  // show which ran. Those at places 0 and 2 are in hand (on two workers,
  // each takes one of them first), 1 and 3 are decoded in their turn.
  std::vector<std::string> named, inHand;
  for (int i = 0; i < 4; ++i) {
    named.push_back(Picture(i, 30, 20, 3));
    inHand.push_back(Picture(10 + i, 30, 20, 3));
  }
  std::vector<DecodedImage> decoded(3);
  for (int i : {0, 2}) {
    Outcome made = DecodeImage(inHand[i], ColourValues::kInSrgb, &decoded[i]);
    ASSERT_TRUE(made.done()) << made.failure();
  }
  BatchPlan plan;
  for (int i = 0; i < 4; ++i) {
    plan.jobs.push_back(Job{named[i], dir_ + "/out-" + std::to_string(i) + ".png"});
  }
  plan.settings.mode = 0x6D6F7833;
  plan.workers = 2;
  plan.launch = FakeHost("");
  plan.decoded = &decoded;
  EXPECT_EQ(RunBatch(plan, nullptr).done, 4u);
  ExpectInverted(inHand[0], dir_ + "/out-0.png");
  ExpectInverted(named[1], dir_ + "/out-1.png");
  ExpectInverted(inHand[2], dir_ + "/out-2.png");
  ExpectInverted(named[3], dir_ + "/out-3.png");
}

// Every host dies on its first image: the worker's one new host takes the
// next image and dies too, which ends the batch; the images after are not
// done, and that is no stop.
TEST_F(Batch, HostsThatKeepDyingEndTheBatchAfterOneNewHost) {
  BatchPlan plan;
  for (int i = 0; i < 5; ++i) {
    plan.jobs.push_back(Job{Picture(i, 8, 6, 3), dir_ + "/out-" + std::to_string(i) + ".png"});
  }
  plan.settings.mode = 0x6D6F7833;
  plan.workers = 1;
  plan.launch = FakeHost("FAKE_HOST_DIE=run");
  std::vector<BatchImage> each;
  BatchCounts counts = RunBatch(plan, nullptr, &each);
  EXPECT_EQ(counts.done, 0u);
  EXPECT_EQ(counts.failed, 2u);
  EXPECT_EQ(counts.notDone, 3u);
  EXPECT_FALSE(counts.stopped);
  // The images never taken have no entry.
  ASSERT_GE(each.size(), 2u);
  const std::string died = "the host program ended without answering (it exited with status 4)";
  EXPECT_EQ(each[0].result.failure,
            plan.jobs[0].input + ": " + died + "; a new host program takes the next image");
  EXPECT_EQ(each[1].result.failure,
            plan.jobs[1].input + ": " + died + "; the host programs keep ending, so the batch stops");
  for (std::size_t i = 2; i < each.size(); ++i) {
    EXPECT_EQ(each[i].result.status, RunStatus::kStopped) << i;
  }
  for (const Job& job : plan.jobs) EXPECT_NE(access(job.output.c_str(), F_OK), 0) << job.output;
}

TEST_F(Batch, AHostSharesASlotOnlyWhenItOpensItsFile) {
  std::string in = Picture(1, 20, 10, 3);
  for (bool shares : {true, false}) {
    HostProcess host;
    Outcome started = host.Start(FakeHost(shares ? "" : "FAKE_HOST_NO_SHARE=1"));
    ASSERT_TRUE(started.done()) << started.failure();
    PixelSlot slot;
    ASSERT_NE(slot.Reserve(600), nullptr);
    EXPECT_EQ(host.Share(slot), shares);
    EXPECT_EQ(host.SharedIndex(slot) >= 0, shares);
    EXPECT_LT(host.SharedIndex(PixelSlot()), 0) << "a slot never offered";
    ImageInHand hand;
    hand.slot = &slot;
    RunSettings settings;
    settings.mode = 0x6D6F7833;
    DecodeStep(&hand, in, settings);
    ASSERT_TRUE(hand.decoded) << hand.result.failure;
    EXPECT_EQ(hand.image.external, slot.data()) << "decoded straight into the slot";
    EXPECT_TRUE(hand.image.pixels.empty());
    HostStep(&hand, &host, in, settings);
    ASSERT_EQ(hand.result.status, RunStatus::kDone) << hand.result.failure;
    EXPECT_TRUE(hand.answer.pixelsInPlace) << "the answer comes back into the slot either way";
    EXPECT_EQ(ResultPixels(hand.image, hand.answer), slot.data());
    host.Finish();
  }
}

TEST_F(Batch, AModuleThatDidNotLoadIsStillSaidAfterASharedSlot) {
  HostProcess host;
  ASSERT_TRUE(host.Start(FakeHost("FAKE_HOST_LOAD_ERROR=cannot load the filter module x")).done());
  PixelSlot slot;
  ASSERT_NE(slot.Reserve(64), nullptr);
  EXPECT_FALSE(host.Share(slot));
  HostRequest run;
  run.kind = RequestKind::kRun;
  HostAnswer answer;
  Outcome answered = host.Exchange(run, &answer);
  ASSERT_TRUE(answered.done()) << answered.failure();
  EXPECT_EQ(answer.hostError, "cannot load the filter module x");
  host.Finish();
}

}  // namespace
