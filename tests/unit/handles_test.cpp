// Handles through the host's services, and the module's own fallback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform_test_hooks.h"
#include "shell/host_handles.h"
#include "tests/unit/shell_fixture.h"

using shell_fixture::handleLog;
using shell_fixture::TestHandleServices;

namespace {

// Runs the handle functions against a table of host services, whose calls are counted in the
// shared handleLog, and against the module's own handles, which are told apart by the tag OTOF.
// One test spoils the table in a single way per round and expects no service to be called; others
// expect one call of each kind, or a working lock without lock routines. Tests that look at the
// counts clear the log first.
bool IsSystemHandle(HostHandle handle) {
  return handle != nullptr &&
         std::string(reinterpret_cast<SystemHandle*>(handle)->tag, 4) == "OTOF";
}

struct ServicesCase {
  const char* name;
  void (*spoil)(HandleServices&);
};

}  // namespace

TEST(HostHandles, ServicesThatFailTheTestSendEveryOperationToTheFallback) {
  const ServicesCase cases[] = {
      {"version 2", [](HandleServices& s) { s.version = 2; }},
      {"version 0", [](HandleServices& s) { s.version = 0; }},
      {"six routines", [](HandleServices& s) { s.routineCount = 6; }},
      {"no new", [](HandleServices& s) { s.newHandle = nullptr; }},
      {"no dispose", [](HandleServices& s) { s.disposeHandle = nullptr; }},
      {"no get size", [](HandleServices& s) { s.getHandleSize = nullptr; }},
      {"no set size", [](HandleServices& s) { s.setHandleSize = nullptr; }},
  };
  for (const ServicesCase& c : cases) {
    // Log and table are made anew in each round, so a case fails the usability test through its
    // own change alone.
    handleLog = {};
    HandleServices services = TestHandleServices();
    c.spoil(services);
    EXPECT_FALSE(HandleServicesUsable(&services)) << c.name;
    HostHandle handle = NewHostHandle(&services, 12);
    EXPECT_TRUE(IsSystemHandle(handle)) << c.name;
    EXPECT_EQ(LockHostHandle(&services, handle, 1), *handle) << c.name;
    UnlockHostHandle(&services, handle);
    DisposeHostHandle(&services, handle);
    // One stray call in any of the four counts is enough to move the sum off zero, so the fallback
    // may not be mixed with the services.
    EXPECT_EQ(handleLog.made + handleLog.locks + handleLog.unlocks + handleLog.disposed, 0)
        << c.name;
  }
  EXPECT_FALSE(HandleServicesUsable(nullptr));
}

TEST(HostHandles, UsableServicesDoTheWork) {
  handleLog = {};
  HandleServices services = TestHandleServices();
  services.routineCount = 9;  // more routines than we know of is fine
  ASSERT_TRUE(HandleServicesUsable(&services));
  HostHandle handle = NewHostHandle(&services, 8);
  EXPECT_EQ(LockHostHandle(&services, handle, 1), *handle);
  UnlockHostHandle(&services, handle);
  DisposeHostHandle(&services, handle);
  EXPECT_EQ(handleLog.made, 1);
  EXPECT_EQ(handleLog.locks, 1);
  EXPECT_EQ(handleLog.unlocks, 1);
  EXPECT_EQ(handleLog.disposed, 1);
}

TEST(HostHandles, ServicesWithoutLockRoutinesStillAnswerTheDataAddress) {
  HandleServices services = TestHandleServices();
  services.lockHandle = nullptr;
  services.unlockHandle = nullptr;
  HostHandle handle = NewHostHandle(&services, 4);
  EXPECT_EQ(LockHostHandle(&services, handle, 1), *handle);
  // With no unlock routine in the table this has to return without calling through the null
  // pointer.
  UnlockHostHandle(&services, handle);
  DisposeHostHandle(&services, handle);
}

TEST(SystemHandle, TwelveBytesReadAsZerosAndLockToTheSameAddress) {
  HostHandle handle = NewSystemHandle(12);
  ASSERT_TRUE(IsSystemHandle(handle));
  const auto* bytes = static_cast<const unsigned char*>(*handle);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(bytes[i], 0) << i;
  void* first = LockHostHandle(nullptr, handle, 1);
  EXPECT_EQ(first, *handle);
  // Repeated locks with no unlock between them must neither fail nor move the block, and the
  // handle is disposed of while still locked.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LockHostHandle(nullptr, handle, 0), first);
  DisposeSystemHandle(handle);  // the leak checker sees both blocks go
}

TEST(SystemHandle, NullAndFailedHandles) {
  DisposeSystemHandle(nullptr);
  EXPECT_EQ(LockHostHandle(nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(NewSystemHandle(-1), nullptr);
  PlatformFailFixedBlocks(1);
  EXPECT_EQ(NewSystemHandle(4), nullptr) << "no master block";
  // The failure setting is not tied to this test, so it is put back to zero before other tests
  // allocate.
  PlatformFailFixedBlocks(0);
}
