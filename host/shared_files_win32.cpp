// shared_files_win32.cpp - a Unix path into a Windows name through Wine's own
// kernel32 export, then a file mapping of it.
#include "host/shared_files_win32.h"

#include <string>

namespace {

std::string LastError(const char* what) {
  return std::string(what) + " (Windows error " + std::to_string(GetLastError()) + ")";
}

// Marks the slot empty after closing, so closing it twice does nothing. The slot number must
// already be in range.
void CloseSlot(SharedFiles* files, int slot) {
  if (files->file[slot] != INVALID_HANDLE_VALUE) CloseHandle(files->file[slot]);
  files->file[slot] = INVALID_HANDLE_VALUE;
}

}  // namespace

bool ShareFile(SharedFiles* files, int slot, const std::string& unixPath, std::string* error) {
  if (slot < 0 || slot >= static_cast<int>(kSharedSlots)) {
    *error = "no such shared slot";
    return false;
  }
  // The old file goes before the new path is tried, so after any failure below the slot is empty
  // and MapShared refuses it instead of mapping the previous file.
  CloseSlot(files, slot);
  if (unixPath.empty()) return true;
  using DosName = WCHAR* (*)(const char*);
  // Only Wine's kernel32 exports this function, so it is looked up at run time; a static import
  // would keep the program from starting elsewhere.
  auto toDos = reinterpret_cast<DosName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (toDos == nullptr) {
    *error = "shared files need Wine, to name a Unix path";
    return false;
  }
  WCHAR* dos = toDos(unixPath.c_str());
  if (dos == nullptr) {
    *error = "Wine has no name for the shared file " + unixPath;
    return false;
  }
  HANDLE file = CreateFileW(dos, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  // The name was allocated on the process heap and is released once CreateFileW has used it, which
  // covers both outcomes below.
  HeapFree(GetProcessHeap(), 0, dos);
  if (file == INVALID_HANDLE_VALUE) {
    *error = LastError(("cannot open the shared file " + unixPath).c_str());
    return false;
  }
  files->file[slot] = file;
  return true;
}

std::uint8_t* MapShared(SharedFiles* files, int slot, std::size_t bytes, std::string* error) {
  if (slot < 0 || slot >= static_cast<int>(kSharedSlots) ||
      files->file[slot] == INVALID_HANDLE_VALUE) {
    *error = "the run's pixels lie in a shared slot that has no file";
    return nullptr;
  }
  LARGE_INTEGER size{};
  // A zero count must be refused because MapViewOfFile takes 0 as "the whole mapping". A 4096-byte
  // file serves a run of 4096 bytes but not one of 4097.
  if (!GetFileSizeEx(files->file[slot], &size) ||
      static_cast<unsigned long long>(size.QuadPart) < bytes || bytes == 0) {
    *error = "the shared file is shorter than the run's pixels";
    return nullptr;
  }
  // The mapping object goes at once; the view keeps what it maps.
  HANDLE mapping = CreateFileMappingW(files->file[slot], nullptr, PAGE_READWRITE, 0, 0, nullptr);
  if (mapping == nullptr) {
    *error = LastError("cannot map the shared file");
    return nullptr;
  }
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, bytes);
  CloseHandle(mapping);
  if (view == nullptr) {
    *error = LastError("the host has no room for the shared pixels");
    return nullptr;
  }
  return static_cast<std::uint8_t*>(view);
}

// Accepts the nullptr of a failed MapShared. Otherwise view must be the exact pointer MapShared
// returned, since Windows unmaps by base address.
void UnmapShared(std::uint8_t* view) {
  if (view != nullptr) UnmapViewOfFile(view);
}

void CloseSharedFiles(SharedFiles* files) {
  for (int slot = 0; slot < static_cast<int>(kSharedSlots); ++slot) CloseSlot(files, slot);
}
