// statistics_location_win32.cpp - the statistics file's Windows path through
// Wine's wine_get_unix_file_name, which allocates on the process heap.
#include "host/statistics_location_win32.h"

#include <windows.h>

#include "contract/recorded_settings.h"

std::string StatisticsFileLocation() {
  using UnixName = char* (*)(const wchar_t*);
  auto toUnix = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  // Outside Wine the export is missing, and the module's own Windows path is the answer.
  if (toUnix == nullptr) return kStatisticsFilePath;
  // sizeof counts the terminating zero, so the loop copies it too and the wide path ends properly.
  wchar_t windowsPath[sizeof kStatisticsFilePath];
  for (std::size_t i = 0; i < sizeof kStatisticsFilePath; ++i) {
    windowsPath[i] = static_cast<wchar_t>(kStatisticsFilePath[i]);
  }
  char* name = toUnix(windowsPath);
  if (name == nullptr) return kStatisticsFilePath;
  std::string location(name);
  // location already holds its own copy, so Wine's buffer can go back to the heap.
  HeapFree(GetProcessHeap(), 0, name);
  return location;
}
