// slot_pool.cpp - a stack of free slots under one lock.
#include "command/wine/slot_pool.h"

#include <algorithm>
#include <utility>

#include "command/os/parallel_for.h"

namespace {
// Letting go of a slot is the system's work of freeing its pages, which a
// few threads share out well and more only queue for.
constexpr unsigned kReleaseThreads = 8;
}  // namespace

SlotPool::SlotPool(std::size_t most, std::size_t takes)
    : most_(std::max<std::size_t>(most, 1)), takesLeft_(takes) {}

SlotPool::~SlotPool() {
  ParallelFor(
      made_.size(),
      [this](std::size_t i) {
        made_[i].reset();
        return true;
      },
      kReleaseThreads);
}

PixelSlot* SlotPool::Take() {
  std::unique_lock<std::mutex> hold(lock_);
  given_.wait(hold, [this] { return !free_.empty() || made_.size() < most_; });
  if (takesLeft_ > 0) --takesLeft_;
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
  std::unique_ptr<PixelSlot> letGo;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (takesLeft_ > 0) {
      free_.push_back(slot);
    } else {
      auto at =
          std::find_if(made_.begin(), made_.end(),
                       [slot](const std::unique_ptr<PixelSlot>& s) { return s.get() == slot; });
      if (at != made_.end()) {
        letGo = std::move(*at);
        made_.erase(at);
      }
    }
  }
  // A caller waiting for a slot may now make one.
  given_.notify_one();
}

void SlotPool::WillNotTake() {
  std::lock_guard<std::mutex> hold(lock_);
  if (takesLeft_ > 0) --takesLeft_;
}

std::size_t SlotPool::made() const {
  std::lock_guard<std::mutex> hold(lock_);
  return made_.size();
}
