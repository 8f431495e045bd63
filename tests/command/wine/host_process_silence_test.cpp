// host_process_silence_test.cpp - a host that says nothing for far longer than the
// module's pause is ended as a dead one, and one that answers in time, or
// shows the dialog, is waited for; the limit shortened as tests may.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "command/wine/host_process.h"
#include "contract/recorded_settings.h"

extern char** environ;

namespace {

HostLaunch FakePausing(int milliseconds) {
  HostLaunch launch;
  launch.argv = {ORVANE_FAKE_HOST};
  for (char** e = environ; *e != nullptr; ++e) launch.environment.push_back(*e);
  launch.environment.push_back("FAKE_HOST_PAUSE_MS=" + std::to_string(milliseconds));
  return launch;
}

HostRequest RunAsking(bool dialog) {
  HostRequest r;
  r.kind = RequestKind::kRun;
  r.mode = kModeApply;
  r.width = 2;
  r.height = 1;
  r.planes = 3;
  r.showDialog = dialog;
  r.pixels.assign(6, 7);
  return r;
}

TEST(HostSilence, ASilentHostIsEndedAndAPausingOneWaitedFor) {
  ASSERT_EQ(setenv(kSilenceLimitVariable, "1", 1), 0);
  const struct {
    int pauseMs;
    bool dialog;
    bool answers;
  } cases[] = {
      {300, false, true},   // within the limit
      {4000, false, false}, // silent past it
      {1800, true, true},   // a dialog takes the user's time
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("pause " + std::to_string(c.pauseMs) + (c.dialog ? " with the dialog" : ""));
    HostProcess host;
    ASSERT_TRUE(host.Start(FakePausing(c.pauseMs)).done());
    HostAnswer answer;
    auto started = std::chrono::steady_clock::now();
    Outcome run = host.Exchange(RunAsking(c.dialog), &answer);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (c.answers) {
      EXPECT_TRUE(run.done()) << run.failure();
      EXPECT_TRUE(host.running());
    } else {
      EXPECT_EQ(run.failure(), "the host program gave no answer for 1 s (stopped or stuck); it was ended");
      EXPECT_FALSE(host.running());
      EXPECT_LT(took, 3.5);
    }
    host.Finish();
  }
  unsetenv(kSilenceLimitVariable);
}

}  // namespace
