// filter_module.cpp - LoadLibrary, the property list, GetProcAddress.
//
// The entry point's name always comes from the module's own 'wx86' property,
// so any module built against our interface loads, whatever it calls it.
#include "host/filter_module.h"

#include <cstdint>
#include <string>

namespace {

// The first "PIPL" resource, whatever its number or name. A name given as a
// string lives only as long as the enumeration, so it is copied out.
struct ResourceName {
  bool found = false;
  bool numbered = false;
  WORD number = 0;
  std::string text;
  // The text pointer is borrowed from this struct, so the struct must outlive every use of the
  // result.
  LPCSTR Get() const { return numbered ? MAKEINTRESOURCEA(number) : text.c_str(); }
};

// Returning FALSE ends the enumeration after one name. EnumResourceNamesA then reports failure
// even when a name was found, so the caller goes by found and not by the call's own result.
BOOL CALLBACK FirstName(HMODULE, LPCSTR, LPSTR name, LONG_PTR found) {
  auto* out = reinterpret_cast<ResourceName*>(found);
  out->found = true;
  // A numbered resource carries its number in the pointer value itself. It must be told apart
  // before the string branch, which would otherwise read memory at that small number as text.
  out->numbered = IS_INTRESOURCE(name);
  if (out->numbered) {
    out->number = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name));
  } else {
    out->text = name;
  }
  return FALSE;
}

// Gives text that can end a one-line message: the trailing line break and full stop are cut off. A
// code the system has no text for, say 54321, becomes "system error 54321".
std::string SystemMessage(DWORD code) {
  // The system's own text for this code holds a %1 placeholder, which would stay in the message
  // because inserts are ignored below.
  if (code == ERROR_BAD_EXE_FORMAT) return "not a 32-bit Windows module";
  char text[256] = {0};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) text[--n] = 0;
  return n > 0 ? std::string(text) : "system error " + std::to_string(code);
}

// Converts in two calls, the first to measure and the second to fill. The length is passed
// explicitly, so no terminator is counted; empty text measures 0 and gives an empty string.
std::wstring Wide(const std::string& text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  }
  return wide;
}

}  // namespace

bool LoadFilterModule(const std::string& modulePath, FilterModule* module, std::string* error,
                      const std::string& shownAs) {
  *module = FilterModule{};
  module->path = modulePath;
  const std::string& path = shownAs.empty() ? modulePath : shownAs;
  // No system error boxes if the file is not a module at all.
  UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  module->library = LoadLibraryExW(Wide(modulePath).c_str(), nullptr, 0);
  // Read before the error mode is restored, since a later system call may overwrite the last
  // error.
  DWORD loadError = GetLastError();
  SetErrorMode(oldMode);
  if (module->library == nullptr) {
    *error = "cannot load the filter module " + path + ": " + SystemMessage(loadError);
    return false;
  }
  ResourceName name;
  EnumResourceNamesA(module->library, "PIPL", FirstName, reinterpret_cast<LONG_PTR>(&name));
  HRSRC resource = name.found ? FindResourceA(module->library, name.Get(), "PIPL") : nullptr;
  HGLOBAL loaded = resource != nullptr ? LoadResource(module->library, resource) : nullptr;
  // The bytes lie inside the loaded library and need no freeing, but they are gone once it is
  // unloaded.
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) {
    *error = path + " is not a filter module: it has no property list (PIPL resource)";
    UnloadFilterModule(module);
    return false;
  }
  module->properties = ParsePropertyList(static_cast<const std::uint8_t*>(bytes),
                                         SizeofResource(module->library, resource));
  const PropertyList& p = module->properties;
  if (!p.valid) {
    *error = path + ": its property list is damaged";
  } else if (p.kind != kKindFilter) {
    *error = path + " is not a filter module (its kind is '" + CodeText(p.kind) + "')";
  } else if (!SupportsRgb(p)) {
    *error = path + " does not filter RGB images";
  } else if (p.entryPoint.empty()) {
    *error = path + ": its property list names no entry point";
  } else {
    module->entry = reinterpret_cast<EntryPointProc>(
        reinterpret_cast<void*>(GetProcAddress(module->library, p.entryPoint.c_str())));
    if (module->entry == nullptr) {
      *error = path + " does not export its entry point " + p.entryPoint;
    }
  }
  // One test covers every refusal above: entry was reset to null at the start and is set only in
  // the last branch, so a failed check leaves it null.
  if (module->entry == nullptr) {
    UnloadFilterModule(module);
    return false;
  }
  return true;
}

// Null members make a repeated call do nothing. The entry point lies in the library's code, so it
// is cleared along with it; path and properties keep their values.
void UnloadFilterModule(FilterModule* module) {
  if (module->library != nullptr) FreeLibrary(module->library);
  module->library = nullptr;
  module->entry = nullptr;
}
