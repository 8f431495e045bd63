// process_limits.cpp - affinity through sched_getaffinity, control groups
// through the text files the kernel gives them (cgroup v1 and v2).
#include "command/os/process_limits.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace {

// A control group's text files are small; a file that says more is none of
// theirs.
constexpr std::size_t kMostFileBytes = 1u << 20;

bool ReadSmallFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->clear();
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text->append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text->size() > kMostFileBytes) return false;
  }
  return true;
}

// A decimal count that fills the word (after trimming white space); false for
// "max", "-1" and anything else.
bool ParseCount(const std::string& word, std::uint64_t* value) {
  std::size_t begin = word.find_first_not_of(" \t\n");
  std::size_t end = word.find_last_not_of(" \t\n");
  if (begin == std::string::npos) return false;
  std::string digits = word.substr(begin, end - begin + 1);
  if (digits.empty() || digits.size() > 19 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *value = std::strtoull(digits.c_str(), nullptr, 10);
  return true;
}

bool ReadCount(const std::string& path, std::uint64_t* value) {
  std::string text;
  return ReadSmallFile(path, &text) && ParseCount(text, value);
}

// One key of a memory.stat file ("inactive_file 123").
std::uint64_t StatValue(const std::string& path, const std::string& key) {
  std::string text;
  if (!ReadSmallFile(path, &text)) return 0;
  std::istringstream in(text);
  std::string name;
  std::string number;
  while (in >> name >> number) {
    std::uint64_t value = 0;
    if (name == key && ParseCount(number, &value)) return value;
  }
  return 0;
}

struct Hierarchy {
  bool found = false;
  bool v2 = false;
  std::string mountPoint;  // under root
  std::string group;       // the process's group's folder, under mountPoint
};

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) parts.push_back(part);
  return parts;
}

bool HasWord(const std::string& list, const std::string& word) {
  for (const std::string& w : Split(list, ',')) {
    if (w == word) return true;
  }
  return false;
}

// Where the hierarchy that holds `controller` is mounted, and the process's
// group in it; v2 when the unified hierarchy is the one.
Hierarchy FindHierarchy(const std::string& root, const std::string& controller) {
  Hierarchy h;
  std::string cgroups;
  std::string mounts;
  if (!ReadSmallFile(root + "/proc/self/cgroup", &cgroups) ||
      !ReadSmallFile(root + "/proc/self/mountinfo", &mounts)) {
    return h;
  }
  std::string v1Path;
  std::string v2Path;
  bool haveV1 = false;
  bool haveV2 = false;
  for (const std::string& line : Split(cgroups, '\n')) {
    std::size_t a = line.find(':');
    std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    std::string controllers = line.substr(a + 1, b - a - 1);
    std::string path = line.substr(b + 1);
    if (line.compare(0, a, "0") == 0 && controllers.empty()) {
      haveV2 = true;
      v2Path = path;
    } else if (HasWord(controllers, controller)) {
      haveV1 = true;
      v1Path = path;
    }
  }
  for (const std::string& line : Split(mounts, '\n')) {
    std::vector<std::string> fields = Split(line, ' ');
    auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) continue;
    const std::string& mountRoot = fields[3];
    const std::string& mountPoint = fields[4];
    const std::string& type = *(dash + 1);
    const std::string& superOptions = *(dash + 3);
    bool v1 = haveV1 && type == "cgroup" && HasWord(superOptions, controller);
    bool v2 = !v1 && haveV2 && !haveV1 && type == "cgroup2";
    if (!v1 && !v2) continue;
    std::string path = v1 ? v1Path : v2Path;
    // The group's path is the hierarchy's; the mount may show only a part of
    // it (a container's), whose root is that part's path.
    std::string inside = path;
    if (mountRoot != "/") {
      if (path.compare(0, mountRoot.size(), mountRoot) != 0) continue;
      inside = path.substr(mountRoot.size());
    }
    if (inside.find("/..") != std::string::npos) continue;
    h.found = true;
    h.v2 = v2;
    h.mountPoint = root + mountPoint;
    h.group = inside == "/" ? "" : inside;
    return h;
  }
  return h;
}

