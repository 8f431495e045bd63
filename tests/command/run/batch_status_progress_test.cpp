// batch_status_progress_test.cpp - the progress line gives a time left only once
// a few images were run: the first ones carry the hosts' start, and a
// skipped output says nothing about how long the rest take.
#include "command/run/batch_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ProgressEstimate, TimeLeftOnlyAfterAFewImagesRan) {
  struct Row {
    std::size_t done, failed, skipped;
    double seconds;
    std::string line;
  };
  const std::vector<Row> table = {
      // The first image of 200, its host's start in its time.
      {1, 0, 0, 4, "1 of 200 done, 0.25 images/s"},
      {2, 0, 0, 4, "2 of 200 done, 0.50 images/s"},
      // Skipped outputs are gone through, but no image was run.
      {0, 0, 50, 1, "0 of 200 done, 50 skipped, 50.00 images/s"},
      {1, 1, 50, 2, "1 of 200 done, 1 failed, 50 skipped, 26.00 images/s"},
      {2, 1, 0, 3, "2 of 200 done, 1 failed, 1.00 images/s, about 197 s left"},
      {3, 0, 0, 6, "3 of 200 done, 0.50 images/s, about 394 s left"},
  };
  for (const Row& row : table) {
    BatchCounts c;
    c.done = row.done;
    c.failed = row.failed;
    c.skipped = row.skipped;
    EXPECT_EQ(ProgressLine(200, c, row.seconds), row.line);
  }
}

}  // namespace
