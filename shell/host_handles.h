// host_handles.h - handles through the host's services or the module's own.
//
// Every operation first asks HandleServicesUsable of the host's block; when it
// passes, the host's routine of the same role does the work, otherwise the
// module's SystemHandle fallback in fixed system memory does.
#pragma once

#include <cstdint>

#include "call/plugin_data.h"
#include "contract/host_interface.h"

// The fallback handle: a master block whose first word is the data address.
struct SystemHandle {
  void* data;         // the zero-filled data block
  char tag[4];        // "OTOF"
};

HostHandle NewHostHandle(const HandleServices* services, std::int32_t size);
void DisposeHostHandle(const HandleServices* services, HostHandle handle);
void* LockHostHandle(const HandleServices* services, HostHandle handle, HostBoolean moveHigh);
void UnlockHostHandle(const HandleServices* services, HostHandle handle);

// The fallback itself.
HostHandle NewSystemHandle(std::int32_t size);
void DisposeSystemHandle(HostHandle handle);
