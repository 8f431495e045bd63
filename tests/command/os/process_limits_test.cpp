// process_limits_test.cpp - a scheduler's job as the kernel shows it, made up
// under a scratch folder: a 2-core, 1 GiB job on a 64-core node, with
// cgroup v2 and with v1, nested groups, a container's partial mount, and
// files that say nothing usable.
#include "command/os/process_limits.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "command/run/job_count.h"
#include "tests/command/fixtures.h"

namespace {

constexpr std::uint64_t kGiB = 1ull << 30;
constexpr std::uint64_t kMiB = 1ull << 20;

class ProcessLimitsTest : public InScratchFolder {
 protected:
  void Write(const std::string& path, const std::string& text) {
    std::string full = dir_ + path;
    for (std::size_t slash = full.find('/', dir_.size() + 1); slash != std::string::npos;
         slash = full.find('/', slash + 1)) {
      mkdir(full.substr(0, slash).c_str(), 0755);
    }
    std::ofstream(full) << text;
  }
  // A node of 64 cores whose memory has 250 GiB available.
  void Node() { Write("/proc/meminfo", "MemTotal: 268435456 kB\nMemAvailable: 262144000 kB\n"); }
  void V2Job(const std::string& memoryMax, const std::string& cpuMax) {
    Node();
    Write("/proc/self/cgroup", "0::/system.slice/slurmstepd.scope/job_42/step_0\n");
    Write("/proc/self/mountinfo",
          "25 1 0:22 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n");
    std::string job = "/sys/fs/cgroup/system.slice/slurmstepd.scope/job_42";
    Write(job + "/memory.max", memoryMax + "\n");
    Write(job + "/memory.current", std::to_string(300 * kMiB) + "\n");
    // 200 MiB of what the job holds is cache the kernel can take back.
    Write(job + "/memory.stat", "anon 104857600\nfile 209715200\ninactive_file 209715200\n");
    Write(job + "/cpu.max", cpuMax + "\n");
    Write(job + "/step_0/memory.max", "max\n");
    Write(job + "/step_0/cpu.max", "max 100000\n");
    Write("/sys/fs/cgroup/memory.max", "max\n");
  }
};

TEST_F(ProcessLimitsTest, ATwoCoreOneGigabyteJobOnALargeNode) {
  V2Job(std::to_string(kGiB), "200000 100000");
  ProcessLimits limits = ReadProcessLimits(dir_, 64);
  EXPECT_EQ(limits.cores, 2);
  EXPECT_EQ(limits.groupLimitBytes, kGiB);
  EXPECT_EQ(limits.groupFreeBytes, kGiB - 100 * kMiB);  // only the anonymous part is held

  // The affinity binds where the quota does not, and the tighter one wins.
  V2Job(std::to_string(kGiB), "max 100000");
  EXPECT_EQ(ReadProcessLimits(dir_, 3).cores, 3);
  V2Job(std::to_string(kGiB), "800000 100000");
  EXPECT_EQ(ReadProcessLimits(dir_, 2).cores, 2);
  // A quota of one and a half cores is two cores' worth of threads.
  V2Job(std::to_string(kGiB), "150000 100000");
  EXPECT_EQ(ReadProcessLimits(dir_, 64).cores, 2);

  // The default job count: a handful of workers, all within the job's
  // memory with its reserve, for 12-megapixel photographs.
  V2Job(std::to_string(kGiB), "200000 100000");
  Machine m = MachineWithin(dir_, 64, 2);
  EXPECT_EQ(m.cores, 2);
  EXPECT_EQ(m.groupLimitBytes, kGiB);
  JobBounds b = EstimateBounds(m, 4000, 3000, 3);
  EXPECT_GE(b.jobs, 1);
  EXPECT_LE(b.jobs * b.bytesPerWorker + b.reservedBytes, kGiB);
  EXPECT_EQ(b.jobs, b.byMemory);
  // The whole node, as the job count saw it before: far more.
  Machine node{64, 250 * kGiB, 0, 0};
  EXPECT_GT(EstimateBounds(node, 4000, 3000, 3).jobs, 50);
}

TEST_F(ProcessLimitsTest, CgroupVersionOneAndAContainersMount) {
  Node();
  Write("/proc/self/cgroup",
        "5:memory:/slurm/uid_0/job_7/step_0\n4:cpu,cpuacct:/slurm/uid_0/job_7/step_0\n");
  // A container sees only its part of each hierarchy, mounted at the top.
  Write("/proc/self/mountinfo",
        "30 25 0:26 /slurm/uid_0 /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
        "31 25 0:27 /slurm/uid_0 /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n");
  Write("/sys/fs/cgroup/memory/job_7/memory.limit_in_bytes", std::to_string(2 * kGiB));
  Write("/sys/fs/cgroup/memory/job_7/memory.usage_in_bytes", std::to_string(kGiB));
  Write("/sys/fs/cgroup/memory/job_7/memory.stat", "total_inactive_file 536870912\n");
  // The step's own limit is the tighter one; v1's "no limit" is a huge number.
  Write("/sys/fs/cgroup/memory/job_7/step_0/memory.limit_in_bytes", std::to_string(kGiB + kGiB / 2));
  Write("/sys/fs/cgroup/memory/job_7/step_0/memory.usage_in_bytes", std::to_string(kGiB));
  Write("/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712");
  Write("/sys/fs/cgroup/cpu,cpuacct/job_7/cpu.cfs_quota_us", "400000");
  Write("/sys/fs/cgroup/cpu,cpuacct/job_7/cpu.cfs_period_us", "100000");
  Write("/sys/fs/cgroup/cpu,cpuacct/job_7/step_0/cpu.cfs_quota_us", "-1");
  Write("/sys/fs/cgroup/cpu,cpuacct/job_7/step_0/cpu.cfs_period_us", "100000");
  ProcessLimits limits = ReadProcessLimits(dir_, 64);
  EXPECT_EQ(limits.cores, 4);
  EXPECT_EQ(limits.groupLimitBytes, kGiB + kGiB / 2);
  EXPECT_EQ(limits.groupFreeBytes, kGiB / 2);
}

TEST_F(ProcessLimitsTest, WhatSaysNothingUsableIsNoBound) {
  struct Case {
    const char* what;
    const char* memoryMax;
    const char* cpuMax;
  };
  const Case cases[] = {
      {"no limits", "max", "max 100000"},
      {"words", "lots", "some 100000"},
      {"a negative number", "-5", "-1 100000"},
      {"a zero period", "", "100000 0"},
      {"digits past any machine", "123456789012345678901234", "1 99999999999999999999999"},
  };
  for (const Case& c : cases) {
    V2Job(c.memoryMax, c.cpuMax);
    ProcessLimits limits = ReadProcessLimits(dir_, 0);
    EXPECT_EQ(limits.cores, 0) << c.what;
    EXPECT_EQ(limits.groupLimitBytes, 0u) << c.what;
    Machine m = MachineWithin(dir_, 64, 0);
    EXPECT_EQ(m.cores, 64) << c.what;
    EXPECT_EQ(m.availableBytes, 262144000ull * 1024) << c.what;
  }
  // No control groups to be read at all: the machine's own figures.
  Machine bare = MachineWithin(dir_ + "/nowhere", 8, 0);
  EXPECT_EQ(bare.cores, 8);
  EXPECT_EQ(bare.groupLimitBytes, 0u);
  // This process's own affinity is one this machine has.
  EXPECT_GE(AffinityCores(), 1);
}

}  // namespace
