// statistics_file.cpp - the record to and from the statistics file.
//
// Writing never leaves a half-written statistics file behind: the record goes
// to a temporary file beside it, is flushed and closed, and only then moved
// over the old file in one step. Reading takes the first 4096 bytes and
// nothing more. Only regular files are read, written or replaced: a FIFO at
// the path would hold the host's thread in the open for ever, and a folder
// or device there is not ours to replace. The bytes themselves are the
// record's (record/record_bytes.cpp).
#include <cstdio>

#include "contract/host_interface.h"
#include "platform/platform.h"
#include "stats/statistics_file.h"

namespace {

constexpr char kTemporarySuffix[] = ".new";
constexpr std::size_t kPathLimit = 4096;

}  // namespace

std::int16_t WriteStatisticsFile(const StatisticsRecord& record) {
  const char* path = PlatformStatisticsPath();
  char temporary[kPathLimit + sizeof kTemporarySuffix];
  const int length = std::snprintf(temporary, sizeof temporary, "%s%s", path, kTemporarySuffix);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof temporary) return kResultIoError;

  // Whatever is not a regular file stays where it is, the temporary name's
  // occupant included.
  if (PlatformPathKind(path) == PathKind::kOther ||
      PlatformPathKind(temporary) == PathKind::kOther) {
    return kResultIoError;
  }
  StatisticsBytes bytes;
  EncodeRecord(record, bytes);
  // A write that fails removes what it made itself, and only that: what
  // was at the temporary name before is not ours to remove.
  if (!PlatformWriteFile(temporary, bytes.data(), sizeof bytes)) return kResultIoError;
  if (!PlatformReplaceFile(temporary, path)) {
    PlatformRemoveFile(temporary);
    return kResultIoError;
  }
  return kResultOk;
}

std::int16_t ReadStatisticsFile(StatisticsRecord& record) {
  StatisticsBytes bytes;
  std::uint32_t got = 0;
  switch (PlatformReadFileStart(PlatformStatisticsPath(), bytes.data(), sizeof bytes, &got)) {
    case FileReading::kMissing:
      return kResultFileNotFound;
    case FileReading::kRead:
      if (got != sizeof bytes) return kResultEndOfFile;
      DecodeRecord(bytes, record);
      return kResultOk;
    case FileReading::kNotRegular:
    case FileReading::kFailed:
      break;
  }
  return kResultEndOfFile;
}
