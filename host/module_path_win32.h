// module_path_win32.h - which module file the host loads.
#pragma once

#include <string>

struct ModulePath {
  std::string load;   // the Windows path to load, UTF-8
  std::string shown;  // the path as messages give it: as the command wrote it
};

// A --module argument: a Linux path, turned into the Windows name Wine gives
// that file. Outside Wine the argument is already a Windows path.
ModulePath ModulePathFromArgument(const std::wstring& argument);

// Orvane.8bf in the host program's own folder.
ModulePath DefaultModulePath();
