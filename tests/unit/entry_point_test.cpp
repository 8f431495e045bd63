// The entry point: the per-call block, the result word and the dispatch.
#include <gtest/gtest.h>

#include "shell/host_handles.h"
#include "tests/unit/shell_fixture.h"
#include "ui/ui_test_hooks.h"

using shell_fixture::handleLog;
using shell_fixture::TestHost;

// This selector passes an AboutRecord in place of the filter record, so the entry point must not
// use it to make a block. The preset 1234 shows that the result word is not even zeroed.
TEST(EntryPoint, AboutAsFirstCallMakesNothingAndLeavesTheWords) {
  TestHost host;
  host.result = 1234;
  int aboutBefore = AboutBoxCalls();
  AboutRecord about{&host.platform};
  ENTRYPOINT(kSelectorAbout, &about, &host.data, &host.result);
  EXPECT_EQ(AboutBoxCalls(), aboutBefore + 1);
  EXPECT_EQ(host.data, 0);
  EXPECT_EQ(host.result, 1234);
  EXPECT_EQ(handleLog.made, 0);
}

TEST(EntryPoint, SelectorOutsideTheTableMakesTheBlockAndAnswersBadSelector) {
  // 6 lies just past the last selector, the negative ones below the first; -32768 is the lowest
  // value the type holds.
  for (std::int16_t selector : {std::int16_t{6}, std::int16_t{-1}, std::int16_t{-32768}}) {
    TestHost host;
    EXPECT_EQ(host.Call(selector), kResultBadSelector) << selector;
    // The block is made before the selector is looked up, so even a refused call leaves one
    // behind.
    EXPECT_NE(host.data, 0);
    ASSERT_NE(host.Parameters(), nullptr) << "parameters are made with the block";
    EXPECT_EQ(handleLog.locks, handleLog.unlocks);
  }
}

TEST(EntryPoint, StaleResultWordIsZeroedForEveryHandler) {
  TestHost host;
  // All five run on one host in ascending order, so the later selectors work with the block and
  // parameters made by the first call.
  for (std::int16_t selector = 1; selector <= 5; ++selector) {
    host.result = -999;
    host.Call(selector);
    EXPECT_EQ(host.result, kResultOk) << "selector " << selector;
  }
  EXPECT_EQ(handleLog.locks, handleLog.unlocks);
}

TEST(EntryPoint, BlockIsRefilledWithEachCallsRecordAndResultWord) {
  TestHost host;
  host.Call(kSelectorParameters);
  // The copy sits at another address but carries the same parameters, so only the pointers kept in
  // the block can tell the two calls apart.
  FilterRecord second = host.record;
  std::int16_t secondResult = 5;
  ENTRYPOINT(kSelectorParameters, &second, &host.data, &secondResult);
  // The data word holds a handle, a pointer to the block's pointer, so one dereference gives the
  // block.
  auto* block = static_cast<PluginData*>(*reinterpret_cast<HostHandle>(host.data));
  EXPECT_EQ(block->filterRecord, &second);
  EXPECT_EQ(block->result, &secondResult);
  EXPECT_EQ(secondResult, kResultOk);
}

TEST(EntryPoint, FirstPrepareMakesBlockAndParametersThenPrepares) {
  TestHost host;
  host.record.maxSpace = 1 << 20;
  EXPECT_EQ(host.Call(kSelectorPrepare), kResultOk);
  ASSERT_NE(host.Parameters(), nullptr);
  EXPECT_EQ(host.Parameters()->rowsPerPass, 20) << "Prepare ran after the parameters were made";
}

TEST(EntryPoint, BlockThatCannotBeMadeAnswersOutOfMemory) {
  TestHost host;
  // Allocations are counted from 0, and the first one is the block.
  handleLog.failNewAt = 0;
  EXPECT_EQ(host.Call(kSelectorStart), kResultOutOfMemory);
  EXPECT_EQ(host.data, 0);
  // A lock that was never obtained must not be released.
  EXPECT_EQ(handleLog.unlocks, 0);
}

