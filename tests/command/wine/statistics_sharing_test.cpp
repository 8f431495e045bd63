// statistics_sharing_test.cpp - the lock an apply takes with --stats FILE:
// shared when the prefix holds FILE's bytes already (or is a node's copy,
// where they are put in and left), alone and lent otherwise; and what the
// prefix holds during the run and after it.
#include "command/wine/statistics_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/command/fixtures.h"

namespace {

class StatisticsSharing : public InScratchFolder {
 protected:
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<absent>";
  }
  // Whether another run could share the lock now.
  bool OthersMayShare(const WinePrefix& prefix) {
    int fd = open((prefix.statistics + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    bool may = flock(fd, LOCK_SH | LOCK_NB) == 0;
    close(fd);
    return may;
  }
};

TEST_F(StatisticsSharing, SharedWhenThePrefixHoldsTheBytesAloneToPutOthersIn) {
  // A statistics file of the user's (exactly the record, as every statistics
  // file now must be): its bytes are what a lending puts in.
  const std::string look(4096, '\0');
  std::ofstream(P("look.stats"), std::ios::binary) << look;
  const std::string head = look.substr(0, 4096);
  const std::string other(4096, 'o');
  struct Case {
    const char* name;
    const char* own;  // the prefix's file before the run; nullptr: none
    bool link;        // a link to own's bytes in place of the file
    bool nodeCopy;
    bool plain;       // no --stats
    bool shared;
    std::string after;
  };
  const Case cases[] = {
      {"holds", "head", false, false, false, true, head},
      {"plain", "other", false, false, true, true, other},
      {"other", "other", false, false, false, false, other},
      {"longer", "longer", false, false, false, false, head + "x"},
      {"none", nullptr, false, false, false, false, "<absent>"},
      {"link", "head", true, false, false, false, head},
      {"node-other", "other", false, true, false, true, head},
      {"node-none", nullptr, false, true, false, true, head},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WinePrefix prefix;
    prefix.path = P(c.name);
    prefix.statistics = prefix.path + "/drive_c/e11hh33";
    prefix.nodeCopy = c.nodeCopy;
    ASSERT_EQ(mkdir(prefix.path.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((prefix.path + "/drive_c").c_str(), 0755), 0);
    std::string own = c.own == nullptr            ? ""
                      : std::string(c.own) == "head"   ? head
                      : std::string(c.own) == "longer" ? head + "x"
                                                       : other;
    std::string written = c.link ? prefix.path + "/held" : prefix.statistics;
    if (c.own != nullptr) std::ofstream(written, std::ios::binary) << own;
    if (c.link) ASSERT_EQ(symlink(written.c_str(), prefix.statistics.c_str()), 0);
    {
      StatisticsLock lock;
      LentStatistics lent;
      Outcome taken = TakeForApply(c.plain ? "" : P("look.stats"), prefix, &lock, &lent);
      ASSERT_TRUE(taken.done()) << taken.failure();
      EXPECT_EQ(OthersMayShare(prefix), c.shared);
      EXPECT_EQ(Read(prefix.statistics), c.plain ? own : head);
      // Only a lending keeps the prefix's own file aside.
      bool journaled = Read(OwnStatisticsJournal(prefix)) != "<absent>" ||
                       Read(NoStatisticsJournal(prefix)) != "<absent>";
      EXPECT_EQ(journaled, !c.shared);
    }
    EXPECT_EQ(Read(c.link ? written : prefix.statistics), c.after);
    EXPECT_TRUE(OthersMayShare(prefix));
  }
}

}  // namespace
