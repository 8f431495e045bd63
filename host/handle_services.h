// handle_services.h - the host's memory handles, handed to modules through
// the filter record's handle services (version 1, seven routines).
//
// A handle is the address of a small master block whose first word is the
// data address, so a module can read through it without locking. A
// session's services (host_services.h) keep every live handle and count
// locks, so a test (or a careful caller) can check that a run left nothing
// locked and nothing behind.
#pragma once

#include <cstdint>

#include "contract/host_interface.h"
#include "host/host_services.h"

// setHandleSize's answer for a handle that is not a live one of ours; the
// contract names no code for it.
enum : std::int16_t {
  kHostHandleUnknown = -109,
};

// The services block to put into a filter record; the same block for every
// session. Its routines work on the services in hand (record_callbacks.h)
// and refuse, as for a foreign handle, when there are none.
HandleServices* HostHandleServices();

// Handles made and not yet disposed of, and how many of them are locked now.
int LiveHostHandleCount(const HostServices* services);
int LockedHostHandleCount(const HostServices* services);

// The host's own use of its handles (descriptors, parameters). Null services
// make nothing and know no handle.
HostHandle HostNewHandle(HostServices* services, std::int32_t size);
void HostDisposeHandle(HostServices* services, HostHandle handle);
std::int32_t HostHandleSize(const HostServices* services, HostHandle handle);
// True when handle is a live handle of these services: a module may hand
// back anything.
bool IsHostHandle(const HostServices* services, HostHandle handle);

// Frees every handle still live, locked or not: the session's end, once the
// module is gone.
void ReleaseHostHandles(HostServices* services);
