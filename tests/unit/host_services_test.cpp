// The host's handle and descriptor services, natively under the sanitizers:
// what a module may hand back is checked before it is used, locks are
// counted and keep a block in place, and a descriptor written through the
// writing routines reads back through the reading routines.
#include <gtest/gtest.h>

#include <cstring>

#include "contract/recorded_settings.h"
#include "host/descriptor_suites.h"
#include "host/handle_services.h"

namespace {

constexpr FourCharCode Code(const char (&c)[5]) { return MakeFourCharCode(c[0], c[1], c[2], c[3]); }

TEST(HostServiceHandles, RefuseWhatIsNotTheirsAndCountLocks) {
  HandleServices* s = HostHandleServices();
  ASSERT_EQ(s->version, 1);
  ASSERT_GE(s->routineCount, 7);
  int live = LiveHostHandleCount();
  HostHandle h = s->newHandle(8);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(LiveHostHandleCount(), live + 1);
  auto* data = static_cast<std::uint8_t*>(s->lockHandle(h, 1));
  EXPECT_EQ(data, *h);
  EXPECT_EQ(LockedHostHandleCount(), 1);
  s->unlockHandle(h);
  s->unlockHandle(h);  // one unlock too many is harmless
  EXPECT_EQ(LockedHostHandleCount(), 0);
  ASSERT_EQ(s->setHandleSize(h, 4000), 0);
  EXPECT_EQ(s->getHandleSize(h), 4000);
  const auto* grown = static_cast<const std::uint8_t*>(*h);
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(grown[i], 0) << "new bytes are zero";

  void* word = nullptr;
  HostHandle foreign = &word;
  EXPECT_EQ(s->getHandleSize(foreign), 0);
  EXPECT_EQ(s->setHandleSize(foreign, 4), -109);
  EXPECT_EQ(s->lockHandle(foreign, 0), nullptr);
  s->unlockHandle(foreign);
  s->disposeHandle(foreign);
  EXPECT_EQ(s->newHandle(-1), nullptr);
  s->disposeHandle(h);
  EXPECT_EQ(LiveHostHandleCount(), live);
  EXPECT_FALSE(IsHostHandle(h)) << "a disposed handle is stale";
  EXPECT_EQ(s->getHandleSize(h), 0);
}

TEST(HostServiceHandles, ALockedHandleKeepsItsAddress) {
  HandleServices* s = HostHandleServices();
  HostHandle h = s->newHandle(1024);
  void* data = s->lockHandle(h, 0);
  EXPECT_EQ(s->setHandleSize(h, 16), 0);
  EXPECT_EQ(*h, data);
  EXPECT_EQ(s->getHandleSize(h), 16);
  EXPECT_EQ(s->setHandleSize(h, 2048), -108);
  EXPECT_EQ(*h, data);
  s->unlockHandle(h);
  s->disposeHandle(h);
}

TEST(HostServiceDescriptors, WhatIsWrittenReadsBackAndMistakesAreRefused) {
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
  EXPECT_EQ(DescriptorKeyCount(descriptor), 6);
  FourCharCode type = 0, mode = 0;
  ASSERT_TRUE(FindEnumerated(descriptor, kKeyMode, &type, &mode));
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
  EXPECT_EQ(OpenDescriptorTokenCount(), 0);
  HostDisposeHandle(descriptor);
}

TEST(HostServiceDescriptors, AForeignHandleReadsAsEmptyAndAnUnendedKeyListIsCut) {
  void* word = nullptr;
  FourCharCode unended[256];  // no 0 at the end: reading one more would be caught
  for (FourCharCode& k : unended) k = Code("miss");
  ReadDescriptorProcs* r = HostReadDescriptorProcs();
  DescriptorToken reader = r->openReader(&word, unended);
  FourCharCode key = 0;
  EXPECT_FALSE(r->getKey(reader, &key, nullptr, nullptr));
  EXPECT_EQ(r->closeReader(reader), kResultKeyMissing);
  EXPECT_EQ(DescriptorKeyCount(&word), 0);
  EXPECT_FALSE(FindEnumerated(nullptr, kKeyMode, nullptr, nullptr));
}

}  // namespace
