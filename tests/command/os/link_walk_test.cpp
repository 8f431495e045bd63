// link_walk_test.cpp - a path walked one name at a time ends where the
// kernel's lookup ends (links relative and absolute, "..", a chain), says a
// loop and a missing folder, and holds the folder it ended in.
#include "command/os/link_walk.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Builds a small tree of folders, links and one real file under /tmp, then checks what WalkPath
// reports for paths in it. Paths that should resolve are compared by entry, flags and inode, the
// inode coming from the kernel's own stat of the real file. Paths that should fail are compared by
// the errno value returned.
class LinkWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvane-walk-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The scratch path is resolved first: a link in the prefix, such as /tmp itself being one,
    // would set throughLink in every case and change the expected entries.
    char* real = realpath(pattern, nullptr);
    dir_ = real;
    std::free(real);
    ASSERT_EQ(mkdir(P("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(P("a/b").c_str(), 0755), 0);
    std::ofstream(P("a/b/file")) << "x";
    // A relative target starts at the link's own folder, so this leads to a/b/file.
    ASSERT_EQ(symlink("b/file", P("a/rel").c_str()), 0);
    ASSERT_EQ(symlink(P("a/b").c_str(), P("abs-folder").c_str()), 0);
    ASSERT_EQ(symlink("a/rel", P("chain").c_str()), 0);
    ASSERT_EQ(symlink("loop2", P("loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", P("loop2").c_str()), 0);
    ASSERT_EQ(symlink("a/b/new", P("to-new").c_str()), 0);
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(LinkWalk, EndsWhereTheKernelsLookupEnds) {
  struct stat file {};
  ASSERT_EQ(stat(P("a/b/file").c_str(), &file), 0);
  // The entry stays as typed unless the last name is a link. In abs-folder/../rel, abs-folder
  // leads to a/b, ".." goes to a, and rel there gives a/b/file; dropping "abs-folder/.." as text
  // would look for rel in the top folder.
  const struct {
    std::string path;
    std::string entry;  // where it ends
    bool exists;
    bool throughLink;
    bool lastIsLink;  // the entry is then the link's target, resolved
  } cases[] = {
      {P("a/b/file"), P("a/b/file"), true, false, false},
      {P("a/b/../b/./file"), P("a/b/../b/./file"), true, false, false},
      {P("a/rel"), P("a/b/file"), true, true, true},
      {P("chain"), P("a/b/file"), true, true, true},
      {P("abs-folder/file"), P("abs-folder/file"), true, true, false},
      {P("abs-folder/../b/file"), P("abs-folder/../b/file"), true, true, false},
      {P("abs-folder/../rel"), P("a/b/file"), true, true, true},
      {P("to-new"), P("a/b/new"), false, true, true},
      {P("a/b/new"), P("a/b/new"), false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    WalkedPath walked;
    std::string refused;
    ASSERT_EQ(WalkPath(c.path, &walked, &refused), 0);
    EXPECT_EQ(walked.entry, c.entry);
    EXPECT_EQ(walked.exists, c.exists);
    EXPECT_EQ(walked.throughLink, c.throughLink);
    EXPECT_EQ(walked.lastIsLink, c.lastIsLink);
    if (c.exists) {
      EXPECT_EQ(walked.inode, file.st_ino);
      struct stat named {};
      // Without following links, this shows that name within the held folder is the file itself.
      ASSERT_EQ(fstatat(walked.folder, walked.name.c_str(), &named, AT_SYMLINK_NOFOLLOW), 0);
      EXPECT_EQ(named.st_ino, file.st_ino);
    }
    // After a successful walk the descriptor is the caller's to close.
    close(walked.folder);
  }
  const struct {
    std::string path;
    int error;
  } failing[] = {{P("loop1"), ELOOP}, {P("missing/file"), ENOENT}, {P("a/b/file/x"), ENOTDIR}};
  for (const auto& f : failing) {
    WalkedPath walked;
    std::string refused;
    EXPECT_EQ(WalkPath(f.path, &walked, &refused), f.error) << f.path;
  }
}

}  // namespace