TEST(EntryPoint, NewBlockThatCannotBeLockedIsDisposed) {
  TestHost host;
  handleLog.failLock = true;
  EXPECT_EQ(host.Call(kSelectorStart), kResultOutOfMemory);
  EXPECT_EQ(host.data, 0);
  // The data word is still 0, so nobody else could release this handle; the entry point has to
  // dispose of it itself.
  EXPECT_EQ(handleLog.disposed, 1);
  EXPECT_EQ(handleLog.unlocks, 0);
}

TEST(EntryPoint, ExistingBlockThatCannotBeLockedKeepsItsHandle) {
  TestHost host;
  host.Call(kSelectorParameters);
  // Unlike a new block, this one holds state from earlier calls. A failed lock must leave it in
  // place, and the last call shows that it is usable again afterwards.
  std::intptr_t kept = host.data;
  handleLog.failLock = true;
  EXPECT_EQ(host.Call(kSelectorStart), kResultOutOfMemory);
  EXPECT_EQ(host.data, kept);
  handleLog.failLock = false;
  EXPECT_EQ(host.Call(kSelectorParameters), kResultOk);
}

TEST(EntryPoint, BlockHandleSmallerThanTheBlockIsNeverWritten) {
  {
    SCOPED_TRACE("a new handle short of the block is given back");
    TestHost host;
    handleLog.shortNewAt = 0;
    handleLog.shortBy = 4;
    EXPECT_EQ(host.Call(kSelectorParameters), kResultOutOfMemory);
    EXPECT_EQ(host.data, 0);
    EXPECT_EQ(handleLog.disposed, 1);
    // The size is checked before locking, so a short handle is never opened for writing.
    EXPECT_EQ(handleLog.locks, 0);
  }
  {
    SCOPED_TRACE("the host hands back a smaller handle than the module made");
    TestHost host;
    host.Call(kSelectorParameters);
    const std::intptr_t ours = host.data;
    // The count of handles made so far is the index of the next one, so this shortens exactly the
    // handle requested below.
    handleLog.shortNewAt = handleLog.made;
    handleLog.shortBy = 1;
    HostHandle small = shell_fixture::NewTestHandle(sizeof(PluginData));
    host.data = reinterpret_cast<std::intptr_t>(small);
    EXPECT_EQ(host.Call(kSelectorStart), kResultOutOfMemory);
    // A handle the host supplied is refused but neither replaced nor disposed of, which leaves its
    // release to the test.
    EXPECT_EQ(host.data, reinterpret_cast<std::intptr_t>(small));
    EXPECT_EQ(handleLog.locks, handleLog.unlocks);
    shell_fixture::DisposeTestHandle(small);
    // With the module's own handle back, the next call shows that the refusal did it no harm.
    host.data = ours;
    EXPECT_EQ(host.Call(kSelectorParameters), kResultOk);
  }
}

TEST(EntryPoint, ParametersThatCannotBeMadeLeaveOutOfMemoryEvenIfTheHandlerSucceeds) {
  TestHost host;
  handleLog.failNewAt = 1;  // the block succeeds, its parameters fail
  EXPECT_EQ(host.Call(kSelectorParameters), kResultOutOfMemory);
  // The failure before the handler decides this call's answer, although the handler then makes the
  // parameters. The next call finds them in place and answers with success.
  EXPECT_NE(host.Parameters(), nullptr) << "the handler's own attempt succeeded";
  EXPECT_EQ(host.Call(kSelectorParameters), kResultOk);
}

TEST(EntryPoint, WorksWithTheFallbackHandlesWhenTheHostHasNone) {
  TestHost host;
  host.record.handleServices = nullptr;
  EXPECT_EQ(host.Call(kSelectorParameters), kResultOk);
  ASSERT_NE(host.data, 0);
  auto* master = reinterpret_cast<SystemHandle*>(host.data);
  // The length is given because the tag is compared as four characters, without relying on a
  // closing zero.
  EXPECT_EQ(std::string(master->tag, 4), "OTOF");
  EXPECT_EQ(host.Parameters()->mode, kModeAnalyze);
  // These handles came from the fallback, so they go back through its own dispose function. Both
  // words are cleared afterwards so that neither names released memory.
  DisposeSystemHandle(reinterpret_cast<HostHandle>(host.data));
  DisposeSystemHandle(host.record.parameters);
  host.data = 0;
  host.record.parameters = nullptr;
}
