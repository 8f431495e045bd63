// output_files_same_name_test.cpp - two images whose results would share one
// name: photos of one name from different folders are told how to keep them
// apart; one file named twice (under any spelling) is said to be that.
#include "command/os/output_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

TEST(SameNameOutputs, TheRefusalSaysHowToKeepThemApart) {
  char pattern[] = "/tmp/orvane-same-name-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  ASSERT_EQ(mkdir((dir + "/day1").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/day2").c_str(), 0755), 0);
  std::ofstream(dir + "/day1/a.png") << "x";
  std::ofstream(dir + "/day2/a.png") << "y";
  const std::string out = dir + "/graded/a.png";
  ASSERT_EQ(mkdir((dir + "/graded").c_str(), 0755), 0);
  struct Case {
    std::string first, second, says, never;
  };
  const Case cases[] = {
      {dir + "/day1/a.png", dir + "/day2/a.png",
       "keep their folders with --keep-folders, write each beside its image with --suffix",
       "named twice"},
      {dir + "/day1/a.png", dir + "/day2/../day1/a.png", "it is one image named twice",
       "--keep-folders"},
  };
  for (const Case& c : cases) {
    std::vector<Job> jobs{{c.first, out}, {c.second, out}};
    std::string problem = CheckOutputs(jobs, {c.first, c.second}, dir + "/stats").failure();
    EXPECT_NE(problem.find("would both be " + out + "; " + c.says), std::string::npos) << problem;
    EXPECT_EQ(problem.find(c.never), std::string::npos) << problem;
  }
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
