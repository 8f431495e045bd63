// pixel_slot.h - the buffer one image in flight lies in, from its decode
// through the host's run to its save, reused from image to image.
//
// A slot is a memory file (memfd_create) mapped into the command, so the host
// under Wine can map the same pages through the file's path under /proc and
// the module change them in place: one copy of the image in all, and only
// frame headers through the pipes. Where no memory file can be made, a slot
// is plain anonymous memory and the pixels go through the pipes, still
// decoded into it and read back into it. A slot grows to the largest image it
// held and never shrinks; what it held is not kept when it grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class PixelSlot {
 public:
  PixelSlot();
  PixelSlot(const PixelSlot&) = delete;
  PixelSlot& operator=(const PixelSlot&) = delete;
  ~PixelSlot();

  // At least bytes of room; nullptr when the memory cannot be had.
  std::uint8_t* Reserve(std::size_t bytes);
  std::uint8_t* data() const { return map_; }
  std::size_t size() const { return size_; }
  // Names this slot among all the process has made, for as long as it runs
  // (a descriptor's number, and with it the path, is used again once a slot
  // is gone).
  std::uint64_t id() const { return id_; }
  // The path another process opens the memory file by; empty when the slot
  // is not a memory file.
  std::string SharedPath() const;

 private:
  std::uint64_t id_;
  int fd_ = -1;
  std::uint8_t* map_ = nullptr;
  std::size_t size_ = 0;
};
