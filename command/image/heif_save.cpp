// heif_save.cpp - one image in a new context, its nclx profile saying the
// identity matrix, written to the descriptor through libheif's writer.
#include "command/image/heif_save.h"

#include <libheif/heif.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "command/image/image_metadata.h"

using vips::VImage;

namespace {

// Passed as the writer's userdata: the callback takes the target from it and leaves the system's
// reason for a failed write in it, which heif_error's fixed text cannot carry.
struct Descriptor {
  int fd;
  std::string error;
};

// Called back by libheif from heif_context_write. One write may take only part of the data, so it
// loops: of 10000 bytes with 4096 taken, at moves on 4096 and 5904 remain. The messages are
// literals because heif_error holds a bare pointer, which must outlive the return.
heif_error Write(heif_context*, const void* data, size_t size, void* userdata) {
  auto* to = static_cast<Descriptor*>(userdata);
  const auto* at = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = write(to->fd, at, size);
    // An interrupted write took nothing, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so EIO stands in; without this case the loop could spin for
      // ever.
      to->error = std::strerror(n < 0 ? errno : EIO);
      return heif_error{heif_error_Encoding_error, heif_suberror_Cannot_write_output_data,
                        "cannot write"};
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Everything libheif hands out, given back whichever way the save ends.
struct Held {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_image* image = nullptr;
  heif_image_handle* handle = nullptr;
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  heif_encoding_options* options = heif_encoding_options_alloc();
  // Runs on early returns and when libvips throws, so members not reached yet are still null. The
  // context goes last, after what was obtained through it.
  ~Held() {
    if (options != nullptr) heif_encoding_options_free(options);
    if (nclx != nullptr) heif_nclx_color_profile_free(nclx);
    if (handle != nullptr) heif_image_handle_release(handle);
    if (image != nullptr) heif_image_release(image);
    if (encoder != nullptr) heif_encoder_release(encoder);
    if (context != nullptr) heif_context_free(context);
  }
};

// Sets error only on failure, so in a chain joined by || the first failing call stops the rest and
// its message is the one kept.
bool Ok(heif_error e, const char* what, std::string* error) {
  if (e.code == heif_error_Ok) return true;
  *error = std::string(what) + ": " + (e.message != nullptr ? e.message : "");
  return false;
}

}  // namespace

// Nothing reaches the descriptor until the whole image is encoded and its metadata attached, so an
// earlier failure leaves it untouched; a failure while writing may leave part of a file. The
// descriptor stays open for the caller.
bool SaveLosslessHeif(const VImage& image, int descriptor, bool av1, std::string* error) {
  int bands = image.bands();
  if (image.format() != VIPS_FORMAT_UCHAR || (bands != 3 && bands != 4)) {
    *error = "HEIF is written from 8-bit RGB";
    return false;
  }
  Held held;
  if (held.context == nullptr || held.nclx == nullptr || held.options == nullptr) {
    *error = "no memory for libheif";
    return false;
  }
  int width = image.width(), height = image.height();
  if (!Ok(heif_context_get_encoder_for_format(
              held.context, av1 ? heif_compression_AV1 : heif_compression_HEVC, &held.encoder),
          "no encoder", error) ||
      !Ok(heif_encoder_set_lossless(held.encoder, 1), "libheif", error) ||
      !Ok(heif_image_create(width, height, heif_colorspace_RGB,
                            bands == 4 ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            &held.image),
          "libheif", error) ||
      !Ok(heif_image_add_plane(held.image, heif_channel_interleaved, width, height, 8), "libheif",
          error)) {
    return false;
  }
  // The encoders take "chroma" as a parameter; one that does not is told
  // by the profile anyway.
  heif_encoder_set_parameter_string(held.encoder, "chroma", "444");
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(held.image, heif_channel_interleaved, &stride);
  std::size_t size = 0;
  auto* pixels = static_cast<std::uint8_t*>(image.write_to_memory(&size));
  std::size_t row = static_cast<std::size_t>(width) * bands;
  // Each row copy below relies on these bounds: the plane's row must hold width * bands bytes, and
  // libvips must have given exactly height such rows.
  if (plane == nullptr || stride < 0 || static_cast<std::size_t>(stride) < row ||
      size != row * height) {
    g_free(pixels);
    *error = "libheif gave no room for the pixels";
    return false;
  }
  // Row by row, as libheif may pad its rows while libvips' are packed: 5 RGB pixels are 15 bytes,
  // so with a stride of 16 row 2 goes from byte 30 to byte 32.
  for (int y = 0; y < height; ++y) {
    std::memcpy(plane + static_cast<std::size_t>(y) * stride, pixels + y * row, row);
  }
  g_free(pixels);
  held.nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
  held.nclx->full_range_flag = 1;
  held.nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
  held.nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
  // The options only point at nclx, which therefore has to live until the encoding is done; Held
  // frees both.
  held.options->output_nclx_profile = held.nclx;
  if (!Ok(heif_image_set_nclx_color_profile(held.image, held.nclx), "libheif", error)) return false;
  std::string icc = BlobField(image, VIPS_META_ICC_NAME);
  if (!icc.empty() && !Ok(heif_image_set_raw_color_profile(held.image, "prof", icc.data(),
                                                           icc.size()),
                          "libheif", error)) {
    return false;
  }
  // Encoding fills in held.handle, which the EXIF and XMP calls attach to, so it comes before
  // them.
  if (!Ok(heif_context_encode_image(held.context, held.image, held.encoder, held.options,
                                    &held.handle),
          "libheif could not encode the image", error)) {
    return false;
  }
  // libheif puts the offset to the TIFF header before it itself.
  std::string exif = BlobField(image, VIPS_META_EXIF_NAME);
  // The length is given because a plain literal would end at its first NUL. A blob that is shorter
  // or lacks the prefix is left whole.
  if (exif.compare(0, 6, std::string("Exif\0\0", 6)) == 0) exif.erase(0, 6);
  std::string xmp = BlobField(image, VIPS_META_XMP_NAME);
  if ((!exif.empty() && !Ok(heif_context_add_exif_metadata(held.context, held.handle, exif.data(),
                                                           static_cast<int>(exif.size())),
                            "libheif", error)) ||
      (!xmp.empty() && !Ok(heif_context_add_XMP_metadata(held.context, held.handle, xmp.data(),
                                                         static_cast<int>(xmp.size())),
                           "libheif", error))) {
    return false;
  }
  Descriptor to{descriptor, ""};
  heif_writer writer{};
  writer.writer_api_version = 1;
  writer.write = Write;
  heif_error written = heif_context_write(held.context, &writer, &to);
  // The callback's errno text says more than libheif's message, so it wins when there is one.
  if (written.code != heif_error_Ok) {
    *error = !to.error.empty() ? to.error : std::string(written.message);
    return false;
  }
  return true;
}

// A file that cannot be read, has no primary image or carries no nclx profile counts as not
// lossless.
bool HeifIsLossless(const std::string& path) {
  heif_context* context = heif_context_alloc();
  if (context == nullptr) return false;
  bool lossless = false;
  heif_image_handle* handle = nullptr;
  if (heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok &&
        nclx != nullptr) {
      // The matrix alone decides; range, primaries and transfer are not looked at.
      lossless = nclx->matrix_coefficients == heif_matrix_coefficients_RGB_GBR;
      heif_nclx_color_profile_free(nclx);
    }
    heif_image_handle_release(handle);
  }
  heif_context_free(context);
  return lossless;
}
