// host_process_test.cpp - the command's side of the host protocol against a
// native fake host (fake_host.cpp): a run and its answer, a host that dies
// (its standard error then shown), a host that cannot load its module, and
// a stop signal in the middle of a run.
#include "command/wine/host_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "command/os/signals.h"
#include "command/wine/pixel_slot.h"
#include "contract/recorded_settings.h"
#include "tests/command/fixtures.h"

namespace {

HostRequest RunRequest(std::uint32_t mode) {
  HostRequest r;
  r.kind = RequestKind::kRun;
  r.mode = mode;
  r.width = 3;
  r.height = 2;
  r.planes = 4;
  for (int i = 0; i < 24; ++i) r.pixels.push_back(static_cast<std::uint8_t>(i * 10));
  return r;
}

TEST(HostProcess, OneHostServesManyRuns) {
  HostProcess host;
  Outcome started = host.Start(FakeHost());
  ASSERT_TRUE(started.done()) << started.failure();
  for (int round = 0; round < 3; ++round) {
    HostAnswer answer;
    Outcome run = host.Exchange(RunRequest(kModeApply), &answer);
    ASSERT_TRUE(run.done()) << run.failure();
    ASSERT_EQ(answer.pixels.size(), 24u);
    EXPECT_EQ(answer.pixels[1], 255 - 10);
    EXPECT_EQ(answer.pixels[3], 30);  // transparency is not the module's
    ASSERT_TRUE(host.Exchange(RunRequest(kModeAnalyze), &answer).done());
    EXPECT_TRUE(answer.pixels.empty());
  }
  host.Finish();
  EXPECT_FALSE(host.running());
}

// However the host ends, the exchange ends with one line that says so; a
// status that tells nothing (0) is not said.
TEST(HostProcess, ADeadHostIsSaidWithWhatItWrote) {
  const struct {
    const char* setting;
    const char* says;
  } cases[] = {
      {"FAKE_HOST_DIE=run", "the host program ended without answering (it exited with status 4)"},
      {"FAKE_HOST_DIE=start", "the host program ended without answering (it exited with status 3)"},
      {"FAKE_HOST_DIE=quietly", "the host program ended without answering"},
  };
  for (const auto& c : cases) {
    HostProcess host;
    ASSERT_TRUE(host.Start(FakeHost(c.setting)).done());
    HostAnswer answer;
    Outcome died = host.Exchange(RunRequest(kModeApply), &answer);
    EXPECT_TRUE(died.failed()) << c.setting;
    EXPECT_EQ(died.failure(), c.says) << c.setting;
    EXPECT_FALSE(host.running()) << c.setting;
  }
  HostProcess host;
  ASSERT_TRUE(host.Start(FakeHost("FAKE_HOST_DIE=run")).done());
  HostAnswer answer;
  EXPECT_TRUE(host.Exchange(RunRequest(kModeApply), &answer).failed());
  EXPECT_NE(host.ErrorOutput().find("dying as asked"), std::string::npos);
}

// A host whose main thread ended while a thread of its own still waits on
// its input (Wine's, when the wineserver is killed) never ends by itself:
// the exchange must not wait for it. An alarm ends the child that would.
TEST(HostProcessDeathTest, AHostWhoseMainThreadEndedIsNotWaitedFor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(20);
        HostProcess host;
        if (!host.Start(FakeHost("FAKE_HOST_DIE=main-thread")).done()) std::exit(10);
        HostAnswer answer;
        Outcome outcome = host.Exchange(RunRequest(kModeApply), &answer);
        bool said = outcome.failure() == "the host program ended without answering";
        bool gone = !host.running();
        host.Finish();
        std::exit(said && gone ? 0 : 11);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(HostProcess, AModuleThatDoesNotLoadIsAnAnswer) {
  HostProcess host;
  ASSERT_TRUE(host.Start(FakeHost("FAKE_HOST_LOAD_ERROR=cannot load the filter module x")).done());
  HostAnswer answer;
  Outcome answered = host.Exchange(RunRequest(kModeApply), &answer);
  ASSERT_TRUE(answered.done()) << answered.failure();
  EXPECT_EQ(answer.kind, RequestKind::kDescribe);
  EXPECT_EQ(answer.hostError, "cannot load the filter module x");
}

TEST(HostProcess, NoSuchProgram) {
  HostProcess host;
  HostLaunch launch = FakeHost();
  launch.argv = {"/nonexistent/orvane-wine"};
  Outcome started = host.Start(launch);
  EXPECT_TRUE(started.failed());
  EXPECT_NE(started.failure().find("/nonexistent/orvane-wine"), std::string::npos)
      << started.failure();
}

// A host keeps a few files; more slots than that pass through its places,
// and each run must land in the slot it names, never in one it held before.
TEST(HostProcess, SlotsMoreThanTheHostHoldsEachRunInTheirOwnPixels) {
  HostProcess host;
  ASSERT_TRUE(host.Start(FakeHost()).done());
  constexpr int kSlotsUsed = static_cast<int>(kSharedSlots) + 2;
  PixelSlot slots[kSlotsUsed];
  for (int k = 0; k < kSlotsUsed; ++k) {
    std::uint8_t* at = slots[k].Reserve(6);
    ASSERT_NE(at, nullptr);
    for (int i = 0; i < 6; ++i) at[i] = static_cast<std::uint8_t>(10 * k + i);
  }
  // Twice round, so every slot comes back after others took its place.
  for (int turn = 0; turn < 2 * kSlotsUsed; ++turn) {
    const int k = (turn * 3) % kSlotsUsed;
    ASSERT_TRUE(host.Share(slots[k])) << turn;
    ASSERT_GE(host.SharedIndex(slots[k]), 0);
    HostRequest run = RunRequest(kModeApply);
    run.width = 2;
    run.height = 1;
    run.planes = 3;
    run.pixels.clear();  // they lie in the slot
    run.sharedSlot = host.SharedIndex(slots[k]);
    HostAnswer answer;
    ASSERT_TRUE(host.Exchange(run, &answer).done()) << turn;
    EXPECT_TRUE(answer.pixelsInPlace) << turn;
    // Inverted in its own slot, and in no other: each slot has been run on
    // as often as its turns so far (an odd count leaves it inverted).
    for (int j = 0; j < kSlotsUsed; ++j) {
      int ranOnJ = 0;
      for (int t = 0; t <= turn; ++t) ranOnJ += (t * 3) % kSlotsUsed == j ? 1 : 0;
      for (int i = 0; i < 6; ++i) {
        const int stored = 10 * j + i;
        EXPECT_EQ(slots[j].data()[i], ranOnJ % 2 == 1 ? 255 - stored : stored)
            << "turn " << turn << " slot " << j << " byte " << i;
      }
    }
  }
  EXPECT_LT(host.SharedIndex(PixelSlot()), 0) << "a slot never offered";
  host.Finish();
}

// The stop is for the whole process, so it runs in a child of its own.
TEST(HostProcessDeathTest, AStopEndsTheRunInHandThroughTheHost) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallStopHandlers();
        HostProcess host;
        if (!host.Start(FakeHost("FAKE_HOST_PAUSE_MS=20000")).done()) std::exit(10);
        HostAnswer answer;
        // The signal comes while the host pauses in its run.
        alarm(1);
        signal(SIGALRM, [](int) { raise(SIGTERM); });
        Outcome outcome = host.Exchange(RunRequest(kModeApply), &answer);
        host.Finish();
        std::exit(outcome.stopped() && StopExitCode() == 143 ? 0 : 11);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
