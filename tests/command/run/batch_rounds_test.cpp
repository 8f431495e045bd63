// batch_rounds_test.cpp - how a batch hands its images to its workers: every
// worker takes a first image before any takes a second, so a batch of one
// round runs in one round, one image a host. Each fake host writes its
// process id for every run it makes; the hosts are the workers.
#include "command/run/batch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "command/image/image_files.h"
#include "tests/command/fixtures.h"

namespace {

class BatchRounds : public WithImageFiles {
 protected:
  // Tiny images decode at once, so a worker that takes its next image as
  // soon as its decode ends would race the workers still starting.
  std::string Tiny(int i) {
    std::string path = P("in-" + std::to_string(i) + ".png");
    (vips::VImage::black(8, 6, vips::VImage::option()->set("bands", 3)) + (i * 7) % 200)
        .cast(VIPS_FORMAT_UCHAR)
        .pngsave(path.c_str());
    return path;
  }
  // The runs each host made, by its process id.
  std::map<std::string, int> RunsByHost(const std::string& log) {
    std::map<std::string, int> runs;
    std::ifstream in(log);
    for (std::string pid; std::getline(in, pid);) ++runs[pid];
    return runs;
  }
};

TEST_F(BatchRounds, NoWorkerTakesASecondImageWhileAnotherHasNone) {
  struct Case {
    int images;
    int workers;
    int existing;  // outputs there already, passed over with --skip-existing
  };
  const Case cases[] = {
      {24, 24, 0},  // one round: one image a host
      {12, 12, 4},  // a worker whose own image is passed over takes none
      {10, 24, 0},  // more workers than images: as many as the images
      {30, 10, 0},  // three rounds: every worker takes a first image
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.images) + " images, " + std::to_string(c.workers) +
                 " workers, " + std::to_string(c.existing) + " existing");
    std::string log = P("runs-" + std::to_string(c.images) + "-" + std::to_string(c.existing));
    BatchPlan plan;
    for (int i = 0; i < c.images; ++i) {
      std::string out = P("out-" + std::to_string(c.images) + "-" + std::to_string(i) + ".png");
      // The existing outputs are spread out, not all at the end.
      if (i % 3 == 0 && i / 3 < c.existing) std::ofstream(out) << "kept";
      plan.jobs.push_back(Job{Tiny(i), out});
    }
    plan.settings.mode = 0x6D6F7833;  // Apply
    plan.workers = c.workers;
    plan.skipExisting = c.existing > 0;
    plan.launch = FakeHost("FAKE_HOST_RUN_LOG=" + log);
    BatchCounts counts = RunBatch(plan, nullptr);
    const int run = c.images - c.existing;
    EXPECT_EQ(counts.done, static_cast<std::size_t>(run));
    EXPECT_EQ(counts.skipped, static_cast<std::size_t>(c.existing));
    std::map<std::string, int> runs = RunsByHost(log);
    const int hosts = std::min(run, c.workers);
    EXPECT_EQ(runs.size(), static_cast<std::size_t>(hosts)) << "every worker takes an image";
    int total = 0;
    for (const auto& [pid, n] : runs) {
      total += n;
      if (run <= c.workers) EXPECT_EQ(n, 1) << "host " << pid << " in a batch of one round";
    }
    EXPECT_EQ(total, run);
  }
}

}  // namespace
