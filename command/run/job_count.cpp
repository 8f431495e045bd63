// job_count.cpp - the bounds from the machine (sysconf, /proc/meminfo,
// getrlimit, the process's affinity and control groups) and the measured costs of one image (docs/benchmarks.md).
#include "command/run/job_count.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>
#include <utility>

#include "command/image/image_files.h"
#include "command/os/process_limits.h"
#include "command/os/parallel_for.h"
#include "command/os/signals.h"

namespace {

// Measured on 4000 x 3000 JPEG photographs (docs/benchmarks.md): decoding,
// the module's own passes and encoding, in CPU seconds a megapixel, for the
// command, its host and Wine's own processes together, one image at a time
// (0.20 to 0.22 s an image since the hosts no longer load the window system).
constexpr double kCpuSecondsPerMegapixel = 0.018;
// The module's Apply pass waits for the seconds clock to pass its start + 3.
constexpr double kPauseSeconds = 3.0;
// What a worker holds: its image in the host, in a pixel slot the host maps
// (the pages the command has), and its share of the slots the workers have
// besides: a worker decodes its next image shortly before its run ends and
// then saves the one that ended, holding a second slot for a second or more
// of each round of 3 (a decode and a save take longer when a few hundred
// workers make them in the same second). The pauses end on whole seconds,
// unevenly shared among the three, and a pool of four slots every three
// workers ran dry at the busiest: workers waited for a slot past their
// host's next second, and their runs ended a round later. Three images
// every two workers keep a slot free. Besides the images, Wine's host
// process and the command's share (a worker's threads, libvips' buffers for
// a decode or a save).
constexpr int kWorkersASpareSlot = 2;
constexpr double kImagesHeld = 1.0 + 1.0 / kWorkersASpareSlot;
// Measured inside a batch of 480 photographs, over its 210 workers: 15 MB
// each besides the images (docs/benchmarks.md); twice that leaves room for
// what a decode holds beside (a few loaders' own buffers).
constexpr std::uint64_t kWorkerFixedBytes = 32ull << 20;
// Left to the system and everything else: a tenth of what is available, at
// least this much.
constexpr std::uint64_t kLeastReservedBytes = 1ull << 30;
// Inside a control group's limit, the rest is the command itself and the
// page cache its files bring, which the group is charged for: a quarter of
// the limit, at least this much.
constexpr std::uint64_t kLeastReservedInGroup = 256ull << 20;
// A worker's descriptors (its pixel slots, the host's three pipes and its
// process, an input and an output file) and processes (the worker's threads
// and the host's Wine process with its threads), with room for the rest.
constexpr std::uint64_t kFilesPerWorker = 12;
constexpr std::uint64_t kFilesForTheRest = 64;
constexpr std::uint64_t kProcessesPerWorker = 12;
constexpr std::uint64_t kProcessesForTheRest = 256;
// The wineserver's CPU seconds an image (its share of a host's start and the
// calls of a run), with room above the measured figure.
constexpr double kWineserverSecondsPerImage = 0.01;
// Workers beyond the cores' bound that a batch may take to end a round
// sooner: their saves and decodes then queue at the rounds' ends, which
// costs less than a round (docs/benchmarks.md).
constexpr double kCoresOverRounds = 1.15;

std::uint64_t AvailableBytes(const std::string& root) {
  std::ifstream meminfo(root + "/proc/meminfo");
  std::string key;
  std::uint64_t kib = 0;
  std::string unit;
  while (meminfo >> key >> kib >> unit) {
    if (key == "MemAvailable:") return kib * 1024;
  }
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0
             ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size)
             : 1ull << 30;
}

std::uint64_t Limit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

// How many workers fit in a limit: unbounded (as the int's most) when there
// is none.
int WorkersWithin(std::uint64_t limit, std::uint64_t forTheRest, std::uint64_t perWorker) {
  if (limit == 0) return std::numeric_limits<int>::max();
  if (limit <= forTheRest + perWorker) return 1;
  std::uint64_t n = (limit - forTheRest) / perWorker;
  return static_cast<int>(std::min<std::uint64_t>(n, std::numeric_limits<int>::max()));
}

int AtLeastOne(double n) {
  if (!(n >= 1)) return 1;
  return n >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                              : static_cast<int>(n);
}

}  // namespace

std::size_t SlotsFor(int workers) {
  const std::size_t n = workers < 1 ? 1 : static_cast<std::size_t>(workers);
  return n + (n + kWorkersASpareSlot - 1) / kWorkersASpareSlot;
}

void RaiseOpenFileLimit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
}

Machine MachineWithin(const std::string& root, int onlineCores, int affinityCores) {
  Machine m;
  ProcessLimits limits = ReadProcessLimits(root, affinityCores);
  m.cores = std::max(1, onlineCores);
  if (limits.cores > 0) m.cores = std::min(m.cores, limits.cores);
  m.availableBytes = AvailableBytes(root);
  if (limits.groupLimitBytes != 0 && limits.groupFreeBytes < m.availableBytes) {
    m.availableBytes = limits.groupFreeBytes;
    m.groupLimitBytes = limits.groupLimitBytes;
  }
  return m;
}

Machine ThisMachine() {
  RaiseOpenFileLimit();
  Machine m = MachineWithin("", static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN))),
                            AffinityCores());
  m.openFiles = Limit(RLIMIT_NOFILE);
  m.processes = Limit(RLIMIT_NPROC);
  return m;
}

