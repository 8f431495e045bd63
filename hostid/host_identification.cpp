// host_identification.cpp - IdentifyHost, MatchHostGroup and the cache.
//
// The only module-level state is the cache (host_cache.h); it is filled on
// the first question whose signature is in the table and never again while
// the module stays loaded.
#include "hostid/host_identification.h"

#include "hostid/host_cache.h"
#include "hostid/host_tables.h"
#include "hostid/host_version_query.h"

bool hostChecked = false;
HostVersionInfo cachedHostVersion{};

namespace {

std::uint32_t PackAnswer(const HostVersionInfo& info) {
  return static_cast<std::uint32_t>(info.majorVersion) << 24 |
         static_cast<std::uint32_t>(info.minorVersion) << 20 |
         static_cast<std::uint32_t>(info.fixVersion) << 16 |
         static_cast<std::uint32_t>(info.hostKind);
}

}  // namespace

std::uint32_t MatchHostGroup(std::size_t entry, const VersionApi* api) {
  if (!hostChecked) {
    if (QueryHostVersion(&cachedHostVersion, api) != 0) ClearHostVersionInfo(&cachedHostVersion);
    hostChecked = true;
  }
  const HostVersionInfo& info = cachedHostVersion;
  if (info.signature == 0 || info.hostKind == 0) return 0;
  for (std::size_t i = entry; i < kHostSignatureCount && HostSignatureTable[i] != 0; ++i) {
    if (HostSignatureTable[i] == info.signature) return PackAnswer(info);
  }
  return 0;
}

std::uint32_t IdentifyHostWith(FourCharCode signature, const VersionApi* api) {
  if (signature == 0) return 0;
  for (std::size_t i = 0; i < kHostSignatureCount; ++i) {
    if (HostSignatureTable[i] == signature) return MatchHostGroup(i, api);
  }
  return 0;
}

std::uint32_t IdentifyHost(FourCharCode signature) {
  return IdentifyHostWith(signature, PlatformVersionApi());
}

bool IsKnownHostKind(std::uint32_t identification) {
  std::uint32_t kind = identification & 0xFF;
  return kind >= 10 && kind <= 12;
}
