// property_list.cpp - reads a module's property list.
//
// Layout: a 16-bit 1, a 32-bit version, a 32-bit property count, then each
// property: vendor, key, number, data length (32-bit each, little-endian) and
// the data padded to a multiple of four. Codes are little-endian numbers whose
// top byte is the first character.
#include "host/property_list.h"

#include <cstring>

namespace {

constexpr FourCharCode kKeyKind = MakeFourCharCode('k', 'i', 'n', 'd');
constexpr FourCharCode kKeyName = MakeFourCharCode('n', 'a', 'm', 'e');
constexpr FourCharCode kKeyCategory = MakeFourCharCode('c', 'a', 't', 'g');
constexpr FourCharCode kKeyVersion = MakeFourCharCode('v', 'e', 'r', 's');
constexpr FourCharCode kKeyEntryPoint = MakeFourCharCode('w', 'x', '8', '6');
constexpr FourCharCode kKeyModes = MakeFourCharCode('m', 'o', 'd', 'e');
constexpr FourCharCode kKeyCases = MakeFourCharCode('f', 'i', 'c', 'i');

// More than any real list holds; a larger count is damage, not data.
constexpr std::uint32_t kMostProperties = 1024;

std::uint32_t Word(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string LengthPrefixed(const std::uint8_t* data, std::uint32_t length) {
  if (length == 0) return {};
  std::uint32_t n = data[0];
  if (n > length - 1) n = length - 1;
  return std::string(reinterpret_cast<const char*>(data + 1), n);
}

std::string ZeroEnded(const std::uint8_t* data, std::uint32_t length) {
  const void* end = std::memchr(data, 0, length);
  std::size_t n = end == nullptr ? length : static_cast<const std::uint8_t*>(end) - data;
  return std::string(reinterpret_cast<const char*>(data), n);
}

}  // namespace

PropertyList ParsePropertyList(const std::uint8_t* bytes, std::size_t size) {
  PropertyList list;
  if (bytes == nullptr || size < 10) return list;
  std::uint32_t count = Word(bytes + 6);
  if (count > kMostProperties) return list;
  std::size_t at = 10;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (size - at < 16) return list;
    FourCharCode key = Word(bytes + at + 4);
    std::uint32_t length = Word(bytes + at + 12);
    at += 16;
    if (length > size - at) return list;
    const std::uint8_t* data = bytes + at;
    if (key == kKeyKind && length >= 4) {
      list.kind = Word(data);
    } else if (key == kKeyName) {
      list.name = LengthPrefixed(data, length);
    } else if (key == kKeyCategory) {
      list.category = LengthPrefixed(data, length);
    } else if (key == kKeyVersion && length >= 4) {
      list.interfaceVersion = Word(data);
    } else if (key == kKeyEntryPoint) {
      list.entryPoint = ZeroEnded(data, length);
    } else if (key == kKeyModes && length >= 2) {
      list.hasModes = true;
      list.modes[0] = data[0];
      list.modes[1] = data[1];
    } else if (key == kKeyCases && length >= 4 * kFilterCaseCount) {
      list.hasCases = true;
      for (int c = 0; c < kFilterCaseCount; ++c) {
        list.cases[static_cast<std::size_t>(c)] =
            FilterCase{data[4 * c], data[4 * c + 1], data[4 * c + 2]};
      }
    }
    // Some writers leave the padding out of the length; the next property
    // still starts on a four-byte boundary.
    std::size_t padded = (static_cast<std::size_t>(length) + 3) & ~static_cast<std::size_t>(3);
    at += padded < size - at ? padded : size - at;
    ++list.propertyCount;
  }
  list.valid = true;
  return list;
}

std::string CodeText(FourCharCode code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((code >> shift) & 0xFF);
    text += (c >= 32 && c < 127) ? c : '?';
  }
  return text;
}