JobBounds EstimateBounds(const Machine& machine, std::uint32_t width, std::uint32_t height,
                         std::uint32_t planes) {
  JobBounds b;
  double megapixels = static_cast<double>(width) * height / 1e6;
  b.cpuSecondsPerImage = std::max(0.01, megapixels * kCpuSecondsPerMegapixel);
  b.pauseSeconds = kPauseSeconds;
  double imageBytes = static_cast<double>(width) * height * std::max<std::uint32_t>(planes, 3);
  b.bytesPerWorker = kWorkerFixedBytes + static_cast<std::uint64_t>(imageBytes * kImagesHeld);
  b.reservedBytes = machine.groupLimitBytes != 0
                        ? std::max(kLeastReservedInGroup, machine.groupLimitBytes / 4)
                        : std::max(kLeastReservedBytes, machine.availableBytes / 10);
  std::uint64_t usable =
      machine.availableBytes > b.reservedBytes ? machine.availableBytes - b.reservedBytes : 0;
  int cores = std::max(1, machine.cores);
  b.byCores = AtLeastOne(std::floor(cores * (b.cpuSecondsPerImage + b.pauseSeconds) /
                                    b.cpuSecondsPerImage));
  b.byMemory = AtLeastOne(std::floor(static_cast<double>(usable) /
                                     static_cast<double>(b.bytesPerWorker)));
  b.byFiles = WorkersWithin(machine.openFiles, kFilesForTheRest, kFilesPerWorker);
  b.byProcesses = WorkersWithin(machine.processes, kProcessesForTheRest, kProcessesPerWorker);
  b.byWineserver = AtLeastOne(std::floor((b.cpuSecondsPerImage + b.pauseSeconds) /
                                         kWineserverSecondsPerImage));
  b.jobs = std::min({b.byCores, b.byMemory, b.byFiles, b.byProcesses, b.byWineserver});
  return b;
}

int JobsForRounds(const JobBounds& b, std::size_t images) {
  const std::size_t workers = static_cast<std::size_t>(std::max(1, b.jobs));
  if (images <= workers) return b.jobs;
  const std::size_t rounds = (images + workers - 1) / workers;
  const std::size_t fewer = (images + rounds - 2) / (rounds - 1);
  const int overCores = AtLeastOne(std::floor(b.byCores * kCoresOverRounds));
  const int most = std::min({overCores, b.byMemory, b.byFiles, b.byProcesses, b.byWineserver});
  return fewer <= static_cast<std::size_t>(most) ? static_cast<int>(fewer) : b.jobs;
}

namespace {

// Headers read to find the largest image: every one of a batch up to this
// many, beyond it the files largest on disk (a list of 100 000 names would
// otherwise spend longer on headers than on its check).
constexpr std::size_t kMostHeaders = 256;

// Runs look(i) for i in [0, n) on a few threads, a stop signal ending it
// early. A few: the looks wait on the disk more than they compute, and
// more threads than 8 only queue up at it.
template <typename Look>
void LookOnThreads(std::size_t n, Look look) {
  ParallelFor(
      n,
      [&](std::size_t i) {
        if (StopSignal() != 0) return false;
        look(i);
        return true;
      },
      8);
}

// The jobs whose headers are read: all of them, or the largest files.
std::vector<std::size_t> Candidates(const std::vector<Job>& jobs) {
  std::vector<std::size_t> all(jobs.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  if (jobs.size() <= kMostHeaders) return all;
  std::vector<off_t> bytes(jobs.size(), 0);
  LookOnThreads(jobs.size(), [&](std::size_t i) {
    struct stat st {};
    if (stat(jobs[i].input.c_str(), &st) == 0 && S_ISREG(st.st_mode)) bytes[i] = st.st_size;
  });
  std::nth_element(all.begin(), all.begin() + kMostHeaders, all.end(),
                   [&](std::size_t a, std::size_t b) { return bytes[a] > bytes[b]; });
  all.resize(kMostHeaders);
  return all;
}

// The largest image of the batch sizes every worker: a pool sized from a
// small first image would hold too many large ones at once. Images that
// cannot be read fail in their turn; with none readable the bound falls back
// to a large photograph.
JobBounds BoundsOfLargest(const std::vector<Job>& jobs, const Machine& machine) {
  std::vector<std::size_t> candidates = Candidates(jobs);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes(candidates.size(), {0, 0});
  std::vector<std::uint32_t> planes(candidates.size(), 3);
  LookOnThreads(candidates.size(), [&](std::size_t c) {
    if (!ProbeImage(jobs[candidates[c]].input, &sizes[c].first, &sizes[c].second, &planes[c])
             .done()) {
      sizes[c] = {0, 0};
    }
  });
  auto area = [](const std::pair<std::uint32_t, std::uint32_t>& s) {
    return static_cast<std::uint64_t>(s.first) * s.second;
  };
  auto largest = *std::max_element(sizes.begin(), sizes.end(),
                                   [&](const auto& a, const auto& b) { return area(a) < area(b); });
  std::uint32_t width = 4000, height = 3000;
  if (area(largest) > 0) std::tie(width, height) = largest;
  // Transparency anywhere counts for the largest too.
  std::uint32_t most = area(largest) > 0 ? *std::max_element(planes.begin(), planes.end()) : 4;
  return EstimateBounds(machine, width, height, most);
}

}  // namespace

int DefaultJobs(const std::vector<Job>& jobs, const Machine& machine) {
  if (jobs.size() <= 1) return 1;
  JobBounds b = BoundsOfLargest(jobs, machine);
  return static_cast<int>(
      std::min<std::size_t>(jobs.size(), static_cast<std::size_t>(JobsForRounds(b, jobs.size()))));
}

int DefaultMappingJobs(const std::vector<Job>& jobs) {
  if (jobs.size() <= 1) return 1;
  Machine machine = ThisMachine();
  JobBounds b = BoundsOfLargest(jobs, machine);
  int jobsNow = std::min(machine.cores, b.byMemory);
  return static_cast<int>(std::min<std::size_t>(jobs.size(), static_cast<std::size_t>(jobsNow)));
}
