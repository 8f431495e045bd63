// image_decode.cpp - loading through sources (or ImageMagick's loader by
// literal file name), the conversions to what the module takes, and the
// guard that tells a damaged file from a whole one.
#include "command/image/image_decode.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>

#include "command/image/colour_space.h"
#include "command/image/image_metadata.h"
#include "command/image/loader_warnings.h"
#include "command/image/svg_size.h"
#include "command/image/vips_support.h"
#include "host/protocol.h"

using vips::VError;
using vips::VImage;
using vips::VOption;
using vips::VSource;

namespace {

// libvips reports a damaged or truncated file as warnings and may still
// finish the decode with made-up pixels. A decode is computed on the thread
// that asked for it (see Compute), so the warnings that come on that thread
// while its guard lives are about its file and no other: each guard keeps
// its own, and decodes on other threads, saves and header reads go on
// beside it. Warnings on a thread with no guard (libvips' own workers, in a
// save) are dropped, as they are kept off the user's terminal anyway. A
// warning about the file's metadata only (loader_warnings.h) is no damage:
// it becomes a note.
class WarningGuard {
 public:
  WarningGuard() : outer_(current) { current = this; }
  ~WarningGuard() { current = outer_; }
  WarningGuard(const WarningGuard&) = delete;
  WarningGuard& operator=(const WarningGuard&) = delete;

  bool warned() const { return warned_; }
  // The first warning about the pixels in the loader's words, in one line.
  std::string reason() const { return reason_.empty() ? "libvips warned" : reason_; }
  // The warnings about metadata, each once, in the loader's words.
  const std::vector<std::string>& aboutMetadata() const { return aboutMetadata_; }

  static void Deliver(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    WarningGuard* guard = current;
    if (guard == nullptr) return;
    const std::string text = message != nullptr ? message : "";
    std::string said;
    const std::size_t count = guard->count_;
    guard->count_ = WarningCount(text);
    switch (ClassifyWarning(text, &said, count)) {
      case WarningKind::kCount: return;
      case WarningKind::kMetadata:
        // A loader warns once for the header and again for the pixels.
        if (std::find(guard->aboutMetadata_.begin(), guard->aboutMetadata_.end(), said) ==
            guard->aboutMetadata_.end()) {
          guard->aboutMetadata_.push_back(said);
        }
        return;
      case WarningKind::kDamage: break;
    }
    guard->warned_ = true;
    std::string line = VipsMessage(said);
    // libvips' words around the loader's: a tile that failed is named.
    if (line.rfind("error in tile ", 0) == 0 || line == "libvips gave no reason") return;
    if (guard->reason_.empty()) guard->reason_ = line;
  }

 private:
  static thread_local WarningGuard* current;
  WarningGuard* outer_;
  bool warned_ = false;
  std::string reason_;
  std::vector<std::string> aboutMetadata_;
  std::size_t count_ = 0;  // libjpeg's warnings in the message to come
};

thread_local WarningGuard* WarningGuard::current = nullptr;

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

// A loader that cannot set a field of the image's header (a side past
// libvips' own limit) says so as GObject's warning and goes on with the
// field as it was. While a guard lives, such warnings on its thread are its
// own and kept off the terminal; elsewhere they are shown as GLib shows them.
class HeaderGuard {
 public:
  HeaderGuard() : outer_(current) { current = this; }
  ~HeaderGuard() { current = outer_; }
  HeaderGuard(const HeaderGuard&) = delete;
  HeaderGuard& operator=(const HeaderGuard&) = delete;

  bool warned() const { return warned_; }

  static void Deliver(const gchar* domain, GLogLevelFlags level, const gchar* message,
                      gpointer data) {
    if (current == nullptr) {
      g_log_default_handler(domain, level, message, data);
      return;
    }
    current->warned_ = true;
  }

 private:
  static thread_local HeaderGuard* current;
  HeaderGuard* outer_;
  bool warned_ = false;
};

thread_local HeaderGuard* HeaderGuard::current = nullptr;

// An SVG may declare more pixels than libvips or the host take; it is
// refused before libvips reads it, as an image too large for the host is.
bool DeclaredSizeTaken(const std::string& path, std::string* error, const std::string& what) {
  double width = 0, height = 0;
  if (!SvgDeclaredSize(path, &width, &height)) return true;
  // Rounded as libvips rounds them.
  auto side = [](double v) {
    return v >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(std::floor(v + 0.5));
  };
  std::string why;
  if (ImageFieldsValid(side(width), side(height), 3, &why)) return true;
  *error = "cannot use " + what + path + ": " + why;
  return false;
}

// The file as libvips reads it, lazily: its own loaders through a source
// (no option parsing of the name), ImageMagick's by literal file name.
VImage OpenAny(const std::string& path) {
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
    throw VError("not an image or clip (libvips has no loader for it)");
  }
}

