// statistics_store_test.cpp - a --stats file is taken as Apply takes one:
// exactly 4096 bytes, and a whole number from 0 to 2^24 - 1 in the seed slot.
#include "command/wine/statistics_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// The seed slot is slot 256 (red level 7): bytes 1024 to 1027.
std::string Write(const std::string& name, float seed, std::size_t size = 4096) {
  std::vector<char> bytes(size, 0);
  if (size >= 1028) std::memcpy(&bytes[1024], &seed, 4);
  std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
  return path;
}

TEST(StatisticsFile, CheckedAsApplyChecksIt) {
  std::string error;
  EXPECT_TRUE(CheckStatisticsFile(Write("good", 2960000.0f), &error)) << error;
  const std::vector<std::pair<std::string, float>> damaged = {
      {"fraction", 12.5f},
      {"negative", -1.0f},
      {"large", 16777216.0f},
      {"nan", std::numeric_limits<float>::quiet_NaN()},
      {"infinite", std::numeric_limits<float>::infinity()},
  };
  for (const auto& [name, seed] : damaged) {
    EXPECT_FALSE(CheckStatisticsFile(Write(name, seed), &error)) << name;
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  }
  // Not exactly the record: refused, however valid its first 4096 bytes.
  for (std::size_t size : {std::size_t{4095}, std::size_t{4097}, std::size_t{5000}}) {
    EXPECT_FALSE(CheckStatisticsFile(Write("sized", 1.0f, size), &error)) << size;
    EXPECT_NE(error.find(std::to_string(size) + " bytes, not 4096"), std::string::npos) << error;
  }
  EXPECT_FALSE(CheckStatisticsFile(::testing::TempDir() + "missing", &error));
}

// A copy is of the whole record, or none: a longer file is never cut to fit
// (analyze --stats into it, apply --stats from it), and the target stays.
TEST(StatisticsFile, CopiedWholeAndAtomically) {
  std::string from = Write("from", 7.0f);
  std::string to = ::testing::TempDir() + "copied";
  std::string error;
  ASSERT_TRUE(CopyStatistics(from, to, &error)) << error;
  std::ifstream in(to, std::ios::binary | std::ios::ate);
  EXPECT_EQ(in.tellg(), 4096);
  EXPECT_TRUE(CheckStatisticsFile(to, &error));
  std::string longer = Write("longer", 7.0f, 4097);
  EXPECT_FALSE(CopyStatistics(longer, to, &error));
  EXPECT_NE(error.find("4097 bytes"), std::string::npos) << error;
  std::ifstream still(to, std::ios::binary | std::ios::ate);
  EXPECT_EQ(still.tellg(), 4096);
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<absent>";
}

// A folder of this test process's own: other trees run these tests at once.
const std::string& Scratch() {
  // Kept for the process's whole life (the exit handler still reads it).
  static const std::string* folder = [] {
    std::string pattern = ::testing::TempDir() + "orvane-store-test-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) return new std::string("/tmp");
    std::atexit([] {
      std::string clear = "rm -rf '" + Scratch() + "'";
      if (std::system(clear.c_str()) != 0) std::perror("rm");
    });
    return new std::string(pattern);
  }();
  return *folder;
}

// A prefix of its own for each case: drive_c with or without a file.
WinePrefix FreshPrefix(const std::string& name, const std::string* own) {
  WinePrefix prefix;
  prefix.path = Scratch() + "/prefix-" + name;
  std::string clear = "rm -rf '" + prefix.path + "'";
  EXPECT_EQ(std::system(clear.c_str()), 0);
  mkdir(prefix.path.c_str(), 0755);
  mkdir((prefix.path + "/drive_c").c_str(), 0755);
  prefix.statistics = prefix.path + "/drive_c/e11hh33";
  if (own != nullptr) std::ofstream(prefix.statistics, std::ios::binary) << *own;
  return prefix;
}

// A run killed (SIGKILL, no destructor runs) while it had lent a file out or
// let an analysis replace the prefix's: the next run to take the lock, even
// a plain apply's shared one, finds the prefix's own file back (or none, as
// there was none); a run that finished with KeepNew leaves the new file.
TEST(LentStatistics, AKilledRunsLendingIsUndoneByTheNextLock) {
  const std::string own(4096, 'o');
  std::string lent = Write("lent-" + std::to_string(getpid()), 5.0f);
  struct Case {
    const char* name;
    bool hadOwn;
    bool lend;  // apply --stats; otherwise an analysis writing a new file
  };
  for (const Case& c : {Case{"lend", true, true}, Case{"lend-none", false, true},
                        Case{"analyze", true, false}, Case{"analyze-none", false, false}}) {
    SCOPED_TRACE(c.name);
    WinePrefix prefix = FreshPrefix(c.name, c.hadOwn ? &own : nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StatisticsLock lock;
      LentStatistics lending;
      std::string error;
      if (!lock.Take(prefix, true).done()) _exit(2);
      if (c.lend ? !lending.Lend(lent, prefix, &error) : !lending.PutAside(prefix, &error)) _exit(3);
      if (!c.lend) std::ofstream(prefix.statistics, std::ios::binary) << std::string(4096, 'n');
      raise(SIGKILL);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_NE(Read(prefix.statistics), c.hadOwn ? own : "<absent>");
    {
      StatisticsLock lock;
      Outcome taken = lock.Take(prefix, false);
      ASSERT_TRUE(taken.done()) << taken.failure();
    }
    EXPECT_EQ(Read(prefix.statistics), c.hadOwn ? own : "<absent>");
    EXPECT_EQ(Read(OwnStatisticsJournal(prefix)), "<absent>");
    EXPECT_EQ(Read(NoStatisticsJournal(prefix)), "<absent>");
  }
  WinePrefix prefix = FreshPrefix("kept", &own);
  {
    StatisticsLock lock;
    LentStatistics analysis;
    std::string error;
    Outcome taken = lock.Take(prefix, true);
    ASSERT_TRUE(taken.done()) << taken.failure();
    ASSERT_TRUE(analysis.PutAside(prefix, &error)) << error;
    std::ofstream(prefix.statistics, std::ios::binary) << "new";
    analysis.KeepNew();
  }
  StatisticsLock again;
  Outcome taken = again.Take(prefix, true);
  ASSERT_TRUE(taken.done()) << taken.failure();
  EXPECT_EQ(Read(prefix.statistics), "new");
}

// The lock file is never opened through a link planted in its place.
TEST(StatisticsLock, RefusesALinkInPlaceOfTheLockFile) {
  WinePrefix prefix = FreshPrefix("linked-lock", nullptr);
  std::string target = Scratch() + "/lock-target";
  unlink(target.c_str());
  ASSERT_EQ(symlink(target.c_str(), (prefix.statistics + ".lock").c_str()), 0);
  StatisticsLock lock;
  Outcome taken = lock.Take(prefix, true);
  EXPECT_TRUE(taken.failed());
  EXPECT_NE(taken.failure().find("symbolic link"), std::string::npos) << taken.failure();
  EXPECT_NE(access(target.c_str(), F_OK), 0) << "the link was followed";
}

}  // namespace
