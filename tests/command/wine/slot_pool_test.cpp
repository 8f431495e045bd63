// slot_pool_test.cpp - the slots a batch's workers share: no more than the
// pool's most, the last given back taken first, a worker that finds none
// free waiting for one, and slots let go as they come back only once the
// last take has come.
#include "command/wine/slot_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(SlotPool, MakesUpToItsMostThenReusesTheLastGivenBack) {
  SlotPool pool(2, 10);
  PixelSlot* a = pool.Take();
  PixelSlot* b = pool.Take();
  ASSERT_NE(a, b);
  ASSERT_NE(a->Reserve(4096), nullptr);
  a->data()[0] = 7;
  pool.GiveBack(b);
  pool.GiveBack(a);
  EXPECT_EQ(pool.Take(), a) << "the slot given back last";
  EXPECT_EQ(a->data()[0], 7) << "its pages kept, not made afresh";
  EXPECT_EQ(pool.Take(), b);
  EXPECT_EQ(pool.made(), 2u);
}

TEST(SlotPool, ATakerWaitsForASlotGivenBack) {
  SlotPool pool(1, 10);
  PixelSlot* held = pool.Take();
  std::atomic<PixelSlot*> got{nullptr};
  std::thread taker([&] { got = pool.Take(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(got.load(), nullptr) << "none free, and no more may be made";
  pool.GiveBack(held);
  taker.join();
  EXPECT_EQ(got.load(), held);
  EXPECT_EQ(pool.made(), 1u);
}

// A slot let go may live on in a host that keeps its file open: let go
// while a take is still to come, that take would make a new slot beyond
// the pool's most.
TEST(SlotPool, KeepsWhatComesBackUntilTheLastTakeAndLetsGoAfter) {
  SlotPool pool(2, 3);
  PixelSlot* a = pool.Take();
  PixelSlot* b = pool.Take();
  pool.GiveBack(a);
  EXPECT_EQ(pool.made(), 2u) << "a take is still to come";
  EXPECT_EQ(pool.Take(), a) << "the last take gets the slot given back, not a new one";
  pool.GiveBack(b);
  EXPECT_EQ(pool.made(), 1u) << "no take left: let go as it comes back";
  pool.GiveBack(a);
  EXPECT_EQ(pool.made(), 0u);
}

TEST(SlotPool, ATakeThatWillNotComeIsNotWaitedFor) {
  SlotPool pool(1, 2);
  PixelSlot* a = pool.Take();
  pool.WillNotTake();  // the second image passed over
  pool.GiveBack(a);
  EXPECT_EQ(pool.made(), 0u);
}

}  // namespace
