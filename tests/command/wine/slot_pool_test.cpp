// slot_pool_test.cpp - the slots a batch's workers share: no more than the
// pool's most, the last given back taken first, a worker that finds none
// free waiting for one, and slots let go as they come back once the pool
// is closed.
#include "command/wine/slot_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(SlotPool, MakesUpToItsMostThenReusesTheLastGivenBack) {
  SlotPool pool(2);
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
  SlotPool pool(1);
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

TEST(SlotPool, OnceClosedLetsGoOfWhatComesBackAndStillServesATaker) {
  SlotPool pool(1);
  PixelSlot* held = pool.Take();
  pool.Close();
  std::atomic<PixelSlot*> got{nullptr};
  std::thread taker([&] { got = pool.Take(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(got.load(), nullptr);
  pool.GiveBack(held);  // let go, which makes room for the taker's new one
  taker.join();
  ASSERT_NE(got.load(), nullptr);
  EXPECT_EQ(pool.made(), 1u);
  pool.GiveBack(got.load());
  EXPECT_EQ(pool.made(), 0u);
}

}  // namespace
