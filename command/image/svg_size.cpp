// svg_size.cpp - libvips' sniffing to tell an SVG, librsvg for its size.
#include "command/image/svg_size.h"

#include <gio/gio.h>
#include <librsvg/rsvg.h>
#include <vips/vips8>

bool SvgDeclaredSize(const std::string& path, double* width, double* height) {
  try {
    vips::VSource source = vips::VSource::new_from_file(path.c_str());
    // The loader's type name: VipsForeignLoadSvgSource.
    const char* loader = vips_foreign_find_load_source(source.get_source());
    if (loader == nullptr || std::string(loader).rfind("VipsForeignLoadSvg", 0) != 0) return false;
  } catch (const vips::VError&) {
    vips_error_clear();
    return false;
  }
  vips_error_clear();
  // Through a GFile, so the path is never taken for a URI.
  GFile* file = g_file_new_for_path(path.c_str());
  RsvgHandle* svg = rsvg_handle_new_from_gfile_sync(file, RSVG_HANDLE_FLAGS_NONE, nullptr, nullptr);
  g_object_unref(file);
  if (svg == nullptr) return false;
  rsvg_handle_set_dpi(svg, 72.0);
  bool known = rsvg_handle_get_intrinsic_size_in_pixels(svg, width, height) != FALSE;
  g_object_unref(svg);
  return known;
}
