// batch_plan.h - a batch as the pool takes it (its images, their settings,
// the workers and the host they start) and what it counts as it goes; the
// batch (batch.h) runs it and batch_status.h says what became of it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "command/grade/look.h"
#include "command/os/output_files.h"
#include "command/run/image_run.h"

struct BatchPlan {
  std::vector<Job> jobs;
  RunSettings settings;
  int workers = 1;
  bool skipExisting = false;
  HostLaunch launch;
  // A series or a look: every image through it, and no host at all.
  const Look* look = nullptr;
  // Images decoded already, by their job's place (match keeps its first
  // round's from its check), each taken by the worker that runs it; one
  // beyond the vector or without pixels is decoded in its turn. nullptr:
  // none.
  std::vector<DecodedImage>* decoded = nullptr;
};

struct BatchCounts {
  std::size_t done = 0;
  std::size_t failed = 0;
  std::size_t skipped = 0;  // outputs that existed (--skip-existing)
  std::size_t notDone = 0;  // after a stop or a broken host
  bool stopped = false;  // an image was ended by a stop signal
};

// What became of one image, in the order given (for the report page).
struct BatchImage {
  bool skipped = false;
  RunResult result;
};
