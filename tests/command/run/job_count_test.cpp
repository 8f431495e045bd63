// job_count_test.cpp - the default number of workers on machines unlike
// this one: which bound decides, and that it stays sensible; and the pool
// sized from the batch's largest image wherever it stands in the batch.
#include "command/run/job_count.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "command/image/image_files.h"
#include "tests/command/fixtures.h"

namespace {

constexpr std::uint64_t kGiB = 1ull << 30;

TEST(JobCount, EachMachineGetsTheLowestOfItsBounds) {
  struct Case {
    const char* what;
    Machine machine;
    std::uint32_t width, height, planes;
    int least, most;  // the sensible range
    int JobBounds::*decides;
  };
  const Case cases[] = {
      // Two cores keep about two dozen workers busy; memory is plenty.
      {"2 cores, 24 GB, 12 MP", {2, 24 * kGiB, 1024, 0}, 4000, 3000, 3, 15, 40,
       &JobBounds::byCores},
      // Sixty-four cores would keep hundreds busy: the wineserver decides.
      {"64 cores, 256 GB, 12 MP", {64, 256 * kGiB, 1u << 20, 0}, 4000, 3000, 3, 100, 400,
       &JobBounds::byWineserver},
      {"64 cores, 24 GB, 12 MP", {64, 24 * kGiB, 1u << 20, 0}, 4000, 3000, 3, 60, 300,
       &JobBounds::byMemory},
      // A default descriptor limit of 1024, had it not been raised.
      {"64 cores, 256 GB, 1024 descriptors", {64, 256 * kGiB, 1024, 0}, 4000, 3000, 3, 50, 90,
       &JobBounds::byFiles},
      {"64 cores, a limit of 512 processes", {64, 256 * kGiB, 0, 512}, 4000, 3000, 3, 10, 30,
       &JobBounds::byProcesses},
      // 100 megapixels with transparency in 4 GB: a handful.
      {"8 cores, 4 GB, 100 MP RGBA", {8, 4 * kGiB, 0, 0}, 10000, 10000, 4, 1, 6,
       &JobBounds::byMemory},
      // Less memory than one worker needs: still one.
      {"1 core, 1 GB", {1, kGiB, 0, 0}, 10000, 10000, 4, 1, 1, &JobBounds::byMemory},
  };
  for (const Case& c : cases) {
    JobBounds b = EstimateBounds(c.machine, c.width, c.height, c.planes);
    EXPECT_GE(b.jobs, c.least) << c.what;
    EXPECT_LE(b.jobs, c.most) << c.what;
    EXPECT_EQ(b.jobs, b.*c.decides) << c.what;
    EXPECT_EQ(b.jobs, std::min({b.byCores, b.byMemory, b.byFiles, b.byProcesses, b.byWineserver}))
        << c.what;
  }
}

TEST(JobCount, AWorkerHoldsItsImageAndHalfOfOneMoreAndTheMemoryKeepsAReserve) {
  Machine m{15, 20 * kGiB, 0, 0};
  JobBounds rgb = EstimateBounds(m, 4000, 3000, 3);
  JobBounds rgba = EstimateBounds(m, 4000, 3000, 4);
  // A byte more a pixel, for three images every two workers.
  EXPECT_NEAR(static_cast<double>(rgba.bytesPerWorker - rgb.bytesPerWorker), 1.5 * 4000 * 3000,
              1.0);
  // The batch's pool holds as many slots as the memory was counted for.
  for (int workers : {1, 2, 3, 177}) {
    EXPECT_EQ(SlotsFor(workers), static_cast<std::size_t>(workers + (workers + 1) / 2)) << workers;
  }
  EXPECT_GE(rgb.reservedBytes, 2 * kGiB);
  EXPECT_LE(static_cast<std::uint64_t>(rgb.byMemory) * rgb.bytesPerWorker,
            m.availableBytes - rgb.reservedBytes);
  // A tiny image costs a floor of CPU, never a division by nothing.
  JobBounds tiny = EstimateBounds(m, 1, 1, 3);
  EXPECT_GT(tiny.cpuSecondsPerImage, 0);
  EXPECT_GE(tiny.jobs, 1);
}

// A batch's rounds: its images over its workers, each running one image a
// round. Workers past the cores' bound are taken only to end a round sooner,
// and only as far as every other bound and a little past the cores' allow.
TEST(JobCount, TakesAFewMoreWorkersWhereThatSavesARound) {
  JobBounds b;
  b.byCores = 223;
  b.byMemory = 240;
  b.byFiles = b.byProcesses = b.byWineserver = 1000;
  b.jobs = 223;
  const struct {
    std::size_t images;
    int want;
  } cases[] = {
      {100, 223},  // one round already
      {480, 240},  // three rounds of 223, two of 240
      {700, 234},  // four rounds of 223, three of 234
      {300, 223},  // one round would take 300, past the memory's bound
      {2000, 223},  // nine rounds of 223; eight would take 250
  };
  for (const auto& c : cases) EXPECT_EQ(JobsForRounds(b, c.images), c.want) << c.images;
  // The memory binding first: no more, whatever the rounds.
  b.jobs = b.byMemory = 210;
  EXPECT_EQ(JobsForRounds(b, 480), 210);
  // Far past the cores: 480 images on a machine whose cores keep 100 busy.
  b.byCores = b.jobs = 100;
  b.byMemory = 1000;
  EXPECT_EQ(JobsForRounds(b, 480), 100) << "five rounds of 100; four would take 120";
}

class DefaultJobsTest : public WithImageFiles {};

TEST_F(DefaultJobsTest, SizedFromTheLargestImageWhereverItStands) {
  auto make = [&](const char* name, int width, int height) {
    std::string path = P(name);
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
  // One machine for every count, so what it has available stays put.
  const Machine machine{15, 10 * kGiB, 0, 0};
  int expected = EstimateBounds(machine, 6000, 4000, 3).jobs;
  ASSERT_LT(expected, 70);
  EXPECT_EQ(DefaultJobs(smallFirst, machine), expected);
  EXPECT_EQ(DefaultJobs(largeFirst, machine), expected);
  // Past the headers read one by one, the largest files stand for the batch.
  std::vector<Job> longBatch(2000, Job{small, "out"});
  longBatch[1234].input = large;
  EXPECT_EQ(DefaultJobs(longBatch, machine), expected);
}

}  // namespace
