// batch.h - many images through a pool of host processes.
//
// Each worker is a thread with a host process of its own (Wine starts once a
// worker) that takes the next image not yet taken, so the module's idle pause
// in one host overlaps the work of the others. The results are the same bytes
// whatever the number of workers: each image is one independent run. Lines
// come out in the order the images were given, each as soon as it and every
// image before it are done; a stop signal ends every worker's image in hand
// through the module's abort test, and no new image starts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "command/image_run.h"
#include "command/level_tables.h"
#include "command/output_files.h"

struct BatchPlan {
  std::vector<Job> jobs;
  RunSettings settings;
  int workers = 1;
  bool skipExisting = false;
  HostLaunch launch;
  // A series: every image through these tables, and no host at all.
  const LevelTables* tables = nullptr;
  // The first job's image, decoded already (match keeps it from its check),
  // taken by the worker that runs it; nullptr: decoded in its turn.
  DecodedImage* firstDecoded = nullptr;
  // Asked before each new image: whether to start no more (a stop signal
  // came). Images in hand learn of the stop by their own steps' outcomes.
  StopRequested stopRequested = nullptr;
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

// first: a host already started (it becomes the first worker), or nullptr;
// with plan.tables, never used. What the batch says goes through
// batch_status.h.
// each: when not null, gets one entry an image that was reported, in order;
// the images after a stop or a broken host have none.
BatchCounts RunBatch(const BatchPlan& plan, HostProcess* first,
                     std::vector<BatchImage>* each = nullptr);
