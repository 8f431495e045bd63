// statistics_file.cpp - the record to and from the statistics file.
//
// Writing never leaves a half-written statistics file behind: the record goes
// to a temporary file beside it, is flushed and closed, and only then moved
// over the old file in one step. Reading takes the first 4096 bytes and
// nothing more. Bytes are laid out least significant first whatever the
// machine, so both builds read each other's files.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "shell/host_interface.h"
#include "stats/statistics_file.h"

namespace {

constexpr char kTemporarySuffix[] = ".new";
constexpr std::size_t kPathLimit = 4096;

using FileBytes = std::uint8_t[kStatisticsFileBytes];

void EncodeRecord(const StatisticsRecord& record, FileBytes& bytes) {
  for (int slot = 0; slot < kRecordSlots; ++slot) {
    std::uint32_t word;
    std::memcpy(&word, &record[slot], sizeof word);
    for (int k = 0; k < 4; ++k) bytes[4 * slot + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
}

void DecodeRecord(const FileBytes& bytes, StatisticsRecord& record) {
  for (int slot = 0; slot < kRecordSlots; ++slot) {
    std::uint32_t word = 0;
    for (int k = 0; k < 4; ++k) word |= static_cast<std::uint32_t>(bytes[4 * slot + k]) << (8 * k);
    std::memcpy(&record[slot], &word, sizeof word);
  }
}

// Writes all bytes to path; false if any step falls short.
bool WriteWhole(const char* path, const FileBytes& bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  return written && flushed && closed;
}

}  // namespace

std::int16_t WriteStatisticsFile(const StatisticsRecord& record) {
  const char* path = PlatformStatisticsPath();
  char temporary[kPathLimit + sizeof kTemporarySuffix];
  const int length = std::snprintf(temporary, sizeof temporary, "%s%s", path, kTemporarySuffix);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof temporary) return kResultIoError;

  FileBytes bytes;
  EncodeRecord(record, bytes);
  if (!WriteWhole(temporary, bytes) || !PlatformReplaceFile(temporary, path)) {
    PlatformRemoveFile(temporary);
    return kResultIoError;
  }
  return kResultOk;
}

std::int16_t ReadStatisticsFile(StatisticsRecord& record) {
  errno = 0;
  std::FILE* file = std::fopen(PlatformStatisticsPath(), "rb");
  if (file == nullptr) return errno == ENOENT ? kResultFileNotFound : kResultEndOfFile;
  FileBytes bytes;
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  if (got != sizeof bytes) return kResultEndOfFile;
  DecodeRecord(bytes, record);
  return kResultOk;
}
