// The host's handle and descriptor services, natively under the sanitizers:
// what a module may hand back is checked before it is used, locks are
// counted and keep a block in place, a descriptor written through the
// writing routines reads back through the reading routines, and all of it
// belongs to the services in hand: nothing outside a run, nothing of
// another session's, nothing left once the session lets its services go.
#include <gtest/gtest.h>

#include <cstring>

#include "contract/recorded_settings.h"
#include "host/descriptor_suites.h"
#include "host/handle_services.h"
#include "host/record_callbacks.h"

namespace {

constexpr FourCharCode Code(const char (&c)[5]) { return MakeFourCharCode(c[0], c[1], c[2], c[3]); }

// A session's services in hand, as during a run; let go as a session's end
// does, so the leak checker sees whatever a routine failed to free.
class HostServicesInHand : public ::testing::Test {
 protected:
  void SetUp() override { BeginRecordCallbacks(&services); }
  void TearDown() override {
    EndRecordCallbacks();
    CloseDescriptorTokens(&services);
    ReleaseHostHandles(&services);
  }
  HostServices services;
};

using HostServiceHandles = HostServicesInHand;
using HostServiceDescriptors = HostServicesInHand;

TEST_F(HostServiceHandles, RefuseWhatIsNotTheirsAndCountLocks) {
  HandleServices* s = HostHandleServices();
  ASSERT_EQ(s->version, 1);
  ASSERT_GE(s->routineCount, 7);
  HostHandle h = s->newHandle(8);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(LiveHostHandleCount(&services), 1);
  auto* data = static_cast<std::uint8_t*>(s->lockHandle(h, 1));
  EXPECT_EQ(data, *h);
  EXPECT_EQ(LockedHostHandleCount(&services), 1);
  s->unlockHandle(h);
  s->unlockHandle(h);  // one unlock too many is harmless
  EXPECT_EQ(LockedHostHandleCount(&services), 0);
  ASSERT_EQ(s->setHandleSize(h, 4000), 0);
  EXPECT_EQ(s->getHandleSize(h), 4000);
  const auto* grown = static_cast<const std::uint8_t*>(*h);
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(grown[i], 0) << "new bytes are zero";

  void* word = nullptr;
  HostHandle foreign = &word;
  EXPECT_EQ(s->getHandleSize(foreign), 0);
  EXPECT_EQ(s->setHandleSize(foreign, 4), kHostHandleUnknown);
  EXPECT_EQ(s->lockHandle(foreign, 0), nullptr);
  s->unlockHandle(foreign);
  s->disposeHandle(foreign);
  EXPECT_EQ(s->newHandle(-1), nullptr);
  s->disposeHandle(h);
  EXPECT_EQ(LiveHostHandleCount(&services), 0);
  EXPECT_FALSE(IsHostHandle(&services, h)) << "a disposed handle is stale";
  EXPECT_EQ(s->getHandleSize(h), 0);
}

TEST_F(HostServiceHandles, ALockedHandleKeepsItsAddress) {
  HandleServices* s = HostHandleServices();
  HostHandle h = s->newHandle(1024);
  void* data = s->lockHandle(h, 0);
  EXPECT_EQ(s->setHandleSize(h, 16), 0);
  EXPECT_EQ(*h, data);
  EXPECT_EQ(s->getHandleSize(h), 16);
  EXPECT_EQ(s->setHandleSize(h, 2048), kResultOutOfMemory);
  EXPECT_EQ(*h, data);
  s->unlockHandle(h);
  s->disposeHandle(h);
}

TEST_F(HostServiceDescriptors, WhatIsWrittenReadsBackAndMistakesAreRefused) {
  WriteDescriptorProcs* w = HostWriteDescriptorProcs();
  ReadDescriptorProcs* r = HostReadDescriptorProcs();
  ASSERT_GE(w->routineCount, 16);
  ASSERT_GE(r->routineCount, 18);
  DescriptorToken writer = w->openWriter();
  double pi = 3.25;
  EXPECT_EQ(w->putInteger(writer, Code("long"), 1), 0);
  EXPECT_EQ(w->putInteger(writer, Code("long"), 41), 0);  // the last value is kept
  EXPECT_EQ(w->putFloat(writer, Code("doub"), &pi), 0);
  EXPECT_EQ(w->putUnitFloat(writer, Code("unit"), Code("#Pxl"), &pi), 0);
  EXPECT_EQ(w->putBoolean(writer, Code("bool"), 7), 0);
  EXPECT_EQ(w->putEnumerated(writer, kKeyMode, kTypeMode, kModeApply), 0);
  EXPECT_EQ(w->putCount(writer, Code("coun"), 9), 0);
  EXPECT_EQ(w->putText(writer, Code("text"), nullptr), kDescriptorUnsupported);
  HostHandle descriptor = nullptr;
  ASSERT_EQ(w->closeWriter(writer, &descriptor), 0);
  EXPECT_EQ(w->putInteger(writer, Code("late"), 1), kDescriptorBadToken);
  EXPECT_EQ(DescriptorKeyCount(&services, descriptor), 6);
  FourCharCode type = 0, mode = 0;
  ASSERT_TRUE(FindEnumerated(&services, descriptor, kKeyMode, &type, &mode));
  EXPECT_EQ(type, kTypeMode);
  EXPECT_EQ(mode, kModeApply);

  const FourCharCode wanted[] = {Code("long"), Code("gone"), 0};
  DescriptorToken reader = r->openReader(descriptor, wanted);
  std::int32_t integer = 0;
  EXPECT_EQ(r->getInteger(reader, &integer), kDescriptorNoCurrentKey);
  FourCharCode key = 0, keyType = 0;
  std::int32_t flags = -1;
  ASSERT_TRUE(r->getKey(reader, &key, &keyType, &flags));
  EXPECT_EQ(key, Code("long"));
  EXPECT_EQ(r->getInteger(reader, &integer), 0);
  EXPECT_EQ(integer, 41);
  EXPECT_EQ(r->getPinnedInteger(reader, 0, 10, &integer), 0);
  EXPECT_EQ(integer, 10);
  double number = 0;
  EXPECT_EQ(r->getFloat(reader, &number), kDescriptorWrongType);
  ASSERT_TRUE(r->getKey(reader, &key, &keyType, &flags));
  EXPECT_EQ(r->getFloat(reader, &number), 0);
  EXPECT_EQ(number, 3.25);
  const double high = 1;
  EXPECT_EQ(r->getPinnedFloat(reader, nullptr, &high, &number), 0);
  EXPECT_EQ(number, 1);
  HostHandle text = nullptr;
  EXPECT_EQ(r->getText(reader, &text), kDescriptorUnsupported);
  int keys = 2;
  while (r->getKey(reader, &key, &keyType, &flags)) ++keys;
  EXPECT_EQ(keys, 6);
  EXPECT_EQ(r->closeReader(reader), kResultKeyMissing) << "'gone' was listed and absent";
  EXPECT_EQ(r->closeReader(reader), kDescriptorBadToken);
  EXPECT_EQ(r->getInteger(reader, &integer), kDescriptorBadToken);
  EXPECT_EQ(OpenDescriptorTokenCount(&services), 0);
  HostDisposeHandle(&services, descriptor);
}

TEST_F(HostServiceDescriptors, AForeignHandleReadsAsEmptyAndAnUnendedKeyListIsCut) {
  void* word = nullptr;
  FourCharCode unended[256];  // no 0 at the end: reading one more would be caught
  for (FourCharCode& k : unended) k = Code("miss");
  ReadDescriptorProcs* r = HostReadDescriptorProcs();
  DescriptorToken reader = r->openReader(&word, unended);
  FourCharCode key = 0;
  EXPECT_FALSE(r->getKey(reader, &key, nullptr, nullptr));
  EXPECT_EQ(r->closeReader(reader), kResultKeyMissing);
  EXPECT_EQ(DescriptorKeyCount(&services, &word), 0);
  EXPECT_FALSE(FindEnumerated(&services, nullptr, kKeyMode, nullptr, nullptr));
}

// The routines a module calls reach only the services in hand: outside a run
// they make nothing and know nothing, and what one session made is foreign
// to another.
TEST_F(HostServicesInHand, BelongToTheSessionInHandAlone) {
  HandleServices* s = HostHandleServices();
  WriteDescriptorProcs* w = HostWriteDescriptorProcs();
  ReadDescriptorProcs* r = HostReadDescriptorProcs();
  HostHandle mine = s->newHandle(4);
  ASSERT_NE(mine, nullptr);
  DescriptorToken writer = w->openWriter();
  ASSERT_NE(writer, nullptr);
  HostHandle descriptor = NewEnumeratedDescriptor(&services, kKeyMode, kTypeMode, kModeApply);
  ASSERT_NE(descriptor, nullptr);

  HostServices other;
  BeginRecordCallbacks(&other);
  EXPECT_EQ(s->lockHandle(mine, 0), nullptr);
  EXPECT_EQ(s->getHandleSize(mine), 0);
  EXPECT_EQ(s->setHandleSize(mine, 8), kHostHandleUnknown);
  s->disposeHandle(mine);
  EXPECT_EQ(w->putInteger(writer, Code("long"), 1), kDescriptorBadToken);
  DescriptorToken reader = r->openReader(descriptor, nullptr);
  FourCharCode key = 0;
  EXPECT_FALSE(r->getKey(reader, &key, nullptr, nullptr)) << "another session's descriptor";
  EXPECT_EQ(r->closeReader(reader), 0);
  EXPECT_EQ(LiveHostHandleCount(&other), 0);

  EndRecordCallbacks();
  EXPECT_EQ(s->newHandle(4), nullptr);
  EXPECT_EQ(s->lockHandle(mine, 0), nullptr);
  EXPECT_EQ(w->openWriter(), nullptr);
  EXPECT_EQ(r->openReader(descriptor, nullptr), nullptr);
  EXPECT_EQ(r->closeReader(writer), kDescriptorBadToken);
  EXPECT_EQ(w->closeWriter(writer, nullptr), kDescriptorBadToken);

  BeginRecordCallbacks(&services);
  EXPECT_EQ(s->getHandleSize(mine), 4) << "back in hand, the handle is live again";
  EXPECT_EQ(s->lockHandle(mine, 0), *mine);
  EXPECT_EQ(w->putInteger(writer, Code("long"), 1), 0);
  EXPECT_EQ(LiveHostHandleCount(&services), 2);
  EXPECT_EQ(LockedHostHandleCount(&services), 1);
  EXPECT_EQ(OpenDescriptorTokenCount(&services), 1);
  // Left as a module might leave them: locked, open. The session's end
  // frees them all, which the leak checker sees.
  CloseDescriptorTokens(&services);
  ReleaseHostHandles(&services);
  EXPECT_EQ(OpenDescriptorTokenCount(&services), 0);
  EXPECT_EQ(LiveHostHandleCount(&services), 0);
  EXPECT_FALSE(IsHostHandle(&services, mine));
}

}  // namespace
