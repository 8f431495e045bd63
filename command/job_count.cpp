// job_count.cpp - the two bounds from the machine (sysconf, /proc/meminfo)
// and measured costs of one image (docs/benchmarks.md).
#include "command/job_count.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "command/image_files.h"
#include "command/signals.h"

namespace {

// Measured on 4000 x 3000 JPEG photographs (docs/benchmarks.md): decoding,
// the transfer both ways, the module's own passes and encoding, in CPU
// seconds a megapixel, for the command and its host together.
constexpr double kCpuSecondsPerMegapixel = 0.085;
// The module's Apply pass waits on the clock this long, idle.
constexpr double kPauseSeconds = 3.0;
// Bytes a pixel and plane a worker holds at its peak: in the command the
// image being decoded, the one in the host and the one being saved (about
// four copies), in the host about three and a half; and Wine's own resident
// memory for one host process.
constexpr double kWorkerBytesPerPixelPlane = 8;
constexpr std::uint64_t kWineBytes = 64ull << 20;
constexpr int kMostJobs = 64;

std::uint64_t AvailableBytes() {
  std::ifstream meminfo("/proc/meminfo");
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

}  // namespace

JobBounds EstimateBounds(std::uint32_t width, std::uint32_t height, std::uint32_t planes) {
  JobBounds b;
  double megapixels = static_cast<double>(width) * height / 1e6;
  b.cpuSecondsPerImage = std::max(0.01, megapixels * kCpuSecondsPerMegapixel);
  b.pauseSeconds = kPauseSeconds;
  b.cores = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  b.bytesPerWorker = kWineBytes + static_cast<std::uint64_t>(static_cast<double>(width) * height *
                                                             planes * kWorkerBytesPerPixelPlane);
  b.availableBytes = AvailableBytes();
  double byCores = b.cores * (b.cpuSecondsPerImage + b.pauseSeconds) / b.cpuSecondsPerImage;
  b.byCores =
      static_cast<int>(std::clamp(std::floor(byCores), 1.0, static_cast<double>(kMostJobs)));
  b.byMemory = static_cast<int>(std::clamp(
      static_cast<double>(b.availableBytes / std::max<std::uint64_t>(b.bytesPerWorker, 1)), 1.0,
      static_cast<double>(kMostJobs)));
  return b;
}

namespace {

// Headers read to find the largest image: every one of a batch up to this
// many, beyond it the files largest on disk (a list of 100 000 names would
// otherwise spend longer on headers than on its check).
constexpr std::size_t kMostHeaders = 256;
constexpr unsigned kMostThreads = 8;

// Runs work(i) for i in [0, n) on a few threads; a stop signal ends it.
template <typename Work>
void OnThreads(std::size_t n, Work work) {
  unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMostThreads);
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, n));
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < n && StopSignal() == 0;) work(i);
    });
  }
  for (std::thread& t : pool) t.join();
}

// The jobs whose headers are read: all of them, or the largest files.
std::vector<std::size_t> Candidates(const std::vector<Job>& jobs) {
  std::vector<std::size_t> all(jobs.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  if (jobs.size() <= kMostHeaders) return all;
  std::vector<off_t> bytes(jobs.size(), 0);
  OnThreads(jobs.size(), [&](std::size_t i) {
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
JobBounds BoundsOfLargest(const std::vector<Job>& jobs) {
  std::vector<std::size_t> candidates = Candidates(jobs);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes(candidates.size(), {0, 0});
  OnThreads(candidates.size(), [&](std::size_t c) {
    std::string ignored;
    if (!ProbeImage(jobs[candidates[c]].input, &sizes[c].first, &sizes[c].second, &ignored)) {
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
  return EstimateBounds(width, height, 4);
}

}  // namespace

int DefaultJobs(const std::vector<Job>& jobs) {
  if (jobs.size() <= 1) return 1;
  JobBounds b = BoundsOfLargest(jobs);
  int jobsNow = std::min(b.byCores, b.byMemory);
  return static_cast<int>(std::min<std::size_t>(jobs.size(), static_cast<std::size_t>(jobsNow)));
}

int DefaultMappingJobs(const std::vector<Job>& jobs) {
  if (jobs.size() <= 1) return 1;
  JobBounds b = BoundsOfLargest(jobs);
  int jobsNow = std::min(b.cores, b.byMemory);
  return static_cast<int>(std::min<std::size_t>(jobs.size(), static_cast<std::size_t>(jobsNow)));
}
