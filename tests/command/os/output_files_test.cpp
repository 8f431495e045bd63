// output_files_test.cpp - outputs refused before any run, and the hidden
// temporary file's name and life, in a scratch folder of real files.
#include "command/os/output_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "command/os/paths.h"
#include "tests/command/fixtures.h"
#include "command/os/signals.h"

namespace {

class OutputFiles : public InScratchFolder {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InScratchFolder::SetUp());
    Touch("in.png");
    ASSERT_EQ(symlink((dir_ + "/in.png").c_str(), (dir_ + "/link.png").c_str()), 0);
    ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0755), 0);
    Touch("stats");
    ASSERT_EQ(link((dir_ + "/in.png").c_str(), (dir_ + "/hard.png").c_str()), 0);
    ASSERT_EQ(symlink(dir_.c_str(), (dir_ + "/here").c_str()), 0);
  }
  void Touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << "x"; }
};

TEST_F(OutputFiles, RefusedBeforeAnyRun) {
  const std::string stats = P("stats");
  const std::vector<std::string> inputs{P("in.png")};
  struct Case {
    std::vector<Job> jobs;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{{P("in.png"), P("in.png")}}, "would replace the input"},
      {{{P("in.png"), P("link.png")}}, "would replace the input"},
      {{{P("in.png"), P("hard.png")}}, "would replace the input"},
      {{{P("in.png"), P("here/in.png")}}, "would replace the input"},
      {{{P("in.png"), P("out.png")}, {P("in.png"), P("here/folder/../in.png")}},
       "would replace the input"},
      {{{P("in.png"), P("folder/../in.png")}}, "would replace the input"},
      {{{P("in.png"), P("folder")}}, "it is a folder"},
      {{{P("in.png"), P("nowhere/out.png")}}, "there is no folder"},
      {{{P("in.png"), stats}}, "statistics file"},
      {{{P("a.png"), P("out.png")}, {P("b.png"), P("folder/../out.png")}}, "would both be"},
      {{{P("a.png"), P("out.png")}, {"", P("out.png")}},
       "the result of " + P("a.png") + " and the LUT " + P("out.png") + " would be one file"},
  };
  for (const Case& c : cases) {
    std::string problem = CheckOutputs(c.jobs, inputs, stats).failure();
    EXPECT_NE(problem.find(c.says), std::string::npos)
        << c.jobs.back().output << ": said '" << problem << "'";
  }
  EXPECT_EQ(CheckOutputs({{P("in.png"), P("out.png")}, {P("in.png"), P("folder/out.png")}}, inputs,
                         stats)
                .failure(),
            "");
}

