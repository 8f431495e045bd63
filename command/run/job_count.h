// job_count.h - how many host processes a batch runs at once by default.
//
// The lowest of these bounds (or a few workers past the cores' one, where
// that ends a batch a round sooner: JobsForRounds), and never more than
// the images:
//  - the cores (those the process may run on): a worker spends most of an image in the module's idle pause,
//    so the cores are kept busy by cores x (CPU + pause) / CPU workers;
//  - the memory: what is available now (to a scheduler's job, what its
//    control group leaves it), less a reserve for the rest of the system, over what one worker holds for an image the size of the
//    batch's largest (its image in memory, half of one more on average
//    from the pool the workers share, Wine's host process, the command's
//    share). The headers of a batch's images are read on a few
//    threads; of a very long batch, those of its largest files;
//  - the process limits: the descriptors and the processes (threads count)
//    a worker needs, under the limits this process runs with;
//  - the prefix's one wineserver, a single thread every host's calls go
//    through: the images a second it serves, times the time an image holds
//    its worker. Beyond it more workers only queue there (more would need
//    a prefix of their own for each group, see docs/benchmarks.md).
// The costs are measured (bench/batch.sh, docs/benchmarks.md); there is no
// fixed cap beside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command/os/output_files.h"

// What bounds the workers on a machine.
struct Machine {
  int cores = 1;
  std::uint64_t availableBytes = 0;  // memory available now
  std::uint64_t openFiles = 0;       // descriptors this process may hold; 0: no limit
  std::uint64_t processes = 0;       // processes and threads the user may run; 0: no limit
  // A control group's memory limit that binds (a scheduler's job): the
  // reserve is then a share of the job's memory, not of the machine's.
  std::uint64_t groupLimitBytes = 0;  // 0: none
};

// This machine, now, as far as this process may use it: the cores of its
// affinity and CPU quota, the memory its control group leaves it
// (process_limits.h) when that is less than the machine's.
Machine ThisMachine();
// The same, with the limits read under root ("" for this system) and the
// affinity's count given: how a test makes a scheduler's job on a large node.
Machine MachineWithin(const std::string& root, int onlineCores, int affinityCores);

// Raises the soft limit on descriptors to the hard one, as a batch of many
// workers needs (each holds about a dozen).
void RaiseOpenFileLimit();

struct JobBounds {
  double cpuSecondsPerImage = 0;
  double pauseSeconds = 0;
  std::uint64_t bytesPerWorker = 0;
  std::uint64_t reservedBytes = 0;  // left to the rest of the system
  int byCores = 1;
  int byMemory = 1;
  int byFiles = 1;
  int byProcesses = 1;
  int byWineserver = 1;
  int jobs = 1;  // the lowest of them
};

JobBounds EstimateBounds(const Machine& machine, std::uint32_t width, std::uint32_t height,
                         std::uint32_t planes);
// Each worker runs an image a round (the module's pause), so a batch takes
// as many rounds as its images over its workers. The lowest bound, or
// enough workers to end a round sooner where they fit in every bound but
// the cores' and not too far past that one: 480 images take two rounds of
// 240 workers, not three of 223.
int JobsForRounds(const JobBounds& bounds, std::size_t images);
// The default for a batch, on this machine unless told another. A stop
// signal ends the look at the images' headers early (the run that follows
// then starts none).
int DefaultJobs(const std::vector<Job>& jobs, const Machine& machine = ThisMachine());

// The pixel slots a batch of this many workers shares (see SlotsFor's
// comment in job_count.cpp): one each, and half as many again.
std::size_t SlotsFor(int workers);

// A series maps its images without hosts and without a pause: one worker a
// core, as many as the memory carries.
int DefaultMappingJobs(const std::vector<Job>& jobs);
