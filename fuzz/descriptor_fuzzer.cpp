// A scripting descriptor from an arbitrary recording: any keys, types,
// values, key counts, suite shapes and close codes through Start's reader,
// then Finish's writer. The module must read only what it asked for and
// store only the reader's close code (never -1715).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "contract/host_interface.h"
#include "shell/entry_point.h"
#include "shell/host_handles.h"
#include "call/plugin_data.h"

namespace {

// The host callbacks take no context argument, so these four globals carry the state of the
// current input. The provider points at a local of LLVMFuzzerTestOneInput and is valid only during
// that call, so it must be set before the first ENTRYPOINT.
FuzzedDataProvider* provider = nullptr;
int keysLeft = 0;
std::int16_t closeCode = 0;
// Readers opened minus readers closed. It is not reset for each input: the check after Start
// requires 0, so the next input begins balanced.
int openReaders = 0;

DescriptorToken OpenReader(HostHandle, const FourCharCode*) {
  if (provider->ConsumeBool()) return nullptr;
  ++openReaders;
  // The address serves merely as a non-null token; the callbacks here ignore the token they are
  // given.
  return &openReaders;
}
std::int16_t CloseReader(DescriptorToken) {
  --openReaders;
  return closeCode;
}
HostBoolean GetKey(DescriptorToken, FourCharCode* key, FourCharCode* type, std::int32_t* flags) {
  // The budget spans the whole input, not one reader: with keysLeft at 2, two calls deliver a key
  // and later ones return 0. It is what ends a key loop, since an exhausted provider still returns
  // values.
  if (keysLeft-- <= 0) return 0;
  // A known key comes up about half the time, so the reader gets past key matching; its type stays
  // arbitrary, so key and type may disagree.
  const FourCharCode known[] = {MakeFourCharCode('d', 'i', 's', 'P'),
                                MakeFourCharCode('e', 'n', 't', 'I'),
                                MakeFourCharCode('A', 'm', 'n', 't')};
  *key = provider->ConsumeBool() ? known[provider->ConsumeIntegralInRange(0, 2)]
                                 : provider->ConsumeIntegral<FourCharCode>();
  *type = provider->ConsumeIntegral<FourCharCode>();
  *flags = provider->ConsumeIntegral<std::int32_t>();
  return 1;
}
std::int16_t GetEnumerated(DescriptorToken, FourCharCode* value) {
  *value = provider->ConsumeIntegral<FourCharCode>();
  // The code is drawn separately from the value, so an error can arrive with the value already
  // written.
  return provider->ConsumeIntegral<std::int16_t>();
}
std::int16_t GetBoolean(DescriptorToken, HostBoolean* value) {
  *value = provider->ConsumeIntegral<HostBoolean>();
  return provider->ConsumeIntegral<std::int16_t>();
}
// Borrows the same address as a token but leaves the count alone, so only readers are checked for
// balance.
DescriptorToken OpenWriter() { return provider->ConsumeBool() ? nullptr : &openReaders; }
std::int16_t CloseWriter(DescriptorToken, HostHandle* descriptor) {
  *descriptor = provider->ConsumeBool() ? nullptr : NewSystemHandle(4);
  // Independent of the handle: a failure may come with a new handle, and a success with null.
  return provider->ConsumeIntegral<std::int16_t>();
}
std::int16_t PutEnumerated(DescriptorToken, FourCharCode, FourCharCode, FourCharCode) {
  return provider->ConsumeIntegral<std::int16_t>();
}
std::int16_t PutBoolean(DescriptorToken, FourCharCode, HostBoolean) { return 0; }

// Args is deduced from the slot it is assigned to, so one body fits procedures of differing
// signatures.
template <typename... Args>
std::int16_t Unused(Args...) {
  __builtin_trap();  // the module never calls these
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider p(data, size);
  provider = &p;
  keysLeft = p.ConsumeIntegralInRange(0, 10000);
  // Forces the missing-key code about half the time, as a random 16-bit value would rarely hit it.
  closeCode = p.ConsumeBool() ? kResultKeyMissing : p.ConsumeIntegral<std::int16_t>();

  ReadDescriptorProcs reading{};
  reading.version = p.ConsumeBool() ? 0 : p.ConsumeIntegral<std::int16_t>();
  // 18 procedures are filled in below, so the range claims both fewer and more than that.
  reading.routineCount = p.ConsumeIntegralInRange<std::int16_t>(15, 20);
  reading.openReader = OpenReader;
  reading.closeReader = CloseReader;
  reading.getKey = GetKey;
  reading.getInteger = Unused;
  reading.getFloat = Unused;
  reading.getUnitFloat = Unused;
  // The one reader slot that may be null.
  reading.getBoolean = p.ConsumeBool() ? GetBoolean : nullptr;
  reading.getText = Unused;
  reading.getAlias = Unused;
  reading.getEnumerated = GetEnumerated;
  reading.getClass = Unused;
  reading.getSimpleReference = Unused;
  reading.getObject = Unused;
  reading.getCount = Unused;
  reading.getString = Unused;
  reading.getPinnedInteger = Unused;
  reading.getPinnedFloat = Unused;
  reading.getPinnedUnitFloat = Unused;

  WriteDescriptorProcs writing{};
  writing.version = p.ConsumeBool() ? 0 : p.ConsumeIntegral<std::int16_t>();
  // Likewise around the 16 writer procedures set below.
  writing.routineCount = p.ConsumeIntegralInRange<std::int16_t>(14, 18);
  writing.openWriter = OpenWriter;
  writing.closeWriter = CloseWriter;
  writing.putInteger = Unused;
  writing.putFloat = Unused;
  writing.putUnitFloat = Unused;
  writing.putBoolean = PutBoolean;
  writing.putText = Unused;
  writing.putAlias = Unused;
  writing.putEnumerated = PutEnumerated;
  writing.putClass = Unused;
  writing.putSimpleReference = Unused;
  writing.putObject = Unused;
  writing.putCount = Unused;
  writing.putString = Unused;
  writing.putScopedClass = Unused;
  writing.putScopedObject = Unused;

  DescriptorParameters descriptor{};
  descriptor.version = p.ConsumeBool() ? 0 : 1;
  descriptor.playInfo = p.ConsumeIntegral<std::int16_t>();
  // Kept in a local as well, so the cleanup can tell whether the module replaced the descriptor.
  HostHandle recorded = p.ConsumeBool() ? NewSystemHandle(8) : nullptr;
  descriptor.descriptor = recorded;
  descriptor.readProcs = &reading;
  descriptor.writeProcs = &writing;

  PlatformData platform{nullptr};
  FilterRecord record{};
  record.platformData = &platform;
  record.planes = 3;
  record.descriptorParameters = &descriptor;
  // The same word goes to Start and Finish, carrying what the module stores between calls.
  std::intptr_t dataWord = 0;
  std::int16_t result = 0;

  ENTRYPOINT(kSelectorStart, &record, &dataWord, &result);  // no advance-state: no pass
  if (result == kResultKeyMissing) __builtin_trap();
  if (openReaders != 0) __builtin_trap();  // every reader opened is closed
  // Finish runs whatever code Start ended with.
  ENTRYPOINT(kSelectorFinish, &record, &dataWord, &result);
  if (result != kResultOk) __builtin_trap();  // writing errors are not reported

  // Without host handle services the module lets go of descriptors and
  // never frees them: they are the host's to free.
  if (descriptor.descriptor != recorded) DisposeSystemHandle(descriptor.descriptor);
  // Freed here whether or not it was replaced; the comparison above prevents a double free when it
  // was not.
  DisposeSystemHandle(recorded);
  DisposeSystemHandle(record.parameters);
  DisposeSystemHandle(reinterpret_cast<HostHandle>(dataWord));
  return 0;
}