// What lies at the path decides, as it does for cp: devices, FIFOs, sockets
// and dangling links are refused; a link is written through to its target;
// an existing file keeps its permissions.
// A stop signal ends the check before its lookups, however long the list;
// without a stop the same list is checked whole. The stop is for the whole
// process, so it comes in a child of its own.
TEST_F(OutputFiles, AStopEndsTheCheckAsStopped) {
  std::vector<Job> jobs;
  for (int i = 0; i < 5000; ++i) {
    jobs.push_back({P("in.png"), P("out-" + std::to_string(i) + ".png")});
  }
  jobs.push_back({P("in.png"), P("in.png")});
  EXPECT_TRUE(CheckOutputs(jobs, {P("in.png")}, P("stats")).failed());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RequestStopForTest(SIGINT);
    _exit(CheckOutputs(jobs, {P("in.png")}, P("stats")).stopped() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(OutputFiles, WhatLiesAtThePathIsNeverDestroyed) {
  const std::string stats = P("stats");
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/null", P("to-device").c_str()), 0);
  ASSERT_EQ(symlink(P("gone.png").c_str(), P("dangling.png").c_str()), 0);
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"/dev/null", "it is a device"},
      {P("fifo"), "it is a FIFO"},
      {P("to-device"), "it is a device (through a link)"},
      {P("dangling.png"), "a link to nothing"},
  };
  for (const auto& [out, says] : refused) {
    std::string problem = CheckOutputs({{P("in.png"), out}}, {P("in.png")}, stats).failure();
    EXPECT_NE(problem.find(says), std::string::npos) << out << ": said '" << problem << "'";
  }
  struct stat st {};
  ASSERT_EQ(lstat(P("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  Touch("target.png");
  ASSERT_EQ(chmod(P("target.png").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(P("links").c_str(), 0755), 0);
  ASSERT_EQ(symlink("../target.png", P("links/out.png").c_str()), 0);
  EXPECT_EQ(CheckOutputs({{P("in.png"), P("links/out.png")}}, {P("in.png")}, stats).failure(), "");
  TemporaryOutput t;
  std::string error;
  ASSERT_TRUE(t.Create(P("links/out.png"), &error)) << error;
  EXPECT_EQ(FolderOf(t.path()), dir_);
  ASSERT_EQ(write(t.descriptor(), "new", 3), 3);
  ASSERT_TRUE(t.Commit(&error)) << error;
  ASSERT_EQ(lstat(P("links/out.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(P("target.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 3);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A file its owner made read-only is refused to whoever may not write it
// (root may, as with cp); checked as another user when the tests run as root.
TEST_F(OutputFiles, AFileTheUserMayNotWriteIsRefused) {
  Touch("locked.png");
  ASSERT_EQ(chmod(P("locked.png").c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    std::string problem =
        CheckOutputs({{P("in.png"), P("locked.png")}}, {P("in.png")}, P("stats")).failure();
    _exit(problem.find("Permission denied") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(OutputFiles, TemporaryIsHiddenBesideAndMovedWhole) {
  for (const std::string& name : {"out.png", "con.png", "日本 語.tif", "a b*?.jpg"}) {
    TemporaryOutput t;
    std::string error;
    ASSERT_TRUE(t.Create(P(name), &error)) << error;
    std::string base = BaseName(t.path());
    EXPECT_EQ(base.rfind("." + std::string(name) + ".orvane-", 0), 0u) << base;
    EXPECT_EQ(Extension(base).rfind(".orvane-", 0), 0u) << base;
    EXPECT_EQ(FolderOf(t.path()), dir_);
    ASSERT_EQ(write(t.descriptor(), "abc", 3), 3);
    ASSERT_TRUE(t.Commit(&error)) << error;
    EXPECT_NE(access(P(name).c_str(), F_OK), -1);
  }
  TemporaryOutput dropped;
  std::string error;
  ASSERT_TRUE(dropped.Create(P("never.png"), &error));
  std::string path = dropped.path();
  dropped.Discard();
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
  EXPECT_EQ(access(P("never.png").c_str(), F_OK), -1);
}

// Two runs into one --out-dir: the one that made the folder takes it away
// when it wrote nothing there, maybe before the other wrote its first.
TEST_F(OutputFiles, AFolderTakenAwayByAnotherRunIsMadeAgain) {
  ASSERT_EQ(mkdir(P("out").c_str(), 0755), 0);
  ASSERT_EQ(rmdir(P("out").c_str()), 0);
  TemporaryOutput t;
  std::string error;
  TemporaryOutput other;
  EXPECT_FALSE(other.Create(P("out/a.stats"), &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  ASSERT_TRUE(t.Create(P("out/a.png"), &error, TemporaryOutput::GoneFolder::kMakeAgain)) << error;
  ASSERT_TRUE(t.Commit(&error)) << error;
  EXPECT_EQ(access(P("out/a.png").c_str(), F_OK), 0);
}

// A run killed outright leaves its temporary file unlocked: the next run
// removes it however young it is, and never one a live run holds.
TEST_F(OutputFiles, AnOrphanIsRemovedAtOnceAndALiveTemporaryNever) {
  TemporaryOutput live;
  std::string error;
  ASSERT_TRUE(live.Create(P("live.png"), &error)) << error;
  Touch(".out.png.orvane-AbC123");
  Touch(".out.png.orvane-but-not-ours");
  RemoveOrphanedTemporaries({{P("in.png"), P("out.png")}});
  EXPECT_EQ(access(P(".out.png.orvane-AbC123").c_str(), F_OK), -1);
  EXPECT_EQ(access(P(".out.png.orvane-but-not-ours").c_str(), F_OK), 0);
  EXPECT_EQ(access(live.path().c_str(), F_OK), 0);
  ASSERT_TRUE(live.Commit(&error)) << error;
  EXPECT_EQ(access(P("live.png").c_str(), F_OK), 0);

  // An output that is a link has its temporary file beside the link's target.
  ASSERT_EQ(mkdir(P("links").c_str(), 0755), 0);
  ASSERT_EQ(symlink("../target.png", P("links/out.png").c_str()), 0);
  Touch("target.png");
  Touch(".target.png.orvane-XyZ789");
  RemoveOrphanedTemporaries({{P("in.png"), P("links/out.png")}});
  EXPECT_EQ(access(P(".target.png.orvane-XyZ789").c_str(), F_OK), -1);
}

// Root replacing another user's file leaves it that user's, as cp does.
TEST_F(OutputFiles, AReplacedFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  Touch("theirs.png");
  ASSERT_EQ(chown(P("theirs.png").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(P("theirs.png").c_str(), 0640), 0);
  TemporaryOutput t;
  std::string error;
  ASSERT_TRUE(t.Create(P("theirs.png"), &error)) << error;
  ASSERT_TRUE(t.Commit(&error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(P("theirs.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(TemporaryPattern, LongNamesAreCutToFitAtACharacterBoundary) {
  std::string name;
  for (int i = 0; i < 120; ++i) name += "é";  // 240 bytes
  std::string pattern = TemporaryPattern("d/" + name + ".png");
  std::string base = BaseName(pattern);
  EXPECT_LE(base.size(), 255u);
  EXPECT_EQ(base.substr(base.size() - 14), ".orvane-XXXXXX");
  // Every é kept whole: an even number of bytes between the dot and the tail.
  EXPECT_EQ((base.size() - 1 - 14) % 2, 0u);
  EXPECT_EQ(TemporaryPattern("out.png"), ".out.png.orvane-XXXXXX");
  EXPECT_EQ(TemporaryPattern("/out.png"), "/.out.png.orvane-XXXXXX");
}

}  // namespace
