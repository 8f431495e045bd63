// batch_status_test.cpp - the progress line counts as done only what was
// written, as the count at the end does: a stop ends it at the count it had,
// not at the number of images whose lines were printed.
#include "command/run/batch_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Row {
  std::size_t images;
  BatchCounts counts;
  double seconds;
  std::string line;
};

TEST(BatchStatus, TheProgressLineCountsWhatWasWritten) {
  auto counts = [](std::size_t done, std::size_t failed, std::size_t skipped,
                   std::size_t notDone) {
    BatchCounts c;
    c.done = done;
    c.failed = failed;
    c.skipped = skipped;
    c.notDone = notDone;
    return c;
  };
  const std::vector<Row> table = {
      {120, counts(8, 0, 0, 0), 16, "8 of 120 done, 0.50 images/s, about 224 s left"},
      {10, counts(3, 1, 2, 0), 3, "3 of 10 done, 1 failed, 2 skipped, 2.00 images/s, about 2 s left"},
      // Stopped: the images ended by the stop are neither done nor gone
      // through, and the line is not drawn again.
      {120, counts(8, 0, 0, 8), 16, ""},
      {4, counts(0, 0, 0, 0), 1, ""},
      {4, counts(3, 1, 0, 0), 1, ""},
  };
  for (const Row& row : table) {
    EXPECT_EQ(ProgressLine(row.images, row.counts, row.seconds), row.line)
        << CountLine(BatchPlan{std::vector<Job>(row.images)}, row.counts);
  }
}

}  // namespace
