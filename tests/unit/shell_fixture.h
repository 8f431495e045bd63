// shell_fixture.h - a small host for the shell's tests: handle services that
// count what they do and can be told to fail, a filter record, and the
// entry point called the way a host calls it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "contract/host_interface.h"
#include "shell/entry_point.h"
#include "call/plugin_data.h"

namespace shell_fixture {

struct HandleLog {
  int made = 0;
  int disposed = 0;
  int locks = 0;
  int unlocks = 0;
  int failNewAt = -1;   // the n-th new (0-based) answers null
  int shortNewAt = -1;  // the n-th new is shortBy bytes smaller than asked, exactly
  std::int32_t shortBy = 0;
  bool failLock = false;
};

inline HandleLog handleLog;

inline HostHandle NewTestHandle(std::int32_t size) {
  int n = handleLog.made++;
  if (n == handleLog.failNewAt) return nullptr;
  // The handle's first word is the data address, its second the size. A
  // short handle has not a byte more than it says, so a write past it shows.
  const bool isShort = n == handleLog.shortNewAt;
  if (isShort) size -= handleLog.shortBy;
  auto handle = static_cast<HostHandle>(std::calloc(2, sizeof(void*)));
  *handle = std::calloc(static_cast<std::size_t>(size) + (isShort ? 0 : 1), 1);
  handle[1] = reinterpret_cast<void*>(static_cast<std::intptr_t>(size));
  return handle;
}
inline void DisposeTestHandle(HostHandle handle) {
  ++handleLog.disposed;
  if (handle == nullptr) return;
  std::free(*handle);
  std::free(handle);
}
inline std::int32_t GetTestHandleSize(HostHandle handle) {
  return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(handle[1]));
}
inline std::int16_t SetTestHandleSize(HostHandle, std::int32_t) { return 0; }
inline void* LockTestHandle(HostHandle handle, HostBoolean) {
  ++handleLog.locks;
  return handleLog.failLock ? nullptr : *handle;
}
inline void UnlockTestHandle(HostHandle) { ++handleLog.unlocks; }
inline void RecoverTestSpace(std::int32_t) {}

inline HandleServices TestHandleServices() {
  return HandleServices{1,
                        7,
                        NewTestHandle,
                        DisposeTestHandle,
                        GetTestHandleSize,
                        SetTestHandleSize,
                        LockTestHandle,
                        UnlockTestHandle,
                        RecoverTestSpace};
}

inline std::int16_t NoAdvance() { return 0; }
inline std::int16_t NoDisplay(const void*, const HostRect*, std::int32_t, std::int32_t, void*) {
  return 0;
}

// A host with one filter record and the words it keeps for the module.
struct TestHost {
  HandleServices services = TestHandleServices();
  PlatformData platform{nullptr};
  FilterRecord record{};
  std::intptr_t data = 0;
  std::int16_t result = 0;

  TestHost() {
    handleLog = HandleLog{};
    record.handleServices = &services;
    record.platformData = &platform;
    record.planes = 3;
    record.imageRows = 20;
    record.imageColumns = 10;
    record.filterRect = HostRect{0, 0, 20, 10};
  }
  ~TestHost() {
    if (record.parameters != nullptr) DisposeTestHandle(record.parameters);
    if (data != 0) DisposeTestHandle(reinterpret_cast<HostHandle>(data));
  }
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  std::int16_t Call(std::int16_t selector) {
    ENTRYPOINT(selector, &record, &data, &result);
    return result;
  }
  FilterParameters* Parameters() {
    return record.parameters == nullptr ? nullptr
                                        : static_cast<FilterParameters*>(*record.parameters);
  }
};

}  // namespace shell_fixture
