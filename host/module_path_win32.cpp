// module_path_win32.cpp - Linux paths into Windows paths through Wine's own
// kernel32 export, wide characters throughout so no name is lost to a code
// page.
#include "host/module_path_win32.h"

#include <windows.h>

#include <vector>

namespace {

// Wine's code page for the names of its Unix file system; the one it decoded
// the command line with, so the bytes come back as the command gave them.
constexpr UINT kUnixCodePage = 65010;

std::string Narrow(const std::wstring& wide, UINT codePage) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0) return {};
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &text[0], n,
                      nullptr, nullptr);
  return text;
}

std::string Utf8(const std::wstring& wide) { return Narrow(wide, CP_UTF8); }

}  // namespace

bool ModulePathFromArgument(const std::wstring& argument, ModulePath* path, std::string* error) {
  *path = ModulePath{Utf8(argument), Utf8(argument)};
  using DosName = WCHAR* (*)(const char*);
  auto toDos = reinterpret_cast<DosName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (toDos == nullptr) return true;  // not under Wine
  if (argument.empty() || argument[0] != L'/') {
    *error = "the filter module's path must be absolute: " + path->shown;
    return false;
  }
  std::string unix = Narrow(argument, kUnixCodePage);
  if (unix.empty()) unix = path->shown;
  WCHAR* dos = toDos(unix.c_str());
  if (dos != nullptr) {
    path->load = Utf8(dos);
    HeapFree(GetProcessHeap(), 0, dos);
  }
  return true;
}

ModulePath DefaultModulePath() {
  std::vector<wchar_t> buffer(32768);
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  std::wstring program(buffer.data(), n);
  std::size_t slash = program.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? L"." : program.substr(0, slash);
  std::string module = Utf8(folder + L"\\Orvane.8bf");
  return ModulePath{module, module};
}
