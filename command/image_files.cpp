// image_files.cpp - loading through sources and saving through targets (or
// the saver called by name with a literal file name), the conversions to and
// from what the module takes, and the metadata carried across.
#include "command/image_files.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "command/output_files.h"
#include "command/paths.h"
#include "command/signals.h"
#include "host/protocol.h"

using vips::VError;
using vips::VImage;
using vips::VOption;
using vips::VSource;
using vips::VTarget;

namespace {

constexpr int kJpegQuality = 95;

// The fields that describe the picture rather than its pixels' layout.
constexpr const char* kCarriedFields[] = {
    "exif-data", "xmp-data", "iptc-data", "orientation", "resolution-unit",
};

std::string FirstLine(std::string text) {
  std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  // "pngload_source: libspng read error" -> "libspng read error"
  std::size_t colon = text.find(": ");
  if (colon != std::string::npos && colon < 40 && text.find(' ') > colon) {
    text = text.substr(colon + 2);
  }
  return text.empty() ? "libvips gave no reason" : text;
}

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
  VOption* options =
      VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
  try {
    VSource source = VSource::new_from_file(path.c_str());
    return VImage::new_from_source(source, "", options);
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

// A 1 x 1 image that holds what the result carries over from the file, so
// the file itself (its descriptor, its decoder) can go once it is decoded.
VImage Carrier(const VImage& file, std::vector<std::string>* notes) {
  VImage carrier = VImage::black(1, 1).copy(
      VImage::option()->set("xres", file.xres())->set("yres", file.yres()));
  VipsImage* from = file.get_image();
  VipsImage* to = carrier.get_image();
  for (const char* field : kCarriedFields) CarryField(from, to, field);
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

// Stops a save or a decode in hand when a stop signal has come.
void OnEval(VipsImage* image, VipsProgress*, void*) {
  if (StopSignal() != 0) vips_image_set_kill(image, TRUE);
}

void WatchForStop(const VImage& image) {
  vips_image_set_progress(image.get_image(), TRUE);
  g_signal_connect(image.get_image(), "eval", G_CALLBACK(OnEval), nullptr);
}

// libvips reports a damaged or truncated file as warnings from its worker
// threads and may still finish the decode with made-up pixels, so every
// warning is counted here (and kept off the user's terminal). A decode that
// saw one is done again with every other decode held off: if it warns again,
// the file is damaged. Saves and header reads hold the lock shared as well,
// so no warning of theirs is taken for the decode's.
std::atomic<unsigned> warnings{0};
std::mutex warningText;
std::string lastWarning;
std::shared_mutex decodes;

// The saver for an extension: by target when libvips has one, otherwise by
// file name (ImageMagick's). An extension without a saver gives PNG.
struct Saver {
  std::string nickname;
  bool byTarget = false;
  std::string ext;
};

std::string Nickname(const char* typeName) {
  const char* nickname = vips_nickname_find(g_type_from_name(typeName));
  return nickname != nullptr ? nickname : typeName;
}

Saver FindSaver(const std::string& outputName, std::vector<std::string>* notes) {
  std::string ext = Extension(outputName);
  Saver saver;
  if (!ext.empty()) {
    std::string probe = "x" + ext;
    // These answer a class's type name; the options below go by nickname.
    if (const char* name = vips_foreign_find_save_target(probe.c_str())) {
      saver = Saver{Nickname(name), true, ext};
    } else if (const char* byName = vips_foreign_find_save(probe.c_str())) {
      saver = Saver{Nickname(byName), false, ext};
    }
    vips_error_clear();
  }
  if (saver.nickname.empty()) {
    notes->push_back((ext.empty() ? std::string("no extension") : "no writer for " + ext) +
                     ": written as PNG");
    saver = Saver{"pngsave_target", true, ".png"};
  }
  return saver;
}

bool Save(const std::string& outputName, TemporaryOutput* into, VImage image,
          std::vector<std::string>* notes, std::string* error) {
  std::shared_lock<std::shared_mutex> shared(decodes);
  Saver saver = FindSaver(outputName, notes);
  bool jpeg = saver.nickname.rfind("jpegsave", 0) == 0;
  if (jpeg && image.bands() == 4) {
    notes->push_back("JPEG keeps no transparency; it was left out");
    image = image.extract_band(0, VImage::option()->set("n", 3));
  }
  try {
    WatchForStop(image);
    VOption* options = VImage::option()->set("in", image);
    if (jpeg) options->set("Q", kJpegQuality);
    // libpng's adaptive filtering: files the size other tools write.
    if (saver.nickname.rfind("pngsave", 0) == 0)
      options->set("filter", VIPS_FOREIGN_PNG_FILTER_ALL);
    if (saver.nickname.rfind("magicksave", 0) == 0)
      options->set("format", saver.ext.substr(1).c_str());
    if (saver.byTarget) {
      VTarget target = VTarget::new_to_descriptor(into->descriptor());
      options->set("target", target);
      VImage::call(saver.nickname.c_str(), options);
    } else {
      options->set("filename", into->path().c_str());
      VImage::call(saver.nickname.c_str(), options);
    }
  } catch (const VError& e) {
    vips_error_clear();
    *error =
        StopSignal() != 0 ? "stopped" : "cannot write " + outputName + ": " + FirstLine(e.what());
    return false;
  }
  if (StopSignal() != 0) {
    *error = "stopped";
    return false;
  }
  return true;
}


void OnWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  std::lock_guard<std::mutex> hold(warningText);
  lastWarning = message != nullptr ? message : "";
  warnings.fetch_add(1);
}

template <typename Decode>
bool WithoutWarnings(const std::string& path, const std::string& what, std::string* error,
                     Decode decode) {
  {
    std::shared_lock<std::shared_mutex> shared(decodes);
    unsigned before = warnings.load();
    bool ok = decode();
    if (!ok || warnings.load() == before) return ok;
  }
  std::unique_lock<std::shared_mutex> alone(decodes);
  unsigned before = warnings.load();
  bool ok = decode();
  if (!ok || warnings.load() == before) return ok;
  std::lock_guard<std::mutex> hold(warningText);
  *error = "cannot read " + what + path + ": damaged or truncated (" + lastWarning + ")";
  return false;
}

}  // namespace

std::string VipsMessage(const std::string& what) {
  return FirstLine(what);
}

bool InitImageFiles(const char* programName, std::string* error) {
  if (VIPS_INIT(programName) != 0) {
    *error = "cannot start libvips: " + FirstLine(vips_error_buffer());
    return false;
  }
  // A run holds whole images itself; libvips' cache of operations would only
  // keep more of them alive.
  vips_cache_set_max(0);
  g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                    OnWarning, nullptr);
  return true;
}

