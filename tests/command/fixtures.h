// fixtures.h - what the command's unit tests stand on: a folder of each
// case's own for the real files it makes, libvips started for the suites
// that decode and save images, and the fake host (fake_host.cpp) started as
// a batch starts the real one.
#ifndef ORVANE_TESTS_COMMAND_FIXTURES_H
#define ORVANE_TESTS_COMMAND_FIXTURES_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "command/image/image_files.h"
#include "command/wine/host_process.h"

extern char** environ;

// A folder under /tmp for each case, named after its suite and made afresh,
// so the trees that run these tests at the same time never share one; taken
// away after the case.
class InScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::string("/tmp/orvane-") +
                          ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
                          "-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr) << pattern;
    dir_ = pattern;
  }
  void TearDown() override { RemoveScratchFolder(); }
  // A death test's child runs SetUp again and so makes a folder of its own,
  // which it must take away itself: it exits before any TearDown.
  void RemoveScratchFolder() {
    if (dir_.empty()) return;
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

// A scratch folder for each case, and libvips started once for the suite as
// the command starts it (its cache off, its warnings caught).
class WithImageFiles : public InScratchFolder {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(InitImageFiles("orvane_command_tests", &error)) << error;
  }
};

// The fake host with this process's environment, and SETTING (one of
// fake_host.cpp's NAME=VALUE) added when given.
inline HostLaunch FakeHost(const std::string& setting = "") {
  HostLaunch launch;
  launch.argv = {ORVANE_FAKE_HOST};
  for (char** e = environ; *e != nullptr; ++e) launch.environment.push_back(*e);
  if (!setting.empty()) launch.environment.push_back(setting);
  return launch;
}

#endif  // ORVANE_TESTS_COMMAND_FIXTURES_H
