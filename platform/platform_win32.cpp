// platform_win32.cpp - the platform layer of the module on Windows.
//
// The only file of the module's logic that includes windows.h besides the user
// interface (ui/*_win32.cpp) and the load notification (shell/dll_main_win32.cpp).
#include <windows.h>

#include <cstdio>
#include <ctime>

#include "contract/recorded_settings.h"
#include "platform/platform.h"

namespace {

void* moduleInstance = nullptr;

std::uint32_t GetModuleFileNameThunk(char* buffer, std::uint32_t limit) {
  return GetModuleFileNameA(nullptr, buffer, limit);
}

std::uint32_t GetFileVersionInfoSizeThunk(const char* path, std::uint32_t* handle) {
  DWORD h = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &h);
  if (handle != nullptr) *handle = h;
  return size;
}

bool GetFileVersionInfoThunk(const char* path, std::uint32_t handle, std::uint32_t size,
                             void* block) {
  return GetFileVersionInfoA(path, handle, size, block) != 0;
}

bool VerQueryValueThunk(const void* block, const char* subBlock, void** value,
                        std::uint32_t* length) {
  UINT len = 0;
  LPVOID found = nullptr;
  BOOL ok = VerQueryValueA(block, subBlock, &found, &len);
  if (!ok || found == nullptr) return false;
  *value = found;
  *length = len;
  return true;
}

const VersionApi windowsVersionApi = {
    GetModuleFileNameThunk,
    GetFileVersionInfoSizeThunk,
    GetFileVersionInfoThunk,
    VerQueryValueThunk,
};

}  // namespace

void* PlatformNewFixedBlock(std::uint32_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (block == nullptr) return nullptr;
  void* address = GlobalLock(block);
  if (address == nullptr) GlobalFree(block);
  return address;
}

void PlatformReleaseFixedBlock(void* address) {
  if (address == nullptr) return;
  HGLOBAL block = GlobalHandle(address);
  if (block == nullptr) return;
  GlobalUnlock(block);
  GlobalFree(block);
}

std::int64_t PlatformClockSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

void PlatformPauseBriefly() { Sleep(10); }

const char* PlatformStatisticsPath() { return kStatisticsFilePath; }

bool PlatformReplaceFile(const char* fromPath, const char* toPath) {
  // The new file's bytes reach the disk before the move does, so a crash
  // in between leaves either the old file or the whole new one.
  HANDLE file = CreateFileA(fromPath, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(file) != 0;
  CloseHandle(file);
  if (!flushed) return false;
  return MoveFileExA(fromPath, toPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void PlatformRemoveFile(const char* path) { DeleteFileA(path); }

namespace {

bool IsMissingError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

PathKind PlatformPathKind(const char* path) {
  // Under Wine a FIFO or a device has no attributes at all (the call fails
  // with another error than "not found"), so it never looks like a file.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
    return IsMissingError(GetLastError()) ? PathKind::kNothing : PathKind::kOther;
  }
  const DWORD notFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
  return (data.dwFileAttributes & notFile) != 0 ? PathKind::kOther : PathKind::kRegularFile;
}

// Windows has no open that cannot wait; the look at the path before the open
// keeps pipes and devices away from it, and the file type after it is the
// last word.
FileReading PlatformReadFileStart(const char* path, void* buffer, std::uint32_t size,
                                  std::uint32_t* got) {
  *got = 0;
  const FileReading looked = ReadingBeforeOpen(PlatformPathKind(path));
  if (looked != FileReading::kRead) return looked;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return IsMissingError(GetLastError()) ? FileReading::kMissing : FileReading::kFailed;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return FileReading::kNotRegular;
  }
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  bool failed = false;
  while (*got < size) {
    DWORD n = 0;
    if (!ReadFile(file, bytes + *got, size - *got, &n, nullptr)) {
      failed = true;
      break;
    }
    if (n == 0) break;
    *got += n;
  }
  CloseHandle(file);
  return failed ? FileReading::kFailed : FileReading::kRead;
}

namespace {

// Wine shows a symbolic link as the plain file it points to (no reparse
// point), and its delete removes the link's target: there, nothing found at
// a path we create is ever touched.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

bool PlatformWriteFile(const char* path, const void* bytes, std::uint32_t size) {
  // Made anew, never opened where something is: a link planted at the
  // module's fixed temporary name would otherwise have us write its target
  // and then move that into the statistics file's place.
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    const DWORD notFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE |
                          FILE_ATTRIBUTE_REPARSE_POINT;
    if ((attributes & notFile) != 0 || UnderWine() || !DeleteFileA(path)) return false;
  } else if (!IsMissingError(GetLastError())) {
    return false;
  }
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  std::uint32_t written = 0;
  if (GetFileType(file) == FILE_TYPE_DISK) {
    while (written < size) {
      DWORD n = 0;
      if (!WriteFile(file, from + written, size - written, &n, nullptr) || n == 0) break;
      written += n;
    }
  }
  const bool closed = CloseHandle(file) != 0;
  if (written == size && closed) return true;
  DeleteFileA(path);
  return false;
}

void* PlatformModuleInstance() { return moduleInstance; }
void PlatformSetModuleInstance(void* instance) { moduleInstance = instance; }

const VersionApi* PlatformVersionApi() { return &windowsVersionApi; }
