// host_version_query.cpp - QueryHostVersion: path, version block, fixed
// information, translation, and the "InternalName" and "FileVersion" texts,
// through the string lookup or, failing that, a raw search of the block.
//
// The block has size + 1 bytes (257 at least), zero-filled, of which the
// version API writes at most size; so block[size] is always zero and every
// text that starts inside the block ends inside it.
#include "hostid/host_version_query.h"

#include <cstdint>

#include "hostid/host_tables.h"
#include "hostid/text_routines.h"
#include "hostid/version_fields.h"

namespace {

constexpr std::int32_t kTextBufferSize = 256;
constexpr std::uint32_t kDefaultTranslation = 0x04090000;  // English (US), code page 0
constexpr std::uint32_t kFixedInfoSize = 52;               // VS_FIXEDFILEINFO
constexpr std::int32_t kInternalNameOffset = 14;  // raw search: key to value
constexpr std::int32_t kFileVersionOffset = 12;
constexpr std::int32_t kStringSplitThreshold = 10;
constexpr std::int32_t kRawSplitThreshold = 9;

// A limit of 255 or less would make the search stop at the block's first
// zero byte; the raw search always runs through the whole block, so a small
// block is allocated with room for that limit.
constexpr std::int32_t kSearchLimit = 256;

struct VersionBlock {
  std::uint8_t* bytes;  // size + 1 bytes at least, zero from size on
  std::int32_t size;
};

std::uint32_t ReadLittleEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// How many bytes of a value can be read: up to the block's end when the value
// lies in the block, else what the version API reported.
std::uint32_t ReadableBytes(const VersionBlock& block, const void* value, std::uint32_t length) {
  auto start = reinterpret_cast<std::uintptr_t>(block.bytes);
  auto at = reinterpret_cast<std::uintptr_t>(value);
  if (at >= start && at <= start + static_cast<std::uintptr_t>(block.size)) {
    return static_cast<std::uint32_t>(start + static_cast<std::uintptr_t>(block.size) + 1 - at);
  }
  return length;
}

// Looks subBlock up; on success *value has at least minimum readable bytes,
// *readable how many there are.
bool LookUp(const VersionApi* api, const VersionBlock& block, const char* subBlock,
            std::uint32_t minimum, const std::uint8_t** value, std::uint32_t* readable) {
  void* found = nullptr;
  std::uint32_t length = 0;
  if (!api->verQueryValue(block.bytes, subBlock, &found, &length) || found == nullptr) return false;
  std::uint32_t bytes = ReadableBytes(block, found, length);
  if (length < minimum || bytes < minimum) return false;
  *value = static_cast<const std::uint8_t*>(found);
  *readable = bytes;
  return true;
}

// Copies a value text into a zero-terminated buffer of 256 bytes.
void CopyValueText(const std::uint8_t* value, std::uint32_t readable, char* text) {
  std::int32_t most = readable < kTextBufferSize - 1 ? static_cast<std::int32_t>(readable)
                                                     : kTextBufferSize - 1;
  std::int32_t n = CStrLength(reinterpret_cast<const char*>(value), most);
  CopyBytes(text, value, n);
  text[n] = '\0';
}

void ReadFixedInfo(const VersionApi* api, const VersionBlock& block, HostVersionInfo* info) {
  const std::uint8_t* fixed = nullptr;
  std::uint32_t readable = 0;
  if (!LookUp(api, block, "\\", kFixedInfoSize, &fixed, &readable)) return;
  info->stage = StageFromFlags(ReadLittleEndian32(fixed + 24), ReadLittleEndian32(fixed + 28));
  info->reserved = 0;
  info->hostKind = KindFromFileOS(ReadLittleEndian32(fixed + 32));
}

std::uint32_t ReadTranslation(const VersionApi* api, const VersionBlock& block) {
  const std::uint8_t* value = nullptr;
  std::uint32_t readable = 0;
  if (!LookUp(api, block, "\\VarFileInfo\\Translation", 4, &value, &readable)) {
    return kDefaultTranslation;
  }
  // Language in the high half, code page in the low one, both little-endian
  // words of the value.
  return ReadLittleEndian32(value) << 16 | ReadLittleEndian32(value) >> 16;
}

// prefix + name through the string lookup, copied into text.
bool LookUpString(const VersionApi* api, const VersionBlock& block, const char* prefix,
                  const char* name, char* text) {
  char path[kTextBufferSize] = "";
  CStrAppend(path, prefix, kTextBufferSize);
  CStrAppend(path, name, kTextBufferSize);
  const std::uint8_t* value = nullptr;
  std::uint32_t readable = 0;
  if (!LookUp(api, block, path, 0, &value, &readable)) return false;
  CopyValueText(value, readable, text);
  return true;
}

// The raw search: key anywhere in the block followed by a zero byte, its value
// offset bytes on, or two bytes further when that first byte is still zero
// padding. Copies the value into text; false when the key is not there.
bool SearchBlock(const VersionBlock& block, const char* key, std::int32_t offset, char* text) {
  std::int32_t limit = block.size > kSearchLimit ? block.size : kSearchLimit;
  std::int16_t found = FindText(block.bytes, key, true, limit);
  if (found < 0) return false;
  std::int32_t start = found + offset;
  if (start <= block.size && block.bytes[start] == 0) start += 2;
  text[0] = '\0';
  if (start <= block.size) {
    CopyValueText(block.bytes + start, static_cast<std::uint32_t>(block.size + 1 - start), text);
  }
  return true;
}

void ReadStrings(const VersionApi* api, const VersionBlock& block, std::uint32_t translation,
                 HostVersionInfo* info) {
  char prefix[kTextBufferSize];
  BuildStringPrefix(translation, prefix, kTextBufferSize);
  char text[kTextBufferSize];

  if (LookUpString(api, block, prefix, "InternalName", text)) {
    info->signature = NameToSignature(text);
    if (LookUpString(api, block, prefix, "FileVersion", text)) {
      ParseFileVersion(text, CStrLength(text, kTextBufferSize), kStringSplitThreshold, info);
    }
    return;
  }
  if (SearchBlock(block, "InternalName", kInternalNameOffset, text)) {
    info->signature = NameToSignature(text);
  }
  if (SearchBlock(block, "FileVersion", kFileVersionOffset, text)) {
    ParseFileVersion(text, CStrLength(text, kTextBufferSize), kRawSplitThreshold, info);
  }
}

bool ApiComplete(const VersionApi* api) {
  return api != nullptr && api->getModuleFileName != nullptr &&
         api->getFileVersionInfoSize != nullptr && api->getFileVersionInfo != nullptr &&
         api->verQueryValue != nullptr;
}

}  // namespace

