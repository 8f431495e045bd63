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
  Outcome started = host.Start(Fake());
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

TEST(HostProcess, ADeadHostIsSaidWithWhatItWrote) {
  HostProcess host;
  ASSERT_TRUE(host.Start(Fake("FAKE_HOST_DIE=run")).done());
  HostAnswer answer;
  Outcome died = host.Exchange(RunRequest(kModeApply), &answer);
  EXPECT_TRUE(died.failed());
  EXPECT_NE(died.failure().find("exited with status 4"), std::string::npos) << died.failure();
  EXPECT_NE(host.ErrorOutput().find("dying as asked"), std::string::npos);

  HostProcess early;
  ASSERT_TRUE(early.Start(Fake("FAKE_HOST_DIE=start")).done());
  Outcome diedEarly = early.Exchange(RunRequest(kModeApply), &answer);
  EXPECT_TRUE(diedEarly.failed());
  EXPECT_NE(diedEarly.failure().find("exited with status 3"), std::string::npos)
      << diedEarly.failure();
}

TEST(HostProcess, AModuleThatDoesNotLoadIsAnAnswer) {
  HostProcess host;
  ASSERT_TRUE(host.Start(Fake("FAKE_HOST_LOAD_ERROR=cannot load the filter module x")).done());
  HostAnswer answer;
  Outcome answered = host.Exchange(RunRequest(kModeApply), &answer);
  ASSERT_TRUE(answered.done()) << answered.failure();
  EXPECT_EQ(answer.kind, RequestKind::kDescribe);
  EXPECT_EQ(answer.hostError, "cannot load the filter module x");
}

TEST(HostProcess, NoSuchProgram) {
  HostProcess host;
  HostLaunch launch = Fake();
  launch.argv = {"/nonexistent/orvane-wine"};
  Outcome started = host.Start(launch);
  EXPECT_TRUE(started.failed());
  EXPECT_NE(started.failure().find("/nonexistent/orvane-wine"), std::string::npos)
      << started.failure();
}

// The stop is for the whole process, so it runs in a child of its own.
TEST(HostProcessDeathTest, AStopEndsTheRunInHandThroughTheHost) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallStopHandlers();
        HostProcess host;
        if (!host.Start(Fake("FAKE_HOST_PAUSE_MS=20000")).done()) std::exit(10);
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
