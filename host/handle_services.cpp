// handle_services.cpp - handles in host memory, with lock counting.
//
// Touches only the blocks of the services it is given. Every routine a
// module can call checks that the handle is one of those of the services in
// hand before it dereferences it: a module passing a stale or foreign value
// gets a refusal, not a crash of the host.
#include "host/handle_services.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/record_callbacks.h"

// The master block: data address first, as every handle.
struct HostHandleBlock {
  void* data;
  std::int32_t size;
  std::int32_t locks;
};

namespace {

HostHandleBlock* Find(const HostServices* services, HostHandle handle) {
  if (services == nullptr || handle == nullptr) return nullptr;
  for (HostHandleBlock* m : services->handles) {
    if (reinterpret_cast<HostHandle>(m) == handle) return m;
  }
  return nullptr;
}

void Free(HostHandleBlock* master) {
  std::free(master->data);
  std::free(master);
}

// --- The routines a module calls ---------------------------------------------

HostHandle NewHandle(std::int32_t size) { return HostNewHandle(ServicesInHand(), size); }

void DisposeHandle(HostHandle handle) { HostDisposeHandle(ServicesInHand(), handle); }

std::int32_t GetSize(HostHandle handle) { return HostHandleSize(ServicesInHand(), handle); }

std::int16_t SetSize(HostHandle handle, std::int32_t size) {
  HostHandleBlock* master = Find(ServicesInHand(), handle);
  if (master == nullptr || size < 0) return kHostHandleUnknown;
  // A locked block must stay where it is: it may shrink in place, not grow,
  // and realloc may move a block even to shrink it.
  if (master->locks > 0) {
    if (size > master->size) return kResultOutOfMemory;
    master->size = size;
    return kResultOk;
  }
  void* grown = std::realloc(master->data, static_cast<std::size_t>(size) + 1);
  if (grown == nullptr) return kResultOutOfMemory;
  if (size > master->size) {
    std::memset(static_cast<char*>(grown) + master->size, 0,
                static_cast<std::size_t>(size - master->size) + 1);
  }
  master->data = grown;
  master->size = size;
  return kResultOk;
}

void* LockHandle(HostHandle handle, HostBoolean) {
  HostHandleBlock* master = Find(ServicesInHand(), handle);
  if (master == nullptr) return nullptr;
  ++master->locks;
  return master->data;
}

void UnlockHandle(HostHandle handle) {
  HostHandleBlock* master = Find(ServicesInHand(), handle);
  if (master != nullptr && master->locks > 0) --master->locks;
}

void RecoverSpace(std::int32_t) {}

HandleServices moduleRoutines{1, 7, NewHandle, DisposeHandle, GetSize, SetSize,
                              LockHandle, UnlockHandle, RecoverSpace};

}  // namespace

HandleServices* HostHandleServices() { return &moduleRoutines; }

int LiveHostHandleCount(const HostServices* services) {
  return services == nullptr ? 0 : static_cast<int>(services->handles.size());
}

int LockedHostHandleCount(const HostServices* services) {
  if (services == nullptr) return 0;
  return static_cast<int>(std::count_if(services->handles.begin(), services->handles.end(),
                                        [](const HostHandleBlock* m) { return m->locks > 0; }));
}

HostHandle HostNewHandle(HostServices* services, std::int32_t size) {
  if (services == nullptr || size < 0) return nullptr;
  auto* master = static_cast<HostHandleBlock*>(std::calloc(1, sizeof(HostHandleBlock)));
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
    services->handles.push_back(master);
  } catch (const std::bad_alloc&) {
    Free(master);
    return nullptr;
  }
  return reinterpret_cast<HostHandle>(master);
}

void HostDisposeHandle(HostServices* services, HostHandle handle) {
  HostHandleBlock* master = Find(services, handle);
  if (master == nullptr) return;
  auto& live = services->handles;
  live.erase(std::find(live.begin(), live.end(), master));
  Free(master);
}

std::int32_t HostHandleSize(const HostServices* services, HostHandle handle) {
  HostHandleBlock* master = Find(services, handle);
  return master == nullptr ? 0 : master->size;
}

bool IsHostHandle(const HostServices* services, HostHandle handle) {
  return Find(services, handle) != nullptr;
}

void ReleaseHostHandles(HostServices* services) {
  for (HostHandleBlock* master : services->handles) Free(master);
  services->handles.clear();
}
