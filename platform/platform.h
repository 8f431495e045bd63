// platform.h - the one seam between the module's portable logic and the system.
//
// The portable code (shell/, stats/, hostid/, the portable parts of ui/) calls
// only these routines for what the system provides: fixed system memory, the
// seconds clock, the statistics file, the host executable's version resource
// and the module's own instance. platform_win32.cpp implements them with the
// Windows API for the module; platform_posix.cpp implements them for the
// native build, where the unit tests run.
//
// Nothing here throws or allocates behind the caller's back.
#pragma once

#include <cstddef>
#include <cstdint>

// --- System memory -----------------------------------------------------------

// A zero-filled block of size bytes, fixed in memory until released; null when
// the system has none.
void* PlatformNewFixedBlock(std::uint32_t size);

// Releases a block of PlatformNewFixedBlock. A null address is left alone.
void PlatformReleaseFixedBlock(void* address);

// --- Clock ---------------------------------------------------------------------

// The seconds since 1 January 1970 (UTC), as time() reads them.
std::int64_t PlatformClockSeconds();

// Yields the processor for a short moment (a few milliseconds) while a pass
// waits for the clock.
void PlatformPauseBriefly();

// --- Statistics file -----------------------------------------------------------

// The fixed path of the statistics file ("c:\e11hh33" on Windows).
const char* PlatformStatisticsPath();

// Moves the file at fromPath over toPath in one step, replacing toPath if it
// exists, and makes sure the move has reached the disk before it returns.
// Returns false and leaves toPath as it was when that fails.
bool PlatformReplaceFile(const char* fromPath, const char* toPath);

// Removes a file; used to clean up a temporary file after a failed write.
void PlatformRemoveFile(const char* path);

// What lies at a path, links followed: nothing, a regular file, or anything
// else (a folder, a FIFO, a device, or a path the system cannot say about).
enum class PathKind { kNothing, kRegularFile, kOther };
PathKind PlatformPathKind(const char* path);

// Reads up to size bytes from the start of the file at path into buffer; *got
// is how many. Only a regular file is read: the path is looked at first, and
// the file is opened so that the open cannot wait (for the writer of a FIFO
// put there since, say) where the system allows, and looked at again once
// open, before any read.
enum class FileReading { kRead, kMissing, kNotRegular, kFailed };
FileReading PlatformReadFileStart(const char* path, void* buffer, std::uint32_t size,
                                  std::uint32_t* got);

// What the look at the path already decides for a reading: kMissing or
// kNotRegular, or kRead when the file may be opened.
inline FileReading ReadingBeforeOpen(PathKind kind) {
  switch (kind) {
    case PathKind::kNothing:
      return FileReading::kMissing;
    case PathKind::kRegularFile:
      return FileReading::kRead;
    case PathKind::kOther:
      break;
  }
  return FileReading::kNotRegular;
}

// Writes size bytes to a file made anew at path (never opened where
// something already is, so never through a symbolic link). A regular file
// there is removed first where the system can tell it from a link (natively;
// on Windows, but not under Wine, where a link looks like its target); false,
// with what is there left as it was, otherwise, and false, with the new file
// removed, when a step falls short.
bool PlatformWriteFile(const char* path, const void* bytes, std::uint32_t size);

// --- The module itself -----------------------------------------------------------

// The module's instance handle, kept when the system attached the module
// (an HMODULE on Windows); null in the native build.
void* PlatformModuleInstance();
void PlatformSetModuleInstance(void* instance);

// --- Version resource of the host executable --------------------------------------

// The four routines of the system's version API that host identification uses,
// in the shape of the Windows functions of the same name. The Windows build
// hands out the real ones; tests hand in their own.
struct VersionApi {
  // Path of the running executable into buffer (at most limit characters and a
  // zero); answers the length written, 0 on failure.
  std::uint32_t (*getModuleFileName)(char* buffer, std::uint32_t limit);
  // Size of the version block of path, 0 when there is none; *handle is an
  // output passed on to getFileVersionInfo.
  std::uint32_t (*getFileVersionInfoSize)(const char* path, std::uint32_t* handle);
  // Reads size bytes of version data of path into block; false on failure.
  bool (*getFileVersionInfo)(const char* path, std::uint32_t handle, std::uint32_t size,
                             void* block);
  // Looks up subBlock in block; on success *value and *length describe the value.
  bool (*verQueryValue)(const void* block, const char* subBlock, void** value,
                        std::uint32_t* length);
};

// The version API of the running system. In the native build it finds nothing
// unless a test has installed its own with PlatformSetVersionApi.
const VersionApi* PlatformVersionApi();