bool ProbeImage(const std::string& path, std::uint32_t* width, std::uint32_t* height,
                std::string* error, std::uint32_t* planes) {
  if (!IsRegularFile(path, error, "")) return false;
  std::shared_lock<std::shared_mutex> shared(decodes);
  try {
    VImage image = Open(path);
    if (!HostTakes(path, image, error)) return false;
    *width = static_cast<std::uint32_t>(image.width());
    *height = static_cast<std::uint32_t>(image.height());
    // Grey and RGB become RGB; anything with a second or fifth band keeps
    // (or is cut to) four. CMYK becomes RGB.
    int bands = image.bands();
    bool cmyk = image.interpretation() == VIPS_INTERPRETATION_CMYK;
    if (planes != nullptr) *planes = (bands == 2 || bands >= 4) && !(cmyk && bands == 4) ? 4 : 3;
    return true;
  } catch (const VError& e) {
    *error = "cannot read " + path + ": " + FirstLine(e.what());
    return false;
  }
}

static bool DecodeImageOnce(const std::string& path, DecodedImage* out, std::string* error,
                            const PixelTarget& into) {
  if (!IsRegularFile(path, error, "")) return false;
  try {
    VImage file = Open(path);
    if (!HostTakes(path, file, error)) return false;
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
      *error = "cannot read " + path + ": libvips decoded an unexpected sample format";
      return false;
    }
    size_t size = static_cast<size_t>(image.width()) * image.height() * image.bands();
    std::uint8_t* at = nullptr;
    out->external = nullptr;
    out->pixels.clear();
    if (into) {
      at = into(size);
      if (at == nullptr) {
        *error = "cannot read " + path + ": no memory for an image of this size";
        return false;
      }
      out->external = at;
    } else {
      out->pixels.resize(size);
      at = out->pixels.data();
    }
    VImage target = VImage::new_from_memory(at, size, image.width(), image.height(), image.bands(),
                                            VIPS_FORMAT_UCHAR);
    WatchForStop(image);
    WatchForStop(target);
    image.write(target);
    if (StopSignal() != 0) {
      *error = "stopped";
      return false;
    }
    out->metadata = Carrier(file, &out->notes);
    out->width = static_cast<std::uint32_t>(image.width());
    out->height = static_cast<std::uint32_t>(image.height());
    out->planes = static_cast<std::uint32_t>(image.bands());
    if (size != static_cast<size_t>(out->width) * out->height * out->planes) {
      *error = "cannot read " + path + ": libvips decoded an unexpected size";
      return false;
    }
    return true;
  } catch (const VError& e) {
    vips_error_clear();
    *error = StopSignal() != 0 ? "stopped" : "cannot read " + path + ": " + FirstLine(e.what());
    return false;
  }
}

