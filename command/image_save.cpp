// image_save.cpp - the saver found for the extension, through a target (or
// by a literal file name for ImageMagick's), and the row of the format
// table that says what it is given.
#include "command/image_save.h"

#include "command/colour_space.h"
#include "command/image_metadata.h"
#include "command/output_files.h"
#include "command/paths.h"
#include "command/vips_support.h"

using vips::VError;
using vips::VImage;
using vips::VOption;
using vips::VTarget;

namespace {

constexpr int kJpegQuality = 95;

// What a format's saver is given. A saver without a row takes its defaults
// and keeps whatever bands it can.
struct SaveFormat {
  const char* saver;  // the libvips saver's nickname, without "_target"
  const char* name;   // as notes name the format
  bool transparency;  // whether a fourth band is kept
  void (*options)(VOption* options, const std::string& extension);
};

const SaveFormat kFormats[] = {
    {"jpegsave", "JPEG", false, [](VOption* o, const std::string&) { o->set("Q", kJpegQuality); }},
    // libpng's adaptive filtering: files the size other tools write.
    {"pngsave", "PNG", true,
     [](VOption* o, const std::string&) { o->set("filter", VIPS_FOREIGN_PNG_FILTER_ALL); }},
    // The saver is called with the temporary file's name, which does not
    // end in .avif: the codec is said outright there.
    {"heifsave", "HEIF", true,
     [](VOption* o, const std::string& ext) {
       if (ext == ".avif") o->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1);
     }},
    // ImageMagick writes whatever format the extension names.
    {"magicksave", "ImageMagick", true,
     [](VOption* o, const std::string& ext) { o->set("format", ext.substr(1).c_str()); }},
};

// The saver for an extension: by target when libvips has one, otherwise by
// file name (ImageMagick's). An extension without a saver gives PNG.
struct Saver {
  std::string nickname;
  bool byTarget = false;
  std::string ext;
  const SaveFormat* format = nullptr;
};

std::string Nickname(const char* typeName) {
  const char* nickname = vips_nickname_find(g_type_from_name(typeName));
  return nickname != nullptr ? nickname : typeName;
}

const SaveFormat* FormatOf(const std::string& nickname) {
  for (const SaveFormat& f : kFormats) {
    if (nickname == f.saver || nickname == std::string(f.saver) + "_target") return &f;
  }
  return nullptr;
}

Saver FindSaver(const std::string& outputName, std::vector<std::string>* notes) {
  std::string ext = Extension(outputName);
  Saver saver;
  if (!ext.empty()) {
    std::string probe = "x" + ext;
    // These answer a class's type name; the table goes by nickname.
    if (const char* name = vips_foreign_find_save_target(probe.c_str())) {
      saver = Saver{Nickname(name), true, ext, nullptr};
    } else if (const char* byName = vips_foreign_find_save(probe.c_str())) {
      saver = Saver{Nickname(byName), false, ext, nullptr};
    }
    vips_error_clear();
  }
  if (saver.nickname.empty()) {
    notes->push_back((ext.empty() ? std::string("no extension") : "no writer for " + ext) +
                     ": written as PNG");
    saver = Saver{"pngsave_target", true, ".png", nullptr};
  }
  saver.format = FormatOf(saver.nickname);
  return saver;
}

// The formats results are written in: libvips' own savers, each read back
// by its own loader.
constexpr const char* kWritableExtensions[] = {
    ".jpg", ".jpeg", ".png", ".tif", ".tiff", ".webp", ".heic", ".heif", ".avif", ".jxl", ".gif",
};

}  // namespace

std::string UnwritableFormat(const std::string& outputName) {
  std::string ext = Extension(outputName);
  std::string all;
  for (const char* writable : kWritableExtensions) {
    if (ext == writable) return "";
    all += all.empty() ? writable : std::string(", ") + writable;
  }
  return "cannot write " + outputName + ": " +
         (ext.empty() ? std::string("it has no extension to choose a format by")
                      : ext + " is not a format orvane writes") +
         " (it writes " + all + ")";
}

namespace {

Outcome Save(const std::string& outputName, TemporaryOutput* into, VImage image,
             std::vector<std::string>* notes) {
  // Never one format's bytes under another's name.
  std::string unwritable = UnwritableFormat(outputName);
  if (!unwritable.empty()) return Outcome::Failed(unwritable);
  Saver saver = FindSaver(outputName, notes);
  try {
    if (saver.format != nullptr && !saver.format->transparency && image.bands() == 4) {
      notes->push_back(std::string(saver.format->name) + " keeps no transparency; it was left out");
      image = image.extract_band(0, VImage::option()->set("n", 3));
    }
    StopHook hook(image);
    try {
      VOption* options = VImage::option()->set("in", image);
      if (saver.format != nullptr) saver.format->options(options, saver.ext);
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
      if (hook.stopped()) return Outcome::Stopped();
      return Outcome::Failed("cannot write " + outputName + ": " + VipsMessage(e.what()));
    }
    return hook.stopped() ? Outcome::Stopped() : Outcome::Done();
  } catch (const VError& e) {
    vips_error_clear();
    return Outcome::Failed("cannot write " + outputName + ": " + VipsMessage(e.what()));
  }
}

}  // namespace

Outcome SaveResult(const std::string& outputName, TemporaryOutput* into,
                   const DecodedImage& original, const std::uint8_t* pixels,
                   std::vector<std::string>* notes) {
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
    if (original.inSrgb) image = OutOfSrgb(image, outputName, notes);
  } catch (const VError& e) {
    vips_error_clear();
    return Outcome::Failed("cannot write " + outputName + ": " + VipsMessage(e.what()));
  }
  return Save(outputName, into, image, notes);
}

Outcome SavePlain(const std::string& outputName, TemporaryOutput* into, std::uint32_t width,
                  std::uint32_t height, const std::uint8_t* rgb, std::vector<std::string>* notes) {
  try {
    VImage image = VImage::new_from_memory(
                       const_cast<std::uint8_t*>(rgb), static_cast<size_t>(width) * height * 3,
                       static_cast<int>(width), static_cast<int>(height), 3, VIPS_FORMAT_UCHAR)
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    return Save(outputName, into, image, notes);
  } catch (const VError& e) {
    vips_error_clear();
    return Outcome::Failed("cannot write " + outputName + ": " + VipsMessage(e.what()));
  }
}
