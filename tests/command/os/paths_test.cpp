// paths_test.cpp - a path split into its folder, its name and its extension
// as it was typed.
#include "command/os/paths.h"

#include <gtest/gtest.h>

namespace {

TEST(Paths, SplitAsTyped) {
  EXPECT_EQ(FolderOf("a/b/c.png"), "a/b");
  EXPECT_EQ(FolderOf("c.png"), ".");
  EXPECT_EQ(FolderOf("/c.png"), "/");
  EXPECT_EQ(BaseName("a/b/"), "b");
  EXPECT_EQ(Extension("A.PNG"), ".png");
  EXPECT_EQ(Extension(".profile"), "");
  EXPECT_EQ(Extension("dir.d/name"), "");
}

}  // namespace
