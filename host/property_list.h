// property_list.h - what a filter module announces in its "PIPL" resource:
// its kind, entry point name, supported image modes and filter cases.
//
// ParsePropertyList reads the resource's bytes as they lie in the file; it
// never reads past size, whatever lengths the resource claims.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "contract/host_interface.h"

// How the host treats one filter case (flat image, with selection, ...).
struct FilterCase {
  std::uint8_t inputHandling;   // 0: the case is not supported
  std::uint8_t outputHandling;
  std::uint8_t flags;           // kCaseWritesOutsideSelection, ...
};

// The host's filter cases, in the order the resource lists them.
enum FilterCaseIndex : int {
  kCaseFlatImage = 0,
  kCaseFlatImageWithSelection = 1,
  kCaseFloatingSelection = 2,
  kCaseTransparency = 3,
  kCaseTransparencyWithSelection = 4,
  kCaseProtectedTransparency = 5,
  kCaseProtectedTransparencyWithSelection = 6,
  kFilterCaseCount = 7,
};

constexpr std::uint8_t kCaseWritesOutsideSelection = 0x08;

// Supported-mode flags of the first mode byte, from its top bit down.
constexpr std::uint8_t kModeFlagRgb = 0x10;

constexpr FourCharCode kKindFilter = MakeFourCharCode('8', 'B', 'F', 'M');

struct PropertyList {
  bool valid = false;           // the header and every property read cleanly
  FourCharCode kind = 0;
  std::string name;             // menu entry
  std::string category;         // menu category
  std::uint32_t interfaceVersion = 0;  // major in the high 16 bits
  std::string entryPoint;       // exported name ('wx86')
  bool hasModes = false;
  std::uint8_t modes[2] = {0, 0};
  bool hasCases = false;
  std::array<FilterCase, kFilterCaseCount> cases{};
  int propertyCount = 0;
};

PropertyList ParsePropertyList(const std::uint8_t* bytes, std::size_t size);

inline bool SupportsRgb(const PropertyList& list) {
  return list.hasModes && (list.modes[0] & kModeFlagRgb) != 0;
}

// Whether the module takes the case at all; a list without filter cases
// takes every case and writes only the selection.
inline FilterCase CaseOf(const PropertyList& list, int index) {
  if (!list.hasCases) return FilterCase{1, 1, 0};
  return list.cases[static_cast<std::size_t>(index)];
}

// "8BFM" for a code, for messages.
std::string CodeText(FourCharCode code);
