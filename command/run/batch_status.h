// batch_status.h - what a batch says, all of it through the status printer:
// a line for each image in the order the images were given ("[2/5] in ->
// out: done (1.2 s)", a failure on stderr, a dead host's own words after
// it), the image's notes, the progress line on a terminal, and the count at
// the end. The batch (batch.h) only schedules.
#pragma once

#include <cstddef>
#include <string>

#include "command/run/batch_plan.h"

class BatchStatus {
 public:
  explicit BatchStatus(const BatchPlan& plan) : plan_(plan) {}

  void Skipped(std::size_t image);
  void Finished(std::size_t image, const RunResult& result);
  // The progress line after the images counted so far (ProgressLine).
  void Progress(const BatchCounts& counts, double seconds);
  void EndProgress();

 private:
  std::string Head(std::size_t image) const;
  const BatchPlan& plan_;
};

// The progress line after `seconds`: "3 of 10 done, 1 failed, 0.50 images/s,
// about 12 s left". Done is what was written, as in the count at the end;
// the rate is of the images gone through (written, failed or skipped). ""
// when there is nothing to say: before the first image, after the last, and
// once an image was ended by a stop (nothing more is coming, and the line
// keeps the count it had). The time left is said only once
// kImagesBeforeEstimate images were run (written or failed).
constexpr std::size_t kImagesBeforeEstimate = 3;
std::string ProgressLine(std::size_t images, const BatchCounts& counts, double seconds);

// The count at the end: "applied 3 of 4 images, 1 failed".
std::string CountLine(const BatchPlan& plan, const BatchCounts& counts);
