// image_run_test.cpp - one image through the fake host as a batch runs it:
// the result written whole and nothing else left beside it, and the mode
// the user chose in a dialog reported rather than the one asked for.
#include "command/run/image_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "command/image/image_files.h"
#include "command/os/paths.h"
#include "contract/recorded_settings.h"
#include "tests/command/fixtures.h"

namespace {

class ImageRun : public WithImageFiles {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WithImageFiles::SetUp());
    vips::VImage::black(8, 6, vips::VImage::option()->set("bands", 3))
        .cast(VIPS_FORMAT_UCHAR)
        .pngsave((dir_ + "/in.png").c_str());
  }
  RunResult Run(const std::string& chosen, std::uint32_t mode) {
    HostProcess host;
    Outcome started = host.Start(FakeHost(chosen.empty() ? "" : "FAKE_HOST_CHOSEN_MODE=" + chosen));
    EXPECT_TRUE(started.done()) << started.failure();
    RunSettings settings;
    settings.mode = mode;
    settings.dialog = !chosen.empty();
    RunResult r = RunOnFile(&host, dir_ + "/in.png", dir_ + "/out.png", settings);
    host.Finish();
    return r;
  }
  int Entries() {
    std::string command = "test $(ls -A '" + dir_ + "' | wc -l) -eq ";
    for (int n = 0;; ++n) {
      if (std::system((command + std::to_string(n)).c_str()) == 0) return n;
      if (n > 10) return -1;
    }
  }
};

TEST_F(ImageRun, TheResultIsWrittenWhole) {
  RunResult r = Run("", kModeApply);
  ASSERT_EQ(r.status, RunStatus::kDone) << r.failure;
  vips::VImage out = vips::VImage::new_from_file((dir_ + "/out.png").c_str());
  EXPECT_EQ(out.max(), 255);  // the fake inverts
  EXPECT_EQ(Entries(), 2);    // in.png and out.png, no temporary file
}

TEST_F(ImageRun, TheModeChosenInTheDialogCounts) {
  RunResult analyzed = Run("mox2", kModeApply);
  EXPECT_EQ(analyzed.status, RunStatus::kOtherMode);
  EXPECT_EQ(analyzed.recordedMode, kModeAnalyze);
  EXPECT_NE(access((dir_ + "/out.png").c_str(), F_OK), 0) << "an Analyze wrote an output";

  RunResult all = Run("mox4", kModeApply);
  EXPECT_EQ(all.status, RunStatus::kDone);
  EXPECT_EQ(all.recordedMode, kModeApplyAll);
  EXPECT_EQ(access((dir_ + "/out.png").c_str(), F_OK), 0);
}

}  // namespace
