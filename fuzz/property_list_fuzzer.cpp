// Any bytes as a module's property list: the reader never reads past them,
// and what it finds is consistent with what it says it read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact copy, so a read past the end is a read past an allocation.
  std::vector<std::uint8_t> bytes(data, data + size);
  PropertyList list = ParsePropertyList(bytes.empty() ? nullptr : bytes.data(), bytes.size());
  // Each property takes at least its 16-byte header after the 10-byte head.
  if (list.propertyCount < 0 ||
      (list.propertyCount > 0 && 10 + 16 * static_cast<std::size_t>(list.propertyCount) > size)) {
    std::abort();
  }
  if (list.name.size() > size || list.category.size() > size || list.entryPoint.size() > size ||
      std::memchr(list.entryPoint.data(), 0, list.entryPoint.size()) != nullptr) {
    std::abort();
  }
  for (int c = 0; c < kFilterCaseCount; ++c) CaseOf(list, c);
  if (CodeText(list.kind).size() != 4) std::abort();
  return 0;
}