// The folders from the process's group up to the hierarchy's root.
std::vector<std::string> GroupsUpward(const Hierarchy& h) {
  std::vector<std::string> folders;
  std::string group = h.group;
  while (true) {
    folders.push_back(h.mountPoint + group);
    if (group.empty()) break;
    std::size_t slash = group.rfind('/');
    group = slash == std::string::npos ? "" : group.substr(0, slash);
  }
  return folders;
}

void ReadMemory(const std::string& root, ProcessLimits* limits) {
  Hierarchy h = FindHierarchy(root, "memory");
  if (!h.found) return;
  std::uint64_t tightest = 0;
  std::uint64_t freeBytes = 0;
  for (const std::string& folder : GroupsUpward(h)) {
    std::uint64_t limit = 0;
    if (!ReadCount(folder + (h.v2 ? "/memory.max" : "/memory.limit_in_bytes"), &limit)) continue;
    // v1 says "no limit" with a huge page-rounded number.
    if (limit >= (std::uint64_t{1} << 62)) continue;
    if (tightest != 0 && limit >= tightest) continue;
    std::uint64_t used = 0;
    ReadCount(folder + (h.v2 ? "/memory.current" : "/memory.usage_in_bytes"), &used);
    std::uint64_t reclaimable =
        StatValue(folder + "/memory.stat", h.v2 ? "inactive_file" : "total_inactive_file");
    std::uint64_t held = used > reclaimable ? used - reclaimable : 0;
    tightest = limit;
    freeBytes = limit > held ? limit - held : 0;
  }
  limits->groupLimitBytes = tightest;
  limits->groupFreeBytes = freeBytes;
}

int ReadCpuQuota(const std::string& root) {
  Hierarchy h = FindHierarchy(root, "cpu");
  if (!h.found) return 0;
  int cores = 0;
  for (const std::string& folder : GroupsUpward(h)) {
    std::uint64_t quota = 0;
    std::uint64_t period = 0;
    if (h.v2) {
      std::string text;
      if (!ReadSmallFile(folder + "/cpu.max", &text)) continue;
      std::istringstream in(text);
      std::string q;
      std::string p;
      if (!(in >> q >> p) || !ParseCount(q, &quota) || !ParseCount(p, &period)) continue;
    } else if (!ReadCount(folder + "/cpu.cfs_quota_us", &quota) ||
               !ReadCount(folder + "/cpu.cfs_period_us", &period)) {
      continue;
    }
    if (period == 0 || quota == 0) continue;
    double n = std::ceil(static_cast<double>(quota) / static_cast<double>(period));
    int here = n >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                    : std::max(1, static_cast<int>(n));
    cores = cores == 0 ? here : std::min(cores, here);
  }
  return cores;
}

}  // namespace

int AffinityCores() {
  // Room for far more CPUs than a machine has; the kernel says EINVAL when
  // its mask is larger, and the count is then unknown.
  constexpr int kMostCpus = 8192;
  cpu_set_t* set = CPU_ALLOC(kMostCpus);
  if (set == nullptr) return 0;
  std::size_t size = CPU_ALLOC_SIZE(kMostCpus);
  CPU_ZERO_S(size, set);
  int count = sched_getaffinity(0, size, set) == 0 ? CPU_COUNT_S(size, set) : 0;
  CPU_FREE(set);
  return count;
}

ProcessLimits ReadProcessLimits(const std::string& root, int affinityCores) {
  ProcessLimits limits;
  int quota = ReadCpuQuota(root);
  limits.cores = affinityCores;
  if (quota > 0) limits.cores = limits.cores == 0 ? quota : std::min(limits.cores, quota);
  ReadMemory(root, &limits);
  return limits;
}
