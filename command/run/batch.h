// batch.h - many images through a pool of host processes.
//
// Each worker is a thread with a host process of its own (Wine starts once a
// worker) that takes its own first image (by its place among the workers),
// then the next image not yet taken, so the module's idle pause
// in one host overlaps the work of the others. The results are the same bytes
// whatever the number of workers: each image is one independent run. Lines
// come out in the order the images were given, each as soon as it and every
// image before it are done; a stop signal ends every worker's image in hand
// through the module's abort test, and no new image starts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "command/run/batch_plan.h"

// first: a host already started (it becomes the first worker), or nullptr;
// with plan.look, never used. What the batch says goes through
// batch_status.h.
// each: when not null, gets one entry an image that was reported, in order;
// the images after a stop or a broken host have none.
BatchCounts RunBatch(const BatchPlan& plan, HostProcess* first,
                     std::vector<BatchImage>* each = nullptr);
