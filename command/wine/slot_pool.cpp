// slot_pool.cpp - a stack of free slots under one lock.
#include "command/wine/slot_pool.h"

#include <algorithm>

SlotPool::SlotPool(std::size_t most) : most_(std::max<std::size_t>(most, 1)) {}

PixelSlot* SlotPool::Take() {
  std::unique_lock<std::mutex> hold(lock_);
  given_.wait(hold, [this] { return !free_.empty() || made_.size() < most_; });
  if (!free_.empty()) {
    PixelSlot* slot = free_.back();
    free_.pop_back();
    return slot;
  }
  made_.push_back(std::make_unique<PixelSlot>());
  return made_.back().get();
}

void SlotPool::GiveBack(PixelSlot* slot) {
  if (slot == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    free_.push_back(slot);
  }
  given_.notify_one();
}

std::size_t SlotPool::made() const {
  std::lock_guard<std::mutex> hold(lock_);
  return made_.size();
}
