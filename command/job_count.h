// job_count.h - how many host processes a batch runs at once by default.
//
// Two bounds, whichever is lower, and never more than the images:
//  - the cores: a worker spends most of an image in the module's idle pause,
//    so the cores are kept busy by cores x (CPU + pause) / CPU workers;
//  - the memory: what is available now over what one worker holds for an
//    image the size of the batch's largest (the command's copies, the host's
//    buffers, Wine itself). The headers of a batch's images are read on a
//    few threads; of a very long batch, those of its largest files.
#pragma once

#include <cstdint>
#include <vector>

#include "command/output_files.h"

struct JobBounds {
  double cpuSecondsPerImage = 0;
  double pauseSeconds = 0;
  std::uint64_t bytesPerWorker = 0;
  int cores = 1;
  std::uint64_t availableBytes = 0;
  int byCores = 1;
  int byMemory = 1;
};

JobBounds EstimateBounds(std::uint32_t width, std::uint32_t height, std::uint32_t planes);
int DefaultJobs(const std::vector<Job>& jobs);

// A series maps its images without hosts and without a pause: one worker a
// core, as many as the memory carries.
int DefaultMappingJobs(const std::vector<Job>& jobs);
