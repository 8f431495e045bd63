// image_decode.cpp - loading through sources (or ImageMagick's loader by
// literal file name), the conversions to what the module takes, and the
// guard that tells a damaged file from a whole one.
#include "command/image_decode.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "command/colour_space.h"
#include "command/image_metadata.h"
#include "command/vips_support.h"
#include "host/protocol.h"

using vips::VError;
using vips::VImage;
using vips::VOption;
using vips::VSource;

namespace {

// libvips reports a damaged or truncated file as warnings, from its worker
// threads, and may still finish the decode with made-up pixels. A guard
// counts the warnings that come while it lives; they may be another
// decode's, as warnings name no image. A decode whose guard saw one is done
// again with every other decode held off (the only wait between decodes,
// and only then): if it warns again, the file is damaged. Saves and header
// reads hold the decodes' lock shared too, so no warning of theirs is taken
// for the lone decode's.
std::shared_mutex decodes;

class WarningGuard {
 public:
  WarningGuard() {
    std::lock_guard<std::mutex> hold(lock);
    live.push_back(this);
  }
  ~WarningGuard() {
    std::lock_guard<std::mutex> hold(lock);
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
  }
  WarningGuard(const WarningGuard&) = delete;
  WarningGuard& operator=(const WarningGuard&) = delete;

  bool warned() {
    std::lock_guard<std::mutex> hold(lock);
    return warnings_ > 0;
  }
  std::string last() {
    std::lock_guard<std::mutex> hold(lock);
    return last_;
  }

  static void Deliver(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    std::lock_guard<std::mutex> hold(lock);
    for (WarningGuard* g : live) {
      ++g->warnings_;
      g->last_ = message != nullptr ? message : "";
    }
  }

 private:
  static std::mutex lock;
  static std::vector<WarningGuard*> live;
  unsigned warnings_ = 0;
  std::string last_;
};

std::mutex WarningGuard::lock;
std::vector<WarningGuard*> WarningGuard::live;

bool IsRegularFile(const std::string& path, std::string* error, const std::string& what) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    *error = "cannot read " + what + path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *error = "cannot read " + what + path + ": it is a folder";
    return false;
  }
  // A FIFO would block in open, a device would be read for ever: only a
  // regular file is an image (stat() neither opens nor waits).
  if (!S_ISREG(st.st_mode)) {
    *error = "cannot read " + what + path + ": " +
             (S_ISFIFO(st.st_mode)   ? "it is a FIFO"
              : S_ISSOCK(st.st_mode) ? "it is a socket"
              : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "it is a device"
                                                           : "it is not a regular file") +
             ", not an image file";
    return false;
  }
  return true;
}

// The file as libvips reads it, lazily: its own loaders through a source
// (no option parsing of the name), ImageMagick's by literal file name.
VImage Open(const std::string& path) {
  try {
    VSource source = VSource::new_from_file(path.c_str());
    return VImage::new_from_source(
        source, "",
        VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR));
  } catch (const VError&) {
    vips_error_clear();
  }
  try {
    return VImage::magickload(path.c_str(),
                              VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
  } catch (const VError&) {
    vips_error_clear();
    throw VError("not an image libvips can read");
  }
}

