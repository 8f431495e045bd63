// host_identification.h - which application loaded the module.
//
// Reads the host executable's version resource once per module load and
// answers from the cache after that, even when the reading failed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract/host_interface.h"
#include "platform/platform.h"

// The packed answer for the group of signature: major << 24 | minor << 20 |
// fix << 16 | host kind (10, 11 or 12); 0 when the host does not match. A
// signature that is not in HostSignatureTable reads nothing.
std::uint32_t IdentifyHost(FourCharCode signature);

// IdentifyHost through the given version API in place of the system's; the
// cache is the same one.
std::uint32_t IdentifyHostWith(FourCharCode signature, const VersionApi* api);

// True when the low 8 bits of an IdentifyHost answer lie in 10 to 12.
bool IsKnownHostKind(std::uint32_t identification);

// The packed answer when the cached host belongs to the group of
// HostSignatureTable that goes on from entry; reads the version resource
// through api on its first use.
std::uint32_t MatchHostGroup(std::size_t entry, const VersionApi* api);
