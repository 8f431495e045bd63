// host_handles.cpp - the four handle operations and the SystemHandle fallback.
//
// The fallback's master and data blocks come from PlatformNewFixedBlock, so
// they stay where they are from creation to disposal and locking is a read of
// the master's first word.
#include "shell/host_handles.h"

#include <cstring>

#include "platform/platform.h"

HostHandle NewSystemHandle(std::int32_t size) {
  if (size < 0) return nullptr;
  auto* master = static_cast<SystemHandle*>(PlatformNewFixedBlock(sizeof(SystemHandle)));
  if (master == nullptr) return nullptr;
  master->data = PlatformNewFixedBlock(static_cast<std::uint32_t>(size));
  if (master->data == nullptr) {
    PlatformReleaseFixedBlock(master);
    return nullptr;
  }
  std::memcpy(master->tag, "OTOF", 4);
  return reinterpret_cast<HostHandle>(master);
}

void DisposeSystemHandle(HostHandle handle) {
  if (handle == nullptr) return;
  auto* master = reinterpret_cast<SystemHandle*>(handle);
  if (master->data != nullptr) {
    PlatformReleaseFixedBlock(master->data);
    PlatformReleaseFixedBlock(master);
  }
}

HostHandle NewHostHandle(const HandleServices* services, std::int32_t size) {
  if (HandleServicesUsable(services)) return services->newHandle(size);
  return NewSystemHandle(size);
}

void DisposeHostHandle(const HandleServices* services, HostHandle handle) {
  if (HandleServicesUsable(services)) {
    services->disposeHandle(handle);
    return;
  }
  DisposeSystemHandle(handle);
}

void* LockHostHandle(const HandleServices* services, HostHandle handle, HostBoolean moveHigh) {
  if (HandleServicesUsable(services)) {
    // A block that passes the test may still lack a lock routine; its handles
    // are plain handles, whose first word is the data address.
    if (services->lockHandle == nullptr) return handle == nullptr ? nullptr : *handle;
    return services->lockHandle(handle, moveHigh);
  }
  if (handle == nullptr) return nullptr;
  return *handle;
}

void UnlockHostHandle(const HandleServices* services, HostHandle handle) {
  if (HandleServicesUsable(services) && services->unlockHandle != nullptr) {
    services->unlockHandle(handle);
  }
}
