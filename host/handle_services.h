// handle_services.h - the host's memory handles, handed to modules through
// the filter record's handle services (version 1, seven routines).
//
// A handle is the address of a small master block whose first word is the
// data address, so a module can read through it without locking. The host
// keeps every live handle in a list and counts locks, so a test (or a careful
// caller) can check that a run left nothing locked and nothing behind.
#pragma once

#include <cstdint>

#include "contract/host_interface.h"

// The services block to put into a filter record; the same block for the
// whole process.
HandleServices* HostHandleServices();

// Handles made and not yet disposed of, and how many of them are locked now.
int LiveHostHandleCount();
int LockedHostHandleCount();

// The host's own use of its handles (descriptors, parameters).
HostHandle HostNewHandle(std::int32_t size);
void HostDisposeHandle(HostHandle handle);
std::int32_t HostHandleSize(HostHandle handle);
// True when handle is a live handle of ours: a module may hand back anything.
bool IsHostHandle(HostHandle handle);
