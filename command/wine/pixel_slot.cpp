// pixel_slot.cpp - a memory file grown with ftruncate and mapped shared, or
// anonymous memory when there is none.
#include "command/wine/pixel_slot.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

std::size_t WholePages(std::size_t bytes) {
  long page = sysconf(_SC_PAGESIZE);
  std::size_t p = page > 0 ? static_cast<std::size_t>(page) : 4096;
  return (bytes + p - 1) / p * p;
}

std::atomic<std::uint64_t> slotsMade{0};

}  // namespace

PixelSlot::PixelSlot() : id_(++slotsMade) {
  fd_ = static_cast<int>(syscall(SYS_memfd_create, "orvane-pixels", MFD_CLOEXEC));
}

PixelSlot::~PixelSlot() {
  if (map_ != nullptr) munmap(map_, size_);
  if (fd_ >= 0) close(fd_);
}

std::uint8_t* PixelSlot::Reserve(std::size_t bytes) {
  if (bytes <= size_ && map_ != nullptr) return map_;
  std::size_t size = WholePages(bytes == 0 ? 1 : bytes);
  if (map_ != nullptr) munmap(map_, size_);
  map_ = nullptr;
  size_ = 0;
  void* at = MAP_FAILED;
  if (fd_ >= 0 && ftruncate(fd_, static_cast<off_t>(size)) == 0) {
    at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  }
  if (at == MAP_FAILED) {
    // No room in the memory file system: anonymous memory, through the pipes.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return nullptr;
  }
  map_ = static_cast<std::uint8_t*>(at);
  size_ = size;
  return map_;
}

std::string PixelSlot::SharedPath() const {
  if (fd_ < 0) return "";
  return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd_);
}
