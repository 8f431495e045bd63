// filter_module.h - loading a filter module and learning from its property
// list what it is and where its entry point is.
#pragma once

#include <windows.h>

#include <string>

#include "contract/host_interface.h"
#include "host/property_list.h"

struct FilterModule {
  HMODULE library = nullptr;
  PropertyList properties;
  EntryPointProc entry = nullptr;
  std::string path;  // as loaded: a Windows path, UTF-8
};

// Loads path, reads its first "PIPL" resource and finds the entry point it
// names. Refuses (false, with one line in *error) a file that does not load,
// has no readable property list, is not a filter, has no RGB mode or lacks
// the entry point it names. path is UTF-8 and loads through the wide API, so
// any name the file system holds works; messages name the module shownAs, or
// path when shownAs is empty.
bool LoadFilterModule(const std::string& path, FilterModule* module, std::string* error,
                      const std::string& shownAs = "");

void UnloadFilterModule(FilterModule* module);
