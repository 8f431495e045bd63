// process_limits.h - the cores and the memory this process may use, as a
// scheduler's job bounds them, not as the whole machine has them.
//
// Inside a batch scheduler's job (a Slurm task with -c 2 --mem=1G, a
// container) the machine's figures lie: sysconf's online cores and
// /proc/meminfo see the whole node. What binds the process is
//  - its CPU affinity (sched_getaffinity), and a CPU quota of its control
//    group (v2 cpu.max, v1 cpu.cfs_quota_us over cpu.cfs_period_us);
//  - the memory limit of its control group: v2 memory.max, v1
//    memory.limit_in_bytes, the tightest of every group from its own up to
//    the hierarchy's root. What the group holds already counts against it,
//    page cache included, less the cache the kernel can take back at once
//    (inactive_file), so the budget is the limit less that use.
// Everything is read from files under a root ("" for this system), so the
// reading can be tried against a made-up /proc and /sys. Unreadable or
// absent files mean no bound, never a failure.
#pragma once

#include <cstdint>
#include <string>

struct ProcessLimits {
  int cores = 0;                    // 0: no bound found beyond the machine's
  std::uint64_t groupLimitBytes = 0;  // the tightest memory limit; 0: none
  std::uint64_t groupFreeBytes = 0;   // that limit less what the group holds
};

// The cores the process may run on (its affinity), or 0 when it cannot be
// read.
int AffinityCores();

// The limits under root (its proc/self/cgroup, proc/self/mountinfo and the
// control groups' files where mountinfo says they are), with
// affinityCores as the affinity's count (0: unknown).
ProcessLimits ReadProcessLimits(const std::string& root, int affinityCores);
