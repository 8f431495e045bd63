// job_count.cpp - the two bounds from the machine (sysconf, /proc/meminfo)
// and measured costs of one image (docs/benchmarks.md).
#include "command/job_count.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "command/image_files.h"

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

int DefaultJobs(const std::vector<Job>& jobs) {
  if (jobs.size() <= 1) return 1;
  std::uint32_t width = 0, height = 0;
  std::string ignored;
  // The first image stands for the batch; one that cannot be read fails in
  // its turn, and the bound falls back to a large photograph.
  if (!ProbeImage(jobs[0].input, &width, &height, &ignored)) {
    width = 4000;
    height = 3000;
  }
  JobBounds b = EstimateBounds(width, height, 4);
  int jobsNow = std::min(b.byCores, b.byMemory);
  return static_cast<int>(std::min<std::size_t>(jobs.size(), static_cast<std::size_t>(jobsNow)));
}

int DefaultMappingJobs(const std::vector<Job>& jobs) {
  if (jobs.size() <= 1) return 1;
  std::uint32_t width = 0, height = 0;
  std::string ignored;
  if (!ProbeImage(jobs[0].input, &width, &height, &ignored)) {
    width = 4000;
    height = 3000;
  }
  JobBounds b = EstimateBounds(width, height, 4);
  int jobsNow = std::min(b.cores, b.byMemory);
  return static_cast<int>(std::min<std::size_t>(jobs.size(), static_cast<std::size_t>(jobsNow)));
}
