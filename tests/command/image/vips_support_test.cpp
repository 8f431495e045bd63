// vips_support_test.cpp - a stop signal during a decode or a save ends it as
// stopped, never as a failure with libvips' words, and a save it cut short
// leaves nothing to keep. The stop is for the whole process, so each case
// runs in a child of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "command/image/image_files.h"
#include "command/os/output_files.h"
#include "command/os/signals.h"
#include "tests/command/fixtures.h"

namespace {

class ImageStop : public WithImageFiles {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_NO_FATAL_FAILURE(WithImageFiles::SetUp());
    vips::VImage::black(640, 480, vips::VImage::option()->set("bands", 3))
        .cast(VIPS_FORMAT_UCHAR)
        .pngsave((dir_ + "/in.png").c_str());
  }
  // The death test's child takes its own folder away before it exits.
  [[noreturn]] void ExitWith(int code) {
    RemoveScratchFolder();
    std::exit(code);
  }
};

TEST_F(ImageStop, ADecodeIsStopped) {
  EXPECT_EXIT(
      {
        RequestStopForTest(SIGINT);
        DecodedImage image;
        Outcome decoded = DecodeImage(dir_ + "/in.png", ColourValues::kInSrgb, &image);
        ExitWith(decoded.stopped() ? 0 : 10);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ImageStop, ASaveIsStoppedAndKeepsNothing) {
  EXPECT_EXIT(
      {
        DecodedImage image;
        if (!DecodeImage(dir_ + "/in.png", ColourValues::kInSrgb, &image).done()) ExitWith(10);
        RequestStopForTest(SIGTERM);
        TemporaryOutput temporary;
        std::string error;
        if (!temporary.Create(dir_ + "/out.png", &error)) ExitWith(11);
        std::vector<std::string> notes;
        Outcome saved = SaveResult(dir_ + "/out.png", &temporary, image, image.pixels.data(),
                                   SaveChoices{}, &notes);
        temporary.Discard();
        ExitWith(saved.stopped() && access((dir_ + "/out.png").c_str(), F_OK) != 0 ? 0 : 12);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