// The header, refused when the loader could not set a field of it.
VImage Open(const std::string& path) {
  HeaderGuard guard;
  VImage image = OpenAny(path);
  if (guard.warned()) throw VError("its header holds a size or field beyond what libvips takes");
  return image;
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

constexpr const char* kSixteenBitNote = "16-bit, converted to 8-bit";

// 8 bits a band, from any other depth; notes say what happened.
VImage ToEightBits(VImage image, std::vector<std::string>* notes) {
  if (image.format() == VIPS_FORMAT_UCHAR) return image;
  VipsInterpretation kind = image.interpretation();
  if (image.format() == VIPS_FORMAT_USHORT) {
    if (notes) notes->push_back(kSixteenBitNote);
    // Each to its nearest level, v / 257, as a result made from the file's
    // own values reads them (file_values.h); a shift would put a level half
    // a level low.
    return image.linear(1.0 / 257.0, 0.5)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", image.interpretation()));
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

// The failure of a decode whose header was whole but whose pixels were not:
// the file is damaged, in one line whatever the library traced. libvips'
// error buffer is the whole process's and kept until cleared: earlier
// files' warnings may stand before this one's failure, which is its last
// line.
Outcome Damaged(const std::string& what, const std::string& path, const VError& e) {
  vips_error_clear();
  std::string text = e.what();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::size_t last = text.rfind('\n');
  if (last != std::string::npos) text.erase(0, last + 1);
  return Outcome::Failed("cannot read " + what + path + ": damaged or truncated (" +
                         VipsMessage(text) + ")");
}

// Only the JPEG and PNG loaders report a damaged or truncated file as a
// mere warning; the others fail such a file themselves, and their warnings
// are notices (heifload's "ignoring nclx profile" on every AVIF, say).
bool WarningsMeanDamage(const VImage& file) {
  if (!file.get_typeof("vips-loader")) return false;
  std::string loader = file.get_string("vips-loader");
  return loader.rfind("jpegload", 0) == 0 || loader.rfind("pngload", 0) == 0;
}

// Computes the image into the bytes at (its size, 8-bit samples), strip by
// strip on this thread rather than on libvips' pool: the loader's warnings
// then come on the thread whose guard watches for them, and its failure is
// this call's (a pool of threads could black out a failed tile and finish).
// A stop is looked at before every strip and after the last. False when it
// came; a VError when libvips failed.
bool Compute(const VImage& image, std::uint8_t* at, std::size_t size) {
  VImage target = VImage::new_from_memory(at, size, image.width(), image.height(), image.bands(),
                                          image.format());
  vips::VRegion from = vips::VRegion::new_from_image(image);
  vips::VRegion to = vips::VRegion::new_from_image(target);
  int tileWidth = 0, tileHeight = 0, lines = 0;
  vips_get_tile_size(image.get_image(), &tileWidth, &tileHeight, &lines);
  lines = std::max(lines, 1);
  for (int top = 0; top < image.height(); top += lines) {
    if (StopBetweenStrips()) return false;
    VipsRect strip{0, top, image.width(), std::min(lines, image.height() - top)};
    if (vips_region_image(to.get_region(), &strip) != 0 ||
        vips_region_prepare_to(from.get_region(), to.get_region(), &strip, 0, top) != 0) {
      throw VError();
    }
  }
  return !StopBetweenStrips();
}

enum class Values {
  kForModule,     // 8-bit RGB in sRGB (or as stored, with --raw-values)
  kAsStored,      // 8-bit RGB, the values as the file stores them
  kAsStoredDeep,  // the file's RGB as it stores them, at its own depth
};

// Whether the file's values hold more than the module is given: 16-bit RGB,
// or RGB converted into sRGB from a profile.
bool HoldsMore(const VImage& file, bool converted) {
  const VipsBandFormat format = file.format();
  const bool rgb = (file.bands() == 3 || file.bands() == 4) &&
                   file.interpretation() != VIPS_INTERPRETATION_CMYK;
  return rgb && (format == VIPS_FORMAT_USHORT || (converted && format == VIPS_FORMAT_UCHAR));
}

Outcome DecodeImageOnce(const std::string& path, DecodedImage* out, const PixelTarget& into,
                        ColourValues colours, Values values, bool* trapped) {
  const bool asStored = values != Values::kForModule || colours == ColourValues::kRaw;
  std::string error;
  if (!IsRegularFile(path, &error, "") || !DeclaredSizeTaken(path, &error, "")) {
    return Outcome::Failed(error);
  }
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
    out->inSrgb = false;
    if (!asStored) image = IntoSrgb(image, &out->inSrgb, &out->notes);
    out->holdsMore = values == Values::kForModule && HoldsMore(file, out->inSrgb);
    out->sampleBytes = 1;
    if (values == Values::kAsStoredDeep) {
      if (!HoldsMore(file, true)) {
        return Outcome::Failed("cannot read " + path + ": it is no longer 8- or 16-bit RGB");
      }
      out->sampleBytes = file.format() == VIPS_FORMAT_USHORT ? 2 : 1;
    } else {
      image = ToEightBits(image, &out->notes);
      if (out->holdsMore && file.format() == VIPS_FORMAT_USHORT) {
        std::replace(out->notes.begin(), out->notes.end(), std::string(kSixteenBitNote),
                     std::string("16-bit, seen by the module at 8 bits; the result is made from "
                                 "its 16-bit values"));
      }
    }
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
    // The buffer is sized for the samples asked for, which the write must
    // keep to.
    if (image.format() != (out->sampleBytes == 2 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR)) {
      return Outcome::Failed("cannot read " + path +
                             ": libvips decoded an unexpected sample format");
    }
    size_t size =
        static_cast<size_t>(image.width()) * image.height() * image.bands() * out->sampleBytes;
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
    try {
      if (!Compute(image, at, size)) return Outcome::Stopped();
    } catch (const VError& e) {
      return Damaged("", path, e);
    }
    out->metadata = Carrier(file, &out->notes);
    out->coding = ReadCoding(path, file);
    out->width = static_cast<std::uint32_t>(image.width());
    out->height = static_cast<std::uint32_t>(image.height());
    out->planes = static_cast<std::uint32_t>(image.bands());
    if (size != static_cast<size_t>(out->width) * out->height * out->planes * out->sampleBytes) {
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
  if (!IsRegularFile(path, &error, "the mask ") ||
      !DeclaredSizeTaken(path, &error, "the mask ")) {
    return Outcome::Failed(error);
  }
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
    if (static_cast<std::uint32_t>(image.width()) != width ||
        static_cast<std::uint32_t>(image.height()) != height || image.bands() != 1 ||
        image.format() != VIPS_FORMAT_UCHAR) {
      return Outcome::Failed("cannot read the mask " + path +
                             ": libvips decoded an unexpected size");
    }
    mask->assign(static_cast<size_t>(width) * height, 0);
    try {
      if (!Compute(image, mask->data(), mask->size())) return Outcome::Stopped();
    } catch (const VError& e) {
      return Damaged("the mask ", path, e);
    }
    return Outcome::Done();
  } catch (const VError& e) {
    return Refused("the mask ", path, e);
  }
}

// A decode under its own guard: a file whose loader warned about its pixels
// (from a loader whose warnings mean damage: decode(&trapped) says) is
// refused; its warnings about metadata go into *notes, when given.
template <typename Decode>
Outcome Guarded(const std::string& what, const std::string& path, Decode decode,
                std::vector<std::string>* notes = nullptr) {
  WarningGuard guard;
  bool trapped = false;
  // Every image of the decode is gone when it returns, so a loader's
  // warnings at its close are the guard's too.
  Outcome decoded = decode(&trapped);
  if (!decoded.done()) return decoded;
  if (trapped && guard.warned()) {
    return Outcome::Failed("cannot read " + what + path + ": damaged or truncated (" +
                           guard.reason() + ")");
  }
  if (trapped && notes != nullptr) {
    for (const std::string& warning : guard.aboutMetadata()) {
      notes->push_back("its metadata: " + warning + " (the pixels are whole)");
    }
  }
  return decoded;
}

}  // namespace

void TrapVipsWarnings() {
  g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                    WarningGuard::Deliver, nullptr);
  g_log_set_handler("GLib-GObject", G_LOG_LEVEL_WARNING, HeaderGuard::Deliver, nullptr);
}

Outcome ProbeImage(const std::string& path, std::uint32_t* width, std::uint32_t* height,
                   std::uint32_t* planes) {
  std::string error;
  if (!IsRegularFile(path, &error, "") || !DeclaredSizeTaken(path, &error, "")) {
    return Outcome::Failed(error);
  }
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

Outcome DecodeImage(const std::string& path, ColourValues values, DecodedImage* image,
                    const PixelTarget& into) {
  return Guarded(
      "", path,
      [&](bool* trapped) {
        return DecodeImageOnce(path, image, into, values, Values::kForModule, trapped);
      },
      &image->notes);
}

Outcome DecodeImageAsStored(const std::string& path, DecodedImage* image) {
  return Guarded(
      "", path,
      [&](bool* trapped) { return DecodeImageOnce(path, image, {}, ColourValues::kRaw, Values::kAsStored, trapped); },
      &image->notes);
}

Outcome DecodeImageAtItsDepth(const std::string& path, DecodedImage* image) {
  return Guarded(
      "", path,
      [&](bool* trapped) {
        return DecodeImageOnce(path, image, {}, ColourValues::kRaw, Values::kAsStoredDeep,
                               trapped);
      },
      &image->notes);
}

Outcome DecodeMask(const std::string& path, std::uint32_t width, std::uint32_t height,
                   std::vector<std::uint8_t>* mask) {
  return Guarded("the mask ", path, [&](bool* trapped) {
    return DecodeMaskOnce(path, width, height, mask, trapped);
  });
}
