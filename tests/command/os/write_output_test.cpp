// write_output_test.cpp - an output is in place only when its writing was
// done: a failed or stopped write leaves what was there, and no temporary
// file, in a scratch folder of real files.
#include "command/os/write_output.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Runs WriteOutput on real files in a scratch folder, with callbacks that write through WriteText
// and then answer done, failed or stopped. The tests compare the Outcome that comes back with the
// one the callback gave, and what the folder then holds with what that ending allows.
class WriteOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvane-write-output-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Hidden names count too, so a leftover temporary file shows even if its name starts with a dot.
  int Entries() const {
    int n = 0;
    DIR* d = opendir(dir_.c_str());
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") ++n;
    }
    closedir(d);
    return n;
  }
  std::string dir_;
};

// A write that takes fewer bytes than asked is a failure here, not retried.
Outcome WriteText(TemporaryOutput* into, const std::string& text) {
  return write(into->descriptor(), text.data(), text.size()) == static_cast<ssize_t>(text.size())
             ? Outcome::Done()
             : Outcome::Failed("short write");
}

TEST_F(WriteOutputTest, OnlyADoneWriteReplacesTheOutput) {
  const std::string out = dir_ + "/out.cube";
  std::ofstream(out) << "old";
  struct Case {
    const char* name;
    Outcome ending;
    const char* left;
  };
  // The cases share one file, so their order matters: "done" comes last because it replaces the
  // "old" that the others expect to find.
  const Case cases[] = {
      {"failed", Outcome::Failed("cannot write out.cube: it broke"), "old"},
      {"stopped", Outcome::Stopped(), "old"},
      {"done", Outcome::Done(), "new"},
  };
  for (const Case& c : cases) {
    // The new text is written in full before the ending is given, so a failed or stopped case has
    // a filled temporary file to drop.
    Outcome written = WriteOutput(out, [&](TemporaryOutput* into) {
      Outcome half = WriteText(into, "new");
      return half.done() ? c.ending : half;
    });
    EXPECT_EQ(written.done(), c.ending.done()) << c.name;
    EXPECT_EQ(written.stopped(), c.ending.stopped()) << c.name;
    EXPECT_EQ(written.failure(), c.ending.failure()) << c.name;
    EXPECT_EQ(Read("out.cube"), c.left) << c.name;
    // The one entry is out.cube itself.
    EXPECT_EQ(Entries(), 1) << c.name << ": a temporary file was left";
  }
}

// A folder that has gone is made again only when the caller asks for it.
TEST_F(WriteOutputTest, AGoneFolderFailsUnlessMadeAgain) {
  const std::string out = dir_ + "/gone/out.png";
  auto fill = [](TemporaryOutput* into) { return WriteText(into, "x"); };
  // This call must come first, as the next one makes the folder.
  EXPECT_EQ(WriteOutput(out, fill).failure(),
            "cannot write " + out + ": No such file or directory");
  EXPECT_TRUE(WriteOutput(out, fill, TemporaryOutput::GoneFolder::kMakeAgain).done());
  EXPECT_EQ(Read("gone/out.png"), "x");
}

}  // namespace
