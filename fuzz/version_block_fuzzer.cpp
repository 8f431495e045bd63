// A host executable's version resource, written by whoever built the host:
// blocks of either layout with arbitrary texts, translations and fixed
// information, then cut, mutated and misreported, through the whole of host
// identification. Nothing may be read outside the block.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "contract/host_interface.h"
#include "hostid/host_identification.h"
#include "hostid/host_identification_test_hooks.h"
#include "tests/support/version_block.h"

using versionblock::FakeVersionSystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider p(data, size);
  FakeVersionSystem system;
  if (p.ConsumeBool()) {
    versionblock::VersionResource resource = versionblock::HostResource(
        p.ConsumeRandomLengthString(300), p.ConsumeRandomLengthString(300),
        p.ConsumeIntegral<std::uint16_t>(), p.ConsumeIntegral<std::uint16_t>());
    resource.wide = p.ConsumeBool();
    if (p.ConsumeBool()) resource.fixed.reset();
    if (resource.fixed) resource.fixed->fileOS = p.ConsumeIntegral<std::uint32_t>();
    if (p.ConsumeBool()) resource.translation = p.ConsumeBytes<std::uint8_t>(p.ConsumeIntegralInRange(0, 8));
    if (!resource.stringTables.empty() && !resource.stringTables[0].strings.empty()) {
      resource.stringTables[0].strings.back().terminated = p.ConsumeBool();
    }
    system.loaded = versionblock::LoadedVersionBlock(versionblock::BuildVersionResource(resource));
    // Cut the block or flip some of its bytes.
    if (p.ConsumeBool() && !system.loaded.empty()) {
      system.loaded.resize(p.ConsumeIntegralInRange<std::size_t>(0, system.loaded.size()));
    }
    for (int flips = p.ConsumeIntegralInRange(0, 8); flips > 0 && !system.loaded.empty(); --flips) {
      system.loaded[p.ConsumeIntegralInRange<std::size_t>(0, system.loaded.size() - 1)] =
          p.ConsumeIntegral<std::uint8_t>();
    }
  } else {
    system.loaded = p.ConsumeBytes<std::uint8_t>(p.ConsumeIntegralInRange(0, 40000));
  }
  if (p.ConsumeBool()) system.reportedSize = p.ConsumeIntegral<std::uint32_t>();
  system.readFails = p.ConsumeIntegralInRange(0, 15) == 0;
  system.path = p.ConsumeRandomLengthString(400);

  const VersionApi* api = versionblock::FakeVersionApi(&system);
  ResetHostIdentification();
  const FourCharCode asked[] = {MakeFourCharCode('P', 'r', 'M', 'r'),
                                MakeFourCharCode('8', 'B', 'I', 'M'),
                                MakeFourCharCode('A', 'L', 'D', '5'),
                                MakeFourCharCode('A', 'R', 'T', '3'), p.ConsumeIntegral<FourCharCode>()};
  for (FourCharCode signature : asked) {
    std::uint32_t answer = IdentifyHostWith(signature, api);
    if (answer != 0 && !IsKnownHostKind(answer)) std::abort();  // every match carries its kind
  }
  if (system.sizeCalls > 1) std::abort();  // read once per load, whatever came of it
  ResetHostIdentification();
  return 0;
}