std::string Size(std::uint32_t w, std::uint32_t h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

bool HostTakes(const std::string& path, const VImage& image, std::string* error) {
  std::string why;
  if (!ImageFieldsValid(static_cast<std::uint32_t>(image.width()),
                        static_cast<std::uint32_t>(image.height()), 3, &why)) {
    *error = "cannot use " + path + ": " + why;
    return false;
  }
  return true;
}

// 8 bits a band, from any other depth; notes say what happened.
VImage ToEightBits(VImage image, std::vector<std::string>* notes) {
  if (image.format() == VIPS_FORMAT_UCHAR) return image;
  VipsInterpretation kind = image.interpretation();
  if (image.format() == VIPS_FORMAT_USHORT) {
    if (notes) notes->push_back("16-bit, converted to 8-bit");
    return image.cast(VIPS_FORMAT_UCHAR, VImage::option()->set("shift", true));
  }
  if (notes)
    notes->push_back(std::string(vips_enum_nick(VIPS_TYPE_BAND_FORMAT, image.format())) +
                     " samples, converted to 8-bit");
  if (kind == VIPS_INTERPRETATION_scRGB || kind == VIPS_INTERPRETATION_LAB ||
      kind == VIPS_INTERPRETATION_XYZ) {
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  return image.format() == VIPS_FORMAT_UCHAR ? image : image.cast(VIPS_FORMAT_UCHAR);
}

// The failure of a decode that libvips refused.
Outcome Refused(const std::string& what, const std::string& path, const VError& e) {
  vips_error_clear();
  return Outcome::Failed("cannot read " + what + path + ": " + VipsMessage(e.what()));
}

// Only the JPEG and PNG loaders report a damaged or truncated file as a
// mere warning; the others fail such a file themselves, and their warnings
// are notices (heifload's "ignoring nclx profile" on every AVIF, say).
bool WarningsMeanDamage(const VImage& file) {
  if (!file.get_typeof("vips-loader")) return false;
  std::string loader = file.get_string("vips-loader");
  return loader.rfind("jpegload", 0) == 0 || loader.rfind("pngload", 0) == 0;
}

Outcome DecodeImageOnce(const std::string& path, DecodedImage* out, const PixelTarget& into,
                        bool* trapped) {
  std::string error;
  if (!IsRegularFile(path, &error, "")) return Outcome::Failed(error);
  try {
    VImage file = Open(path);
    *trapped = WarningsMeanDamage(file);
    if (!HostTakes(path, file, &error)) return Outcome::Failed(error);
    out->notes.clear();
    if (file.get_typeof(VIPS_META_N_PAGES) && file.get_int(VIPS_META_N_PAGES) > 1) {
      out->notes.push_back(std::to_string(file.get_int(VIPS_META_N_PAGES)) +
                           " frames or pages; only the first is used");
    }
    VImage image = file;
    if (image.interpretation() == VIPS_INTERPRETATION_CMYK) {
      image = image.colourspace(VIPS_INTERPRETATION_sRGB);
      out->notes.push_back("CMYK, converted to RGB");
    }
    image = IntoSrgb(image, &out->inSrgb, &out->notes);
    image = ToEightBits(image, &out->notes);
    int bands = image.bands();
    if (bands <= 2) {
      VImage grey = image.extract_band(0);
      std::vector<VImage> rest{grey, grey, grey};
      if (bands == 2) rest.push_back(image.extract_band(1));
      image = VImage::bandjoin(rest);
      out->notes.push_back("grey, converted to RGB");
    } else if (bands > 4) {
      image = image.extract_band(0, VImage::option()->set("n", 4));
      out->notes.push_back(std::to_string(bands) + " bands; only the first four are used");
    }
    // Decoded straight into the pixels' one buffer: never a copy beside it.
    // The buffer is sized for 8-bit samples, which the write must keep to.
    if (image.format() != VIPS_FORMAT_UCHAR) {
      return Outcome::Failed("cannot read " + path +
                             ": libvips decoded an unexpected sample format");
    }
    size_t size = static_cast<size_t>(image.width()) * image.height() * image.bands();
    std::uint8_t* at = nullptr;
    out->external = nullptr;
    out->pixels.clear();
    if (into) {
      at = into(size);
      if (at == nullptr) {
        return Outcome::Failed("cannot read " + path + ": no memory for an image of this size");
      }
      out->external = at;
    } else {
      out->pixels.resize(size);
      at = out->pixels.data();
    }
    VImage target = VImage::new_from_memory(at, size, image.width(), image.height(), image.bands(),
                                            VIPS_FORMAT_UCHAR);
    StopHook hook(image);
    StopHook targetHook(target);
    try {
      image.write(target);
    } catch (const VError& e) {
      if (hook.stopped() || targetHook.stopped()) {
        vips_error_clear();
        return Outcome::Stopped();
      }
      return Refused("", path, e);
    }
    if (hook.stopped() || targetHook.stopped()) return Outcome::Stopped();
    out->metadata = Carrier(file, &out->notes);
    out->width = static_cast<std::uint32_t>(image.width());
    out->height = static_cast<std::uint32_t>(image.height());
    out->planes = static_cast<std::uint32_t>(image.bands());
    if (size != static_cast<size_t>(out->width) * out->height * out->planes) {
      return Outcome::Failed("cannot read " + path + ": libvips decoded an unexpected size");
    }
    return Outcome::Done();
  } catch (const VError& e) {
    return Refused("", path, e);
  }
}

Outcome DecodeMaskOnce(const std::string& path, std::uint32_t width, std::uint32_t height,
                       std::vector<std::uint8_t>* mask, bool* trapped) {
  std::string error;
  if (!IsRegularFile(path, &error, "the mask ")) return Outcome::Failed(error);
  try {
    VImage image = Open(path);
    *trapped = WarningsMeanDamage(image);
    if (static_cast<std::uint32_t>(image.width()) != width ||
        static_cast<std::uint32_t>(image.height()) != height) {
      return Outcome::Failed("the mask " + path + " is " +
                             Size(static_cast<std::uint32_t>(image.width()),
                                  static_cast<std::uint32_t>(image.height())) +
                             ", the image " + Size(width, height));
    }
    if (image.interpretation() == VIPS_INTERPRETATION_CMYK) {
      image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    image = ToEightBits(image, nullptr);
    if (image.bands() >= 3) {
      image = image.extract_band(0, VImage::option()->set("n", 3))
                  .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                  .colourspace(VIPS_INTERPRETATION_B_W);
    }
    image = image.extract_band(0);
    size_t size = 0;
    void* data = image.write_to_memory(&size);
    mask->assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    g_free(data);
    if (mask->size() != static_cast<size_t>(width) * height) {
      return Outcome::Failed("cannot read the mask " + path +
                             ": libvips decoded an unexpected size");
    }
    return Outcome::Done();
  } catch (const VError& e) {
    return Refused("the mask ", path, e);
  }
}

// A decode, and when a warning came while it ran (from a loader whose
// warnings mean damage: decode(&trapped) says), the lone one after it.
template <typename Decode>
Outcome Guarded(const std::string& what, const std::string& path, Decode decode) {
  {
    std::shared_lock<std::shared_mutex> shared(decodes);
    WarningGuard guard;
    bool trapped = false;
    Outcome first = decode(&trapped);
    if (!first.done() || !trapped || !guard.warned()) return first;
  }
  std::unique_lock<std::shared_mutex> alone(decodes);
  WarningGuard guard;
  bool trapped = false;
  Outcome again = decode(&trapped);
  if (!again.done() || !trapped || !guard.warned()) return again;
  return Outcome::Failed("cannot read " + what + path + ": damaged or truncated (" +
                         guard.last() + ")");
}

}  // namespace

std::shared_lock<std::shared_mutex> BesideDecodes() {
  return std::shared_lock<std::shared_mutex>(decodes);
}

void TrapVipsWarnings() {
  g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                    WarningGuard::Deliver, nullptr);
}

Outcome ProbeImage(const std::string& path, std::uint32_t* width, std::uint32_t* height,
                   std::uint32_t* planes) {
  std::string error;
  if (!IsRegularFile(path, &error, "")) return Outcome::Failed(error);
  std::shared_lock<std::shared_mutex> shared(decodes);
  try {
    VImage image = Open(path);
    if (!HostTakes(path, image, &error)) return Outcome::Failed(error);
    *width = static_cast<std::uint32_t>(image.width());
    *height = static_cast<std::uint32_t>(image.height());
    // Grey and RGB become RGB; anything with a second or fifth band keeps
    // (or is cut to) four. CMYK becomes RGB.
    int bands = image.bands();
    bool cmyk = image.interpretation() == VIPS_INTERPRETATION_CMYK;
    if (planes != nullptr) *planes = (bands == 2 || bands >= 4) && !(cmyk && bands == 4) ? 4 : 3;
    return Outcome::Done();
  } catch (const VError& e) {
    return Refused("", path, e);
  }
}

Outcome DecodeImage(const std::string& path, DecodedImage* image, const PixelTarget& into) {
  return Guarded("", path,
                 [&](bool* trapped) { return DecodeImageOnce(path, image, into, trapped); });
}

Outcome DecodeMask(const std::string& path, std::uint32_t width, std::uint32_t height,
                   std::vector<std::uint8_t>* mask) {
  return Guarded("the mask ", path, [&](bool* trapped) {
    return DecodeMaskOnce(path, width, height, mask, trapped);
  });
}