void BuildStringPrefix(std::uint32_t translation, char* prefix, std::int32_t capacity) {
  if (prefix == nullptr || capacity <= 0) return;
  prefix[0] = '\0';
  CStrAppend(prefix, "\\StringFileInfo\\", capacity);
  char hex[10];
  std::int32_t n = 0;
  if ((translation >> 28) == 0) hex[n++] = '0';
  int shift = 28;
  while (shift > 0 && ((translation >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) hex[n++] = "0123456789abcdef"[(translation >> shift) & 0xF];
  hex[n] = '\0';
  CStrAppend(prefix, hex, capacity);
  CStrAppend(prefix, "\\", capacity);
}

std::int16_t QueryHostVersion(HostVersionInfo* info, const VersionApi* api) {
  if (info == nullptr) return 0;
  ClearHostVersionInfo(info);
  if (!ApiComplete(api)) return 0;

  char modulePath[kTextBufferSize];
  std::uint32_t pathLength = api->getModuleFileName(modulePath, kTextBufferSize - 1);
  if (pathLength == 0) return 0;
  // A cut path may come back without its zero.
  modulePath[pathLength < kTextBufferSize - 1 ? pathLength : kTextBufferSize - 1] = '\0';

  std::uint32_t handle = 0;
  std::uint32_t reported = api->getFileVersionInfoSize(modulePath, &handle);
  if (reported == 0 || reported > kMaxVersionBlockSize) return 0;

  std::uint32_t allocated = reported + 1 > kSearchLimit + 1 ? reported + 1 : kSearchLimit + 1;
  VersionBlock block{static_cast<std::uint8_t*>(PlatformNewFixedBlock(allocated)),
                     static_cast<std::int32_t>(reported)};
  if (block.bytes == nullptr) return kResultOutOfMemory;
  if (api->getFileVersionInfo(modulePath, handle, reported, block.bytes)) {
    block.bytes[block.size] = 0;
    ReadFixedInfo(api, block, info);
    ReadStrings(api, block, ReadTranslation(api, block), info);
  }
  PlatformReleaseFixedBlock(block.bytes);
  return 0;
}
