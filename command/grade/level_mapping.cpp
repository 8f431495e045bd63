// level_mapping.cpp - maplut over a 256 x 1 three-band table image.
#include "command/grade/level_mapping.h"

#include <vips/vips8>

#include "command/image/image_files.h"

using vips::VError;
using vips::VImage;

// Lays the three tables side by side as a 256 x 1 three-band image, so maplut looks each colour
// plane up in the table of its own band. That image has no fourth band, so transparency is split
// off before the lookup and joined back as it was. Nothing is computed until write_to_memory asks
// for the bytes, and a failure at any step arrives as a VError.
bool MapThroughTables(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                      std::uint32_t height, std::uint32_t planes, const LevelTables& tables,
                      std::vector<std::uint8_t>* mapped, std::string* error) {
  std::uint8_t lut[256 * 3];
  for (std::size_t v = 0; v < 256; ++v) {
    for (std::size_t p = 0; p < 3; ++p) lut[v * 3 + p] = tables.planes[p][v];
  }
  try {
    VImage table = VImage::new_from_memory(lut, sizeof lut, 256, 1, 3, VIPS_FORMAT_UCHAR);
    // Both images borrow their memory rather than copy it, so lut and pixels must outlive them.
    VImage image = VImage::new_from_memory(const_cast<std::uint8_t*>(pixels.data()), pixels.size(),
                                           static_cast<int>(width), static_cast<int>(height),
                                           static_cast<int>(planes), VIPS_FORMAT_UCHAR);
    VImage colour = planes == 3 ? image : image.extract_band(0, VImage::option()->set("n", 3));
    VImage out = colour.maplut(table);
    if (planes == 4) out = out.bandjoin(image.extract_band(3));
    size_t size = 0;
    // The buffer is the caller's to release with g_free.
    void* data = out.write_to_memory(&size);
    if (size != pixels.size()) {
      g_free(data);
      *error = "libvips mapped an unexpected size";
      return false;
    }
    mapped->assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    g_free(data);
    return true;
  } catch (const VError& e) {
    vips_error_clear();
    *error = "cannot map the levels: " + VipsMessage(e.what());
    return false;
  }
}
