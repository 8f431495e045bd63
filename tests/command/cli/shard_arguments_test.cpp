// shard_arguments_test.cpp - --shard I/N as a scheduler's task hands it over:
// the shares it takes and the spellings and companions it refuses.
#include "command/cli/parse_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/command/cli/command_lines.h"

namespace {

// Runs whole command lines through ParseLine and checks either the shard index and count left in
// Arguments or a fragment of the error text. Both tests walk a table, and each row starts from a
// fresh Arguments and error string, so nothing carries over between rows. The accepted rows keep
// the index at 0 or above and below the count; the refused ones add repeats, a missing value, and
// commands or options that cannot be split.
TEST(ShardArguments, TakenShares) {
  struct Case {
    const char* line;
    long index;
    long count;
  };
  // The index counts from 0, so 7/8 is the last of eight shares. Without --shard both fields are
  // 0, and the count tells that run from 0/1, a single share holding everything.
  for (const Case& c : {Case{"apply --from l --out-dir o --shard 0/8", 0, 8},
                        Case{"apply --from l --out-dir o --shard=7/8", 7, 8},
                        Case{"apply --from l --out-dir o --shard 0/1", 0, 1},
                        Case{"match r.png --from l --out-dir o --shard 999/1000", 999, 1000},
                        Case{"apply a.png b.png --suffix s --shard 1/2", 1, 2},
                        Case{"apply a.png --out-dir o", 0, 0}}) {
    Arguments a;
    std::string error;
    ASSERT_TRUE(ParseLine(c.line, &a, &error)) << c.line << ": " << error;
    EXPECT_EQ(a.shardIndex, c.index) << c.line;
    EXPECT_EQ(a.shardCount, c.count) << c.line;
  }
}

TEST(ShardArguments, RefusedWithTheReason) {
  // 12345678/99999999 has its index below its count and is refused for its size alone; 01/8 and
  // +1/8 are refused for their spelling, although they would read as numbers.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"apply --from l --out-dir o --shard 8/8", "--shard takes I/N"},
      {"apply --from l --out-dir o --shard 0/0", "--shard takes I/N"},
      {"apply --from l --out-dir o --shard 3", "--shard takes I/N"},
      {"apply --from l --out-dir o --shard -1/8", "--shard takes I/N"},
      {"apply --from l --out-dir o --shard +1/8", "--shard takes I/N"},
      {"apply --from l --out-dir o --shard 01/8", "--shard takes I/N"},
      {"apply --from l --out-dir o --shard 1/8/2", "--shard takes I/N"},
      {"apply --from l --out-dir o --shard 1/", "--shard takes I/N"},
      {"apply --from l --out-dir o --shard 12345678/99999999", "--shard takes I/N"},
      {"apply --from l --out-dir o --shard 0/2 --shard 1/2", "--shard given twice"},
      {"apply --from l --out-dir o --shard", "--shard needs a value"},
      {"analyze a.png --shard 0/2", "analyze does not take --shard"},
      {"histogram a.png -o p.png --shard 0/2", "histogram does not take --shard"},
      {"apply --from l --out-dir o --series --shard 0/2", "--series takes its tables from all"},
      {"match r.png --from l --out-dir o --series --shard 1/2", "--series takes its tables"},
      {"apply a.png --cube l.cube --shard 0/2", "--cube takes its tables from all"},
  };
  for (const auto& [line, why] : refused) {
    Arguments a;
    std::string error;
    EXPECT_FALSE(ParseLine(line, &a, &error)) << line;
    EXPECT_NE(error.find(why), std::string::npos) << line << ": " << error;
  }
}

}  // namespace
