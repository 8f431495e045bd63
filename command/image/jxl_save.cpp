// jxl_save.cpp - the encoder set up from the image's fields, fed the pixels
// whole, its output written as it comes.
#include "command/image/jxl_save.h"

#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "command/image/image_metadata.h"

using vips::VImage;

namespace {

constexpr int kEffort = 7;  // libvips' default

// A write may take fewer bytes than asked, so the loop moves on by what was taken and tries again
// after an interrupting signal. A return of 0 sets no errno and is reported as EIO, which keeps
// the loop from spinning. Size 0 succeeds without a write.
bool WriteAll(int descriptor, const std::uint8_t* data, std::size_t size, std::string* error) {
  while (size > 0) {
    ssize_t n = write(descriptor, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = std::strerror(n < 0 ? errno : EIO);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The EXIF box: the offset of the TIFF header (none), then the header and
// its directories, without JPEG's "Exif\0\0".
std::string ExifBox(const std::string& exif) {
  // The length 6 is given because a plain literal would end at its first NUL. Input without the
  // prefix, or shorter than it, is kept whole.
  std::string tiff = exif.compare(0, 6, std::string("Exif\0\0", 6)) == 0 ? exif.substr(6) : exif;
  return std::string(4, '\0') + tiff;
}

// Owns the libjxl encoder and its thread runner, so every early return of SaveJxl frees both. The
// encoder goes first, since it still refers to the runner; a copy would destroy both twice.
class Encoder {
 public:
  Encoder() : encoder_(JxlEncoderCreate(nullptr)) {}
  ~Encoder() {
    if (encoder_ != nullptr) JxlEncoderDestroy(encoder_);
    if (runner_ != nullptr) JxlThreadParallelRunnerDestroy(runner_);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  JxlEncoder* get() const { return encoder_; }
  // As many threads as libvips works with (one in a batch's workers).
  bool UseThreads(int threads) {
    // Without a runner libjxl works on the calling thread, so one thread needs none.
    if (threads <= 1) return true;
    runner_ = JxlThreadParallelRunnerCreate(nullptr, static_cast<std::size_t>(threads));
    return runner_ != nullptr &&
           JxlEncoderSetParallelRunner(encoder_, JxlThreadParallelRunner, runner_) ==
               JXL_ENC_SUCCESS;
  }

 private:
  JxlEncoder* encoder_;
  void* runner_ = nullptr;
};

}  // namespace

// From 30 up the distance is linear: 100 gives 0.1, 90 gives 1.0 (the same as no quality), 30
// gives 6.4. Below 30 a quadratic takes over, also 6.4 at 30 and about 23.9 at 1. Even 100 is not
// lossless; that is set separately.
float JxlDistance(int quality) {
  if (quality <= 0) return 1.0f;
  double q = quality;
  return static_cast<float>(q >= 30 ? 0.1 + (100 - q) * 0.09
                                    : 53.0 / 3000.0 * q * q - 23.0 / 20.0 * q + 25.0);
}

bool SaveJxl(const VImage& image, int descriptor, const JxlCoding& coding, std::string* error) {
  int bands = image.bands();
  if (image.format() != VIPS_FORMAT_UCHAR || (bands != 3 && bands != 4)) {
    *error = "JPEG-XL is written from 8-bit RGB";
    return false;
  }
  Encoder encoder;
  JxlEncoder* enc = encoder.get();
  if (enc == nullptr || !encoder.UseThreads(vips_concurrency_get())) {
    *error = "libjxl cannot start an encoder";
    return false;
  }
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = static_cast<std::uint32_t>(image.width());
  info.ysize = static_cast<std::uint32_t>(image.height());
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  // The fourth band is an extra channel beside three colour channels. These two fields, the
  // channel info below and the band count in the pixel layout have to agree.
  info.num_extra_channels = bands == 4 ? 1 : 0;
  info.alpha_bits = bands == 4 ? 8 : 0;
  // A lossless file keeps the samples in their own colour space; a lossy one
  // is coded in XYB.
  info.uses_original_profile = coding.lossless ? JXL_TRUE : JXL_FALSE;
  if (image.get_typeof(VIPS_META_ORIENTATION)) {
    int orientation = image.get_int(VIPS_META_ORIENTATION);
    // A value outside 1 to 8 is passed over, leaving the default that JxlEncoderInitBasicInfo set.
    if (orientation >= 1 && orientation <= 8) info.orientation = static_cast<JxlOrientation>(orientation);
  }
  // From here each step runs only while fine holds, so the first refusal skips the rest and ends
  // in one message. The order is libjxl's: container and basic info before channel info, colour
  // and frame.
  bool fine = JxlEncoderUseContainer(enc, JXL_TRUE) == JXL_ENC_SUCCESS &&
              JxlEncoderSetBasicInfo(enc, &info) == JXL_ENC_SUCCESS;
  if (fine && bands == 4) {
    JxlExtraChannelInfo alpha;
    JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_ALPHA, &alpha);
    alpha.bits_per_sample = 8;
    fine = JxlEncoderSetExtraChannelInfo(enc, 0, &alpha) == JXL_ENC_SUCCESS;
  }
  std::string icc = BlobField(image, VIPS_META_ICC_NAME);
  if (fine && !icc.empty()) {
    // Either the image's own profile or sRGB is declared, as libjxl needs a colour encoding before
    // it takes pixels.
    fine = JxlEncoderSetICCProfile(enc, reinterpret_cast<const std::uint8_t*>(icc.data()),
                                   icc.size()) == JXL_ENC_SUCCESS;
  } else if (fine) {
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    fine = JxlEncoderSetColorEncoding(enc, &srgb) == JXL_ENC_SUCCESS;
  }
  std::string exif = BlobField(image, VIPS_META_EXIF_NAME);
  std::string xmp = BlobField(image, VIPS_META_XMP_NAME);
  if (fine && (!exif.empty() || !xmp.empty())) {
    // Boxes have to be switched on before one is added. Their types are exactly four characters,
    // hence the space in "xml ", and JXL_FALSE stores them uncompressed.
    fine = JxlEncoderUseBoxes(enc) == JXL_ENC_SUCCESS;
    if (fine && !exif.empty()) {
      std::string box = ExifBox(exif);
      fine = JxlEncoderAddBox(enc, "Exif", reinterpret_cast<const std::uint8_t*>(box.data()),
                              box.size(), JXL_FALSE) == JXL_ENC_SUCCESS;
    }
    if (fine && !xmp.empty()) {
      fine = JxlEncoderAddBox(enc, "xml ", reinterpret_cast<const std::uint8_t*>(xmp.data()),
                              xmp.size(), JXL_FALSE) == JXL_ENC_SUCCESS;
    }
    JxlEncoderCloseBoxes(enc);
  }
  // The settings belong to the encoder and go with it, so they are not freed here.
  JxlEncoderFrameSettings* frame = fine ? JxlEncoderFrameSettingsCreate(enc, nullptr) : nullptr;
  fine = frame != nullptr &&
         JxlEncoderFrameSettingsSetOption(frame, JXL_ENC_FRAME_SETTING_EFFORT, kEffort) ==
             JXL_ENC_SUCCESS;
  if (fine && coding.lossless) {
    fine = JxlEncoderSetFrameLossless(frame, JXL_TRUE) == JXL_ENC_SUCCESS;
  } else if (fine) {
    fine = JxlEncoderSetFrameDistance(frame, JxlDistance(coding.quality)) == JXL_ENC_SUCCESS;
  }
  if (!fine) {
    *error = "libjxl refused the image's settings";
    return false;
  }
  std::size_t size = 0;
  // This runs the whole libvips pipeline and can throw VError, which is left to the caller. Rows
  // come packed, as the layout's alignment of 0 says: 100 x 50 with 4 bands is 20000 bytes.
  void* pixels = image.write_to_memory(&size);
  JxlPixelFormat layout = {static_cast<std::uint32_t>(bands), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  fine = JxlEncoderAddImageFrame(frame, &layout, pixels, size) == JXL_ENC_SUCCESS;
  // libjxl has copied the pixels by now, so they are freed before the result is looked at, on both
  // paths.
  g_free(pixels);
  if (!fine) {
    *error = "libjxl refused the pixels";
    return false;
  }
  // Has to come before the output is drawn, or libjxl would not know that this frame is the last.
  JxlEncoderCloseInput(enc);
  std::vector<std::uint8_t> out(1 << 20);
  for (;;) {
    std::uint8_t* next = out.data();
    std::size_t room = out.size();
    JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &room);
    if (status == JXL_ENC_ERROR) {
      *error = "libjxl could not encode the image";
      return false;
    }
    // Each round starts with the whole buffer, and next marks the end of what was produced.
    // Success is tested only after this write, because the final round carries bytes too.
    if (!WriteAll(descriptor, out.data(), static_cast<std::size_t>(next - out.data()), error)) {
      return false;
    }
    if (status == JXL_ENC_SUCCESS) return true;
  }
}
