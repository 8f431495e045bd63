// platform_win32.cpp - the platform layer of the module on Windows.
//
// The only file of the module's logic that includes windows.h besides the user
// interface (ui/*_win32.cpp) and the load notification (shell/dll_main_win32.cpp).
#include <windows.h>

#include <cstdio>
#include <ctime>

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

const char* PlatformStatisticsPath() { return "c:\\e11hh33"; }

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

void* PlatformModuleInstance() { return moduleInstance; }
void PlatformSetModuleInstance(void* instance) { moduleInstance = instance; }

const VersionApi* PlatformVersionApi() { return &windowsVersionApi; }
