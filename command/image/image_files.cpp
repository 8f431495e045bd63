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
