// statistics_store_test.cpp - a --stats file is taken as Apply takes one:
// 4096 bytes or more, and a whole number from 0 to 2^24 - 1 in the seed slot.
#include "command/statistics_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// The seed slot is slot 256 (red level 7): bytes 1024 to 1027.
std::string Write(const std::string& name, float seed, std::size_t size = 4096) {
  std::vector<char> bytes(size, 0);
  // The seed takes bytes 1024 to 1027, so a file under 1028 bytes has no room for it and stays all
  // zeros.
  if (size >= 1028) std::memcpy(&bytes[1024], &seed, 4);
  std::string path = ::testing::TempDir() + name;
  // The stream is a temporary: it is flushed and closed when this statement ends, so the file is
  // complete before its path is returned.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
  return path;
}

TEST(StatisticsFile, CheckedAsApplyChecksIt) {
  std::string error;
  EXPECT_TRUE(CheckStatisticsFile(Write("good", 2960000.0f), &error)) << error;
  EXPECT_TRUE(CheckStatisticsFile(Write("longer", 0.0f, 5000), &error)) << error;
  // Each seed breaks the rule its own way: 16777216 is 2^24, one past the largest allowed, and NaN
  // compares false with both bounds.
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
  // One byte short with a valid seed, so only the size can be refused.
  EXPECT_FALSE(CheckStatisticsFile(Write("short", 1.0f, 4095), &error));
  EXPECT_NE(error.find("4095 bytes"), std::string::npos) << error;
  EXPECT_FALSE(CheckStatisticsFile(::testing::TempDir() + "missing", &error));
}

TEST(StatisticsFile, CopiedWholeAndAtomically) {
  std::string from = Write("from", 7.0f, 5000);
  std::string to = ::testing::TempDir() + "copied";
  std::string error;
  ASSERT_TRUE(CopyStatistics(from, to, &error)) << error;
  std::ifstream in(to, std::ios::binary | std::ios::ate);
  // Opened at its end, the stream's position is the file's size: 4096 of the 5000 bytes are
  // copied. A failed open gives -1.
  EXPECT_EQ(in.tellg(), 4096);
  EXPECT_TRUE(CheckStatisticsFile(to, &error));
}

}  // namespace
