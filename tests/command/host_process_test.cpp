// host_process_test.cpp - the command's side of the host protocol against a
// native fake host (fake_host.cpp): a run and its answer, a host that dies
// (its standard error then shown), a host that cannot load its module, and
// a stop signal in the middle of a run.
#include "command/host_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "command/signals.h"
#include "contract/recorded_settings.h"

extern char** environ;

namespace {

HostLaunch Fake(const std::string& setting = "") {
  HostLaunch launch;
  launch.argv = {ORVANE_FAKE_HOST};
  for (char** e = environ; *e != nullptr; ++e) launch.environment.push_back(*e);
  if (!setting.empty()) launch.environment.push_back(setting);
  return launch;
}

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
  std::string error;
  ASSERT_TRUE(host.Start(Fake(), &error)) << error;
  for (int round = 0; round < 3; ++round) {
    HostAnswer answer;
    ASSERT_EQ(host.Exchange(RunRequest(kModeApply), &answer, &error), ExchangeOutcome::kAnswered)
        << error;
    ASSERT_EQ(answer.pixels.size(), 24u);
    EXPECT_EQ(answer.pixels[1], 255 - 10);
    EXPECT_EQ(answer.pixels[3], 30);  // transparency is not the module's
    ASSERT_EQ(host.Exchange(RunRequest(kModeAnalyze), &answer, &error), ExchangeOutcome::kAnswered);
    EXPECT_TRUE(answer.pixels.empty());
  }
  host.Finish();
  EXPECT_FALSE(host.running());
}

TEST(HostProcess, ADeadHostIsSaidWithWhatItWrote) {
  HostProcess host;
  std::string error;
  ASSERT_TRUE(host.Start(Fake("FAKE_HOST_DIE=run"), &error));
  HostAnswer answer;
  EXPECT_EQ(host.Exchange(RunRequest(kModeApply), &answer, &error), ExchangeOutcome::kBroken);
  EXPECT_NE(error.find("exited with status 4"), std::string::npos) << error;
  EXPECT_NE(host.ErrorOutput().find("dying as asked"), std::string::npos);

  HostProcess early;
  ASSERT_TRUE(early.Start(Fake("FAKE_HOST_DIE=start"), &error));
  EXPECT_EQ(early.Exchange(RunRequest(kModeApply), &answer, &error), ExchangeOutcome::kBroken);
  EXPECT_NE(error.find("exited with status 3"), std::string::npos) << error;
}

TEST(HostProcess, AModuleThatDoesNotLoadIsAnAnswer) {
  HostProcess host;
  std::string error;
  ASSERT_TRUE(host.Start(Fake("FAKE_HOST_LOAD_ERROR=cannot load the filter module x"), &error));
  HostAnswer answer;
  ASSERT_EQ(host.Exchange(RunRequest(kModeApply), &answer, &error), ExchangeOutcome::kAnswered)
      << error;
  EXPECT_EQ(answer.kind, RequestKind::kDescribe);
  EXPECT_EQ(answer.hostError, "cannot load the filter module x");
}

TEST(HostProcess, NoSuchProgram) {
  HostProcess host;
  HostLaunch launch = Fake();
  launch.argv = {"/nonexistent/orvane-wine"};
  std::string error;
  EXPECT_FALSE(host.Start(launch, &error));
  EXPECT_NE(error.find("/nonexistent/orvane-wine"), std::string::npos) << error;
}

// The stop is for the whole process, so it runs in a child of its own.
TEST(HostProcessDeathTest, AStopEndsTheRunInHandThroughTheHost) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallStopHandlers();
        HostProcess host;
        std::string error;
        if (!host.Start(Fake("FAKE_HOST_PAUSE_MS=20000"), &error)) std::exit(10);
        HostAnswer answer;
        // The signal comes while the host pauses in its run.
        alarm(1);
        signal(SIGALRM, [](int) { raise(SIGTERM); });
        ExchangeOutcome outcome = host.Exchange(RunRequest(kModeApply), &answer, &error);
        host.Finish();
        std::exit(outcome == ExchangeOutcome::kStopped && StopExitCode() == 143 ? 0 : 11);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