static bool DecodeMaskOnce(const std::string& path, std::uint32_t width, std::uint32_t height,
                           std::vector<std::uint8_t>* mask, std::string* error) {
  if (!IsRegularFile(path, error, "the mask ")) return false;
  try {
    VImage image = Open(path);
    if (static_cast<std::uint32_t>(image.width()) != width ||
        static_cast<std::uint32_t>(image.height()) != height) {
      *error = "the mask " + path + " is " +
               Size(static_cast<std::uint32_t>(image.width()),
                    static_cast<std::uint32_t>(image.height())) +
               ", the image " + Size(width, height);
      return false;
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
      *error = "cannot read the mask " + path + ": libvips decoded an unexpected size";
      return false;
    }
    return true;
  } catch (const VError& e) {
    vips_error_clear();
    *error = "cannot read the mask " + path + ": " + FirstLine(e.what());
    return false;
  }
}

bool SaveResult(const std::string& outputName, TemporaryOutput* into, const DecodedImage& original,
                const std::uint8_t* pixels, std::vector<std::string>* notes, std::string* error) {
  VImage image;
  try {
    image = VImage::new_from_memory(
                const_cast<std::uint8_t*>(pixels),
                static_cast<size_t>(original.width) * original.height * original.planes,
                static_cast<int>(original.width), static_cast<int>(original.height),
                static_cast<int>(original.planes), VIPS_FORMAT_UCHAR)
                .copy(VImage::option()
                          ->set("interpretation", VIPS_INTERPRETATION_sRGB)
                          ->set("xres", original.metadata.xres())
                          ->set("yres", original.metadata.yres()));
    CopyCarried(original.metadata, &image);
  } catch (const VError& e) {
    vips_error_clear();
    *error = "cannot write " + outputName + ": " + FirstLine(e.what());
    return false;
  }
  return Save(outputName, into, image, notes, error);
}

bool SavePlain(const std::string& outputName, TemporaryOutput* into, std::uint32_t width,
               std::uint32_t height, const std::uint8_t* rgb, std::vector<std::string>* notes,
               std::string* error) {
  try {
    VImage image = VImage::new_from_memory(
                       const_cast<std::uint8_t*>(rgb), static_cast<size_t>(width) * height * 3,
                       static_cast<int>(width), static_cast<int>(height), 3, VIPS_FORMAT_UCHAR)
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    return Save(outputName, into, image, notes, error);
  } catch (const VError& e) {
    vips_error_clear();
    *error = "cannot write " + outputName + ": " + FirstLine(e.what());
    return false;
  }
}

bool DecodeImage(const std::string& path, DecodedImage* image, std::string* error,
                 const PixelTarget& into) {
  return WithoutWarnings(path, "", error,
                         [&] { return DecodeImageOnce(path, image, error, into); });
}

bool DecodeMask(const std::string& path, std::uint32_t width, std::uint32_t height,
                std::vector<std::uint8_t>* mask, std::string* error) {
  return WithoutWarnings(path, "the mask ", error,
                         [&] { return DecodeMaskOnce(path, width, height, mask, error); });
}
