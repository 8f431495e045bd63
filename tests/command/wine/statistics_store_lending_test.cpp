// statistics_store_lending_test.cpp - the prefix's own statistics file comes back
// exactly as it was after an apply --stats, whatever its size, and a --stats
// file that is not exactly a statistics file is never lent.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "command/os/output_files.h"
#include "command/wine/statistics_store.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<absent>";
}

class Lending : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "orvane-lending-test-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    prefix_.path = dir_;
    ASSERT_EQ(mkdir((dir_ + "/drive_c").c_str(), 0755), 0);
    prefix_.statistics = dir_ + "/drive_c/e11hh33";
  }
  void TearDown() override {
    std::string clear = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(clear.c_str()), 0);
  }
  // A statistics file of size bytes whose first 4096 are a valid record.
  std::string User(std::size_t size) {
    std::string bytes(size, '\0');
    float seed = 11.0f;
    std::memcpy(&bytes[1024], &seed, 4);
    std::string path = dir_ + "/user-" + std::to_string(size);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string dir_;
  WinePrefix prefix_;
};

TEST_F(Lending, ThePrefixsOwnFileComesBackWhateverItsSize) {
  for (std::size_t size : {std::size_t{4096}, std::size_t{(1 << 20) + 1}, std::size_t{3 << 20}}) {
    SCOPED_TRACE(size);
    std::string own(size, '\0');
    for (std::size_t i = 0; i < size; ++i) own[i] = static_cast<char>(i * 7 + i / 4096);
    std::ofstream(prefix_.statistics, std::ios::binary) << own;
    std::string user = User(4096);
    {
      StatisticsLock lock;
      ASSERT_TRUE(lock.Take(prefix_, true).done());
      LentStatistics lent;
      std::string error;
      ASSERT_TRUE(lent.Lend(user, prefix_, &error)) << error;
      EXPECT_EQ(Read(prefix_.statistics), Read(user));
    }
    EXPECT_EQ(Read(prefix_.statistics), own);
    EXPECT_EQ(Read(OwnStatisticsJournal(prefix_)), "<absent>");
  }
}

TEST_F(Lending, AFileNotExactlyARecordIsNeverLent) {
  const std::string own(4096, 'o');
  std::ofstream(prefix_.statistics, std::ios::binary) << own;
  for (std::size_t size : {std::size_t{4095}, std::size_t{4097}}) {
    SCOPED_TRACE(size);
    std::string user = User(size);
    std::string error;
    EXPECT_FALSE(CheckStatisticsFile(user, &error));
    StatisticsLock lock;
    ASSERT_TRUE(lock.Take(prefix_, true).done());
    LentStatistics lent;
    EXPECT_FALSE(lent.Lend(user, prefix_, &error));
    EXPECT_NE(error.find(std::to_string(size) + " bytes"), std::string::npos) << error;
    EXPECT_EQ(Read(prefix_.statistics), own);
    EXPECT_EQ(Read(user).size(), size);
  }
}

// A run killed while it wrote the lent copy or the journal leaves a hidden
// temporary file beside the prefix's file: the next run to take the lock
// removes it, and never one a live run is writing.
TEST_F(Lending, ADeadRunsTemporaryFilesInThePrefixAreSwept) {
  const std::string drive = dir_ + "/drive_c/";
  const std::string dead[] = {drive + ".e11hh33.orvane-AbC123",
                              drive + ".e11hh33.orvane-own.orvane-XyZ789"};
  for (const std::string& path : dead) std::ofstream(path) << "left";
  TemporaryOutput live;
  std::string error;
  ASSERT_TRUE(live.Create(prefix_.statistics, &error)) << error;
  for (bool exclusive : {false, true}) {
    StatisticsLock lock;
    ASSERT_TRUE(lock.Take(prefix_, exclusive).done());
  }
  for (const std::string& path : dead) EXPECT_NE(access(path.c_str(), F_OK), 0) << path;
  EXPECT_EQ(access(live.path().c_str(), F_OK), 0);
}

}  // namespace
