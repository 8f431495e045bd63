// host_version_query.h - reads the host executable's version resource.
//
// QueryHostVersion asks the given version API for the running executable's
// path and version block, and fills a HostVersionInfo from it. The block is
// outside input: every value it yields is read within the block's bounds.
// The block lives in one fixed system block for the length of the call.
#pragma once

#include <cstdint>

#include "hostid/host_version_info.h"
#include "platform/platform.h"

// Version blocks this large are treated as unreadable.
constexpr std::uint32_t kMaxVersionBlockSize = 32767;

// Clears info, then fills what the version resource tells. Answers 0, also
// when there is no resource or it cannot be read (info then stays cleared),
// or -108 when the block cannot be allocated. A null api reads nothing.
std::int16_t QueryHostVersion(HostVersionInfo* info, const VersionApi* api);

// The lookup prefix for a translation value (language << 16 | code page):
// "\StringFileInfo\", one "0" when the highest hexadecimal digit is 0, the
// value in lower-case hexadecimal without leading zeros, "\".
void BuildStringPrefix(std::uint32_t translation, char* prefix, std::int32_t capacity);
