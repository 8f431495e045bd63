// module_path_win32.h - which module file the host loads.
#pragma once

#include <string>

struct ModulePath {
  std::string load;   // the Windows path to load, UTF-8
  std::string shown;  // the path as messages give it: as the command wrote it
};

// A --module argument: a Linux path, turned into the Windows name Wine gives
// that file. Outside Wine the argument is already a Windows path. Under Wine
// a relative path is refused (false, one line in *error): Wine resolves it
// against its own working folder, which is not the command's when that
// folder is deeper than Windows allows, so it could name another file.
bool ModulePathFromArgument(const std::wstring& argument, ModulePath* path, std::string* error);

// Orvane.8bf in the host program's own folder.
ModulePath DefaultModulePath();
