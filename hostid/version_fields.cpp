// version_fields.cpp - file flags, target system and "FileVersion" text into
// the fields of HostVersionInfo.
#include "hostid/version_fields.h"

#include "hostid/text_routines.h"

namespace {
constexpr std::uint32_t kFlagDebug = 0x1;       // VS_FF_DEBUG
constexpr std::uint32_t kFlagPrerelease = 0x2;  // VS_FF_PRERELEASE
constexpr std::uint32_t kOsNt = 0x00040000;     // VOS_NT
constexpr std::uint32_t kOsWindows16 = 0x00000001;  // VOS__WINDOWS16
}  // namespace

void ClearHostVersionInfo(HostVersionInfo* info) {
  if (info != nullptr) *info = HostVersionInfo{};
}

std::uint8_t StageFromFlags(std::uint32_t fileFlagsMask, std::uint32_t fileFlags) {
  // A flag counts only if the mask declares it valid: mask 0 with flags 0x3 still gives 3. Debug
  // is tested first, so it wins over pre-release.
  std::uint32_t marked = fileFlagsMask & fileFlags;
  if ((marked & kFlagDebug) != 0) return 0;
  if ((marked & kFlagPrerelease) != 0) return 2;
  return 3;
}

std::uint8_t KindFromFileOS(std::uint32_t fileOS) {
  // Compares the whole value, not single bits, so 0x00040004 yields 12 rather than 10.
  if (fileOS == kOsNt) return 10;
  if (fileOS == kOsWindows16) return 11;
  return 12;
}

void ParseFileVersion(const char* text, std::int32_t length, std::int32_t splitThreshold,
                      HostVersionInfo* info) {
  PString head;
  PString tail;
  PStrClear(head);
  PStrClear(tail);
  PStrAppendRange(head, reinterpret_cast<const std::uint8_t*>(text), 0, length);
  SplitAtLastPoint(head, tail);

  std::int32_t value = 0;
  ParseInteger(head, value);
  info->majorVersion = static_cast<std::uint8_t>(value & 0xFF);

  // Keeps the major number from passing for the minor when tail does not parse.
  value = 0;
  ParseInteger(tail, value);  // leaves only the digits in tail
  if (value > splitThreshold) {
    // With a threshold of 9, "5.52" gives minor 5 and fix 2; 123 would give 12 and 3.
    std::int32_t minor = value / 10;
    info->minorVersion = static_cast<std::uint8_t>(minor & 0xFF);
    info->fixVersion = static_cast<std::uint8_t>((value - 10 * minor) & 0xFF);
  } else if (tail[0] > 1) {
    // The length byte keeps leading zeros visible: "5.02" sets fix 2, "5.2" minor 2. The other
    // field keeps its earlier value, so clear info beforehand.
    info->fixVersion = static_cast<std::uint8_t>(value & 0xFF);
  } else {
    info->minorVersion = static_cast<std::uint8_t>(value & 0xFF);
  }
}
