// version_block.h - version resources for tests, built and read portably.
//
// BuildVersionResource writes a VS_VERSIONINFO block as a resource compiler
// does: the 32-bit layout with UTF-16 keys and strings, or the old 16-bit
// layout with 8-bit texts. LoadedVersionBlock turns it into what
// GetFileVersionInfoA hands out (as measured under Wine: the block in either
// layout, then "FE2X" and room for 8-bit copies of its strings, twice its
// length plus 4 bytes in all). QueryVersionBlock answers as VerQueryValueA
// does over such a block, and reads nothing outside the block it is given,
// whatever the block holds.
//
// FakeVersionSystem stands in for the system's version API in native tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace versionblock {

struct FixedInfo {
  std::uint32_t fileVersionMS = 0x00050001;
  std::uint32_t fileVersionLS = 0;
  std::uint32_t fileFlagsMask = 0x3F;
  std::uint32_t fileFlags = 0;
  std::uint32_t fileOS = 0x00040004;  // VOS_NT_WINDOWS32
  std::uint32_t fileType = 1;         // VFT_APP
};

struct String {
  std::string name;
  std::string value;
  bool terminated = true;  // false: the value is stored without its zero
};

struct StringTable {
  std::string key;  // "040904E4"
  std::vector<String> strings;
};

struct VersionResource {
  bool wide = true;  // the 32-bit layout; false: the 16-bit one
  std::optional<FixedInfo> fixed = FixedInfo{};
  std::vector<StringTable> stringTables;
  std::optional<std::vector<std::uint8_t>> translation;  // raw bytes of the value
};

// The usual host: one string table under the key of language and code page,
// with these two texts, and a translation that names that table.
VersionResource HostResource(const std::string& internalName, const std::string& fileVersion,
                             std::uint16_t language = 0x0409, std::uint16_t codePage = 0x04E4);

std::vector<std::uint8_t> BuildVersionResource(const VersionResource& resource);
std::vector<std::uint8_t> LoadedVersionBlock(const std::vector<std::uint8_t>& resource);
bool QueryVersionBlock(void* block, std::uint32_t blockSize, const char* subBlock, void** value,
                       std::uint32_t* length);

// A host executable for QueryHostVersion: its path, and the block that
// GetFileVersionInfoA would hand out (none when empty).
struct FakeVersionSystem {
  std::string path = "C:\\Hosts\\host.exe";
  std::vector<std::uint8_t> loaded;
  std::optional<std::uint32_t> reportedSize;  // in place of loaded.size()
  bool readFails = false;
  // What the module asked for.
  int pathCalls = 0;
  int sizeCalls = 0;
  int readCalls = 0;
  int queryCalls = 0;
  std::vector<std::string> queries;
  std::string askedPath;  // the path the size was asked for
};

// The version API over system; it stays in force until the next call.
const VersionApi* FakeVersionApi(FakeVersionSystem* system);

}  // namespace versionblock
