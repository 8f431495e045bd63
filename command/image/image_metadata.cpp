// image_metadata.cpp - the fields that describe the picture rather than its
// pixels' layout, copied field by field.
#include "command/image/image_metadata.h"

#include <cstring>

#include "command/image/metadata_blobs.h"

using vips::VImage;

namespace {

// The fields that describe the picture rather than its pixels' layout.
constexpr const char* kCarriedFields[] = {
    "exif-data", "xmp-data", "iptc-data", "orientation", "resolution-unit",
};

bool RgbProfile(const VImage& image) {
  if (!image.get_typeof(VIPS_META_ICC_NAME)) return false;
  size_t length = 0;
  const void* data = image.get_blob(VIPS_META_ICC_NAME, &length);
  // The profile header names its colour space at bytes 16 to 19.
  return length >= 20 && std::memcmp(static_cast<const char*>(data) + 16, "RGB ", 4) == 0;
}

// Copies one field across. A blob's bytes are copied, not shared: a loader
// may set a blob whose bytes belong to the file's image (heifload's profile
// and EXIF do), and the copy has to outlive that image.
void CarryField(VipsImage* from, VipsImage* to, const char* field) {
  GType type = vips_image_get_typeof(from, field);
  if (type == 0) return;
  if (type == VIPS_TYPE_BLOB) {
    const void* data = nullptr;
    size_t length = 0;
    if (vips_image_get_blob(from, field, &data, &length) == 0)
      vips_image_set_blob_copy(to, field, data, length);
    return;
  }
  GValue value = G_VALUE_INIT;
  if (vips_image_get(from, field, &value) == 0) {
    vips_image_set(to, field, &value);
    g_value_unset(&value);
  }
}

std::string BlobText(VipsImage* image, const char* field) {
  const void* data = nullptr;
  size_t length = 0;
  if (vips_image_get_typeof(image, field) != VIPS_TYPE_BLOB ||
      vips_image_get_blob(image, field, &data, &length) != 0) {
    return "";
  }
  return std::string(static_cast<const char*>(data), length);
}

// The input's EXIF thumbnail shows the picture before the run: a result
// keeps none.
void DropThumbnail(VipsImage* carrier) {
  std::string exif = BlobText(carrier, "exif-data");
  if (exif.empty()) return;
  std::string without = ExifWithoutThumbnail(exif);
  if (without != exif) vips_image_set_blob_copy(carrier, "exif-data", without.data(), without.size());
}

}  // namespace

void FitIptc(IptcForm form, VImage* image) {
  if (form == IptcForm::kAsIs) return;
  VipsImage* at = image->get_image();
  std::string iptc = BlobText(at, "iptc-data");
  if (iptc.empty()) return;
  std::string fitted = form == IptcForm::kPhotoshop ? IptcAsPhotoshop(iptc) : "";
  if (fitted.empty()) {
    vips_image_remove(at, "iptc-data");
  } else if (fitted != iptc) {
    vips_image_set_blob_copy(at, "iptc-data", fitted.data(), fitted.size());
  }
}

std::string BlobField(const VImage& image, const char* field) {
  return BlobText(image.get_image(), field);
}

VImage Carrier(const VImage& file, std::vector<std::string>* notes) {
  VImage carrier = VImage::black(1, 1).copy(
      VImage::option()->set("xres", file.xres())->set("yres", file.yres()));
  VipsImage* from = file.get_image();
  VipsImage* to = carrier.get_image();
  for (const char* field : kCarriedFields) CarryField(from, to, field);
  DropThumbnail(to);
  if (RgbProfile(file)) {
    CarryField(from, to, VIPS_META_ICC_NAME);
  } else if (file.get_typeof(VIPS_META_ICC_NAME)) {
    notes->push_back("its colour profile is not one for RGB; the result has none");
  }
  return carrier;
}

void CopyCarried(const VImage& carrier, VImage* image) {
  VipsImage* from = carrier.get_image();
  VipsImage* to = image->get_image();
  gchar** fields = vips_image_get_fields(from);
  for (gchar** f = fields; *f != nullptr; ++f) {
    bool carried = std::strcmp(*f, VIPS_META_ICC_NAME) == 0;
    for (const char* c : kCarriedFields) carried = carried || std::strcmp(*f, c) == 0;
    if (carried) CarryField(from, to, *f);
  }
  g_strfreev(fields);
}
