// node_prefix_test.cpp - ORVANE_NODE_PREFIX: the prefix a run takes then,
// its copy from the template, made once and finished after a copy that was
// cut short, and the run's own view of it, which a killed run's leaves.
#include "command/wine/wine_prefix.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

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
  ASSERT_TRUE(EnsureWinePrefix(&prefix, &error)) << error;
  EXPECT_EQ(Read(P("node/drive_c/e11hh33")), "template's own");
  EXPECT_EQ(Read(P("node/system.reg")), "WINE REGISTRY");

  // Made once: what a run changed in the copy stays, the template is not
  // copied over it again.
  std::ofstream(P("node/drive_c/e11hh33"), std::ios::binary) << "a task's look";
  ASSERT_TRUE(EnsureWinePrefix(&prefix, &error)) << error;
  EXPECT_EQ(Read(P("node/drive_c/e11hh33")), "a task's look");

  // A copy killed on the way has drive_c but no mark: the next run copies
  // the rest.
  ASSERT_EQ(std::system(("rm -rf '" + P("node") + "'").c_str()), 0);
  ASSERT_EQ(mkdir(P("node").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(P("node/drive_c").c_str(), 0755), 0);
  ASSERT_TRUE(EnsureWinePrefix(&prefix, &error)) << error;
  EXPECT_EQ(Read(P("node/system.reg")), "WINE REGISTRY");
  EXPECT_EQ(Read(P("template/drive_c/e11hh33")), "template's own");
}

TEST_F(NodePrefix, EachRunWinesInAViewOfItsOwnThatAKilledRunLeaves) {
  setenv("ORVANE_NODE_PREFIX", P("node").c_str(), 1);
  WinePrefix prefix;
  std::string error;
  ASSERT_TRUE(ResolveWinePrefix(&prefix, &error)) << error;
  ASSERT_TRUE(EnsureWinePrefix(&prefix, &error)) << error;
  const std::string view = prefix.winePath;
  ASSERT_EQ(view.rfind(P("node.runs/run-"), 0), 0u) << view;
  // Wine is pointed at the view; the statistics file is the copy's, seen
  // through the view's drive_c as the module sees it.
  bool named = false;
  for (const std::string& e : WineEnvironment(prefix)) named = named || e == "WINEPREFIX=" + view;
  EXPECT_TRUE(named);
  EXPECT_EQ(prefix.statistics, P("node/drive_c/e11hh33"));
  EXPECT_EQ(Read(view + "/drive_c/e11hh33"), "template's own");
  EXPECT_EQ(Read(view + "/system.reg"), "WINE REGISTRY");
  std::ofstream(view + "/system.reg") << "this run's registry";
  EXPECT_EQ(Read(P("node/system.reg")), "WINE REGISTRY");

  // Two more runs, each ended as a kill ends it (_exit runs no exit
  // handler, so its view is left): the second sweeps the first's view, but
  // never this live run's.
  auto killedRun = [&] {
    pid_t child = fork();
    if (child == 0) {
      WinePrefix other;
      std::string why;
      bool made = ResolveWinePrefix(&other, &why) && EnsureWinePrefix(&other, &why);
      std::ofstream(P("view-of-") + std::to_string(getpid())) << other.winePath;
      _exit(made && other.winePath != view ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return Read(P("view-of-") + std::to_string(child));
  };
  struct stat st {};
  const std::string first = killedRun();
  EXPECT_EQ(lstat(first.c_str(), &st), 0) << "the killed run left no view";
  const std::string second = killedRun();
  EXPECT_NE(lstat(first.c_str(), &st), 0) << "the killed run's view was not swept";
  EXPECT_EQ(lstat(second.c_str(), &st), 0);
  EXPECT_EQ(lstat(view.c_str(), &st), 0) << "a live run's view was swept";
  EXPECT_EQ(Read(P("node/drive_c/e11hh33")), "template's own");
}

}  // namespace
