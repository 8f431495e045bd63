// host_version_info.h - what the host executable's version resource tells.
//
// One record, cached once per module load by host identification; the
// fields are filled by QueryHostVersion and read by IdentifyHost.
#pragma once

#include <cstdint>

#include "contract/host_interface.h"

struct HostVersionInfo {
  FourCharCode signature;     // from HostNameTable; 0 = not identified
  std::uint8_t majorVersion;  // from "FileVersion"
  std::uint8_t minorVersion;
  std::uint8_t fixVersion;
  std::uint8_t stage;         // 0 debug build, 2 pre-release, else 3
  std::uint8_t reserved;      // always 0
  std::uint8_t hostKind;      // 10, 11 or 12; 0 = no fixed version information
};

// Sets every field to 0.
void ClearHostVersionInfo(HostVersionInfo* info);
