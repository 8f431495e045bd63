// handle_services.cpp - handles in host memory, with lock counting.
//
// Touches only its own blocks. Every routine a module can call checks that the
// handle is one of ours before it dereferences it: a module passing a stale or
// foreign value gets a refusal, not a crash of the host.
#include "host/handle_services.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The master block: data address first, as every handle.
struct MasterBlock {
  void* data;
  std::int32_t size;
  std::int32_t locks;
};

std::vector<MasterBlock*>& LiveHandles() {
  static std::vector<MasterBlock*> live;
  return live;
}

MasterBlock* Find(HostHandle handle) {
  if (handle == nullptr) return nullptr;
  for (MasterBlock* m : LiveHandles()) {
    if (reinterpret_cast<HostHandle>(m) == handle) return m;
  }
  return nullptr;
}

// A handle that is not one of ours; the contract names no code for it.
constexpr std::int16_t kBadHandle = -109;

HostHandle NewHandle(std::int32_t size) {
  if (size < 0) return nullptr;
  auto* master = static_cast<MasterBlock*>(std::calloc(1, sizeof(MasterBlock)));
  if (master == nullptr) return nullptr;
  // One spare byte so a handle of size 0 still has a distinct data address.
  master->data = std::calloc(static_cast<std::size_t>(size) + 1, 1);
  if (master->data == nullptr) {
    std::free(master);
    return nullptr;
  }
  master->size = size;
  // Called from inside the module: no exception may reach it.
  try {
    LiveHandles().push_back(master);
  } catch (const std::bad_alloc&) {
    std::free(master->data);
    std::free(master);
    return nullptr;
  }
  return reinterpret_cast<HostHandle>(master);
}

void DisposeHandle(HostHandle handle) {
  MasterBlock* master = Find(handle);
  if (master == nullptr) return;
  auto& live = LiveHandles();
  for (auto it = live.begin(); it != live.end(); ++it) {
    if (*it == master) {
      live.erase(it);
      break;
    }
  }
  std::free(master->data);
  std::free(master);
}

std::int32_t GetSize(HostHandle handle) {
  MasterBlock* master = Find(handle);
  return master == nullptr ? 0 : master->size;
}

std::int16_t SetSize(HostHandle handle, std::int32_t size) {
  MasterBlock* master = Find(handle);
  if (master == nullptr || size < 0) return kBadHandle;
  // A locked block must stay where it is: it may shrink in place, not grow,
  // and realloc may move a block even to shrink it.
  if (master->locks > 0) {
    if (size > master->size) return kResultOutOfMemory;
    master->size = size;
    return 0;
  }
  void* grown = std::realloc(master->data, static_cast<std::size_t>(size) + 1);
  if (grown == nullptr) return kResultOutOfMemory;
  if (size > master->size) {
    std::memset(static_cast<char*>(grown) + master->size, 0,
                static_cast<std::size_t>(size - master->size) + 1);
  }
  master->data = grown;
  master->size = size;
  return 0;
}

void* LockHandle(HostHandle handle, HostBoolean) {
  MasterBlock* master = Find(handle);
  if (master == nullptr) return nullptr;
  ++master->locks;
  return master->data;
}

void UnlockHandle(HostHandle handle) {
  MasterBlock* master = Find(handle);
  if (master != nullptr && master->locks > 0) --master->locks;
}

void RecoverSpace(std::int32_t) {}

HandleServices services{1, 7, NewHandle, DisposeHandle, GetSize, SetSize,
                        LockHandle, UnlockHandle, RecoverSpace};

}  // namespace

HandleServices* HostHandleServices() { return &services; }

int LiveHostHandleCount() { return static_cast<int>(LiveHandles().size()); }

int LockedHostHandleCount() {
  int locked = 0;
  for (const MasterBlock* m : LiveHandles()) locked += m->locks > 0 ? 1 : 0;
  return locked;
}

HostHandle HostNewHandle(std::int32_t size) { return NewHandle(size); }
void HostDisposeHandle(HostHandle handle) { DisposeHandle(handle); }
std::int32_t HostHandleSize(HostHandle handle) { return GetSize(handle); }
bool IsHostHandle(HostHandle handle) { return Find(handle) != nullptr; }
