// slot_pool.h - the pixel slots a batch's workers share. A worker holds a
// slot from an image's decode to its save, and most of that time the image
// lies in its host; the slots left over go to whichever worker decodes its
// next image first, so the batch holds fewer images than two a worker. A
// slot given back keeps its pages: the next image decoded into it neither
// waits for fresh memory nor has the system clear it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "command/wine/pixel_slot.h"

class SlotPool {
 public:
  // most: the slots there may be at once (at least one). takes: how many
  // times slots will be taken in all (one for each image decoded). Once the
  // last has been taken, a slot given back is let go at once, on the thread
  // that gives it back (a worker's save, while the others' last runs wait
  // out their pause), not with the rest at the end, where letting go of a
  // few hundred images' pages on one thread took over a second. Not before:
  // a slot let go may live on in a host that has its file open, and a take
  // still to come would then make a new one beyond most.
  SlotPool(std::size_t most, std::size_t takes);
  // The slots still there are let go on a few threads at once.
  ~SlotPool();
  SlotPool(const SlotPool&) = delete;
  SlotPool& operator=(const SlotPool&) = delete;

  // The slot given back last (its pages the likeliest still in the caches),
  // a new one while there are fewer than most, or else the first given back
  // after the wait.
  PixelSlot* Take();
  void GiveBack(PixelSlot* slot);
  // One of the takes will not come (an image passed over).
  void WillNotTake();
  // The slots there are now.
  std::size_t made() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable given_;
  std::vector<std::unique_ptr<PixelSlot>> made_;
  std::vector<PixelSlot*> free_;
  std::size_t most_;
  std::size_t takesLeft_;
};
