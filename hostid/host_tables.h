// host_tables.h - the host signatures and the names that map to them.
//
// HostSignatureTable lists the signatures in groups, each ended by a zero
// entry; a request for a code accepts that code and every code after it in
// its group. HostNameTable maps an executable's "InternalName" text to its
// signature. Constant data and one lookup; nothing here has state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "contract/host_interface.h"

constexpr std::size_t kHostSignatureCount = 23;
extern const std::array<FourCharCode, kHostSignatureCount> HostSignatureTable;

struct HostName {
  const char* name;
  FourCharCode signature;
};
constexpr std::size_t kHostNameCount = 11;
extern const std::array<HostName, kHostNameCount> HostNameTable;

// The signature of the first name that text equals or begins, ignoring the
// case of 'A' to 'Z'; 0 when there is none (an empty text, a longer one).
// text is zero-terminated within its first 256 bytes.
FourCharCode NameToSignature(const char* text);
