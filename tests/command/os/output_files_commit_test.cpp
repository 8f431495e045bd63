// output_files_commit_test.cpp - a result replaces only what its check saw: links
// and files that another user puts at an output's name in a shared sticky
// folder, before the run or during it, redirect nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "command/os/output_files.h"

namespace {

// nobody: a user who is neither us nor the shared folder's owner.
constexpr uid_t kOtherUser = 65534;

class SharedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvane-commit-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);  // the other user reaches the shared folder
    ASSERT_EQ(mkdir(P("shared").c_str(), 0777), 0);
    ASSERT_EQ(chmod(P("shared").c_str(), 01777), 0);
    std::ofstream(P("important.txt")) << "keep me";
    std::ofstream(P("in.png")) << "x";
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  std::string Read(const std::string& name) const {
    std::ifstream in(P(name));
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Runs plant as the other user when we are root (as ourselves otherwise:
  // a link of ours is followed, but still may not change under a run).
  void Plant(const std::function<int()>& plant) const {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (geteuid() == 0 && (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0)) _exit(3);
      _exit(plant() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not plant";
  }
  Outcome Check(const std::string& output) const {
    return CheckOutputs({{P("in.png"), output}}, {P("in.png")}, P("stats"));
  }
  std::string dir_;
};

// The moments a link or a file can be put at the name: after the check (the
// module runs), or after the temporary file was made (the result is being
// written). Each fails the output in one line and leaves what was planted
// and what it leads to as they were.
TEST_F(SharedFolder, WhatIsPutAtTheNameDuringTheRunIsNotReplaced) {
  ASSERT_EQ(mknod(P("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 || geteuid() != 0,
            true);
  const bool haveDevice = access(P("device").c_str(), F_OK) == 0;
  struct Case {
    const char* name;
    const char* what;     // what is planted at the output's name
    bool afterCreate;     // after the temporary file was made, not before
  };
  const Case cases[] = {
      {"a.cube", "link to a file", false},
      {"b.mp4", "link to a device", false},
      {"c.png", "file", false},
      {"d.cube", "link to a file", true},
      {"e.stats", "link to a device", true},
      {"f.png", "file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.what + (c.afterCreate ? " at the commit" : ""));
    std::string out = P("shared/") + c.name;
    std::string target = std::string(c.what) == "link to a device" ? P("device") : P("important.txt");
    if (target == P("device") && !haveDevice) continue;
    ASSERT_TRUE(Check(out).done()) << Check(out).failure();
    auto plant = [&] {
      Plant([&] {
        if (std::string(c.what) == "file") {
          int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
          return fd >= 0 && write(fd, "theirs", 6) == 6 && close(fd) == 0 ? 0 : 1;
        }
        return symlink(target.c_str(), out.c_str());
      });
    };
    TemporaryOutput t;
    std::string error;
    if (!c.afterCreate) plant();
    bool made = t.Create(out, &error);
    if (made) {
      ASSERT_TRUE(c.afterCreate) << "made over what was planted before";
      ASSERT_EQ(write(t.descriptor(), "LUT", 3), 3);
      plant();
      EXPECT_FALSE(t.Commit(&error));
    }
    // Another user's link is refused as such already; anything else as changed.
    EXPECT_TRUE(error.find("something else was put at its name during the run") !=
                    std::string::npos ||
                error.find("is another user's link") != std::string::npos)
        << error;
    EXPECT_EQ(error.rfind("cannot write " + out + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(Read("important.txt"), "keep me");
    struct stat st {};
    if (haveDevice) {
      ASSERT_EQ(lstat(P("device").c_str(), &st), 0);
      EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    ASSERT_EQ(lstat(out.c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), std::string(c.what) != "file");
    if (std::string(c.what) == "file") EXPECT_EQ(Read("shared/" + std::string(c.name)), "theirs");
  }
  // Nothing of ours is left beside them.
  std::string left = "find '" + P("shared") + "' -name '.*.orvane-*' | grep -q .";
  EXPECT_NE(std::system(left.c_str()), 0);
}

// Another user's link in a sticky folder anyone may write is not followed,
// whether it names the output or a folder on its way; our own is, as the
// kernel's protected_symlinks has it.
TEST_F(SharedFolder, AnotherUsersLinkThereIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "planting as another user needs root";
  ASSERT_EQ(mkdir(P("elsewhere").c_str(), 0755), 0);
  Plant([&] { return symlink(P("important.txt").c_str(), P("shared/look.cube").c_str()); });
  Plant([&] { return symlink(P("elsewhere").c_str(), P("shared/to-folder").c_str()); });
  std::ofstream(P("elsewhere/mine.png")) << "old";
  ASSERT_EQ(symlink(P("elsewhere/mine.png").c_str(), P("shared/mine.png").c_str()), 0);
  for (const char* name : {"shared/look.cube", "shared/to-folder/out.png"}) {
    SCOPED_TRACE(name);
    std::string failure = Check(P(name)).failure();
    EXPECT_NE(failure.find("is another user's link in a folder anyone may write"),
              std::string::npos)
        << failure;
    TemporaryOutput t;
    std::string error;
    EXPECT_FALSE(t.Create(P(name), &error));
    EXPECT_NE(error.find("it is not followed"), std::string::npos) << error;
  }
  EXPECT_EQ(Read("important.txt"), "keep me");
  ASSERT_TRUE(Check(P("shared/mine.png")).done());
  TemporaryOutput t;
  std::string error;
  ASSERT_TRUE(t.Create(P("shared/mine.png"), &error)) << error;
  ASSERT_TRUE(t.Commit(&error)) << error;
  EXPECT_EQ(Read("elsewhere/mine.png"), "");
}

// The check's word holds for one run: an output written, then written again
// in the same run, replaces its own file; one whose folder is reached through
// a link (ours) is written as ever, new or replaced, and named as typed.
TEST_F(SharedFolder, WhatWasCheckedIsWrittenAsEver) {
  ASSERT_EQ(symlink(P("shared").c_str(), P("via").c_str()), 0);
  std::ofstream(P("shared/old.png")) << "old";
  for (const char* name : {"shared/twice.png", "via/new.png", "via/old.png"}) {
    SCOPED_TRACE(name);
    std::string out = P(name);
    ASSERT_TRUE(Check(out).done()) << Check(out).failure();
    for (int i = 0; i < 2; ++i) {
      TemporaryOutput t;
      std::string error;
      ASSERT_TRUE(t.Create(out, &error)) << error;
      EXPECT_EQ(t.path().rfind(P(name).substr(0, P(name).rfind('/') + 1), 0), 0u) << t.path();
      ASSERT_TRUE(t.Commit(&error)) << error;
    }
  }
  EXPECT_EQ(Read("shared/old.png"), "");
}

}  // namespace
