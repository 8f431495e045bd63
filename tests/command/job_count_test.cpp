// job_count_test.cpp - the default pool is sized from the batch's largest
// image wherever it stands in the batch.
#include "command/job_count.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "command/image_files.h"

namespace {

TEST(DefaultJobs, SizedFromTheLargestImageWhereverItStands) {
  std::string error;
  ASSERT_TRUE(InitImageFiles("job_count_test", &error)) << error;
  char pattern[] = "/tmp/orvane-job-count-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  auto make = [&](const char* name, int width, int height) {
    std::string path = dir + "/" + name;
    vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3))
        .cast(VIPS_FORMAT_UCHAR)
        .jpegsave(path.c_str());
    return path;
  };
  std::string small = make("small.jpg", 32, 32);
  std::string large = make("large.jpg", 6000, 4000);
  // More images than any bound, so the count is the bound's own.
  std::vector<Job> smallFirst(70, Job{large, "out"});
  smallFirst[0].input = small;
  std::vector<Job> largeFirst(70, Job{small, "out"});
  largeFirst[0].input = large;
  JobBounds bounds = EstimateBounds(6000, 4000, 4);
  int expected = std::min(bounds.byCores, bounds.byMemory);
  EXPECT_EQ(DefaultJobs(smallFirst), expected);
  EXPECT_EQ(DefaultJobs(largeFirst), expected);
  // Past the headers read one by one, the largest files stand for the batch.
  std::vector<Job> longBatch(2000, Job{small, "out"});
  longBatch[1234].input = large;
  EXPECT_EQ(DefaultJobs(longBatch), expected);
  std::string command = "rm -rf '" + dir + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
