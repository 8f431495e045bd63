// image_files.cpp - libvips started once for the command's decodes and
// saves.
#include "command/image/image_files.h"

bool InitImageFiles(const char* programName, std::string* error) {
  if (VIPS_INIT(programName) != 0) {
    *error = "cannot start libvips: " + VipsMessage(vips_error_buffer());
    return false;
  }
  // A run holds whole images itself; libvips' cache of operations would only
  // keep more of them alive.
  vips_cache_set_max(0);
  TrapVipsWarnings();
  return true;
}

bool LibvipsReads(const std::string& path) {
  // find_load sniffs the file's header; it says nothing of whether the
  // pixels decode, which the decode itself tells.
  const char* loader = vips_foreign_find_load(path.c_str());
  vips_error_clear();
  return loader != nullptr;
}
