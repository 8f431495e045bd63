// output_names_test.cpp - a table of images and the names their results get
// from --out-dir, --suffix and --keep-folders, and the paths --keep-folders
// refuses because their folders would lead out of the output folder.
#include "command/cli/output_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Naming {
  std::string outDir;
  std::string suffix;
  bool keepFolders;
  std::string image;
  std::string output;  // or, when it starts with '!', words of the refusal
};

TEST(OutputNames, EachImageGetsItsResultsName) {
  const std::vector<Naming> table = {
      {"OUT", "", false, "shoot/day1/a.jpg", "OUT/a.jpg"},
      {"OUT/", "", false, "a.jpg", "OUT/a.jpg"},
      {"OUT", "", true, "shoot/day1/a.jpg", "OUT/shoot/day1/a.jpg"},
      {"OUT", "", true, "a.jpg", "OUT/a.jpg"},
      {"OUT", "", true, "./shoot//day1/./a.jpg", "OUT/shoot/day1/a.jpg"},
      {"OUT", "", true, "..a/b..c/a.jpg", "OUT/..a/b..c/a.jpg"},
      {"", "graded", false, "shoot/day1/a.jpg", "shoot/day1/a-graded.jpg"},
      {"", "graded", false, "a.jpg", "a-graded.jpg"},
      {"", "graded", false, "/abs/a.jpg", "/abs/a-graded.jpg"},
      {"", "graded", false, "/a.jpg", "/a-graded.jpg"},
      {"", "v2", false, "../up/a.b.tif", "../up/a.b-v2.tif"},
      {"", "v2", false, "noextension", "noextension-v2"},
      {"", "v2", false, ".hidden", ".hidden-v2"},
      {"OUT", "v2", false, "shoot/day1/a.jpg", "OUT/a-v2.jpg"},
      {"OUT", "v2", true, "shoot/day1/a.jpg", "OUT/shoot/day1/a-v2.jpg"},
      {"OUT", "", true, "/abs/a.jpg", "!/abs/a.jpg is an absolute path"},
      {"OUT", "", true, "../a.jpg", "!../a.jpg goes out of it through '..'"},
      {"OUT", "", true, "shoot/../../a.jpg", "!through '..'"},
      {"OUT", "", true, "shoot/../a.jpg", "!through '..'"},
  };
  for (const Naming& row : table) {
    Arguments a;
    a.outDir = row.outDir;
    a.suffix = row.suffix;
    a.keepFolders = row.keepFolders;
    std::string output = "untouched";
    std::string problem = OutputNameFor(a, row.image, &output);
    SCOPED_TRACE(row.image + " under '" + row.outDir + "', suffix '" + row.suffix + "'");
    if (row.output[0] == '!') {
      EXPECT_NE(problem.find(row.output.substr(1)), std::string::npos) << problem;
      EXPECT_EQ(output, "untouched");
    } else {
      EXPECT_EQ(problem, "");
      EXPECT_EQ(output, row.output);
    }
  }
  // -o names the one result, whatever the image.
  Arguments one;
  one.output = "x/out.png";
  std::string output;
  EXPECT_EQ(OutputNameFor(one, "/abs/a.jpg", &output), "");
  EXPECT_EQ(output, "x/out.png");
}

}  // namespace
