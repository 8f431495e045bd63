// host_identification.h - which application loaded the module.
//
// Reads the host executable's version resource once per module load and
// answers from the cache after that.
#pragma once

#include <cstdint>

#include "shell/host_interface.h"

// The packed answer for the group of signature: major << 24 | minor << 20 |
// fix << 16 | host kind (10, 11 or 12); 0 when the host does not match.
std::uint32_t IdentifyHost(FourCharCode signature);

// True when the low 8 bits of an IdentifyHost answer lie in 10 to 12.
bool IsKnownHostKind(std::uint32_t identification);
