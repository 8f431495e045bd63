// node_prefix_test.cpp - ORVANE_NODE_PREFIX: the prefix a run takes then,
// and its copy from the template, made once and finished after a copy that
// was cut short.
#include "command/wine/wine_prefix.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/command/fixtures.h"

namespace {

class NodePrefix : public InScratchFolder {
 protected:
  void SetUp() override {
    InScratchFolder::SetUp();
    const char* wine = std::getenv("WINEPREFIX");
    saved_ = wine == nullptr ? "" : wine;
    // A template as Wine leaves one, enough for the copy: drive_c and a file in it.
    mkdir(P("template").c_str(), 0700);
    mkdir(P("template/drive_c").c_str(), 0755);
    std::ofstream(P("template/drive_c/e11hh33"), std::ios::binary) << "template's own";
    std::ofstream(P("template/system.reg")) << "WINE REGISTRY";
    setenv("WINEPREFIX", P("template").c_str(), 1);
  }
  void TearDown() override {
    if (saved_.empty()) {
      unsetenv("WINEPREFIX");
    } else {
      setenv("WINEPREFIX", saved_.c_str(), 1);
    }
    unsetenv("ORVANE_NODE_PREFIX");
    InScratchFolder::TearDown();
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<absent>";
  }
  std::string saved_;
};

TEST_F(NodePrefix, NamesTheCopyAndRefusesTheTemplateItself) {
  WinePrefix prefix;
  std::string error;
  ASSERT_TRUE(ResolveWinePrefix(&prefix, &error)) << error;
  EXPECT_FALSE(prefix.nodeCopy);
  EXPECT_EQ(prefix.path, P("template"));

  setenv("ORVANE_NODE_PREFIX", (P("node") + "/").c_str(), 1);
  ASSERT_TRUE(ResolveWinePrefix(&prefix, &error)) << error;
  EXPECT_TRUE(prefix.nodeCopy);
  EXPECT_EQ(prefix.path, P("node"));
  EXPECT_EQ(prefix.copiedFrom, P("template"));
  EXPECT_EQ(prefix.statistics, P("node/drive_c/e11hh33"));

  setenv("ORVANE_NODE_PREFIX", (P("template") + "//").c_str(), 1);
  EXPECT_FALSE(ResolveWinePrefix(&prefix, &error));
  EXPECT_NE(error.find("names the template prefix"), std::string::npos) << error;
}

TEST_F(NodePrefix, CopiedOnceAndACutCopyFinished) {
  setenv("ORVANE_NODE_PREFIX", P("node").c_str(), 1);
  WinePrefix prefix;
  std::string error;
  ASSERT_TRUE(ResolveWinePrefix(&prefix, &error)) << error;
  ASSERT_TRUE(EnsureWinePrefix(prefix, &error)) << error;
  EXPECT_EQ(Read(P("node/drive_c/e11hh33")), "template's own");
  EXPECT_EQ(Read(P("node/system.reg")), "WINE REGISTRY");

  // Made once: what a run changed in the copy stays, the template is not
  // copied over it again.
  std::ofstream(P("node/drive_c/e11hh33"), std::ios::binary) << "a task's look";
  ASSERT_TRUE(EnsureWinePrefix(prefix, &error)) << error;
  EXPECT_EQ(Read(P("node/drive_c/e11hh33")), "a task's look");

  // A copy killed on the way has drive_c but no mark: the next run copies
  // the rest.
  ASSERT_EQ(std::system(("rm -rf '" + P("node") + "'").c_str()), 0);
  ASSERT_EQ(mkdir(P("node").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(P("node/drive_c").c_str(), 0755), 0);
  ASSERT_TRUE(EnsureWinePrefix(prefix, &error)) << error;
  EXPECT_EQ(Read(P("node/system.reg")), "WINE REGISTRY");
  EXPECT_EQ(Read(P("template/drive_c/e11hh33")), "template's own");
}

}  // namespace
